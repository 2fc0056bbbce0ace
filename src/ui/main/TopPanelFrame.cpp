/*
 * Lays out and paints one row of square glyph buttons with a line below it. PanelHeight gives the
 * height the window reserves, and PaintButtons works out the button rectangles anew at each paint.
 * Both ask the same visibility test, so height and drawing switch off together. Buttons that are
 * switched off or do not fit are passed on with an empty rectangle.
 */
#include "TopPanelFrame.h"

#include "Canvas.h"
#include "ViewPropertiesDM.h"

#include <algorithm>

namespace
{

// A thin line goes before each of these buttons: Recall/Save State | Save
// Data | markers | traces, memory and data math | scaling | colour, manual.
bool StartsGroup(int index)
{
    return index == 2 || index == 3 || index == 6 || index == 10 || index == 13;
}

bool TopPanelOn()
{
    return ViewProperties && ViewProperties->TopPanelVisible;
}

} // namespace

TTopPanel::TTopPanel(QWidget *owner)
    : TButtonPanel(owner, "TopPanelGlyphs",
                   {QStringLiteral("Recall State"), QStringLiteral("Save State"),
                    QStringLiteral("Save Data"), QStringLiteral("Add Marker"),
                    QStringLiteral("Delete Marker"), QStringLiteral("Reference Marker"),
                    QStringLiteral("Add Trace"), QStringLiteral("Delete Trace"),
                    QStringLiteral("Memory Trace"), QStringLiteral("Data Math"),
                    QStringLiteral("Auto Scale"), QStringLiteral("Auto Ref Value"),
                    QStringLiteral("Auto Scale All"), QStringLiteral("Inverse Color"),
                    QStringLiteral("Operating Manual")})
{
    setObjectName(QStringLiteral("TopPanel"));
}

int TTopPanel::PanelHeight() const
{
    // The 16 pixels are a margin of 4 above the buttons, 4 below them, 4 for the line and 4 under
    // it.
    return TopPanelOn() ? GlyphCellHeight() + 16 : 0;
}

void TTopPanel::PaintButtons(TCanvas &canvas)
{
    const int count = ButtonCount();
    if (!TopPanelOn()) {
        for (int i = 0; i < count; ++i)
            PaintButton(canvas, i, TRect(), false);
        return;
    }
    const TColor separator = SeparatorColor();
    canvas.Pen = TPen{separator, 1, TPenStyle::Solid};
    canvas.Brush = TBrush{separator, TBrushStyle::Solid};
    canvas.RoundRect(4, height() - 8, width() - 4, height() - 4, 2, 2);

    const int cell = GlyphCellHeight();
    // Only whole cells count: with a width of 200 and cells of 30, 200 / 32 gives 6 buttons, the
    // last one from 164 to 194.
    const int shown = std::min(count, FClientRect.Width() / (cell + 2));
    for (int i = 0; i < count; ++i) {
        if (i >= shown) {
            PaintButton(canvas, i, TRect(), false);
            continue;
        }
        const int left = FClientRect.Left + 4 + i * (cell + 2);
        const TRect rect(left, FClientRect.Top + 4, left + cell, FClientRect.Top + 4 + cell);
        if (StartsGroup(i)) {
            // The pen is set again for each line because PaintButton draws on the same canvas in
            // between.
            canvas.Pen = TPen{separator, 1, TPenStyle::Solid};
            canvas.MoveTo(left - 2, rect.Top);
            canvas.LineTo(left - 2, rect.Bottom);
        }
        PaintButton(canvas, i, rect, false);
    }
}

TButtonPanel::THintPlace TTopPanel::HintPlace(const TRect &r, int index) const
{
    // Below the button, pointer on top; the last one's balloon ends at its
    // right edge so that it stays on the screen.
    if (index == ManualButton)
        return {QPoint(r.Right, r.Bottom + 1), false, true};
    return {QPoint(r.Left, r.Bottom + 1), true, true};
}
