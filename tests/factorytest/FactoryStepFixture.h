// The program in demo mode for the measuring steps of the factory forms:
// pacing off, a device serial, and an instrument whose readings the test
// computes (a hook sees every point before the channel does), plus an
// operator who cancels a chosen wait window with Esc.

#pragma once

#include "DemoUSBIO.h"
#include "FactoryTestForm.h"
#include "Panel.h"
#include "ProgramFixture.h"
#include "SynthezLX.h"
#include "SynthezLX50.h"
#include "SynthezLX55.h"
#include "SynthezTD25.h"
#include "SynthezTDK70.h"
#include "WaitUnit.h"

#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <functional>
#include <vector>

class TFactoryStepTest : public TProgramTest
{
public:
    // What the instrument sees at a point: frequency (MHz), the low-power
    // flag and the index of the wait window (from 1) it is measured in, its
    // caption, the RF switch, the constant level code of the form's board
    // (-1 in its standard mode), the board's measure delay (us) and the
    // number of sweeps begun since the readings were injected.
    struct TPointView {
        double Frequency;
        double Start;
        double Stop;
        bool LowPower;
        int Window;
        int Index;
        QString Caption;
        bool RfOff;
        int BoardCode;
        int MeasureDelay;
        int Sweep;
    };
    // Receiver levels A and R (dB) of a point.
    using TLevels = std::function<std::pair<double, double>(const TPointView &)>;

protected:
    void SetUp() override
    {
        TProgramTest::SetUp();
        Scanner->SerialNumber = 1234;
        DemoSeed(75);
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
        Sweeps = 0;
        Scanner->ReadingHook = [this, levels](TRange *range, int i, TComplex &a, TComplex &b) {
            if (i == 0)
                ++Sweeps;
            const TPointView view{range->PointFrequency(i),
                                  range->PointFrequency(0),
                                  range->PointFrequency(range->PointCount() - 1),
                                  Scanner->LowPower,
                                  Windows,
                                  i,
                                  WaitFrm->TopPanel->Caption(),
                                  Scanner->RFOff,
                                  BoardCode(),
                                  MeasureDelay(),
                                  Sweeps};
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
        Form = &form;
        Progress.clear();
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

    // The form's synthesizer board: its constant level code (-1 in its
    // standard mode) and its measure delay.
    int BoardCode() const
    {
        const QString name = Form ? Form->ClassName() : QString();
        if (name == QLatin1String("TFactoryTestT55") && SynthLX55)
            return SynthLX55->LevelControl == TLx55LevelControl::ConstantCode ? SynthLX55->OutAPower
                                                                              : -1;
        if (name == QLatin1String("TFactoryTestT70") && SynthTDK70)
            return SynthTDK70->LevelControl == TSynthTDK70::TLevelControl::rbConstantCode
                       ? SynthTDK70->ConstantCode
                       : -1;
        if ((name == QLatin1String("TFactoryTestT25") ||
             name == QLatin1String("TFactoryTestTD25")) &&
            SynthTD25)
            return SynthTD25->AttenuatorMode == TSynthTD25::TAttenuatorMode::rbConstantCode
                       ? SynthTD25->AttenuatorCode
                       : -1;
        return -1;
    }
    int MeasureDelay() const
    {
        const QString name = Form ? Form->ClassName() : QString();
        if (name == QLatin1String("TFactoryTestT20"))
            return SynthLX ? SynthLX->MeasureDelay : 0;
        if (name == QLatin1String("TFactoryTestT50"))
            return SynthLX50 ? SynthLX50->MeasureDelay : 0;
        if (name == QLatin1String("TFactoryTestT55"))
            return SynthLX55 ? SynthLX55->MeasureDelay : 0;
        if (name == QLatin1String("TFactoryTestT70"))
            return SynthTDK70 ? SynthTDK70->MeasureDelay : 0;
        return SynthTD25 ? SynthTD25->GetMeasureDelay() : 0;
    }

    int Windows = 0;
    int CancelAt = 0;
    int Sweeps = 0;
    TFactoryTestForm *Form = nullptr;
    // The form's progress text as each wait window showed.
    std::vector<QString> Progress;

private:
    // Counts the wait windows as they show and presses Esc in the chosen
    // one once its measurement runs.
    struct TOperator : QObject {
        TFactoryStepTest *Test = nullptr;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() != QEvent::Show || watched != WaitFrm)
                return false;
            if (Test->Form)
                Test->Progress.push_back(Test->Form->StatusText(1));
            if (++Test->Windows == Test->CancelAt) {
                // Posted now, before the sweep of this window starts; the
                // emulation holds that sweep until the key is taken, so it
                // is taken ahead of the sweep's end however slow the machine.
                Test->HoldSweep = true;
                TFactoryStepTest *test = Test;
                QMetaObject::invokeMethod(
                    WaitFrm,
                    [test] {
                        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                        QApplication::sendEvent(WaitFrm, &press);
                        test->HoldSweep = false;
                    },
                    Qt::QueuedConnection);
            }
            return false;
        }
    };
    TOperator Operator;
};

// Saves a picture of a step page into the build folder's screenshots,
// making the folder in a fresh build.
inline bool SaveStepPicture(QWidget &page, const QString &fileName)
{
    const QString folder = QStringLiteral(VORM_PICTURE_DIR "/screenshots");
    return QDir().mkpath(folder) && page.grab().save(folder + QLatin1Char('/') + fileName);
}
