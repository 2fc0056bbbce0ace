#!/usr/bin/env python3
"""Writes ../Emulation.txt, the reflection the demo mode answers with.

The recording is synthesised: a one-port made of a length of lossy line
ending in a series resonator (magnitude 1 and phase 1: its reflection, with a
deep match near 467.5 MHz), and the transmission through the resonator
(magnitude 2 and phase 2). Small smooth corrections make three reference
rows come out exactly at the values the instruments' demo recordings have.

Format: 1500 rows from 0.3 to 1500.0 MHz, five numbers each, decimal comma,
each right-aligned in 12 characters; CR LF line ends.

Run by hand when the recording is to change; the output is committed.
"""
import cmath
import math
import os

ROWS = 1500
F_START, F_STOP = 0.3, 1500.0
F0 = 467.51808  # resonance
Q = 45.0

# The three reference rows: (row, magnitude 1, magnitude 2, phase 1, phase 2).
REFERENCE = [
    (0, 0.0193, -112.1219, 0.0026, -0.7528),
    (467, -38.2137, -0.6392, -2.4039, 7.0355),
    (ROWS - 1, -0.0860, -119.7944, -27.1825, -46.0797),
]


def frequency(row):
    return F_START + row * (F_STOP - F_START) / (ROWS - 1)


def resonator(f):
    """Reflection and transmission of the resonator alone (no line)."""
    x = Q * (f / F0 - F0 / f)
    k = 0.9877
    gamma = 1 - k / (1 + 1j * x)
    # The transmission's phase is that of a higher-order band-pass around
    # the resonance; its magnitude is shaped separately (transmission_db).
    trans = k / (1 + 1j * x) ** 3.5
    return gamma, trans


def transmission_db(f):
    """Band-pass magnitude: 0.6 dB loss at resonance, about -112 dB at the
    bottom of the range and -120 dB at the top (the upper skirt is steeper)."""
    u = math.log(f / F0)
    floor, width = (111.5, 1.5) if u < 0 else (119.2, 0.4)
    return -0.6392 - floor * (1 - math.exp(-(u / width) ** 2))


def unwrap(phases):
    out = [phases[0]]
    for p in phases[1:]:
        d = p - out[-1]
        while d > math.pi:
            d -= 2 * math.pi
        while d < -math.pi:
            d += 2 * math.pi
        out.append(out[-1] + d)
    return out


def solve3(a, b):
    """Solves the 3x3 system a x = b (Cramer's rule)."""
    def det(m):
        return (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
                - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))
    d = det(a)
    out = []
    for c in range(3):
        m = [row[:] for row in a]
        for r in range(3):
            m[r][c] = b[r]
        out.append(det(m) / d)
    return out


def corrected(base, column):
    """Adds c0 + c1 f + c2 f^2 so that the reference rows hit their values."""
    fs = [frequency(r[0]) for r in REFERENCE]
    want = [r[column] - base[r[0]] for r in REFERENCE]
    c = solve3([[1, f, f * f] for f in fs], want)
    return [v + c[0] + c[1] * frequency(i) + c[2] * frequency(i) ** 2 for i, v in enumerate(base)]


def main():
    gammas, transes = zip(*(resonator(frequency(i)) for i in range(ROWS)))
    mag1 = [20 * math.log10(abs(g)) for g in gammas]
    mag2 = [transmission_db(frequency(i)) for i in range(ROWS)]
    # The line in front adds a delay of about 3 ns there and back.
    delay = 2 * math.pi * 2.9e-3
    ph1 = unwrap([cmath.phase(g) for g in gammas])
    ph1 = [p - delay * frequency(i) for i, p in enumerate(ph1)]
    ph2 = unwrap([cmath.phase(t) for t in transes])
    ph2 = [p - delay / 2 * frequency(i) for i, p in enumerate(ph2)]

    columns = [corrected(mag1, 1), corrected(mag2, 2), corrected(ph1, 3), corrected(ph2, 4)]
    lines = []
    for i in range(ROWS):
        values = [frequency(i)] + [col[i] for col in columns]
        lines.append("".join(("%.4f" % v).replace(".", ",").rjust(12) for v in values))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Emulation.txt")
    with open(path, "w", newline="") as out:
        out.write("\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    main()
