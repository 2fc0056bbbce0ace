// The trace object: construction, the setters of its own settings with their
// keyword maps, the end of a sweep and the state keys.

#include "Measurement.h"

#include "ChannelRules.h"
#include "ChannelServices.h"
#include "DeviceDM.h"
#include "Exceptions.h"
#include "FastIni.h"
#include "Formats.h"
#include "LimitLine.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "MemoryList.h"
#include "SettingsWriters.h"
#include "TraceServices.h"
#include "UnreadValues.h"

#include <algorithm>
#include <cmath>

namespace
{

// Without a device there are no absolute receivers.
bool HasAbsoluteMeasurements()
{
    return Device && Device->HasAbsoluteMeasurements();
}

// MeasNone is ruled out on its own, besides the range check: SetMeasMode ignores it, and
// LoadFromIni turns it into S11.
bool IsKnownMeasMode(int mode)
{
    return mode >= MeasS11 && mode <= MeasS22 && mode != MeasNone;
}

// A text selects a keyword when it begins with it, letters in any case; a
// text shorter than the keyword matches nothing.
bool MatchesKeyword(const QString &text, const char *keyword)
{
    return text.startsWith(QLatin1String(keyword), Qt::CaseInsensitive);
}

} // namespace

// FRange is fetched through FWindow, so FWindow has to be declared before FRange in the class:
// members are initialised in the order of their declaration, not in the order written here.
TMeasurement::TMeasurement(TMeasureList *list, int format, int parameter)
    : TFContainer(list), FList(list), FWindow(list->Window()), FRange(FWindow->GetRange())
{
    // The child objects and the working arrays are created before the parameter is set, so that
    // they exist when SetMeasMode recalculates. The format is stored directly, without SetFormat's
    // range check, so the caller passes a number within 0..FormatCount - 1.
    Formats = TFObject::Create<TFormatList>(this);
    TraceFormat = format;
    LimitLine = TFObject::Create<TLimitLine>(this, this);
    RippleLine = TFObject::Create<TRippleLine>(this, this);
    Markers = TFObject::Create<TMarkerList>(this);
    Memories = TFObject::Create<TMemoryList>(this, this);
    ResizeWorkingArrays(static_cast<std::size_t>(PointCount()));
    // The parameter goes through the setter, so a refused one leaves S11.
    MeasMode = MeasS11;
    // S11, Power and a refused receiver end in the setter without further effect. Another
    // parameter makes it recalculate, update the power-meter mode and fire the change event while
    // the trace is still under construction.
    SetMeasMode(parameter);
}

// Without a range the count is 0, which leaves the working arrays empty.
int TMeasurement::PointCount() const
{
    return FRange ? FRange->PointCount() : 0;
}

void TMeasurement::RequestRepaint() const
{
    FWindow->RequestRepaint();
}

void TMeasurement::FireChange()
{
    FWindow->FireChange(this);
}

// For settings that alter the drawing or a test but not the trace data; setters that alter the
// data call Recalculate instead.
void TMeasurement::Changed()
{
    RequestRepaint();
    FireChange();
}

// Keeps the five stages at one common length. Growing from 201 to 401 points keeps the first 201
// values and adds 200 zeros; shrinking drops the tail.
void TMeasurement::ResizeWorkingArrays(std::size_t n)
{
    for (std::vector<TComplex> *a : {&Stage1, &TimeDomain, &Formatted, &Processed, &HoldBuffer})
        a->resize(n, TComplex{0, 0});
}

// ---- measured parameter ----

