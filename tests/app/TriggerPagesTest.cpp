// The trigger page and the trigger input and output pages on the running
// program: the rows each model shows, the codes each model family cycles
// through, the position list per family, the delay's limits, the locked
// output, and values set elsewhere showing at once.

#include "ProgramFixture.h"

#include "DeviceDM.h"
#include "DigitalKeyboardUnit.h"
#include "ExtTriggerModeUnit.h"
#include "ExternalTriggerInUnit.h"
#include "ExternalTriggerOutUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "MainHooks.h"
#include "Panel.h"
#include "RightPanelFrame.h"
#include "TriggerDialogUnit.h"
#include "TriggerListUnit.h"
#include "UnitsDM.h"
#include "ViewPropertiesDM.h"
#include "emiSGrid.h"

#include <QPointer>
#include <QTest>

namespace
{

// One space and the translation, as the value panels show texts.
QStringList ListRows(const TPickListFrm &list)
{
    QStringList rows;
    // Cell takes the column first, so this reads column 0 from top to bottom and keeps the order
    // of the rows.
    for (int i = 0; i < list.sgList->RowCount(); ++i)
        rows << list.sgList->Cell(0, i);
    return rows;
}

} // namespace

// Shared ground for the tests below: the program is sweeping before a test begins, and the model
// index a test changes is put back afterwards.
class TriggerPages : public TProgramTest
{
protected:
    void SetUp() override
    {
        TProgramTest::SetUp();
        // A failure here ends SetUp before the model is saved. The test body is then skipped, but
        // TearDown still runs and writes back the initial 0 of SavedModel.
        ASSERT_TRUE(WaitForSweeps());
        SavedModel = Device->ModelIndex;
    }
    void TearDown() override
    {
        // The handlers capture locals of the test body by reference, and those are gone by now.
        // The handler is therefore dropped before the base class takes the program down.
        SetModalRunHandler({});
        Device->ModelIndex = SavedModel;
        TProgramTest::TearDown();
    }
    int SavedModel = 0;
};

TEST_F(TriggerPages, RowsFollowTheModelsTriggerConnectors)
{
    struct TCase {
        int Model;
        int Rows;
    };
    // The row count does not follow from a single threshold: 10 has four rows although 9 and 11 on
    // either side of it have six.
    for (const TCase c : {TCase{0, 4}, TCase{4, 4}, TCase{10, 4}, TCase{5, 6}, TCase{9, 6},
                          TCase{11, 6}, TCase{13, 6}, TCase{17, 6}}) {
        Device->ModelIndex = c.Model;
        // The page is built after the model is set and measured without being shown, so its layout
        // has to be complete when the constructor returns.
        TTriggerFrm page(Form);
        const int g = ViewProperties->Gap;
        const int h = ViewProperties->ButtonHeight;
        // A gap lies above, below and between the rows, one more than there are rows: four rows
        // take 4 heights and 5 gaps, six rows take 6 heights and 7 gaps.
        EXPECT_EQ(page.height(), c.Rows * h + (c.Rows + 1) * g) << c.Model;
        EXPECT_EQ(page.btExtTriggerIn->geometry().isEmpty(), c.Rows == 4) << c.Model;
        EXPECT_EQ(page.btExtTriggerOut->geometry().isEmpty(), c.Rows == 4) << c.Model;
        // QRect::bottom() is the last row of pixels inside the rectangle, so 1 is added to get the
        // edge. Exactly one gap remains beneath the button.
        EXPECT_EQ(page.btOk->geometry().bottom() + 1, page.height() - g) << c.Model;
        if (c.Model == 0 || c.Model == 13) {
            page.show();
            EXPECT_TRUE(page.grab().save(
                QStringLiteral(VORM_PICTURE_DIR "/TriggerPage-model%1.png").arg(c.Model)));
        }
    }
}

