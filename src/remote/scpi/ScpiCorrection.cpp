// A channel's user calibration by remote control: the method, the standards
// measured or written, the error terms computed or written term by term, the
// whole calibration moved as its binary stream; and the factory side of the
// correction (switches, the factory calibration and power table as byte
// images, the EEPROM write).
//
// Ports are 1-based on the wire and 0-based in the calibration. Reflection
// standards belong to port 1; the thru is measured at receiver port 2 from
// source port 1.

#include "ScpiHandlers.h"

#include "Calibr.h"
#include "CalibratorDM.h"
#include "Exceptions.h"
#include "Measurement.h"
#include "Range.h"
#include "ScannerUnit.h"

#include <QBuffer>
#include <QByteArray>

using namespace ScpiHandlers;

namespace
{

using TH = TScpiHandler;

// The error-term names of the choice, in its order, and the supplied flag
// each sets.
enum : int { TermER = 0, TermED, TermES, TermET, TermEX, TermEL };
constexpr int SuppliedFlag[] = {csER, csED, csES, csET, csEX, csEL};

// Method codes and their names in answers.
QString MethodName(int code)
{
    static const char *const names[] = {"NONE", "RESPT", "RESPO", "RESPS", "SOLT1", "1PATH"};
    return code >= 1 && code <= 5 ? QLatin1String(names[code]) : QStringLiteral("NONE");
}

TCalibr &SelectedCalibration(const TDeviceFunctions &c)
{
    TCalibr *cal = c.Host().GetCalibration(c.Channel());
    if (!cal)
        throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
    return *cal;
}

// The row's unsigned parameters from the first, count of them.
bool ReadPorts(TDeviceFunctions &c, const TScpiCommand &command, int count, std::uint32_t *ports)
{
    for (int k = 0; k < count; ++k)
        if (!ReadUnsigned(c, command.Params[k], ports[k]))
            return false;
    return true;
}

bool Select(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command)
{
    return c.SelectSuffixes(row, command.Suffixes);
}

// Reflection standards are port 1's.
bool CheckPort1(TDeviceFunctions &c, std::uint32_t port)
{
    if (port == 1)
        return true;
    c.ReportError(ScpiCode::DataOutOfRange);
    return false;
}

// The thru: receiver port 2, a source port other than it; the calibration
// has ports 1 and 2 only.
bool CheckThru(TDeviceFunctions &c, std::uint32_t receiver, std::uint32_t source)
{
    if (receiver != 2) {
        c.ReportError(ScpiCode::DataOutOfRange);
        return false;
    }
    if (source == receiver) {
        c.ReportError(ScpiCode::ParameterError);
        return false;
    }
    if (source != 1) {
        c.ReportError(ScpiCode::DataOutOfRange);
        return false;
    }
    return true;
}

// Shape S or Q with one port: the port, the channel, the port-1 check.
bool BeginPort1(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command)
{
    std::uint32_t port = 0;
    return ReadPorts(c, command, 1, &port) && Select(c, row, command) && CheckPort1(c, port);
}

// Shape S or Q with receiver and source port and the thru check.
bool BeginThru(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command,
               std::uint32_t &receiver, std::uint32_t &source)
{
    std::uint32_t ports[2] = {};
    if (!ReadPorts(c, command, 2, ports) || !Select(c, row, command) ||
        !CheckThru(c, ports[0], ports[1]))
        return false;
    receiver = ports[0];
    source = ports[1];
    return true;
}

// The standard behind a data command: its number and the port slot it is
// kept for.
struct TStandardData {
    TH Set;
    TH Query;
    int Standard;
    bool Thru;
};

constexpr TStandardData StandardData[] = {
    {TH::DataOpen, TH::DataOpenQ, 2, false},  {TH::DataShort, TH::DataShortQ, 1, false},
    {TH::DataLoad, TH::DataLoadQ, 3, false},  {TH::DataThru, TH::DataThruQ, 0, true},
    {TH::DataMatch, TH::DataMatchQ, 6, true},
};

void WriteStandard(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command,
                   const TStandardData &d)
{
    std::uint32_t receiver = 1, source = 1;
    const bool checked =
        d.Thru ? BeginThru(c, row, command, receiver, source) : BeginPort1(c, row, command);
    if (!checked)
        return;
    TRange &range = SelectedRange(c);
    TCalibr &cal = SelectedCalibration(c);
    GetNumberListParameter(command.Params[d.Thru ? 2 : 1], c.Work1);
    const std::size_t n = c.Work1.size() / 2;
    if (n != static_cast<std::size_t>(range.PointCount())) {
        c.ReportError(ScpiCode::DataOutOfRange);
        return;
    }
    std::vector<TComplex> values(n);
    for (std::size_t k = 0; k < n; ++k)
        values[k] = {c.Work1[2 * k], c.Work1[2 * k + 1]};
    const int slot = static_cast<int>(receiver) - 1;
    if (!cal.SetStandardData(d.Standard, slot, values, range))
        c.ReportError(ScpiCode::DataOutOfRange);
}

void ReadStandard(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command,
                  const TStandardData &d)
{
    std::uint32_t receiver = 1, source = 1;
    const bool checked =
        d.Thru ? BeginThru(c, row, command, receiver, source) : BeginPort1(c, row, command);
    if (!checked)
        return;
    const TSxData &data = SelectedCalibration(c).Standards[d.Standard][receiver - 1];
    c.Work1.resize(2 * data.size());
    for (std::size_t k = 0; k < data.size(); ++k) {
        c.Work1[2 * k] = data[k].Re;
        c.Work1[2 * k + 1] = data[k].Im;
    }
    // An empty standard answers nothing: the connection reports the query
    // ignored.
    if (!data.empty())
        c.AppendDataBlock(c.Work1);
}

// "COEFficient": the term name, receiver and source port; the port rule of
// the name. Ports outside 1..2 address no port of the calibration.
bool BeginCoefficient(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command,
                      int &term, std::uint32_t &receiver, std::uint32_t &source)
{
    std::uint32_t ports[2] = {};
    if (!ReadChoice(c, command.Params[0], term) || !ReadUnsigned(c, command.Params[1], ports[0]) ||
        !ReadUnsigned(c, command.Params[2], ports[1]) || !Select(c, row, command))
        return false;
    receiver = ports[0];
    source = ports[1];
    if (receiver < 1 || receiver > 2 || source < 1 || source > 2) {
        c.ReportError(ScpiCode::DataOutOfRange);
        return false;
    }
    const bool reflection = term == TermER || term == TermED || term == TermES;
    if (reflection != (receiver == source)) {
        c.ReportError(ScpiCode::ParameterError);
        return false;
    }
    return true;
}

void WriteCoefficient(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command)
{
    int term = 0;
    std::uint32_t receiver = 1, source = 1;
    if (!BeginCoefficient(c, row, command, term, receiver, source))
        return;
    TRange &range = SelectedRange(c);
    TCalibr &cal = SelectedCalibration(c);
    GetNumberListParameter(command.Params[3], c.Work1);
    const std::size_t count =
        std::min(static_cast<std::size_t>(range.PointCount()), c.Work1.size() / 2);
    cal.Coefficients.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        ExItems &rec = cal.Coefficients[i];
        rec.Frequency = range.Point(static_cast<int>(i))->Frequency;
        const TComplex value{c.Work1[2 * i], c.Work1[2 * i + 1]};
        if (term == TermER || term == TermED || term == TermES)
            rec.Terms[term][source - 1] = value;
        else if (term == TermET)
            rec.Terms[3][receiver - 1] = value;
    }
    cal.CoefficientSupplied[static_cast<std::size_t>(SuppliedFlag[term])] = true;
}