void TMeasurement::SetMeasMode(int mode)
{
    // Power is measured by the power-meter sweep of its own page, never
    // chosen as a trace parameter here.
    if (mode == MeasPower)
        mode = MeasS11;
    if (!IsKnownMeasMode(mode))
        return;
    // A receiver the device cannot measure is refused silently and the old parameter stays.
    // LoadFromIni does not pass through here, so a stored state can still hold one.
    if ((mode == MeasA || mode == MeasB || mode == MeasR) && !HasAbsoluteMeasurements())
        return;
    if (mode == MeasMode)
        return;
    MeasMode = mode;
    Recalculate();
    // Needs the new MeasMode in place, because HasPowerTrace looks at every trace. A trace that
    // was loaded with Power and now leaves it turns the mode off only if no other trace measures
    // Power.
    FRange->SetPowerMeterMode(FList->HasPowerTrace());
    FireChange();
}

QString TMeasurement::GetMeasModeName() const
{
    switch (MeasMode) {
    case MeasS11:
        // With the RF off there is no ratio to show, so an S11 trace carries the same name as
        // receiver A. The keyword below stays "S11" in that case.
        return SweepRFOff() ? QStringLiteral("Abs A") : QStringLiteral("S11");
    case MeasS21:
        return QStringLiteral("S21");
    case MeasA:
        return QStringLiteral("Abs A");
    case MeasPower:
        return QStringLiteral("Power");
    case MeasR:
        return QStringLiteral("Abs R");
    case MeasS12:
        return QStringLiteral("S12");
    case MeasS22:
        return QStringLiteral("S22");
    default:
        return {};
    }
}

QString TMeasurement::GetMeasModeKeyword() const
{
    switch (MeasMode) {
    case MeasS11:
        return QStringLiteral("S11");
    case MeasS21:
        return QStringLiteral("S21");
    case MeasA:
        return QStringLiteral("A");
    case MeasB:
        return QStringLiteral("B");
    case MeasPower:
        return QStringLiteral("POW");
    case MeasR:
        return QStringLiteral("R");
    case MeasS12:
        return QStringLiteral("S12");
    case MeasS22:
        return QStringLiteral("S22");
    default:
        return {};
    }
}

// The text must match a keyword exactly, case included: matching by beginning, as MatchesKeyword
// does, would let any text starting with A, B or R pick a receiver. An unknown text is ignored
// without an exception, and "POW" ends as S11, because SetMeasMode replaces Power.
void TMeasurement::SetMeasModeByKeyword(const QString &text)
{
    static const std::pair<const char *, int> keywords[] = {
        {"S11", MeasS11}, {"S21", MeasS21}, {"S12", MeasS12}, {"S22", MeasS22},
        {"A", MeasA},     {"B", MeasB},     {"R", MeasR},     {"POW", MeasPower}};
    for (const auto &[keyword, code] : keywords) {
        if (text == QLatin1String(keyword)) {
            SetMeasMode(code);
            return;
        }
    }
}

// The first digit of an S-parameter is the receiving port and the second the source port: S21 is
// received at port 2 from port 1, S12 the other way round, and S22 uses port 2 for both.
bool TMeasurement::IsPort2Receiver() const
{
    return MeasMode == MeasS21 || MeasMode == MeasB || MeasMode == MeasS22;
}

bool TMeasurement::IsPort2Source() const
{
    return MeasMode == MeasS12 || MeasMode == MeasS22;
}

// ---- format, display, conversion ----

void TMeasurement::SetFormat(int format)
{
    // The upper check matters because the number later selects a TFormat and a table row. Setting
    // the current format again costs no recalculation and fires no event.
    if (format < 0 || format >= FormatCount || format == TraceFormat)
        return;
    TraceFormat = format;
    Recalculate();
    FireChange();
}

void TMeasurement::SetTraceDisplay(int display)
{
    // Relies on the display codes being consecutive from DisplayData to DisplayOff.
    if (display < DisplayData || display > DisplayOff)
        return;
    // Memory is shown only while there is one.
    if ((display == DisplayMemory || display == DisplayDataMemory) && Memories->Count() == 0)
        return;
    if (display == TraceDisplay)
        return;
    TraceDisplay = display;
    FireChange();
}

