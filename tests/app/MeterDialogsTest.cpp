// The power meter, sensor adapter and power calibration dialogs on the
// running demo program: their geometry on the page grid, what each model
// and meter type shows, the keypad entries and their limits, the refusals
// and error boxes, and the refresh on the meter's change events.

#include "PageFixture.h"

#include "CalibratorDM.h"
#include "DeviceDM.h"
#include "DigitalKeyboardUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "PageRows.h"
#include "Panel.h"
#include "PowerAdapterUnit.h"
#include "PowerCalDialogUnit.h"
#include "PowerDialogUnit.h"
#include "PowerMeterDM.h"
#include "PowerMeterListUnit.h"
#include "ViewPropertiesDM.h"
#include "emiSGrid.h"

#include <QTest>

namespace
{

// The value panels put one blank before their text, so expected captions are built here: 9 is
// awaited as " 9". The on/off panels are compared with OnOffText instead, without this blank.
QString Sp(const QString &text)
{
    return QLatin1Char(' ') + text;
}

// Judged by size and not by isVisible(), which stays false for the children of a dialog that is
// built but not yet on the screen. A panel with zero width or zero height counts as hidden.
bool Shown(const QWidget *control)
{
    return control->width() > 0 && control->height() > 0;
}

// The tests work on the program's own global objects, so this fixture keeps the two settings they
// change most, the keypad switch and the model, and puts them back after each test. Other values a
// test changes are its own to restore.
class MeterDialogs : public TPageTest
{
protected:
    void SetUp() override
    {
        TPageTest::SetUp();
        SavedDigitalPanel = ViewProperties->UseDigitalPanel;
        SavedModel = Device->ModelIndex;
        // With this switch on, a click on a value opens the keypad that AnswerKeypads fills in;
        // with it off no keypad comes.
        ViewProperties->UseDigitalPanel = true;
    }
    void TearDown() override
    {
        // Own values go back before the base fixture takes its part down, the reverse of the order
        // in SetUp.
        ViewProperties->UseDigitalPanel = SavedDigitalPanel;
        Device->ModelIndex = SavedModel;
        TPageTest::TearDown();
    }
    // Every keypad is answered with text and Ok; the captions are kept.
    void AnswerKeypads(const QString &text)
    {
        // The handler runs later, inside the modal run of a dialog, so it takes the text by value;
        // a reference would outlive the caller's temporary string.
        SetModalRunHandler([this, text](QDialog &dialog) {
            auto *pad = qobject_cast<TDigitalKeyboardFrm *>(&dialog);
            // A dialog that is not the keypad ends with 2 and leaves no caption, so the size of
            // KeypadCaptions counts keypads alone.
            if (!pad)
                return 2;
            KeypadCaptions << pad->TopPanel->Caption();
            pad->CommonEdit->setText(text);
            // A press without a release is enough to apply the entry; the result returned next is
            // the one this press has set on the dialog.
            QTest::mousePress(pad->btApply, Qt::LeftButton, {}, QPoint(2, 2));
            return dialog.result();
        });
    }

    bool SavedDigitalPanel = false;
    int SavedModel = 0;
    // Captions add up over the keypads of a test, so each case clears the list before it clicks.
    QStringList KeypadCaptions;
};

} // namespace