// The terms in force come from the channel's points: whatever calibration
// is installed. A point without a correction record has the identity terms.
void ReadCoefficient(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command)
{
    int term = 0;
    std::uint32_t receiver = 1, source = 1;
    if (!BeginCoefficient(c, row, command, term, receiver, source))
        return;
    const TRange &range = SelectedRange(c);
    const int n = range.PointCount();
    const TCalRange *terms = range.UserCalibration.get();
    if (terms && terms->Count() != n)
        terms = nullptr;
    c.Work1.assign(2 * static_cast<std::size_t>(n), 0.0);
    if (term != TermEX && term != TermEL) {
        const std::size_t slot = (term == TermET ? receiver : source) - 1;
        for (int i = 0; i < n; ++i) {
            TComplex v = term == TermER || term == TermET ? TComplex{1, 0} : TComplex{0, 0};
            if (terms) {
                const TCalPoint &p = *terms->Point(i);
                v = term == TermER   ? p.ER[slot]
                    : term == TermED ? p.ED[slot]
                    : term == TermES ? p.ES[slot]
                                     : p.ET[slot];
            }
            c.Work1[2 * static_cast<std::size_t>(i)] = v.Re;
            c.Work1[2 * static_cast<std::size_t>(i) + 1] = v.Im;
        }
    }
    c.AppendRealList(c.Work1);
}

