/*
 * Draws two simple widgets, a flat box with one line of text and an outlined rectangle, from
 * values kept in their own fields. Setters store a changed value and call update(), which only
 * queues a paint; paintEvent later reads the fields and draws everything again. The panel's mouse
 * events go to the page's handlers, with positions relative to the panel.
 */
#include "Panel.h"

TPanel::TPanel(QWidget *parent) : QWidget(parent)
{
    // Qt no longer erases the background first, so paintEvent must fill the whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves without a button pressed reach the page too (the caption panel
    // drags its window only while pressed).
    setMouseTracking(true);
    resize(185, 41);
}

// Setters repaint only on a change: the dialog styling sets them again at
// every paint of the form, and an unchanged value must not start another
// paint.
void TPanel::SetCaption(const QString &caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    update();
}

void TPanel::SetColor(TColor color)
{
    if (color == FColor)
        return;
    FColor = color;
    update();
}

void TPanel::SetAlignment(TAlignment alignment)
{
    if (alignment == FAlignment)
        return;
    FAlignment = alignment;
    update();
}

void TPanel::SetFont(const TFont &font)
{
    if (font == FFont)
        return;
    FFont = font;
    update();
}

void TPanel::SetFontColor(TColor color)
{
    // Edits a copy, so that SetFont can still compare it with the old font and skip an unchanged
    // one.
    TFont font = FFont;
    font.Color = color;
    SetFont(font);
}

void TPanel::SetFontNameAndSize(const QString &name, int size)
{
    TFont font = FFont;
    font.Name = name;
    font.Size = size;
    // Drops a pixel height set by an earlier font, leaving size as the only height given.
    font.PixelHeight = 0;
    SetFont(font);
}

void TPanel::paintEvent(QPaintEvent *)
{
    TCanvas canvas(this);
    canvas.Brush = TBrush{FColor, TBrushStyle::Solid};
    canvas.FillRect(TRect(0, 0, width(), height()));
    canvas.Font = FFont;
    // An ampersand in the caption is drawn as it stands. Left alignment adds no flag.
    unsigned flags = dtSingleLine | dtVCenter | dtNoPrefix;
    if (FAlignment == TAlignment::taCenter)
        flags |= dtCenter;
    else if (FAlignment == TAlignment::taRightJustify)
        flags |= dtRight;
    TRect r(0, 0, width(), height());
    canvas.DrawText(FCaption, r, flags);
}

// The base handler is not called, so the press counts as accepted and does not pass to the parent,
// even with no handler set.
void TPanel::mousePressEvent(QMouseEvent *event)
{
    if (OnMouseDown)
        OnMouseDown(this, MouseButtonOf(event), ShiftStateOf(event->modifiers(), event->buttons()),
                    event->position().toPoint().x(), event->position().toPoint().y());
}

void TPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (OnMouseMove)
        OnMouseMove(this, ShiftStateOf(event->modifiers(), event->buttons()),
                    event->position().toPoint().x(), event->position().toPoint().y());
}

void TPanel::mouseReleaseEvent(QMouseEvent *event)
{
    // buttons() no longer holds the released button here; only MouseButtonOf tells which it was.
    if (OnMouseUp)
        OnMouseUp(this, MouseButtonOf(event), ShiftStateOf(event->modifiers(), event->buttons()),
                  event->position().toPoint().x(), event->position().toPoint().y());
}

TShape::TShape(QWidget *parent) : QWidget(parent)
{
    resize(65, 65);
}

void TShape::SetBrushColor(TColor color)
{
    if (color == FBrushColor)
        return;
    FBrushColor = color;
    update();
}

void TShape::SetPenColor(TColor color)
{
    if (color == FPenColor)
        return;
    FPenColor = color;
    update();
}

void TShape::paintEvent(QPaintEvent *)
{
    TCanvas canvas(this);
    canvas.Brush = TBrush{FBrushColor, TBrushStyle::Solid};
    canvas.Pen = TPen{FPenColor, 1, TPenStyle::Solid};
    canvas.Rectangle(0, 0, width(), height());
}
