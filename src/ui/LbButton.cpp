/*
 * Draws a push button entirely by itself and turns mouse, keyboard and dialog keys into clicks.
 * Setters and events change the state and call Repaint, which renders the face into FFace and asks
 * Qt for an update; paintEvent renders it once more and copies it to the screen. Every way of
 * clicking first sets bDown and then calls Click, which does nothing without it. Event handlers
 * may delete the button, so the code that runs after one checks a QPointer before touching a
 * member.
 */
#include "LbButton.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace
{

// Only the layout with the glyph on the left uses Margin and Spacing; the other layouts have their
// distances written out as 4, 8 and 12, so a change here does not reach them.
constexpr int Margin = 4;
constexpr int Spacing = 4;
constexpr TColor GlyphBackground = 0x008080; // olive: the transparent colour of the strips

// In WhenDown and HotTrack clNone means that the surface keeps its normal colour in that state.
struct TColorPreset {
    TColor Color, Light, Shadow, WhenDown, HotTrack;
    bool Flat, Modern;
};

// Rows of the presets, in the order of TLbColorStyle from lcsAlpha on.
const TColorPreset ColorPresets[] = {
    {0xAAB4B8, 0xDCE9ED, 0x505456, clNone, 0xC8D4D8, false, true},
    {0xAAB4B8, 0xFFFFFF, 0x505456, clNone, 0xC8D4D8, true, false},
    {0xAAB4B8, 0xAAB4B8, 0xAAB4B8, 0xDCE9ED, 0xDCE9ED, true, false},
    {0x00C0C0, 0x00FFFF, 0x008080, clNone, 0x00DFDF, false, true},
    {0xC0C0C0, 0xFFFFFF, 0x808080, clNone, clNone, false, true},
    {0xFF8000, 0xFFFF00, 0xFF0000, clNone, clNone, false, true},
    {0x0000FF, 0xC0C0FF, 0x0000C0, clNone, clNone, false, true},
    {SystemColor(15), 0xB59284, 0xB59284, 0xB59284, 0xDED3D6, true, false},
    {SystemColor(15), 0x000000, 0x000000, 0x24DABC, 0x8CF6E4, true, false},
    {0xECCE94, 0xFCE6D4, 0x000000, clNone, clNone, false, true},
};

// A ModalResult of 0 leaves the dialog open after the click.
struct TKindPreset {
    int ModalResult;
    const char16_t *Caption;
};

// Rows of the stock kinds, in the order of TLbButtonKind from bkOK on.
const TKindPreset KindPresets[] = {
    {1, u"OK"},         {2, u"Abbrechen"},      {0, u"Hilfe"},     {6, u"Ja"},
    {7, u"Nein"},       {0, u"Schlie\u042Fen"}, {3, u"Abbrechen"}, {4, u"Wiederholen"},
    {5, u"Ignorieren"}, {12, u"Alle"},
};

// 32 horizontal bands from c0 at the top to c1 at the bottom.
void PaintGradient(TCanvas &canvas, const TRect &r, TColor c0, TColor c1)
{
    const int span = r.Bottom - r.Top;
    // A preset may hold a SystemColor, so both ends go through ColorToRGB before their channels
    // are taken apart.
    const TColor a = ColorToRGB(c0), b = ColorToRGB(c1);
    auto channel = [](int v0, int v1, int i) {
        return static_cast<std::uint8_t>(std::lround(v0 + i * (v1 - v0) / 31.0));
    };
    const TPen savedPen = canvas.Pen;
    // No pen, so that the bands get no border lines. The pen is put back at the end but the brush
    // is not: callers set their own brush afterwards.
    canvas.Pen.Style = TPenStyle::Clear;
    for (int i = 0; i < 32; ++i) {
        const int top = r.Top + i * span / 31;
        // The added row closes the gaps left by integer division. With a span of 40 the bands
        // start at 0, 1, 2, 3, 5 and are two rows high, so the fourth one covers row 4. The
        // minimum keeps the last bands inside the rectangle.
        const int bottom = std::min(r.Bottom, top + span / 31 + 1);
        canvas.Brush = TBrush{MakeColor(channel(ColorRed(a), ColorRed(b), i),
                                        channel(ColorGreen(a), ColorGreen(b), i),
                                        channel(ColorBlue(a), ColorBlue(b), i)),
                              TBrushStyle::Solid};
        canvas.FillRect(TRect(r.Left, top, r.Right, bottom));
    }
    canvas.Pen = savedPen;
}

TColor MeanColor(TColor c0, TColor c1)
{
    const TColor a = ColorToRGB(c0), b = ColorToRGB(c1);
    // Halves round up: 1 and 2 give 2, 0xC0 and 0x80 give 0xA0. The sum is formed in int, so two
    // channels of 255 do not overflow.
    auto mean = [](int x, int y) { return static_cast<std::uint8_t>((x + y + 1) / 2); };
    return MakeColor(mean(ColorRed(a), ColorRed(b)), mean(ColorGreen(a), ColorGreen(b)),
                     mean(ColorBlue(a), ColorBlue(b)));
}

// The coordinates suit a cell 18 pixels wide with its origin at 0, 0; the caller moves the painter
// to draw into another frame. A kind without a case draws nothing.
void DrawStockSymbol(QPainter &p, TLbButtonKind kind, const QColor &color, int height)
{
    p.setPen(QPen(color, 2));
    p.setBrush(Qt::NoBrush);
    switch (kind) {
    case TLbButtonKind::bkOK:
    case TLbButtonKind::bkYes:
        p.drawPolyline(QPolygon({QPoint(3, 9), QPoint(7, 13), QPoint(14, 4)}));
        break;
    case TLbButtonKind::bkAll:
        p.drawPolyline(QPolygon({QPoint(1, 9), QPoint(4, 13), QPoint(10, 4)}));
        p.drawPolyline(QPolygon({QPoint(7, 9), QPoint(10, 13), QPoint(16, 4)}));
        break;
    case TLbButtonKind::bkCancel:
    case TLbButtonKind::bkAbort:
        p.drawLine(4, 4, 13, 13);
        p.drawLine(13, 4, 4, 13);
        break;
    case TLbButtonKind::bkNo:
        p.drawEllipse(3, 3, 11, 11);
        p.drawLine(5, 12, 12, 5);
        break;
    case TLbButtonKind::bkHelp:
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is a half circle.
        p.drawArc(5, 2, 8, 7, 0, 180 * 16);
        p.drawArc(5, 2, 8, 7, -90 * 16, 90 * 16);
        p.drawLine(9, 9, 9, 11);
        p.drawPoint(9, height - 4);
        break;
    case TLbButtonKind::bkClose:
        p.drawRect(4, 2, 9, 13);
        p.drawPoint(11, 9);
        break;
    case TLbButtonKind::bkRetry:
        // The arc starts at 60 degrees and runs for 300, which leaves a gap at the upper right
        // where the short line stands.
        p.drawArc(3, 3, 11, 11, 60 * 16, 300 * 16);
        p.drawLine(12, 2, 12, 6);
        break;
    case TLbButtonKind::bkIgnore:
        p.drawLine(9, 3, 9, 10);
        p.drawPoint(9, 13);
        break;
    default:
        break;
    }
}

QColor StockColor(TLbButtonKind kind)
{
    switch (kind) {
    case TLbButtonKind::bkOK:
    case TLbButtonKind::bkYes:
    case TLbButtonKind::bkAll:
    case TLbButtonKind::bkRetry:
        return QColor(0, 128, 0);
    case TLbButtonKind::bkCancel:
    case TLbButtonKind::bkAbort:
    case TLbButtonKind::bkNo:
        return QColor(192, 0, 0);
    default:
        return QColor(0, 0, 160);
    }
}

} // namespace