void TMeasurement::SetConversion(bool on)
{
    if (on == ConversionOn)
        return;
    ConversionOn = on;
    Recalculate();
    FireChange();
}

void TMeasurement::SetConversionType(int type)
{
    // Any number is kept: one other than 0..3 converts nothing.
    if (type == ConversionType)
        return;
    ConversionType = type;
    Recalculate();
    FireChange();
}

// Empty while conversion is off, for parameters other than the four S-parameters and for an
// unknown type. Impedance and admittance depend on the parameter: type ConvImpedance reads "Zr" on
// S11 but "Zt" on S21, while the inverse and the conjugate have one name for both.
QString TMeasurement::GetConversionName() const
{
    if (!ConversionOn)
        return {};
    const bool reflection = MeasMode == MeasS11 || MeasMode == MeasS22;
    const bool transmission = MeasMode == MeasS21 || MeasMode == MeasS12;
    if (!reflection && !transmission)
        return {};
    switch (ConversionType) {
    case ConvImpedance:
        return reflection ? QStringLiteral("Zr") : QStringLiteral("Zt");
    case ConvAdmittance:
        return reflection ? QStringLiteral("Yr") : QStringLiteral("Yt");
    case ConvInverse:
        return QStringLiteral("1/S");
    case ConvConjugate:
        return QStringLiteral("Conj");
    default:
        return {};
    }
}

// Unlike the name, the keyword is given even while conversion is off, so the chosen type can be
// asked for beforehand.
QString TMeasurement::GetConversionKeyword() const
{
    if (MeasMode != MeasS11 && MeasMode != MeasS21 && MeasMode != MeasS12 && MeasMode != MeasS22)
        return {};
    static const char *const keywords[] = {"IMP", "ADM", "INV", "CONJ"};
    // The setter and the loader keep any number as the type, so it has to be checked before it
    // indexes the table.
    if (ConversionType < 0 || ConversionType > 3)
        return {};
    return QLatin1String(keywords[ConversionType]);
}

// The position in the table is the type number, so this table and the one in GetConversionKeyword
// must keep the same order. Only the type changes; ConversionOn stays as it is. A text that
// matches nothing raises EAbort.
void TMeasurement::SetConversionByKeyword(const QString &text)
{
    static const char *const keywords[] = {"IMP", "ADM", "INV", "CONJ"};
    for (int k = 0; k < 4; ++k) {
        if (MatchesKeyword(text, keywords[k])) {
            SetConversionType(k);
            return;
        }
    }
    throw EAbort(QStringLiteral("Invalid conversion specifier"), 217);
}

void TMeasurement::SetPhaseOffset(double degrees)
{
    // NaN needs its own test: it equals nothing, so a comparison with the old value could not hold
    // it back, and it would spread through the recalculated trace.
    if (std::isnan(degrees) || SameValue(degrees, PhaseOffset))
        return;
    PhaseOffset = degrees;
    Recalculate();
    FireChange();
}

void TMeasurement::SetElectricalDelay(double seconds)
{
    if (std::isnan(seconds))
        return;
    // Limiting comes before the comparison, so asking for 50 s when the delay is already 10 s
    // gives 10 - 10 = 0 and changes nothing. Differences up to 1e-15 s count as equal.
    seconds = EnsureRange(seconds, -10.0, 10.0);
    if (std::fabs(seconds - ElectricalDelay) <= 1e-15)
        return;
    ElectricalDelay = seconds;
    Recalculate();
    FireChange();
}

// The transform takes evenly spaced frequencies, which a linear sweep over a non-zero span
// provides; FOMState has to be off as well.
bool TMeasurement::TimeDomainAllowed() const
{
    return FRange->SweepMode == SweepLin && !FRange->FOMState && !SameValue(FRange->Span(), 0.0);
}

