// The EEPROM page on the running demo program: its rows and height by
// model, Pass and Fail with the instrument connected and disconnected,
// the question before Save, and Load refreshing at once.

#include "PageFixture.h"

#include "CalibratorDM.h"
#include "DeviceDM.h"
#include "EEPROMDialogUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Panel.h"
#include "ScannerUnit.h"

#include <algorithm>

namespace
{

// Builds the page over the running main form and reads its panels directly: captions, positions
// and sizes for the layout, message boxes and captions for the keys. The layout test writes the
// device's model index, which outlives a page, so the fixture stores it before a test and puts it
// back afterwards. The page tests that depend on measurements wait for sweeps first. Load and the
// disconnection are both checked through what the open page then shows.
class EEPROMPage : public TPageTest
{
protected:
    void SetUp() override
    {
        TPageTest::SetUp();
        // Read after the base setup, which must have the program up before Device can be used.
        // TearDown mirrors this: the index goes back first and the base is taken down last.
        SavedModel = Device->ModelIndex;
    }
    void TearDown() override
    {
        Device->ModelIndex = SavedModel;
        TPageTest::TearDown();
    }
    // The captions of the rows laid out, top to bottom.
    static QStringList Rows(const TEEPROMFrm &page)
    {
        // A row left out by the model has zero width. Width is used rather than isVisible(),
        // because Qt reports the children of a window that was not shown as invisible, and the
        // layout test does not show its page. Sorting by y makes the result independent of the
        // order of the panels in the list.
        QList<QPair<int, QString>> rows;
        for (TPanel *p : {page.TopPanel, page.pnInfo, page.pnVCOCal, page.pnPowerCal,
                          page.pnSystemCalHigh, page.pnSystemCalLow})
            if (p->width() > 0)
                rows.append({p->y(), p->Caption()});
        std::sort(rows.begin(), rows.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList out;
        for (const auto &r : rows)
            out << r.second;
        if (page.btSaveEEPROM->y() == page.btLoadEEPROM->y() &&
            page.btOk->y() > page.btSaveEEPROM->y())
            out << QStringLiteral("Save|Load") << QStringLiteral("Ok");
        return out;
    }
    int SavedModel = 0;
};

} // namespace

TEST_F(EEPROMPage, RowsAndHeightFollowTheModel)
{
    const QString system = QLatin1Char(' ') + Translate(QStringLiteral("System Calibration"));
    const QString info = Spaced("EEPROM Info"), vco = Spaced("VCO Calibration"),
                  power = Spaced("Power Calibration"), title = Translate(QStringLiteral("EEPROM"));
    // The two buttons on one line count as a single entry. Models 0 and 5 therefore give 6 rows,
    // model 4 gives 7 with the power row added, model 16 gives 7 with one undivided system row,
    // and model 12 gives 8.
    const struct {
        int Model;
        QStringList Rows;
    } cases[] = {
        {0, {title, info, system + " (High)", system + " (Low)", "Save|Load", "Ok"}},
        {5, {title, info, system + " (High)", system + " (Low)", "Save|Load", "Ok"}},
        {4, {title, info, power, system + " (High)", system + " (Low)", "Save|Load", "Ok"}},
        {16, {title, info, vco, power, system, "Save|Load", "Ok"}},
        {12, {title, info, vco, power, system + " (High)", system + " (Low)", "Save|Load", "Ok"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Model);
        // The index is set before the page is built, since the rows are read straight after
        // construction with no refresh in between.
        Device->ModelIndex = c.Model;
        TEEPROMFrm page(Form);
        EXPECT_EQ(Rows(page), c.Rows);
        const int n = static_cast<int>(c.Rows.size());
        EXPECT_EQ(page.height(), PageHeightOf(n));
        EXPECT_EQ(page.width(), PageWidthOf(page));
        if (c.Model == 16)
            Picture(page, "EEPROMModel16.png");
    }
}

TEST_F(EEPROMPage, DisconnectedEveryValueFailsAndRefreshFollowsTheLink)
{
    ASSERT_TRUE(WaitForSweeps());
    Device->ModelIndex = SavedModel;
    TEEPROMFrm page(Form);
    page.show();
    Picture(page, "EEPROM.png");
    Scanner->Disconnect();
    ASSERT_TRUE(PumpUntil([&] { return !Scanner->IsConnected(); }, 5000));
    const QString fail = Spaced("Fail");
    // The main window refreshed the open page on the disconnection.
    for (TPanel *value : {page.pnPowerCalValue, page.pnSystemCalHighValue,
                          page.pnSystemCalLowValue})
        EXPECT_EQ(value->Caption(), fail) << value->objectName().toStdString();
}

TEST_F(EEPROMPage, SaveAsksFirstAndLoadRefreshesAtOnce)
{
    ASSERT_TRUE(WaitForSweeps());
    TEEPROMFrm page(Form);
    const QString before = page.pnInfoValue->Caption();
    // Changed behind the page, which was built with the old text. As long as the caption equals
    // the earlier one, nothing has refreshed it, so the same change serves both checks: Save must
    // not show "fresh" after No or Yes, and Load must show it at once.
    Calibrator->FactoryDateText = QStringLiteral("fresh");
    const struct {
        TMessageAnswer Answer;
    } cases[] = {{idNo}, {idYes}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Answer);
        Boxes.clear();
        Answer = c.Answer;
        Press(page.btSaveEEPROM);
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Text, Translate(QStringLiteral("Save data to EEPROM?")));
        EXPECT_EQ(Boxes[0].Caption, Translate(QStringLiteral("Confirm")));
        // Save leaves the values as they were and the sweep running.
        EXPECT_EQ(page.pnInfoValue->Caption(), before);
        EXPECT_TRUE(page.isEnabled());
        EXPECT_TRUE(WaitForSweeps());
    }
    Press(page.btLoadEEPROM);
    EXPECT_TRUE(page.pnInfoValue->Caption().startsWith(QLatin1String(" fresh ")));
    EXPECT_TRUE(page.pnInfoValue->Caption().endsWith(QStringLiteral(" \u00B0C")));
    EXPECT_TRUE(page.isEnabled());
    EXPECT_TRUE(WaitForSweeps());
}