QImage StockGlyph(TLbButtonKind kind)
{
    if (kind == TLbButtonKind::bkCustom)
        return QImage();
    // The strip holds two frames 18 pixels wide, the normal symbol on the left and the disabled
    // one on the right.
    const int height = kind == TLbButtonKind::bkAll ? 19 : 18;
    QImage strip(36, height, QImage::Format_RGB32);
    strip.fill(ToQColor(GlyphBackground));
    QPainter p(&strip);
    // Smoothed edges would mix the symbol with the olive background, and those mixed pixels would
    // not count as transparent when the glyph is drawn.
    p.setRenderHint(QPainter::Antialiasing, false);
    DrawStockSymbol(p, kind, StockColor(kind), height);
    // The disabled frame: the symbol embossed in grey and white.
    p.translate(19, 1);
    DrawStockSymbol(p, kind, Qt::white, height);
    // Translations add up: the white copy lies at (19, 1) and the grey one goes back to (18, 0),
    // the origin of the second frame. Grey must come second, so that white shows only as a rim
    // below and to the right.
    p.translate(-1, -1);
    DrawStockSymbol(p, kind, QColor(128, 128, 128), height);
    return strip;
}

TColor WidgetBackgroundColor(const QWidget *widget)
{
    if (!widget)
        return ColorToRGB(SystemColor(15));
    return FromQColor(widget->palette().color(QPalette::Window));
}

