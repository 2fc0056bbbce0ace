// Where a frequency falls in a power table. Each rule exists twice: the
// plain walk through the table, which is the rule itself and serves every
// table, and a bisection that gives exactly the same answer (first index
// that answers, the equality tolerances, the strictly-between test) on a
// table whose frequencies are finite and never descend. The look-ups call
// the second form; the first stays as the reference the second is checked
// against.
//
// All take the table's frequencies in table order and need at least two.

#pragma once

#include <span>

// The first index i from 1 to n−2 whose frequency exceeds f, else n−1:
// items i−1 and i bracket f, and f beyond either end takes the end pair.
int BracketIndexLinear(std::span<const double> freqs, double f);
int BracketIndex(std::span<const double> freqs, bool ascending, double f);

// As BracketIndex, but an item whose frequency equals f within tolerance
// (|a − b| ≤ tolerance) also stops the search.
int BracketIndexOrEqualLinear(std::span<const double> freqs, double f, double tolerance);
int BracketIndexOrEqual(std::span<const double> freqs, bool ascending, double f, double tolerance);

// When two frequencies count as one: within max(1e-12·min(|a|, |b|), 1e-12)
// on the LX55 tables, within 1e-18 on the T80 tables.
enum class TFrequencyEquality { Relative, Absolute };
bool SameFrequency(TFrequencyEquality rule, double a, double b);

// The first i from 1 to n−1 that answers for f: f equals item i (Upper),
// else f equals item i−1 (Lower), else f lies strictly between the two
// (Between). A frequency outside the table answers nowhere (None).
enum class TIntervalMatch { None, Upper, Lower, Between };
struct TIntervalHit {
    int Index = 0;
    TIntervalMatch Match = TIntervalMatch::None;
};
TIntervalHit FindIntervalLinear(std::span<const double> freqs, TFrequencyEquality rule, double f);
TIntervalHit FindInterval(std::span<const double> freqs, bool ascending, TFrequencyEquality rule,
                          double f);
