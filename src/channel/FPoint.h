// The point records of the channel model. A channel holds its own points in
// an array; every other point is a child of the container that holds its
// list (a calibration, a memory trace, a fixture data set or a power-adjust
// table): created in point order by that container, deleted with it.
// Frequencies in MHz.

#pragma once

#include "ComplexMath.h"
#include "FStorage.h"
#include "PointSetup.h"

#include <array>
#include <cstdint>

// A complex value that is never exactly zero, so a magnitude taken of an
// unmeasured point stays finite in dB.
constexpr TComplex UnmeasuredValue{1e-10, 0};

class TBasePoint : public TFObject
{
public:
    double Frequency;
    double Power;      // dBm
    std::int32_t IFBW; // Hz

protected:
    TBasePoint(TFObject *owner, double frequency, double power, std::int32_t ifbw)
        : TFObject(owner), Frequency(frequency), Power(power), IFBW(ifbw)
    {
    }
};

// A point of a channel's sweep list. A channel keeps its points by value in
// one array, in point order: a rebuild of 100001 points then writes one
// block of memory instead of making and freeing as many objects, and every
// stage after it (the scan list, the measured-data path) walks the array.
class TFPoint
{
public:
    TFPoint(double frequency, double power, std::int32_t ifbw, const TPointSetup &setup,
            double actualFrequency)
        : Frequency(frequency), Power(power), IFBW(ifbw), Setup(setup),
          ActualFrequency(actualFrequency)
    {
    }
    // A point whose set-up and actual frequency are yet to be computed in
    // place.
    TFPoint(double frequency, double power, std::int32_t ifbw)
        : Frequency(frequency), Power(power), IFBW(ifbw), ActualFrequency(frequency)
    {
    }

    double Frequency;
    double Power;      // dBm
    std::int32_t IFBW; // Hz
    TPointSetup Setup;
    double ActualFrequency; // what the source chain really produces
    TComplex ReceiverA = UnmeasuredValue;
    TComplex ReceiverB = UnmeasuredValue;
    double MeasuredPower = -100.0; // dBm, power-meter sweeps
    TComplex Ratio = UnmeasuredValue;
    // [row][column]: entry [i][j] holds S(i+1)(j+1).
    TComplex Measured[2][2] = {{UnmeasuredValue, UnmeasuredValue},
                               {UnmeasuredValue, UnmeasuredValue}};
    TComplex Corrected[2][2] = {{UnmeasuredValue, UnmeasuredValue},
                                {UnmeasuredValue, UnmeasuredValue}};
};

// A point of a calibration's error terms; the identity correction when new.
class TCalPoint : public TBasePoint
{
public:
    TCalPoint(TFObject *owner, double frequency);

    void SetTerm0(int entry, TComplex value) { ER[Index(entry)] = value; }
    void SetTerm1(int entry, TComplex value) { ED[Index(entry)] = value; }
    void SetTerm2(int entry, TComplex value) { ES[Index(entry)] = value; }
    void SetTerm3(int entry, TComplex value) { ET[Index(entry)] = value; }

    std::array<TComplex, 2> ER{TComplex{1, 0}, TComplex{1, 0}};
    std::array<TComplex, 2> ED{};
    std::array<TComplex, 2> ES{};
    std::array<TComplex, 2> ET{TComplex{1, 0}, TComplex{1, 0}};
    std::array<TComplex, 2> Spare{};

private:
    static std::size_t Index(int entry) { return entry == 1 ? 1 : 0; }
};

// A point of a memory trace's stimulus snapshot.
class TMemoPoint : public TFObject
{
public:
    TMemoPoint(TFObject *owner, double stimulus, TComplex value)
        : TFObject(owner), Stimulus(stimulus), Value(value)
    {
    }

    double Stimulus;
    TComplex Value;
};

// A fixture network's S-parameters at one channel point, in the Touchstone
// two-port order S11, S21, S12, S22.
class TFixtPoint : public TFObject
{
public:
    TFixtPoint(TFObject *owner, double frequency) : TFObject(owner), Frequency(frequency) {}

    double Frequency;
    TComplex S11{}, S21{}, S12{}, S22{};
};

// An entry of the power-adjust table.
class TPowerAdjPoint : public TFObject
{
public:
    TPowerAdjPoint(TFObject *owner, double frequency, double correction)
        : TFObject(owner), Frequency(frequency), Correction(correction)
    {
    }

    double Frequency;
    double Correction; // dB
};