TLbButton::TLbButton(QWidget *parent) : QWidget(parent)
{
    resize(100, 23);
    // Qt does not clear the background of such a widget, so each paint has to cover every pixel;
    // PaintLbButton therefore fills the whole face first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::TabFocus);
    // Without tracking, Qt would send move events only while a mouse button is held, and
    // OnMouseMove would miss plain hovering.
    setMouseTracking(true);
}

// Every own setter stores and paints at once; an unchanged value paints
// nothing, because the dialog styling sets the colours again at each paint
// of the form.
void TLbButton::SetCaption(const QString &caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    Repaint();
}

void TLbButton::SetAlignment(TLbAlignment alignment)
{
    if (alignment == FAlignment)
        return;
    FAlignment = alignment;
    Repaint();
}

void TLbButton::SetColor(TColor color)
{
    if (color == FColor)
        return;
    FColor = color;
    Repaint();
}

void TLbButton::SetLightColor(TColor color)
{
    if (color == FLightColor)
        return;
    FLightColor = color;
    Repaint();
}

void TLbButton::SetShadowColor(TColor color)
{
    if (color == FShadowColor)
        return;
    FShadowColor = color;
    Repaint();
}

void TLbButton::SetColorStyle(TLbColorStyle style)
{
    if (style == TLbColorStyle::lcsCustom)
        return;
    // lcsCustom has no row, so a style's row is its value less one. A new style needs its row at
    // the same place in the table.
    const TColorPreset &preset = ColorPresets[static_cast<int>(style) - 1];
    SetColor(preset.Color);
    // The remaining fields are written directly and painted together by the Repaint below, instead
    // of once for each setter.
    FLightColor = preset.Light;
    FShadowColor = preset.Shadow;
    ColorWhenDown = preset.WhenDown;
    HotTrackColor = preset.HotTrack;
    FFlat = preset.Flat;
    FStyle = preset.Modern ? TLbButtonStyle::bsModern : TLbButtonStyle::bsNormal;
    Repaint();
}

void TLbButton::SetEnabled(bool enabled)
{
    if (enabled == FEnabled)
        return;
    // Only the button's own flag changes, not Qt's enabled state. Mouse events therefore still
    // arrive, and OnMouseDown runs on a disabled button too, although bDown is not set then.
    FEnabled = enabled;
    Repaint();
}

void TLbButton::SetFlat(bool flat)
{
    if (flat == FFlat)
        return;
    FFlat = flat;
    Repaint();
}

void TLbButton::SetWordWrap(bool wordWrap)
{
    if (wordWrap == FWordWrap)
        return;
    FWordWrap = wordWrap;
    Repaint();
}

void TLbButton::SetGlyph(const QImage &glyph)
{
    if (glyph.isNull()) {
        FGlyph = QImage();
        FNumGlyphs = 0;
    } else {
        // The format has no alpha channel; transparency comes later from the lower left pixel of
        // each frame.
        FGlyph = glyph.convertToFormat(QImage::Format_RGB32);
        // Frames are taken to be square, so a strip of 36 by 18 counts as two. For others
        // SetNumGlyphs must be called afterwards, because this line overwrites the count.
        FNumGlyphs = glyph.height() == 0 ? 0 : glyph.width() / glyph.height();
    }
    FKind = TLbButtonKind::bkCustom;
    Repaint();
}

