// Pages opened from pages, driven through the running main window with the
// real modal loops (no modal-run seam): a soft key opens a page, a button
// opens a second page from it and another a third; closing the innermost
// one, by each of its closing buttons, must bring back the page that opened
// it, working, then the outer page, then a main window whose soft keys open
// their pages again.

#include "GuiScript.h"
#include "ProgramFixture.h"

#include "ButtonPanel.h"
#include "LeftPanelFrame.h"
#include "MarkersUnit.h"
#include "RightPanelFrame.h"

namespace
{

// Turns a table of page chains into GUI scripts and runs each against the program's own main
// window. A chain names a soft key, the pages on the way in with the control that opens the next
// one, the innermost page and the ways to close it. AddChain writes one script for one chain and
// one closer, as named steps with a condition and, except for the last, an action. Each script
// begins and ends with no page showing, so that the next one can start from an idle window.
enum class TChainBar { Left, Right };

// A soft key pressed and released over its button.
void PressSoftKey(TMainFrm *form, TChainBar bar, int index)
{
    // Both arms are cast to the same reference type, so the conditional yields one lvalue and the
    // panel itself is bound, not a copy.
    TButtonPanel &panel = bar == TChainBar::Left ? static_cast<TButtonPanel &>(*form->LeftPanel())
                                                 : static_cast<TButtonPanel &>(*form->RightPanel());
    // grab() renders the widget and so runs its painting; the image is dropped. It comes before
    // the button's Bounds are read.
    panel.PaintBox->grab();
    const TRect &r = panel.Button(index).Bounds;
    // The middle of the button: a Left of 10 and a Right of 90 press at x 50.
    const int x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2;
    panel.PaintBoxMouseDown(Qt::LeftButton, x, y);
    panel.PaintBoxMouseUp(Qt::LeftButton, x, y);
}

// How the innermost page is closed: a button by name, or a key.
struct TCloser {
    // Null means that the page is closed by Key. The script tests this pointer, not Key, to tell
    // the two kinds of closer apart.
    const char *Button;
    int Key;
};
constexpr TCloser ByButton(const char *name)
{
    return {name, 0};
}
constexpr TCloser ByKey(int key)
{
    return {nullptr, key};
}

// A page on the way in and the control on it that opens the next one.
struct THop {
    // The class name of the page and the name of the control on it, both looked up at run time.
    // They are plain pointers, so they must point to literals or other text that outlives the
    // script.
    const char *Page;
    const char *Opener;
};

// Hops run from the outermost page inwards. Inner is kept apart because nothing is opened from it:
// it is the page that the closer acts on. One hop is enough, as in TSystemFrm with btAbout leading
// to TAboutFrm.
struct TChain {
    TChainBar Bar;
    int SoftKey;
    std::vector<THop> Hops;
    const char *Inner;
    // The whole chain is opened again from the main window for each of these.
    std::vector<TCloser> Closers;
    // What the chain needs of the channel first (a segment sweep, say).
    std::function<void(TMainFrm &)> Prepare;
};

// Names a failing run, for example "TSystemFrm > TAboutFrm closed by btOk". A closer without a
// button reads "Escape", the one key that the table uses.
QString Describe(const TChain &c, const TCloser &closer)
{
    QStringList pages;
    for (const THop &hop : c.Hops)
        pages << QLatin1String(hop.Page);
    pages << QLatin1String(c.Inner);
    return pages.join(QStringLiteral(" > ")) + QStringLiteral(" closed by ") +
           (closer.Button ? QLatin1String(closer.Button) : QStringLiteral("Escape"));
}

} // namespace

class PageChains : public TProgramTest
{
protected:
    // The base SetUp comes first because the lines after it use Form. A failed assertion here
    // makes GoogleTest skip the test body.
    void SetUp() override
    {
        TProgramTest::SetUp();
        ASSERT_TRUE(WaitForSweeps());
        // The marker searches act on a marker.
        Form->GetActiveMarkerList()->AddMarker();
        Form->show();
    }

