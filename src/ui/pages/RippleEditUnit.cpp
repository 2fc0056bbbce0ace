/*
 * Fits the general limit table editor to ripple lines: the constructor supplies captions, file
 * suffix and column headings, and the overrides do the work on segments and files. Most overrides
 * receive their trace; EditCell does not and looks up the page's trace through Line(). Segment
 * indices start at 0, editable columns at 1.
 */
#include "RippleEditUnit.h"

#include "LanguageDM.h"
#include "LimitLine.h"
#include "Measurement.h"
#include "PageSupport.h"
#include "emiSGrid.h"

namespace
{

// Looked up anew at each use, since trace or line may be different or gone by the time the keypad
// answers. Null means there is nothing to edit.
TRippleLine *Line()
{
    TMeasurement *trace = PageTrace();
    return trace ? trace->RippleLine : nullptr;
}

} // namespace

TRippleEditFrm::TRippleEditFrm(QWidget *owner)
    : TLimitTableEditor(owner, {"Edit Ripple Limit",
                                "Clear Ripple Table",
                                "Save Ripple Table",
                                "Restore Ripple Table",
                                ".rlm",
                                8,
                                {"Begin Stimulus", "End Stimulus", "Ripple Limit", "Type"}})
{
    setObjectName(QStringLiteral("RippleEditFrm"));
    Construct();
}

int TRippleEditFrm::SegmentCount(const TMeasurement &trace) const
{
    return trace.RippleLine ? trace.RippleLine->SegmentCount() : 0;
}

void TRippleEditFrm::InsertSegment(TMeasurement &trace, int index)
{
    if (trace.RippleLine)
        trace.RippleLine->InsertSegment(index);
}

void TRippleEditFrm::DeleteSegment(TMeasurement &trace, int index)
{
    if (trace.RippleLine)
        trace.RippleLine->DeleteSegment(index);
}

QStringList TRippleEditFrm::Cells(const TMeasurement &trace, int i) const
{
    // Used without a test, so the index must come from a count given by SegmentCount, which is 0
    // when there is no line.
    const TRippleLine &l = *trace.RippleLine;
    const int type = l.GetRippleType(i);
    return {trace.FormatStimulusText(0, l.GetBegArgument(i)),
            trace.FormatStimulusText(0, l.GetEndArgument(i)),
            trace.FormatResponseText(0, l.GetRippleLimit(i)),
            type == 1   ? CommonWord(cwON)
            : type == 0 ? CommonWord(cwOFF)
                        : QString()};
}

void TRippleEditFrm::EditCell(int column, int i, QChar firstKey)
{
    // The type column needs no keypad: 0 becomes 1, and any other type becomes 0.
    if (column == 4) {
        if (TRippleLine *l = Line(); l && i < l->SegmentCount())
            l->SetRippleType(i, l->GetRippleType(i) == 0 ? 1 : 0);
        return;
    }
    struct TColumn {
        const char *Caption;
        double (TRippleLine::*Get)(int) const;
        void (TRippleLine::*Set)(int, double);
    };
    // The order follows the grid, so column 1 uses entry 0 and column 3, the ripple limit, entry
    // 2.
    static const TColumn Columns[] = {
        {"Begin Stimulus", &TRippleLine::GetBegArgument, &TRippleLine::SetBegArgument},
        {"End Stimulus", &TRippleLine::GetEndArgument, &TRippleLine::SetEndArgument},
        {"Ripple Limit", &TRippleLine::GetRippleLimit, &TRippleLine::SetRippleLimit}};
    if (column < 1 || column > 3)
        return;
    const TColumn &c = Columns[column - 1];
    // Both callbacks hold their own copy of the column entry and do not depend on this call's
    // locals.
    RunPageKeypad(
        *this, QLatin1String(c.Caption), 0, 5,
        [this, c](double v) {
            // The value goes to the row selected when it is entered, not to i. Grid row 0 is the
            // heading, so row 3 is segment 2.
            const int row = sgList->Row() - 1;
            if (TRippleLine *l = Line(); l && row >= 0 && row < l->SegmentCount())
                (l->*c.Set)(row, v);
        },
        [c, i] {
            // A segment that no longer exists gives 0.0 as the starting value.
            const TRippleLine *l = Line();
            return l && i < l->SegmentCount() ? (l->*c.Get)(i) : 0.0;
        },
        firstKey);
}

void TRippleEditFrm::SaveFile(TMeasurement &trace, const QString &fileName)
{
    trace.SaveRippleFile(fileName);
}

void TRippleEditFrm::LoadFile(TMeasurement &trace, const QString &fileName)
{
    trace.LoadRippleFile(fileName);
}
