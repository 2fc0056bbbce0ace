// A connected model for sweep-engine tests: a device registry with the given
// model index, the eight synthesizer boards, a scanner with a recording link
// and calibrator values plugged in, and channels whose points are made by
// hand.

#pragma once

#include "DeviceDM.h"
#include "Range.h"
#include "ScannerLink.h"
#include "ScannerUnit.h"
#include "SweepServices.h"
#include "SynthBoards.h"

#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

struct TRecordingLink : TScannerLink {
    void Enqueue(const std::vector<TCmdRequest> &packets) override
    {
        Sent.insert(Sent.end(), packets.begin(), packets.end());
    }
    void Resync() override { ++Resyncs; }
    bool VendorWrite(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                     const void *data, std::uint16_t length) override
    {
        const auto *bytes = static_cast<const std::uint8_t *>(data);
        Requests.push_back({request, value, index, length, false,
                            bytes ? std::vector<std::uint8_t>(bytes, bytes + length)
                                  : std::vector<std::uint8_t>{}});
        const std::size_t address = std::size_t(value) | std::size_t(index) << 16;
        if (request == 5 && bytes && address < Memory.size())
            std::copy_n(bytes, std::min<std::size_t>(length, Memory.size() - address),
                        Memory.begin() + std::ptrdiff_t(address));
        return true;
    }
    // Answers with the next scripted answer (nothing when none is left);
    // memory reads come from Memory when the test gave the instrument one.
    bool VendorRead(std::uint8_t request, std::uint16_t value, std::uint16_t index, void *buffer,
                    std::uint16_t length, std::uint32_t &received) override
    {
        Requests.push_back({request, value, index, length, true, {}});
        received = 0;
        const std::size_t address = std::size_t(value) | std::size_t(index) << 16;
        if (request == 3 && !Memory.empty()) {
            if (address < Memory.size()) {
                received = std::uint32_t(std::min<std::size_t>(length, Memory.size() - address));
                std::copy_n(Memory.begin() + std::ptrdiff_t(address), received,
                            static_cast<std::uint8_t *>(buffer));
            }
            return true;
        }
        if (Answers.empty())
            return true;
        const std::vector<std::uint8_t> answer = Answers.front();
        Answers.erase(Answers.begin());
        received = static_cast<std::uint32_t>(std::min<std::size_t>(answer.size(), length));
        std::copy_n(answer.begin(), received, static_cast<std::uint8_t *>(buffer));
        return true;
    }
    void GetDeviceIds(std::uint16_t &vendorId, std::uint16_t &productId) override
    {
        vendorId = VendorId;
        productId = ProductId;
    }
    std::uint64_t BytesReceived() const override { return Bytes; }
    void TakeAsLost() override { ++Lost; }

    struct TRequest {
        int Request, Value, Index, Length;
        bool In;
        std::vector<std::uint8_t> Data;
    };
    std::vector<TCmdRequest> Sent;
    std::vector<TRequest> Requests;
    std::vector<std::vector<std::uint8_t>> Answers;
    // The instrument's EEPROM (memory requests 3 and 5), empty unless a
    // test gives it one.
    std::vector<std::uint8_t> Memory;
    std::uint16_t VendorId = 0x2226, ProductId = 0;
    int Resyncs = 0;
    // What the instrument has sent, as the link counts it, and how often the
    // scanner took the link as lost.
    std::uint64_t Bytes = 0;
    int Lost = 0;
};

// Calibrator, main window and power meter as a test sets them.
struct TFakeServices : TSweepServices {
    bool CancelRunningCalibration() override
    {
        ++Cancels;
        return false;
    }
    std::int32_t RawCaptureRecordSize() const override { return RecordSize; }
    std::uint8_t RawCaptureReceiver() const override { return Receiver; }
    void StartCalibrationModuleSearch() override { ++ModuleSearches; }
    void PowerMeterConnect() override { MeterConnected = 1; }
    void PowerMeterDisconnect() override { MeterConnected = 0; }
    bool IsPowerCalibrationMissing() const override { return TableMissing; }
    void NearestPowerStepModelA(std::uint16_t &code, double f, double dbm) override
    {
        Asked.push_back({f, dbm});
        code = StepCode;
    }
    void NearestPowerStepModelB(std::uint16_t &code, double f, double dbm) override
    {
        Asked.push_back({f, dbm});
        code = StepCode;
    }
    std::uint16_t SourcePowerWordModelA(int step) override
    {
        return static_cast<std::uint16_t>(0x500 + step);
    }
    std::uint8_t AttenuatorCodeModelC(int step) override { return static_cast<std::uint8_t>(step); }
    void SourcePowerWordModelD(std::uint16_t &code, double f, double dbm) override
    {
        Asked.push_back({f, dbm});
        code = StepCode;
    }
    std::uint8_t PowerTableByteAt(double, bool) override { return TableByte; }
    const std::uint8_t *PowerTableItem(int) override { return Item; }
    void PowerTableLookupModelF(std::uint16_t &wordB, std::uint16_t &wordA, double, double) override
    {
        wordB = LookupB;
        wordA = LookupA;
    }
    std::uint16_t PowerTableWord(int i) override { return static_cast<std::uint16_t>(0x100 + i); }