TEST_F(TriggerPages, HoldFromTheListStopsTheSweepAndShows)
{
    Device->ModelIndex = 0;
    // RightPanelClick takes no position: the hovered index chooses the soft key that is clicked.
    Form->RightPanel()->SetHoverIndex(1);
    Form->RightPanelClick();
    const QList<TBaseForm *> pages = FindPages(QStringLiteral("TTriggerFrm"));
    ASSERT_EQ(pages.size(), 1);
    // The pointer turns null if the page is destroyed while the list runs over it, which the check
    // after the press relies on.
    QPointer<TTriggerFrm> page = static_cast<TTriggerFrm *>(pages.front());
    EXPECT_EQ(page->pnTriggerValue->Caption(), Spaced("Continuous"));
    EXPECT_EQ(page->pnTriggerSourceValue->Caption(), Spaced("Internal"));

    // The handler acts as the user while the list is up: it picks row 0, applies it and hands back
    // the result the dialog then holds.
    SetModalRunHandler([&](QDialog &dialog) {
        auto *list = qobject_cast<TTriggerListFrm *>(&dialog);
        EXPECT_NE(list, nullptr);
        EXPECT_FALSE(page->isVisible());
        if (list) {
            list->sgList->SetRow(0);
            list->btApplyMouseDown();
        }
        return dialog.result();
    });
    Press(page->pnTriggerValue);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(Scanner->TriggerMode, TriggerHold);
    EXPECT_EQ(page->pnTriggerValue->Caption(), Spaced("Hold"));
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(page->Busy);
    // Events already queued are handled before the count is taken, so that a sweep finished
    // earlier is not mistaken for one made in Hold.
    QCoreApplication::processEvents();
    const std::uint64_t sweeps = Form->CompletedSweeps;
    // This passes only by running out of time: no further sweep may complete within the 500 ms.
    EXPECT_FALSE(PumpUntil([&] { return Form->CompletedSweeps > sweeps; }, 500));

    // A source set elsewhere shows at once.
    Scanner->SetTriggerSource(TriggerBus);
    // No events are processed between the setter and this check, so the caption has to change
    // within the call itself.
    EXPECT_EQ(page->pnTriggerSourceValue->Caption(), Spaced("Bus"));
    // The soft key created this page, not the test's own scope, so it is deleted explicitly.
    delete page.data();
}

TEST_F(TriggerPages, InputPolarityCyclesByModelFamily)
{
    // Steps lists, press by press, the code expected in the scanner and the text expected on the
    // panel, starting from code 0.
    struct TCase {
        int Model;
        std::vector<std::pair<int, const char *>> Steps;
    };
    // Model 13 goes 0, 1, 2, 0, 1, while model 7 leaves out the level and goes 0, 1, 0, 1. The
    // last step of each shows that the cycle starts over.
    const TCase cases[] = {
        {13, {{1, "Positive Edge"}, {2, "Active Low"}, {0, "Negative Edge"}, {1, "Positive Edge"}}},
        {7, {{1, "Positive Edge"}, {0, "Negative Edge"}, {1, "Positive Edge"}}},
    };
    for (const TCase &c : cases) {
        Device->ModelIndex = c.Model;
        // The scanner outlives each page, and the first case ends on code 1, so the start value is
        // set anew.
        Scanner->SetTriggerInPolarity(0);
        TExternalTriggerInFrm page(Form);
        page.show();
        EXPECT_EQ(page.pnPolarityValue->Caption(), Spaced("Negative Edge"));
        for (const auto &[code, text] : c.Steps) {
            Press(page.pnPolarityValue);
            EXPECT_EQ(Scanner->TriggerInPolarity, code) << c.Model;
            EXPECT_EQ(page.pnPolarityValue->Caption(), Spaced(text)) << c.Model;
        }
    }
    // The older models leave a level polarity set elsewhere alone.
    Scanner->SetTriggerInPolarity(2);
    // The model is still 7 from the last case, whose cycle has no code 2.
    TExternalTriggerInFrm page(Form);
    Press(page.pnPolarity);
    EXPECT_EQ(Scanner->TriggerInPolarity, 2);
}

