// The calibration-module dialogs on the running demo program: the
// characterization information and type pages, the auto-calibration
// dialog without a module, and the remote-module dialogs with the
// measurement list's button that opens them.

#include "PageFixture.h"

#include "AutoCalDialogUnit.h"
#include "CharInfoUnit.h"
#include "CharTypeListUnit.h"
#include "Ecalunit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "MeasModeListUnit.h"
#include "PageRows.h"
#include "Panel.h"
#include "RemoteMeasurementUnit.h"
#include "RemoteQKMTestUnit.h"
#include "UnitsDM.h"
#include "emiSGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

namespace
{

// Fixture for the tests below, which share one ECal. A test that changes its model code,
// characterization or remote mode puts that back itself; only the abort flag is cleared here for
// all of them.
class ModuleDialogs : public TPageTest
{
protected:
    void TearDown() override
    {
        // The closing tests can end with this flag still true, so it is cleared before the base
        // fixture takes the page down, and the next test starts with no abort pending.
        ECal->AbortRequested = false;
        TPageTest::TearDown();
    }
};

} // namespace

// Model code 0 gives a two-port page and 4 a four-port one. Each port has a connector row and an
// adapter row, so the two extra ports add four rows: 17 + 2 * 2 = 21.
TEST_F(ModuleDialogs, InformationPageOfAnUnreadableSetByPortCount)
{
    ASSERT_FALSE(ECal->IsConnected());
    const struct {
        int ModelCode;
        int Rows;
    } cases[] = {{0, 17}, {4, 21}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ModelCode);
        // The model is set before the page is built, because the row count is checked straight
        // after construction.
        ECal->SetRemoteModel(c.ModelCode, 500);
        TCharInfoFrm page(Form);
        // A wrong row count ends the test here, since the reads below index the grid and the label
        // list by this number.
        ASSERT_EQ(page.sgList->RowCount(), c.Rows);
        EXPECT_EQ(page.sgList->ColCount(), 2);
        QStringList labels;
        for (int i = 0; i < c.Rows; ++i)
            labels << page.sgList->Cell(0, i);
        // Finds a value by its translated label, not by a fixed row; Cell takes the column first,
        // then the row. An absent label gives "<missing>" because the connector and adapter cells
        // are expected to be empty, and an empty answer would let a lost row pass.
        const auto value = [&](const char *label) {
            const int row = labels.indexOf(Translate(QLatin1String(label)));
            return row < 0 ? QStringLiteral("<missing>") : page.sgList->Cell(1, row);
        };
        EXPECT_EQ(labels[0], Translate(QStringLiteral("QKM Type")));
        EXPECT_EQ(labels.last(), Translate(QStringLiteral("Operator")));
        EXPECT_EQ(value("Termal Compens. Data"), Translate(QStringLiteral("None")));
        EXPECT_EQ(value("Points"), QLatin1String("0"));
        EXPECT_EQ(value("Charact. Temperature"), QStringLiteral("0.0 \u00B0C"));
        EXPECT_EQ(value("Frequency Start"), TUnits::FormatValue(0, Units->FrequencyUnits, 0));
        const char *ports = c.Rows == 21 ? "ABCD" : "AB";
        for (const char *p = ports; *p; ++p) {
            EXPECT_EQ(value(QStringLiteral("Port %1 Connector").arg(QLatin1Char(*p)).toLatin1()),
                      QString());
            EXPECT_EQ(value(QStringLiteral("Port %1 Adapter").arg(QLatin1Char(*p)).toLatin1()),
                      QString());
        }
        if (c.Rows == 17) {
            EXPECT_EQ(labels.indexOf(Translate(QStringLiteral("Port C Connector"))), -1);
        }
        // Page geometry from the margin, button height and row height.
        const int m = PageGap(), h = PageButtonHeight();
        // The row height is taken back from the grid's own height, so the checks below hold for
        // any font. Page height less button top is (2h + 4m) - (h + 3m) = h + m: the button's own
        // height and one margin under it.
        const int r = page.sgList->geometry().height() / c.Rows;
        EXPECT_EQ(page.height(), 2 * h + 4 * m + c.Rows * r);
        EXPECT_EQ(page.btOk->geometry().top(), 3 * m + h + c.Rows * r);
        if (c.Rows == 21)
            Picture(page, "CharacterizationInfo.png");
        // Return gives the same result 2 as Escape on this page. Each key gets a page of its own
        // and a new handler, as the handler holds references to the variables of its turn.
        for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
            TCharInfoFrm closing(Form);
            SetModalRunHandler([&](QDialog &d) {
                PressKey(&d, key);
                return d.result();
            });
            EXPECT_EQ(closing.ShowModal(), 2);
        }
    }
    // Back to the two-port model, since the last case leaves the four-port one set.
    ECal->SetRemoteModel(0, 500);
}