void TMeasurement::SetTransformEnabled(bool on)
{
    // A refused request counts as a request to switch off: if the transform is on while the sweep
    // no longer allows it, asking for it again turns it off, with the recalculation and the event
    // that belong to that.
    if (on && !TimeDomainAllowed())
        on = false;
    if (on == EnableTransform)
        return;
    EnableTransform = on;
    // The stimulus axis changes between frequency and time; the markers keep
    // their fractional positions on it.
    Markers->SaveRelativePositions();
    Recalculate();
    Markers->RestoreRelativePositions();
    FireChange();
}

// The type enters the data only through the transform or the gate, so with both off the trace is
// not recalculated; the new value is kept for when one of them is switched on. The event is fired
// either way.
void TMeasurement::SetReflectionType(int type)
{
    if (type < 0 || type > 1 || type == ReflectionType)
        return;
    ReflectionType = type;
    if (EnableTransform || EnableGating)
        Recalculate();
    FireChange();
}

QString TMeasurement::GetReflectionTypeKeyword() const
{
    switch (ReflectionType) {
    case 0:
        // The setter compares with "RTR" alone, so it accepts this longer form as well as the
        // short one.
        return QStringLiteral("RTRip");
    case 1:
        return QStringLiteral("OWAY");
    default:
        return {};
    }
}

void TMeasurement::SetReflectionTypeByKeyword(const QString &text)
{
    if (MatchesKeyword(text, "RTR"))
        SetReflectionType(0);
    else if (MatchesKeyword(text, "OWAY"))
        SetReflectionType(1);
    else
        throw EAbort(QStringLiteral("Invalid Reflection Type specifier"), 219);
}

// ResponseType holds two settings in one number: 0 is band-pass, 1 low-pass impulse and 2 low-pass
// step. From 2, "LPAS" changes nothing, while "BPAS" followed by "LPAS" asks for 0 and then 1, so
// the step is not remembered. Other texts are ignored.
void TMeasurement::SetTransformTypeByKeyword(const QString &text)
{
    if (MatchesKeyword(text, "BPAS"))
        SetResponseType(0);
    else if (MatchesKeyword(text, "LPAS") && ResponseType == 0)
        SetResponseType(1); // a low-pass step stays a step
}

// Together with GetStimulusTypeKeyword this splits ResponseType again: 0 gives BPAS and IMP, 1
// gives LPAS and IMP, 2 gives LPAS and STEP.
QString TMeasurement::GetTransformTypeKeyword() const
{
    return ResponseType == 0 ? QStringLiteral("BPAS") : QStringLiteral("LPAS");
}

// The other half of ResponseType. A step exists only as low-pass, so "STEP" on a band-pass trace
// asks for low-pass as well, and a later "IMP" leads to 1, not back to 0.
void TMeasurement::SetStimulusTypeByKeyword(const QString &text)
{
    if (MatchesKeyword(text, "STEP"))
        SetResponseType(2);
    else if (MatchesKeyword(text, "IMP") && ResponseType == 2)
        SetResponseType(1); // band-pass stays band-pass
}

QString TMeasurement::GetStimulusTypeKeyword() const
{
    return ResponseType == 2 ? QStringLiteral("STEP") : QStringLiteral("IMP");
}

void TMeasurement::SetMetricSystem(int system)
{
    if (system < 0 || system > 2 || system == MetricSystem)
        return;
    // Stored before the loop, because FractionToStimulus is not given the unit and has to find the
    // new one here. The data are not recalculated, since only the axis changes.
    MetricSystem = system;
    // The distance axis changed its unit: every marker keeps its fraction.
    for (int k = 0; k < Markers->Count(); ++k) {
        TMarker *marker = Markers->GetItem(k);
        marker->SetArgument(FractionToStimulus(marker->RelativeX));
    }
    Changed();
}

QString TMeasurement::GetMetricSystemKeyword() const
{
    static const char *const keywords[] = {"SEC", "MET", "FEET"};
    if (MetricSystem < 0 || MetricSystem > 2)
        return {};
    return QLatin1String(keywords[MetricSystem]);
}

