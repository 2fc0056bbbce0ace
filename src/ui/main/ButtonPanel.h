// The soft-key bars of the main window: one paint box on which the buttons
// are drawn as glyphs, with or without captions. Hovering marks the button
// under the mouse and, where the bar says so, shows its caption in the hint
// balloon; releasing the mouse over a button fires OnButtonClick, whose
// handler reads HoverIndex to learn which button it was (-1: the bar only
// changed its size).
//
// The side bars (TSidePanel) also expand and collapse: a press followed by
// a horizontal move of more than 20 pixels shows or hides the captions, and
// such a swipe never clicks a button.
//
// The bars know nothing of the model; the main window decides what each
// button does.

#pragma once

#include "NotifyEvent.h"
#include "PageLayout.h"

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

class TCanvas;
class TButtonPanel;

// The paint box of a bar: hands its paint and mouse events to the bar.
class TPanelPaintBox : public QWidget
{
public:
    explicit TPanelPaintBox(TButtonPanel *bar, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    TButtonPanel *FBar;
};

class TButtonPanel : public QWidget
{
public:
    // glyphStrip names the embedded image holding one 32 x 32 glyph per
    // button, in button order; captions are the untranslated texts.
    TButtonPanel(QWidget *owner, const char *glyphStrip, const QStringList &captions);
    ~TButtonPanel() override;
    TButtonPanel(const TButtonPanel &) = delete;
    TButtonPanel &operator=(const TButtonPanel &) = delete;

    QWidget *BasePanel = nullptr;
    TPanelPaintBox *PaintBox = nullptr;
    std::vector<QImage> ImageList;
    TNotifyEvent OnButtonClick;

    void Invalidate();
    // Sets the captions through the language module and repaints.
    void TranslateCaptions();
    int ButtonCount() const { return static_cast<int>(FButtons.size()); }
    const TPaintButton &Button(int index) const
    {
        return *FButtons[static_cast<std::size_t>(index)];
    }
    int HoverIndex() const { return FHoverIndex; }
    void SetHoverIndex(int index);
    // The paint-box client rectangle of the last paint.
    const TRect &ClientRect() const { return FClientRect; }

    // The paint box's events, in paint-box coordinates.
    virtual void PaintBoxMouseDown(Qt::MouseButton button, int x, int y);
    virtual void PaintBoxMouseMove(Qt::MouseButtons buttons, int x, int y);
    virtual void PaintBoxMouseUp(Qt::MouseButton button, int x, int y);
    void PaintBoxMouseLeave();
    void PaintBoxPaint();

protected:
    void resizeEvent(QResizeEvent *event) override;

    // The hover step of a mouse move or press.
    void TrackHover(int x, int y);
    // Places the shown buttons and paints them; the rest get empty bounds.
    virtual void PaintButtons(TCanvas &canvas) = 0;
    // Where the balloon of a button goes: a point in paint-box coordinates
    // and how the balloon sits against it.
    struct THintPlace {
        QPoint Point;
        bool ToRight = true;
        bool Below = false;
    };
    virtual bool HintsShown() const { return true; }
    virtual THintPlace HintPlace(const TRect &button, int index) const = 0;
    // Shows the caption of button index (>= 0) as a hint, or hides it.
    void UpdateHint(int index);
    void PaintButton(TCanvas &canvas, int index, const TRect &rect, bool showCaption);
    // The colour of the thin bars and lines between buttons.
    static TColor SeparatorColor();
    // The paint box's top-left corner on the screen.
    QPoint ScreenOrigin() const;

    // The larger of the button height and the icon size plus two gaps.
    static int GlyphCellHeight();

    TRect FClientRect;
    int FHoverIndex = -1;

private:
    QStringList FCaptions;
    std::vector<std::unique_ptr<TPaintButton>> FButtons;
};

// A bar at a side of the graph area: a column of buttons that shows their
// captions while expanded.
class TSidePanel : public TButtonPanel
{
public:
    TSidePanel(QWidget *owner, const char *glyphStrip, const QStringList &captions);

    // Collapsed: the glyph cell and a margin; expanded: room for captions.
    int PanelWidth() const;
    bool Expanded() const { return FExpanded; }
    // A change repaints and fires OnButtonClick with hover index -1.
    void SetExpanded(bool expanded);
    bool Pressed() const { return FPressed; }

    void PaintBoxMouseDown(Qt::MouseButton button, int x, int y) override;
    void PaintBoxMouseMove(Qt::MouseButtons buttons, int x, int y) override;
    void PaintBoxMouseUp(Qt::MouseButton button, int x, int y) override;

protected:
    void PaintButtons(TCanvas &canvas) override;
    // Captions are on the bar while it is expanded.
    bool HintsShown() const override { return !FExpanded; }
    // Whether button index has a row now (the right bar hides one button).
    virtual bool ButtonAvailable(int index) const;
    // The bar's answer to a swipe right (true) or left (false).
    virtual bool ExpandsOnSwipeRight() const = 0;

    bool FPressed = false;
    int FPressX = 0;
    int FPressY = 0;
    bool FExpanded = true;
};