    // The steps of one chain, closed by closer: every page on the way back
    // shows again, alone, and takes Escape; then the Marker soft key opens
    // its page.
    void AddChain(TGuiScript &script, const TChain &c, const TCloser &closer)
    {
        // The lambdas below capture this local pointer and a copy of the chain by value, so the
        // steps depend neither on the fixture's this pointer nor on the caller's references.
        TMainFrm *form = Form;
        script.Add(
            QStringLiteral("main window idle"), [] { return OpenPagesShown() == 0; },
            [form, c] { PressSoftKey(form, c.Bar, c.SoftKey); });
        QStringList pages;
        for (const THop &hop : c.Hops) {
            const QString page = QLatin1String(hop.Page), opener = QLatin1String(hop.Opener);
            pages << page;
            // The condition holds once the opener can be found on the page. The action looks it up
            // again instead of keeping the pointer that the condition saw.
            script.Add(
                page + QStringLiteral(" shows and its ") + opener + QStringLiteral(" is pressed"),
                [page, opener] { return TGuiScript::Control(page, opener); },
                [page, opener] { TGuiScript::Press(TGuiScript::Control(page, opener)); });
        }
        const QString inner = QLatin1String(c.Inner);
        // With a button closer the step needs the button as well as the page; with a key the page
        // alone is enough.
        script.Add(
            inner + QStringLiteral(" shows and is closed"),
            [inner, closer] {
                return TGuiScript::Shown(inner) &&
                       (!closer.Button || TGuiScript::Control(inner, QLatin1String(closer.Button)));
            },
            [inner, closer] {
                if (closer.Button)
                    TGuiScript::Press(TGuiScript::Control(inner, QLatin1String(closer.Button)));
                else
                    TGuiScript::Key(TGuiScript::Shown(inner), closer.Key);
            });
        // Holds the page closed last, which must be gone before the page under it is used.
        QString closed = inner;
        // Walks back outwards. With TAnalysisFrm and TLimitTestFrm as hops and TLimitEditFrm
        // inside, the first step wants TLimitTestFrm shown and TLimitEditFrm gone, the second
        // TAnalysisFrm shown and TLimitTestFrm gone.
        for (auto it = pages.crbegin(); it != pages.crend(); ++it) {
            const QString page = *it;
            script.Add(
                page + QStringLiteral(" back and working after ") + closed +
                    QStringLiteral(" closed"),
                [page, closed] { return TGuiScript::Shown(page) && !TGuiScript::Shown(closed); },
                [page] { TGuiScript::Key(TGuiScript::Shown(page), Qt::Key_Escape); });
            closed = page;
        }
        // After the loop closed is the outermost page, which got its Escape in the step before.
        // Once it is gone, soft key 2 of the left bar is pressed, also for chains that began on
        // the right bar.
        script.Add(
            closed + QStringLiteral(" closed by Escape"),
            [closed] { return !TGuiScript::Shown(closed); },
            [form] { PressSoftKey(form, TChainBar::Left, 2); });
        script.Add(
            QStringLiteral("the Marker soft key opens its page afterwards"),
            [] { return TGuiScript::Shown(QStringLiteral("TMarkerListFrm")); },
            [] {
                TGuiScript::Key(TGuiScript::Shown(QStringLiteral("TMarkerListFrm")),
                                Qt::Key_Escape);
            });
        // A condition without an action: the script ends only when no page is left, which is also
        // what the next script's first step asks for.
        script.Add(QStringLiteral("Marker page closed"), [] { return OpenPagesShown() == 0; });
    }

    // A page may still be in OpenPages() when it is hidden or already released, so both are
    // checked and neither is counted.
    static int OpenPagesShown()
    {
        int n = 0;
        for (TBaseForm *page : OpenPages())
            n += page->isVisible() && !page->IsReleased() ? 1 : 0;
        return n;
    }
};

