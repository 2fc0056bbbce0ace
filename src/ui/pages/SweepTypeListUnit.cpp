/*
 * Offers three sweep types for the active range and adds one row below them that toggles reverse
 * sweep. The list part goes through ReadValue and WriteValue, while the extra row changes the
 * range directly on a click. Both look the range up anew each time, and without one they change
 * nothing.
 */
#include "SweepTypeListUnit.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "PageLayout.h"
#include "Panel.h"
#include "Range.h"
#include "ViewPropertiesDM.h"

TSweepTypeListFrm::TSweepTypeListFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Sweep Type"), 3)
{
    pnReverseScan = new TPanel(this);
    pnReverseScan->setObjectName(QStringLiteral("pnReverseScan"));
    pnReverseScan->Tag = 1;
    pnReverseScanValue = new TPanel(this);
    pnReverseScanValue->setObjectName(QStringLiteral("pnReverseScanValue"));
    pnReverseScanValue->Tag = 2;
    for (TPanel *panel : {pnReverseScan, pnReverseScanValue})
        panel->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
            pnReverseScanMouseDown();
        };
    // Comes last because the overrides of this class use the two panels made above.
    Construct();
}

void TSweepTypeListFrm::TranslateTexts()
{
    TPickListFrm::TranslateTexts();
    pnReverseScan->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Reverse Scan")));
}

QVector<TPickRow> TSweepTypeListFrm::Rows() const
{
    return {{QStringLiteral("Lin Freq"), SweepLin},
            {QStringLiteral("Log Freq"), SweepLog},
            {QStringLiteral("Segment"), SweepSegm}};
}

void TSweepTypeListFrm::UpdateValues()
{
    // Without a range the switch reads OFF.
    const TRange *range = ActivePickRange();
    pnReverseScanValue->SetCaption(QLatin1Char(' ') +
                                   CommonWord(range && range->ReverseSweep ? cwON : cwOFF));
    TPickListFrm::UpdateValues();
}

bool TSweepTypeListFrm::ReadValue(int &value) const
{
    const TRange *range = ActivePickRange();
    // Returning false leaves value untouched.
    if (!range)
        return false;
    value = range->SweepMode;
    return true;
}

void TSweepTypeListFrm::WriteValue(int value)
{
    if (TRange *range = ActivePickRange())
        range->SetSweepType(value);
}

void TSweepTypeListFrm::ArrangeExtras(int listBottom, int width)
{
    TRect row = CellRectOffset(listBottom, 1, width, 1, 1, 0);
    // The extra row takes the common button height, or 30 while no view properties exist.
    row.Bottom = row.Top + (ViewProperties ? ViewProperties->ButtonHeight : 30);
    LayoutLabelValuePanels(pnReverseScan, pnReverseScanValue, row);
}

void TSweepTypeListFrm::pnReverseScanMouseDown()
{
    if (TRange *range = ActivePickRange())
        range->SetReverseSweep(!range->ReverseSweep);
    // The caption is read back from the range, so it shows what was really stored.
    UpdateValues();
}