TEST_F(MeterDialogs, PowerMeterShowsGpibSettingsOnlyForTheGpibMeter)
{
    // Both numbers are nonzero on purpose: the other meter types must show 0 although 9 and 2 are
    // stored, which zeros here could not tell apart.
    PowerMeter->GpibAddress = 9;
    PowerMeter->GpibBoard = 2;
    // The doubled ampersand belongs to the caption string itself; in Qt label text a single one
    // would mark a mnemonic.
    const struct {
        int Type;
        const char *Model;
        bool Gpib;
    } cases[] = {{0, "R&&S NRP-Z", false},
                 {1, "R&&S NRVS", true},
                 {2, "Keysight U8481A", false},
                 {3, "R&&S NRPxT", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Type);
        PowerMeter->SetType(c.Type);
        TPowerMeterFrm dialog(Form);
        EXPECT_EQ(dialog.width(), PageWidthOf(dialog));
        EXPECT_EQ(dialog.height(), PageHeightOf(6));
        EXPECT_EQ(dialog.TopPanel->Caption(), Translate(QStringLiteral("Power Meter")));
        EXPECT_EQ(dialog.pnModelValue->Caption(), Sp(QLatin1String(c.Model)));
        EXPECT_TRUE(dialog.pnModelValue->isEnabled());
        EXPECT_EQ(dialog.pnGPIBAddressValue->isEnabled(), c.Gpib);
        EXPECT_EQ(dialog.pnGPIBBoardValue->isEnabled(), c.Gpib);
        EXPECT_EQ(dialog.pnGPIBAddressValue->Caption(), Sp(c.Gpib ? "9" : "0"));
        EXPECT_EQ(dialog.pnGPIBBoardValue->Caption(), Sp(c.Gpib ? "2" : "0"));
        EXPECT_EQ(dialog.btZeroing->geometry().top(), dialog.btOk->geometry().top());
        // Just one case has Gpib set, so the picture is written once, with both settings enabled.
        if (c.Gpib)
            Picture(dialog, "PowerMeter.png");
    }
}

TEST_F(MeterDialogs, GpibEntriesAreTruncatedAndClampedAndCaptionsDoNothing)
{
    PowerMeter->SetType(1);
    TPowerMeterFrm dialog(Form);
    // The cases build on each other, as address and board keep what the case before stored. 12.9
    // is cut to 12 and 99 is held at 31; that 31 then stays while the board takes 7 from 7.5 and 0
    // from -3. The last two rows click the name panels, which open no keypad and change neither
    // value.
    const struct {
        TPanel *Panel;
        const char *Typed;
        int Address, Board;
        int Keypads;
    } cases[] = {
        {dialog.pnGPIBAddressValue, "12.9", 12, 0, 1}, {dialog.pnGPIBAddressValue, "99", 31, 0, 1},
        {dialog.pnGPIBBoardValue, "7.5", 31, 7, 1},    {dialog.pnGPIBBoardValue, "-3", 31, 0, 1},
        {dialog.pnGPIBAddress, "5", 31, 0, 0},         {dialog.pnGPIBBoard, "5", 31, 0, 0},
    };
    // The first two cases expect board 0 without entering it, so an earlier value must be cleared
    // here.
    PowerMeter->SetGpibBoard(0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        KeypadCaptions.clear();
        AnswerKeypads(QLatin1String(c.Typed));
        dialog.pnValueMouseDown(c.Panel);
        EXPECT_EQ(KeypadCaptions.size(), c.Keypads);
        EXPECT_EQ(PowerMeter->GetGpibAddress(), c.Address);
        EXPECT_EQ(PowerMeter->GetGpibBoard(), c.Board);
        EXPECT_EQ(dialog.pnGPIBAddressValue->Caption(), Sp(QString::number(c.Address)));
    }
    EXPECT_FALSE(dialog.Busy);
    // Without the keypad a click only refreshes.
    ViewProperties->UseDigitalPanel = false;
    // The answer of the last case is still installed, so a keypad opening by mistake would leave a
    // caption.
    KeypadCaptions.clear();
    dialog.pnValueMouseDown(dialog.pnGPIBAddressValue);
    EXPECT_TRUE(KeypadCaptions.isEmpty());
}

TEST_F(MeterDialogs, MeterTypeListMapsRowsToTypes)
{
    // The first two rows are swapped against the types: stored type 0 opens on row 1, and choosing
    // row 0 stores type 1. Rows 2 and 3 match their types. The unknown type 9 opens on row 0.
    const struct {
        int Stored;
        int OpenRow;
        int Chosen;
        int Type;
    } cases[] = {{0, 1, 0, 1}, {1, 0, 1, 0}, {2, 2, 3, 3}, {3, 3, 2, 2}, {9, 0, 1, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Stored);
        // Written straight to the field, so that 9 is stored whatever SetType would make of it.
        PowerMeter->PowerMeterType = c.Stored;
        TPowerMeterListFrm list(Form);
        EXPECT_EQ(list.SelectedIndex(), c.OpenRow);
        EXPECT_EQ(list.sgList->Cell(0, 0), QLatin1String("R&&S NRVS"));
        list.sgList->SetRow(c.Chosen);
        // The double click comes from inside the modal run, as it must end that run; the list is
        // captured by reference and outlives the ShowModal below.
        SetModalRunHandler([&list](QDialog &) {
            list.sgListDblClick();
            return list.result();
        });
        EXPECT_EQ(list.ShowModal(), 1);
        EXPECT_EQ(PowerMeter->GetType(), c.Type);
    }
    // The last case left type 0, so this list opens on row 1.
    TPowerMeterListFrm list(Form);
    Picture(list, "PowerMeterType.png");
}

