/*
 * Gives dialogs and their controls the program's look and works out the geometry of its scrolling
 * lists. StyleDialogForm shapes and colours a window, then restyles its child widgets by type;
 * TBaseForm runs it at every paint, so changed look settings show with the next one. The grid
 * functions share one measure, a thumb three gaps high, and convert with it between the thumb's
 * position and the top row. Colours, gaps and heights follow ViewProperties, with fixed fallbacks
 * while that is null.
 */
#include "DialogStyle.h"

#include "BaseFormUnit.h"
#include "LbButton.h"
#include "Panel.h"
#include "ViewPropertiesDM.h"

#include <QLineEdit>
#include <QPainterPath>
#include <QRegion>
#include <algorithm>
#include <cmath>

namespace
{

bool Light()
{
    // Without look settings the dark colours apply.
    return ViewProperties && ViewProperties->InverseColor;
}
TColor Pick(TColor light, TColor dark)
{
    return Light() ? light : dark;
}
int Gap()
{
    return ViewProperties ? ViewProperties->Gap : 6;
}
int ButtonHeight()
{
    return ViewProperties ? ViewProperties->ButtonHeight : 30;
}

QRegion RoundRectRegion(int width, int height, int corner)
{
    // corner is a diameter while Qt takes radii: 7 becomes 3.5.
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width, height), corner / 2.0, corner / 2.0);
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace

void LayoutLabelValuePanels(TPanel *caption, TPanel *value, const TRect &rect)
{
    // Halved as an integer: a height of 61 gives two panels of 30 and leaves the last pixel row
    // free.
    const int h = (rect.Bottom - rect.Top) / 2;
    if (caption)
        caption->setGeometry(rect.Left, rect.Top, rect.Right - rect.Left, h);
    if (value) {
        value->setGeometry(rect.Left, rect.Top + h, rect.Right - rect.Left, h);
        value->SetAlignment(TAlignment::taLeftJustify);
    }
}

bool GridMustScroll(const TEmiStringGrid *grid)
{
    // With 21 rows, 1 fixed and 10 visible, 10 + 1 < 21, so the list scrolls; a null grid does
    // not.
    return grid && grid->VisibleRowCount() + grid->FixedRows() < grid->RowCount();
}

TRect GridRect(TEmiStringGrid *grid, int &row, int rows, int width)
{
    const int g = Gap(), h = ButtonHeight();
    // row is a 1-based slot on entry and is left at 1, so a caller that needs the slot again must
    // keep a copy.
    const int r = row;
    row = 1;
    int usable = width - 2 * g;
    if (grid) {
        // The heights are set before the scroll test, which asks the grid as it stands, not as the
        // returned rectangle will size it.
        for (int i = 0; i < grid->RowCount(); ++i)
            grid->SetRowHeight(i, h);
        // At width 300 and gap 6 the list is 264 wide and ends at 270; the thumb then takes 276 to
        // 294, leaving one gap at the right.
        if (GridMustScroll(grid))
            usable = width - 6 * g; // room for the scroll bar
    }
    // Slot 2 with gap 6 and height 30 starts at 2 * 6 + 30 = 42.
    const int top = r * g + (r - 1) * h;
    return TRect(g, top, g + usable, top + rows * h + 1);
}

void DragGridScrollThumb(TEmiStringGrid *grid, QWidget *thumb, int y, int &lastY)
{
    const int g = Gap();
    const QRect list = grid->geometry();
    // y counts from the thumb's top; t and lastY are in the coordinates that the grid's geometry
    // uses.
    const int t = thumb->y() + y;
    if ((t < lastY && t >= list.y()) || (t > lastY && t <= list.y() + list.height() - 3 * g + 1)) {
        thumb->move(thumb->x(), t);
        lastY = t;
    }
    const int span = list.height() - 3 * g;
    // A list no higher than the thumb leaves it no travel, and the division below needs a positive
    // span.
    if (span <= 0)
        return;
    // The inverse of GridScrollThumbRect. A list 198 high with gap 6 has span 180; a thumb 90
    // below the top gives 0.5, and 21 rows, 10 visible and 1 fixed, then give top row 10 * 0.5 + 1
    // = 6.
    const double f = static_cast<double>(thumb->y() - list.y()) / span;
    const int top = static_cast<int>(std::trunc(
        (grid->RowCount() - grid->VisibleRowCount() - grid->FixedRows()) * f + grid->FixedRows()));
    if (top != grid->TopRow())
        grid->SetTopRow(top);
}

