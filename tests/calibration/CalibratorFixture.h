// A calibrator on a chosen model: a device registry in a temporary home
// folder, the eight synthesizer boards, and a scanner that records what the
// calibrator asks of it. The scanner suspends and resumes the channels of
// its owner container as the real one does, and its rebuild runs a hook
// (the real one cancels a running calibration sweep there).

#pragma once

#include "CalibratorDM.h"
#include "CalibratorScanner.h"
#include "DeviceDM.h"
#include "FStorage.h"
#include "Range.h"
#include "SynthBoards.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

struct TRecordingScanner : TCalibratorScanner {
    explicit TRecordingScanner(std::vector<std::string> &log) : Log(log) {}

    bool LowPower() const override { return Low; }
    void Stop() override { Log.push_back("Stop"); }
    void ReinitRanges() override { Log.push_back("ReinitRanges"); }
    void RebuildScanList() override
    {
        Log.push_back("RebuildScanList");
        if (OnRebuild)
            OnRebuild();
    }
    void Start(int item) override { Log.push_back("Start " + std::to_string(item)); }
    double GetTemperature() const override { return Temperature; }
    void RestartAveraging() override { Log.push_back("RestartAveraging"); }
    TNotifyEvent GetSweepDoneCallback() const override { return SweepDone; }
    void SetSweepDoneCallback(const TNotifyEvent &callback) override
    {
        Log.push_back(callback ? "SetSweepDone" : "ClearSweepDone");
        SweepDone = callback;
    }
    void SuspendRanges() override
    {
        Log.push_back("SuspendRanges");
        for (int k = 0; Owner && k < Owner->Count(); ++k)
            if (auto *range = dynamic_cast<TRange *>(Owner->Items(k))) {
                if (range->Active)
                    Suspended.push_back(range);
                range->SetActive(false);
            }
    }
    void ResumeRanges() override
    {
        Log.push_back("ResumeRanges");
        for (TRange *range : Suspended)
            range->SetActive(true);
        Suspended.clear();
    }
    TFObject *ChannelOwner() override { return Owner; }

    std::vector<std::string> &Log;
    TFContainer *Owner = nullptr;
    TNotifyEvent SweepDone;
    std::vector<TRange *> Suspended;
    std::function<void()> OnRebuild;
    bool Low = false;
    double Temperature = 0;
};

// The home folder is redirected before the registry reads its settings.
struct TTemporaryHome {
    TTemporaryHome() { qputenv("XDG_DATA_HOME", Dir.path().toUtf8()); }
    QTemporaryDir Dir;
};

class TCalibratorTest : public testing::Test
{
protected:
    TCalibratorTest()
    {
        Device = &FDevice;
        CreateSynthBoards();
    }
    ~TCalibratorTest() override
    {
        DestroySynthBoards();
        Device = nullptr;
    }

    // The model the calibrator is made on (the model of later calls can be
    // changed with SetModel).
    TCalibrator &Make(int model)
    {
        SetModel(model);
        FCalibrator = std::make_unique<TCalibrator>();
        FCalibrator->SetScanner(&Scanner);
        return *FCalibrator;
    }
    void SetModel(int model) { FDevice.ModelIndex = model; }

    std::vector<std::string> Log;
    TRecordingScanner Scanner{Log};

private:
    TTemporaryHome FHome;
    TDevice FDevice;
    std::unique_ptr<TCalibrator> FCalibrator;
};