TEST_F(MeterDialogs, ModelPanelOpensTheListAndMeterChangesRefreshTheDialogs)
{
    PowerMeter->SetType(0);
    // Both dialogs stay alive together, so that one change of the meter can be seen in each of
    // them.
    TPowerMeterFrm meter(Form);
    TPowerAdapterFrm adapter(Form);
    SetModalRunHandler([](QDialog &d) {
        auto *list = qobject_cast<TPowerMeterListFrm *>(&d);
        if (!list)
            return 2;
        list->sgList->SetRow(2);
        list->btApplyMouseDown();
        return d.result();
    });
    // The call returns after the list has closed, so the type chosen in row 2 can be checked at
    // once.
    meter.pnModelValueMouseDown();
    EXPECT_EQ(PowerMeter->GetType(), 2);
    EXPECT_EQ(meter.pnModelValue->Caption(), Sp(QStringLiteral("Keysight U8481A")));
    EXPECT_FALSE(meter.Busy);

    // The meter's own change event reaches both open dialogs.
    PowerMeter->SetType(1);
    EXPECT_EQ(meter.pnModelValue->Caption(), Sp(QStringLiteral("R&&S NRVS")));
    // The adapter switch belongs to the shared meter; it is flipped against its present state,
    // whatever that is, and put back at the end.
    const bool before = PowerMeter->GetAdapterEnabled();
    PowerMeter->SetAdapterEnabled(!before);
    EXPECT_EQ(adapter.pnAdapterStateValue->Caption(), OnOffText(!before));
    PowerMeter->SetAdapterEnabled(before);
}

TEST_F(MeterDialogs, ZeroingPutsTheRFSettingBackAndReportsAFailure)
{
    PowerMeter->SetType(2); // no such sensor here: zeroing fails
    TPowerMeterFrm dialog(Form);
    // Both settings are tried, since with one alone a dialog that simply forced that value after
    // zeroing would pass too.
    for (bool off : {false, true}) {
        SCOPED_TRACE(off);
        Scanner->SetRFOff(off);
        Boxes.clear();
        dialog.btZeroingMouseDown();
        EXPECT_EQ(Scanner->RFOff, off);
        // An assertion and not an expectation, because the lines below index the first box.
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Text, Translate(QStringLiteral("Error in Power Sensor Zeroing")));
        EXPECT_EQ(Boxes[0].Caption, Translate(QStringLiteral("Error")));
        EXPECT_EQ(PowerMeter->GetState(), TPowerMeter::StateNotReady);
    }
    Scanner->SetRFOff(false);
}

