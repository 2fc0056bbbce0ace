// The point records of the channel model. Every point is a child of the
// container that holds its list (a channel, a calibration, a memory trace, a
// fixture data set or a power-adjust table): created in point order by that
// container, deleted with it. Frequencies in MHz.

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

// A point of a channel's sweep list.
class TFPoint : public TBasePoint
{
public:
    TFPoint(TFObject *owner, double frequency, double power, std::int32_t ifbw,
            const TPointSetup &setup, double actualFrequency);

    TPointSetup Setup;
    double ActualFrequency; // what the source chain really produces
    TComplex ReceiverA = UnmeasuredValue;
    TComplex ReceiverB = UnmeasuredValue;
    double MeasuredPower = -100.0; // dBm, power-meter sweeps
    TComplex Ratio = UnmeasuredValue;
    // [row][column]: entry [i][j] holds S(i+1)(j+1).
    TComplex Measured[2][2];
    TComplex Corrected[2][2];

    // A channel drops and rebuilds its whole point list whenever a stimulus
    // setting changes; the points' memory is kept for the next list instead of
    // going back to the heap one by one.
    static void *operator new(std::size_t size);
    static void operator delete(void *p, std::size_t size) noexcept;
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
