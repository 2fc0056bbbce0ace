/*
 * Edits the time gate of the active trace. Switch and type flip in place, the shape is picked in
 * TGatingShapeFrm, and the four limits are typed on a keypad. One table binds each limit to its
 * caption, getter and setter, so showing and editing share the same row numbers. The trace is the
 * only store: handlers write to it, and UpdateValues then reads everything again, in the unit the
 * trace's MetricSystem selects.
 */
#include "GatingUnit.h"

#include "DialogStyle.h"
#include "GatingShapeUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "MarkerPageSupport.h"
#include "Measurement.h"
#include "PageSupport.h"
#include "Panel.h"
#include "UnitsDM.h"

namespace
{

using TGet = double (TMeasurement::*)() const;
using TSet = void (TMeasurement::*)(double);

// One limit of the gate, with the accessors as member pointers, so a single handler can read or
// write whichever row was pressed.
struct TTimeRow {
    const char *Caption;
    TGet Get;
    TSet Set;
};

// The order is fixed by two other places: the numbers the constructor passes to pnExtMouseDown and
// the values array in UpdateValues. Swapping two rows here alone would show and edit the wrong
// limit.
const TTimeRow TimeRows[] = {
    {"Start", &TMeasurement::GetGatingStartInUnits, &TMeasurement::SetGatingStartInUnits},
    {"Stop", &TMeasurement::GetGatingStopInUnits, &TMeasurement::SetGatingStopInUnits},
    {"Center", &TMeasurement::GetGatingCenterInUnits, &TMeasurement::SetGatingCenterInUnits},
    {"Span", &TMeasurement::GetGatingSpanInUnits, &TMeasurement::SetGatingSpanInUnits},
};

} // namespace

TGatingFrm::TGatingFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("GatingFrm"));
    // Builds both object names from one: "pnStart" also gives "pnStartValue". The captions stay
    // empty until TranslateTexts and UpdateValues run at the end of the constructor.
    auto pair = [this](TPanel *&label, TPanel *&value, const char *name,
                       std::function<void()> press) {
        const QString n = QLatin1String(name);
        MakeValuePair(this, label, value, n, n + QStringLiteral("Value"), QString(), QString(),
                      std::move(press));
    };
    pair(pnGating, pnGatingValue, "pnGating", [this] { pnMouseDown(0); });
    pair(pnStart, pnStartValue, "pnStart", [this] { pnExtMouseDown(0); });
    pair(pnStop, pnStopValue, "pnStop", [this] { pnExtMouseDown(1); });
    pair(pnCenter, pnCenterValue, "pnCenter", [this] { pnExtMouseDown(2); });
    pair(pnSpan, pnSpanValue, "pnSpan", [this] { pnExtMouseDown(3); });
    pair(pnType, pnTypeValue, "pnType", [this] { pnMouseDown(1); });
    pair(pnShape, pnShapeValue, "pnShape", [this] { pnMouseDown(2); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), QString(), [this] { btOkMouseDown(); });

    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TGatingFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Gating")));
    const std::pair<TPanel *, const char *> labels[] = {
        {pnGating, "Gating"}, {pnStart, "Start"}, {pnStop, "Stop"},  {pnCenter, "Center"},
        {pnSpan, "Span"},     {pnType, "Type"},   {pnShape, "Shape"}};
    for (const auto &[panel, text] : labels)
        panel->SetCaption(QLatin1Char(' ') + Translate(QLatin1String(text)));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

