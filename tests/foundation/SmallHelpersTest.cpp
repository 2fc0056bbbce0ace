/*
 * Checks the default window geometry and the index-to-text lookups, where an index outside the
 * table gives an empty string.
 */
#include "TouchstoneWords.h"
#include "WindowDefaults.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

TEST(WindowDefaults, TwoThirdsByThreeQuartersCentred)
{
    // 1920 * 2 / 3 = 1280 leaves 640, half of it on the left; 1080 * 3 / 4 = 810 leaves 270, so
    // the top is 135.
    EXPECT_EQ(DefaultWindowRect(QSize(1920, 1080)), QRect(320, 135, 1280, 810));

    const QSize screen = QGuiApplication::screens().first()->geometry().size();
    EXPECT_EQ(DefaultWindowWidth(), screen.width() * 2 / 3);
    EXPECT_EQ(DefaultWindowHeight(), screen.height() * 3 / 4);
    EXPECT_EQ(DefaultWindowLeft(), (screen.width() - screen.width() * 2 / 3) / 2);
    EXPECT_EQ(DefaultWindowTop(), (screen.height() - screen.height() * 3 / 4) / 2);
}

TEST(TouchstoneWords, ByIndex)
{
    EXPECT_EQ(TouchstoneFormatKeyword(0), QStringLiteral("RI"));
    EXPECT_EQ(TouchstoneFormatKeyword(2), QStringLiteral("DB"));
    // One past the last index, the nearest value that must be refused.
    EXPECT_EQ(TouchstoneFormatKeyword(3), QString());
    EXPECT_EQ(TouchstoneFormatName(1), QStringLiteral("Mag/Ang"));
    EXPECT_EQ(SParameterName(1), QStringLiteral("S21"));
    EXPECT_EQ(SParameterName(3), QStringLiteral("S22"));
    EXPECT_EQ(SParameterName(4), QString());
    EXPECT_EQ(SParameterName(-1), QString());
}