TEST_F(TriggerPages, InputEventAndPositionToggle)
{
    Device->ModelIndex = 7;
    TExternalTriggerInFrm page(Form);
    page.show();
    EXPECT_EQ(page.pnEventValue->Caption(), Spaced("On Sweep"));
    EXPECT_EQ(page.pnPositionValue->Caption(), Spaced("Before Sampling"));
    // A press on either panel of a pair works: the event is switched here by pnEvent and back
    // below by pnEventValue.
    Press(page.pnEvent);
    Press(page.pnPositionValue);
    EXPECT_EQ(Scanner->TriggerEvent, 1);
    EXPECT_EQ(Scanner->TriggerInPosition, 1);
    EXPECT_EQ(page.pnEventValue->Caption(), Spaced("On Point"));
    EXPECT_EQ(page.pnPositionValue->Caption(), Spaced("Before Setup"));
    Press(page.pnEventValue);
    EXPECT_EQ(Scanner->TriggerEvent, 0);
    EXPECT_TRUE(page.grab().save(QStringLiteral(VORM_PICTURE_DIR "/TriggerInputPage.png")));
}

TEST_F(TriggerPages, DelayIsLimitedAndRoundedAndNeedsTheKeypadSetting)
{
    Device->ModelIndex = 13;
    TExternalTriggerInFrm page(Form);
    page.show();
    struct TCase {
        const char *Typed;
        double Stored;
    };
    // 150 is cut to the upper limit of 100, 25e-9 is rounded down to 0, and 1.53e-5 is fine enough
    // to test the rounding yet comes through unchanged.
    for (const TCase &c :
         {TCase{"150", 100}, TCase{"0.000000025", 0}, TCase{"0.0000153", 1.53e-5}}) {
        int keypads = 0;
        SetModalRunHandler([&](QDialog &dialog) {
            auto *keypad = qobject_cast<TDigitalKeyboardFrm *>(&dialog);
            EXPECT_NE(keypad, nullptr);
            if (!keypad)
                return 2;
            ++keypads;
            EXPECT_EQ(keypad->Family(), 1);
            EXPECT_EQ(keypad->BaseUnit(), 0);
            EXPECT_TRUE(page.Busy);
            keypad->CommonEdit->setText(QLatin1String(c.Typed));
            Press(keypad->btApply);
            return dialog.result();
        });
        Press(page.pnDelayValue);
        EXPECT_EQ(keypads, 1) << c.Typed;
        // The tolerance is far below the smallest number typed, so 2.5e-8 stored without rounding
        // would fail against 0.
        EXPECT_NEAR(Scanner->TriggerDelay, c.Stored, 1e-12) << c.Typed;
        EXPECT_EQ(page.pnDelayValue->Caption(),
                  QLatin1Char(' ') + TUnits::FormatValue(0, Units->TimeUnits, c.Stored))
            << c.Typed;
        EXPECT_FALSE(page.Busy);
    }

    ViewProperties->UseDigitalPanel = false;
    int keypads = 0;
    // The handler of the loop refers to variables that ended with it, so it is replaced. This one
    // only counts, and the count must stay 0.
    SetModalRunHandler([&](QDialog &) {
        ++keypads;
        return 2;
    });
    Press(page.pnDelay);
    EXPECT_EQ(keypads, 0);
}