// A value the trace does not know leaves its panel as it was.
void TGatingFrm::UpdateValues()
{
    const TMeasurement *trace = PageTrace();
    if (!trace)
        return;
    // The trailing space is part of the text handed to Translate, so dropping it would ask for a
    // different text.
    static const char *const Types[] = {"BandPass ", "Notch "};
    if (trace->GatingType == 0 || trace->GatingType == 1)
        pnTypeValue->SetCaption(QLatin1Char(' ') +
                                Translate(QLatin1String(Types[trace->GatingType])));
    static const char *const Shapes[] = {"Minimum", "Normal", "Wide", "Maximum"};
    if (trace->GatingShape >= 0 && trace->GatingShape <= 3)
        pnShapeValue->SetCaption(QLatin1Char(' ') +
                                 Translate(QLatin1String(Shapes[trace->GatingShape])));
    pnGatingValue->SetCaption(OnOffText(trace->EnableGating));
    TPanel *const values[] = {pnStartValue, pnStopValue, pnCenterValue, pnSpanValue};
    // Switch, type and shape are already refreshed by now; without units only the four limits keep
    // their old text.
    if (!Units)
        return;
    for (int i = 0; i < 4; ++i) {
        const double v = (trace->*TimeRows[i].Get)();
        // The getters answer in the trace's own unit. Under system 0 that is nanoseconds, scaled
        // to seconds for the time units: 5 becomes 5e-9. Lengths under 1 and 2 are passed on
        // unscaled. With another code the four panels stay as they were.
        switch (trace->MetricSystem) {
        case 0:
            values[i]->SetCaption(QLatin1Char(' ') +
                                  TUnits::FormatValue(0, Units->TimeUnits, v * 1e-9));
            break;
        case 1:
            values[i]->SetCaption(QLatin1Char(' ') +
                                  TUnits::FormatValue(0, Units->MetricLengthUnits, v));
            break;
        case 2:
            values[i]->SetCaption(QLatin1Char(' ') +
                                  TUnits::FormatValue(0, Units->ImperialLengthUnits, v));
            break;
        default:
            break;
        }
    }
}

void TGatingFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int w = SizePage(*this, 7);
    TopPanel->setGeometry(PageCell(w, 1).ToQRect());
    LayoutLabelValuePanels(pnGating, pnGatingValue, PageCell(w, 2));
    // Rows 3 and 4 are split into two columns, Start and Stop on the left, Center and Span on the
    // right, so eleven panels and pairs are not needed to count: seven rows hold the whole page.
    LayoutLabelValuePanels(pnStart, pnStartValue, PageCell(w, 3, 1, 2));
    LayoutLabelValuePanels(pnCenter, pnCenterValue, PageCell(w, 3, 2, 2));
    LayoutLabelValuePanels(pnStop, pnStopValue, PageCell(w, 4, 1, 2));
    LayoutLabelValuePanels(pnSpan, pnSpanValue, PageCell(w, 4, 2, 2));
    LayoutLabelValuePanels(pnType, pnTypeValue, PageCell(w, 5));
    LayoutLabelValuePanels(pnShape, pnShapeValue, PageCell(w, 6));
    btOk->setGeometry(PageCell(w, 7).ToQRect());
}

void TGatingFrm::pnMouseDown(int which)
{
    TMeasurement *trace = PageTrace();
    if (!trace)
        return;
    switch (which) {
    case 0:
        trace->SetGatingEnabled(!trace->EnableGating);
        break;
    case 1:
        // A nonzero code goes to 0, so an unknown type returns to "BandPass" at the first press.
        trace->SetGatingType(trace->GatingType != 0 ? 0 : 1);
        break;
    default:
        // The list writes the shape to the trace itself; the page only refreshes afterwards.
        RunSubDialog(*this, new TGatingShapeFrm(MainFrm), false);
        break;
    }
    UpdateValues();
}

// Opens the keypad for the row of TimeRows with this number; a number outside 0 to 3 is ignored,
// which keeps the table access in range.
void TGatingFrm::pnExtMouseDown(int which)
{
    const TMeasurement *trace = PageTrace();
    if (!trace || which < 0 || which > 3)
        return;
    // The unit family and index are passed to DistanceKeypadUnit as starting values. Mind the
    // order: that call takes family before index, RunPageKeypad takes index before family.
    int family = 5, index = 0;
    DistanceKeypadUnit(trace->MetricSystem, family, index);
    const TTimeRow &row = TimeRows[which];
    // Both callbacks hold a copy of the row but fetch the trace at each call, so a trace that is
    // gone by then gives 0 on reading and ignores the typed value. The setter refreshes the whole
    // page, since moving one limit of a gate shifts others: Start 2 and Stop 6 mean Center 4 and
    // Span 4.
    RunPageKeypad(
        *this, QLatin1String(row.Caption), index, family,
        [this, row](double v) {
            if (TMeasurement *t = PageTrace())
                (t->*row.Set)(v);
            UpdateValues();
        },
        [row] {
            const TMeasurement *t = PageTrace();
            return t ? (t->*row.Get)() : 0.0;
        });
    UpdateValues();
}

void TGatingFrm::FormKeyDown(int &key, TShiftState)
{
    if (IsOkKey(key))
        btOkMouseDown();
}