// The position in the table is the unit number, as in the getter: "METERS" selects 1, while "FT"
// matches nothing and raises EAbort.
void TMeasurement::SetMetricSystemByKeyword(const QString &text)
{
    static const char *const keywords[] = {"SEC", "MET", "FEET"};
    for (int k = 0; k < 3; ++k) {
        if (MatchesKeyword(text, keywords[k])) {
            SetMetricSystem(k);
            return;
        }
    }
    throw EAbort(QStringLiteral("Illegal parameter value"), 224);
}

// ---- tests ----

void TMeasurement::SetLimitTest(bool on)
{
    if (on == LimitTest)
        return;
    LimitTest = on;
    // The test runs on the data at hand, so its result does not have to wait for the end of the
    // next sweep. Switching off leaves the line's last result alone.
    if (on)
        LimitLine->Evaluate();
    Changed();
}

// Affects the drawing only: the test runs whenever LimitTest is on, whether or not its lines are
// shown.
void TMeasurement::SetShowLimit(bool on)
{
    if (on == ShowLimit)
        return;
    ShowLimit = on;
    Changed();
}

void TMeasurement::SetShowFailSign(bool on)
{
    if (on == ShowFailSign)
        return;
    ShowFailSign = on;
    Changed();
}

void TMeasurement::SetRippleTest(bool on)
{
    if (on == RippleTest)
        return;
    RippleTest = on;
    // As with the limit test, the first result comes from the present data.
    if (on)
        RippleLine->Evaluate();
    Changed();
}

void TMeasurement::SetShowRippleLimit(bool on)
{
    if (on == ShowRippleLimit)
        return;
    ShowRippleLimit = on;
    Changed();
}

void TMeasurement::SetShowRippleFailSign(bool on)
{
    if (on == ShowRippleFailSign)
        return;
    ShowRippleFailSign = on;
    Changed();
}

// ---- sweep end ----

void TMeasurement::EndOfSweep()
{
    // The time-domain stage is completed first, because the markers and both tests evaluate the
    // finished trace; run earlier, they would describe data that this call still changes.
    CompleteTimeDomain();
    HoldRestart = false;
    Markers->UpdateAll();
    if (LimitTest)
        LimitLine->Evaluate();
    if (RippleTest)
        RippleLine->Evaluate();
    NewData.SweepComplete = 1;
    // The sweep ended without new points, so an index left from an earlier batch is cleared.
    if (NewData.NewPointCount == 0)
        NewData.FirstNewPoint = 0;
}

// The evaluation part of EndOfSweep by itself: it completes no time-domain stage and leaves
// HoldRestart and NewData alone, so it can run in the middle of a sweep.
void TMeasurement::EvaluateMarkersAndTests()
{
    Markers->UpdateAll();
    if (LimitTest)
        LimitLine->Evaluate();
    if (RippleTest)
        RippleLine->Evaluate();
}

// ---- state ----

