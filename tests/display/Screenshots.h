// Pictures of the plot kept in the build folder (screenshots/) for a person
// to look at.

#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

inline void KeepScreenshot(const QImage &image, const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}
