// A fixture for the dialog and control tests: a private home and runtime
// folder, look settings and a language module of their own, and a place in
// the build folder for the screenshots the tests keep.

#pragma once

#include "LanguageDM.h"
#include "ViewPropertiesDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

class TUiTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FSavedXdg = qgetenv("XDG_DATA_HOME");
        FSavedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_DATA_HOME", Data.path().toUtf8());
        qputenv("XDG_RUNTIME_DIR", Runtime.path().toUtf8());
        View = std::make_unique<TViewProperties>();
        ViewProperties = View.get();
    }
    void TearDown() override
    {
        ViewProperties = nullptr;
        View.reset();
        qputenv("XDG_DATA_HOME", FSavedXdg);
        qputenv("XDG_RUNTIME_DIR", FSavedRuntime);
    }

    // Keeps a picture of the widget next to the test executable.
    static void KeepScreenshot(QWidget &widget, const QString &name)
    {
        const QString folder =
            QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    static unsigned Rgb(const QImage &image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }
    // The colour value (0x00BBGGRR) of a pixel.
    static TColor ColorAt(const QImage &image, int x, int y)
    {
        const QRgb p = image.pixel(x, y);
        return MakeColor(qRed(p), qGreen(p), qBlue(p));
    }

    QTemporaryDir Data;
    QTemporaryDir Runtime;
    std::unique_ptr<TViewProperties> View;

private:
    QByteArray FSavedXdg;
    QByteArray FSavedRuntime;
};

#include <QApplication>
#include <QMouseEvent>

// A double click as the window system delivers it: press, release, then a
// double-click event in place of the second press, and its release.
inline void DoubleClick(QWidget *widget, QPoint at)
{
    const QPointF local(at), global(widget->mapToGlobal(at));
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}

// Text written in UTF-8, as the tests spell Russian captions.
inline QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}
