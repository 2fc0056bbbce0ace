// What the traces need of the layers above them.
//
// A trace list belongs to a channel window of the display; the window gives
// its traces the channel, the plot geometry, the cable settings and its
// repaint and change notifications through TChannelWindowServices. The
// calibrator answers the power-calibration questions of the response texts
// through TTraceServices, plugged in at start-up; without it the traces see
// no power table, empty factory calibrations, no user power calibration and
// the system clock. Tests plug in fakes of both.

#pragma once

#include <QDateTime>
#include <QString>

class TCalRange;
class TMeasurement;
class TPowerAdjust;
class TRange;

// A plot rectangle in pixels.
struct TPlotRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

class TChannelWindowServices
{
public:
    virtual ~TChannelWindowServices() = default;

    // The channel the window shows; it outlives the window's trace list.
    virtual TRange *GetRange() const = 0;
    // Asks for a repaint of the plot (throttled by the window).
    virtual void RequestRepaint() {}
    // The window's change event, fired with the changed object as sender.
    virtual void FireChange(void * /*sender*/) {}
    // The number of vertical grid divisions (even, 4..20).
    virtual int Divisions() const { return 10; }
    // Cable settings of the distance axis and the cable-loss compensation.
    virtual double VelocityFactor() const { return 1.0; }
    virtual double CableLoss() const { return 0.0; }           // dB per metre
    virtual double CableLossFrequency() const { return 1000; } // MHz
    virtual bool CableLossEnabled() const { return false; }
    // Alignment of the marker read-outs: 0 vertical, 1 horizontal, 2 none.
    virtual int MarkerAlign() const { return 0; }
    virtual void SetMarkerAlign(int /*align*/) {}
    // Spreads the traces over the window's sub views again.
    virtual void ArrangeSubViews() {}
    // The plot rectangle of the sub view that shows the trace.
    virtual TPlotRect SubViewPlotRect(const TMeasurement * /*trace*/) const { return {}; }
    // The point the channel's sweep has reached, and the point the traces
    // processed last.
    virtual int SweepPosition() const { return 0; }
    virtual void SetLastUpdatedPoint(int /*point*/) {}
    // The channel calibration's stimulus snapshot (null when empty), its
    // date text and temperature.
    virtual const TCalRange *CalibrationRange() const { return nullptr; }
    virtual QString CalibrationDate() const { return {}; }
    virtual double CalibrationTemperature() const { return 0.0; }
    // The channel's power-adjust table.
    virtual const TPowerAdjust *PowerAdjustTable() const { return nullptr; }
    // Whether the window is on the screen (parented and visible).
    virtual bool IsShowing() const { return false; }
    // The channel's correction state, 0..4 (CorrectionState.h).
    virtual int CorrectionState() const { return 0; }
};

class TTraceServices
{
public:
    virtual ~TTraceServices() = default;

    // True when the connected model's factory power table is absent.
    virtual bool IsPowerCalibrationMissing() const = 0;
    // True when factory calibration index (0 normal, 1 low power) holds no
    // stimulus snapshot.
    virtual bool IsFactoryCalibrationEmpty(int index) const = 0;
    virtual bool IsUserPowerCalibrationAvailable() const = 0;
    // The wall clock that dates texts.
    virtual QDateTime CurrentDateTime() const { return QDateTime::currentDateTime(); }
};

extern TTraceServices *TraceServices;

inline bool IsPowerCalibrationMissing()
{
    return !TraceServices || TraceServices->IsPowerCalibrationMissing();
}
inline bool IsFactoryCalibrationEmpty(int index)
{
    return !TraceServices || TraceServices->IsFactoryCalibrationEmpty(index);
}
inline bool IsUserPowerCalibrationAvailable()
{
    return TraceServices && TraceServices->IsUserPowerCalibrationAvailable();
}
inline QDateTime TraceClockNow()
{
    return TraceServices ? TraceServices->CurrentDateTime() : QDateTime::currentDateTime();
}
// The date line of the export files: the clock's local date in the system's
// short form, then a blank and its time in the long form; at exactly
// midnight the date alone.
QString TraceDateText();
