// One marker: its movers, its read-outs and texts, the marker-to functions,
// its search settings with their keywords, and its state keys.

#include "MarkersUnit.h"

#include "ChannelRules.h"
#include "FastIni.h"
#include "Formats.h"
#include "LanguageDM.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "Numbers.h"
#include "Range.h"
#include "SettingsWriters.h"
#include "UnitsDM.h"
#include "UnreadValues.h"
#include "ViewPropertiesDM.h"

#include <cmath>
#include <numbers>

namespace
{

// Case-insensitive prefix test: "Start" and "STARXYZ" both match "STAR", while the shorter "STA"
// does not, and empty text matches none of the keywords used here.
bool MatchesKeyword(const QString &text, const char *keyword)
{
    return text.startsWith(QLatin1String(keyword), Qt::CaseInsensitive);
}

// Without a language module the caller's English word, read as UTF-8, stands in, so texts can be
// built before or without a translation.
QString Word(TCommonWord word, const char *english)
{
    return LangModule ? LangModule->Words[word] : QString::fromUtf8(english);
}

int ArgumentDigits()
{
    return ViewProperties ? ViewProperties->ArgumentDigits : 8;
}

int ValueDigits()
{
    return ViewProperties ? ViewProperties->ValueDigits : 5;
}

const QString Degree = QStringLiteral("\u00B0");

// An inductance or a capacitance as the read-out shows it. At a stimulus of
// 0 Hz (or on a time axis at 0) the element has no finite value; it reads 0.
QString ElementText(int digits, bool inductance, double value)
{
    // Division by a zero omega ends up here as an infinity, or as NaN when the reactance is 0 as
    // well.
    if (!std::isfinite(value))
        value = 0;
    // Without a units object the bare SI symbol is used: H or F.
    if (!Units)
        return FormatDigits(digits, QLatin1String(inductance ? "H" : "F"), value);
    return TUnits::FormatValue(
        digits, inductance ? Units->InductanceUnits : Units->CapacitanceUnits, value);
}

// The element of a reactance x at angular frequency omega: a negative
// reactance is a capacitance, a positive one an inductance.
QString ReactanceElement(int digits, double x, double omega)
{
    // At omega = 6.283e6 rad/s (1 MHz), x = -50 gives 1 / (6.283e6 * 50), about 3.18 nF, and x =
    // +50 gives 50 / 6.283e6, about 7.96 uH. Negating the quotient keeps the capacitance positive.
    // An x of exactly 0 counts as an inductance of 0.
    if (x < 0)
        return ElementText(digits, false, -1 / (omega * x));
    return ElementText(digits, true, x / omega);
}

// The element of a susceptance b: a negative one is an inductance.
QString SusceptanceElement(int digits, double b, double omega)
{
    // The mirror image of the reactance case: at 1 MHz, b = 0.02 S gives 0.02 / 6.283e6, about
    // 3.18 nF, and b = -0.02 S gives about 7.96 uH.
    if (b < 0)
        return ElementText(digits, true, -1 / (omega * b));
    return ElementText(digits, false, b / omega);
}

} // namespace

// A new marker starts in the middle of the trace, with its search range spanning the whole
// stimulus. Argument has to be set before RefreshValues, which interpolates at it. The fields are
// written directly, so the list gets no change notice from here.
TMarker::TMarker(TMarkerList *list, int number) : TFObject(list), Tag(number), FList(list)
{
    TMeasurement *trace = GetMeasurement();
    Argument = trace->FractionToStimulus(0.5);
    RefreshValues();
    SearchStart = FirstStimulus();
    SearchStop = LastStimulus();
}

TMeasurement *TMarker::GetMeasurement() const
{
    return FList->GetMeasurement();
}

TChannelWindowServices *TMarker::GetRangeView() const
{
    return FList->GetRangeView();
}

bool TMarker::HasPoints() const
{
    return GetMeasurement()->GetPointCount() > 0;
}

