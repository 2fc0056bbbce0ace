/*
 * Shows and changes how traces are spread over the panes of the active range view. The page stores
 * no settings: each handler changes the view or the active trace, then calls UpdateValues to read
 * the state back. The index 0 to 5 ties everything together, since it picks the row of LayoutGrid,
 * the picture on the button, the button's Tag and the value handed to SetTraceLayout.
 */
#include "TraceAllocationUnit.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "PageSupport.h"
#include "Panel.h"
#include "RangeViewFrame.h"
#include "TraceListUnit.h"

#include <QPainter>

namespace
{

// Panes of each layout as (columns, rows).
constexpr int LayoutGrid[6][2] = {{1, 1}, {1, 2}, {2, 1}, {1, 3}, {2, 2}, {1, 4}};

} // namespace

QImage TTraceAllocationFrm::LayoutPicture(int layout)
{
    // The grey background is filled before the range check, so a layout outside 0 to 5 gives a
    // plain grey picture and never indexes LayoutGrid.
    QImage image(59, 25, QImage::Format_RGB32);
    image.fill(QColor(0x80, 0x80, 0x80));
    if (layout < 0 || layout > 5)
        return image;
    const int columns = LayoutGrid[layout][0];
    const int rows = LayoutGrid[layout][1];
    QPainter painter(&image);
    // The channel window: a 30 x 21 frame, split into its panes.
    const QRect frame(2, 2, 30, 21);
    painter.fillRect(frame, Qt::white);
    painter.setPen(Qt::black);
    // A one-pixel outline drawn by QPainter reaches one pixel beyond the rectangle's width and
    // height, so the rectangle is shrunk by one to stay inside the white area.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    for (int c = 1; c < columns; ++c) {
        // Multiplying before dividing keeps the integer rounding small. Two columns put the line
        // at 2 + 1 * 30 / 2 = 17.
        const int x = frame.left() + c * frame.width() / columns;
        painter.drawLine(x, frame.top(), x, frame.bottom());
    }
    for (int r = 1; r < rows; ++r) {
        // Three rows give lines at 2 + 21 / 3 = 9 and 2 + 42 / 3 = 16; a single row skips the
        // loop.
        const int y = frame.top() + r * frame.height() / rows;
        painter.drawLine(frame.left(), y, frame.right(), y);
    }
    QFont font = painter.font();
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Layouts 4 (2 x 2) and 5 (1 x 4) both carry the number 4, so only the drawn panes tell them
    // apart.
    painter.drawText(QRect(34, 0, 25, 25), Qt::AlignCenter,
                     QString(QChar(0x00D7)) + QString::number(columns * rows));
    return image;
}

TTraceAllocationFrm::TTraceAllocationFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("TraceAllocationFrm"));
    MakeValuePair(this, pnActiveTrace, pnActiveTraceValue, QStringLiteral("pnActiveTrace"),
                  QStringLiteral("pnActiveTraceValue"), QStringLiteral(" Active Trace"),
                  QStringLiteral(" 1"), [this] { pnActiveTraceMouseDown(); });
    MakeValuePair(this, pnMaximizeTrace, pnMaximizeTraceValue, QStringLiteral("pnMaximizeTrace"),
                  QStringLiteral("pnMaximizeTraceValue"), QStringLiteral(" Maximize Trace"),
                  QStringLiteral(" OFF"), [this] { pnMaximizeTraceMouseDown(); });
    // The order must match LayoutGrid: bt22 at index 2 gets two columns and one row. Addresses of
    // the members are kept because the buttons are created only in the loop.
    TLbButton **buttons[] = {&bt1, &bt2, &bt22, &bt3, &bt4, &bt44};
    const char *const names[] = {"bt1", "bt2", "bt22", "bt3", "bt4", "bt44"};
    for (int i = 0; i < 6; ++i) {
        TLbButton *button = MakePageButton(this, QLatin1String(names[i]), QString(),
                                           [this, i] { btLayoutMouseDown(i); });
        button->Tag = i;
        button->SetGlyph(LayoutPicture(i));
        button->SetNumGlyphs(1);
        *buttons[i] = button;
    }
    btOk = MakePageButton(this, QStringLiteral("btOk"), QStringLiteral("Ok"),
                          [this] { btOkMouseDown(); });

    // These calls use the panels and buttons through their pointers, so they must follow the
    // creation of every control.
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TTraceAllocationFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Trace Allocation")));
    pnActiveTrace->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Active Trace")));
    pnMaximizeTrace->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Maximize Trace")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TTraceAllocationFrm::UpdateValues()
{
    pnActiveTraceValue->SetCaption(ActiveTraceText());
    // Without a view the switch keeps the text it last showed.
    if (const TRangeView *view = PageView())
        pnMaximizeTraceValue->SetCaption(OnOffText(view->SubViewMaximized));
}

void TTraceAllocationFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int w = SizePage(*this, 8);
    TopPanel->setGeometry(PageCell(w, 1).ToQRect());
    LayoutLabelValuePanels(pnActiveTrace, pnActiveTraceValue, PageCell(w, 2));
    LayoutLabelValuePanels(pnMaximizeTrace, pnMaximizeTraceValue, PageCell(w, 3));
    TLbButton *const grid[2][3] = {{bt1, bt2, bt22}, {bt3, bt4, bt44}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            // Each layout button is two rows high: the first line of buttons covers rows 4 and 5,
            // the second rows 6 and 7, which leaves row 8 for Ok.
            TRect cell = PageCell(w, 4 + 2 * r, c + 1, 3);
            cell.Bottom = PageCell(w, 5 + 2 * r, c + 1, 3).Bottom;
            grid[r][c]->setGeometry(cell.ToQRect());
        }
    btOk->setGeometry(PageCell(w, 8).ToQRect());
}

void TTraceAllocationFrm::FormKeyDown(int &key, TShiftState)
{
    if (key == vkReturn || key == vkEscape || key == vkCancel) {
        key = 0;
        btOkMouseDown();
    }
}

void TTraceAllocationFrm::pnActiveTraceMouseDown()
{
    SelectNextTrace();
    UpdateValues();
}

void TTraceAllocationFrm::pnMaximizeTraceMouseDown()
{
    if (TRangeView *view = PageView())
        view->SetSubViewMaximized(!view->SubViewMaximized);
    // The state is read back from the view rather than assumed from the toggle.
    UpdateValues();
}

void TTraceAllocationFrm::btLayoutMouseDown(int layout)
{
    if (TRangeView *view = PageView())
        view->SetTraceLayout(layout);
    UpdateValues();
}
