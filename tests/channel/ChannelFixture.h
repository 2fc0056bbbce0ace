// A connected model for channel tests: a device registry with the given
// model index, the eight synthesizer boards, and a scanner stand-in that
// owns the channels.

#pragma once

#include "ChannelServices.h"
#include "DeviceDM.h"
#include "FStorage.h"
#include "Range.h"
#include "SynthBoards.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tuple>

class TScannerStandIn : public TFContainer
{
public:
    explicit TScannerStandIn(TFObject *owner) : TFContainer(owner) {}
};

class TConnectedModel
{
public:
    explicit TConnectedModel(int modelIndex)
    {
        qputenv("XDG_DATA_HOME", FData.path().toUtf8());
        FDevice.ModelIndex = modelIndex;
        FDevice.MaxPoints = (modelIndex == 2 || modelIndex == 10) ? 16001 : 100001;
        Device = &FDevice;
        CreateSynthBoards();
        Scanner = TFObject::Create<TScannerStandIn>(nullptr);
    }
    ~TConnectedModel()
    {
        TFObject::Destroy(Scanner);
        DestroySynthBoards();
        Device = nullptr;
    }

    TScannerStandIn *Scanner;

private:
    QTemporaryDir FData;
    TDevice FDevice;
};

// The sweep engine's switches as a test sets them.
class TFakeServices : public TChannelServices
{
public:
    TFakeServices() { ChannelServices = this; }
    ~TFakeServices() override { ChannelServices = nullptr; }
    bool UserPowerCorrectionDisabled() const override { return false; }
    double SystemZ0() const override { return 50; }
    bool BypassRipple() const override { return Bypass; }
    double ReceiverCorrectionFactor(double, double) const override { return 1; }
    void BeginBusyCursor() override {}
    void EndBusyCursor() override {}
    bool Bypass = false;
};

// LMX2594 records compare member by member: the bytes between members hold
// whatever the board's calculation left there.
inline auto LmxTie(const Lmx2594Fields &f)
{
    return std::tie(f.PLL_N, f.PLL_NUM, f.PLL_DEN, f.PLL_R_PRE, f.PLL_R, f.MULT, f.CHDIV,
                    f.CHDIV_DIV2, f.CPG, f.PFD_DLY_SEL, f.FixedByte1, f.OUTA_MUX, f.FixedByte2,
                    f.FixedByte3, f.OUTB_MUX, f.FixedByte4, f.VCO_SEL, f.FixedByte5, f.VCO_DACISET,
                    f.VCO_CAPCTRL, f.SYSREF_DIV, f.SYSREF_EN, f.SYSREF_DIV_PRE, f.MultiplierFlag,
                    f.FixedWord1, f.FixedWord2);
}
inline bool SameLmx(const Lmx2594Fields &a, const Lmx2594Fields &b)
{
    return LmxTie(a) == LmxTie(b);
}

inline TRange *NewRange(TConnectedModel &m)
{
    return TFObject::Create<TRange>(m.Scanner);
}

// Sets both ends, whichever order the range needs to accept them.
inline void SetRange(TRange &r, double start, double stop)
{
    r.SetStopFrequency(stop);
    r.SetStartFrequency(start);
    r.SetStopFrequency(stop);
}
