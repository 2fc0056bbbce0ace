/*
 * Shows and edits six marker settings that live in four places: the digits in ViewProperties,
 * active only and the alignment in the range view, the coupling in the trace list, and the memory
 * value in the active marker list. A press changes the setting at its source, directly or through
 * a keypad or list page, and UpdateValues then reads all six back. Each of these objects may be
 * missing; the page then shows a default, and a press on a switch changes nothing.
 */
#include "MarkerPropertiesUnit.h"

#include "AllignListUnit.h"
#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "MarkerPageSupport.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "PageSupport.h"
#include "Panel.h"
#include "RangeViewFrame.h"
#include "ViewPropertiesDM.h"

#include <algorithm>
#include <cmath>

TMarkerPropertiesFrm::TMarkerPropertiesFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("MarkerPropertiesFrm"));
    // Creates one label and value pair and derives the second object name from the first, so
    // pnMemory gives pnMemoryValue. The inner lambda copies the member pointer, because the
    // parameters of pair are gone by the time the panel is pressed.
    auto pair = [this](TPanel *&label, TPanel *&value, const char *name,
                       void (TMarkerPropertiesFrm::*press)()) {
        const QString n = QLatin1String(name);
        MakeValuePair(this, label, value, n, n + QStringLiteral("Value"), QString(), QString(),
                      [this, press] { (this->*press)(); });
    };
    pair(pnStimDig, pnStimDigValue, "pnStimDig", &TMarkerPropertiesFrm::pnStimDigMouseDown);
    pair(pnRespDig, pnRespDigValue, "pnRespDig", &TMarkerPropertiesFrm::pnRespDigMouseDown);
    pair(pnActiveOnly, pnActiveOnlyValue, "pnActiveOnly",
         &TMarkerPropertiesFrm::pnActiveOnlyMouseDown);
    pair(pnMarkerCouple, pnMarkerCoupleValue, "pnMarkerCouple",
         &TMarkerPropertiesFrm::pnMarkerCoupleMouseDown);
    pair(pnAllign, pnAllignValue, "pnAllign", &TMarkerPropertiesFrm::pnAllignMouseDown);
    pair(pnMemory, pnMemoryValue, "pnMemory", &TMarkerPropertiesFrm::pnMemoryMouseDown);
    btOk = MakePageButton(this, QStringLiteral("btOk"), QString(), [this] { btOkMouseDown(); });

    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TMarkerPropertiesFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Marker Properties")));
    const std::pair<TPanel *, const char *> labels[] = {
        {pnStimDig, "Stimulus Digits"}, {pnRespDig, "Response Digits"},
        {pnActiveOnly, "Active Only"},  {pnMarkerCouple, "Marker Couple"},
        {pnAllign, "Allign"},           {pnMemory, "Memory Value"}};
    for (const auto &[panel, text] : labels)
        panel->SetCaption(QLatin1Char(' ') + Translate(QLatin1String(text)));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TMarkerPropertiesFrm::UpdateValues()
{
    const TViewProperties *look = ViewProperties;
    pnStimDigValue->SetCaption(QLatin1Char(' ') + QString::number(look ? look->ArgumentDigits : 0));
    pnRespDigValue->SetCaption(QLatin1Char(' ') + QString::number(look ? look->ValueDigits : 0));
    const TRangeView *view = PageView();
    pnActiveOnlyValue->SetCaption(OnOffText(view && view->OneMeasurementMarkers));
    const TMeasureList *traces = PageTraces();
    pnMarkerCoupleValue->SetCaption(OnOffText(traces && traces->MarkerCouple));
    // The order must match the numbers MarkerAlign returns: 0 Vertical, 1 Horizontal, 2 OFF.
    static const char *const Aligns[] = {"Vertical", "Horizontal", "OFF"};
    const int align = view ? view->MarkerAlign() : 2;
    // Without a view, align is 2 and shows OFF. A number outside 0 to 2 shows no text instead of
    // reading beyond the table.
    pnAllignValue->SetCaption(QLatin1Char(' ') + (align >= 0 && align <= 2
                                                      ? Translate(QLatin1String(Aligns[align]))
                                                      : QString()));
    const TMarkerList *markers = PageMarkers();
    pnMemoryValue->SetCaption(OnOffText(markers && markers->EnableMemoryValue));
    TBaseForm::UpdateValues();
}

void TMarkerPropertiesFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int w = SizePage(*this, 8);
    TopPanel->setGeometry(PageCell(w, 1).ToQRect());
    const std::pair<TPanel *, TPanel *> rows[] = {
        {pnStimDig, pnStimDigValue},       {pnRespDig, pnRespDigValue},
        {pnActiveOnly, pnActiveOnlyValue}, {pnMarkerCouple, pnMarkerCoupleValue},
        {pnAllign, pnAllignValue},         {pnMemory, pnMemoryValue}};
    // The six pairs take rows 2 to 7 and leave r at 8 for the Ok button, which matches the 8 given
    // to SizePage.
    int r = 2;
    for (const auto &[label, value] : rows)
        LayoutLabelValuePanels(label, value, PageCell(w, r++));
    btOk->setGeometry(PageCell(w, r).ToQRect());
}

void TMarkerPropertiesFrm::pnStimDigMouseDown()
{
    RunPageKeypad(
        *this, QStringLiteral("Stimulus Digits"), 0, 5,
        [this](double v) {
            // The finite test comes first because clamp lets NaN through and casting it is
            // undefined. The clamp keeps the cast within int and the cast truncates: 3.7 becomes 3
            // and 1e12 becomes 1000000.
            if (ViewProperties && std::isfinite(v))
                ViewProperties->SetArgumentDigits(static_cast<int>(std::clamp(v, -1e6, 1e6)));
            UpdateValues();
        },
        [] { return ViewProperties ? double(ViewProperties->ArgumentDigits) : 0.0; });
    // The closure above refreshes the page when a value arrives; this call also covers a keypad
    // that delivered none.
    UpdateValues();
}

// Works as pnStimDigMouseDown does, but on ValueDigits.
void TMarkerPropertiesFrm::pnRespDigMouseDown()
{
    RunPageKeypad(
        *this, QStringLiteral("Response Digits"), 0, 5,
        [this](double v) {
            if (ViewProperties && std::isfinite(v))
                ViewProperties->SetValueDigits(static_cast<int>(std::clamp(v, -1e6, 1e6)));
            UpdateValues();
        },
        [] { return ViewProperties ? double(ViewProperties->ValueDigits) : 0.0; });
    UpdateValues();
}

void TMarkerPropertiesFrm::pnActiveOnlyMouseDown()
{
    if (TRangeView *view = PageView())
        view->SetOneMeasurementMarkers(!view->OneMeasurementMarkers);
    UpdateValues();
}

// The switch belongs to the trace list as a whole, not to the active trace.
void TMarkerPropertiesFrm::pnMarkerCoupleMouseDown()
{
    if (TMeasureList *traces = PageTraces())
        traces->SetMarkerCouple(!traces->MarkerCouple);
    UpdateValues();
}

// No value comes back from the alignment list here; UpdateValues reads the alignment from the view
// again once RunSubDialog returns.
void TMarkerPropertiesFrm::pnAllignMouseDown()
{
    RunSubDialog(*this, new TAllignListFrm(MainFrm), false);
    UpdateValues();
}

void TMarkerPropertiesFrm::pnMemoryMouseDown()
{
    if (TMarkerList *markers = PageMarkers())
        markers->SetEnableMemoryValue(!markers->EnableMemoryValue);
    UpdateValues();
}

// The Escape key counts as Ok and closes with result 1, whereas EscapeButtonClick closes with 2.
void TMarkerPropertiesFrm::FormKeyDown(int &key, TShiftState)
{
    if (IsOkKey(key))
        btOkMouseDown();
}
