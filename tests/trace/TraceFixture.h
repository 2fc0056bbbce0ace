// A channel window for trace tests: a connected model with a channel of
// known points, and a window stand-in that counts repaint requests and
// change events.

#pragma once

#include "ChannelFixture.h"
#include "ChannelServices.h"
#include "Exceptions.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Range.h"
#include "TraceServices.h"

#include <QFile>
#include <QJsonArray>
#include <cmath>
#include <numbers>
#include <vector>

class TFakeWindow : public TChannelWindowServices
{
public:
    TRange *GetRange() const override { return Range; }
    void RequestRepaint() override { ++Repaints; }
    void FireChange(void *sender) override { Senders.push_back(sender); }
    int Divisions() const override { return DivisionCount; }
    double VelocityFactor() const override { return Velocity; }
    double CableLoss() const override { return LossPerMetre; }
    double CableLossFrequency() const override { return LossFrequency; }
    bool CableLossEnabled() const override { return LossEnabled; }
    int MarkerAlign() const override { return Align; }
    void SetMarkerAlign(int align) override { Align = align; }
    void ArrangeSubViews() override { ++Arrangements; }
    void SetLastUpdatedPoint(int point) override { LastUpdated = point; }
    TPlotRect SubViewPlotRect(const TMeasurement *) const override { return PlotRect; }
    const TCalRange *CalibrationRange() const override { return Calibration; }
    QString CalibrationDate() const override { return CalDate; }
    double CalibrationTemperature() const override { return CalTemperature; }
    const TPowerAdjust *PowerAdjustTable() const override { return PowerTable; }

    TRange *Range = nullptr;
    int Repaints = 0;
    int Arrangements = 0;
    std::vector<void *> Senders;
    int DivisionCount = 10;
    double Velocity = 1.0;
    double LossPerMetre = 0.0;
    double LossFrequency = 1000.0;
    bool LossEnabled = false;
    int Align = 0;
    int LastUpdated = -1;
    const TCalRange *Calibration = nullptr;
    QString CalDate;
    double CalTemperature = 0;
    const TPowerAdjust *PowerTable = nullptr;
    TPlotRect PlotRect;
};

// The sweep engine's RF switch and the system impedance, as the channel
// sees them.
class TFakeChannelServices : public TChannelServices
{
public:
    TFakeChannelServices() { ChannelServices = this; }
    ~TFakeChannelServices() override { ChannelServices = nullptr; }

    bool UserPowerCorrectionDisabled() const override { return false; }
    double SystemZ0() const override { return Z0; }
    bool BypassRipple() const override { return false; }
    double ReceiverCorrectionFactor(double, double) const override { return 1.0; }
    void BeginBusyCursor() override {}
    void EndBusyCursor() override {}
    bool RFOff() const override { return RFIsOff; }
    bool IsReceiverCorrectionDisabled() const override { return ReceiverCorrectionOff; }
    bool UserCorrectionDisabled() const override { return UserCorrectionOff; }
    const TCalRange *FactoryCalRange() const override { return FactoryRange; }

    bool RFIsOff = false;
    bool ReceiverCorrectionOff = true;
    bool UserCorrectionOff = false;
    const TCalRange *FactoryRange = nullptr;
    double Z0 = 50.0;
};

// Model 12 measures absolute receiver levels; model 1 does not.
class TTraceChannel
{
public:
    explicit TTraceChannel(int points = 201, double start = 100, double stop = 300, int model = 12)
        : Model(model)
    {
        Range = TFObject::Create<TRange>(Model.Scanner);
        Range->SetPointCount(points);
        Range->SetStartFrequency(start);
        Range->SetStopFrequency(stop);
        Window.Range = Range;
        List = TFObject::Create<TMeasureList>(nullptr, &Window);
    }
    ~TTraceChannel() { TFObject::Destroy(List); }

    // The list's first trace, as a new channel window makes it.
    TMeasurement *AddTrace(int parameter = MeasS11, int format = 0)
    {
        List->AddMeasurement(parameter, format);
        return List->GetItem(List->Count() - 1);
    }

    // Every point's value of one S-parameter (row, column of the matrix).
    template <class F> void SetParameter(int row, int column, F valueOfPoint)
    {
        for (int i = 0; i < Range->PointCount(); ++i)
            Range->Point(i)->Corrected[row][column] = valueOfPoint(i);
    }

    TConnectedModel Model;
    TRange *Range;
    TFakeWindow Window;
    TMeasureList *List;
};

// The code of the abort a call raises; 0 when it returns.
template <class F> int AbortCode(F call)
{
    try {
        call();
    } catch (const EAbort &e) {
        return e.Code();
    }
    return 0;
}

inline TComplex Polar(double magnitude, double degrees)
{
    const double a = degrees * std::numbers::pi / 180;
    return {magnitude * std::cos(a), magnitude * std::sin(a)};
}

inline void WriteText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Complex values as one array of interleaved real and imaginary parts.
inline QJsonArray ToJson(const std::vector<TComplex> &v)
{
    QJsonArray a;
    for (const TComplex &z : v) {
        a.append(z.Re);
        a.append(z.Im);
    }
    return a;
}
