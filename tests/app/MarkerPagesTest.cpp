// The marker pages on the running program in demo mode: each shows what
// the active trace's markers hold and acts on them; keypads and pick lists
// are answered through the modal-run seam.

#include "PageScript.h"
#include "ProgramFixture.h"

#include "BandwidthSearchUnit.h"
#include "LbButton.h"
#include "LeftPanelFrame.h"
#include "MarkerFlatnessUnit.h"
#include "MarkerListUnit.h"
#include "MarkerMathUnit.h"
#include "MarkerNumListUnit.h"
#include "MarkerPageSupport.h"
#include "MarkerPropertiesUnit.h"
#include "MarkerSearchUnit.h"
#include "MarkerStatisticsUnit.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "PageSupport.h"
#include "Numbers.h"
#include "PeakPolarityListUnit.h"
#include "RFFilterStatUnit.h"
#include "RangeViewFrame.h"
#include "SearchPeakUnit.h"
#include "SearchRefListUnit.h"
#include "SearchTargetUnit.h"
#include "SoftKeyPages.h"
#include "TargetTransitionUnit.h"
#include "ViewPropertiesDM.h"

#include <QApplication>
#include <QKeyEvent>
#include <memory>

namespace
{

// Runs page modally, pressing key inside; gives the close code.
int PressKey(TBaseForm &page, Qt::Key key)
{
    // The event is sent, not posted, so the page has handled the key by the time the script reads
    // d.result(). That result becomes what ShowModal gives back, and no real modal loop has to
    // wait for input.
    TModalScript script([key](QDialog &d) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&d, &press);
        return d.result();
    });
    return page.ShowModal();
}

} // namespace

// The accessors ask Form again at each call instead of keeping a pointer, so a test that adds,
// deletes or selects markers goes on with the current list and the current active marker.
class MarkerPages : public TProgramTest
{
protected:
    // The base class has to come first, since Form and the sweeps exist only once it has started
    // the program. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        TProgramTest::SetUp();
        ASSERT_TRUE(WaitForSweeps());
        SavedDigitalPanel = ViewProperties->UseDigitalPanel;
    }
    void TearDown() override
    {
        // The tests switch this flag off to keep the keypad away. It goes back before the base
        // class takes down what it set up, so a later test does not start without the keypad.
        ViewProperties->UseDigitalPanel = SavedDigitalPanel;
        TProgramTest::TearDown();
    }
    TMarkerList &Markers() { return *Form->GetActiveMarkerList(); }
    // Gives null when neither a marker nor the reference marker is left, so a caller that has just
    // deleted markers must not dereference it.
    TMarker *Active() { return Markers().GetActiveMarker(); }
    TMeasurement &Trace() { return *Form->GetActiveMeasurement(); }
    // Adds to the markers already there and does not clear them first. A test that relies on exact
    // marker numbers has to empty the list before the call.
    void AddMarkers(int n)
    {
        for (int i = 0; i < n; ++i)
            Markers().AddMarker();
    }
    // Starts as true so that TearDown has a defined value to restore when SetUp stops before it
    // reads the real one.
    bool SavedDigitalPanel = true;
};

// A page's height is its count of gaps and button rows times the two view sizes. With a gap of 5
// and a button height of 40, for example, Marker List comes to 7 * 5 + 9 * 40 = 395.
TEST_F(MarkerPages, PagesTakeTheirSizes)
{
    const int g = ViewProperties->Gap;
    const int b = ViewProperties->ButtonHeight;
    TMarkerListFrm list(Form);
    // The common width is measured from 30 wide letters in the page's own font plus a gap at both
    // sides, so the expectation follows the font of the machine. The number list has two columns
    // of 10 letters and therefore three gaps.
    const int w = list.TextWidth(QString(30, QLatin1Char('H'))) + 2 * g;
    TMarkerPropertiesFrm properties(Form);
    TMarkerSearchFrm search(Form);
    TMarkerMathFrm math(Form);
    TMarkerStatisticsFrm statistics(Form);
    TMarkerFlatnessFrm flatness(Form);
    // Only the size and caption of this list are looked at. The writer can stay empty because no
    // choice is applied, and the reader just gives a number to start from.
    TMarkerNumListFrm numbers(Form, {}, [] { return 0.0; });
    struct TCase {
        TBaseForm *Page;
        const char *Title;
        int Width, Gaps, Buttons;
        const char *Picture;
    };
    const TCase cases[] = {
        {&list, "Marker List", w, 7, 9, "MarkerListPage"},
        {&properties, "Marker Properties", w, 9, 8, "MarkerPropertiesPage"},
        {&search, "Marker Search", w, 10, 9, "MarkerSearchPage"},
        {&math, "Marker Math", w, 7, 6, "MarkerMathPage"},
        {&statistics, "Statistics", w, 7, 6, "MarkerStatisticsPage"},
        {&flatness, "Flatness", w, 6, 5, "MarkerFlatnessPage"},
        {&numbers, "Marker", 2 * list.TextWidth(QString(10, QLatin1Char('H'))) + 3 * g, 4, 8,
         "MarkerNumberList"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Title);
        EXPECT_EQ(c.Page->TopPanel->Caption(), Translate(QLatin1String(c.Title)));
        EXPECT_EQ(c.Page->width(), c.Width);
        EXPECT_EQ(c.Page->height(), c.Gaps * g + c.Buttons * b);
        Save(*c.Page, c.Picture);
    }
    EXPECT_EQ(Text(properties.pnStimDig), Spaced("Stimulus Digits"));
    EXPECT_EQ(Text(properties.pnAllign), Spaced("Allign"));
    EXPECT_EQ(search.btSearchReak->Caption(), Translate(QStringLiteral("Search Peak")));
    EXPECT_EQ(numbers.btApply->Caption(), Translate(QStringLiteral("Ok")));
}