TEST_F(TriggerPages, PositionListPerModelFamily)
{
    struct TCase {
        int Model;
        QStringList Rows;
        int Row;
        int Stored;
        const char *Shown;
    };
    // Row 3 is chosen in both lists but means different codes. Model 13 has no "Ready for
    // Trigger", so its row 3 is "Sweep End" and must be stored as 4; in model 7 row and code are
    // both 3.
    const TCase cases[] = {
        {13,
         {"Before Setup", "Before Sampling", "After Sampling", "Sweep End", "Measurement"},
         3,
         4,
         "Sweep End"},
        {7,
         {"Before Setup", "Before Sampling", "After Sampling", "Ready for Trigger", "Sweep End",
          "Measurement"},
         3,
         3,
         "Ready for Trigger"},
    };
    for (const TCase &c : cases) {
        Device->ModelIndex = c.Model;
        Scanner->SetTriggerOutPosition(0);
        TExternalTriggerOutFrm page(Form);
        page.show();
        QStringList rows;
        SetModalRunHandler([&](QDialog &dialog) {
            auto *list = qobject_cast<TExtTriggerModeFrm *>(&dialog);
            EXPECT_NE(list, nullptr);
            if (!list)
                return 2;
            // Unlike the trigger page under its list, this page stays visible while the list is
            // open.
            EXPECT_TRUE(page.isVisible());
            rows = ListRows(*list);
            list->sgList->SetRow(c.Row);
            list->btApplyMouseDown();
            return dialog.result();
        });
        Press(page.pnPositionValue);
        QStringList expected;
        for (const QString &row : c.Rows)
            expected << Translate(row);
        EXPECT_EQ(rows, expected) << c.Model;
        EXPECT_EQ(Scanner->TriggerOutPosition, c.Stored) << c.Model;
        EXPECT_EQ(page.pnPositionValue->Caption(), Spaced(c.Shown)) << c.Model;
    }

    // A code the newer models lack leaves the shown position as it was.
    TExternalTriggerOutFrm page(Form);
    // The page was built under model 7 with code 3 stored by the last case. Only then does the
    // model change, so the refresh meets a code without a row in the new list.
    Device->ModelIndex = 13;
    page.UpdateValues();
    EXPECT_EQ(page.pnPositionValue->Caption(), Spaced("Ready for Trigger"));
}

TEST_F(TriggerPages, OutputEnableAndPolarityAndTheLockedConnector)
{
    Device->ModelIndex = 13;
    TExternalTriggerOutFrm page(Form);
    page.show();
    EXPECT_EQ(page.pnEnableOutValue->Caption(), Spaced("OFF"));
    EXPECT_EQ(page.pnPolarityValue->Caption(), Spaced("Negative Edge"));
    Press(page.pnPolarityValue);
    EXPECT_EQ(Scanner->TriggerOutPolarity, 1);
    EXPECT_EQ(page.pnPolarityValue->Caption(), Spaced("Positive Edge"));
    Press(page.pnEnableOut);
    EXPECT_TRUE(Scanner->TriggerOutEnable);
    EXPECT_EQ(page.pnEnableOutValue->Caption(), Spaced("ON"));
    Press(page.pnEnableOut);
    EXPECT_FALSE(Scanner->TriggerOutEnable);

    // With the output off and the external trigger in use, the shared
    // connector is taken: the panel says so alone and ignores clicks.
    Scanner->TriggerSource = TriggerExt;
    // The source was assigned directly rather than through SetTriggerSource, so the page is
    // refreshed by hand.
    page.UpdateValues();
    // The leading space belongs to the text that is looked up for translation.
    EXPECT_EQ(page.pnEnableOutValue->Caption(), Translate(QStringLiteral(" [locked]")));
    Press(page.pnEnableOutValue);
    EXPECT_FALSE(Scanner->TriggerOutEnable);
    EXPECT_EQ(page.pnEnableOutValue->Caption(), Translate(QStringLiteral(" [locked]")));
    EXPECT_FALSE(page.ConflictConnector.isEmpty());
    EXPECT_TRUE(page.grab().save(QStringLiteral(VORM_PICTURE_DIR "/TriggerOutputPage.png")));
    // TearDown of this fixture restores the model index only, so the source is put back here.
    Scanner->TriggerSource = TriggerInt;
}

TEST_F(TriggerPages, TriggerPageOpensTheConnectorPagesHidden)
{
    Device->ModelIndex = 13;
    TTriggerFrm page(Form);
    page.show();
    std::vector<QString> opened;
    // No page is operated here: the handler notes the class of each dialog and returns at once.
    // The comparison below therefore checks the order of opening as well as the names.
    SetModalRunHandler([&](QDialog &dialog) {
        opened.push_back(QString::fromLatin1(dialog.metaObject()->className()));
        EXPECT_FALSE(page.isVisible());
        EXPECT_TRUE(page.Busy);
        return 1;
    });
    Press(page.btExtTriggerIn);
    Press(page.btExtTriggerOut);
    EXPECT_EQ(opened, (std::vector<QString>{QStringLiteral("TExternalTriggerInFrm"),
                                            QStringLiteral("TExternalTriggerOutFrm")}));
    EXPECT_TRUE(page.isVisible());
    EXPECT_FALSE(page.Busy);
}
