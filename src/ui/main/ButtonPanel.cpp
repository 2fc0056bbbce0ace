/*
 * Draws a bar of soft keys on one paint box and turns the mouse events there into hover marks,
 * hint balloons and a single click callback. The paint box only forwards its events. Painting
 * hands the buttons their rectangles and hit testing reads their bounds, so the mouse finds a
 * button only after a paint has placed it. FHoverIndex links the steps: moves and presses set it,
 * the hint follows it and a release acts on it. The side bar adds a press state that tells a click
 * from a swipe.
 */
#include "ButtonPanel.h"

#include "Canvas.h"
#include "Colors.h"
#include "EmbeddedResource.h"
#include "HintUnit.h"
#include "LanguageDM.h"
#include "ViewPropertiesDM.h"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

namespace
{

constexpr int GlyphSize = 32;
// A horizontal move of more than this many pixels after a press is a swipe.
constexpr int SwipeDistance = 20;

// The glyphs of a strip, cut into 32 x 32 cells; missing cells stay null
// (the button then shows its caption only).
std::vector<QImage> LoadGlyphStrip(const char *name, int count)
{
    // Sized up front, so that PaintButton can index it by button even when the resource is missing
    // or the strip is too short.
    std::vector<QImage> glyphs(static_cast<std::size_t>(count));
    const TEmbeddedResource *resource = FindEmbeddedResource(name);
    if (!resource)
        return glyphs;
    // Data that cannot be decoded gives a null image of width 0, and the loop below then copies
    // nothing.
    const QImage strip = QImage::fromData(resource->Data, static_cast<int>(resource->Size), "XPM")
                             .convertToFormat(QImage::Format_RGB32);
    // A cell is cut only where it fits whole: a strip 100 pixels wide yields three glyphs, since
    // the fourth would need 128.
    for (int i = 0;
         i < count && (i + 1) * GlyphSize <= strip.width() && strip.height() >= GlyphSize; ++i)
        glyphs[static_cast<std::size_t>(i)] = strip.copy(i * GlyphSize, 0, GlyphSize, GlyphSize);
    return glyphs;
}

} // namespace

// ---- TPanelPaintBox ----

TPanelPaintBox::TPanelPaintBox(TButtonPanel *bar, QWidget *parent) : QWidget(parent), FBar(bar)
{
    setObjectName(QStringLiteral("PaintBox"));
    // Without tracking, Qt sends moves only while a mouse button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    // PaintBoxPaint fills the whole box itself, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPanelPaintBox::paintEvent(QPaintEvent *)
{
    FBar->PaintBoxPaint();
}

void TPanelPaintBox::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    FBar->PaintBoxMouseDown(event->button(), p.x(), p.y());
}

void TPanelPaintBox::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    FBar->PaintBoxMouseMove(event->buttons(), p.x(), p.y());
}

void TPanelPaintBox::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    FBar->PaintBoxMouseUp(event->button(), p.x(), p.y());
}

void TPanelPaintBox::leaveEvent(QEvent *)
{
    FBar->PaintBoxMouseLeave();
}

// ---- TButtonPanel ----

TButtonPanel::TButtonPanel(QWidget *owner, const char *glyphStrip, const QStringList &captions)
    : QWidget(owner), FCaptions(captions)
{
    auto *frameLayout = new QVBoxLayout(this);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    BasePanel = new QWidget(this);
    BasePanel->setObjectName(QStringLiteral("BasePanel"));
    frameLayout->addWidget(BasePanel);
    auto *baseLayout = new QVBoxLayout(BasePanel);
    baseLayout->setContentsMargins(0, 0, 0, 0);
    PaintBox = new TPanelPaintBox(this, BasePanel);
    baseLayout->addWidget(PaintBox);

    ImageList = LoadGlyphStrip(glyphStrip, static_cast<int>(captions.size()));
    FButtons.reserve(static_cast<std::size_t>(captions.size()));
    // One button per caption, because TranslateCaptions uses the same index for both lists.
    for (int i = 0; i < captions.size(); ++i)
        FButtons.push_back(std::make_unique<TPaintButton>(nullptr, QString()));
    TranslateCaptions();
}