// The method commands: the port(s), then the method of one port slot.
// The enhanced response differs by branch, the same in every front end:
// measured standards give a full one-port at the source port (the
// computation has no one-path two-port from standards), written terms a
// one-path two-port on both ports, the receiver port ending selected.
void SetMethod(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command, TH h)
{
    int slot = 0, method = 0;
    if (h == TH::MethodEresponse || h == TH::CoefMethodEresponse || h == TH::MethodThru) {
        std::uint32_t receiver = 0, source = 0;
        if (!BeginThru(c, row, command, receiver, source))
            return;
        if (h == TH::CoefMethodEresponse) {
            SelectedCalibration(c).SetCoefficientMethod(static_cast<int>(source) - 1, 5);
            SelectedCalibration(c).SetCoefficientMethod(static_cast<int>(receiver) - 1, 5);
            return;
        }
        slot = h == TH::MethodThru ? static_cast<int>(receiver) - 1 : static_cast<int>(source) - 1;
        method = h == TH::MethodThru ? 1 : 4;
    } else {
        if (!BeginPort1(c, row, command))
            return;
        method = h == TH::MethodOpen ? 2 : h == TH::MethodShort ? 3 : 4;
    }
    SelectedCalibration(c).SetCoefficientMethod(slot, method);
}

// Measures a reflection standard on the selected channel. Nothing measured
// (another measurement runs, the sweep was cut or cancelled) fails.
void Acquire(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command, int standard)
{
    if (!BeginPort1(c, row, command))
        return;
    if (!CalibratorOf().Calibrate(c.Channel(), standard, true))
        c.ReportError(ScpiCode::Execution);
}

void CollectionSave(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command)
{
    if (!Select(c, row, command))
        return;
    TCalibr &cal = SelectedCalibration(c);
    const int port = cal.SelectedPort == 1 ? 1 : 0;
    // A method that computes nothing (missing standards, none chosen,
    // standards that measured alike) keeps the calibration in force and the
    // method for another try.
    QString refusal;
    if (!cal.ComputeErrorTerms(cal.Method[port], false, &refusal)) {
        c.ReportError(ScpiCode::Execution, refusal.toStdString());
        return;
    }
    cal.SetCoefficientMethod(port, 0);
}

// The byte images. The query answers the writer's bytes; a written image
// the reader refuses changes nothing and fails.
void AnswerBytes(TDeviceFunctions &c, const QByteArray &bytes)
{
    std::vector<std::uint8_t> list(bytes.begin(), bytes.end());
    c.AppendByteList(list);
}

bool ReadImage(TDeviceFunctions &c, const TScpiCommand &command, QByteArray &bytes)
{
    std::uint32_t unused = 0;
    if (!ReadUnsigned(c, command.Params[0], unused))
        return false;
    std::vector<std::uint8_t> list;
    GetByteListParameter(command.Params[1], list);
    bytes = QByteArray(reinterpret_cast<const char *>(list.data()),
                       static_cast<qsizetype>(list.size()));
    return true;
}

void WriteCalibrationImage(TDeviceFunctions &c, TCalibr &cal, const QByteArray &bytes)
{
    if (!cal.ReadFromStream(bytes))
        c.ReportError(ScpiCode::ParameterError);
}

void AnswerCalibrationImage(TDeviceFunctions &c, TCalibr &cal)
{
    QByteArray bytes;
    cal.WriteToStream(bytes);
    AnswerBytes(c, bytes);
}

void SaveFactoryCalibration(TDeviceFunctions &c)
{
    TCalibrator &calibrator = CalibratorOf();
    if (calibrator.IsFactoryCalibrationEmpty(calibrator.FactoryPowerMode())) {
        c.ReportError(ScpiCode::Execution);
        return;
    }
    TScanner *scanner = c.Host().Scanner();
    if (scanner)
        scanner->Stop();
    const bool written = calibrator.SaveFactoryCalibration();
    if (scanner)
        scanner->Start(0);
    if (!written)
        c.ReportError(ScpiCode::Execution);
}

} // namespace