TEST_F(MarkerPages, ListAddsDeletesAndSelectsMarkers)
{
    // The loop comes to an end only because deleting the active marker makes another one active as
    // long as some remain.
    while (Markers().GetMarkerCount() > 0)
        Markers().DeleteActiveMarker();
    // The reference marker takes a row of its own in the list, so it has to be off as well before
    // the list counts as empty.
    Markers().SetEnableReference(false);
    TMarkerListFrm page(Form);
    page.UpdateValues();
    EXPECT_EQ(page.sgList->RowCount(), 1) << "an empty list keeps one row";
    EXPECT_EQ(page.sgList->Cell(0, 0), QString());
    EXPECT_FALSE(page.btSearch->Enabled());
    {
        // The script notes the class name of a dialog that is run, so an empty Runs proves that
        // none of the three presses opened a page.
        TModalScript script([](QDialog &) { return 2; });
        page.sgListClick();
        page.sgListDblClick();
        page.btSearchMouseDown();
        EXPECT_TRUE(script.Runs.isEmpty()) << "nothing to act on";
    }

    // Sixteen presses on an empty list: fifteen add a marker and the last one finds the list full,
    // which leaves both the count and the rows at 15.
    for (int i = 0; i < 16; ++i)
        page.btAddMarkerMouseDown();
    EXPECT_EQ(Markers().GetMarkerCount(), TMarkerList::MaxMarkers) << "a 16th is refused";
    EXPECT_EQ(page.sgList->RowCount(), 15);
    EXPECT_TRUE(page.btSearch->Enabled());
    // Cells are addressed by column, then row. Marker numbers count from 0 but are shown from 1,
    // so row 14 reads 15. Column 1 holds the stimulus text.
    EXPECT_EQ(page.sgList->Cell(0, 14), QStringLiteral("15"));
    EXPECT_EQ(page.sgList->Cell(1, 2), Markers().FindMarker(2)->GetArgumentText());

    // Setting the row stands for the cursor move of a real click. The click handler then passes
    // the row on as the active marker, and the delete button acts on that marker.
    page.sgList->SetRow(4);
    page.sgListClick();
    EXPECT_EQ(Markers().GetActiveMarkerNumber(), 4);
    page.btDeleteMarkerMouseDown();
    EXPECT_EQ(Markers().GetMarkerCount(), 14);
    EXPECT_EQ(page.sgList->RowCount(), 14);

    // The reference marker is listed after the numbered ones: 14 markers fill rows 0 to 13, and R
    // goes to row 14.
    page.pnReferenceMouseDown();
    ASSERT_TRUE(Markers().EnableReference);
    EXPECT_EQ(Text(page.pnReferenceValue), QLatin1Char(' ') + CommonWord(cwON));
    ASSERT_EQ(page.sgList->RowCount(), 15);
    EXPECT_EQ(page.sgList->Cell(0, 14), QStringLiteral("R"));
    EXPECT_EQ(page.sgList->Cell(1, 14), Markers().GetReferenceMarker()->GetArgumentText());
    page.sgList->SetRow(14);
    page.sgListClick();
    // Row 14 must be turned into the reference marker's own number, not into marker 14. The cursor
    // has to stay on that row after the page has refreshed itself.
    EXPECT_EQ(Markers().GetActiveMarkerNumber(), TMarker::ReferenceNumber);
    EXPECT_EQ(page.sgList->Row(), 14);
    // The press goes through the panel's event instead of the page's method, which also proves
    // that the value field is connected to the same switch as its label.
    page.pnReferenceValue->OnMouseDown(nullptr, TMouseButton::mbLeft, {}, 0, 0);
    EXPECT_FALSE(Markers().EnableReference);
}