double TMarker::FirstStimulus() const
{
    return GetMeasurement()->GetStimulus(0);
}

double TMarker::LastStimulus() const
{
    const TMeasurement *trace = GetMeasurement();
    // The last index is one below the count: 201 points give index 200.
    return trace->GetStimulus(static_cast<int>(trace->GetPointCount()) - 1);
}

// The way the setters report a change to the list. They call it after the new value is stored, and
// not at all when the value stays the same.
void TMarker::Changed()
{
    FList->MarkersChanged();
}

// Reads the live and memory values at the current Argument. Whoever moves Argument must call this
// afterwards, or the read-outs belong to the old position. It does not notify the list.
void TMarker::RefreshValues()
{
    // A trace without points has nothing to read: the fields stay.
    if (!HasPoints())
        return;
    const TMeasurement *trace = GetMeasurement();
    Value = trace->InterpolateValue(Argument);
    ComplexValue = trace->InterpolateComplex(Argument);
    // With no active memory trace the memory fields keep what they last held.
    if (const TMemoryTrace *memory = trace->Memories->GetActive()) {
        MemoryValue = memory->InterpolateValue(Argument);
        MemoryComplexValue = memory->InterpolateComplex(Argument);
    }
}

// ---- update, search, movers ----

bool TMarker::Update()
{
    // Brings the marker back in line after the trace has changed. Argument is what is kept and
    // RelativeX is derived from it: a marker at 500 on a trace that now spans 100 to 300 ends at
    // 300. The steps build on each other: clamp, fraction, values, then the search if tracking is
    // on. The result is that of the search, and false without one.
    if (!HasPoints())
        return false;
    Argument = EnsureRange(Argument, FirstStimulus(), LastStimulus());
    RelativeX = GetMeasurement()->StimulusToFraction(Argument);
    RefreshValues();
    return Tracking ? Search() : false;
}

bool TMarker::Search()
{
    // The whole trace is searched unless the marker's own range is switched on. That range is
    // passed as stored; its two ends are not put in order here.
    double start = FirstStimulus();
    double stop = LastStimulus();
    if (SearchRangeOn) {
        start = SearchStart;
        stop = SearchStop;
    }
    return GetMeasurement()->MarkerSearch(*this, start, stop);
}

bool TMarker::SetSearchAndRun(int search)
{
    // SetMarkerSearch does nothing when the code is unchanged, but the search still runs, so
    // asking for the same search again repeats it.
    SetMarkerSearch(search);
    return Search();
}

void TMarker::SetArgument(double x)
{
    // NaN has to be turned away here, because it compares false with both limits and would pass
    // through the clamp below. Infinities are fine: they land on an end of the trace.
    if (std::isnan(x) || !HasPoints())
        return;
    const double v = std::min(std::max(x, FirstStimulus()), LastStimulus());
    // The comparison uses the clamped value, so pushing a marker further past the end it already
    // sits on causes no notice.
    if (std::fabs(v - Argument) <= 1e-15)
        return;
    Argument = v;
    RelativeX = GetMeasurement()->StimulusToFraction(v);
    RefreshValues();
    Changed();
}

// The counterpart of SetArgument: here the fraction, limited to 0 to 1, leads and Argument follows
// from it. On a trace without points just the fraction is stored.
void TMarker::SetRelativeX(double fraction)
{
    if (std::isnan(fraction))
        return;
    fraction = std::min(std::max(fraction, 0.0), 1.0);
    if (SameValue(fraction, RelativeX))
        return;
    RelativeX = fraction;
    if (HasPoints()) {
        Argument = GetMeasurement()->FractionToStimulus(fraction);
        RefreshValues();
    }
    Changed();
}

void TMarker::CopyPosition(const TMarker &other)
{
    // The fraction is copied, not the stimulus, so on traces with different spans both markers sit
    // at the same relative place.
    SetRelativeX(other.RelativeX);
}

// ---- relative read-out ----

