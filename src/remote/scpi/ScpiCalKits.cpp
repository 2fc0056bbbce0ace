// The calibration kits by remote control: the active kit, its label, its
// reset, the model parameters of its four standards, and the system
// impedance. There is one kit store for the program: the channel suffix of
// these commands is checked and otherwise not used.
//
// The standards' model parameters cross the wire in the units of the kit
// editor (fF, pH and their frequency terms) and are kept in F and H.

#include "ScpiHandlers.h"

#include "CalKitsDM.h"
#include "Exceptions.h"

using namespace ScpiHandlers;

namespace
{

using TH = TScpiHandler;

TCalKitsModule &KitsModule()
{
    if (!CalKitsModule || !CalKitsModule->Kits)
        throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
    return *CalKitsModule;
}

TCalKit &ActiveKit()
{
    TCalKit *kit = KitsModule().Kits->ActiveKit();
    if (!kit)
        throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
    return *kit;
}

// The active kit for a query: one that holds the built-in values in place
// of the file the start refused is refused with that, as its calibrations
// are, so that no answer passes them off as the user's kit.
const TCalKit &QueriedKit()
{
    const TCalKit &kit = ActiveKit();
    kit.RequireOwnValues();
    return kit;
}

bool Select(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command)
{
    return c.SelectSuffixes(row, command.Suffixes);
}

// The channel, then the standard suffix (1 Short, 2 Open, 3 Load, 4 Thru);
// null after a reported failure.
TCalStd *SelectStandard(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command)
{
    if (!Select(c, row, command))
        return nullptr;
    const unsigned n = command.Suffixes[1];
    if (n < 1 || n > 4) {
        c.ReportError(ScpiCode::SuffixRange);
        return nullptr;
    }
    TCalKit &kit = ActiveKit();
    if (kit.Count() < static_cast<int>(n))
        throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
    return kit.Std(static_cast<int>(n) - 1);
}

// SelectStandard for a query (QueriedKit).
const TCalStd *QueriedStandard(TDeviceFunctions &c, const TScpiRow &row,
                               const TScpiCommand &command)
{
    const TCalStd *s = SelectStandard(c, row, command);
    if (s)
        QueriedKit();
    return s;
}

// A number parameter of a standard: its setter and its field, and the
// factor from the wire's unit to the stored one.
struct TStdNumber {
    TH Set;
    TH Query;
    void (TCalStd::*Setter)(double);
    double TCalStdValues::*Field;
    double Factor;
};

const TStdNumber StdNumbers[] = {
    {TH::StdC0, TH::StdC0Q, &TCalStd::SetC0, &TCalStdValues::C0, 1e-15},
    {TH::StdC1, TH::StdC1Q, &TCalStd::SetC1, &TCalStdValues::C1, 1e-27},
    {TH::StdC2, TH::StdC2Q, &TCalStd::SetC2, &TCalStdValues::C2, 1e-36},
    {TH::StdC3, TH::StdC3Q, &TCalStd::SetC3, &TCalStdValues::C3, 1e-45},
    {TH::StdL0, TH::StdL0Q, &TCalStd::SetL0, &TCalStdValues::L0, 1e-12},
    {TH::StdL1, TH::StdL1Q, &TCalStd::SetL1, &TCalStdValues::L1, 1e-24},
    {TH::StdL2, TH::StdL2Q, &TCalStd::SetL2, &TCalStdValues::L2, 1e-33},
    {TH::StdL3, TH::StdL3Q, &TCalStd::SetL3, &TCalStdValues::L3, 1e-42},
    {TH::StdDelay, TH::StdDelayQ, &TCalStd::SetOffsetDelay, &TCalStdValues::OffsetDelay, 1},
    {TH::StdLoss, TH::StdLossQ, &TCalStd::SetOffsetLoss, &TCalStdValues::OffsetLoss, 1},
    {TH::StdZ0, TH::StdZ0Q, &TCalStd::SetOffsetZ0, &TCalStdValues::OffsetZ0, 1},
    {TH::StdFmin, TH::StdFminQ, &TCalStd::SetFmin, &TCalStdValues::Fmin, 1},
    {TH::StdFmax, TH::StdFmaxQ, &TCalStd::SetFmax, &TCalStdValues::Fmax, 1},
    {TH::StdHWRatio, TH::StdHWRatioQ, &TCalStd::SetHWRatio, &TCalStdValues::HWRatio, 1},
};

// The type words of the choice (OPEN, SHORt, LOAD, THRU, NONE) as the
// store's keywords. NONE, the fifth, has none: a standard is never set to
// no type, nor to another type in its place.
constexpr const char *TypeKeywords[] = {"OPEN", "SHOR", "LOAD", "THRU"};
constexpr int NoneChoice = 4;

// A label is answered as it is; an empty one is no answer.
void AnswerLabel(TDeviceFunctions &c, const QString &label)
{
    if (label.isEmpty())
        c.ReportError(ScpiCode::QueryIgnored);
    else
        AnswerText(c, label);
}

// The fixed standard numbers of the ORDer queries.
int OrderOf(TH h)
{
    switch (h) {
    case TH::OrderShortQ:
        return 1;
    case TH::OrderOpenQ:
        return 2;
    case TH::OrderLoadQ:
        return 3;
    default:
        return 4;
    }
}

} // namespace

