// Helpers the measuring steps of the factory forms share: the
// scanner, the active channel's traces, grid set-up and a scope guard that
// puts the instrument back however a step ends.

#pragma once

#include "TableGrid.h"

#include <QString>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

class QLabel;
class QPushButton;
class QWidget;
class TFactoryTestForm;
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

// The design of a model's form in a table of designs, null when the model
// has none.
template <class TList>
auto DesignOf(const TList &designs, const QString &className) -> decltype(&*std::begin(designs))
{
    for (const auto &d : designs)
        if (className == QLatin1String(d.ClassName))
            return &d;
    return nullptr;
}

TScanner &Scan();
// The active channel's stimulus and trace list; null without a main window.
TRange *ActiveRange();
TMeasureList *ActiveTraces();
// Trace index of the active channel window, null when it has none.
TMeasurement *ActiveTrace(int index);

// One run of a step's measurement. The form's cancel path (the form
// closing) and every way out of the handler (return, exception) end it
// exactly once, through finish (normalEnd false unless End says so).
class TStepRun
{
public:
    TStepRun(TFactoryTestForm &form, std::function<void(bool normalEnd)> finish);
    ~TStepRun();
    TStepRun(const TStepRun &) = delete;
    TStepRun &operator=(const TStepRun &) = delete;

    bool Finished() const { return FFinished; }
    void End(bool normalEnd);

private:
    TFactoryTestForm &FForm;
    std::function<void(bool)> FFinish;
    bool FFinished = false;
};

// The active channel's stimulus in one update: start, stop (MHz), points,
// IF bandwidth, linear sweep, and the output power unless it is NaN.
void SetSweepRange(double start, double stop, int points, int ifBandwidth,
                   double outputPower = std::numeric_limits<double>::quiet_NaN());

// S11 of the active channel normalised by a response calibration on the
// Open just measured (cal kit 0 selected first unless kitSelected); false
// when the Open was not measured or the form stopped meanwhile.
bool NormaliseByOpen(TFactoryTestForm &form, bool &kitSelected);

// A reference sweep of the active channel kept as trace 0's only memory,
// which then divides the trace; false when cancelled or the form stopped.
bool MemoryReference(TFactoryTestForm &form);

// The LX55 and TD25 boards back in their standard level control, each
// change between a scanner stop and a scan-list rebuild.
void StandardLx55Level();
void StandardTd25Level();
// Factory and receiver correction on.
void CorrectionsOn();

// The step's title at the top of its page and its measure button.
QLabel *MakeStepTitle(QWidget *page, const char *name, const char *text);
QPushButton *MakeMeasureButton(QWidget *page, const char *name, std::function<void()> onClick);

// A line under each of rows in every column.
void MarkLines(TTableGrid &grid, const std::vector<int> &rows);
// A read-only, disabled grid with centred columns.
void SetupGrid(TTableGrid &grid, const std::vector<const char *> &titles,
               const std::vector<int> &widths, int rows);
int TotalWidth(const std::vector<int> &widths);
// Such a grid on page at (10, top) with the fixed texts of its left
// columns, row by row, and lines under lines; fitted to its rows.
TTableGrid *MakeResultGrid(QWidget *page, const char *name, const std::vector<const char *> &titles,
                           const std::vector<int> &widths,
                           const std::vector<std::vector<const char *>> &rows,
                           const std::vector<int> &lines, int top);

} // namespace StepTools
