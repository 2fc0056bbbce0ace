/*
 * Shows the settings of the active trace and starts the actions and sub-dialogs that change them.
 * The active trace is fetched anew through PageTrace or PageTraces in each handler, so no pointer
 * to a trace outlives a call. Handlers that can alter a shown value end in UpdateValues, which
 * turns the trace's codes into text through tables indexed by those codes. ActiveTraceText is
 * shared with the trace allocation page.
 */
#include "TraceListUnit.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "PageSupport.h"
#include "Panel.h"
#include "PickListBase.h"
#include "PickLists.h"
#include "TraceAllocationUnit.h"

namespace
{

// The panels draw their text as it stands: the doubled ampersand of the
// texts shows as one.
QString PanelText(const QString &english)
{
    // The text is looked up with its doubled ampersand and collapsed only afterwards, so the
    // translation key stays the same as the one written in the table. Untranslated, "Data &&
    // Memory" ends up as " Data & Memory".
    QString text = Translate(english);
    text.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return QLatin1Char(' ') + text;
}

QString Pick(const char *const *texts, int count, int index)
{
    // A code outside the table shows a single blank instead of reading past the end.
    return index >= 0 && index < count ? PanelText(QLatin1String(texts[index]))
                                       : QStringLiteral(" ");
}

} // namespace

QString ActiveTraceText()
{
    // ActiveMeasurement counts from zero, so index 0 is shown as " 1".
    const TMeasureList *traces = PageTraces();
    return traces ? QLatin1Char(' ') + QString::number(traces->ActiveMeasurement + 1)
                  : QStringLiteral(" ");
}

// Builds every control, then translates, fills and places them in that order. The captions given
// at creation are only starting texts: TranslateTexts and UpdateValues replace them before the
// constructor ends, except for values that need a trace when there is none.
TTraceListFrm::TTraceListFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("TraceListFrm"));
    btAddTrace = MakePageButton(this, QStringLiteral("btAddTrace"), QStringLiteral("Add Trace"),
                                [this] { btAddTraceMouseDown(); });
    btDeleteTrace =
        MakePageButton(this, QStringLiteral("btDeleteTrace"), QStringLiteral("Delete Trace"),
                       [this] { btDeleteTraceMouseDown(); });
    btMemorize =
        MakePageButton(this, QStringLiteral("btMemorize"), QStringLiteral("Memorize Trace"),
                       [this] { btMemorizeMouseDown(); });
    btClear = MakePageButton(this, QStringLiteral("btClear"), QStringLiteral("Clear Memory"),
                             [this] { btClearMouseDown(); });
    btTraceAllocation = MakePageButton(this, QStringLiteral("btTraceAllocation"),
                                       QStringLiteral("Trace Allocation"),
                                       [this] { btTraceAllocationMouseDown(); });
    MakeValuePair(this, pnActiveTrace, pnActiveTraceValue, QStringLiteral("pnActiveTrace"),
                  QStringLiteral("pnActiveTraceValue"), QStringLiteral(" Active Trace"),
                  QStringLiteral(" 1"), [this] { pnActiveTraceMouseDown(); });
    // The value panels of this kind do not edit in place; a press opens the pick list named by its
    // class.
    MakeValuePair(this, pnMeasurement, pnMeasurementValue, QStringLiteral("pnMeasurement"),
                  QStringLiteral("pnMeasurementValue"), QStringLiteral(" Measurement"),
                  QStringLiteral(" S11"), [this] { OpenList(QStringLiteral("TMeasModeListFrm")); });
    MakeValuePair(this, pnFormat, pnFormatValue, QStringLiteral("pnFormat"),
                  QStringLiteral("pnFormatValue"), QStringLiteral(" Format"),
                  QStringLiteral(" Return Loss"),
                  [this] { OpenList(QStringLiteral("TFormatListFrm")); });
    MakeValuePair(this, pnTraceHold, pnTraceHoldValue, QStringLiteral("pnTraceHold"),
                  QStringLiteral("pnTraceHoldValue"), QStringLiteral(" Trace Hold"),
                  QStringLiteral(" OFF"), [this] { OpenList(QStringLiteral("THoldTypeListFrm")); });
    btRestart = MakePageButton(this, QStringLiteral("btRestart"), QStringLiteral("Restart"),
                               [this] { btRestartMouseDown(); });
    MakeValuePair(this, pnTraceDisplay, pnTraceDisplayValue, QStringLiteral("pnTraceDisplay"),
                  QStringLiteral("pnTraceDisplayValue"), QStringLiteral(" Display"),
                  QStringLiteral(" Data & Memory"),
                  [this] { OpenList(QStringLiteral("TTraceDisplayListFrm")); });
    MakeValuePair(this, pnDataMath, pnDataMathValue, QStringLiteral("pnDataMath"),
                  QStringLiteral("pnDataMathValue"), QStringLiteral(" Data Math"),
                  QStringLiteral(" OFF"), [this] { OpenList(QStringLiteral("TDataMathListFrm")); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), QStringLiteral("Ok"),
                          [this] { btOkMouseDown(); });

    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TTraceListFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Trace")));
    // A new label panel needs an entry here, or it keeps the untranslated caption from its
    // creation.
    const std::pair<TPanel *, const char *> captions[] = {
        {pnActiveTrace, "Active Trace"}, {pnMeasurement, "Measurement"}, {pnFormat, "Format"},
        {pnTraceHold, "Trace Hold"},     {pnTraceDisplay, "Display"},    {pnDataMath, "Data Math"}};
    for (const auto &[panel, text] : captions)
        panel->SetCaption(QLatin1Char(' ') + Translate(QLatin1String(text)));
    const std::pair<TLbButton *, const char *> buttons[] = {{btAddTrace, "Add Trace"},
                                                            {btDeleteTrace, "Delete Trace"},
                                                            {btMemorize, "Memorize Trace"},
                                                            {btClear, "Clear Memory"},
                                                            {btTraceAllocation, "Trace Allocation"},
                                                            {btOk, "Ok"}};
    for (const auto &[button, text] : buttons)
        button->SetCaption(Translate(QLatin1String(text)));
    // Restart is set apart from the loop because its caption takes a leading blank, as the panel
    // labels do.
    btRestart->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Restart")));
}

