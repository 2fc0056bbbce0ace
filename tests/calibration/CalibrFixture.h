// A calibration on a working program around it: the calibrator (reached
// through its global, with a recording scanner), the kit module as at
// start-up, a fixed clock, and channels to measure standards on.

#pragma once

#include "CalKitsDM.h"
#include "Calibr.h"
#include "CalibratorFixture.h"
#include "ChannelOwner.h"
#include "Range.h"

#include <QDateTime>
#include <QProcess>
#include <memory>

class TCalibrTest : public TCalibratorTest
{
protected:
    TCalibrTest()
    {
        Kits = std::make_unique<TCalKitsModule>();
        CalKitsModule = Kits.get();
        Kits->DataModuleCreate();
        Calibrator = &Make(5);
        TCalibr::Clock = [this] { return Now; };
        Owner = TFObject::Create<TChannelOwner>(nullptr);
    }
    ~TCalibrTest() override
    {
        TFObject::Destroy(Owner);
        TCalibr::Clock = [] { return QDateTime::currentDateTime(); };
        Calibrator = nullptr;
        CalKitsModule = nullptr;
    }

    // A linear sweep of points from start to stop (MHz).
    TRange *Channel(int points, double start, double stop)
    {
        TRange *r = TFObject::Create<TRange>(Owner);
        r->SetPointCount(points);
        r->SetStopFrequency(stop);
        r->SetStartFrequency(start);
        r->SetStopFrequency(stop);
        EXPECT_EQ(r->PointCount(), points);
        return r;
    }

    void SelectKit(int index) { Kits->Kits->SelectKit(index); }
    TCalKit &Kit(int index) { return *Kits->Kits->Kit(index); }

    // The calibrator's record of what the scanner was asked.
    int Count(const std::string &entry) const
    {
        return static_cast<int>(std::count(Log.begin(), Log.end(), entry));
    }

    QDateTime Now{QDate(2026, 3, 4), QTime(5, 6, 7)};
    std::unique_ptr<TCalKitsModule> Kits;
    TChannelOwner *Owner = nullptr;
};

inline void ExpectNear(TComplex actual, TComplex expected, double tolerance, const char *what = "")
{
    EXPECT_NEAR(actual.Re, expected.Re, tolerance) << what;
    EXPECT_NEAR(actual.Im, expected.Im, tolerance) << what;
}

inline bool IsNaN(TComplex z)
{
    return std::isnan(z.Re) && std::isnan(z.Im);
}

// Runs a numpy / scikit-rf script with input on its stdin and answers its
// standard output; the test is skipped only when the modules are missing.
inline bool RunPython(const QString &script, const QByteArray &input, QString &output,
                      QString &error)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
    python.write(input);
    python.closeWriteChannel();
    const bool ok = python.waitForFinished(120000) && python.exitStatus() == QProcess::NormalExit &&
                    python.exitCode() == 0;
    output = QString::fromUtf8(python.readAllStandardOutput());
    error = QString::fromUtf8(python.readAllStandardError());
    return ok;
}
