/*
 * Builds the formats of a trace from one constant table and answers keyword and name lookups from
 * the same table. The list's constructor creates one TFormat per row, in row order, so a format
 * number serves as row index and as position in the list. Scale changes stay in the TFormat
 * objects of one trace; the texts come straight from the table and need no list.
 */
#include "Formats.h"

namespace
{

struct TFormatDefaults {
    const char *Keyword;
    const char *Name;
    double RefValue;
    double LowerLimit;
    double UpperLimit;
    double ScaleDiv;
};

// Every format starts with its reference line five divisions down.
constexpr int DefaultRefPosition = 5;

// The row order must follow the format numbers of the header. A surplus row fails to compile, but
// a missing one would leave a last row of null texts and zero limits.
const TFormatDefaults FormatTable[FormatCount] = {
    {"MLOG", "Log Magnitude", 0, -1000, 1000, 10},
    {"PHAS", "Phase", 0, -360, 360, 45},
    {"UPH", "Expand Phase", 0, -50000, 50000, 800},
    {"GDEL", "Group Delay", 50, 0, 10000, 10},
    {"SWR", "SWR", 6, 1, 10001, 1},
    {"REAL", "Real", 0, -1000, 1000, 0.2},
    {"IMAG", "Imag", 0, -1000, 1000, 0.2},
    {"MLIN", "Lin Magnitude", 0.5, 0, 10000, 0.1},
    {"SLIN", "Smith (Lin)", 0.5, 0, 10000, 0.1},
    {"SLOG", "Smith (Log)", 0.5, 0, 10000, 0.1},
    {"SCOM", "Smith (Re/Im)", 0.5, 0, 10000, 0.1},
    {"SMIT", "Smith (R+jX)", 0.5, 0, 10000, 0.1},
    {"SADM", "Smith (G+jB)", 0.5, 0, 10000, 0.1},
    {"PLIN", "Polar (Lin)", 0.5, 0, 10000, 0.1},
    {"PLOG", "Polar (Log)", 0.5, 0, 10000, 0.1},
    {"POL", "Polar (Re/Im)", 0.5, 0, 10000, 0.1},
    {"", "", 0, -1000, 1000, 10},
    {"CLOS", "Cable Loss", 0, -1000, 1000, 10},
};

} // namespace

TFormat::TFormat(TFObject *owner, double refValue, double lowerLimit, double upperLimit,
                 int refPosition, double scaleDiv)
    : TFObject(owner), DefaultScaleDiv(scaleDiv), DefaultRefValue(refValue),
      DefaultRefPosition(refPosition), UpperLimit(upperLimit), LowerLimit(lowerLimit),
      ScaleDiv(scaleDiv), RefValue(refValue), RefPosition(refPosition)
{
}

TFormatList::TFormatList(TFObject *owner) : TFContainer(owner)
{
    for (const TFormatDefaults &f : FormatTable)
        TFObject::Create<TFormat>(this, f.RefValue, f.LowerLimit, f.UpperLimit, DefaultRefPosition,
                                  f.ScaleDiv);
}

TFormat *TFormatList::GetItem(int index) const
{
    // Falling back to format 0 relies on the constructor having filled the list; an empty list has
    // no item 0 either.
    if (index < 0 || index >= Count())
        index = 0;
    return static_cast<TFormat *>(Items(index));
}

QString TFormatList::Keyword(int index)
{
    if (index < 0 || index >= FormatCount)
        return {};
    return QLatin1String(FormatTable[index].Keyword);
}

QString TFormatList::Name(int index)
{
    if (index < 0 || index >= FormatCount)
        return {};
    return QLatin1String(FormatTable[index].Name);
}