void RunCorrection(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row,
                   const TScpiCommand &command)
{
    const ScpiParam &p0 = command.Params[0];

    for (const TStandardData &d : StandardData) {
        if (h == d.Set) {
            WriteStandard(c, row, command, d);
            return;
        }
        if (h == d.Query) {
            ReadStandard(c, row, command, d);
            return;
        }
    }

    switch (h) {
    // ---- user correction ----
    case TH::UserCorr: {
        bool on = false;
        if (ReadBool(c, p0, on) && Select(c, row, command))
            CalibratorOf().SetUserCorrectionDisabled(!on);
        break;
    }
    case TH::UserCorrQ:
        // On while a correction is in force on the channel: the switch is
        // on and the channel holds a calibration. A channel without one
        // measures raw, and saying 1 there would pass its data for
        // corrected.
        if (Select(c, row, command))
            c.AppendBool(!CalibratorOf().UserCorrectionDisabled &&
                         SelectedCalibration(c).GetCalRange() != nullptr);
        break;
    case TH::CorrClear:
        if (Select(c, row, command))
            c.Host().ClearCorrection(c.Channel());
        break;
    case TH::CorrTypeQ: {
        TMeasurement *trace = SelectTrace(c, row, command);
        if (!trace)
            break;
        const int receiver = trace->IsPort2Receiver() ? 2 : 1;
        const int source = trace->IsPort2Source() ? 2 : 1;
        const QString name = CalibratorOf().UserCorrectionDisabled
                                 ? QStringLiteral("NONE")
                                 : MethodName(SelectedCalibration(c).CorrType[source - 1]);
        AnswerText(c, QStringLiteral("%1,%2,%3").arg(name).arg(receiver).arg(source));
        break;
    }

    // ---- standards ----
    case TH::AcqOpen:
        Acquire(c, row, command, 2);
        break;
    case TH::AcqShort:
        Acquire(c, row, command, 1);
        break;
    case TH::AcqLoad:
        Acquire(c, row, command, 3);
        break;
    case TH::CollClear:
        if (Select(c, row, command))
            SelectedCalibration(c).ClearStandards();
        break;
    case TH::InertPorts:
    case TH::InertUnsigned: {
        std::uint32_t ports[4] = {};
        if (ReadPorts(c, command, row.ParamCount, ports))
            Select(c, row, command);
        break;
    }

    // ---- methods and computation ----
    case TH::MethodOpen:
    case TH::MethodShort:
    case TH::MethodSolt1:
    case TH::MethodEresponse:
    case TH::CoefMethodEresponse:
    case TH::MethodThru:
        SetMethod(c, row, command, h);
        break;
    case TH::MethodTypeQ:
        if (Select(c, row, command)) {
            const TCalibr &cal = SelectedCalibration(c);
            AnswerText(c, MethodName(cal.Method[cal.SelectedPort == 1 ? 1 : 0]));
        }
        break;
    case TH::CollSave:
        CollectionSave(c, row, command);
        break;

    // ---- error terms and the calibration stream ----
    case TH::Coefficient:
        WriteCoefficient(c, row, command);
        break;
    case TH::CoefficientQ:
        ReadCoefficient(c, row, command);
        break;
    case TH::CoefSave:
        if (Select(c, row, command))
            SelectedCalibration(c).ApplyCoefficients();
        break;
    case TH::CalData: {
        QByteArray bytes;
        if (ReadImage(c, command, bytes) && Select(c, row, command))
            WriteCalibrationImage(c, SelectedCalibration(c), bytes);
        break;
    }
    case TH::CalDataQ: {
        std::uint32_t unused = 0;
        if (ReadUnsigned(c, p0, unused) && Select(c, row, command))
            AnswerCalibrationImage(c, SelectedCalibration(c));
        break;
    }

    // ---- factory correction ----
    case TH::SysCorr: {
        bool on = false;
        if (ReadBool(c, p0, on))
            CalibratorOf().SetFactoryCorrectionDisabled(!on);
        break;
    }
    case TH::SysCorrQ:
        c.AppendBool(!CalibratorOf().FactoryCorrectionDisabled);
        break;
    case TH::SysReceiver: {
        bool on = false;
        if (ReadBool(c, p0, on))
            CalibratorOf().SetReceiverCorrectionDisabled(!on);
        break;
    }
    case TH::SysReceiverQ:
        c.AppendBool(!CalibratorOf().IsReceiverCorrectionDisabled());
        break;
    case TH::SysSave:
        SaveFactoryCalibration(c);
        break;
    case TH::FactoryData: {
        QByteArray bytes;
        if (ReadImage(c, command, bytes))
            WriteCalibrationImage(c, *CalibratorOf().GetFactoryCalibr(), bytes);
        break;
    }
    case TH::FactoryDataQ: {
        std::uint32_t unused = 0;
        if (ReadUnsigned(c, p0, unused))
            AnswerCalibrationImage(c, *CalibratorOf().GetFactoryCalibr());
        break;
    }
    case TH::PowerData: {
        QByteArray bytes;
        if (!ReadImage(c, command, bytes))
            break;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        if (!CalibratorOf().ReadPowerTable(buffer))
            c.ReportError(ScpiCode::ParameterError);
        break;
    }
    case TH::PowerDataQ: {
        std::uint32_t unused = 0;
        if (!ReadUnsigned(c, p0, unused))
            break;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        CalibratorOf().WritePowerTable(buffer);
        buffer.close();
        AnswerBytes(c, bytes);
        break;
    }

    // Accepted vocabulary that does nothing at all.
    case TH::Nothing:
    case TH::NothingQ:
        break;
    default:
        c.ReportError(ScpiCode::Execution);
        break;
    }
}