const TMarker *TMarker::Reference() const
{
    // Null means that the read-out is absolute. The reference marker itself gets null too, so it
    // shows its own position and value instead of zeros.
    if (!FList->EnableReference || IsReference())
        return nullptr;
    return FList->GetReferenceMarker();
}

double TMarker::GetRelativeArgument() const
{
    // With the reference at 100, a marker at 150 reads 50.
    const TMarker *reference = Reference();
    return reference ? Argument - reference->Argument : Argument;
}

void TMarker::SetRelativeArgument(double x)
{
    const TMarker *reference = Reference();
    // Undoes GetRelativeArgument: 50 with the reference at 100 becomes 150. SetArgument then
    // clamps the absolute position, so the offset read back can differ from the one given.
    SetArgument(reference ? x + reference->Argument : x);
}

double TMarker::GetRelativeValue() const
{
    const TMarker *reference = Reference();
    return reference ? Value - reference->Value : Value;
}

TComplex TMarker::GetRelativeComplexValue() const
{
    const TMarker *reference = Reference();
    if (!reference)
        return ComplexValue;
    // The difference is taken on the complex numbers, before any formatting. For 1+0j and 0+1j it
    // is 1-1j with magnitude 1.41, although the two magnitudes are equal.
    return {ComplexValue.Re - reference->ComplexValue.Re,
            ComplexValue.Im - reference->ComplexValue.Im};
}

double TMarker::GetArgumentSI() const
{
    // The reference is subtracted first, in display units, and the difference is then converted.
    // SetArgumentSI runs the same two steps backwards.
    return GetMeasurement()->DisplayToStimulus(GetRelativeArgument());
}

void TMarker::SetArgumentSI(double x)
{
    SetRelativeArgument(GetMeasurement()->StimulusToDisplay(x));
}

double TMarker::GetFrequency() const
{
    // Derived from the fraction, so the reference marker has no influence on it.
    return GetMeasurement()->FractionToFrequency(RelativeX);
}

// ---- texts ----

QString TMarker::GetArgumentText() const
{
    return GetMeasurement()->FormatStimulusText(ArgumentDigits(), GetRelativeArgument());
}

// Formats a value for the trace's format. Plain formats print v, the complex ones print the pair
// a, b made from c, so callers must pass both from the same source. The factor 1e6 in omega takes
// Argument as megahertz: 100 gives about 6.28e8 rad/s. The element flag matters to the imaginary
// format alone; Smith and admittance formats append their element regardless.
QString TMarker::ValueText(double v, TComplex c, bool element) const
{
    const TMeasurement *trace = GetMeasurement();
    const int n = ValueDigits();
    const auto [a, b] = trace->FormatComplexValue(c);
    // The equivalent elements take the marker's own, absolute stimulus.
    const double omega = 2 * std::numbers::pi * Argument * 1e6;
    switch (trace->TraceFormat) {
    case FormatImag: {
        QString text = FormatDigits(n, trace->GetResponseUnit(), v);
        // An imaginary part is a reactance only while the trace is converted to impedance;
        // otherwise no element can be derived from it.
        if (element && trace->ConversionOn && trace->ConversionType == ConvImpedance)
            text += QLatin1Char(' ') + ReactanceElement(n, v, omega);
        return text;
    }
    case FormatSlin:
    case FormatPlin:
        return FormatDigits(n, QString(), a) + QLatin1Char(' ') + FormatDigits(n, Degree, b);
    case FormatSlog:
    case FormatPlog:
        return FormatDigits(n, Word(cwDB, "dB"), a) + QLatin1Char(' ') + FormatDigits(n, Degree, b);
    case FormatScom:
    case FormatPolar:
        return FormatComplexDigits(n, QString(), a, b);
    case FormatSmith:
        return FormatComplexDigits(n, Word(cwOhm, "Ohm"), a, b) + QLatin1Char(' ') +
               ReactanceElement(n, b, omega);
    case FormatSadm:
        return FormatComplexDigits(n, Word(cwS, "S"), a, b) + QLatin1Char(' ') +
               SusceptanceElement(n, b, omega);
    // This format has no text, so callers must expect an empty string.
    case FormatComplex:
        return {};
    default:
        return FormatDigits(n, trace->GetResponseUnit(), v);
    }
}