TEST_F(MarkerPages, ListDoubleClickEditsTheStimulus)
{
    AddMarkers(2);
    TMarkerListFrm page(Form);
    page.sgList->SetRow(0);
    const double start = Markers().FindMarker(0)->SearchStart;
    // A quarter of the way into the search range is sure to be a legal stimulus: a range from 1 to
    // 5 gives 2.
    const double target = start + 0.25 * (Markers().FindMarker(0)->SearchStop - start);
    {
        // Twelve significant digits are typed, so the value read back may differ slightly from the
        // target. The relative tolerance below leaves room for that.
        TModalScript script(Type(QString::number(target, 'g', 12)));
        page.sgListDblClick();
        ASSERT_EQ(script.Runs, QStringList{QStringLiteral("TDigitalKeyboardFrm")});
    }
    EXPECT_EQ(Markers().GetActiveMarkerNumber(), 0);
    EXPECT_NEAR(Markers().FindMarker(0)->GetRelativeArgument(), target, 1e-6 * std::abs(target));
    EXPECT_EQ(page.sgList->Cell(1, 0), Markers().FindMarker(0)->GetArgumentText());

    struct TCase {
        bool Transform;
        int Metric;
        const char *Caption;
        int Family, Unit;
    };
    // Without the transform the keypad takes a frequency. With it the caption is Distance, and
    // metric systems 0, 1 and 2 select unit families 1, 2 and 3, each with its own base unit.
    const TCase cases[] = {{false, 0, "Frequency", 0, 1},
                           {true, 0, "Distance", 1, 3},
                           {true, 1, "Distance", 2, 0},
                           {true, 2, "Distance", 3, 1}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Metric);
        Trace().SetTransformEnabled(c.Transform);
        Trace().SetMetricSystem(c.Metric);
        QString caption;
        // The values of -1 match no case, so the checks fail if no keypad opens or if some other
        // dialog comes up in its place.
        int family = -1, unit = -1;
        TModalScript script([&](QDialog &d) {
            auto *pad = dynamic_cast<TDigitalKeyboardFrm *>(&d);
            if (pad) {
                caption = pad->TopPanel->Caption();
                family = pad->Family();
                unit = pad->BaseUnit();
            }
            // Code 2 answers as a cancel, so the marker keeps its stimulus while the trace is
            // switched between cases.
            return 2;
        });
        page.sgListDblClick();
        EXPECT_EQ(caption, Translate(QLatin1String(c.Caption)));
        EXPECT_EQ(family, c.Family);
        EXPECT_EQ(unit, c.Unit);
    }
    Trace().SetTransformEnabled(false);

    // With the on-screen keypad off, a double click must open nothing. TearDown puts the setting
    // back.
    ViewProperties->UseDigitalPanel = false;
    TModalScript script([](QDialog &) { return 1; });
    page.sgListDblClick();
    EXPECT_TRUE(script.Runs.isEmpty());
}

TEST_F(MarkerPages, ListScrollsByDragging)
{
    // Fifteen additions fill the list whatever it held before, since further ones are refused. The
    // row count of 15 used below depends on that.
    AddMarkers(15);
    TMarkerListFrm page(Form);
    page.sgList->SetTopRow(0);
    // A step needs more than 10 pixels and is measured from the place of the last step. From 100,
    // a move to 108 is too short and 115 makes the top row 1. Going back to 104 is 11 pixels and
    // returns it to 0.
    page.sgListMouseDown(100);
    page.sgListMouseMove(108);
    EXPECT_EQ(page.sgList->TopRow(), 0) << "10 pixels are not yet a step";
    page.sgListMouseMove(115);
    EXPECT_EQ(page.sgList->TopRow(), 1);
    page.sgListMouseMove(104);
    EXPECT_EQ(page.sgList->TopRow(), 0);
    page.sgListMouseMove(90);
    EXPECT_EQ(page.sgList->TopRow(), 0) << "the first row stays the top";
    // Moves of 11 pixels are just long enough for a step, and the 28 of them are more than the
    // list has rows. The top row must therefore stop where the last page of rows is fully in view.
    for (int y = 90; y < 400; y += 11)
        page.sgListMouseMove(y);
    EXPECT_EQ(page.sgList->TopRow(), 15 - page.sgList->VisibleRowCount());
    // Letting go ends the drag. The following move to 0 is far more than a step and would scroll
    // the list if the drag were still on.
    page.sgListMouseUp();
    page.sgListMouseMove(0);
    EXPECT_EQ(page.sgList->TopRow(), 15 - page.sgList->VisibleRowCount());
    // The page itself is never shown here, so plain visibility would be false. This asks whether
    // the scroll mark would be seen once the page is.
    EXPECT_TRUE(page.VScrollShape->isVisibleTo(&page));

    // The press after a double click starts no drag.
    page.sgList->SetTopRow(0);
    // With the keypad off the double click returns at once, so only its effect on the next press
    // is tested and no script is needed.
    ViewProperties->UseDigitalPanel = false;
    page.sgListDblClick();
    page.sgListMouseDown(100);
    page.sgListMouseMove(150);
    EXPECT_EQ(page.sgList->TopRow(), 0);
}