TEST_F(ModuleDialogs, InformationLabelsShowOneAmpersand)
{
    // The date row's key doubles its ampersand, as captions do; the cell
    // shows one, as the built-in table's "Дата && время" is meant.
    TCharInfoFrm page(Form);
    // Compared with the literal text, as the translated key would still carry the doubled
    // ampersand.
    EXPECT_EQ(page.sgList->Cell(0, 5), QStringLiteral("Дата & время"));
    for (int i = 0; i < page.sgList->RowCount(); ++i)
        EXPECT_FALSE(page.sgList->Cell(0, i).contains(QLatin1String("&&"))) << i;
    Picture(page, "CharacterizationInfoDateRow.png");
}

// The cases depend on their order, as each starts from the set the one before it left. The first
// three accept and move the set to 2, 3 and 1; the last two pick rows 0 and 3 but cancel, so the
// set stays 1.
TEST_F(ModuleDialogs, CharacterizationTypeListSelectsTheSet)
{
    enum class Act { DblClick, Apply, Enter, Escape, Cancel };
    const struct {
        int Row;
        Act How;
        int Result, Set;
    } cases[] = {{2, Act::DblClick, 1, 2},
                 {3, Act::Apply, 1, 3},
                 {1, Act::Enter, 1, 1},
                 {0, Act::Escape, 2, 1},
                 {3, Act::Cancel, 2, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Row);
        TCharTypeFrm list(Form);
        // A new list must open on the set in use, which after the first case is the previous
        // case's choice.
        EXPECT_EQ(list.SelectedRow(), ECal->Characterization());
        list.sgList->SetRow(c.Row);
        SetModalRunHandler([&](QDialog &d) {
            switch (c.How) {
            case Act::DblClick:
                list.sgListDblClick();
                break;
            case Act::Apply:
                list.btApplyMouseDown();
                break;
            case Act::Enter:
                PressKey(&d, Qt::Key_Return);
                break;
            case Act::Escape:
                PressKey(&d, Qt::Key_Escape);
                break;
            case Act::Cancel:
                list.btCancelMouseDown();
                break;
            }
            return d.result();
        });
        EXPECT_EQ(list.ShowModal(), c.Result);
        EXPECT_EQ(ECal->Characterization(), c.Set);
    }
    TCharTypeFrm list(Form);
    EXPECT_EQ(list.sgList->Cell(0, 2), Translate(QStringLiteral("User 2")));
    Picture(list, "CharacterizationType.png");
    // The last cases leave set 1 selected, so the first one is put back for later tests.
    ECal->SetCharacterization(0);
}