void TLbButton::SetNumGlyphs(int count)
{
    if (count == FNumGlyphs)
        return;
    FNumGlyphs = std::max(0, count);
    Repaint();
}

void TLbButton::SetKind(TLbButtonKind kind)
{
    if (kind != TLbButtonKind::bkCustom) {
        const TKindPreset &preset = KindPresets[static_cast<int>(kind) - 1];
        // SetModalResult resets FKind to bkCustom, which is why FKind is assigned only after this
        // block.
        SetModalResult(preset.ModalResult);
        FGlyph = StockGlyph(kind);
        // The count is set by hand because the bkAll strip is 36 by 19, and width divided by
        // height would give 1.
        FNumGlyphs = 2;
        FCaption = QString::fromUtf16(preset.Caption);
    }
    FKind = kind;
    Repaint();
}

void TLbButton::SetLayout(TLbButtonLayout layout)
{
    if (layout == FLayout)
        return;
    FLayout = layout;
    Repaint();
}

void TLbButton::SetModalResult(int result)
{
    FModalResult = result;
    FKind = TLbButtonKind::bkCustom;
}

void TLbButton::SetStyle(TLbButtonStyle style)
{
    if (style == FStyle)
        return;
    FStyle = style;
    Repaint();
}

void TLbButton::SetFont(const TFont &font)
{
    if (font == FFont)
        return;
    FFont = font;
    Repaint();
}

void TLbButton::SetTabStop(bool tabStop)
{
    FTabStop = tabStop;
    // The policy only governs Tab here: mousePressEvent calls setFocus itself, so a button without
    // a tab stop still takes the focus when pressed.
    setFocusPolicy(tabStop ? Qt::TabFocus : Qt::NoFocus);
}

bool TLbButton::IsHot() const
{
    // Focus counts as hovering, so that keyboard users see which button is current.
    return bCursorOnButton || hasFocus();
}

TColor TLbButton::ParentColor() const
{
    return WidgetBackgroundColor(parentWidget());
}

void TLbButton::Repaint()
{
    // A hidden button skips the drawing. Nothing is lost, since paintEvent renders the face from
    // the current values when it is shown.
    if (isHidden())
        return;
    PaintLbButton(FFace);
    update();
}

void TLbButton::paintEvent(QPaintEvent *)
{
    PaintLbButton(FFace);
    QPainter painter(this);
    painter.drawImage(0, 0, FFace);
}

void TLbButton::resizeEvent(QResizeEvent *)
{
    Repaint();
}

