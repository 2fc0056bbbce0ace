// The push button of every page and dialog.
//
// The button paints its whole face itself (three face styles, colour
// presets, a glyph strip with a frame per state, word-wrapped captions).
// Pages act on the press: they hang their work on OnMouseDown. Enabled is
// the button's own flag: a button shown disabled still reports its mouse
// events (pages test Enabled in their handlers), but it neither goes down
// nor clicks.

#pragma once

#include "Canvas.h"
#include "ControlEvents.h"

#include <QImage>
#include <QWidget>

enum class TLbButtonKind {
    bkCustom,
    bkOK,
    bkCancel,
    bkHelp,
    bkYes,
    bkNo,
    bkClose,
    bkAbort,
    bkRetry,
    bkIgnore,
    bkAll
};
enum class TLbButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum class TLbButtonStyle { bsNormal, bsEncarta, bsModern };
enum class TLbColorStyle {
    lcsCustom,
    lcsAlpha,
    lcsAlphaFlat1,
    lcsAlphaFlat2,
    lcsGold,
    lcsChrome,
    lcsBlue,
    lcsRed,
    lcsUltraFlat1,
    lcsUltraFlat2,
    lcsAqua
};
enum class TLbAlignment { taLeftJustify, taRightJustify, taCenter };

// "No colour": the face colour is used instead.
constexpr TColor clNone = 0x1FFFFFFF;

class TLbButton : public QWidget
{
    Q_OBJECT
public:
    explicit TLbButton(QWidget *parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString &caption);
    TLbAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TLbAlignment alignment);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    TColor LightColor() const { return FLightColor; }
    void SetLightColor(TColor color);
    TColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(TColor color);
    // Reads lcsCustom always; setting a preset copies its colours.
    TLbColorStyle ColorStyle() const { return TLbColorStyle::lcsCustom; }
    void SetColorStyle(TLbColorStyle style);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    bool Flat() const { return FFlat; }
    void SetFlat(bool flat);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool wordWrap);
    const QImage &Glyph() const { return FGlyph; }
    // A strip of equally wide frames; NumGlyphs becomes width / height.
    void SetGlyph(const QImage &glyph);
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int count);
    TLbButtonKind Kind() const { return FKind; }
    void SetKind(TLbButtonKind kind);
    TLbButtonLayout Layout() const { return FLayout; }
    void SetLayout(TLbButtonLayout layout);
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int result);
    TLbButtonStyle Style() const { return FStyle; }
    void SetStyle(TLbButtonStyle style);
    const TFont &Font() const { return FFont; }
    void SetFont(const TFont &font);
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool tabStop);
    void SetBounds(int left, int top, int width, int height)
    {
        setGeometry(left, top, width, height);
    }

    TColor ColorWhenDown = clNone;
    TColor HotTrackColor = clNone;
    bool Default = false;
    bool Cancel = false;
    int Tag = 0;

    TNotifyEvent OnClick;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseExit;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;

    // Fires OnClick (and hands ModalResult to the form) only while the
    // button is visible, enabled and down.
    void Click();
    // A key the dialog offers to all its buttons (Enter, Escape); true when
    // this button took it.
    bool DialogKey(int key, TShiftState shift);
    // An accelerator character ('&' in the caption); true when taken.
    bool DialogChar(QChar character);

    bool IsDown() const { return bDown; }
    bool CursorOnButton() const { return bCursorOnButton; }
    // The face as the button last painted it.
    const QImage &Face() const { return FFace; }
    // Paints the face now.
    void Repaint();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void PaintLbButton(QImage &face) const;
    bool IsHot() const;
    TColor ParentColor() const;

    QString FCaption;
    TLbAlignment FAlignment = TLbAlignment::taCenter;
    TColor FColor = SystemColor(15);
    TColor FLightColor = 0xFFFFFF;
    TColor FShadowColor = 0x808080;
    bool FEnabled = true;
    bool FFlat = false;
    bool FWordWrap = false;
    QImage FGlyph;
    int FNumGlyphs = 0;
    TLbButtonKind FKind = TLbButtonKind::bkCustom;
    TLbButtonLayout FLayout = TLbButtonLayout::blGlyphLeft;
    int FModalResult = 0;
    TLbButtonStyle FStyle = TLbButtonStyle::bsNormal;
    TFont FFont;
    bool FTabStop = true;
    bool bDown = false;
    bool bCursorOnButton = false;
    QImage FFace;
};

// The stock glyph strip of a kind (two 18-pixel frames: normal, disabled);
// a null image for bkCustom.
QImage StockGlyph(TLbButtonKind kind);

// The face colour of a button on a form: QDialog and plain widgets keep it
// in their palette's window colour.
TColor WidgetBackgroundColor(const QWidget *widget);