void TMeasurement::SaveToIni(TCustomIniFile &ini, const QString &section) const
{
    auto writeInt = [&](const char *key, int value, int def) {
        WriteIntegerIfChanged(ini, section, QLatin1String(key), value, def);
    };
    auto writeBool = [&](const char *key, bool value, bool def) {
        WriteBoolIfChanged(ini, section, QLatin1String(key), value, def);
    };
    auto writeFloat = [&](const char *key, double value, double def) {
        WriteFloatIfChanged(ini, section, QLatin1String(key), value, def);
    };
    // Each default here must equal the one LoadFromIni uses for the same key; otherwise a value
    // left out as unchanged would come back as a different one.
    writeInt("TraceFormat", TraceFormat, 0);
    writeBool("EnableGating", EnableGating, false);
    writeFloat("GatingStart", GatingStart, -1e-8);
    writeFloat("GatingStop", GatingStop, 1e-8);
    writeInt("GatingType", GatingType, 0);
    writeInt("GatingShape", GatingShape, 1);
    writeBool("EnableTransform", EnableTransform, false);
    writeFloat("TransformStart", TransformStart, -1e-8);
    writeFloat("TransformStop", TransformStop, 1e-8);
    writeInt("ResponseType", ResponseType, 0);
    writeFloat("Beta", Beta, 6.0);
    writeInt("ReflectionType", ReflectionType, 0);
    writeBool("TimeCenterPriority", TimeCenterPriority, false);
    writeBool("GatingCenterPriority", GatingCenterPriority, false);
    writeBool("ConversionOn", ConversionOn, false);
    writeInt("ConversionType", ConversionType, 0);
    writeInt("MeasMode", MeasMode, 0);
    writeFloat("PhaseOffset", PhaseOffset, 0);
    writeFloat("ElectricalDelay", ElectricalDelay, 0);
    writeFloat("SmoAperture", SmoAperture, 1.0);
    writeBool("Smoothing", Smoothing, false);
    writeInt("HoldType", HoldType, 0);
    writeInt("MetricSystem", MetricSystem, 0);
    for (int i = 0; i < FormatCount; ++i) {
        const TFormat *f = Formats->GetItem(i);
        const QString n = QString::number(i);
        // The defaults differ by format, so they come from the format object. The format number
        // ends the key: the scale of format 4 is stored as "ScaleDiv4".
        WriteIntegerIfChanged(ini, section, QStringLiteral("RefPosition") + n, f->RefPosition,
                              f->DefaultRefPosition);
        WriteFloatIfChanged(ini, section, QStringLiteral("ScaleDiv") + n, f->ScaleDiv,
                            f->DefaultScaleDiv);
        WriteFloatIfChanged(ini, section, QStringLiteral("RefValue") + n, f->RefValue,
                            f->DefaultRefValue);
    }
    Markers->Save(ini, section);
    Memories->SaveToIni(ini, section);
    writeInt("TraceDisplay", TraceDisplay, 0);
    writeInt("DataMath", DataMath, MathNorm);
    writeBool("LimitTest", LimitTest, false);
    writeBool("ShowLimit", ShowLimit, false);
    writeBool("ShowFailSign", ShowFailSign, false);
    LimitLine->Save(ini, section);
    writeBool("RippleTest", RippleTest, false);
    writeBool("ShowRippleLimit", ShowRippleLimit, false);
    writeBool("ShowRippleFailSign", ShowRippleFailSign, false);
    RippleLine->Save(ini, section);
}