TEST_F(ModuleDialogs, AutoCalibrationWithoutModuleClosesWithCancel)
{
    ASSERT_FALSE(ECal->IsConnected());
    TAutoCalFrm dialog(Form, true);
    EXPECT_TRUE(dialog.SystemCalibration());
    // Thirty "H" wide, or wider where the half-row captions need it (the
    // Russian ones do).
    EXPECT_GE(dialog.width(), PageWidthOf(dialog));
    EXPECT_EQ(dialog.height(), PageHeightOf(9));
    // Without a module the two switch-state panels take no width at all.
    EXPECT_EQ(dialog.pnSwitchState->width(), 0);
    EXPECT_EQ(dialog.pnSwitchStateValue->width(), 0);
    EXPECT_EQ(dialog.btCancel->geometry().top(), dialog.btAutoCal->geometry().top());
    Picture(dialog, "AutoCalibration.png");
    dialog.hide();
    // The module's change event, with no module, ends a running dialog.
    int result = -1;
    // The result is read inside the handler, right after the event, to show that the event itself
    // closed the dialog. The starting -1 makes the test fail if the handler never runs.
    SetModalRunHandler([&](QDialog &d) {
        ECal->OnChange(nullptr);
        result = d.result();
        return result;
    });
    EXPECT_EQ(dialog.ShowModal(), 2);
    EXPECT_EQ(result, 2);
    // The module buttons act on nothing.
    const int set = ECal->Characterization();
    dialog.btEraseCharMouseDown();
    dialog.btAutoOrientationMouseDown();
    dialog.btConfidenceMouseDown();
    EXPECT_EQ(ECal->Characterization(), set);
}

TEST_F(ModuleDialogs, RemoteMeasurementWithoutModule)
{
    ASSERT_FALSE(ECal->IsConnected());
    TRemoteMeasurementFrm dialog(Form);
    EXPECT_EQ(dialog.width(), PageWidthOf(dialog));
    EXPECT_EQ(dialog.height(), PageHeightOf(8));
    // Only the two buttons that act on the module are disabled; the test and measure buttons stay
    // usable without one.
    EXPECT_FALSE(dialog.btEnableRemoteQKM->isEnabled());
    EXPECT_FALSE(dialog.btSetTime->isEnabled());
    EXPECT_TRUE(dialog.btTestRemoteQKM->isEnabled());
    EXPECT_TRUE(dialog.btMeasure->isEnabled());
    // Green means remote mode is on and grey that it is off. The test doesn't set the mode, so it
    // accepts whichever is current.
    EXPECT_EQ(dialog.pnRemoteQKMCheck->Color(), TColor(ECal->RemoteMode ? 0x80FF80 : 0xC0C0C0));
    EXPECT_EQ(dialog.pnMeasureCycleTimeValue->Caption(),
              QLatin1Char(' ') +
                  TUnits::FormatValue(0, Units->TimeUnits, ECal->GetMeasureCycleTime()));
    Picture(dialog, "RemoteMeasurement.png");
    dialog.hide();

    // Ok, Enter and Escape close and end a measurement that still searches.
    const std::function<void(TRemoteMeasurementFrm &)> closers[] = {
        [](TRemoteMeasurementFrm &d) { d.btOkMouseDown(); },
        [](TRemoteMeasurementFrm &d) { PressKey(&d, Qt::Key_Return); },
        [](TRemoteMeasurementFrm &d) { PressKey(&d, Qt::Key_Escape); },
    };
    for (const auto &close : closers) {
        // Cleared on each turn so that every way of closing has to raise the flag itself;
        // otherwise the first would make the others pass.
        ECal->AbortRequested = false;
        TRemoteMeasurementFrm closing(Form);
        SetModalRunHandler([&](QDialog &d) {
            close(closing);
            return d.result();
        });
        EXPECT_EQ(closing.ShowModal(), 1);
        EXPECT_TRUE(ECal->AbortRequested);
    }
}

