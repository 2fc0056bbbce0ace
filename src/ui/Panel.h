// The caption and value panels of the pages: a flat coloured box with one
// line of text, vertically centred. Pages mark label panels with Tag 1 and
// value panels with Tag 2 and the dialog styling colours them by that.

#pragma once

#include "Canvas.h"
#include "ControlEvents.h"

#include <QWidget>

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

class TPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TPanel(QWidget *parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString &caption);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment alignment);
    const TFont &Font() const { return FFont; }
    void SetFont(const TFont &font);
    void SetFontColor(TColor color);
    void SetFontNameAndSize(const QString &name, int size);
    void SetBounds(int left, int top, int width, int height)
    {
        setGeometry(left, top, width, height);
    }

    int Tag = 0;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString FCaption;
    TColor FColor = SystemColor(15);
    TAlignment FAlignment = TAlignment::taCenter;
    TFont FFont;
};

// A filled rectangle with an outline: the colour swatches of the pages.
class TShape : public QWidget
{
    Q_OBJECT
public:
    explicit TShape(QWidget *parent = nullptr);

    TColor BrushColor() const { return FBrushColor; }
    TColor PenColor() const { return FPenColor; }
    void SetBrushColor(TColor color);
    void SetPenColor(TColor color);

    int Tag = 0;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TColor FBrushColor = 0xFFFFFF;
    TColor FPenColor = 0;
};
