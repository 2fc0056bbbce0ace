// The register arithmetic of the STW81200 fractional-N synthesizer, shared by
// the boards TD70, TD25 and TDK70. A wanted frequency becomes a field set
// (integer part, fraction, modulus, output divider, band flags); a field set
// becomes a frequency again, and a field set counts only when it gives the
// wanted frequency back within the board's tolerance. Frequencies in MHz.

#pragma once

#include <array>
#include <cstdint>
#include <variant>

class TSynthTD70;
class TSynthTD25;
class TSynthTDK70;

// One synthesizer setting, kept by value in every point's hardware set-up.
// ModeA and ModeB are band flags whose meaning depends on the board:
// TD70 writes its x3 decision into both, TD25 its x64 decision into both,
// TDK70 the x64 decision into ModeA and the x3 decision into ModeB.
struct Stw81200Fields {
    std::int32_t R = 0;
    std::int32_t N = 0;
    std::int32_t Fraction = 0;
    std::int32_t Modulus = 0;
    std::int32_t DividerExp = 0;
    std::uint8_t HalfStep = 0;
    std::uint8_t ModeA = 0;
    std::uint8_t ModeB = 0;

    bool operator==(const Stw81200Fields &) const = default;
};

// Fraction denominators: 0x1FFFFE on TD70, 0x1FFFFF on TD25 and TDK70.
constexpr std::int32_t Stw81200ModulusTD70 = 2097150;
constexpr std::int32_t Stw81200ModulusTD25 = 2097151;

// The nine 32-bit words of one synthesizer; word k carries k in bits 31..27.
using TStw81200Registers = std::array<std::uint32_t, 9>;

// The synthesizer's own output for a field set, before the board's x3 or
// x64 stage: reference / R x (N + Fraction / Modulus + HalfStep / (2 Modulus))
// / 2^DividerExp. A record that never came from a calculation may hold R 0 or
// Modulus 0; the chip has no such settings, so R 0 counts as 1 (the only
// divider the boards use) and a fraction over modulus 0 adds nothing.
double Stw81200OutputFrequency(double reference, const Stw81200Fields &fields);

// The calculator of one synthesizer of a board. It keeps no state of its own
// and reads the board's reference, IF, band edges and tolerances at every
// call, so the boards stay plain classes without a common base.
class Stw81200Calculator
{
public:
    using TBoard = std::variant<const TSynthTD70 *, const TSynthTD25 *, const TSynthTDK70 *>;

    Stw81200Calculator(TBoard board, bool isHeterodyne) : Board(board), IsHeterodyne(isHeterodyne)
    {
    }

    // The field set for an output frequency f under the board's signal or
    // heterodyne rules. refType and ifType select the reference and the IF on
    // TD25 and TDK70 (TD70 has one of each and ignores them); fR, the receiver
    // frequency, only moves TD70's x3 threshold of the heterodyne. The record
    // is written before the check, so a false result still leaves it in out.
    bool Calculate(Stw81200Fields &out, double f, int refType, int ifType, double fR) const;

    // The heterodyne field set for fH that follows the signal's divider and
    // band decision. Only the heterodyne calculator makes one; the signal
    // calculator answers false and leaves out alone.
    bool CalculateFromSignal(Stw81200Fields &out, const Stw81200Fields &signal, double fH,
                             int refType, int ifType) const;

    TBoard Board;
    bool IsHeterodyne;
};
