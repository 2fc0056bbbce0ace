// The automation host with a sweeping demo instrument: connected in Hold,
// channel 1 swept, the SCPI status model following the scanner, a fake
// clock and a calibrator. Like the main window, it starts the next pass of
// a Continuous sweep and falls back to Hold after a Single one.

#pragma once

#include "AutoCalls.h"
#include "AutoFixture.h"
#include "CalibratorDM.h"
#include "DemoScannerHost.h"
#include "Gpib.h"
#include "ScpiClock.h"

#include <memory>
#include <vector>

class TFakeClock : public TSystemClock
{
public:
    QDateTime Now() const override { return Time; }
    bool SetDate(int year, int month, int day) override
    {
        ++Sets;
        if (Refuse)
            return false;
        Time.setDate(QDate(year, month, day));
        return true;
    }
    bool SetTime(int hour, int minute, int second) override
    {
        ++Sets;
        if (Refuse)
            return false;
        Time.setTime(QTime(hour, minute, second));
        return true;
    }

    // The system's words, as the machine's clock gives them to a user
    // without the right.
    QString RefusalReason() const override
    {
        return Refuse ? QStringLiteral("Operation not permitted") : QString();
    }

    QDateTime Time{QDate(2024, 2, 29), QTime(23, 59, 58, 250)};
    bool Refuse = false;
    int Sets = 0;
};

class TSweepingHost : public TAutoHostFixture
{
public:
    explicit TSweepingHost(int points = 51) : TAutoHostFixture({1, 1, 1, 1}, 1)
    {
        TScanner *s = Sweeper();
        GetRange(0)->SetPointCount(points);
        GetRange(0)->Rebuild();
        GetRange(0)->Active = true;
        s->OnAfterSweep = [this, s](void *) {
            ++Sweeps;
            if (s->TriggerMode == TriggerContinuous)
                s->Start(0);
            else
                s->SetTriggerMode(TriggerHold);
        };
        Module->Connect();
        Gpib.SetHost(this);
        Gpib.CreateStatusRegisters(s);
        AutomationGpib = &Gpib;
        FCalibrator = std::make_unique<TCalibrator>();
        Calibrator = FCalibrator.get();
    }
    ~TSweepingHost() override
    {
        AutoCalls::Close();
        Sweeper()->SetTriggerMode(TriggerHold);
        AutomationGpib = nullptr;
        Gpib.DestroyStatusRegisters();
        Calibrator = nullptr;
    }

    // The SCPI twins reach the sweep engine through here.
    TScanner *Scanner() const override { return TAutoHostFixture::Scanner; }
    TScanner *Sweeper() const { return TAutoHostFixture::Scanner; }
    TSystemClock *SystemClock() const override { return &Clock; }
    bool ClockSettingEnabled() const override { return ClockSetting; }

    TGPIB Gpib;
    mutable TFakeClock Clock;
    bool ClockSetting = true;
    int Sweeps = 0;

private:
    std::unique_ptr<TCalibrator> FCalibrator;
};

// The node at the end of a path of getters without arguments from a new
// root.
inline TAutoRef NodeAt(const std::vector<const char *> &path)
{
    TAutoRef node = NewScpiRoot();
    for (const char *name : path)
        node = Child(node, name);
    return node;
}