TEST_F(MeterDialogs, AdapterSwitchAndFileChoice)
{
    TPowerAdapterFrm dialog(Form);
    EXPECT_EQ(dialog.width(), PageWidthOf(dialog));
    EXPECT_EQ(dialog.height(), PageHeightOf(4));
    const bool before = PowerMeter->GetAdapterEnabled();
    // Name and value panel both switch: the first press gives the opposite of the start, the
    // second gives the start again, so the adapter ends as it was found.
    for (TPanel *panel : {dialog.pnAdapterState, dialog.pnAdapterStateValue}) {
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_EQ(PowerMeter->GetAdapterEnabled(),
                  panel == dialog.pnAdapterState ? !before : before);
    }
    Picture(dialog, "PowerAdapter.png");

    const QString bad = Home + QStringLiteral("bad.s2p");
    WriteAll(bad, "not a touchstone file\n");
    const QString damaged = Home + QStringLiteral("damaged.s2p");
    WriteAll(damaged, "# MHZ S RI R 50\n100 0 0 1 0 1 0 0 0\n200 0 0 1 0 1 0 0 0.0S\n");
    // A file that cannot be read is named in a box with why, and the
    // adapter in force stays.
    const struct {
        QString Answer;
        QString Box;
    } cases[] = {
        {QString(), QString()},                            // cancelled
        {Home + QStringLiteral("missing.s2p"), QString()}, // no such file
        {bad, bad + QStringLiteral(": Invalid option line: \"not a touchstone file\".")},
        {damaged, damaged + QStringLiteral(": line 3: \"0.0S\" is not a number.")},
    };
    const QString start = PowerMeter->GetAdapterName();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Answer.toStdString());
        BrowserAnswer = c.Answer;
        BrowserCalls.clear();
        Boxes.clear();
        QTest::mousePress(dialog.pnAdapterFileValue, Qt::LeftButton, {}, QPoint(2, 2));
        ASSERT_EQ(BrowserCalls.size(), 1u);
        EXPECT_EQ(BrowserCalls[0].first, Translate(QStringLiteral("Load Touchstone File")));
        EXPECT_EQ(BrowserCalls[0].second, 12);
        ASSERT_EQ(Boxes.size(), c.Box.isEmpty() ? 0u : 1u);
        if (!c.Box.isEmpty()) {
            EXPECT_EQ(Boxes[0].Text.toStdString(), c.Box.toStdString());
        }
        EXPECT_EQ(PowerMeter->GetAdapterName(), start);
        EXPECT_EQ(dialog.pnAdapterFileValue->Caption(), Sp(PowerMeter->GetAdapterName()));
        EXPECT_FALSE(dialog.Busy);
    }
}

TEST_F(MeterDialogs, PowerCalibrationLayoutByModel)
{
    // Models with target levels need one row more, 8 against 7; two models stand for each layout.
    const struct {
        int Model;
        int Rows;
        bool Targets;
    } cases[] = {{7, 7, false}, {13, 8, true}, {4, 7, false}, {15, 8, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Model);
        Device->ModelIndex = c.Model;
        TPowerCalFrm dialog(Form);
        EXPECT_EQ(dialog.width(), PageWidthOf(dialog));
        EXPECT_EQ(dialog.height(), PageHeightOf(c.Rows));
        for (TPanel *panel : {dialog.pnHighLevel, dialog.pnHighLevelValue, dialog.pnLowLevel,
                              dialog.pnLowLevelValue})
            EXPECT_EQ(Shown(panel), c.Targets);
        // Power Min sits in row 4 without the target row, 5 with it.
        const int row = c.Targets ? 5 : 4;
        // Above row n lie n gaps and n - 1 buttons: for row 5, five gaps and four button heights.
        EXPECT_EQ(dialog.pnPowerMin->geometry().top(),
                  row * PageGap() + (row - 1) * PageButtonHeight());
        // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge.
        EXPECT_EQ(dialog.btOk->geometry().bottom() + 1, dialog.height() - PageGap());
        const QRect ready = dialog.pnReady->geometry();
        EXPECT_EQ(ready.width(), ready.height());
        EXPECT_TRUE(dialog.btCalibrate->geometry().contains(ready));
        // One picture for each layout is enough; models 4 and 15 repeat them.
        if (c.Model == 7 || c.Model == 13)
            Picture(dialog, c.Model == 7 ? "PowerCalibration7.png" : "PowerCalibration13.png");
    }
}