void TLbButton::PaintLbButton(QImage &face) const
{
    const int w = width(), h = height();
    // An image of zero size would be null and could not be painted on, so it is at least 1 by 1
    // even when the button is empty.
    face = QImage(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
    face.fill(ToQColor(ParentColor()));
    if (w <= 0 || h <= 0)
        return;
    TCanvas canvas(&face);
    const bool down = bDown && FEnabled;
    const bool hot = IsHot();
    // A pressed button moves its contents one pixel right and down; bsEncarta stays in place and
    // turns the caption bold instead.
    const int s = down && FStyle != TLbButtonStyle::bsEncarta ? 1 : 0;

    TColor f = ColorToRGB(FColor);
    // The pressed colour is tested after the hover colour and so wins when both apply.
    if (hot && HotTrackColor != clNone)
        f = HotTrackColor;
    if (down && ColorWhenDown != clNone)
        f = ColorWhenDown;

    if (FStyle == TLbButtonStyle::bsModern) {
        // The upper quarter runs from light to f, the rest back to light. With a height of 32 the
        // parts cover rows 2 to 8 and 8 to 30; pressing moves their border down by one.
        PaintGradient(canvas, TRect(2, 2, w - 2, h / 4 + s + 1), FLightColor, f);
        PaintGradient(canvas, TRect(2, h / 4 + s, w - 2, h - 1), f, FLightColor);
        const TColor mixed = MeanColor(FShadowColor, f);
        // Left and top edges take one colour, right and bottom the other, and pressing swaps them
        // so that the button looks sunken. Each LineTo goes on from the last point, so the order
        // of the calls matters.
        canvas.Pen = TPen{down ? mixed : FLightColor, 1, TPenStyle::Solid};
        canvas.MoveTo(1, h - 2);
        canvas.LineTo(1, 1);
        canvas.LineTo(w - 2, 1);
        canvas.Pen.Color = down ? FLightColor : mixed;
        canvas.LineTo(w - 2, h - 2);
        canvas.LineTo(1, h - 2);
        // The outline comes last with a clear brush, which leaves the gradient and the edges
        // inside it untouched.
        canvas.Pen.Color = FShadowColor;
        canvas.Brush.Style = TBrushStyle::Clear;
        canvas.RoundRect(0, 0, w, h, 6, 6);
    } else {
        canvas.Brush = TBrush{f, TBrushStyle::Solid};
        canvas.FillRect(TRect(0, 0, w, h));
        if (!FFlat || hot || down) {
            canvas.Pen = TPen{down ? FShadowColor : FLightColor, 1, TPenStyle::Solid};
            canvas.MoveTo(0, h - 1);
            canvas.LineTo(0, 0);
            canvas.LineTo(w - 1, 0);
            canvas.Pen.Color = down ? FLightColor : FShadowColor;
            canvas.LineTo(w - 1, h - 1);
            canvas.LineTo(0, h - 1);
        }
    }

    // The canvas works on its own copy of the font, so the bold and grey variants below never get
    // into FFont.
    canvas.Font = FFont;
    if (down && FStyle == TLbButtonStyle::bsEncarta)
        canvas.Font.Style |= fsBold;
    if (!FEnabled)
        canvas.Font.Color = 0x808080;
    canvas.Brush.Style = TBrushStyle::Clear;

    const int d = FNumGlyphs > 0 ? FGlyph.width() / FNumGlyphs : 0;
    // The strip's frames are normal, disabled, pressed and hot, in that order. Pressed needs at
    // least three frames and hot at least four; with fewer, the normal one is used.
    int frame = 0;
    if (!FEnabled)
        frame = 1;
    else if (down && FNumGlyphs > 2)
        frame = 2;
    else if (hot && FNumGlyphs > 3)
        frame = 3;
    const int glyphHeight = FGlyph.isNull() ? 0 : FGlyph.height();

    unsigned flags = dtWordBreak;
    if (FAlignment == TLbAlignment::taCenter)
        flags |= dtCenter;
    else if (FAlignment == TLbAlignment::taRightJustify)
        flags |= dtRight;

    // Shortening works on this copy, so the full caption is back at the next paint if the button
    // has grown. Without word wrap, characters are cut from the end until the text fits one line.
    QString caption = FCaption;
    auto fitCaption = [&](int textWidth) {
        if (FWordWrap)
            return;
        while (!caption.isEmpty() && canvas.TextWidth(caption) > textWidth)
            caption.chop(1);
    };
    auto textHeight = [&](int textWidth) {
        if (caption.isEmpty())
            return 0;
        TRect box(0, 0, textWidth, 0);
        return canvas.DrawText(caption, box, flags | dtCalcRect);
    };

    int textWidth = 0, textLeft = 0, textTop = 0, glyphLeft = 0, glyphTop = 0;
    switch (FLayout) {
    case TLbButtonLayout::blGlyphLeft: {
        // With a width of 100 and a glyph of 18 the text gets 100 - 8 - 22 = 70 pixels. It starts
        // at 26 and ends at 96, one margin before the edge.
        textWidth = std::max(0, w - 2 * Margin - (d > 0 ? d + Spacing : 0));
        fitCaption(textWidth);
        const int th = textHeight(textWidth);
        const int single = canvas.TextWidth(caption);
        textLeft = Margin + s + (d > 0 ? d + Spacing : 0);
        textTop = (h - th) / 2 + s;
        glyphTop = (h - glyphHeight) / 2 + s;
        glyphLeft = Margin + s;
        // A single line lets the glyph sit next to the text rather than at the edge. In the
        // example above a centred caption 40 wide starts at 41 and the glyph at 19, which leaves 4
        // pixels between them.
        if (!FWordWrap) {
            if (FAlignment == TLbAlignment::taRightJustify)
                glyphLeft = w + s - d - single - Spacing - Margin;
            else if (FAlignment == TLbAlignment::taCenter)
                glyphLeft = (w - d - single - Spacing) / 2 + s;
        }
        break;
    }
    case TLbButtonLayout::blGlyphRight: {
        // The 12 is two margins and the spacing of 4 each, the 8 the two margins alone. Widths
        // match those of the mirrored layout.
        textWidth = std::max(0, d > 0 ? w - d - 12 : w - 8);
        fitCaption(textWidth);
        const int th = textHeight(textWidth);
        const int single = canvas.TextWidth(caption);
        textLeft = s + 4;
        textTop = (h - th) / 2 + s;
        glyphTop = (h - glyphHeight) / 2 + s;
        glyphLeft = w + s - d - 4;
        if (!FWordWrap) {
            if (FAlignment == TLbAlignment::taLeftJustify)
                glyphLeft = single + textLeft + 4;
            else if (FAlignment == TLbAlignment::taCenter)
                glyphLeft = (single + w - d) / 2 + s + 4;
        }
        break;
    }
    case TLbButtonLayout::blGlyphTop:
    case TLbButtonLayout::blGlyphBottom: {
        textWidth = std::max(0, w - 8);
        const int th = textHeight(textWidth);
        // Glyph and caption are centred as one block. With a height of 60, a glyph of 18 and a
        // text of 16 the block is 38 high, so the glyph starts at 11 and the caption below it at
        // 29.
        const int block = glyphHeight > 0 ? glyphHeight + th + 4 : th;
        textLeft = s + 4;
        if (FLayout == TLbButtonLayout::blGlyphTop) {
            glyphTop = (h - block) / 2 + s;
            textTop = glyphTop + glyphHeight;
        } else {
            textTop = (h - block) / 2 + s;
            glyphTop = textTop + th;
        }
        if (FAlignment == TLbAlignment::taLeftJustify)
            glyphLeft = s + 4;
        else if (FAlignment == TLbAlignment::taRightJustify)
            glyphLeft = w + s - d - 4;
        else
            glyphLeft = (w - d) / 2 + s;
        break;
    }
    }

    if (!caption.isEmpty()) {
        const int th = textHeight(textWidth);
        TRect box(textLeft, textTop, textLeft + textWidth, textTop + th);
        canvas.DrawText(caption, box, flags);
    }
    if (d > 0 && glyphHeight > 0) {
        const QImage cell = FGlyph.copy(frame * d, 0, d, glyphHeight);
        // The lower left pixel names the transparent colour, so a glyph must leave that corner to
        // its background. The test for d and glyphHeight also keeps this read inside the image.
        const QRgb lowerLeft = cell.pixel(0, glyphHeight - 1);
        canvas.DrawTransparent(glyphLeft, glyphTop, cell, FromQColor(QColor::fromRgb(lowerLeft)));
    }
}

void TLbButton::Click()
{
    if (isHidden() || !FEnabled || !bDown)
        return;
    // Cleared before the handler runs, so that a Click arriving while OnClick is still at work,
    // say in a message box, does nothing.
    bDown = false;
    QPointer<TLbButton> self(this);
    if (OnClick)
        OnClick(this);
    if (!self)
        return;
    if (FModalResult != 0)
        if (auto *dialog = qobject_cast<QDialog *>(window()); dialog && dialog->isModal())
            dialog->done(FModalResult);
}

bool TLbButton::DialogKey(int key, TShiftState shift)
{
    bDown = false;
    Repaint();
    const bool plain = (shift & (ssShift | ssCtrl | ssAlt)) == 0;
    if ((key == vkReturn && Default) ||
        (key == vkEscape && Cancel && plain && !isHidden() && FEnabled)) {
        // Click refuses without bDown, so a key has to press the button first. After Click no
        // member is touched, because the handler may have deleted the button.
        bDown = true;
        Click();
        return true;
    }
    return false;
}

bool TLbButton::DialogChar(QChar character)
{
    const qsizetype amp = FCaption.indexOf(QLatin1Char('&'));
    // The character after the first ampersand is the shortcut: "&Ja" answers to j and J. A caption
    // that ends in the ampersand has none.
    if (amp < 0 || amp + 1 >= FCaption.size())
        return false;
    if (FCaption[amp + 1].toUpper() != character.toUpper())
        return false;
    if (isHidden() || !FEnabled || !parentWidget() || !parentWidget()->isVisible())
        return false;
    bDown = true;
    Click();
    return true;
}

void TLbButton::enterEvent(QEnterEvent *)
{
    QPointer<TLbButton> self(this);
    if (OnMouseEnter)
        OnMouseEnter(this);
    if (!self)
        return;
    bCursorOnButton = true;
    Repaint();
}

void TLbButton::leaveEvent(QEvent *)
{
    QPointer<TLbButton> self(this);
    if (OnMouseExit)
        OnMouseExit(this);
    if (!self)
        return;
    bCursorOnButton = false;
    Repaint();
}

void TLbButton::focusInEvent(QFocusEvent *)
{
    Repaint();
}
void TLbButton::focusOutEvent(QFocusEvent *)
{
    Repaint();
}

void TLbButton::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    QPointer<TLbButton> self(this);
    if (OnMouseDown)
        OnMouseDown(this, MouseButtonOf(event), ShiftStateOf(event->modifiers(), event->buttons()),
                    at.x(), at.y());
    if (!self || !FEnabled)
        return;
    bDown = true;
    // The focus policy does not include clicks, so the focus is requested here.
    setFocus(Qt::MouseFocusReason);
    Repaint();
}