void TMeasurement::LoadFromIni(const TCustomIniFile &ini, const QString &section)
{
    // A state file comes from outside: every value is pulled into the range
    // its setter keeps, and a code the program does not know or a number
    // that is not finite takes the key's default, so no later stage indexes
    // a table with it or loops on it.
    auto readInt = [&](const char *key, int def, int lo, int hi) {
        const int v = ini.ReadInteger(section, QLatin1String(key), def);
        // An integer out of range takes the default and is not moved to the nearest limit: a
        // stored GatingShape of 7 loads as 1, not as 3.
        return v >= lo && v <= hi ? v : def;
    };
    auto readBool = [&](const char *key, bool def) {
        return ini.ReadBool(section, QLatin1String(key), def);
    };
    auto readFloat = [&](const char *key, double def) {
        const double v = ini.ReadFloat(section, QLatin1String(key), def);
        return std::isfinite(v) ? v : def;
    };

    // Read without a range check, since the switch below still needs the old numbers beyond the
    // present formats.
    const int storedFormat = ini.ReadInteger(section, QStringLiteral("TraceFormat"), 0);
    ConversionOn = readBool("ConversionOn", false);
    // Any number is accepted, as in SetConversionType; an unknown one converts nothing.
    ConversionType = ini.ReadInteger(section, QStringLiteral("ConversionType"), 0);
    {
        // Power and receivers the model cannot measure load as stored.
        const int mode = ini.ReadInteger(section, QStringLiteral("MeasMode"), 0);
        // Assigned directly rather than through SetMeasMode, which would turn Power into S11,
        // refuse receivers and fire events during loading.
        MeasMode = IsKnownMeasMode(mode) ? mode : MeasS11;
    }
    EnableGating = readBool("EnableGating", false);
    GatingStart = readFloat("GatingStart", -1e-8);
    GatingStop = readFloat("GatingStop", 1e-8);
    GatingType = readInt("GatingType", 0, 0, 1);
    GatingShape = readInt("GatingShape", 1, 0, 3);
    // Has to be read before the switch, whose cases 18 and 19 turn the transform on whatever this
    // key says.
    EnableTransform = readBool("EnableTransform", false);
    // Older files kept the distance formats as format numbers of their own.
    switch (storedFormat) {
    case 16:
        TraceFormat = FormatMlog;
        break;
    // 18 and 19 lie just past the last present format, so they cannot be mistaken for one. A new
    // format with either number would be, unless these cases change too.
    case 18:
        TraceFormat = FormatSwr;
        EnableTransform = true;
        break;
    case 19:
        TraceFormat = FormatMlog;
        EnableTransform = true;
        break;
    default:
        TraceFormat = storedFormat >= 0 && storedFormat < FormatCount ? storedFormat : 0;
        break;
    }
    TransformStart = readFloat("TransformStart", -1e-8);
    TransformStop = readFloat("TransformStop", 1e-8);
    ResponseType = readInt("ResponseType", 0, 0, 2);
    // readFloat has already replaced a value that is not finite, so the limits only ever see real
    // numbers: a stored 20 becomes 13, a NaN becomes 6.
    Beta = EnsureRange(readFloat("Beta", 6.0), 0.0, 13.0);
    ReflectionType = readInt("ReflectionType", 0, 0, 1);
    MetricSystem = readInt("MetricSystem", 0, 0, 2);
    TimeCenterPriority = readBool("TimeCenterPriority", false);
    GatingCenterPriority = readBool("GatingCenterPriority", false);
    PhaseOffset = readFloat("PhaseOffset", 0);
    ElectricalDelay = EnsureRange(readFloat("ElectricalDelay", 0), -10.0, 10.0);
    SmoAperture = EnsureRange(readFloat("SmoAperture", 1.0), 0.01, 20.0);
    Smoothing = readBool("Smoothing", false);
    HoldType = readInt("HoldType", 0, 0, 2);
    // An older key that SaveToIni no longer writes. It is read after HoldType because it overrides
    // it when set.
    if (readBool("EnableMaxHold", false))
        HoldType = HoldMax;
    const int divisions = Divisions();
    for (int i = 0; i < FormatCount; ++i) {
        TFormat *f = Formats->GetItem(i);
        const QString n = QString::number(i);
        const int position =
            ini.ReadInteger(section, QStringLiteral("RefPosition") + n, f->DefaultRefPosition);
        // The reference line stays on the grid, from 0 to the number of divisions.
        f->RefPosition = std::clamp(position, 0, divisions);
        double scale = ini.ReadFloat(section, QStringLiteral("ScaleDiv") + n, f->DefaultScaleDiv);
        if (!std::isfinite(scale))
            scale = f->DefaultScaleDiv;
        // At most, the whole reference range fills the screen: for Phase with 10 divisions that is
        // (360 + 360) / 10 = 72 per division, so a stored 100 becomes 72. The lower bound of 0.001
        // keeps zero and negative scales out.
        f->ScaleDiv = std::min(std::max(scale, 0.001), (f->UpperLimit - f->LowerLimit) / divisions);
        double ref = ini.ReadFloat(section, QStringLiteral("RefValue") + n, f->DefaultRefValue);
        if (!std::isfinite(ref))
            ref = f->DefaultRefValue;
        // The limits are the format's own: a stored 0 becomes 1 for SWR but stays 0 for Log
        // Magnitude.
        f->RefValue = EnsureRange(ref, f->LowerLimit, f->UpperLimit);
    }
    Memories->LoadFromIni(ini, section);
    Markers->Load(ini, section);
    TraceDisplay = readInt("TraceDisplay", 0, 0, 3);
    DataMath = readInt("DataMath", MathNorm, 0, 4);
    LimitTest = readBool("LimitTest", false);
    ShowLimit = readBool("ShowLimit", false);
    ShowFailSign = readBool("ShowFailSign", false);
    LimitLine->Load(ini, section);
    RippleTest = readBool("RippleTest", false);
    ShowRippleLimit = readBool("ShowRippleLimit", false);
    ShowRippleFailSign = readBool("ShowRippleFailSign", false);
    RippleLine->Load(ini, section);
}

