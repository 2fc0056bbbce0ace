// What the model registry and the synthesizer boards need of the sweep
// engine, which sits above them: the sweep engine implements this and plugs
// its object in at start-up; until then (and in tests without one) the
// registry sees an engine that is not connected, with board version 1.

#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

class TScannerServices
{
public:
    virtual ~TScannerServices() = default;

    // The scanner's connected flag, the serial of the connected instrument
    // and its text ("%08lu"), and the synthesizer board version (1..9).
    virtual bool IsConnected() const = 0;
    virtual std::uint32_t DeviceSerial() const = 0;
    virtual QString GetDeviceSerialText() const = 0;
    virtual int BoardVersion() const = 0;

    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    virtual void Abort() = 0;
    virtual void SetDeviceStandby(bool standby) = 0;

    // The link to a second analyzer and the serial text it has read (empty
    // until then).
    virtual bool IsIntegratorConnected() const = 0;
    virtual QByteArray IntegratorSerialText() const = 0;
};

// The sweep engine's services; null until the engine exists.
extern TScannerServices *ScannerServices;
