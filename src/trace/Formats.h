// The 18 display formats of a trace, each with its own vertical scale:
// reference value, reference position and scale per division, kept within
// the format's own reference-value limits.

#pragma once

#include "FStorage.h"

#include <QString>

// Display format numbers.
enum : int {
    FormatMlog = 0,
    FormatPhase = 1,
    FormatUPhase = 2,
    FormatGDelay = 3,
    FormatSwr = 4,
    FormatReal = 5,
    FormatImag = 6,
    FormatMlin = 7,
    FormatSlin = 8,
    FormatSlog = 9,
    FormatScom = 10,
    FormatSmith = 11,
    FormatSadm = 12,
    FormatPlin = 13,
    FormatPlog = 14,
    FormatPolar = 15,
    FormatComplex = 16, // no keyword and no name: the complex value as it is
    FormatCableLoss = 17,
    FormatCount = 18
};

class TFormat : public TFObject
{
public:
    TFormat(TFObject *owner, double refValue, double lowerLimit, double upperLimit, int refPosition,
            double scaleDiv);

    void Initialize() override {}

    // The defaults given at construction.
    double DefaultScaleDiv;
    double DefaultRefValue;
    int DefaultRefPosition;
    // The limits of the reference value; they never change.
    double UpperLimit;
    double LowerLimit;
    // The current scale.
    double ScaleDiv;
    double RefValue;
    int RefPosition;
};

class TFormatList : public TFContainer
{
public:
    explicit TFormatList(TFObject *owner);

    void Initialize() override {}
    void BeforeAdd(TFObject *) override {}

    // The format at index; format 0 for an index outside the list.
    TFormat *GetItem(int index) const;

    // The keyword and the English display name of format index; empty for
    // format 16 and for numbers outside 0..17.
    static QString Keyword(int index);
    static QString Name(int index);
};
