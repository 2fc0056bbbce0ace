// The program as the automation tree sees it, for the automation tests: a
// demo instrument connected in Hold with four channel windows of real
// traces, of which the first ChannelCount are shown, plugged in as the
// automation host together with the scanner.

#pragma once

#include "AutoCalls.h"
#include "AutoDispatch.h"
#include "AutoHost.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "ScpiHost.h"
#include "TraceFixture.h"

#include "DemoUSBIO.h"
#include "DeviceDM.h"
#include "Range.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SettleAtOnce.h"
#include "SynthBoards.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <functional>
#include <memory>
#include <vector>

// The sweep engine as the SCPI side asks the host for it; the fixture's
// own member of that name hides the call in the tests.
class TAutoScannerHost : public TScpiHost
{
public:
    TScanner *Scanner() const override { return FHostScanner; }

protected:
    TScanner *FHostScanner = nullptr;
};

class TAutoHostFixture : public TAutoScannerHost
{
public:
    // traces: the traces of each of the four windows; shown: windows shown.
    explicit TAutoHostFixture(std::vector<int> traces = {1, 2, 3, 4}, int shown = 4)
        : Shown(shown), FSleep(DemoSleep), FRequestSleep(DeviceRequestSleep)
    {
        qputenv("XDG_DATA_HOME", FData.path().toUtf8());
        FDevice.ModelIndex = 12; // measures absolute receiver levels too
        FDevice.MaxPoints = 100001;
        FDevice.DemoMode = true;
        FDevice.RemoteUSBEnable = true;
        Device = &FDevice;
        CreateSynthBoards();
        DemoResetForTests();
        DemoSleep = [](int) {};
        DeviceRequestSleep = [](int) {};
        Module = std::make_unique<TScannerModule>();
        Scanner = Module->Scanner;
        FHostScanner = Scanner;
        Scanner->TriggerMode = TriggerHold;
        for (std::size_t c = 0; c < FWindows.size(); ++c) {
            TRange *range = TFObject::Create<TRange>(Scanner);
            range->SetPointCount(51);
            range->Rebuild();
            FWindows[c].Range = range;
            FLists[c] = TFObject::Create<TMeasureList>(nullptr, &FWindows[c]);
            const int n = c < traces.size() ? traces[c] : 1;
            for (int t = 0; t < n; ++t)
                FLists[c]->AddMeasurement(MeasS11, 0);
        }
        AutomationHost = this;
        AutomationScanner = Scanner;
    }
    ~TAutoHostFixture() override
    {
        // A call a test left pending ends with the fixture: its measurement,
        // queued on the event loop, would otherwise run in a later test, on
        // the calibrator and sweep engine this fixture's test has destroyed.
        AutoCalls::Close();
        AutomationHost = nullptr;
        AutomationScanner = nullptr;
        for (TMeasureList *list : FLists)
            TFObject::Destroy(list);
        Module.reset();
        DestroySynthBoards();
        Device = nullptr;
        DemoSleep = FSleep;
        DeviceRequestSleep = FRequestSleep;
    }

    int ChannelCount() const override { return Shown; }
    int ActiveChannel() const override { return Active; }
    TRange *GetRange(int channel) const override
    {
        return FWindows.at(static_cast<std::size_t>(channel)).Range;
    }
    int TraceCount(int channel) const override { return List(channel)->Count(); }
    TMeasureList *GetMeasureList(int channel) const override { return List(channel); }
    int ActiveTrace(int channel) const override { return List(channel)->ActiveMeasurement; }
    void SetActiveView(int channel) override { Active = std::max(0, std::min(channel, Shown - 1)); }

    TMeasureList *List(int channel) const { return FLists.at(static_cast<std::size_t>(channel)); }
    TFakeWindow &Window(int channel) { return FWindows.at(static_cast<std::size_t>(channel)); }

    int Shown;
    int Active = 0;
    std::unique_ptr<TScannerModule> Module;
    TScanner *Scanner = nullptr;

private:
    TFakeChannelServices FServices;
    std::function<void(int)> FSleep, FRequestSleep;
    TSettleAtOnce FSettle;
    QTemporaryDir FData;
    TDevice FDevice;
    std::array<TFakeWindow, 4> FWindows;
    std::array<TMeasureList *, 4> FLists{};
};

// Shorthands for calls by name.
// An HRESULT written as its unsigned hexadecimal value.
constexpr HRESULT Hr(unsigned v)
{
    return static_cast<HRESULT>(v);
}

inline TAutoCallResult Get(const TAutoRef &node, const char *name,
                           std::vector<TAutoValue> args = {})
{
    return Invoke(*node.Get(), QString::fromLatin1(name), TAutoKind::Get, args);
}
inline TAutoCallResult Put(const TAutoRef &node, const char *name, TAutoValue value)
{
    return Invoke(*node.Get(), QString::fromLatin1(name), TAutoKind::Put, {std::move(value)});
}
inline TAutoCallResult Call(const TAutoRef &node, const char *name,
                            std::vector<TAutoValue> args = {})
{
    return Invoke(*node.Get(), QString::fromLatin1(name), TAutoKind::Method, args);
}
// The node a getter made (empty when it failed).
inline TAutoRef Child(const TAutoRef &node, const char *name, std::vector<TAutoValue> args = {})
{
    const TAutoCallResult r = Get(node, name, std::move(args));
    return r.Hr == AutoResult::Ok && r.Value.Type() == TAutoType::Node ? r.Value.AsNode()
                                                                       : TAutoRef();
}

// A two-port Touchstone file of a matched attenuator of gain a at the
// channel's frequencies (points of them, at least one), in the folder; its
// path, or empty text when it could not be written.
inline QString WriteMatchedAttenuator(const TRange &r, const QString &folder, const QString &name,
                                      double a, int points)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QString text = QStringLiteral("# MHz S RI R 50\n");
    for (int i = 0; i < points; ++i) {
        text += QString::number(r.Point(i)->Frequency, 'g', 17);
        text += QStringLiteral(" 0 0 %1 0 %1 0 0 0\n").arg(a, 0, 'g', 17);
    }
    file.write(text.toUtf8());
    return path;
}