    // Main window: the warm-up timer is kept for the test to fire.
    bool NoCheck() const override { return NoCheckSwitch; }
    void StartWarmupTimer(int ms, std::function<void()> handler) override
    {
        WarmupMs = ms;
        WarmupHandler = std::move(handler);
    }
    void DisablePauseTimer() override { Calls += "DisablePauseTimer "; }
    void FireWarmupTimer()
    {
        auto handler = std::move(WarmupHandler);
        WarmupHandler = nullptr;
        if (handler)
            handler();
    }

    // Calibrator at connection.
    void LoadFactoryCalibration() override { Calls += "LoadFactoryCalibration "; }
    void ClearPowerTableFlag() override { Calls += "ClearPowerTableFlag "; }
    void CalibrateVco(bool incomplete) override
    {
        Calls += std::string("CalibrateVco(") + (incomplete ? "1" : "0") + ") ";
    }
    void CalibrateRfLoVco(bool incomplete, int rf) override
    {
        Calls +=
            "CalibrateRfLoVco(" + std::to_string(int(incomplete)) + "," + std::to_string(rf) + ") ";
    }
    void CalibrateLo() override { Calls += "CalibrateLo "; }
    void CalibrateIf(int mode) override { Calls += "CalibrateIf(" + std::to_string(mode) + ") "; }

    struct TAsk {
        double Frequency, Level;
    };
    int Cancels = 0;
    int ModuleSearches = 0;
    int MeterConnected = -1;
    std::int32_t RecordSize = 0;
    std::uint8_t Receiver = 0;
    bool TableMissing = true;
    std::uint16_t StepCode = 0;
    std::uint8_t TableByte = 0;
    const std::uint8_t *Item = nullptr;
    std::uint16_t LookupA = 0, LookupB = 0;
    std::vector<TAsk> Asked;
    bool NoCheckSwitch = false;
    int WarmupMs = -1;
    std::function<void()> WarmupHandler;
    std::string Calls;
};

class TSweepModel
{
public:
    explicit TSweepModel(int modelIndex)
    {
        qputenv("XDG_DATA_HOME", FData.path().toUtf8());
        FDevice.ModelIndex = modelIndex;
        FDevice.MaxPoints = 100001;
        Device = &FDevice;
        CreateSynthBoards();
        SweepServices = &Services;
        Scanner = TFObject::Create<TScanner>(nullptr);
        Scanner->Link = &Link;
    }
    ~TSweepModel()
    {
        TFObject::Destroy(Scanner);
        SweepServices = nullptr;
        DestroySynthBoards();
        Device = nullptr;
    }

    // An active channel holding exactly these points, every point with the
    // given set-up; ActualFrequency equals Frequency.
    TRange *AddChannel(const std::vector<double> &frequencies, const TPointSetup &setup = {},
                       std::int32_t ifbw = 10000)
    {
        TRange *range = TFObject::Create<TRange>(Scanner);
        range->Clear();
        for (double f : frequencies)
            range->AppendPoint(f, 0.0, ifbw, setup, f);
        range->Active = true;
        return range;
    }

    TDevice &Dev() { return FDevice; }

    TFakeServices Services;
    TRecordingLink Link;
    TScanner *Scanner;

private:
    QTemporaryDir FData;
    TDevice FDevice;
};

// The kinds (word 0) of a packet sequence, points shown as 0.
inline std::vector<std::uint16_t> Kinds(const std::vector<TCmdRequest> &packets)
{
    std::vector<std::uint16_t> kinds;
    for (const TCmdRequest &p : packets)
        kinds.push_back(p.Type() < PacketPointLimit ? 0 : p.Type());
    return kinds;
}

// The bytes from..to of a packet.
inline std::vector<int> BytesOf(const TCmdRequest &p, int from, int to)
{
    return std::vector<int>(p.Bytes + from, p.Bytes + to + 1);
}

// A measurement reply for point index: receiver 1 and receiver 2 readings.
inline TReply PointReply(int index, float aRe, float aIm, float bRe = 1.0f, float bIm = 0.0f)
{
    TReply r;
    r.SetU16(0, static_cast<std::uint16_t>(index % PointIndexModulus));
    r.SetU16(2, static_cast<std::uint16_t>(index / PointIndexModulus));
    r.SetF32(4, aRe);
    r.SetF32(8, aIm);
    r.SetF32(12, bRe);
    r.SetF32(16, bIm);
    return r;
}

// A reply of another kind (item end, temperature, notice) with bytes 4-6.
inline TReply KindReply(std::uint16_t kind, std::uint8_t b4 = 0, std::uint8_t b5 = 0,
                        std::uint8_t b6 = 0)
{
    TReply r;
    r.SetU16(0, kind);
    r.Bytes[4] = b4;
    r.Bytes[5] = b5;
    r.Bytes[6] = b6;
    return r;
}
