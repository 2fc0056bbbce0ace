/*
 * Shows a short text in a shaped balloon window and provides a start window that vanishes by
 * itself. ShowHintAt stores the text and the two direction flags, sizes the window from the text,
 * cuts its outline with a mask and starts the hiding timer. The mask and paintEvent both take
 * their shapes from BodyRect and PointerPolygon, which work from the stored flags and the present
 * window size, so flags and geometry must be set before either is called.
 */
#include "HintUnit.h"

#include "ViewPropertiesDM.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <QRegion>

THintFrm *HintFrm = nullptr;

namespace
{

constexpr int HintGap = 6;

int GlyphCell()
{
    return ViewProperties ? ViewProperties->GlyphCellSize : 44;
}

TColor FrameColorOf(TColor background)
{
    if (ViewProperties && ViewProperties->InverseColor)
        return ScaleColor(background, 0.8);
    return background == 0 ? 0x3F3F3F : ScaleColor(background, 5);
}

} // namespace

THintFrm::THintFrm(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus)
{
    // Showing the balloon must not activate it, or the window the user is typing in would lose the
    // keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(0x444444));
    setPalette(p);
    FCanvasFont.Name = QStringLiteral("Tahoma");
    FCanvasFont.PixelHeight = 15;
    WaitTimer = new QTimer(this);
    WaitTimer->setInterval(3000);
    // The timer repeats by itself; WaitTimerTimer stops it at its first timeout, so each showing
    // ends in one hide.
    WaitTimer->setSingleShot(false);
    connect(WaitTimer, &QTimer::timeout, this, [this] { WaitTimerTimer(); });
}

int THintFrm::TextHeight() const
{
    return QFontMetrics(FCanvasFont.ToQFont()).height();
}

void THintFrm::ShowHintAt(const QString &text, bool toRight, int x, int y, bool below)
{
    WaitTimer->stop();
    if (ViewProperties) {
        FCanvasFont.Name = ViewProperties->GetButtonFontName();
        FCanvasFont.Size = ViewProperties->GetButtonFontSize();
        // The constructor's height of 15 pixels is cleared because the size now comes from the
        // button font.
        FCanvasFont.PixelHeight = 0;
    }
    FText = text;
    FToRight = toRight;
    FBelow = below;
    const int h = TextHeight();
    const int textWidth = QFontMetrics(FCanvasFont.ToQFont()).horizontalAdvance(text);
    const int cell = GlyphCell();
    int width, height;
    if (below) {
        // The text height h is also the pointer's length. With h 18, a cell of 44 and a text 100
        // wide, a balloon below is 112 by 62 and one beside is 130 by 44.
        height = h + cell;
        width = textWidth + 2 * HintGap;
    } else {
        height = cell;
        width = textWidth + 2 * HintGap + h;
    }
    setGeometry(toRight ? x : x - width, y, width, height);
    // The balloon's shape: the body's rounded rectangle and the pointer.
    QPainterPath body;
    // BodyRect reads width() and height(), so this must follow setGeometry. The radius 4.5 is half
    // the 9 that paintEvent passes to RoundRect.
    const TRect b = BodyRect();
    body.addRoundedRect(QRectF(b.Left, b.Top, b.Width(), b.Height()), 4.5, 4.5);
    setMask(QRegion(body.toFillPolygon().toPolygon()) + QRegion(PointerPolygon()));
    show();
    update();
    WaitTimer->start();
}

void THintFrm::HideHint()
{
    WaitTimer->stop();
    hide();
}

void THintFrm::WaitTimerTimer()
{
    WaitTimer->stop();
    hide();
}

TRect THintFrm::BodyRect() const
{
    const int l = 0, t = 0, r = width() + 1, b = height() + 1, h = TextHeight();
    if (FBelow)
        return TRect(l, t + h, r, b);
    return FToRight ? TRect(l + h, t, r, b) : TRect(l, t, r - h, b);
}

QPolygon THintFrm::PointerPolygon() const
{
    // With h 18 and c 44, a balloon below and to the right has its tip at (22, 0) and its base
    // from (13, 19) to (31, 19). The body starts at row 18, so the base reaches into it and the
    // two regions join without a gap.
    const int l = 0, t = 0, r = width() + 1, h = TextHeight(), c = GlyphCell();
    if (FBelow && FToRight)
        return QPolygon({QPoint(l + c / 2, t), QPoint(l + (c - h) / 2, t + h + 1),
                         QPoint(l + (h + c) / 2, t + h + 1)});
    if (FBelow)
        return QPolygon({QPoint(r - c / 2, t), QPoint(r - (c - h) / 2, t + h + 1),
                         QPoint(r - (h + c) / 2, t + h + 1)});
    if (FToRight)
        return QPolygon({QPoint(l, t + c / 2), QPoint(l + h + 1, t + (h + c) / 2),
                         QPoint(l + h + 1, t + (c - h) / 2)});
    return QPolygon({QPoint(r - 2, t + c / 2), QPoint(r - h - 3, t + (h + c) / 2),
                     QPoint(r - h - 3, t + (c - h) / 2)});
}

void THintFrm::paintEvent(QPaintEvent *)
{
    const TColor fill = ViewProperties ? ViewProperties->GetBackgroundColor() : 0;
    const TColor frame = FrameColorOf(fill);
    TCanvas canvas(this);
    canvas.Brush = TBrush{fill, TBrushStyle::Solid};
    canvas.Pen = TPen{frame, 1, TPenStyle::Solid};
    canvas.Rectangle(0, 0, width(), height());

    const TRect body = BodyRect();
    canvas.RoundRect(body.Left, body.Top, body.Right, body.Bottom, 9, 9);
    // The pointer one pixel inside its part of the region: its base moved
    // one pixel onto the body and its tip one pixel back.
    QPolygon pointer = PointerPolygon();
    const QPoint towardBody = FBelow ? QPoint(0, 1) : (FToRight ? QPoint(1, 0) : QPoint(-1, 0));
    for (int i = 0; i < pointer.size(); ++i)
        pointer[i] += towardBody;
    canvas.Polygon(pointer);
    // Painted after the pointer and in the fill colour, this covers the pointer's base line inside
    // the body, so that both appear as one outline.
    canvas.Pen.Color = fill;
    canvas.RoundRect(body.Left + 1, body.Top + 1, body.Right - 1, body.Bottom - 1, 9, 9);

    const int h = TextHeight(), c = GlyphCell();
    canvas.Font = FCanvasFont;
    canvas.Font.Color = ViewProperties ? ViewProperties->GetFontColor() : 0xC0C0C0;
    canvas.Brush.Style = TBrushStyle::Clear;
    canvas.TextOut(body.Left + HintGap, body.Top + (c - h + 1) / 2, FText);
}

TIntro::TIntro(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    // The timer must exist before show(), because showEvent sets its interval to 10 ms; changing
    // the interval of a running timer restarts it.
    Timer1->start();
    show();
}

void TIntro::showEvent(QShowEvent *event)
{
    resize(0, 0);
    Timer1->setInterval(10);
    QWidget::showEvent(event);
}

void TIntro::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
}

void TIntro::Timer1Timer()
{
    Timer1->stop();
    hide();
    // The object frees itself from the event loop, so it must be created with new, and a pointer
    // kept to it goes stale.
    deleteLater();
}