TEST_F(PageChains, ClosingAPageOpenedFromAPageReturnsToAWorkingWindow)
{
    const TChainBar L = TChainBar::Left, R = TChainBar::Right;
    const std::vector<TCloser> okOrEscape = {ByButton("btOk"), ByKey(Qt::Key_Escape)};
    const std::vector<TCloser> cancelOrEscape = {ByButton("btCancel"), ByKey(Qt::Key_Escape)};
    // Run before the two chains that go through btSegmentTable.
    const auto segmentSweep = [](TMainFrm &form) {
        form.GetActiveRange()->SetSweepType(SweepSegm);
    };
    // The fields follow TChain: bar, soft key, hops, innermost page, closers, preparation.
    // TDriveListFrm ends several chains because each reaches it from another page.
    const TChain chains[] = {
        // Marker
        {L,
         2,
         {{"TMarkerListFrm", "btSearch"}, {"TMarkerSearchFrm", "btSearchReak"}},
         "TSearchPeakFrm",
         okOrEscape,
         {}},
        {L,
         2,
         {{"TMarkerListFrm", "btSearch"}, {"TMarkerSearchFrm", "btSearchTarget"}},
         "TSearchTargetFrm",
         okOrEscape,
         {}},
        {L,
         2,
         {{"TMarkerListFrm", "btMath"}, {"TMarkerMathFrm", "bt1Statistic"}},
         "TMarkerStatisticsFrm",
         okOrEscape,
         {}},
        {L,
         2,
         {{"TMarkerListFrm", "btMath"}, {"TMarkerMathFrm", "bt1Flatness"}},
         "TMarkerFlatnessFrm",
         okOrEscape,
         {}},
        {L,
         2,
         {{"TMarkerListFrm", "btMath"}, {"TMarkerMathFrm", "bt1BandwidthSearch"}},
         "TBandwidthSearchFrm",
         okOrEscape,
         {}},
        {L,
         2,
         {{"TMarkerListFrm", "btMath"}, {"TMarkerMathFrm", "bt1RFFilterStats"}},
         "TRFFilterStatFrm",
         okOrEscape,
         {}},
        // Calibration
        {L,
         0,
         {{"TCalibrationFrm", "btPortExtension"}, {"TPortExtensionFrm", "btAutoPortExt"}},
         "TAutoExtensionFrm",
         cancelOrEscape,
         {}},
        {L,
         0,
         {{"TCalibrationFrm", "pnCalKit"}, {"TCalKitListFrm", "btEditKit"}},
         "TCalKitFrm",
         okOrEscape,
         {}},
        // Analysis
        {L,
         3,
         {{"TAnalysisFrm", "bt3LimitTest"}, {"TLimitTestFrm", "btEdit"}},
         "TLimitEditFrm",
         okOrEscape,
         {}},
        {L,
         3,
         {{"TAnalysisFrm", "bt4RippleTest"}, {"TRippleTestFrm", "btEdit"}},
         "TRippleEditFrm",
         okOrEscape,
         {}},
        {L,
         3,
         {{"TAnalysisFrm", "btTimeDomain"}, {"TTimeDomainFrm", "btCableCorrection"}},
         "TCableLossFrm",
         okOrEscape,
         {}},
        {L,
         3,
         {{"TAnalysisFrm", "btTimeDomain"},
          {"TTimeDomainFrm", "btCableCorrection"},
          {"TCableLossFrm", "pnCable"}},
         "TCableEditFrm",
         cancelOrEscape,
         {}},
        {L,
         3,
         {{"TAnalysisFrm", "bt3LimitTest"},
          {"TLimitTestFrm", "btEdit"},
          {"TLimitEditFrm", "btSave"}},
         "TDriveListFrm",
         cancelOrEscape,
         {}},
        {L,
         3,
         {{"TAnalysisFrm", "bt1Fixture"}, {"TFixtureSimFrm", "pnESparamValue"}},
         "TDriveListFrm",
         cancelOrEscape,
         {}},
        // Files and System, which always worked
        {L,
         4,
         {{"TSaveFilesFrm", "btState"}, {"TSaveStateFrm", "btSaveState"}},
         "TDriveListFrm",
         cancelOrEscape,
         {}},
        {R,
         5,
         {{"TSystemFrm", "btMiscSettings"}, {"TMiscSettingsFrm", "btLanguage"}},
         "TLangsFrm",
         {ByKey(Qt::Key_Escape)},
         {}},
        // Stimulus and traces
        {R, 0, {{"TStimulusFrm", "btSegmentTable"}}, "TSegmentListFrm", okOrEscape, segmentSweep},
        {R,
         0,
         {{"TStimulusFrm", "btSegmentTable"}, {"TSegmentListFrm", "btSave"}},
         "TDriveListFrm",
         cancelOrEscape,
         segmentSweep},
        {R, 4, {{"TTraceListFrm", "btTraceAllocation"}}, "TTraceAllocationFrm", okOrEscape, {}},
        // Pick lists, keypad-free sub-pages and the other soft keys
        {R,
         3,
         {{"TChannelListFrm", "btSaveChannel"}, {"TSaveChannelFrm", "pnSaveType"}},
         "TSaveTypeListFrm",
         cancelOrEscape,
         {}},
        {L,
         4,
         {{"TSaveFilesFrm", "btSaveTouchstone"}, {"TSaveTouchstoneFrm", "pnFormat"}},
         "TTouchStoneListFrm",
         cancelOrEscape,
         {}},
        {R, 1, {{"TTriggerFrm", "btExtTriggerIn"}}, "TExternalTriggerInFrm", okOrEscape, {}},
        {R,
         5,
         {{"TSystemFrm", "btMiscSettings"}, {"TMiscSettingsFrm", "btNetworkSetup"}},
         "TNetworkFrm",
         okOrEscape,
         {}},
        {R, 5, {{"TSystemFrm", "btAbout"}}, "TAboutFrm", okOrEscape, {}},
        {L, 6, {{"TDisplayFrm", "btColor"}}, "TColorFrm", okOrEscape, {}},
        {L, 5, {{"TPrintFrm", "pnPrintColor"}}, "TPrintColorListFrm", cancelOrEscape, {}},
    };
    for (const TChain &c : chains)
        for (const TCloser &closer : c.Closers) {
            // Calling an empty std::function throws, hence the test. The preparation is repeated
            // before each closer, not once per chain.
            if (c.Prepare)
                c.Prepare(*Form);
            TGuiScript script;
            AddChain(script, c, closer);
            // EXPECT, not ASSERT, so one failing chain is reported by name and the remaining ones
            // still run.
            EXPECT_TRUE(script.Run())
                << Describe(c, closer).toStdString() << ": " << script.Failed().toStdString();
        }
}
