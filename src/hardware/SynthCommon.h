// What the synthesizer boards have in common. The eight board types share no
// base class: their callers pick the board of the connected model and call
// its operations by name. Frequencies are in MHz, delays in microseconds.

#pragma once

#include <algorithm>
#include <functional>

// The measure-delay change event of a board; the board is the sender.
using TBoardNotify = std::function<void(void *sender)>;

// The measure-delay setter of every board that has one: a value equal to the
// stored one (compared before clamping) does nothing; otherwise the value is
// clamped to 0..327600, stored, and the board's event is told.
inline void SetBoardMeasureDelay(void *board, int &stored, int value, const TBoardNotify &onChange)
{
    if (value == stored)
        return;
    stored = std::clamp(value, 0, 327600);
    if (onChange)
        onChange(board);
}
