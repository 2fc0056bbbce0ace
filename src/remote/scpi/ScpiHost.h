// What the SCPI connection needs of the rest of the program to resolve a
// command's numeric suffixes: the channels in use, each channel's stimulus
// object and the number of its traces. The main window plugs in its adapter;
// tests plug in a fake.

#pragma once

#include <string>

class TMeasureList;
class TRange;

class TScpiHost
{
public:
    virtual ~TScpiHost() = default;

    // Channel windows shown, 1..4.
    virtual int ChannelCount() const = 0;
    // The active channel window's index (0-based).
    virtual int ActiveChannel() const = 0;
    // The stimulus object of a channel (0-based, below ChannelCount()).
    virtual TRange *GetRange(int channel) const = 0;
    // Traces of a channel (0-based, below ChannelCount()), 1..4.
    virtual int TraceCount(int channel) const = 0;
    // The trace list of a channel window (0-based, 0..3, shown or not);
    // null while the window has none.
    virtual TMeasureList *GetMeasureList(int /*channel*/) const { return nullptr; }
    // Makes a channel window the active one (clamped to the windows shown).
    virtual void SetActiveView(int /*channel*/) {}

    // Whether trace t (0-based) of channel c (0-based) has its limit test,
    // or its ripple-limit test, switched on and failed by the last sweep.
    // Never, until traces carry limit lines.
    virtual bool LimitFailed(int /*channel*/, int /*trace*/) const { return false; }
    virtual bool RippleFailed(int /*channel*/, int /*trace*/) const { return false; }
    // "*RST": the instrument's preset, then the trigger mode Hold.
    virtual void Preset() {}
    // The identification text of the device registry ("*IDN?").
    virtual std::string Identification() const { return {}; }
    // The scanner's trigger source (0 internal, 1 external, 2 bus) and its
    // trigger ("*TRG").
    virtual int TriggerSource() const { return 0; }
    virtual void Trigger() {}
};

// The client side of one connection: the socket the server accepted.
class TScpiClient
{
public:
    virtual ~TScpiClient() = default;

    // Up to max bytes received, 0 when none are waiting (or on failure).
    virtual long Read(char *buffer, long max) = 0;
    // Bytes taken for sending, below 1 when the socket takes none now.
    virtual long Write(const char *data, long length) = 0;
};