void DragGridRows(TEmiStringGrid *grid, int y, int &lastY)
{
    // A step takes more than 10 pixels and moves one row however far the pointer went. lastY
    // follows even at the end of the list, so a turn back responds after the same distance.
    if (y + 10 < lastY) {
        lastY = y;
        if (grid->TopRow() > grid->FixedRows())
            grid->SetTopRow(grid->TopRow() - 1);
    }
    if (y - 10 > lastY) {
        lastY = y;
        if (grid->TopRow() < grid->RowCount() - grid->VisibleRowCount())
            grid->SetTopRow(grid->TopRow() + 1);
    }
}

TRect GridScrollTrackRect(const QWidget *control)
{
    const auto *grid = qobject_cast<const TEmiStringGrid *>(control);
    if (!GridMustScroll(grid))
        return TRect();
    const int g = Gap();
    const QRect b = grid->geometry();
    // Centres the one-gap track on the thumb, which starts one gap right of the grid and is three
    // gaps wide.
    const int left = b.x() + b.width() + 2 * g;
    return TRect(left, b.y(), left + g, b.y() + b.height());
}

TRect GridScrollThumbRect(const QWidget *control)
{
    const auto *grid = qobject_cast<const TEmiStringGrid *>(control);
    if (!GridMustScroll(grid))
        return TRect();
    const int g = Gap();
    // At least 1 here, since GridMustScroll was true, so the division below is defined.
    const double span = grid->RowCount() - grid->VisibleRowCount() - grid->FixedRows();
    const double p = std::clamp((grid->TopRow() - grid->FixedRows()) / span, 0.0, 1.0);
    const QRect b = grid->geometry();
    const int left = b.x() + b.width() + g;
    const int top = b.y() + static_cast<int>((b.height() - 3 * g) * p);
    return TRect(left, top, left + 3 * g, top + 3 * g);
}

void DrawGridCell(TEmiStringGrid *grid, int col, int row, TGridDrawState state, const TRect &rect)
{
    if (!grid || !grid->Canvas())
        return;
    TCanvas &canvas = *grid->Canvas();
    const int g = Gap();
    canvas.Font = grid->Font();
    // Row texts double an ampersand that is meant as one ("Data && Memory");
    // a single one is shown as it is, so that names holding one keep it.
    QString text = grid->Cell(col, row);
    text.replace(QStringLiteral("&&"), QStringLiteral("&"));
    // The cell paints its own background and borders, so the grid's lines and default drawing are
    // turned off.
    grid->SetGridLineWidth(0);
    grid->SetDefaultDrawing(false);

    canvas.Brush.Style = TBrushStyle::Solid;
    canvas.Pen = TPen{Pick(0xB4B4B4, 0x4B4B4B), 1, TPenStyle::Solid};
    canvas.Font.Color = Pick(0x080808, 0xC0C0C0);
    // Fixed is tested first, so a fixed cell keeps its colour even when selected.
    if (state & gdFixed)
        canvas.Brush.Color = Pick(0xAAAAAA, 0x303030);
    else if (state & gdSelected)
        canvas.Brush.Color = Pick(0x8E8E8E, 0x595959);
    else
        canvas.Brush.Color = Pick(0xE6E6E6, 0x222222);

    // Neighbouring cells share their border lines.
    TRect r = rect;
    if (col != grid->ColCount() - 1)
        ++r.Right;
    if (row != grid->RowCount() - 1)
        ++r.Bottom;
    canvas.Rectangle(r);

    canvas.Brush.Style = TBrushStyle::Clear;
    const int cellWidth = rect.Width(), cellHeight = rect.Height();
    // At width 100 and gap 6, text wider than 88 is wrapped from the top; shorter text is centred,
    // a 16-pixel line in a 30-pixel cell getting an inset of 7.
    if (canvas.TextWidth(text) > cellWidth - 2 * g) {
        TRect box(rect.Left + g, rect.Top + 1, rect.Right - g, rect.Bottom - 1);
        canvas.DrawText(text, box, dtWordBreak | dtNoPrefix);
    } else {
        const int inset = (cellHeight - canvas.TextHeight(text)) / 2;
        TRect box(rect.Left + g, rect.Top + inset, rect.Right - g, rect.Bottom - inset);
        canvas.DrawText(text, box, dtSingleLine | dtNoPrefix);
    }
    canvas.Brush.Style = TBrushStyle::Solid;
}