TEST_F(MarkerPages, PropertiesSwitchAndClamp)
{
    TMarkerPropertiesFrm page(Form);
    struct TDigits {
        TPanel *Panel;
        const char *Typed;
        int *Value;
        int Expected;
    };
    // A typed fraction is cut off, so 7.9 gives 7. Stimulus digits stop at 15, and response digits
    // do not go below 3. The cases press labels as well as value fields, because both have to open
    // the keypad.
    const TDigits digits[] = {{page.pnStimDigValue, "7.9", &ViewProperties->ArgumentDigits, 7},
                              {page.pnStimDig, "20", &ViewProperties->ArgumentDigits, 15},
                              {page.pnRespDigValue, "1", &ViewProperties->ValueDigits, 3},
                              {page.pnRespDig, "6", &ViewProperties->ValueDigits, 6}};
    for (const TDigits &c : digits) {
        SCOPED_TRACE(c.Typed);
        TModalScript script(Type(QLatin1String(c.Typed)));
        c.Panel->OnMouseDown(nullptr, TMouseButton::mbLeft, {}, 0, 0);
        EXPECT_EQ(*c.Value, c.Expected);
        // Label and value field of a row lead to the same value field, the only place where the
        // new number is shown.
        EXPECT_EQ(Text(c.Panel == page.pnStimDig || c.Panel == page.pnStimDigValue
                           ? page.pnStimDigValue
                           : page.pnRespDigValue),
                  QLatin1Char(' ') + QString::number(c.Expected));
    }
    ViewProperties->UseDigitalPanel = false;
    {
        TModalScript script(Type(QStringLiteral("9")));
        page.pnStimDigMouseDown();
        EXPECT_TRUE(script.Runs.isEmpty());
    }
    // Still the 15 left by the second case above, not the 9 that the script would have typed.
    EXPECT_EQ(ViewProperties->ArgumentDigits, 15);

    TRangeView &view = *Form->GetActiveView();
    const bool only = view.OneMeasurementMarkers;
    page.pnActiveOnlyMouseDown();
    EXPECT_EQ(view.OneMeasurementMarkers, !only);
    EXPECT_EQ(Text(page.pnActiveOnlyValue), OnOffText(!only));

    TMeasureList &traces = *Form->GetActiveMeasureList();
    // Coupling may be on at the start. It is switched off through the page so that the alignment
    // below is refused for that reason.
    if (traces.MarkerCouple)
        page.pnMarkerCoupleMouseDown();
    ASSERT_FALSE(traces.MarkerCouple);
    // Alignment 2 is the one shown as OFF. It is set beforehand so that a refused choice can be
    // told from an accepted one.
    view.SetMarkerAlign(2);
    {
        TModalScript script(Choose(1));
        page.pnAllignMouseDown();
        EXPECT_EQ(script.Runs, QStringList{QStringLiteral("TAllignListFrm")});
    }
    EXPECT_EQ(view.MarkerAlign(), 2) << "Horizontal needs coupling";
    EXPECT_EQ(Text(page.pnAllignValue), Spaced("OFF"));
    page.pnMarkerCoupleMouseDown();
    EXPECT_TRUE(traces.MarkerCouple);
    EXPECT_EQ(Text(page.pnMarkerCoupleValue), OnOffText(true));
    {
        // Coupling is on by now, so the pick is accepted and row 0 is stored as alignment 0.
        TModalScript script(Choose(0));
        page.pnAllignMouseDown();
    }
    EXPECT_EQ(view.MarkerAlign(), 0);
    EXPECT_EQ(Text(page.pnAllignValue), Spaced("Vertical"));

    const bool memory = Markers().EnableMemoryValue;
    page.pnMemoryMouseDown();
    EXPECT_EQ(Markers().EnableMemoryValue, !memory);
    EXPECT_EQ(Text(page.pnMemoryValue), OnOffText(!memory));
}

