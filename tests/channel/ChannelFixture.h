// A connected model for channel tests: a device registry with the given
// model index, the eight synthesizer boards, and a scanner stand-in that
// owns the channels.

#pragma once

#include "DeviceDM.h"
#include "FStorage.h"
#include "SynthBoards.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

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