void TTraceListFrm::UpdateValues()
{
    // The position in each of these tables is the code stored in the trace, so the order is fixed:
    // HoldType 1 shows "Maximum", and data math code 4 shows "OFF". The counts passed to Pick
    // below must follow any change in length.
    static const char *const Holds[] = {"OFF", "Maximum", "Minimum"};
    static const char *const Displays[] = {"Data", "Memory", "Data && Memory", "OFF"};
    static const char *const Maths[] = {"Data / Mem", "Data * Mem", "Data - Mem", "Data + Mem",
                                        "OFF"};
    pnActiveTraceValue->SetCaption(ActiveTraceText());
    // Without a trace only the active trace number goes blank; the other values keep their last
    // text.
    if (const TMeasurement *trace = PageTrace()) {
        pnMeasurementValue->SetCaption(QLatin1Char(' ') + trace->GetMeasModeName());
        pnFormatValue->SetCaption(QLatin1Char(' ') + trace->GetFormatName());
        pnTraceHoldValue->SetCaption(Pick(Holds, 3, trace->HoldType));
        pnTraceDisplayValue->SetCaption(Pick(Displays, 4, trace->TraceDisplay));
        pnDataMathValue->SetCaption(Pick(Maths, 5, trace->GetDataMath()));
    }
    TBaseForm::UpdateValues();
}

void TTraceListFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    // The page has eleven rows. Where PageCell gets four arguments, the last two are the column
    // and the number of columns, so Add and Delete share row 2 and Memorize and Clear share row 3.
    const int w = SizePage(*this, 11);
    TopPanel->setGeometry(PageCell(w, 1).ToQRect());
    btAddTrace->setGeometry(PageCell(w, 2, 1, 2).ToQRect());
    btDeleteTrace->setGeometry(PageCell(w, 2, 2, 2).ToQRect());
    btMemorize->setGeometry(PageCell(w, 3, 1, 2).ToQRect());
    btClear->setGeometry(PageCell(w, 3, 2, 2).ToQRect());
    btTraceAllocation->setGeometry(PageCell(w, 4).ToQRect());
    LayoutLabelValuePanels(pnActiveTrace, pnActiveTraceValue, PageCell(w, 5));
    LayoutLabelValuePanels(pnMeasurement, pnMeasurementValue, PageCell(w, 6));
    LayoutLabelValuePanels(pnFormat, pnFormatValue, PageCell(w, 7));
    // Trace Hold is squeezed into the left half of row 8 so that Restart, which acts on the hold,
    // sits beside it.
    LayoutLabelValuePanels(pnTraceHold, pnTraceHoldValue, PageCell(w, 8, 1, 2));
    btRestart->setGeometry(PageCell(w, 8, 2, 2).ToQRect());
    LayoutLabelValuePanels(pnTraceDisplay, pnTraceDisplayValue, PageCell(w, 9));
    LayoutLabelValuePanels(pnDataMath, pnDataMathValue, PageCell(w, 10));
    btOk->setGeometry(PageCell(w, 11).ToQRect());
}

void TTraceListFrm::FormKeyDown(int &key, TShiftState)
{
    if (key == vkReturn || key == vkEscape || key == vkCancel) {
        // The key is cleared through the reference before the page closes, so the caller does not
        // see it as still pending. Return and Escape do the same thing, as changes on this page
        // take effect at once and there is nothing to cancel.
        key = 0;
        btOkMouseDown();
    }
}

void TTraceListFrm::btAddTraceMouseDown()
{
    TMeasureList *traces = PageTraces();
    if (!traces)
        return;
    // With the full S-matrix the new traces walk through the four
    // parameters of a two-port.
    static const int FullMatrixOrder[] = {MeasS11, MeasS21, MeasS12, MeasS22};
    // The count is taken before the new trace is added. With one trace present the next measures
    // S21; with five, 5 % 4 = 1 gives S21 again. Without the full matrix, or without a main form,
    // each new trace starts as S11.
    const int parameter =
        MainFrm && MainFrm->FullSMatrix ? FullMatrixOrder[traces->Count() % 4] : MeasS11;
    traces->AddMeasurement(parameter, 0);
    UpdateValues();
}

void TTraceListFrm::btDeleteTraceMouseDown()
{
    if (TMeasureList *traces = PageTraces())
        traces->DeleteActive();
    // The refresh is needed because another trace, or none, may be active after the deletion.
    UpdateValues();
}

void TTraceListFrm::btMemorizeMouseDown()
{
    if (TMeasurement *trace = PageTrace()) {
        // The old memory goes first. In the reverse order DeleteActive could remove the memory
        // that was just stored.
        trace->Memories->DeleteActive();
        trace->Memories->DataToMemory();
    }
    UpdateValues();
}

void TTraceListFrm::btClearMouseDown()
{
    if (TMeasurement *trace = PageTrace())
        trace->Memories->DeleteActive();
    UpdateValues();
}

void TTraceListFrm::btRestartMouseDown()
{
    // No refresh follows, since the page shows the hold type and not the contents of the hold
    // buffer.
    if (TMeasurement *trace = PageTrace())
        trace->StoreHoldBuffer();
}

void TTraceListFrm::pnActiveTraceMouseDown()
{
    // The whole page is re-read, because every value below the trace number belongs to the newly
    // selected trace.
    SelectNextTrace();
    UpdateValues();
}

void TTraceListFrm::OpenList(const QString &className)
{
    // The measured-parameter list is tall: the page steps aside for it.
    const bool hide = className == QLatin1String("TMeasModeListFrm");
    // The class name is the key by which CreatePickList chooses the list, so the strings in the
    // constructor must match the names it knows. The values are re-read once the dialog call
    // returns.
    RunSubDialog(*this, CreatePickList(className, MainFrm), hide);
    UpdateValues();
}

void TTraceListFrm::btTraceAllocationMouseDown()
{
    // The allocation page can itself move on to the next trace, so this page must refresh after it
    // even if no layout was changed.
    RunSubDialog(*this, new TTraceAllocationFrm(MainFrm), true);
    UpdateValues();
}