TEST_F(MarkerPages, SearchActsOnTheActiveMarker)
{
    AddMarkers(1);
    TMarkerSearchFrm page(Form);
    TMarker *m = Active();
    ASSERT_TRUE(m);
    page.btSearchMinMouseDown();
    EXPECT_EQ(Active()->MarkerSearch, 1);
    EXPECT_EQ(Text(page.pnSearchTypeValue), Spaced("Minimum"));
    double lowest = Active()->Value;
    page.btSearchMaxMouseDown();
    EXPECT_EQ(Text(page.pnSearchTypeValue), Spaced("Maximum"));
    // Equal values are allowed because minimum and maximum coincide on a flat trace.
    EXPECT_GE(Active()->Value, lowest);

    const bool tracking = m->Tracking;
    page.pnTrackingMouseDown();
    EXPECT_EQ(Active()->Tracking, !tracking);
    EXPECT_EQ(Text(page.pnTrackingValue), OnOffText(!tracking));
    page.pnSearchRangeValue->OnMouseDown(nullptr, TMouseButton::mbLeft, {}, 0, 0);
    EXPECT_TRUE(Active()->SearchRangeOn);

    const double start = m->SearchStart;
    const double stop = m->SearchStop;
    // The middle of the range lies within the old limits, so it is not clamped. With 1e6 and 3e6
    // it is 2e6, and the tolerance below is then 0.002.
    const double mid = (start + stop) / 2;
    {
        TModalScript script(Type(QString::number(mid, 'g', 12)));
        page.pnSearchStartMouseDown();
    }
    EXPECT_NEAR(Active()->SearchStart, mid, 1e-9 * std::abs(mid));
    EXPECT_EQ(Text(page.pnSearchStartValue),
              QLatin1Char(' ') + Trace().FormatStimulusText(ViewProperties->ArgumentDigits, mid));

    // A marker deleted meanwhile: empty rows, presses that touch nothing.
    while (Markers().GetMarkerCount() > 0)
        Markers().DeleteActiveMarker();
    // The reference marker can be the active one too, so it has to go before the page is truly
    // left without a marker. From here on m belongs to a deleted marker and must not be used.
    Markers().SetEnableReference(false);
    page.UpdateValues();
    for (TPanel *p : {page.pnSearchTypeValue, page.pnTrackingValue, page.pnSearchRangeValue,
                      page.pnSearchStartValue, page.pnSearchStopValue})
        EXPECT_EQ(Text(p), QString());
    TModalScript script([](QDialog &) { return 1; });
    // These presses find no active marker. They pass by returning normally and by opening no
    // keypad or search page.
    page.pnTrackingMouseDown();
    page.pnSearchRangeMouseDown();
    page.pnSearchStopMouseDown();
    page.btSearchMaxMouseDown();
    page.btSearchReakMouseDown();
    EXPECT_TRUE(script.Runs.isEmpty());
}

TEST_F(MarkerPages, StatisticsAndFlatnessPickTheirMarkers)
{
    AddMarkers(3);
    TMarkerStatisticsFrm stats(Form);
    // Start and stop on the same marker give no range, so the press that would switch the range on
    // has to leave it off.
    Markers().SetStatStart(1);
    Markers().SetStatStop(1);
    stats.UpdateValues();
    stats.pnMouseDown(1);
    EXPECT_FALSE(Markers().StatRange) << "the same marker twice is no range";
    EXPECT_EQ(Text(stats.pnStatisticRangeValue), OnOffText(false));

    Markers().SetStatStart(TMarker::ReferenceNumber);
    int selected = -1;
    {
        TModalScript script([&](QDialog &d) {
            // The row is read before Choose moves it, because it shows which marker the page had
            // preselected. The cast relies on the number list being the dialog opened, which is
            // checked right after.
            selected = static_cast<TMarkerNumListFrm &>(d).sgList->Row();
            return Choose(3)(d);
        });
        stats.pnMarkerMouseDown(0);
        EXPECT_EQ(script.Runs, QStringList{QStringLiteral("TMarkerNumListFrm")});
    }
    EXPECT_EQ(selected, 0) << "the reference marker's row";
    // Row 0 belongs to the reference marker, so a plain marker's row is its number plus one: row 3
    // is shown as Marker 3 and stored as 2.
    EXPECT_EQ(Markers().StatStart, 2) << "Marker 3 passes 2";
    EXPECT_EQ(Text(stats.pnStatisticStartValue), MarkerNumberText(2));
    {
        TModalScript script(Choose(-1));
        stats.pnMarkerMouseDown(1);
    }
    EXPECT_EQ(Markers().StatStop, 1) << "Cancel writes nothing";
    // Start is now 2 and stop is 1. The two differ, so the range is accepted although the start
    // has the higher number.
    stats.pnMouseDown(1);
    EXPECT_TRUE(Markers().StatRange);
    stats.pnStatisticValue->OnMouseDown(nullptr, TMouseButton::mbLeft, {}, 0, 0);
    EXPECT_TRUE(Markers().Statistics);
    EXPECT_EQ(Text(stats.pnStatisticValue), OnOffText(true));

    TMarkerFlatnessFrm flat(Form);
    {
        TModalScript script(Choose(1));
        flat.pnMarkerMouseDown(0);
    }
    {
        TModalScript script(Choose(3));
        flat.pnMarkerMouseDown(1);
    }
    // The same row rule as in the statistics page: rows 1 and 3 give markers 0 and 2, and marker 2
    // is shown as Marker 3.
    EXPECT_EQ(Markers().FlatnessStart, 0);
    EXPECT_EQ(Markers().FlatnessStop, 2);
    EXPECT_EQ(Text(flat.pnFlatnessStopValue), Spaced("Marker") + QStringLiteral(" 3"));
    flat.pnMouseDown();
    EXPECT_TRUE(Markers().Flatness);
    EXPECT_EQ(Text(flat.pnFlatnessValue), OnOffText(true));
}