TButtonPanel::~TButtonPanel() = default;

void TButtonPanel::Invalidate()
{
    // update() only queues a repaint, so several calls within one event normally end in one paint.
    PaintBox->update();
}

void TButtonPanel::TranslateCaptions()
{
    for (std::size_t i = 0; i < FButtons.size(); ++i)
        FButtons[i]->Caption = Translate(FCaptions[static_cast<int>(i)]);
    Invalidate();
}

int TButtonPanel::GlyphCellHeight()
{
    return ViewProperties ? ViewProperties->GlyphCellSize : GlyphSize + 12;
}

TColor TButtonPanel::SeparatorColor()
{
    if (!ViewProperties)
        return 0x3F3F3F;
    const TColor background = ViewProperties->GetBackgroundColor();
    if (ViewProperties->InverseColor)
        return ScaleColor(background, 0.9);
    // A factor cannot lighten black, since zero stays zero, so a fixed grey takes its place.
    return background == 0 ? 0x3F3F3F : ScaleColor(background, 3);
}

QPoint TButtonPanel::ScreenOrigin() const
{
    return PaintBox->mapToGlobal(QPoint(0, 0));
}

void TButtonPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Invalidate();
}

void TButtonPanel::SetHoverIndex(int index)
{
    // Moves within one button end here, without a repaint or a new hint.
    if (index == FHoverIndex)
        return;
    FHoverIndex = index;
    PaintBox->setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    Invalidate();
    UpdateHint(index);
}

void TButtonPanel::UpdateHint(int index)
{
    if (!HintsShown() || !HintFrm)
        return;
    if (index < 0) {
        HintFrm->HideHint();
        return;
    }
    const TPaintButton &button = Button(index);
    const THintPlace place = HintPlace(button.Bounds, index);
    const QPoint at = ScreenOrigin() + place.Point;
    HintFrm->ShowHintAt(button.Caption, place.ToRight, at.x(), at.y(), place.Below);
}

void TButtonPanel::TrackHover(int x, int y)
{
    bool changed = false;
    int index = -1;
    for (std::size_t i = 0; i < FButtons.size(); ++i) {
        // The |= form calls UpdateHot even when changed is already true, so the button being left
        // and the one being entered are both updated in one pass.
        changed |= FButtons[i]->UpdateHot(x, y);
        if (index < 0 && FButtons[i]->Bounds.Contains(x, y))
            index = static_cast<int>(i);
    }
    // The marks can change while the index does not, as when the mouse comes back to the button it
    // left, so this repaint cannot be left to SetHoverIndex.
    if (changed)
        Invalidate();
    SetHoverIndex(index);
}

void TButtonPanel::PaintBoxMouseDown(Qt::MouseButton, int x, int y)
{
    TrackHover(x, y);
}

void TButtonPanel::PaintBoxMouseMove(Qt::MouseButtons, int x, int y)
{
    TrackHover(x, y);
}

void TButtonPanel::PaintBoxMouseUp(Qt::MouseButton, int, int)
{
    if (FHoverIndex != -1 && OnButtonClick)
        OnButtonClick(this);
    // Reset only after the callback, whose handler still has to read the index.
    SetHoverIndex(-1);
    Invalidate();
}

void TButtonPanel::PaintBoxMouseLeave()
{
    for (auto &button : FButtons)
        button->ClearHot();
    if (HintFrm)
        HintFrm->HideHint();
    Invalidate();
}

void TButtonPanel::PaintBoxPaint()
{
    TCanvas canvas(PaintBox);
    // Set before PaintButtons, which lays out the buttons within it.
    FClientRect = TRect(0, 0, PaintBox->width(), PaintBox->height());
    const TColor background = ViewProperties ? ViewProperties->GetBackgroundColor() : 0;
    canvas.Pen = TPen{background, 1, TPenStyle::Solid};
    canvas.Brush = TBrush{background, TBrushStyle::Solid};
    canvas.Rectangle(FClientRect);
    PaintButtons(canvas);
}

