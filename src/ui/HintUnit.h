// The hint balloon of the button panels: one window for the whole program
// that shows a short text beside or below a point of the screen, never
// takes the focus, and hides itself three seconds after it was last shown.

#pragma once

#include "Canvas.h"

#include <QTimer>
#include <QWidget>

class THintFrm : public QWidget
{
    Q_OBJECT
public:
    explicit THintFrm(QWidget *parent = nullptr);

    // x, y in screen coordinates. toRight: the balloon starts at the point
    // and extends right, else it ends there. below: it hangs below the
    // point with its pointer on top, else it sits beside it.
    void ShowHintAt(const QString &text, bool toRight, int x, int y, bool below);
    void HideHint();

    QString Text() const { return FText; }
    bool ToRight() const { return FToRight; }
    bool Below() const { return FBelow; }
    // The body's rectangle and the pointer's corners for the present size.
    TRect BodyRect() const;
    QPolygon PointerPolygon() const;

    QTimer *WaitTimer;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void WaitTimerTimer();
    int TextHeight() const;

    QString FText;
    bool FToRight = true;
    bool FBelow = false;
    TFont FCanvasFont;
};

// The one hint window; null until start-up makes it.
extern THintFrm *HintFrm;

// The splash window: it shows nothing and removes itself 10 ms after it is
// shown. It is visible from its creation.
class TIntro : public QWidget
{
    Q_OBJECT
public:
    explicit TIntro(QWidget *parent = nullptr);

    QTimer *Timer1;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void Timer1Timer();
};
