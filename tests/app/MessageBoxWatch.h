// The program's real message boxes, as a person at the screen meets them:
// while a watch lives, each box that shows is handed to the test from inside
// its modal run, which must end it (by a button of the box). The collecting
// stand-in of the fixtures is set aside meanwhile.

#pragma once

#include "DialogSeams.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <functional>

class TMessageBoxWatch
{
public:
    explicit TMessageBoxWatch(std::function<void(QMessageBox &box)> onShown)
        : FOnShown(std::move(onShown))
    {
        SetMessageBoxHandler({});
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Look(); });
        FTimer.start(10);
    }
    ~TMessageBoxWatch() { FTimer.stop(); }

    int Shown = 0;

    // The texts of the box's buttons in their order, without the mnemonic
    // marks.
    static QStringList ButtonTexts(const QMessageBox &box)
    {
        QStringList texts;
        for (const QAbstractButton *button : box.buttons())
            texts << QString(button->text()).remove(QLatin1Char('&'));
        return texts;
    }
    // The button of the box with this text (mnemonic marks left out).
    static QAbstractButton *Button(const QMessageBox &box, const QString &text)
    {
        for (QAbstractButton *button : box.buttons())
            if (QString(button->text()).remove(QLatin1Char('&')) == text)
                return button;
        return nullptr;
    }
    // The window under the box as it shows with its top-level pages and the
    // box over it, each where it lies on the screen.
    static QImage Composite(QWidget &window, const std::vector<QWidget *> &over)
    {
        QImage image = window.grab().toImage();
        QPainter painter(&image);
        const QPoint origin = window.mapToGlobal(QPoint(0, 0));
        for (QWidget *w : over)
            if (w && w->isVisible())
                painter.drawPixmap(w->mapToGlobal(QPoint(0, 0)) - origin, w->grab());
        return image;
    }

private:
    void Look()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible() || FHandled.contains(box))
                continue;
            FHandled << box;
            ++Shown;
            FOnShown(*box);
        }
    }

    std::function<void(QMessageBox &box)> FOnShown;
    QList<QPointer<QMessageBox>> FHandled;
    QTimer FTimer;
};