// Goes through the keys in the order LoadFromIni reads them. The flag is true for integers and
// switches and false for floating-point values, so it must match the way the loader reads the key.
// A key added to the loader has to be added here too, or an unreadable value in it would turn into
// its default unnoticed.
void TMeasurement::NoteUnreadValues(const TCustomIniFile &ini, const QString &section,
                                    QStringList &unread)
{
    NoteUnreadNumbersIn(
        ini, section, {"TraceFormat", "ConversionOn", "ConversionType", "MeasMode", "EnableGating"},
        true, unread);
    NoteUnreadNumbersIn(ini, section, {"GatingStart", "GatingStop"}, false, unread);
    NoteUnreadNumbersIn(ini, section, {"GatingType", "GatingShape", "EnableTransform"}, true,
                        unread);
    NoteUnreadNumbersIn(ini, section, {"TransformStart", "TransformStop"}, false, unread);
    NoteUnreadNumberIn(ini, section, QStringLiteral("ResponseType"), true, unread);
    NoteUnreadNumberIn(ini, section, QStringLiteral("Beta"), false, unread);
    NoteUnreadNumbersIn(
        ini, section,
        {"ReflectionType", "MetricSystem", "TimeCenterPriority", "GatingCenterPriority"}, true,
        unread);
    NoteUnreadNumbersIn(ini, section, {"PhaseOffset", "ElectricalDelay", "SmoAperture"}, false,
                        unread);
    NoteUnreadNumbersIn(ini, section, {"Smoothing", "HoldType", "EnableMaxHold"}, true, unread);
    // Covers all formats and not just the selected one, because loading reads the three scale keys
    // of each.
    for (int i = 0; i < FormatCount; ++i) {
        const QString n = QString::number(i);
        NoteUnreadNumberIn(ini, section, QStringLiteral("RefPosition") + n, true, unread);
        NoteUnreadNumberIn(ini, section, QStringLiteral("ScaleDiv") + n, false, unread);
        NoteUnreadNumberIn(ini, section, QStringLiteral("RefValue") + n, false, unread);
    }
    TMemoryList::NoteUnreadValues(ini, section, unread);
    TMarkerList::NoteUnreadValues(ini, section, unread);
    NoteUnreadNumbersIn(ini, section,
                        {"TraceDisplay", "DataMath", "LimitTest", "ShowLimit", "ShowFailSign"},
                        true, unread);
    // The limit and ripple lines return their own findings, which are put under this trace's
    // section here; the memories and markers above add theirs to the list themselves.
    NoteUnreadInSection(section, TLimitLine::UnreadValues(ini, section), unread);
    NoteUnreadNumbersIn(ini, section, {"RippleTest", "ShowRippleLimit", "ShowRippleFailSign"}, true,
                        unread);
    NoteUnreadInSection(section, TRippleLine::UnreadValues(ini, section), unread);
}