QString TMarker::GetValueText() const
{
    return ValueText(GetRelativeValue(), GetRelativeComplexValue(), true);
}

QString TMarker::GetMemoryValueText() const
{
    double v = MemoryValue;
    TComplex c = MemoryComplexValue;
    // Memory is compared with memory: the reference's stored memory value is subtracted, not its
    // live one.
    if (const TMarker *reference = Reference()) {
        v -= reference->MemoryValue;
        c = {c.Re - reference->MemoryComplexValue.Re, c.Im - reference->MemoryComplexValue.Im};
    }
    return ValueText(v, c, false);
}

// ---- marker-to ----

void TMarker::MarkerToStart()
{
    TMeasurement *trace = GetMeasurement();
    if (trace->EnableTransform)
        trace->SetTransformStartInUnits(Argument);
    else
        GetRangeView()->GetRange()->SetStartFrequency(Argument);
}

void TMarker::MarkerToStop()
{
    TMeasurement *trace = GetMeasurement();
    if (trace->EnableTransform)
        trace->SetTransformStopInUnits(Argument);
    else
        GetRangeView()->GetRange()->SetStopFrequency(Argument);
}

void TMarker::MarkerToCenter()
{
    TMeasurement *trace = GetMeasurement();
    if (trace->EnableTransform)
        trace->SetTransformCenterInUnits(Argument);
    else
        GetRangeView()->GetRange()->SetCenterFrequency(Argument);
}

void TMarker::MarkerToReferenceValue()
{
    // Takes the absolute Value, whatever the relative read-out shows.
    GetMeasurement()->SetRefValue(Value);
}

// Text that matches none of the four keywords is ignored.
void TMarker::ApplyMarkerToKeyword(const QString &text)
{
    if (MatchesKeyword(text, "STAR"))
        MarkerToStart();
    else if (MatchesKeyword(text, "STOP"))
        MarkerToStop();
    else if (MatchesKeyword(text, "CENT"))
        MarkerToCenter();
    else if (MatchesKeyword(text, "RLEV"))
        MarkerToReferenceValue();
}

// ---- search settings ----

void TMarker::SetSearchRangeOn(bool on)
{
    if (on == SearchRangeOn)
        return;
    SearchRangeOn = on;
    Changed();
}

// Switching tracking on does not search by itself; the next Update does.
void TMarker::SetTracking(bool on)
{
    if (on == Tracking)
        return;
    Tracking = on;
    Changed();
}

// The limit is clamped to the trace when there are points and stored as given when there are none.
// It is not compared with SearchStop, so start may lie above stop.
void TMarker::SetSearchStart(double x)
{
    if (std::isnan(x))
        return;
    if (HasPoints())
        x = EnsureRange(x, FirstStimulus(), LastStimulus());
    if (SameValue(x, SearchStart))
        return;
    SearchStart = x;
    Changed();
}

void TMarker::SetSearchStop(double x)
{
    if (std::isnan(x))
        return;
    if (HasPoints())
        x = EnsureRange(x, FirstStimulus(), LastStimulus());
    if (SameValue(x, SearchStop))
        return;
    SearchStop = x;
    Changed();
}

// Stores the code without checking its range and without searching; SetSearchAndRun does both
// steps.
void TMarker::SetMarkerSearch(int search)
{
    if (search == MarkerSearch)
        return;
    MarkerSearch = search;
    Changed();
}

void TMarker::SetPeakPolarity(int polarity)
{
    if (polarity == PeakPolarity)
        return;
    PeakPolarity = polarity;
    Changed();
}