void StyleDialogForm(QObject *sender, bool alphaBlend)
{
    auto *form = qobject_cast<QWidget *>(sender);
    if (!form || !form->isWindow())
        return;
    const int w = form->width(), h = form->height();

    const QRegion region = RoundRectRegion(w + 1, h + 1, 7);
    // Mask, opacity and palette are compared before they are set: this runs inside paints, and
    // setting them each time could ask for yet another paint.
    if (form->mask() != region)
        form->setMask(region);
    const double opacity = alphaBlend ? 200.0 / 255.0 : 1.0;
    if (std::abs(form->windowOpacity() - opacity) > 1e-3)
        form->setWindowOpacity(opacity);

    const TColor formColor = Pick(0xCACACA, 0x333333);
    const TColor frameColor = Pick(0x8E8E8E, 0x595959);
    auto *page = qobject_cast<TBaseForm *>(form);
    if (page)
        page->SetColor(formColor);
    else if (FromQColor(form->palette().color(QPalette::Window)) != formColor) {
        QPalette palette = form->palette();
        palette.setColor(QPalette::Window, ToQColor(formColor));
        form->setPalette(palette);
    }

    // Qt allows painting on a widget only during its paint event; a call from elsewhere still sets
    // colours and fonts.
    if (form->testAttribute(Qt::WA_WState_InPaintEvent)) {
        TCanvas canvas(form);
        canvas.Brush = TBrush{formColor, TBrushStyle::Solid};
        canvas.FillRect(TRect(0, 0, w, h));
        canvas.Brush.Color = frameColor;
        canvas.Pen = TPen{frameColor, 1, TPenStyle::Solid};
        canvas.RoundRect(0, 0, w, h, 7, 7);
        canvas.Brush.Color = formColor;
        canvas.Pen.Color = formColor;
        // One pixel smaller on each side, this covers the first shape except for a thin frame
        // line.
        canvas.RoundRect(1, 1, w - 1, h - 1, 5, 5);
    }

    const QString fontName =
        ViewProperties ? ViewProperties->GetButtonFontName() : QStringLiteral("Tahoma");
    const int fontSize = ViewProperties ? ViewProperties->GetButtonFontSize() : 11;
    if (page) {
        page->CanvasFont.Name = fontName;
        page->CanvasFont.Size = fontSize;
        page->CanvasFont.PixelHeight = 0;
    }
    // The font comes in as a copy, so attributes not set here stay as the control had them.
    auto withFont = [&](TFont font, TColor color) {
        font.Name = fontName;
        font.Size = fontSize;
        font.PixelHeight = 0;
        font.Color = color;
        return font;
    };

    const TColor fieldColor = Pick(0xE6E6E6, 0x222222);
    // The search is recursive, so controls nested inside panels are styled too.
    const auto children = form->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (auto *panel = qobject_cast<TPanel *>(child)) {
            TColor text = panel->Font().Color, color = panel->Color();
            // The tag picks the panel's colours; a panel with any tag but 0, 1 or 2 keeps its own
            // and takes only the font name and size.
            switch (panel->Tag) {
            case 0:
                text = Pick(0xF0F0F0, 0x0F0F0F);
                color = Pick(0x2F6700, 0x51A600);
                break;
            case 1:
                text = Pick(0x080808, 0xA0A0A0);
                color = fieldColor;
                break;
            case 2:
                text = Light() ? 0x2F6700 : ScaleColor(0x51A600, 1.2);
                color = fieldColor;
                break;
            default:
                break;
            }
            panel->SetFont(withFont(panel->Font(), text));
            panel->SetColor(color);
        } else if (auto *grid = qobject_cast<TEmiStringGrid *>(child)) {
            // The font colour is passed through unchanged because DrawGridCell picks the text
            // colour for each cell.
            grid->SetFont(withFont(grid->Font(), grid->Font().Color));
            grid->SetColor(fieldColor);
        } else if (auto *button = qobject_cast<TLbButton *>(child)) {
            const TColor face = Pick(0x8E8E8E, 0x595959);
            button->SetFont(withFont(button->Font(), Pick(0x080808, 0xC0C0C0)));
            button->SetColor(face);
            button->SetLightColor(face);
            button->SetShadowColor(Pick(0x767676, 0x686868));
        } else if (auto *edit = qobject_cast<QLineEdit *>(child)) {
            const QFont font = withFont(TFont{}, 0).ToQFont();
            if (edit->font() != font)
                edit->setFont(font);
            QPalette palette = edit->palette();
            const QColor text = ToQColor(Pick(0x080808, 0xC0C0C0)), base = ToQColor(fieldColor);
            if (palette.color(QPalette::Text) != text || palette.color(QPalette::Base) != base) {
                palette.setColor(QPalette::Text, text);
                palette.setColor(QPalette::Base, base);
                edit->setPalette(palette);
            }
        } else if (auto *shape = qobject_cast<TShape *>(child)) {
            shape->SetBrushColor(Pick(0xBABABA, 0x444444));
            shape->SetPenColor(Pick(0x767676, 0x686868));
        }
    }
}