TEST_F(MarkerPages, KeysCloseThePages)
{
    AddMarkers(1);
    for (Qt::Key key : {Qt::Key_Cancel, Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        // A page that has been closed is not used again: a fresh set is built for each key, so one
        // key's result cannot leak into the next.
        std::unique_ptr<TBaseForm> pages[] = {std::make_unique<TMarkerListFrm>(Form),
                                              std::make_unique<TMarkerPropertiesFrm>(Form),
                                              std::make_unique<TMarkerSearchFrm>(Form),
                                              std::make_unique<TMarkerMathFrm>(Form),
                                              std::make_unique<TMarkerStatisticsFrm>(Form),
                                              std::make_unique<TMarkerFlatnessFrm>(Form)};
        for (auto &page : pages)
            EXPECT_EQ(PressKey(*page, key), 1) << page->metaObject()->className();
        // The value -1 means that the writer was never called. The reader offers 4, so Return must
        // write exactly 4, while the other two keys close with 2 and write nothing.
        int written = -1;
        TMarkerNumListFrm list(
            Form, [&](double v) { written = int(v); }, [] { return 4.0; });
        EXPECT_EQ(PressKey(list, key), key == Qt::Key_Return ? 1 : 2);
        EXPECT_EQ(written, key == Qt::Key_Return ? 4 : -1);
    }
}

TEST_F(MarkerPages, PagesFollowRemoteChangesAndOpenTheirChildren)
{
    // The panel entry is chosen by hover index and then clicked twice. Both clicks return without
    // a script because this way of opening the list is not modal.
    Form->LeftPanel()->SetHoverIndex(2);
    Form->LeftPanelClick();
    Form->LeftPanelClick();
    const auto lists = FindPages(QStringLiteral("TMarkerListFrm"));
    ASSERT_EQ(lists.size(), 2) << "a new page per press";
    auto *list = static_cast<TMarkerListFrm *>(lists[0]);
    EXPECT_FALSE(list->IsShownModal());
    // One list is enough for the rest. The test deletes both itself, this one now and the other at
    // the end.
    delete lists[1];

    TMarkerSearchFrm search(Form);
    TMarkerPropertiesFrm properties(Form);
    const int before = Markers().GetMarkerCount();
    // The changes are made on the data directly, as a remote client would do, and not through the
    // pages. The single refresh call then has to reach the list, search and properties pages, the
    // last two of which were never shown.
    Markers().AddMarker();
    Markers().GetActiveMarker()->SetTracking(true);
    Form->GetActiveMeasureList()->SetMarkerCouple(!Form->GetActiveMeasureList()->MarkerCouple);
    Form->RefreshTracePages();
    EXPECT_EQ(list->sgList->RowCount(), std::max(1, before + 1));
    EXPECT_EQ(Text(search.pnTrackingValue), OnOffText(true));
    EXPECT_EQ(Text(properties.pnMarkerCoupleValue),
              OnOffText(Form->GetActiveMeasureList()->MarkerCouple));

    // The list has to be hidden by the time a child opened from it runs. A child with another
    // parent, such as those of the math page, passes this check as well.
    TModalScript script([](QDialog &d) {
        EXPECT_FALSE(d.parentWidget() && d.parentWidget()->isVisible() &&
                     d.parentWidget()->inherits("TMarkerListFrm"));
        return 1;
    });
    // The list must be on the screen first, or hiding it for a child and showing it again could
    // not be observed.
    list->show();
    list->btSearchMouseDown();
    list->btPropertiesMouseDown();
    list->btMathMouseDown();
    // The math page opened from the list was answered at once and is closed, so the two pages
    // below it are reached from an instance made here.
    TMarkerMathFrm math(Form);
    math.bt1StatisticMouseDown();
    math.bt1FlatnessMouseDown();
    EXPECT_EQ(
        script.Runs,
        (QStringList{QStringLiteral("TMarkerSearchFrm"), QStringLiteral("TMarkerPropertiesFrm"),
                     QStringLiteral("TMarkerMathFrm"), QStringLiteral("TMarkerStatisticsFrm"),
                     QStringLiteral("TMarkerFlatnessFrm")}));
    EXPECT_TRUE(list->isVisible()) << "the list shows again";
    // A Busy flag left set after a child has closed would show here, after three children in a
    // row.
    EXPECT_FALSE(list->Busy);
    delete list;
}

TEST_F(MarkerPages, SearchFunctionPagesSetAndRun)
{
    AddMarkers(1);
    const int g = ViewProperties->Gap;
    const int b = ViewProperties->ButtonHeight;
    TSearchPeakFrm peak(Form);
    TSearchTargetFrm target(Form);
    TPeakPolarityListFrm polarity(Form);
    TTargetTransitionFrm transition(Form);
    EXPECT_EQ(peak.height(), 9 * g + 8 * b);
    EXPECT_EQ(target.height(), 8 * g + 7 * b);
    EXPECT_EQ(polarity.height(), 4 * g + 5 * b);
    EXPECT_EQ(transition.TopPanel->Caption(), Translate(QStringLiteral("Target Transition")));
    Save(peak, "SearchPeakPage");
    Save(target, "SearchTargetPage");
    Save(polarity, "PeakPolarityList");

    {
        TModalScript script(Type(QStringLiteral("1e9")));
        peak.pnPeakExcursionValue->OnMouseDown(nullptr, TMouseButton::mbLeft, {}, 0, 0);
    }
    // The upper limit depends on the trace format, so the test asks only that the huge number was
    // cut down. The text is then compared with what the marker kept, not with what was typed.
    EXPECT_LT(Active()->PeakExcursion, 1e9) << "clamped to the format's range";
    const QString unit = Trace().GetResponseUnit();
    EXPECT_EQ(Text(peak.pnPeakExcursionValue),
              QLatin1Char(' ') +
                  FormatDigits(ViewProperties->ValueDigits, unit, Active()->PeakExcursion));
    {
        TModalScript script(Type(QStringLiteral("-20")));
        target.pnTargetValueMouseDown();
    }
    EXPECT_DOUBLE_EQ(Active()->TargetValue, -20);

    // The polarity is set to 2 so that the preselected row can be told from a list that simply
    // starts at row 0. Here row and stored value are equal, without the shift of the marker number
    // lists.
    Active()->SetPeakPolarity(2);
    int selected = -1;
    {
        TModalScript script([&](QDialog &d) {
            selected = static_cast<TPickListFrm &>(d).sgList->Row();
            return Choose(1)(d);
        });
        peak.pnPeakPolarityMouseDown();
        EXPECT_EQ(script.Runs, QStringList{QStringLiteral("TPeakPolarityListFrm")});
    }
    EXPECT_EQ(selected, 2) << "Both";
    EXPECT_EQ(Active()->PeakPolarity, 1);
    EXPECT_EQ(Text(peak.pnPeakPolarityValue), Spaced("Negative"));
    {
        TModalScript script(Choose(0));
        target.pnTargetTransMouseDown();
    }
    EXPECT_EQ(Active()->TargetTrans, 0);
    EXPECT_EQ(Text(target.pnTargetTransValue), Spaced("Positive"));

    struct TRun {
        TLbButton *Button;
        int Search;
    };
    // The function codes go on from the minimum search, which is 1. What is checked is the code
    // stored in the marker, not whether the trace really has such a peak or target.
    const TRun runs[] = {{peak.btSearchPeak, 2},     {peak.btMaxPeak, 3},
                         {peak.btPeakLeft, 4},       {peak.btPeakRight, 5},
                         {target.btSearchTarget, 6}, {target.btTargetLeft, 7},
                         {target.btTargetRight, 8}};
    for (const TRun &r : runs) {
        r.Button->OnMouseDown(nullptr, TMouseButton::mbLeft, {}, 0, 0);
        EXPECT_EQ(Active()->MarkerSearch, r.Search);
    }

    while (Markers().GetMarkerCount() > 0)
        Markers().DeleteActiveMarker();
    Markers().SetEnableReference(false);
    peak.UpdateValues();
    EXPECT_EQ(Text(peak.pnPeakExcursionValue), QString());
    // Without an active marker neither the keypad nor the polarity list may open, and the search
    // button has nothing to move.
    TModalScript script([](QDialog &) { return 1; });
    peak.pnPeakExcursionMouseDown();
    peak.pnPeakPolarityMouseDown();
    peak.btPeakLeft->OnMouseDown(nullptr, TMouseButton::mbLeft, {}, 0, 0);
    EXPECT_TRUE(script.Runs.isEmpty());
    // This list was built while a marker existed and is applied after its deletion. The call only
    // has to return, so no check follows.
    polarity.btApplyMouseDown();
}

TEST_F(MarkerPages, BandwidthAndFilterPages)
{
    const int g = ViewProperties->Gap;
    const int b = ViewProperties->ButtonHeight;
    TBandwidthSearchFrm bw(Form);
    TRFFilterStatFrm rf(Form);
    TSearchRefListFrm refs(Form);
    EXPECT_EQ(bw.height(), 7 * g + 6 * b);
    EXPECT_EQ(rf.height(), 8 * g + 7 * b);
    EXPECT_EQ(refs.height(), 4 * g + 5 * b);
    EXPECT_EQ(Text(rf.pnRFFiltesStats), Spaced("RF Filter Stats"));
    Save(bw, "BandwidthSearchPage");
    Save(rf, "RFFilterStatsPage");
    Save(refs, "SearchRefList");

    // The type is set first so that the outcome of the toggle is known: 1 becomes 0, and the
    // second press, made on the value field, brings it back to 1.
    Markers().SetBandwidthType(1);
    bw.pnMouseDown(1);
    EXPECT_EQ(Markers().BandwidthType, 0);
    EXPECT_EQ(Text(bw.pnTypeSearchValue), Spaced("BandPass "));
    bw.pnTypeSearchValue->OnMouseDown(nullptr, TMouseButton::mbLeft, {}, 0, 0);
    EXPECT_EQ(Markers().BandwidthType, 1);
    EXPECT_EQ(Text(bw.pnTypeSearchValue), Spaced("Notch "));
    const bool on = Markers().BandwidthSearch;
    bw.pnMouseDown(0);
    EXPECT_EQ(Markers().BandwidthSearch, !on);

    // Reference 1 is preselected as row 1, and the pick of row 2 is stored as 2. Row and value are
    // equal here too.
    Markers().SetBandwidthRef(1);
    int selected = -1;
    {
        TModalScript script([&](QDialog &d) {
            selected = static_cast<TPickListFrm &>(d).sgList->Row();
            return Choose(2)(d);
        });
        bw.pnMouseDown(2);
    }
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(Markers().BandwidthRef, 2);
    EXPECT_EQ(Text(bw.pnSearchRefToValue), Spaced("Minimum"));
    {
        TModalScript script(Type(QStringLiteral("-6")));
        bw.pnExtMouseDown();
    }
    EXPECT_DOUBLE_EQ(Markers().BandwidthValue, -6);
    // The bandwidth value is formatted with ArgumentDigits, whereas the peak excursion page uses
    // ValueDigits. The two texts can therefore differ in precision.
    EXPECT_EQ(Text(bw.pnBandwidthValue),
              QLatin1Char(' ') +
                  FormatDigits(ViewProperties->ArgumentDigits, Trace().GetResponseUnit(), -6));

    while (Markers().GetMarkerCount() > 0)
        Markers().DeleteActiveMarker();
    // The filter part needs exactly the markers 0 to 3, so whatever the program started with is
    // removed before four are added.
    Markers().SetEnableReference(false);
    AddMarkers(4);
    // Numbers 10 and 11 do not exist among four markers, so the press must leave the statistics
    // off.
    Markers().SetPassbandStart(10);
    Markers().SetPassbandStop(11);
    rf.pnMouseDown();
    EXPECT_EQ(Text(rf.pnRFFiltesStatsValue), OnOffText(false)) << "no such markers";
    {
        // Row 0 stays reserved for the reference marker even while that marker is off, so row 1
        // still means marker 0.
        TModalScript script(Choose(1));
        rf.pnMarkerMouseDown(0);
    }
    {
        TModalScript script(Choose(3));
        rf.pnMarkerMouseDown(1);
    }
    EXPECT_EQ(Markers().PassbandStart, 0);
    EXPECT_EQ(Markers().PassbandStop, 2);
    rf.pnMouseDown();
    EXPECT_TRUE(Markers().IsPassbandValid());
    EXPECT_EQ(Text(rf.pnRFFiltesStatsValue), OnOffText(true));
    {
        // The index names the limit to set: 0 and 1 are passband start and stop, and 3 is the
        // stopband stop. Row 4 gives marker 3, the last of the four.
        TModalScript script(Choose(4));
        rf.pnMarkerMouseDown(3);
    }
    EXPECT_EQ(Markers().StopbandStop, 3);
    EXPECT_EQ(Text(rf.pnStopbandStopValue), MarkerNumberText(3));
}
