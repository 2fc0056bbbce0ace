// Small pieces the measuring steps of the factory forms share: the
// scanner, the active channel's traces, grid set-up and a scope guard that
// puts the instrument back however a step ends.

#pragma once

#include "TableGrid.h"

#include <QString>
#include <functional>
#include <vector>

class TMeasureList;
class TMeasurement;
class TRange;
class TScanner;

namespace StepTools
{

inline QString U(const char *text)
{
    return QString::fromUtf8(text);
}

TScanner &Scan();
// The active channel's stimulus and trace list; null without a main window.
TRange *ActiveRange();
TMeasureList *ActiveTraces();
// Trace index of the active channel window, null when it has none.
TMeasurement *ActiveTrace(int index);

// Runs its action when the scope is left, whichever way.
class TScopeExit
{
public:
    explicit TScopeExit(std::function<void()> action) : FAction(std::move(action)) {}
    ~TScopeExit()
    {
        if (FAction)
            FAction();
    }
    TScopeExit(const TScopeExit &) = delete;
    TScopeExit &operator=(const TScopeExit &) = delete;

private:
    std::function<void()> FAction;
};

// A line under each of rows in every column.
void MarkLines(TTableGrid &grid, const std::vector<int> &rows);
// A read-only, disabled grid with centred columns.
void SetupGrid(TTableGrid &grid, const std::vector<const char *> &titles,
               const std::vector<int> &widths, int rows);
int TotalWidth(const std::vector<int> &widths);

} // namespace StepTools
