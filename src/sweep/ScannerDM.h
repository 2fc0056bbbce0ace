// The sweep engine's data module: it owns the scanner, through which the
// model registry, the pages and the synthesizer boards reach the sweep
// engine, and serves the registry and the boards below it. main() creates it
// before the boards and frees it at exit.

#pragma once

#include "ScannerServices.h"

#include <functional>

class TScanner;

class TScannerModule : public TScannerServices
{
public:
    TScannerModule() { DataModuleCreate(this); }
    ~TScannerModule() override { DataModuleDestroy(this); }

    TScannerModule(const TScannerModule &) = delete;
    TScannerModule &operator=(const TScannerModule &) = delete;

    void DataModuleCreate(void *sender);
    void DataModuleDestroy(void *sender);

    // Whether the second-analyzer link runs, asked through the slot that
    // start-up fills (the link lives above the sweep engine); false without.
    bool IsIntegratorConnected() const override { return IntegratorConnected && IntegratorConnected(); }
    std::function<bool()> IntegratorConnected;
    // The linked analyzer's serial, through the slot start-up fills; empty
    // until the link has read it.
    QByteArray IntegratorSerialText() const override
    {
        return IntegratorSerial ? IntegratorSerial() : QByteArray();
    }
    std::function<QByteArray()> IntegratorSerial;

    bool IsConnected() const override;
    std::uint32_t DeviceSerial() const override;
    QString GetDeviceSerialText() const override;
    int BoardVersion() const override;
    void Connect() override;
    void Disconnect() override;
    void Abort() override;
    void SetDeviceStandby(bool standby) override;

    TScanner *Scanner = nullptr;
};

// Null until main() creates the module.
extern TScannerModule *ScannerModule;
