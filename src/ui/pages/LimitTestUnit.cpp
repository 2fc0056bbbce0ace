/*
 * Builds the limit test page from three switch rows, given as member pointers, and two offset rows
 * added afterwards. The base page toggles the switches and refreshes the captions; this class
 * supplies the offset texts, the keypad that edits them and the table editor. The offsets belong
 * to the trace's LimitLine, so their texts are empty when there is none.
 */
#include "LimitTestUnit.h"

#include "LimitEditUnit.h"
#include "LimitLine.h"
#include "Main.h"
#include "Measurement.h"
#include "PageSupport.h"
#include "ViewPropertiesDM.h"

TLimitTestFrm::TLimitTestFrm(QWidget *owner)
    : TLineTestPage(
          owner, "Limit Test", "Edit Limit Line",
          {{"pnLimitTest", "Limit Test", &TMeasurement::LimitTest, &TMeasurement::SetLimitTest},
           {"pnLimitLine", "Limit Line", &TMeasurement::ShowLimit, &TMeasurement::SetShowLimit},
           {"pnFailSign", "Fail Sign", &TMeasurement::ShowFailSign,
            &TMeasurement::SetShowFailSign}})
{
    setObjectName(QStringLiteral("LimitTestFrm"));
    AddRow("pnStimulusOffset", "Stimulus Offset", [this] { pnOffsetMouseDown(0); });
    AddRow("pnResponseOffset", "Response Offset", [this] { pnOffsetMouseDown(1); });
    // Values follows the order in which rows were added: 0 to 2 are the switches, 3 and 4 the
    // AddRow() calls above. Reordering rows breaks these indices and the row test in RowValue().
    pnLimitTestValue = Values[0];
    pnLimitLineValue = Values[1];
    pnFailSignValue = Values[2];
    pnStimulusOffsetValue = Values[3];
    pnResponseOffsetValue = Values[4];
    // These come after the AddRow() calls because they cover only the rows that exist by then.
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

QString TLimitTestFrm::RowValue(int row) const
{
    const TMeasurement *trace = PageTrace();
    if (!trace || !trace->LimitLine)
        return {};
    // The base asks only for rows behind the switches, so row 3 is the stimulus offset and row 4
    // falls through to the response offset.
    if (row == 3)
        return QLatin1Char(' ') +
               trace->FormatStimulusText(ViewProperties ? ViewProperties->ArgumentDigits : 8,
                                         trace->LimitLine->StimulusOffset);
    return QLatin1Char(' ') +
           trace->FormatResponseText(ViewProperties ? ViewProperties->ValueDigits : 5,
                                     trace->LimitLine->ResponseOffset);
}

void TLimitTestFrm::pnOffsetMouseDown(int which)
{
    const bool stimulus = which == 0;
    RunPageKeypad(
        *this, stimulus ? QStringLiteral("Stimulus Offset") : QStringLiteral("Response Offset"), 0,
        5,
        [this, stimulus](double v) {
            // Looked up when the value arrives, not when the keypad opens. The const covers the
            // trace but not the LimitLine it points to, so the setters can still be called.
            const TMeasurement *trace = PageTrace();
            if (trace && trace->LimitLine)
                stimulus ? trace->LimitLine->SetStimulusOffset(v)
                         : trace->LimitLine->SetResponseOffset(v);
            UpdateValues();
        },
        [stimulus] {
            const TMeasurement *trace = PageTrace();
            if (!trace || !trace->LimitLine)
                return 0.0;
            return stimulus ? trace->LimitLine->StimulusOffset : trace->LimitLine->ResponseOffset;
        });
    UpdateValues();
}

TBaseForm *TLimitTestFrm::CreateEditor()
{
    return new TLimitEditFrm(MainFrm);
}
