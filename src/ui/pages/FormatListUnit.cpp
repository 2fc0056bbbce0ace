/*
 * Lists the display formats and applies the picked one to the active trace. ReadValue and
 * WriteValue each look that trace up anew, so the pick goes to the trace active at that moment.
 * Without a trace nothing is read or written.
 */
#include "FormatListUnit.h"

#include "Measurement.h"

TFormatListFrm::TFormatListFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Format"), 6,
                   TPickListFrm::pfScrollBar | TPickListFrm::pfListDrag |
                       TPickListFrm::pfKeepTopRow)
{
    Construct();
}

QVector<TPickRow> TFormatListFrm::Rows() const
{
    // Codes equal row places up to 15, but "Cable Loss" is at place 16 with code 17. Find a row by
    // its code, not its place.
    return {
        {QStringLiteral("Log Magnitude"), 0},
        {QStringLiteral("Phase"), 1},
        {QStringLiteral("Expand Phase"), 2},
        {QStringLiteral("Group Delay"), 3},
        {QStringLiteral("SWR"), 4},
        {QStringLiteral("Real"), 5},
        {QStringLiteral("Imag"), 6},
        {QStringLiteral("Lin Magnitude"), 7},
        {QStringLiteral("Smith (Lin)"), 8},
        {QStringLiteral("Smith (Log)"), 9},
        {QStringLiteral("Smith (Re/Im)"), 10},
        {QStringLiteral("Smith (R+jX)"), 11},
        {QStringLiteral("Smith (G+jB)"), 12},
        {QStringLiteral("Polar (Lin)"), 13},
        {QStringLiteral("Polar (Log)"), 14},
        {QStringLiteral("Polar (Re/Im)"), 15},
        {QStringLiteral("Cable Loss"), 17},
    };
}

bool TFormatListFrm::ReadValue(int &value) const
{
    const TMeasurement *trace = ActivePickTrace();
    if (!trace)
        return false;
    value = trace->TraceFormat;
    return true;
}

void TFormatListFrm::WriteValue(int value)
{
    if (TMeasurement *trace = ActivePickTrace())
        trace->SetFormat(value);
}
