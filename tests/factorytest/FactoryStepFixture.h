// The program in demo mode for the measuring steps of the factory forms:
// pacing off, a device serial, and an instrument whose readings the test
// computes (a hook sees every point before the channel does), plus an
// operator who cancels a chosen wait window with Esc.

#pragma once

#include "FactoryTestForm.h"
#include "ProgramFixture.h"
#include "WaitUnit.h"

#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <functional>

class TFactoryStepTest : public TProgramTest
{
public:
    // What the instrument sees at a point: frequency (MHz), the low-power
    // flag and the index of the wait window (from 1) it is measured in.
    struct TPointView {
        double Frequency;
        double Start;
        double Stop;
        bool LowPower;
        int Window;
        int Index;
    };
    // Receiver levels A and R (dB) of a point.
    using TLevels = std::function<std::pair<double, double>(const TPointView &)>;

protected:
    void SetUp() override
    {
        TProgramTest::SetUp();
        Scanner->SerialNumber = 1234;
        ASSERT_TRUE(WaitForSweeps());
        ASSERT_NE(WaitFrm, nullptr);
        WaitFrm->installEventFilter(&Operator);
        Operator.Test = this;
    }
    void TearDown() override
    {
        if (WaitFrm)
            WaitFrm->removeEventFilter(&Operator);
        Scanner->ReadingHook = nullptr;
        TProgramTest::TearDown();
    }

    void Inject(TLevels levels)
    {
        Scanner->ReadingHook = [this, levels](TRange *range, int i, TComplex &a, TComplex &b) {
            const TPointView view{range->PointFrequency(i),
                                  range->PointFrequency(0),
                                  range->PointFrequency(range->PointCount() - 1),
                                  Scanner->LowPower,
                                  Windows,
                                  i};
            const auto [da, dr] = levels(view);
            a = {std::pow(10.0, da / 20), 0};
            b = {std::pow(10.0, dr / 20), 0};
        };
    }

    // Runs a step's measure button; the wait window numbered cancelAt (from
    // 1, 0 none) is cancelled as soon as it shows.
    int Run(TFactoryTestForm &form, const char *button, int cancelAt = 0)
    {
        CancelAt = cancelAt;
        Windows = 0;
        auto *b = form.findChild<QPushButton *>(QLatin1String(button));
        EXPECT_NE(b, nullptr);
        if (b)
            b->click();
        return Windows;
    }

    static QString Cell(const TFactoryTestForm &form, const char *grid, int col, int row)
    {
        auto *g = form.findChild<TTableGrid *>(QLatin1String(grid));
        return g ? g->Cells(col, row) : QStringLiteral("<no grid>");
    }

    int Windows = 0;
    int CancelAt = 0;

private:
    // Counts the wait windows as they show and presses Esc in the chosen
    // one once its measurement runs.
    struct TOperator : QObject {
        TFactoryStepTest *Test = nullptr;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Show && watched == WaitFrm &&
                ++Test->Windows == Test->CancelAt)
                QTimer::singleShot(0, WaitFrm, [] {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QApplication::sendEvent(WaitFrm, &press);
                });
            return false;
        }
    };
    TOperator Operator;
};