void RunCalKit(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row,
               const TScpiCommand &command)
{
    const ScpiParam &p0 = command.Params[0];

    for (const TStdNumber &n : StdNumbers) {
        if (h == n.Set) {
            double v = 0;
            if (!ReadPlainReal(c, p0, v))
                return;
            if (TCalStd *s = SelectStandard(c, row, command))
                (s->*n.Setter)(v * n.Factor);
            return;
        }
        if (h == n.Query) {
            if (const TCalStd *s = QueriedStandard(c, row, command))
                c.AppendReal(s->*n.Field / n.Factor);
            return;
        }
    }

    switch (h) {
    // ---- the active kit ----
    case TH::KitSelect: {
        std::uint32_t n = 0;
        if (!ReadUnsigned(c, p0, n) || !Select(c, row, command))
            break;
        TCalKits &kits = *KitsModule().Kits;
        // Only a kit that exists and has a name can be chosen; the client is
        // told when it asked for another.
        if (n < 1 || n > static_cast<std::uint32_t>(kits.Count()) ||
            kits.Kit(static_cast<int>(n) - 1)->Name.isEmpty()) {
            c.ReportError(ScpiCode::DataOutOfRange);
            break;
        }
        kits.SelectKit(static_cast<int>(n) - 1);
        break;
    }
    case TH::KitSelectQ:
        if (Select(c, row, command))
            c.AppendInt(KitsModule().Kits->ActiveKitIndex + 1);
        break;
    case TH::KitLabel: {
        std::string text;
        if (c.ReadString(p0, text) && Select(c, row, command))
            ActiveKit().SetName(QString::fromStdString(text));
        break;
    }
    case TH::KitLabelQ:
        if (Select(c, row, command))
            AnswerLabel(c, QueriedKit().Name);
        break;
    case TH::KitReset:
        if (Select(c, row, command))
            KitsModule().RestoreActiveKit();
        break;
    case TH::SystemZ0: {
        double v = 0;
        if (ReadPlainReal(c, p0, v))
            KitsModule().SetSystemZ0(v);
        break;
    }
    case TH::SystemZ0Q:
        c.AppendReal(KitsModule().SystemZ0);
        break;

    // ---- standard order, fixed ----
    case TH::OrderSet:
    case TH::OrderShortQ:
    case TH::OrderOpenQ:
    case TH::OrderLoadQ:
    case TH::OrderThruQ: {
        for (int k = 0; k < row.ParamCount; ++k) {
            std::uint32_t unused = 0;
            if (!ReadUnsigned(c, command.Params[k], unused))
                return;
        }
        if (Select(c, row, command) && h != TH::OrderSet)
            c.AppendInt(OrderOf(h));
        break;
    }

    // ---- standards ----
    case TH::StdMedia: {
        int index = 0;
        if (!ReadChoice(c, p0, index))
            break;
        if (TCalStd *s = SelectStandard(c, row, command))
            s->SetStdMedia(index == 1 ? smWaveguide : smCoaxial);
        break;
    }
    case TH::StdMediaQ:
        if (const TCalStd *s = QueriedStandard(c, row, command))
            AnswerText(c, s->StdMedia == smWaveguide ? QStringLiteral("WAVE")
                                                     : QStringLiteral("COAX"));
        break;
    case TH::StdType: {
        int index = 0;
        if (!ReadChoice(c, p0, index))
            break;
        // NONE gives the empty keyword, refused as an unknown one.
        if (TCalStd *s = SelectStandard(c, row, command))
            s->SetTypeByKeyword(ChoiceKeyword(TypeKeywords, NoneChoice, index));
        break;
    }
    case TH::StdTypeQ:
        if (const TCalStd *s = QueriedStandard(c, row, command))
            AnswerText(c, s->TypeKeyword());
        break;
    case TH::StdLabel: {
        std::string text;
        if (!c.ReadString(p0, text))
            break;
        // Replaced directly: a label is not part of the kit's model.
        if (TCalStd *s = SelectStandard(c, row, command))
            s->Name = QString::fromStdString(text);
        break;
    }
    case TH::StdLabelQ:
        if (const TCalStd *s = QueriedStandard(c, row, command))
            AnswerLabel(c, s->Name);
        break;
    case TH::StdArbitrary: {
        double v = 0;
        if (ReadPlainReal(c, p0, v))
            SelectStandard(c, row, command);
        break;
    }
    case TH::StdArbitraryQ:
        if (SelectStandard(c, row, command))
            c.AppendReal(0.0);
        break;
    default:
        c.ReportError(ScpiCode::Execution);
        break;
    }
}
