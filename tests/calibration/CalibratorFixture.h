// A calibrator on a chosen model: a device registry in a temporary home
// folder, the eight synthesizer boards, and a scanner that records what the
// calibrator asks of it.

#pragma once

#include "CalibratorDM.h"
#include "CalibratorScanner.h"
#include "DeviceDM.h"
#include "SynthBoards.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

struct TRecordingScanner : TCalibratorScanner {
    explicit TRecordingScanner(std::vector<std::string> &log) : Log(log) {}

    bool LowPower() const override { return Low; }
    void Stop() override { Log.push_back("Stop"); }
    void ReinitRanges() override { Log.push_back("ReinitRanges"); }
    void RebuildScanList() override { Log.push_back("RebuildScanList"); }
    void Start(int item) override { Log.push_back("Start " + std::to_string(item)); }
    double GetTemperature() const override { return Temperature; }
    void RestartAveraging() override { Log.push_back("RestartAveraging"); }

    std::vector<std::string> &Log;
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