TEST_F(MeterDialogs, TargetLevelsAreClampedToTheirRanges)
{
    // This model shows the target row, which model 7 does not.
    Device->ModelIndex = 13;
    TPowerCalFrm dialog(Form);
    const struct {
        TPanel *Panel;
        const char *Typed;
        bool High;
        double Stored;
    } cases[] = {
        {dialog.pnHighLevelValue, "7", true, 5}, {dialog.pnHighLevel, "-9", true, -5},
        {dialog.pnHighLevel, "1.5", true, 1.5},  {dialog.pnLowLevelValue, "-40", false, -35},
        {dialog.pnLowLevel, "0", false, -5},     {dialog.pnLowLevelValue, "-12", false, -12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        KeypadCaptions.clear();
        AnswerKeypads(QLatin1String(c.Typed));
        // One handler serves both levels, and the panel passed in decides which is asked for and
        // stored.
        dialog.pnHighLevelMouseDown(c.Panel);
        ASSERT_EQ(KeypadCaptions.size(), 1);
        EXPECT_EQ(KeypadCaptions[0],
                  Translate(QLatin1String(c.High ? "Target High Level" : "Target Low Level")));
        EXPECT_EQ(c.High ? Calibrator->PowerTargetHigh : Calibrator->PowerTargetLow, c.Stored);
    }
    // Other senders and non-numbers change nothing.
    KeypadCaptions.clear();
    dialog.pnHighLevelMouseDown(dialog.pnPowerMin);
    EXPECT_TRUE(KeypadCaptions.isEmpty());
    // NaN compares false with both limits and would slip through a plain range check; the 1 must
    // survive to show that the output was not touched.
    double level = 1;
    EXPECT_FALSE(ClampTargetLevel(true, std::nan(""), level));
    EXPECT_EQ(level, 1);
}

TEST_F(MeterDialogs, PendingResultAndMissingTable)
{
    Device->ModelIndex = 7;
    Calibrator->DiscardPendingPowerTable();
    TPowerCalFrm dialog(Form);
    // The dashes and the idle colour below hold only without a table, so the test stops here if
    // there is one.
    ASSERT_TRUE(Calibrator->IsPowerCalibrationMissing());
    EXPECT_EQ(dialog.pnPowerMinValue->Caption(), Sp(QStringLiteral("--")));
    EXPECT_EQ(dialog.pnPowerMaxValue->Caption(), Sp(QStringLiteral("--")));
    // The look is applied at every paint: the indicator keeps its colour.
    dialog.grab();
    EXPECT_EQ(dialog.pnReady->Color(), TColor(0xC0C0C0));

    // Apply without a usable table writes nothing and leaves the sweep alone.
    int changes = 0;
    auto saved = Calibrator->OnChange;
    // Counts the change events while still passing them on to the former handler.
    Calibrator->OnChange = [&](void *sender) {
        ++changes;
        if (saved)
            saved(sender);
    };
    const std::int32_t state = Scanner->State;
    dialog.btApplyMouseDown();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(Scanner->State, state);

    // A pending result shows green until Cancel drops it.
    Calibrator->PendingPowerTable.resize(2);
    dialog.UpdateValues();
    dialog.grab();
    EXPECT_EQ(dialog.pnReady->Color(), TColor(0x80FF80));
    dialog.btCancelMouseDown();
    EXPECT_FALSE(Calibrator->HasPendingPowerTable());
    EXPECT_EQ(dialog.pnReady->Color(), TColor(0xC0C0C0));
    // The counting handler refers to locals of this test and must not outlive them.
    Calibrator->OnChange = saved;
}

TEST_F(MeterDialogs, CorrectionSwitchesAndThePowerTraceBlock)
{
    Device->ModelIndex = 7;
    TPowerCalFrm dialog(Form);
    for (TPanel *panel : {dialog.pnPowerCal, dialog.pnPowerCalValue}) {
        // The calibrator stores the switch inverted, as disabled, while the panel shows whether
        // the correction is on: when off was true, a press must show on. The second press brings
        // the starting state back.
        const bool off = Calibrator->PowerCorrectionDisabled;
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_EQ(Calibrator->PowerCorrectionDisabled, !off);
        EXPECT_EQ(dialog.pnPowerCalValue->Caption(), OnOffText(off));
    }
    for (TPanel *panel : {dialog.pnRcvCal, dialog.pnRcvCalValue}) {
        const bool off = Calibrator->IsReceiverCorrectionDisabled();
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_EQ(Calibrator->IsReceiverCorrectionDisabled(), !off);
        EXPECT_EQ(dialog.pnRcvCalValue->Caption(), OnOffText(off));
    }

    TMeasurement *trace = Form->GetView(0)->MeasureList->GetItem(0);
    const int mode = trace->MeasMode;
    trace->MeasMode = MeasPower;
    Boxes.clear();
    dialog.btCalibrateMouseDown();
    // Restored before the assertion, which would leave the test on failure and keep the trace in
    // power mode.
    trace->MeasMode = mode;
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, Translate(QStringLiteral("Turn off the Power Measurement")));
    EXPECT_EQ(Boxes[0].Caption, Translate(QStringLiteral("Error")));
    // The refusal must also release the dialog, or Busy would stay set after the box.
    EXPECT_FALSE(dialog.Busy);
}
