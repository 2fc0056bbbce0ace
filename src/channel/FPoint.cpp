#include "FPoint.h"

TFPoint::TFPoint(TFObject *owner, double frequency, double power, std::int32_t ifbw,
                 const TPointSetup &setup, double actualFrequency)
    : TBasePoint(owner, frequency, power, ifbw), Setup(setup), ActualFrequency(actualFrequency)
{
    for (auto &row : Measured)
        for (TComplex &v : row)
            v = UnmeasuredValue;
    for (auto &row : Corrected)
        for (TComplex &v : row)
            v = UnmeasuredValue;
}

TCalPoint::TCalPoint(TFObject *owner, double frequency) : TBasePoint(owner, frequency, 0.0, 0) {}
