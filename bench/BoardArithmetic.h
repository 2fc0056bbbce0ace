// The per-point arithmetic of each synthesizer board over a 100001-point
// sweep of its range, in the order the channel model calls it, with nothing
// else: the floor of what building a channel's point list can cost.

#pragma once

#include "SynthezLX.h"
#include "SynthezLX50.h"
#include "SynthezLX55.h"
#include "SynthezT80.h"
#include "SynthezTD10.h"
#include "SynthezTD25.h"
#include "SynthezTD70.h"
#include "SynthezTDK70.h"

#include <benchmark/benchmark.h>

constexpr int BoardSweepPoints = 100001;

inline double BoardPointFrequency(double low, double high, int i)
{
    return low + (high - low) * i / (BoardSweepPoints - 1);
}

// Signal, its inverse, heterodyne one IF above.
inline void BoardPassLX(TSynthLX &board)
{
    Rffc507xFields signal, heterodyne;
    for (int i = 0; i < BoardSweepPoints; ++i) {
        const double f = BoardPointFrequency(board.MinFrequency, board.MaxFrequency, i);
        bool ok = board.CalcSignalFields(signal, f);
        const double fs = board.FieldsToFrequency(signal);
        ok &= board.CalcHeterodyneFields(heterodyne, fs + board.GetIfFrequency());
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(heterodyne);
    }
}

inline void BoardPassLX50(TSynthLX50 &board)
{
    Rffc507xFields signal, heterodyne;
    for (int i = 0; i < BoardSweepPoints; ++i) {
        const double f = BoardPointFrequency(board.MinFrequency, board.MaxFrequency, i);
        bool ok = board.CalcSignalFields(signal, f);
        const double fs = board.FieldsToFrequency(signal);
        ok &= board.CalcHeterodyneFields(heterodyne, fs + board.GetIfFrequencyAt(fs), fs);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(heterodyne);
    }
}

// The offset synthesizer is set once; signal and heterodyne ride on it.
inline void BoardPassTD10(TSynthTD10 &board)
{
    Rffc507xFields offset, signal, heterodyne;
    board.CalcOffsetFields(offset, board.OffsetFrequency);
    const double fo = board.FieldsToFrequency(offset);
    for (int i = 0; i < BoardSweepPoints; ++i) {
        const double f = BoardPointFrequency(board.MinFrequency, board.MaxFrequency, i);
        bool ok = board.CalcSignalFields(signal, fo + f);
        const double fs = board.FieldsToFrequency(signal) - fo;
        ok &= board.CalcHeterodyneFields(heterodyne, fo + fs + board.GetIfFrequency());
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(heterodyne);
    }
}

// Heterodyne first, then the signal one IF below the heterodyne reached.
inline void BoardPassLX55(TSynthLX55 &board)
{
    Rffc507xFields heterodyne;
    Lmx2594Fields signal;
    for (int i = 0; i < BoardSweepPoints; ++i) {
        const double f = BoardPointFrequency(board.MinFrequency, board.MaxFrequency, i);
        const double ifFrequency = board.GetIfFrequency(0);
        bool ok = board.CalcHeterodyneFields(heterodyne, f + ifFrequency, f);
        double hA = board.FieldsToHeterodyneFrequency(heterodyne);
        if (f > board.MultiplierX3Edge)
            hA *= 3;
        ok &= board.CalcSignalFields(signal, 0, hA - ifFrequency);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(board.FieldsToSignalFrequency(signal));
    }
}

// The IF by the spur rule, the signal (SYSREF path below 10 MHz), the
// heterodyne one IF above.
inline void BoardPassT80(TSynthT80 &board)
{
    Lmx2594Fields signal, heterodyne;
    for (int i = 0; i < BoardSweepPoints; ++i) {
        const double f = BoardPointFrequency(board.MinFrequency, board.MaxFrequency, i);
        const double ifFrequency = board.GetIfFrequency(board.UseAlternativeIf(f));
        bool ok =
            f < 10.0 ? board.CalcSysrefFields(signal, f) : board.CalcSignalFields(signal, 0, f);
        ok &= board.CalcHeterodyneFields(heterodyne, 0, f + ifFrequency);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(heterodyne);
    }
}

// Signal fields, the actual stimulus, heterodyne fields.
inline void BoardPassTD70(const TSynthTD70 &board)
{
    const double ifFrequency = board.GetIfFrequency(0);
    for (int i = 0; i < BoardSweepPoints; ++i) {
        Stw81200Fields signal, het;
        bool ok = board.CalcSignalFields(
            signal, BoardPointFrequency(board.MinFrequency, board.MaxFrequency, i));
        const double fs = board.FieldsToFrequency(signal);
        ok &= board.CalcHeterodyneFieldsFromSignal(het, signal, fs + ifFrequency);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(het);
    }
}

// TD25 and TDK70: the same with the default reference and IF.
template <class TBoard> void BoardPassTypedStw(const TBoard &board)
{
    const double ifFrequency = board.GetIfFrequency(0);
    for (int i = 0; i < BoardSweepPoints; ++i) {
        Stw81200Fields signal, het;
        bool ok = board.CalcSignalFields(
            0, 0, signal, BoardPointFrequency(board.MinFrequency, board.MaxFrequency, i));
        const double fs = board.FieldsToFrequency(0, signal);
        ok &= board.CalcHeterodyneFieldsFromSignal(0, 0, het, signal, fs + ifFrequency);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(het);
    }
}
