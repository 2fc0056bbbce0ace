// The service page in the running program: which openers a model gets, and
// that each runs its dialog modally over the main window while the page
// steps aside and comes back.

#include "DeviceDM.h"
#include "EEPROMDialogUnit.h"
#include "LbButton.h"
#include "PageRows.h"
#include "PowerAdapterUnit.h"
#include "PowerCalDialogUnit.h"
#include "PowerDialogUnit.h"
#include "ProgramFixture.h"
#include "ServiceUnit.h"

#include <QDir>

namespace
{

class ServicePageTest : public TProgramTest
{
protected:
    void SetUp() override
    {
        TProgramTest::SetUp();
        SavedModelIndex = Device->ModelIndex;
    }
    void TearDown() override
    {
        SetModalRunHandler({});
        Device->ModelIndex = SavedModelIndex;
        TProgramTest::TearDown();
    }

    // The class names of the dialogs run modally, with what the handler saw
    // of the page and the owner at each run.
    struct TModalRun
    {
        QString Name;
        bool PageVisible = false;
        QWidget *Owner = nullptr;
    };
    void RecordRuns(const TServiceFrm &page)
    {
        SetModalRunHandler([this, &page](QDialog &dialog) {
            Runs.push_back(
                {QLatin1String(dialog.metaObject()->className()), page.isVisible(),
                 dialog.parentWidget()});
            return 1;
        });
    }

    static QString ServicePictures()
    {
        return QStringLiteral(VORM_PICTURE_DIR "/screenshots/");
    }

    int SavedModelIndex = 0;
    std::vector<TModalRun> Runs;
};

} // namespace

TEST_F(ServicePageTest, PowerCalibrationKeyOnlyForModelsWithAPowerTable)
{
    const struct
    {
        int Model;
        bool PowerCal;
    } cases[] = {{0, false}, {4, true}, {5, false}, {6, true}, {9, true},
                 {10, false}, {11, true}, {16, true}, {17, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Model);
        Device->ModelIndex = c.Model;
        TServiceFrm page(Form);
        page.show();
        EXPECT_EQ(!page.btPowerCal->geometry().isEmpty(), c.PowerCal);
        for (TLbButton *always : {page.btPowerMeter, page.btPowerAdapter, page.btEEPROM,
                                  page.btCreateReport, page.btOpenReport, page.btClose})
            EXPECT_FALSE(always->geometry().isEmpty()) << always->objectName().toStdString();
        // Title, the keys shown and Close, each a row under the gap.
        const int rows = c.PowerCal ? 8 : 7;
        EXPECT_EQ(page.height(), (rows + 1) * PageGap() + rows * PageButtonHeight());
        EXPECT_GE(page.btClose->geometry().bottom(), page.btOpenReport->geometry().bottom());

        RecordRuns(page);
        page.btPowerCalMouseDown();
        EXPECT_EQ(Runs.size(), c.PowerCal ? 1U : 0U);
        if (c.PowerCal) {
            EXPECT_EQ(Runs[0].Name, QStringLiteral("TPowerCalFrm"));
        }
        Runs.clear();
    }
}

TEST_F(ServicePageTest, EachKeyRunsItsDialogOverTheMainWindow)
{
    Device->ModelIndex = 11;
    TServiceFrm page(Form);
    page.show();
    RecordRuns(page);
    const struct
    {
        void (TServiceFrm::*Key)();
        const char *Dialog;
    } cases[] = {{&TServiceFrm::btPowerMeterMouseDown, "TPowerMeterFrm"},
                 {&TServiceFrm::btPowerCalMouseDown, "TPowerCalFrm"},
                 {&TServiceFrm::btPowerAdapterMouseDown, "TPowerAdapterFrm"},
                 {&TServiceFrm::btEEPROMMouseDown, "TEEPROMFrm"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Dialog);
        Runs.clear();
        (page.*c.Key)();
        ASSERT_EQ(Runs.size(), 1U);
        EXPECT_EQ(Runs[0].Name, QLatin1String(c.Dialog));
        EXPECT_FALSE(Runs[0].PageVisible);
        EXPECT_EQ(Runs[0].Owner, static_cast<QWidget *>(Form));
        EXPECT_TRUE(page.isVisible());
        EXPECT_FALSE(page.Busy);
    }
}

// A page shown modally ends its run when it is hidden; after a dialog of
// its own it takes the run up again instead of closing.
TEST_F(ServicePageTest, ModalPageResumesAfterItsDialog)
{
    Device->ModelIndex = 0;
    TServiceFrm page(Form);
    QStringList runs;
    int serviceRuns = 0;
    SetModalRunHandler([&](QDialog &dialog) {
        runs << QLatin1String(dialog.metaObject()->className());
        if (&dialog != &page)
            return 1;
        if (++serviceRuns == 1) {
            page.show();
            page.btEEPROMMouseDown();
            return 0; // the hidden page's run ended
        }
        return 7;
    });
    EXPECT_EQ(page.ShowModal(), 7);
    EXPECT_EQ(runs, QStringList({QStringLiteral("TServiceFrm"), QStringLiteral("TEEPROMFrm"),
                                 QStringLiteral("TServiceFrm")}));
}

TEST_F(ServicePageTest, Screenshots)
{
    QDir().mkpath(ServicePictures());
    for (const int model : {0, 11}) {
        Device->ModelIndex = model;
        TServiceFrm page(Form);
        page.show();
        EXPECT_TRUE(page.grab().save(ServicePictures() + QStringLiteral("TServiceFrm_model%1.png")
                                                            .arg(model)));
        page.hide();
    }
}