// The button takes no double clicks: a quick second press is a press.
void TLbButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    mousePressEvent(event);
}

void TLbButton::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    QPointer<TLbButton> self(this);
    if (OnMouseMove)
        OnMouseMove(this, ShiftStateOf(event->modifiers(), event->buttons()), at.x(), at.y());
    if (!self)
        return;
    // The mouse stays with the pressed button: follow whether it is over it.
    const bool inside = rect().contains(at);
    // Repainting only on a change spares a full rendering for every mouse move.
    if (inside != bCursorOnButton) {
        bCursorOnButton = inside;
        Repaint();
    }
}

void TLbButton::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    QPointer<TLbButton> self(this);
    if (OnMouseUp)
        OnMouseUp(this, MouseButtonOf(event), ShiftStateOf(event->modifiers(), event->buttons()),
                  at.x(), at.y());
    if (!self)
        return;
    bCursorOnButton = rect().contains(at);
    // Letting go outside the button cancels the press: Click is skipped and bDown is cleared
    // below.
    if (bCursorOnButton)
        Click();
    if (!self)
        return;
    bDown = false;
    Repaint();
}

void TLbButton::keyPressEvent(QKeyEvent *event)
{
    int key = KeyCodeOf(event);
    QPointer<TLbButton> self(this);
    if (OnKeyDown)
        OnKeyDown(this, key, ShiftStateOf(event->modifiers()));
    if (!self)
        return;
    // Enter and Space only press the button here; the click follows when the key is released. The
    // base class is not called, so the event stays accepted and Qt does not offer it to the
    // parent.
    if (FEnabled && (key == vkReturn || key == vkSpace)) {
        bDown = true;
        Repaint();
    }
}

void TLbButton::keyReleaseEvent(QKeyEvent *event)
{
    // A held key also sends repeated releases, which would otherwise click again and again.
    if (event->isAutoRepeat())
        return;
    int key = KeyCodeOf(event);
    QPointer<TLbButton> self(this);
    if (OnKeyUp)
        OnKeyUp(this, key, ShiftStateOf(event->modifiers()));
    if (!self)
        return;
    // A release whose press went to another control does nothing, because bDown was never set
    // here.
    if (key == vkReturn || key == vkSpace)
        Click();
    if (self)
        Repaint();
}
