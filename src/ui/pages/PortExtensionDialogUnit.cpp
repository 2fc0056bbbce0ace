/*
 * Shows and edits the port extension settings of the active channel. The channel holds all the
 * values: a handler writes to it and UpdateValues then reads the captions back. Typed values go
 * through the keypad bindings in Editors, which are picked by TEditor index, while the step keys
 * share one timer that repeats the step as long as a key is held. The delay is handled in
 * picoseconds on the page and in seconds in the channel, so it is converted on each way through.
 */
#include "PortExtensionDialogUnit.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Numbers.h"
#include "PageLayout.h"
#include "Panel.h"
#include "PickListBase.h"
#include "Range.h"

#include <QTimer>

std::function<std::unique_ptr<TBaseForm>(QWidget *owner)> AutoExtensionDialogFactory;

namespace
{

// Calls the given getter on the active channel, with 0 standing in when there is none, so a keypad
// can open in either case.
double Read(double (TRange::*get)() const)
{
    const TRange *range = ActivePickRange();
    return range ? (range->*get)() : 0.0;
}

// Counterpart of Read: the value is dropped when no channel is active.
void Write(void (TRange::*set)(double), double value)
{
    if (TRange *range = ActivePickRange())
        (range->*set)(value);
}

// The first repeat of a held step key, and the ones after it, in ms.
constexpr int FirstRepeatMs = 1000;
constexpr int NextRepeatMs = 100;

} // namespace

// The entries must stay in the order of TEditor, because pnMouseDown uses the enum value as the
// index. The lambdas capture nothing and look up the channel when called, so one static table
// serves every instance of the page.
const std::vector<TKeypadBinding> &TPortExtensionFrm::Editors()
{
    static const std::vector<TKeypadBinding> editors = {
        {"Extension Port", 1, 4, &TPortExtensionFrm::ExtensionPs,
         [](double ps) {
             // Picoseconds to seconds: a typed 25 is stored as 25e-12 for port index 0.
             if (TRange *range = ActivePickRange())
                 range->SetPortExtension(0, ps * 1e-12);
         }},
        {"Loss 1", 4, 0, [] { return Read(&TRange::SelectedExtLoss1); },
         [](double v) { Write(&TRange::SetExtLoss1, v); }},
        {"Loss 2", 4, 0, [] { return Read(&TRange::SelectedExtLoss2); },
         [](double v) { Write(&TRange::SetExtLoss2, v); }},
        {"Frequency 1", 0, 1, [] { return Read(&TRange::SelectedExtFreq1); },
         [](double v) { Write(&TRange::SetExtFreq1, v); }},
        {"Frequency 2", 0, 1, [] { return Read(&TRange::SelectedExtFreq2); },
         [](double v) { Write(&TRange::SetExtFreq2, v); }},
        {"Loss at DC", 4, 0, [] { return Read(&TRange::SelectedExtLossAtDC); },
         [](double v) { Write(&TRange::SetExtLossAtDC, v); }},
    };
    return editors;
}

TPortExtensionFrm::TPortExtensionFrm(QWidget *owner) : TSettingsPage(owner)
{
    setObjectName(QStringLiteral("PortExtensionFrm"));
    // Builds a press handler for one editor. The index is captured by value, since the handler
    // runs long after this constructor has returned.
    const auto editor = [this](int e) { return [this, e] { pnMouseDown(e); }; };
    MakePanelPair(this, QStringLiteral("pnPortExtension"), pnPortExtension, pnPortExtensionValue,
                  [this] { pnPortExtensionMouseDown(); });
    MakePanelPair(this, QStringLiteral("pnExtensionPort"), pnExtensionPort, pnExtensionPortValue,
                  editor(edExtension));
    btExtMinus = MakePlainPageButton(this, QStringLiteral("btExtMinus"), nullptr);
    btExtPlus = MakePlainPageButton(this, QStringLiteral("btExtPlus"), nullptr);
    // Both keys share the handlers, and the sender tells them apart. Leaving the key counts as
    // releasing it, so the repeat ends even if the button is let go elsewhere.
    for (TLbButton *key : {btExtMinus, btExtPlus}) {
        key->OnMouseDown = [this](QObject *sender, TMouseButton, TShiftState, int, int) {
            btPlusMinusMouseDown(sender);
        };
        key->OnMouseUp = [this](QObject *, TMouseButton, TShiftState, int, int) {
            btPlusMinusMouseUp();
        };
        key->OnMouseExit = [this](void *) { btPlusMinusMouseExit(); };
    }
    MakePanelPair(this, QStringLiteral("pnLoss1On"), pnLoss1On, pnLoss1OnValue,
                  [this] { pnLoss1OnMouseDown(); });
    MakePanelPair(this, QStringLiteral("pnLoss2On"), pnLoss2On, pnLoss2OnValue,
                  [this] { pnLoss2OnMouseDown(); });
    MakePanelPair(this, QStringLiteral("pnLoss1"), pnLoss1, pnLoss1Value, editor(edLoss1));
    MakePanelPair(this, QStringLiteral("pnLoss2"), pnLoss2, pnLoss2Value, editor(edLoss2));
    MakePanelPair(this, QStringLiteral("pnFreq1"), pnFreq1, pnFreq1Value, editor(edFreq1));
    MakePanelPair(this, QStringLiteral("pnFreq2"), pnFreq2, pnFreq2Value, editor(edFreq2));
    MakePanelPair(this, QStringLiteral("pnDCLoss"), pnDCLoss, pnDCLossValue, editor(edLossAtDC));
    btAutoPortExt = MakePlainPageButton(this, QStringLiteral("btAutoPortExt"),
                                   [this] { btAutoPortExtMouseDown(); });
    btOk = MakePlainPageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
    // Left as a repeating timer, which RepeatTimer relies on to keep ticking. It gets no interval
    // here; btPlusMinusMouseDown sets one before each start.
    FRepeatTimer = new QTimer(this);
    FRepeatTimer->setObjectName(QStringLiteral("RepeatTimer"));
    connect(FRepeatTimer, &QTimer::timeout, this, [this] { RepeatTimer(); });
}