void TMarker::SetPeakExcursion(double excursion)
{
    if (std::isnan(excursion))
        return;
    const TMeasurement *trace = GetMeasurement();
    // The limits are those of the trace's reference value, as for the target value below.
    excursion = EnsureRange(excursion, trace->GetRefValueMin(), trace->GetRefValueMax());
    if (SameValue(excursion, PeakExcursion))
        return;
    PeakExcursion = excursion;
    Changed();
}

void TMarker::SetTargetValue(double value)
{
    if (std::isnan(value))
        return;
    const TMeasurement *trace = GetMeasurement();
    value = EnsureRange(value, trace->GetRefValueMin(), trace->GetRefValueMax());
    if (SameValue(value, TargetValue))
        return;
    TargetValue = value;
    Changed();
}

void TMarker::SetTargetTrans(int transition)
{
    if (transition == TargetTrans)
        return;
    TargetTrans = transition;
    Changed();
}

// ---- keywords ----

namespace
{

// The position in the table is the search code, so the order must not change. Codes 2 and 3 share
// a keyword. The count 9 is written out at both places that use the table and must grow with it.
const char *const SearchKeywords[] = {"MAX", "MIN",  "PEAK", "PEAK", "LPE",
                                      "RPE", "TARG", "LTAR", "RTAR"};
// Serves both the peak polarity and the target transition: 0 is POS, 1 is NEG, 2 is BOTH.
const char *const PolarityKeywords[] = {"POS", "NEG", "BOTH"};

QString KeywordOf(const char *const *keywords, int count, int value)
{
    if (value < 0 || value >= count)
        return {};
    return QLatin1String(keywords[value]);
}

// The value of the first keyword text begins with, or -1. Keyword k has
// value k, except that the list may repeat a keyword (the first counts).
int ValueOfKeyword(const char *const *keywords, int count, const QString &text)
{
    // "ltarget" fails on the first seven entries, TARG included because matching starts at the
    // first letter, and returns 7 for LTAR.
    for (int k = 0; k < count; ++k)
        if (MatchesKeyword(text, keywords[k]))
            return k;
    return -1;
}

} // namespace

QString TMarker::GetMarkerSearchKeyword() const
{
    // Codes 2 and 3 both read as "PEAK", so writing the keyword back turns a 3 into a 2.
    return KeywordOf(SearchKeywords, 9, MarkerSearch);
}

void TMarker::SetMarkerSearchKeyword(const QString &text)
{
    // "PEAK" writes the nearest-peak search; the highest peak is reached
    // only by number.
    const int search = ValueOfKeyword(SearchKeywords, 9, text);
    if (search >= 0)
        SetMarkerSearch(search);
}

QString TMarker::GetPeakPolarityKeyword() const
{
    return KeywordOf(PolarityKeywords, 3, PeakPolarity);
}

void TMarker::SetPeakPolarityKeyword(const QString &text)
{
    // Unknown text gives -1 and leaves the setting as it was.
    const int polarity = ValueOfKeyword(PolarityKeywords, 3, text);
    if (polarity >= 0)
        SetPeakPolarity(polarity);
}

QString TMarker::GetTargetTransKeyword() const
{
    return KeywordOf(PolarityKeywords, 3, TargetTrans);
}

void TMarker::SetTargetTransKeyword(const QString &text)
{
    const int transition = ValueOfKeyword(PolarityKeywords, 3, text);
    if (transition >= 0)
        SetTargetTrans(transition);
}

// ---- hover ----

bool TMarker::UpdateHover(int x, int y)
{
    // Left and top edges belong to the rectangle, right and bottom do not: from 10 to 20, x = 10
    // is inside and x = 20 is outside.
    const bool inside =
        x >= HoverRect.Left && x < HoverRect.Right && y >= HoverRect.Top && y < HoverRect.Bottom;
    // The result tells whether the state changed, not whether the pointer is inside: leaving the
    // rectangle returns true as well.
    if (inside == Hover)
        return false;
    Hover = inside;
    return true;
}

bool TMarker::ClearHover()
{
    // The old state is the result, so a second call in a row returns false.
    const bool was = Hover;
    Hover = false;
    return was;
}

