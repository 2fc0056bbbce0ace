#include "IntegratorUnit.h"

#include "Exceptions.h"
#include "FastIni.h"
#include "HomeFolder.h"

namespace
{

const QString Section = QStringLiteral("Integrator");

QString ScriptKey(int n)
{
    return QStringLiteral("InitScriptItem%1").arg(n);
}

void CheckStandard(int standard)
{
    if (standard < 0 || standard > 6)
        throw EAbort(QStringLiteral("Invalid argument in method Calibrate"));
}

} // namespace

QString TIntegrator::DefaultResourceName()
{
    return QStringLiteral("TCPIP0::127.0.0.1::5025::SOCKET");
}

TIntegrator::TIntegrator() : ResourceName(DefaultResourceName()), LastError(QStringLiteral("No Error"))
{
    ReadSettings();
}

TIntegrator::~TIntegrator()
{
    OnStateChange = nullptr;
    WriteSettings();
    Stop();
}

void TIntegrator::ReadSettings()
{
    try {
        const TFastIni ini(GetSettingsFileName());
        ResourceName = ini.ReadString(Section, QStringLiteral("ResourseName"), DefaultResourceName());
        VisaTimeout = ini.ReadInteger(Section, QStringLiteral("VisaTimeout"), DefaultVisaTimeout);
        VisaTermChar = ini.ReadInteger(Section, QStringLiteral("VisaTermChar"), DefaultTermChar) & 0xFF;
        ReplyTimeout = ini.ReadInteger(Section, QStringLiteral("ReplayTimeout"), DefaultReplyTimeout);
        InitScript.clear();
        for (int n = 0; ini.ValueExists(Section, ScriptKey(n)); ++n)
            InitScript.append(ini.ReadString(Section, ScriptKey(n), QString()));
    } catch (const std::exception &) {
        // Unreadable settings leave the defaults.
    }
}

void TIntegrator::WriteSettings() const
{
    try {
        TFastIni ini(GetSettingsFileName());
        ini.EraseSection(Section);
        if (ResourceName != DefaultResourceName())
            ini.WriteString(Section, QStringLiteral("ResourseName"), ResourceName);
        if (VisaTimeout != DefaultVisaTimeout)
            ini.WriteInteger(Section, QStringLiteral("VisaTimeout"), VisaTimeout);
        if (VisaTermChar != DefaultTermChar)
            ini.WriteInteger(Section, QStringLiteral("VisaTermChar"), VisaTermChar & 0xFF);
        if (ReplyTimeout != DefaultReplyTimeout)
            ini.WriteInteger(Section, QStringLiteral("ReplayTimeout"), ReplyTimeout);
        int n = 0;
        for (const QString &line : InitScript)
            if (!line.isEmpty())
                ini.WriteString(Section, ScriptKey(n++), line);
        ini.UpdateFile();
    } catch (const std::exception &) {
        // The settings are not worth a failure at exit.
    }
}

void TIntegrator::Stop()
{
    if (!FConnected)
        return;
    FConnected = false;
    Paused = false;
    if (OnStateChange)
        OnStateChange();
}

void TIntegrator::SendCommand(const QString &text)
{
    if (!FConnected || text.isEmpty())
        return;
    AddMessage(text);
}

QString TIntegrator::Query(const QString &text)
{
    if (!FConnected)
        return {};
    AddMessage(text);
    return {};
}

void TIntegrator::SetTimeout(int ms)
{
    if (FConnected)
        ReplyTimeout = ms;
}

void TIntegrator::Pause()
{
    if (FConnected)
        Paused = true;
}

void TIntegrator::Resume()
{
    if (FConnected)
        Paused = false;
}

void TIntegrator::AddMessage(const QString &text)
{
    if (text.isEmpty())
        return;
    Messages.append(text.size() > MessageWidth ? text.left(MessageWidth) + QStringLiteral(" ...")
                                               : text);
}

QString TIntegrator::LastErrorText() const
{
    return QStringLiteral("%1,\"%2\"").arg(LastErrorCode).arg(LastError);
}

void TIntegrator::PushPeerError(int code, const QString &message)
{
    FPeerErrors.emplace_back(code, message);
}

void TIntegrator::OnPeerError()
{
    if (FPeerErrors.empty())
        return;
    const auto [code, message] = FPeerErrors.front();
    FPeerErrors.pop_front();
    const QString popped = QStringLiteral("%1,\"%2\"").arg(code).arg(message);
    LastErrorCode = code;
    LastError = message.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    AddMessage(popped);
    if (OnError)
        OnError(FCalibrationState);
}

void TIntegrator::MeasureSystemCalStandard(int standard)
{
    CheckStandard(standard);
}

void TIntegrator::MeasureUserCalStandard(int standard, bool)
{
    CheckStandard(standard);
}