TEST_F(ModuleDialogs, MeasurementListOpensTheRemoteMeasurementAndRefreshReachesIt)
{
    TMeasModeListFrm list(Form);
    QStringList opened;
    int refreshed = 0;
    SetModalRunHandler([&](QDialog &d) {
        opened << QLatin1String(d.metaObject()->className());
        // The mode is flipped while the dialog is open, so a panel that was not repainted still
        // shows the old colour and fails the check. It is flipped back before the handler returns.
        ECal->RemoteMode = !ECal->RemoteMode;
        refreshed = RefreshPages(QStringLiteral("TRemoteMeasurementFrm"));
        // The cast gives null for any other dialog, and the check below tests it before reading
        // the panel.
        auto *dialog = qobject_cast<TRemoteMeasurementFrm *>(&d);
        const TColor expected = ECal->RemoteMode ? 0x80FF80 : 0xC0C0C0;
        EXPECT_TRUE(dialog && dialog->pnRemoteQKMCheck->Color() == expected);
        ECal->RemoteMode = !ECal->RemoteMode;
        return 1;
    });
    list.btRemoteMeasurementMouseDown();
    EXPECT_EQ(opened, QStringList{QStringLiteral("TRemoteMeasurementFrm")});
    EXPECT_EQ(refreshed, 1);
    // The list must not stay busy once the dialog it opened has closed.
    EXPECT_FALSE(list.Busy);
}

TEST_F(ModuleDialogs, RemoteTestLayoutAndReadouts)
{
    TRemoteQKMTestFrm dialog(Form);
    EXPECT_EQ(dialog.width(), PageWidthOf(dialog));
    EXPECT_EQ(dialog.height(), PageHeightOf(9));
    EXPECT_EQ(dialog.btOk->Caption(), Translate(QStringLiteral("Close")));
    EXPECT_EQ(dialog.pnMeasureCycleTime->Caption(),
              QLatin1Char(' ') + Translate(QStringLiteral("Measure Cycle Time")));
    dialog.show();
    // Stopped as soon as the dialog is up, so the timer can't fire later in the test.
    dialog.RestartTimer->stop();
    EXPECT_TRUE(dialog.grab().save(QStringLiteral(VORM_PICTURE_DIR "/RemoteQKMTest.png")));
    dialog.hide();

    const struct {
        int Celsius;
        bool InCelsius;
        const char *Starts;
        const char *Unit;
    } temperatures[] = {{-5, false, " 23", "\u00B0F"},
                        {26, false, " 78", "\u00B0F"},
                        {-7, false, " 20", "\u00B0F"},
                        {26, true, " 26", "\u00B0\u0421"}};
    // The Fahrenheit readings drop the fraction of C * 9 / 5 toward zero before adding 32: 26
    // gives 46.8, so 46 + 32 = 78, and -7 gives -12.6, so -12 + 32 = 20, though the exact value is
    // 19.4. The Celsius unit ends in the Cyrillic letter, unlike the Latin one on the information
    // page.
    for (const auto &t : temperatures) {
        SCOPED_TRACE(t.Celsius);
        const QString text = RemoteTemperatureText(t.Celsius, t.InCelsius);
        EXPECT_TRUE(text.startsWith(QLatin1String(t.Starts))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QString::fromUtf8(t.Unit))) << text.toStdString();
    }
    // The expected time is the second argument less the settling time and another 10 ms, in
    // seconds: 800 - 500 - 10 = 290 ms, and 2600 - 2000 - 10 = 590 ms below.
    EXPECT_NEAR(RemoteRequiredSweepTime(0, 800), 0.29, 1e-12);  // settles in 500 ms
    EXPECT_NEAR(RemoteRequiredSweepTime(1, 2600), 0.59, 1e-12); // settles in 2000 ms

    // Enter closes without asking the detection to stop; Close asks.
    for (bool enter : {true, false}) {
        ECal->AbortRequested = false;
        TRemoteQKMTestFrm closing(Form);
        SetModalRunHandler([&](QDialog &d) {
            // The timer is stopped again here because this is a new dialog with a timer of its
            // own.
            closing.RestartTimer->stop();
            if (enter)
                PressKey(&d, Qt::Key_Return);
            else
                closing.btOkMouseDown();
            return d.result();
        });
        EXPECT_EQ(closing.ShowModal(), 1);
        // Both ways of closing return 1, so the abort flag alone tells them apart.
        EXPECT_EQ(ECal->AbortRequested, !enter);
    }
}