// ---- state ----

void TMarker::Save(TCustomIniFile &ini, const QString &section) const
{
    // The default passed with each key must equal the one Load uses for it. If they differ, a key
    // left out as unchanged would come back with another value.
    auto writeInt = [&](const char *key, int value, int def) {
        WriteIntegerIfChanged(ini, section, QLatin1String(key), value, def);
    };
    auto writeBool = [&](const char *key, bool value, bool def) {
        WriteBoolIfChanged(ini, section, QLatin1String(key), value, def);
    };
    auto writeFloat = [&](const char *key, double value, double def) {
        WriteFloatIfChanged(ini, section, QLatin1String(key), value, def);
    };
    // Load does not read this key back; a marker's number is given to the constructor.
    writeInt("Tag", Tag, 0);
    writeFloat("RelativeX", RelativeX, 0.5);
    writeFloat("Argument", Argument, 0.0);
    writeBool("SearchRangeOn", SearchRangeOn, false);
    writeBool("Tracking", Tracking, false);
    writeFloat("SearchStart", SearchStart, 0.0);
    writeFloat("SearchStop", SearchStop, 0.0);
    writeInt("MarkerSearch", MarkerSearch, 0);
    writeInt("PeakPolarity", PeakPolarity, 0);
    writeFloat("PeakExcursion", PeakExcursion, 1.0);
    writeFloat("TargetValue", TargetValue, 0.0);
    writeInt("TargetTrans", TargetTrans, 2);
}

// Fills the fields directly: nothing is clamped to the trace, no values are refreshed and the list
// is not notified. Update must follow before the read-outs fit the position; it also derives
// RelativeX anew from the loaded Argument if the trace has points.
void TMarker::Load(const TCustomIniFile &ini, const QString &section)
{
    // A number that is not finite would survive every clamp; it takes the
    // key's default. Search codes outside the known ones are kept: their
    // keywords read empty and their searches find nothing.
    auto readFloat = [&](const char *key, double def) {
        const double v = ini.ReadFloat(section, QLatin1String(key), def);
        return std::isfinite(v) ? v : def;
    };
    auto readInt = [&](const char *key, int def) {
        return ini.ReadInteger(section, QLatin1String(key), def);
    };
    auto readBool = [&](const char *key, bool def) {
        return ini.ReadBool(section, QLatin1String(key), def);
    };
    RelativeX = readFloat("RelativeX", 0.5);
    Argument = readFloat("Argument", 0.0);
    SearchRangeOn = readBool("SearchRangeOn", false);
    Tracking = readBool("Tracking", false);
    SearchStart = readFloat("SearchStart", 0.0);
    SearchStop = readFloat("SearchStop", 0.0);
    MarkerSearch = readInt("MarkerSearch", 0);
    PeakPolarity = readInt("PeakPolarity", 0);
    PeakExcursion = readFloat("PeakExcursion", 1.0);
    TargetValue = readFloat("TargetValue", 0.0);
    TargetTrans = readInt("TargetTrans", 2);
}

// Covers the keys that Load reads, so a key added there belongs here too. The flag is true for the
// integer and on/off keys and false for the floating-point ones.
void TMarker::NoteUnreadValues(const TCustomIniFile &ini, const QString &section,
                               QStringList &unread)
{
    NoteUnreadNumbersIn(ini, section, {"RelativeX", "Argument"}, false, unread);
    NoteUnreadNumbersIn(ini, section, {"SearchRangeOn", "Tracking"}, true, unread);
    NoteUnreadNumbersIn(ini, section, {"SearchStart", "SearchStop"}, false, unread);
    NoteUnreadNumbersIn(ini, section, {"MarkerSearch", "PeakPolarity"}, true, unread);
    NoteUnreadNumbersIn(ini, section, {"PeakExcursion", "TargetValue"}, false, unread);
    NoteUnreadNumberIn(ini, section, QStringLiteral("TargetTrans"), true, unread);
}
