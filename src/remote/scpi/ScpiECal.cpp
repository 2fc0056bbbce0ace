// The electronic calibration module's commands: automatic orientation,
// port paths, characterization sets, one-port calibration and confidence
// check of a channel, the module's description, and the standards its
// ports present.
//
// Analyzer ports are 1..2 on the wire, module ports 1..the module's; the
// module takes both 0-based. Analyzer ports outside 1..2 report 220 before
// the module is asked anything.

#include "ScpiHandlers.h"

#include "Ecalunit.h"
#include "Exceptions.h"

using namespace ScpiHandlers;

namespace
{

using TH = TScpiHandler;

// Gives the handlers the global module object by reference and throws the execution error while
// there is none. They call it after reading their parameters, so bad input is dealt with before a
// missing module is noticed.
TECal &Module()
{
    if (!ECal)
        throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
    return *ECal;
}

// An analyzer port 1..2 read as unsigned, 0-based; 220 otherwise.
bool ReadAnalyzerPort(TDeviceFunctions &c, const ScpiParam &p, int &port)
{
    std::uint32_t n = 0;
    if (!ReadUnsigned(c, p, n))
        return false;
    // The range has to be checked before the subtraction below, as 0 would otherwise become port
    // -1.
    if (n < 1 || n > 2) {
        c.ReportError(ScpiCode::ParameterError);
        return false;
    }
    port = static_cast<int>(n) - 1;
    return true;
}

// Both tables are indexed by the position of the choice read from the command, so their order must
// stay in step with the choice lists.
constexpr const char *CharacterizationNames[] = {"CHAR0", "CHAR1", "CHAR2", "CHAR3", "CHAR4", "CHAR5"};
constexpr const char *StandardNames[] = {"OPEN", "SHOR", "LOAD", "LOAD2", "OPEN2"};

} // namespace

// Carries out one calibration module command. Wire port numbers are made 0-based on the way in and
// get their one back on the way out. A call that returns false becomes an execution error report,
// while an absent module leaves through the exception from Module.
void RunECal(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row, const TScpiCommand &command)
{
    const ScpiParam &p0 = command.Params[0];
    // Both parameters are bound for every command, including those that take none, so Params must
    // have at least two elements.
    const ScpiParam &p1 = command.Params[1];
    auto select = [&] { return c.SelectSuffixes(row, command.Suffixes); };

    switch (h) {
    case TH::ECalOrientation: {
        bool on = false;
        if (ReadBool(c, p0, on))
            Module().SetAutoOrientation(on);
        break;
    }
    case TH::ECalOrientationQ:
        c.AppendBool(Module().AutoOrientation());
        break;
    case TH::ECalOrient: {
        TECal &module = Module();
        // A successful run switches the automatic setting off; a failed one leaves it as it was
        // and reports the error.
        if (module.RunAutoOrientation(0, 0))
            module.SetAutoOrientation(false);
        else
            c.ReportError(ScpiCode::Execution);
        break;
    }
    case TH::ECalPath: {
        int port = 0;
        std::uint32_t modulePort = 0;
        // Both ports are read before the module is touched. The module port is cut to 64 and then
        // made 0-based: 3 is passed as 2, and 5000 as 63. The upper limit of the actual module is
        // not checked here.
        if (ReadAnalyzerPort(c, p0, port) && ReadUnsigned(c, p1, modulePort))
            Module().SetPortPath(port, static_cast<int>(std::min<std::uint32_t>(modulePort, 64)) - 1);
        break;
    }
    case TH::ECalPathQ: {
        int port = 0;
        if (ReadAnalyzerPort(c, p0, port))
            c.AppendInt(Module().GetPortPath(port) + 1);
        break;
    }
    case TH::ECalCharacterization: {
        int index = 0;
        if (ReadChoice(c, p0, index))
            Module().SetCharacterizationByName(ChoiceKeyword(CharacterizationNames, 6, index));
        break;
    }
    case TH::ECalCharacterizationQ:
        AnswerText(c, Module().GetCharacterizationName());
        break;
    case TH::ECalInformationQ: {
        const QString text = Module().GetInformation();
        // An empty description is replaced by a fixed text, so the client never receives an empty
        // string.
        c.AppendString(text.isEmpty() ? std::string("No Data") : text.toLatin1().toStdString());
        break;
    }
    case TH::ECalSolt1: {
        int port = 0;
        std::uint32_t n = 0;
        // The channel is selected before the port's range is tested, so when both are bad the
        // channel's failure comes first. ReadAnalyzerPort would test the range straight after
        // reading and reverse that order.
        if (!ReadUnsigned(c, p0, n) || !select())
            break;
        if (n < 1 || n > 2) {
            c.ReportError(ScpiCode::ParameterError);
            break;
        }
        port = static_cast<int>(n) - 1;
        if (!Module().CalibrateSolt1(c.Channel(), port, false, port))
            c.ReportError(ScpiCode::Execution);
        break;
    }
    case TH::ECalCheck:
        // The check runs only once the channel is selected; if the selection fails, no execution
        // error is added from here.
        if (select() && !Module().ConfidenceCheck(c.Channel(), 0, 0))
            c.ReportError(ScpiCode::Execution);
        break;
    case TH::ECalSolt2: {
        std::uint32_t a = 0, b = 0;
        if (ReadUnsigned(c, p0, a) && ReadUnsigned(c, p1, b))
            select();
        break;
    }
    case TH::ECalUserThru: {
        bool on = false;
        ReadBool(c, p0, on);
        break;
    }
    case TH::ECalUserThruQ:
        c.AppendBool(false);
        break;

    // ---- SYSTem:COMMunicate:ECAL ----
    case TH::ECalTemperatureQ: {
        double celsius = 0;
        // The reading is sent only if the module delivered one; otherwise the client gets an error
        // and no number.
        if (!Module().GetTemperature(celsius))
            c.ReportError(ScpiCode::Execution);
        else
            c.AppendReal(celsius);
        break;
    }
    case TH::ECalImpedance: {
        int port = 0;
        int index = 0;
        if (!ReadAnalyzerPort(c, p0, port) || !ReadChoice(c, p1, index))
            break;
        TECal &module = Module();
        // The standard is set on the module port that the path currently assigns to the analyzer
        // port. If analyzer port 1 is routed to module port 3, GetPortPath(0) gives 2 and the
        // standard goes to port 2, counted from 0. The query follows the same route, so changing
        // the path changes which port it describes.
        module.SetStandardByName(module.GetPortPath(port), ChoiceKeyword(StandardNames, 5, index));
        break;
    }
    case TH::ECalImpedanceQ: {
        int port = 0;
        if (!ReadAnalyzerPort(c, p0, port))
            break;
        TECal &module = Module();
        AnswerText(c, module.GetStandardName(module.GetPortPath(port)));
        break;
    }
    case TH::ECalThru: {
        std::uint32_t a = 0, b = 0;
        if (!ReadUnsigned(c, p0, a) || !ReadUnsigned(c, p1, b))
            break;
        // Both numbers are read before either is tested. Equal ports pass this check: 1 and 1
        // reach the module as 0 and 0.
        if (a < 1 || a > 2 || b < 1 || b > 2) {
            c.ReportError(ScpiCode::ParameterError);
            break;
        }
        Module().SetSwitchState(static_cast<int>(a) - 1, static_cast<int>(b) - 1);
        break;
    }
    default:
        c.ReportError(ScpiCode::Execution);
        break;
    }
}
