/*
 * Supplies the table editor base with limit line data: counts, cell texts, inserts and deletes go
 * to the LimitLine of the trace handed in, and file work to the trace itself. Editing a cell takes
 * another path. It looks up the page trace's line again at each step, because a dialog or keypad
 * runs in between, and checks the segment index before touching it. Columns 1 to 4 open the
 * keypad, column 5 the type list.
 */
#include "LimitEditUnit.h"

#include "LanguageDM.h"
#include "LimitLine.h"
#include "LimitListUnit.h"
#include "Main.h"
#include "Measurement.h"
#include "PageSupport.h"
#include "emiSGrid.h"

namespace
{

// Null both when there is no page trace and when the trace has no limit line, so one test in the
// callers covers the two cases.
TLimitLine *Line()
{
    TMeasurement *trace = PageTrace();
    return trace ? trace->LimitLine : nullptr;
}

} // namespace

TLimitEditFrm::TLimitEditFrm(QWidget *owner)
    : TLimitTableEditor(
          owner, {"Edit Limit Line",
                  "Clear Limit Table",
                  "Save Limit Table",
                  "Restore Limit Table",
                  ".lim",
                  7,
                  {"Begin Stimulus", "End Stimulus", "Begin Response", "End Response", "Type"}})
{
    setObjectName(QStringLiteral("LimitEditFrm"));
    Construct();
}

int TLimitEditFrm::SegmentCount(const TMeasurement &trace) const
{
    return trace.LimitLine ? trace.LimitLine->SegmentCount() : 0;
}

void TLimitEditFrm::InsertSegment(TMeasurement &trace, int index)
{
    if (trace.LimitLine)
        trace.LimitLine->InsertSegment(index);
}

void TLimitEditFrm::DeleteSegment(TMeasurement &trace, int index)
{
    if (trace.LimitLine)
        trace.LimitLine->DeleteSegment(index);
}

QStringList TLimitEditFrm::Cells(const TMeasurement &trace, int i) const
{
    // Dereferenced without a check: the base asks for cells only for i below SegmentCount(), which
    // is 0 when the trace has no LimitLine.
    const TLimitLine &l = *trace.LimitLine;
    static const char *const Types[] = {"OFF", "Min", "Max"};
    const int type = l.GetLimitType(i);
    // A type outside 0 to 2 gives an empty last cell instead of an index past the end of Types.
    return {trace.FormatStimulusText(0, l.GetBegArgument(i)),
            trace.FormatStimulusText(0, l.GetEndArgument(i)),
            trace.FormatResponseText(0, l.GetBegValue(i)),
            trace.FormatResponseText(0, l.GetEndValue(i)),
            type >= 0 && type <= 2 ? Translate(QLatin1String(Types[type])) : QString()};
}

void TLimitEditFrm::EditCell(int column, int i, QChar firstKey)
{
    if (column == 5) {
        TLimitLine *l = Line();
        if (!l || i >= l->SegmentCount())
            return;
        // The list writes into this local by reference, so the segment changes only when the
        // dialog returns 1; otherwise the pick is lost with the variable.
        int type = l->GetLimitType(i);
        if (RunSubDialog(*this, new TLimitListFrm(MainFrm, type), false) == 1)
            if (TLimitLine *now = Line(); now && i < now->SegmentCount())
                now->SetLimitType(i, type);
        return;
    }
    struct TColumn {
        const char *Caption;
        int Family, Unit;
        double (TLimitLine::*Get)(int) const;
        void (TLimitLine::*Set)(int, double);
    };
    static const TColumn Columns[] = {
        {"Begin Stimulus", 0, 1, &TLimitLine::GetBegArgument, &TLimitLine::SetBegArgument},
        {"End Stimulus", 0, 1, &TLimitLine::GetEndArgument, &TLimitLine::SetEndArgument},
        {"Begin Response", 5, 0, &TLimitLine::GetBegValue, &TLimitLine::SetBegValue},
        {"End Response", 5, 0, &TLimitLine::GetEndValue, &TLimitLine::SetEndValue}};
    if (column < 1 || column > 4)
        return;
    // Member pointers let one keypad call serve four columns: column 3 takes index 2, Begin
    // Response, with GetBegValue and SetBegValue.
    const TColumn &c = Columns[column - 1];
    RunPageKeypad(
        *this, QLatin1String(c.Caption), c.Unit, c.Family,
        [this, c](double v) {
            // The row is read from the grid when the value arrives. Row 0 holds the headers, so
            // grid row 3 is segment 2.
            const int row = sgList->Row() - 1;
            if (TLimitLine *l = Line(); l && row >= 0 && row < l->SegmentCount())
                (l->*c.Set)(row, v);
        },
        [c, i] {
            const TLimitLine *l = Line();
            return l && i < l->SegmentCount() ? (l->*c.Get)(i) : 0.0;
        },
        firstKey);
}

void TLimitEditFrm::SaveFile(TMeasurement &trace, const QString &fileName)
{
    trace.SaveLimitFile(fileName);
}

void TLimitEditFrm::LoadFile(TMeasurement &trace, const QString &fileName)
{
    trace.LoadLimitFile(fileName);
}
