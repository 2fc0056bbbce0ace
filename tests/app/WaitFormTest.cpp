// The sweep wait dialog on the demo analyzer: it sweeps until averaging is
// complete (with the bus trigger too), ends false when the instrument or
// the power meter is lost, takes Esc only when shown and not in an
// exclusive measurement, and always leaves the scanner's after-sweep
// handler as it found it.

#include "ProgramFixture.h"

#include "WaitUnit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

namespace
{

class WaitForm : public TProgramTest
{
protected:
    // The caller's part: the main window's handler saved and cleared, the
    // sweep stopped, the active channel averaging by factor (0: off).
    TRange *Prepare(int factor)
    {
        Scanner->OnAfterSweep = nullptr;
        Scanner->Stop();
        TRange *r = Form->GetActiveRange();
        r->SetAveraging(factor > 0);
        if (factor > 0)
            r->SetAverageFactor(factor);
        r->SetAverageCount(0);
        return r;
    }

    // Execute with a handler of the caller's installed; during runs inside
    // the wait's loop. Counts the passes, and those that ended while the
    // window was shown, and checks that the caller's handler is the one
    // installed afterwards.
    bool Run(bool hidden, std::function<void()> during = {})
    {
        int calls = 0;
        Scanner->OnAfterSweep = [&calls](void *) { ++calls; };
        TNotifyEvent sweepEnd = Scanner->OnSweepEnd;
        Passes = 0;
        ShownPasses = 0;
        Scanner->OnSweepEnd = [this, sweepEnd](void *sender) {
            ++Passes;
            if (WaitFrm->isVisible())
                ++ShownPasses;
            FireEvent(sweepEnd, sender);
        };
        if (during)
            QTimer::singleShot(0, WaitFrm, during);
        const bool done = WaitFrm->Execute(QStringLiteral("Calibration"), hidden);
        Scanner->OnSweepEnd = sweepEnd;
        EXPECT_FALSE(WaitFrm->IsRunning());
        FireEvent(Scanner->OnAfterSweep, Scanner);
        EXPECT_EQ(calls, 1) << "the handler before is the handler after";
        Scanner->OnAfterSweep = nullptr;
        return done;
    }

    static void PressEscape()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(WaitFrm, &press);
    }

    int Passes = 0;
    int ShownPasses = 0;
};

} // namespace

TEST_F(WaitForm, SweepsUntilAveragingIsComplete)
{
    ASSERT_TRUE(WaitForSweeps());
    ASSERT_NE(WaitFrm, nullptr);
    struct TCase {
        int Factor;
        std::int32_t Source;
        bool Hidden;
        int Passes;
        std::int32_t Mode = TriggerContinuous;
    };
    const TCase cases[] = {
        {4, TriggerInt, false, 4},
        {0, TriggerInt, false, 1},
        {4, TriggerInt, true, 4},
        // A bus-triggered start only waits: the wait triggers every pass.
        {4, TriggerBus, false, 4},
        {3, TriggerBus, true, 3},
        // A wait means "measure now", in Hold too, and leaves Hold as it was.
        {0, TriggerInt, false, 1, TriggerHold},
        {3, TriggerInt, true, 3, TriggerHold},
    };
    for (const TCase &c : cases) {
        Scanner->SetTriggerSource(c.Source);
        Scanner->SetTriggerMode(c.Mode);
        TRange *r = Prepare(c.Factor);
        EXPECT_TRUE(Run(c.Hidden)) << c.Factor << " " << c.Source;
        EXPECT_EQ(Passes, c.Passes) << c.Factor << " " << c.Source << " " << c.Hidden;
        // The window shows while every pass runs; hidden, it shows no
        // window at all. It is looked at as each pass ends: a short wait
        // can end in the first turn of its loop, where the link's messages
        // of a whole pass (or of four) are taken at once, before a call
        // queued for that loop would look.
        EXPECT_EQ(ShownPasses, c.Hidden ? 0 : c.Passes)
            << c.Factor << " " << c.Source << " " << c.Hidden;
        EXPECT_FALSE(WaitFrm->isVisible());
        if (c.Factor > 0) {
            EXPECT_EQ(r->AverageCount, c.Factor);
        }
        EXPECT_EQ(Scanner->TriggerMode, c.Mode);
        if (c.Mode == TriggerHold) {
            EXPECT_EQ(Scanner->State, ScanHold) << "no pass after the wait's";
        }
    }
    Scanner->SetTriggerMode(TriggerContinuous);
    Scanner->SetTriggerSource(TriggerInt);
}

TEST_F(WaitForm, EscCancelsOnlyWhenShownAndNotExclusive)
{
    ASSERT_TRUE(WaitForSweeps());
    struct TCase {
        bool Hidden;
        bool Exclusive;
        bool Cancelled;
    };
    const TCase cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
    for (const TCase &c : cases) {
        Prepare(4);
        Scanner->SetExclusiveMode(c.Exclusive);
        // Where the key cancels, the emulation holds the sweep until it is
        // taken: no pass can end first, however slow the machine.
        HoldSweep = c.Cancelled;
        const bool done = Run(c.Hidden, [&] {
            if (!c.Hidden && !c.Exclusive) {
                const QString folder =
                    QStringLiteral(VORM_PICTURE_DIR) + QStringLiteral("/screenshots");
                QDir().mkpath(folder);
                EXPECT_TRUE(WaitFrm->grab().save(folder + QStringLiteral("/WaitForm.png")));
            }
            PressEscape();
            HoldSweep = false;
        });
        Scanner->SetExclusiveMode(false);
        EXPECT_EQ(done, !c.Cancelled) << c.Hidden << " " << c.Exclusive;
        EXPECT_EQ(Passes < 4, c.Cancelled) << c.Hidden << " " << c.Exclusive;
    }
}

TEST_F(WaitForm, LostInstrumentOrPowerMeterEndsItFalseAtTheNextTick)
{
    ASSERT_TRUE(WaitForSweeps());
    for (const bool meter : {true, false}) {
        // Averaging that would take long: only the loss ends the wait.
        Prepare(999);
        bool stillRunning = false, endedByTick = false;
        const bool done = Run(false, [&] {
            if (meter)
                Scanner->PowerMeterSweep = true; // a channel needs the meter; none is ready
            else
                Scanner->Disconnect();
            stillRunning = WaitFrm->IsRunning();
            WaitFrm->IndicationTimerTimer();
            endedByTick = !WaitFrm->isVisible();
        });
        Scanner->PowerMeterSweep = false;
        EXPECT_TRUE(stillRunning);
        EXPECT_TRUE(endedByTick) << meter;
        EXPECT_FALSE(done) << meter;
        EXPECT_LT(Passes, 999);
    }
}
