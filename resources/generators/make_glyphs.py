#!/usr/bin/python3
"""Draws the glyphs of the main window's three button bars.

Each bar gets one strip of 32 x 32 cells in button order, written as a
two-colour XPM: black pixels are the glyph, white pixels the background
(the bars recolour the black pixels and drop the white ones).

Run from the repository root:  python3 resources/generators/make_glyphs.py
"""

import math
import os

import numpy as np

SIZE = 32


class Glyph:
    def __init__(self):
        self.px = np.zeros((SIZE, SIZE), dtype=bool)
        ys, xs = np.mgrid[0:SIZE, 0:SIZE]
        self.x = xs + 0.5
        self.y = ys + 0.5

    def line(self, x0, y0, x1, y1, w=2.0):
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy
        if length2 == 0:
            t = np.zeros_like(self.x)
        else:
            t = np.clip(((self.x - x0) * dx + (self.y - y0) * dy) / length2, 0, 1)
        d = np.hypot(self.x - (x0 + t * dx), self.y - (y0 + t * dy))
        self.px |= d <= w / 2

    def polyline(self, points, w=2.0):
        for (x0, y0), (x1, y1) in zip(points, points[1:]):
            self.line(x0, y0, x1, y1, w)

    def curve(self, f, x0, x1, w=2.0, steps=48):
        pts = [(x0 + (x1 - x0) * i / steps, f(x0 + (x1 - x0) * i / steps)) for i in range(steps + 1)]
        self.polyline(pts, w)

    def dashed_curve(self, f, x0, x1, w=2.0, dash=4):
        x = x0
        while x < x1:
            self.curve(f, x, min(x + dash, x1), w, steps=8)
            x += 2 * dash

    def ring(self, cx, cy, r, w=2.0):
        d = np.hypot(self.x - cx, self.y - cy)
        self.px |= np.abs(d - r) <= w / 2

    def disk(self, cx, cy, r):
        self.px |= np.hypot(self.x - cx, self.y - cy) <= r

    def clear_disk(self, cx, cy, r):
        self.px &= ~(np.hypot(self.x - cx, self.y - cy) <= r)

    def rect(self, x0, y0, x1, y1, w=2.0):
        self.polyline([(x0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0)], w)

    def fill(self, x0, y0, x1, y1):
        self.px |= (self.x >= x0) & (self.x <= x1) & (self.y >= y0) & (self.y <= y1)

    def clear(self, x0, y0, x1, y1):
        self.px &= ~((self.x >= x0) & (self.x <= x1) & (self.y >= y0) & (self.y <= y1))

    def polygon(self, points):
        inside = np.zeros_like(self.px)
        n = len(points)
        for i in range(n):
            (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
            cross = (ya > self.y) != (yb > self.y)
            with np.errstate(divide="ignore", invalid="ignore"):
                xi = xa + (self.y - ya) * (xb - xa) / (yb - ya)
            inside ^= cross & (self.x < xi)
        self.px |= inside

    def arrow_head(self, x, y, dx, dy, size=5):
        # A filled head pointing along (dx, dy) with its tip at (x, y).
        n = math.hypot(dx, dy)
        ux, uy = dx / n, dy / n
        bx, by = x - ux * size, y - uy * size
        self.polygon([(x, y), (bx - uy * size * 0.7, by + ux * size * 0.7),
                      (bx + uy * size * 0.7, by - ux * size * 0.7)])

    def arrow(self, x0, y0, x1, y1, w=2.0, size=5):
        n = math.hypot(x1 - x0, y1 - y0)
        self.line(x0, y0, x1 - (x1 - x0) / n * size * 0.8, y1 - (y1 - y0) / n * size * 0.8, w)
        self.arrow_head(x1, y1, x1 - x0, y1 - y0, size)

    def plus(self, cx, cy, r=5, w=2.0):
        self.line(cx - r, cy, cx + r, cy, w)
        self.line(cx, cy - r, cx, cy + r, w)

    def cross(self, cx, cy, r=4, w=2.0):
        self.line(cx - r, cy - r, cx + r, cy + r, w)
        self.line(cx - r, cy + r, cx + r, cy - r, w)

    def marker(self, cx, tip_y, size=7, filled=True):
        pts = [(cx, tip_y), (cx - size, tip_y - size * 1.4), (cx + size, tip_y - size * 1.4)]
        if filled:
            self.polygon(pts)
        else:
            self.polyline(pts + [pts[0]], 2)


def wave(y0, a, period, phase=0.0):
    return lambda x: y0 - a * math.sin(2 * math.pi * x / period + phase)


def folder(g, x0=3, y0=8, x1=29, y1=26):
    g.polyline([(x0, y1), (x0, y0), (x0 + 9, y0), (x0 + 12, y0 + 3), (x1, y0 + 3), (x1, y1), (x0, y1)], 2)


def floppy(g):
    g.polyline([(4, 4), (24, 4), (28, 8), (28, 28), (4, 28), (4, 4)], 2)
    g.fill(10, 4, 22, 11)
    g.clear(17, 6, 20, 10)
    g.rect(9, 17, 23, 28, 2)


# ---- left bar ----
def calibration(g):
    # A coaxial connector over the three standards: open, short, load.
    g.ring(16, 11, 8, 2)
    g.disk(16, 11, 2.5)
    g.line(4, 25, 10, 25, 2)
    g.line(13, 22, 13, 28, 2)
    g.line(13, 28, 19, 28, 2)
    g.fill(22, 21, 28, 28)


def average(g):
    pts = [(3 + i * 2, 16 + (5 if i % 2 else -5) * (0.6 + 0.4 * math.sin(i))) for i in range(14)]
    g.polyline(pts, 1.5)
    g.line(3, 16, 29, 16, 3)


def marker_glyph(g):
    g.curve(lambda x: 28 - 14 / (1 + ((x - 16) / 4) ** 2), 2, 30, 2)
    g.marker(16, 12, 6)


def analysis(g):
    g.ring(13, 13, 8, 2.5)
    g.line(19, 19, 28, 28, 4)
    g.curve(lambda x: 14 - 3 * math.sin((x - 8) / 2.5), 8, 18, 1.5)


def files(g):
    folder(g)
    g.line(8, 17, 24, 17, 2)
    g.line(8, 21, 20, 21, 2)


def print_glyph(g):
    g.rect(9, 3, 23, 11, 2)
    g.polyline([(9, 22), (4, 22), (4, 11), (28, 11), (28, 22), (23, 22)], 2)
    g.rect(9, 17, 23, 29, 2)
    g.line(12, 21, 20, 21, 1.5)
    g.line(12, 25, 20, 25, 1.5)
    g.disk(24.5, 14.5, 1.3)


def display(g):
    g.rect(3, 4, 29, 22, 2)
    g.line(16, 22, 16, 27, 2)
    g.line(9, 28, 23, 28, 2)
    g.curve(wave(13, 4, 14), 6, 26, 1.5)


# ---- right bar ----
def stimulus(g):
    g.curve(wave(16, 9, 14), 2, 30, 2.5)


def trigger(g):
    g.polyline([(2, 24), (10, 24), (10, 8), (20, 8), (20, 24), (30, 24)], 2)
    g.arrow(15, 30, 15, 17, 2, 5)


def scale(g):
    g.line(16, 5, 16, 27, 2)
    for y in (8, 12, 16, 20, 24):
        g.line(10 if y == 16 else 12, y, 16, y, 1.5)
    g.arrow(24, 14, 24, 3, 2, 5)
    g.arrow(24, 18, 24, 29, 2, 5)


def channels(g):
    g.rect(3, 3, 14, 14, 2)
    g.rect(18, 3, 29, 14, 2)
    g.rect(3, 18, 14, 29, 2)
    g.rect(18, 18, 29, 29, 2)


def trace(g):
    g.polyline([(4, 3), (4, 28), (29, 28)], 2)
    g.curve(lambda x: 22 - 14 * math.exp(-((x - 16) / 5) ** 2), 6, 29, 2)


def system(g):
    teeth = []
    for i in range(16):
        a = 2 * math.pi * i / 16
        r = 14 if i % 2 == 0 else 10
        teeth.append((16 + r * math.cos(a), 16 + r * math.sin(a)))
    g.polygon(teeth)
    g.disk(16, 16, 10)
    g.clear_disk(16, 16, 4.5)


def menu_size(g):
    g.arrow(14, 16, 2, 16, 2.5, 6)
    g.arrow(18, 16, 30, 16, 2.5, 6)
    g.line(16, 6, 16, 26, 2)


def trigger_event(g):
    g.polygon([(7, 6), (7, 26), (21, 16)])
    g.fill(23, 6, 26, 26)


# ---- top bar ----
def recall_state(g):
    folder(g, 3, 12, 29, 29)
    g.arrow(16, 22, 16, 2, 2.5, 6)


def save_state(g):
    floppy(g)


def save_data(g):
    floppy(g)
    g.line(12, 21, 20, 21, 1.5)
    g.line(12, 25, 20, 25, 1.5)


def add_marker(g):
    g.marker(11, 26, 7)
    g.plus(24, 8, 5, 2.5)


def delete_marker(g):
    g.marker(11, 26, 7)
    g.line(19, 8, 29, 8, 2.5)


def reference_marker(g):
    g.marker(11, 22, 7, filled=False)
    g.line(2, 28, 30, 28, 2)
    g.line(24, 4, 24, 14, 2)
    g.ring(25.5, 7.5, 3, 1.5)
    g.line(24.5, 10.5, 29, 14, 1.5)


def add_trace(g):
    g.curve(wave(21, 6, 18), 2, 30, 2)
    g.plus(24, 7, 5, 2.5)


def delete_trace(g):
    g.curve(wave(21, 6, 18), 2, 30, 2)
    g.line(19, 7, 29, 7, 2.5)


def memory_trace(g):
    g.curve(wave(12, 6, 20), 2, 30, 2)
    g.dashed_curve(wave(22, 6, 20, 0.8), 2, 30, 2, 3)


def data_math(g):
    g.plus(9, 9, 5, 2.5)
    g.line(18, 9, 28, 9, 2.5)
    g.cross(9, 23, 4, 2.5)
    g.line(18, 23, 28, 23, 2.5)
    g.disk(23, 19, 1.6)
    g.disk(23, 27, 1.6)


def auto_scale(g):
    g.rect(3, 3, 29, 29, 1.5)
    g.curve(lambda x: 16 - 8 * math.sin((x - 5) / 14 * 2 * math.pi), 5, 19, 2)
    g.arrow(24, 16, 24, 6, 2, 5)
    g.arrow(24, 16, 24, 26, 2, 5)


def auto_ref_value(g):
    g.line(2, 16, 30, 16, 2)
    g.arrow(16, 3, 16, 13, 2, 5)
    g.arrow(16, 29, 16, 19, 2, 5)


def auto_scale_all(g):
    g.rect(3, 3, 29, 29, 1.5)
    g.curve(wave(11, 4, 14), 5, 19, 2)
    g.curve(wave(21, 4, 14, 1.5), 5, 19, 2)
    g.arrow(24, 16, 24, 6, 2, 5)
    g.arrow(24, 16, 24, 26, 2, 5)


def inverse_color(g):
    g.ring(16, 16, 12, 2)
    g.px |= (np.hypot(g.x - 16, g.y - 16) <= 12) & (g.x >= 16)


def operating_manual(g):
    g.polyline([(16, 7), (10, 4), (3, 4), (3, 26), (10, 26), (16, 29), (22, 26), (29, 26), (29, 4),
                (22, 4), (16, 7), (16, 29)], 2)
    for y in (10, 15, 20):
        g.line(6, y, 13, y, 1.2)
        g.line(19, y, 26, y, 1.2)


BARS = {
    "LeftPanelGlyphs": [calibration, average, marker_glyph, analysis, files, print_glyph, display],
    "RightPanelGlyphs": [stimulus, trigger, scale, channels, trace, system, menu_size, trigger_event],
    "TopPanelGlyphs": [recall_state, save_state, save_data, add_marker, delete_marker,
                       reference_marker, add_trace, delete_trace, memory_trace, data_math,
                       auto_scale, auto_ref_value, auto_scale_all, inverse_color, operating_manual],
}


def write_xpm(path, name, cells):
    width = SIZE * len(cells)
    rows = []
    for y in range(SIZE):
        rows.append("".join("#" if cell[y, x] else "." for cell in cells for x in range(SIZE)))
    with open(path, "w", encoding="ascii") as f:
        f.write("/* XPM */\n")
        f.write("static const char *%s[] = {\n" % name)
        f.write('"%d %d 2 1",\n' % (width, SIZE))
        f.write('"# c #000000",\n')
        f.write('". c #FFFFFF",\n')
        f.write(",\n".join('"%s"' % r for r in rows))
        f.write("};\n")


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "glyphs")
    os.makedirs(out, exist_ok=True)
    for name, painters in BARS.items():
        cells = []
        for paint in painters:
            g = Glyph()
            paint(g)
            cells.append(g.px)
        write_xpm(os.path.join(out, name + ".xpm"), name, cells)


if __name__ == "__main__":
    main()
