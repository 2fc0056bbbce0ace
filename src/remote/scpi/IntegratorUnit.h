// The link to a second analyzer of the same family running this program,
// driven through its SCPI server. The link stays dormant here: nothing
// connects it, so every command to the peer does nothing and every caller
// that asks whether it is connected takes its local path. What it keeps
// are its settings (section "Integrator" of "Setup.dat"), its command log
// and its last error.
//
// Main thread only.

#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <utility>

class TIntegrator
{
public:
    static constexpr int MessageWidth = 64;

    // Reads the settings.
    TIntegrator();
    // Writes the settings and stops the link.
    ~TIntegrator();
    TIntegrator(const TIntegrator &) = delete;
    TIntegrator &operator=(const TIntegrator &) = delete;

    void ReadSettings();
    // Replaces the section; only values other than the defaults are
    // written, the non-empty init-script lines numbered 0, 1, 2 ... so
    // that the reader finds every one. Failures are ignored.
    void WriteSettings() const;

    bool IsConnected() const { return FConnected; }
    void Stop();
    void SendCommand(const QString &text);
    QString Query(const QString &text);
    void SetTimeout(int ms);
    void Pause();
    void Resume();

    // The command log: a text longer than MessageWidth characters is cut
    // and " ..." appended; empty texts are not logged.
    void AddMessage(const QString &text);
    // "code,\"text\"".
    QString LastErrorText() const;
    // A peer error queued as (code, message), and its handling: the oldest
    // is taken back as code and the first word of the message.
    void PushPeerError(int code, const QString &message);
    void OnPeerError();
    // A calibration through the peer; standard 0..6, else the abort
    // "Invalid argument in method Calibrate". Does nothing while dormant.
    void MeasureSystemCalStandard(int standard);
    void MeasureUserCalStandard(int standard, bool flag);

    QString ResourceName;
    int VisaTimeout = DefaultVisaTimeout;
    int VisaTermChar = DefaultTermChar;
    int ReplyTimeout = DefaultReplyTimeout;
    QStringList InitScript;
    QStringList Messages;
    int LastErrorCode = 0;
    QString LastError;
    bool Paused = false;
    std::function<void()> OnStateChange;
    std::function<void(int calibrationState)> OnError;

    static constexpr int DefaultVisaTimeout = 10000;
    static constexpr int DefaultTermChar = 10;
    static constexpr int DefaultReplyTimeout = 20;
    static QString DefaultResourceName();

private:
    bool FConnected = false;
    int FCalibrationState = 0;
    std::deque<std::pair<int, QString>> FPeerErrors;
};
