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
#include <QTimer>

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
    struct TModalRun {
        QString Name;
        bool PageVisible = false;
        QWidget *Owner = nullptr;
    };
    void RecordRuns(const TServiceFrm &page)
    {
        SetModalRunHandler([this, &page](QDialog &dialog) {
            Runs.push_back({QLatin1String(dialog.metaObject()->className()), page.isVisible(),
                            dialog.parentWidget()});
            return 1;
        });
    }

    static QString ServicePictures() { return QStringLiteral(VORM_PICTURE_DIR "/screenshots/"); }

    int SavedModelIndex = 0;
    std::vector<TModalRun> Runs;
};

} // namespace

TEST_F(ServicePageTest, PowerCalibrationKeyOnlyForModelsWithAPowerTable)
{
    const struct {
        int Model;
        bool PowerCal;
    } cases[] = {{0, false},  {4, true},  {5, false}, {6, true}, {9, true},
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
    const struct {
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

// A page in its real modal run hides itself for a dialog of its own; once
// the dialog closes the page shows again, still in its run, and its own
// close ends the run with its code.
TEST_F(ServicePageTest, ModalPageResumesAfterItsDialog)
{
    Device->ModelIndex = 0;
    TServiceFrm page(Form);
    QStringList seen;
    auto shown = [](const char *className) {
        for (TBaseForm *form : FindPages(QLatin1String(className)))
            if (form->isVisible())
                return form;
        return static_cast<TBaseForm *>(nullptr);
    };
    // Queued events: the first runs inside the page's run, the second inside
    // the dialog's, which the first starts.
    QTimer::singleShot(0, &page, [&] {
        QTimer::singleShot(0, &page, [&] {
            TBaseForm *dialog = shown("TEEPROMFrm");
            seen << (dialog && !page.isVisible() ? QStringLiteral("dialog over hidden page")
                                                 : QStringLiteral("no dialog"));
            if (dialog)
                dialog->CloseDialog(2);
        });
        page.btEEPROMMouseDown();
        seen << (page.isVisible() && page.IsShownModal() ? QStringLiteral("page back in its run")
                                                         : QStringLiteral("page lost"));
        // Handled by the page's run only if that run is still going.
        QTimer::singleShot(0, &page, [&] { page.CloseDialog(7); });
    });
    EXPECT_EQ(page.ShowModal(), 7);
    EXPECT_EQ(seen, QStringList({QStringLiteral("dialog over hidden page"),
                                 QStringLiteral("page back in its run")}));
}

TEST_F(ServicePageTest, Screenshots)
{
    QDir().mkpath(ServicePictures());
    for (const int model : {0, 11}) {
        Device->ModelIndex = model;
        TServiceFrm page(Form);
        page.show();
        EXPECT_TRUE(page.grab().save(ServicePictures() +
                                     QStringLiteral("TServiceFrm_model%1.png").arg(model)));
        page.hide();
    }
}
