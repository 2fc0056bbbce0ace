// Register arithmetic of the RFFC507x fractional-N synthesizer, shared by the
// boards that carry it: LX (signal, heterodyne), LX50 (signal through a
// direct, doubler or tripler path, heterodyne), TD10 (signal, heterodyne,
// offset) and the LX55 heterodyne (an RFFC5071 on a 64 MHz reference).
//
// How a board uses it
// -------------------
// The boards share no base class and make no virtual calls. Instead each board
// describes itself once to its calculators with a TRffc507xBoardView: which
// variant of the rules it follows, its reference divider R, pointers to the
// fields the rules read (ReferenceFrequency, HeterodyneTolerance,
// MultiplierX2Edge, MultiplierX3Edge; null where the variant does not read
// them) and two plain function pointers for its IF and its signal tolerance.
// The calculator reads through the view at every call, so a field the board
// changes (LX55's x3 edge, its alternative IF) counts at the next calculation.
// The board must therefore outlive its calculators and must not move; the
// boards are process-wide singletons, which is why that holds.
//
//   Rffc507xCalculator(view, isHeterodyne)
//   Calculate(out, f)              LX, TD10: target f
//   Calculate(out, fTarget, fBand) LX50: fTarget is what the synthesizer path
//                                  delivers, fBand picks the band and the IF.
//                                  LX55 heterodyne: fTarget = fHet, fBand = the
//                                  point frequency handed to the IF getter.
//   Both write the record to out in every case and answer whether the
//   record's frequency lies strictly within the tolerance of the target.
//
//   Rffc507xFieldsToFrequency(fields, reference, variant)
//                                  the inverse, in the variant's form (LX50
//                                  multiplies by its path, the LX55 heterodyne
//                                  adds half a 2^-17 MHz step after the
//                                  divider). Boards wrap it as their
//                                  FieldsToFrequency.
//
// An LX55 board plugs in like this (no other code of this unit changes):
//
//   TRffc507xBoardView view;
//   view.Owner = this;
//   view.Variant = TRffc507xVariant::Lx55Heterodyne;
//   view.R = 2;
//   view.ReferenceFrequency = &ReferenceFrequency;
//   view.MultiplierX3Edge = &MultiplierX3Edge;
//   view.GetIfFrequency = [](const void *b, double f) {
//       return static_cast<const TSynthLX55 *>(b)->GetIfFrequency(f); };
//   view.GetFrequencyTolerance = [](const void *b, double f) {
//       return static_cast<const TSynthLX55 *>(b)->GetFrequencyTolerance(f); };
//   Rffc507xCalculator heterodyne(view, true);
//   heterodyne.Calculate(out, fH, f);             // CalcHeterodyneFields
//   Rffc507xFieldsToFrequency(out, ReferenceFrequency,
//                             TRffc507xVariant::Lx55Heterodyne); // FieldsToHeterodyneFrequency
//
// Frequencies are in MHz. Nothing here allocates or keeps state between calls:
// it runs for every synthesizer of every point of a sweep.

#pragma once

#include <array>
#include <cstdint>

// One synthesizer setting, in the order the sweep engine packs it.
struct Rffc507xFields {
    std::int32_t R = 0;          // reference divider
    std::int32_t N = 0;          // integer part of the divide ratio, 0..511
    std::int32_t DividerExp = 0; // output divider 2^DividerExp, 0..7
    std::int32_t Prescaler = 0;  // 2 or 4
    std::int32_t FracHigh = 0;   // upper 16 bits of the 24-bit fraction
    std::int32_t FracLow = 0;    // lower 8 bits of the fraction
    std::int32_t PathCode = 0;   // the board's path selector

    bool operator==(const Rffc507xFields &) const = default;
};

// The fixed register words of one synthesizer (16-bit values, word 0 first).
using TRffc507xRegisters = std::array<std::uint32_t, 10>;

// Path codes of the LX50 signal (the heterodyne always carries the direct one)
// and of the LX55 heterodyne.
constexpr std::int32_t Rffc507xPathDirect = 0x2E;
constexpr std::int32_t Rffc507xPathDoubler = 0x32;
constexpr std::int32_t Rffc507xPathTripler = 0x1C;
constexpr std::int32_t Rffc507xPathLx55Divided = 1;

// The rule sets in which the boards differ.
enum class TRffc507xVariant { Lx, Lx50, Td10, Lx55Heterodyne };

// What a calculator reads of its board.
struct TRffc507xBoardView {
    const void *Owner = nullptr; // handed back to the two getters
    TRffc507xVariant Variant = TRffc507xVariant::Lx;
    std::int32_t R = 1;
    const double *ReferenceFrequency = nullptr;
    const double *HeterodyneTolerance = nullptr; // LX, LX50, TD10
    const double *MultiplierX2Edge = nullptr;    // LX50
    const double *MultiplierX3Edge = nullptr;    // LX50, LX55
    // The board's IF at the band frequency (LX and TD10 ignore the argument).
    double (*GetIfFrequency)(const void *owner, double fBand) = nullptr;
    // The board's signal tolerance (LX55: its heterodyne tolerance) at a
    // target frequency (LX and TD10 ignore the argument).
    double (*GetFrequencyTolerance)(const void *owner, double f) = nullptr;
};

class Rffc507xCalculator
{
public:
    Rffc507xCalculator(const TRffc507xBoardView &board, bool isHeterodyne) noexcept
        : Board(board), IsHeterodyne(isHeterodyne)
    {
    }

    bool Calculate(Rffc507xFields &out, double f) const noexcept { return Calculate(out, f, f); }
    bool Calculate(Rffc507xFields &out, double fTarget, double fBand) const noexcept;

    const TRffc507xBoardView Board;
    const bool IsHeterodyne;
};

// The frequency a record produces, with the given reference, in the form of
// the variant.
double Rffc507xFieldsToFrequency(const Rffc507xFields &fields, double referenceFrequency,
                                 TRffc507xVariant variant) noexcept;