TPortExtensionFrm::~TPortExtensionFrm()
{
    // The timer is a child object and is deleted only later, by the QObject destructor. Stopping
    // it here ends the ticks while the page is still whole.
    FRepeatTimer->stop();
}

void TPortExtensionFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Port Extension")));
    const std::pair<TPanel *, const char *> captions[] = {
        {pnPortExtension, "Port Extension"}, {pnExtensionPort, "Extension Value"},
        {pnLoss1On, "Loss 1"},               {pnLoss2On, "Loss 2"},
        {pnLoss1, "Loss 1 Value"},           {pnLoss2, "Loss 2 Value"},
        {pnFreq1, "Frequency 1"},            {pnFreq2, "Frequency 2"},
        {pnDCLoss, "Loss at DC"}};
    for (const auto &[panel, text] : captions)
        panel->SetCaption(PanelText(Translate(QLatin1String(text))));
    btExtMinus->SetCaption(QStringLiteral("-"));
    btExtPlus->SetCaption(QStringLiteral("+"));
    btAutoPortExt->SetCaption(Translate(QStringLiteral("Auto Port Extension")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TPortExtensionFrm::UpdateValues()
{
    // Without an active channel the captions keep their last text, but the base class update still
    // runs.
    if (const TRange *range = ActivePickRange()) {
        pnPortExtensionValue->SetCaption(PanelText(OnOffWord(range->PortExtensionsEnabled)));
        pnExtensionPortValue->SetCaption(
            PanelText(UnitText(&TUnits::TimeUnits, ExtensionPs() * 1e-12)));
        pnLoss1OnValue->SetCaption(PanelText(OnOffWord(range->SelectedExtLoss1Enabled())));
        pnLoss2OnValue->SetCaption(PanelText(OnOffWord(range->SelectedExtLoss2Enabled())));
        pnLoss1Value->SetCaption(
            PanelText(UnitText(&TUnits::DecibelUnits, range->SelectedExtLoss1())));
        pnLoss2Value->SetCaption(
            PanelText(UnitText(&TUnits::DecibelUnits, range->SelectedExtLoss2())));
        // The channel's frequency is scaled by 1e6 for the formatter, so 1500 is passed on as
        // 1.5e9. The keypad bindings for the frequencies edit the unscaled number.
        pnFreq1Value->SetCaption(
            PanelText(UnitText(&TUnits::FrequencyUnits, range->SelectedExtFreq1() * 1e6)));
        pnFreq2Value->SetCaption(
            PanelText(UnitText(&TUnits::FrequencyUnits, range->SelectedExtFreq2() * 1e6)));
        pnDCLossValue->SetCaption(
            PanelText(UnitText(&TUnits::DecibelUnits, range->SelectedExtLossAtDC())));
    }
    TBaseForm::UpdateValues();
}

void TPortExtensionFrm::ArrangeControls()
{
    const int width = ArrangeRows(9);
    LayoutPairRow(2, width, {{pnPortExtension, pnPortExtensionValue}});
    // Row 3 is shared: position 0 holds the delay's caption and value, positions 1 and 2 the two
    // step keys.
    LayoutLabelValuePanels(pnExtensionPort, pnExtensionPortValue, RightButtonRect(3, width, 0, 2));
    btExtMinus->setGeometry(RightButtonRect(3, width, 1, 2).ToQRect());
    btExtPlus->setGeometry(RightButtonRect(3, width, 2, 2).ToQRect());
    LayoutPairRow(4, width, {{pnLoss1On, pnLoss1OnValue}, {pnLoss2On, pnLoss2OnValue}});
    LayoutPairRow(5, width, {{pnLoss1, pnLoss1Value}, {pnLoss2, pnLoss2Value}});
    LayoutPairRow(6, width, {{pnFreq1, pnFreq1Value}, {pnFreq2, pnFreq2Value}});
    LayoutPairRow(7, width, {{pnDCLoss, pnDCLossValue}});
    btAutoPortExt->setGeometry(CellRect(8, width, 1, 1, 0).ToQRect());
    btOk->setGeometry(CellRect(9, width, 1, 1, 0).ToQRect());
}

double TPortExtensionFrm::ExtensionPs()
{
    const TRange *range = ActivePickRange();
    // Seconds to picoseconds: a stored 2.5e-11 reads as 25.
    return range ? range->PortExtension(0) * 1e12 : 0.0;
}

void TPortExtensionFrm::SetExtensionPs(double ps)
{
    if (TRange *range = ActivePickRange())
        range->SetPortExtension(0, ps * 1e-12);
    // Reads the delay back from the channel, so the page shows what was stored and not the number
    // passed in.
    UpdateValues();
}

double TPortExtensionFrm::StepExtension(double value, int n)
{
    // StepValue changes its first argument in place. That is the by-value parameter here, so the
    // caller's number stays untouched and the result has to be returned.
    StepValue(value, n, 0.01);
    return value;
}

void TPortExtensionFrm::pnPortExtensionMouseDown()
{
    if (TRange *range = ActivePickRange())
        range->SetPortExtensionsEnabled(!range->PortExtensionsEnabled);
    UpdateValues();
}

void TPortExtensionFrm::pnLoss1OnMouseDown()
{
    if (TRange *range = ActivePickRange())
        range->SetExtLoss1Enabled(!range->SelectedExtLoss1Enabled());
    UpdateValues();
}

void TPortExtensionFrm::pnLoss2OnMouseDown()
{
    if (TRange *range = ActivePickRange())
        range->SetExtLoss2Enabled(!range->SelectedExtLoss2Enabled());
    UpdateValues();
}

void TPortExtensionFrm::pnMouseDown(int editor)
{
    // Valid indexes run from 0 to edCount - 1, that is 0 to 5; anything else would read past the
    // table.
    if (editor < 0 || editor >= edCount)
        return;
    RunPageKeypad(this, RefreshingBinding(this, Editors()[static_cast<std::size_t>(editor)]));
    UpdateValues();
}

void TPortExtensionFrm::Step(int n)
{
    // Starts from the channel's current delay each time, so repeated steps add up without a
    // running copy in the page.
    SetExtensionPs(StepExtension(ExtensionPs(), n));
}

// Steps once at the press, then arms the slow first interval so that a short click gives a single
// step. A key held for 1250 ms steps at about 0, 1000, 1100 and 1200 ms, four times in all.
void TPortExtensionFrm::btPlusMinusMouseDown(QObject *sender)
{
    if (sender == btExtMinus) {
        Step(-1);
        FRepeatDirection = rpMinus;
    } else if (sender == btExtPlus) {
        Step(1);
        FRepeatDirection = rpPlus;
    } else {
        // For any other sender the timer still starts, but its first tick finds rpNone and stops
        // it without a step.
        FRepeatDirection = rpNone;
    }
    FRepeatTimer->setInterval(FirstRepeatMs);
    FRepeatTimer->start();
}

void TPortExtensionFrm::RepeatTimer()
{
    if (FRepeatDirection == rpNone) {
        FRepeatTimer->stop();
        return;
    }
    Step(FRepeatDirection == rpMinus ? -1 : 1);
    // Shortens the wait after the first repeat; later ticks set the same 100 ms again. The next
    // press puts the long first interval back.
    FRepeatTimer->setInterval(NextRepeatMs);
}

void TPortExtensionFrm::btPlusMinusMouseUp()
{
    // FRepeatDirection keeps its last value; only the stopped timer ends the repeat.
    FRepeatTimer->stop();
}

void TPortExtensionFrm::btAutoPortExtMouseDown()
{
    // Calling an empty std::function throws, so the press does nothing until a factory has been
    // set.
    if (!AutoExtensionDialogFactory)
        return;
    RunPageDialog(this, true, AutoExtensionDialogFactory);
    UpdateValues();
}