void TButtonPanel::PaintButton(TCanvas &canvas, int index, const TRect &rect, bool showCaption)
{
    TPaintButton &button = *FButtons[static_cast<std::size_t>(index)];
    if (rect.IsEmpty()) {
        // A button without a place can be neither hovered nor clicked.
        button.Bounds = TRect();
        button.Hot = false;
        return;
    }
    QImage glyph = ImageList[static_cast<std::size_t>(index)];
    // The canvas lives only for this paint; a pointer kept in the button would dangle once
    // PaintBoxPaint returns.
    button.Canvas = &canvas;
    button.Paint(glyph, showCaption, rect);
    button.Canvas = nullptr;
}

// ---- TSidePanel ----

TSidePanel::TSidePanel(QWidget *owner, const char *glyphStrip, const QStringList &captions)
    : TButtonPanel(owner, glyphStrip, captions)
{
}

int TSidePanel::PanelWidth() const
{
    const int cell = GlyphCellHeight();
    // The 8 pixels are the margins of 4 that PaintButtons leaves on either side.
    if (!FExpanded)
        return cell + 8;
    QImage scratch(1, 1, QImage::Format_RGB32);
    TCanvas canvas(&scratch);
    if (ViewProperties) {
        canvas.Font.Name = ViewProperties->GetButtonFontName();
        canvas.Font.Size = ViewProperties->GetButtonFontSize();
    }
    canvas.Font.Style = 0;
    const int gap = ViewProperties ? ViewProperties->Gap : 6;
    // A fixed sample text is measured instead of the captions, so a change of language alone does
    // not alter the width.
    return cell + canvas.TextWidth(QStringLiteral("HHHHhhhhhhhhh")) + gap + 8;
}

void TSidePanel::SetExpanded(bool expanded)
{
    if (expanded == FExpanded)
        return;
    FExpanded = expanded;
    // Cleared before the callback, so that the handler does not take the change for a click on the
    // button where the press began.
    SetHoverIndex(-1);
    Invalidate();
    if (OnButtonClick)
        OnButtonClick(this);
}

bool TSidePanel::ButtonAvailable(int) const
{
    return true;
}

void TSidePanel::PaintButtons(TCanvas &canvas)
{
    const int cell = GlyphCellHeight();
    // With a cell of 44 and a height of 300, 300 / 46 gives six rows, and a seventh button gets an
    // empty rectangle.
    const int rows = std::min(ButtonCount(), FClientRect.Height() / (cell + 2));
    for (int i = 0; i < ButtonCount(); ++i) {
        TRect rect;
        if (i < rows && ButtonAvailable(i)) {
            // The row follows from the button's own index, so an unavailable button leaves a gap
            // and those below it do not move up.
            const int top = FClientRect.Top + 4 + i * (cell + 2);
            rect = TRect(FClientRect.Left + 4, top, FClientRect.Right - 4, top + cell);
        }
        PaintButton(canvas, i, rect, FExpanded);
    }
}

void TSidePanel::PaintBoxMouseDown(Qt::MouseButton button, int x, int y)
{
    TrackHover(x, y);
    if (button != Qt::LeftButton)
        return;
    FPressX = x;
    FPressY = y;
    FPressed = true;
}

void TSidePanel::PaintBoxMouseMove(Qt::MouseButtons buttons, int x, int y)
{
    // The hover index stands still during a press, so a release clicks the button that was pressed
    // even if the mouse has drifted onto another.
    if (!FPressed) {
        TrackHover(x, y);
        return;
    }
    // Only the horizontal distance counts: after a press at x = 50, a move to 70 is no swipe yet,
    // one to 71 is.
    if (!(buttons & Qt::LeftButton) || std::abs(x - FPressX) <= SwipeDistance)
        return;
    // Ending the press here keeps the coming release from clicking, even where SetExpanded finds
    // nothing to change.
    FPressed = false;
    const bool right = x > FPressX;
    // A bar that answers true expands on a swipe right and collapses on one left; for a bar that
    // answers false it is the other way round.
    SetExpanded(right == ExpandsOnSwipeRight());
}

void TSidePanel::PaintBoxMouseUp(Qt::MouseButton, int, int)
{
    if (FPressed) {
        FPressed = false;
        if (FHoverIndex != -1 && OnButtonClick)
            OnButtonClick(this);
    }
    SetHoverIndex(-1);
    Invalidate();
}
