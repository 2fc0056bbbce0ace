// What the calibration procedures need of the main window: its four channel
// windows (each a channel and the calibration it is corrected with), the
// active channel window and the markers of its active trace, the
// calibration sweeps it runs (the modal wait window, or its own sweep with
// the progress panel), and the cancelling of such a sweep. The main window
// implements it and plugs it in with TCalibrator::SetHost; tests plug in
// fakes. Without a host nothing is measured.

#pragma once

#include <QString>
#include <chrono>
#include <thread>

class TCalibr;
class TRange;

class TCalibratorHost
{
public:
    virtual ~TCalibratorHost() = default;

    // The channel and the calibration of channel window index (0 to 3).
    virtual TRange *GetRange(int index) = 0;
    virtual TCalibr *GetCalibration(int index) = 0;
    // The index of the active channel window.
    virtual int GetActiveView() const = 0;

    // When a calibration sweep runs (the calibrator's CalSweepState is not
    // 0): asks it to stop (CalSweepState 2), hides the progress panel, beeps
    // and answers true. Otherwise answers false.
    virtual bool CancelRunningCalibration() = 0;
    // The main window's calibration sweep: sweeps the enabled channels until
    // each has its full averaging count, with the progress panel showing
    // caption unless quiet. True when it completed; false when it did not
    // start (another one runs), was cancelled or failed.
    virtual bool RunCalibrationSweep(const QString &caption, bool quiet) = 0;
    // The modal wait window: installs its own sweep-done callback, starts the
    // scanner and restarts it after each pass until every active channel has
    // its full averaging count (true; the callback is then cleared). False
    // on Cancel or Esc, when the instrument is lost, or when the power meter
    // of a power-meter sweep is not ready; the callback may then still be
    // the window's. The window stays hidden when asked or while the main
    // window is.
    virtual bool WaitExecute(const QString &caption, bool hidden) = 0;
    // A plain pause of the main thread between two service sweeps.
    virtual void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // The markers of the active channel window's active trace.
    virtual bool HasActiveMarker() const = 0;
    // Adds an ordinary marker (refused when the trace has all of them).
    virtual void AddMarker() = 0;
    // The channel frequency (MHz) at the active marker.
    virtual double ActiveMarkerFrequency() const = 0;
};
