/*
 * Lays out a column of buttons that open service dialogs or run the factory report of the
 * connected model. The constructor creates the buttons first, because the captions and the layout
 * that follow use their pointers. The model is looked up through Device at each use and not
 * stored, so layout and clicks follow the device of that moment. Dialogs go through RunSubPage,
 * while the two report actions bracket their work with SetAside(true) and SetAside(false).
 */
#include "ServiceUnit.h"

#include "DeviceDM.h"
#include "EEPROMDialogUnit.h"
#include "FactoryTestForm.h"
#include "FactoryTests.h"
#include "FileQuestions.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "PageLayout.h"
#include "Panel.h"
#include "PowerAdapterUnit.h"
#include "PowerCalDialogUnit.h"
#include "PowerDialogUnit.h"
#include "SettingsPageKit.h"

#include <QFileInfo>

namespace
{

constexpr int PerformanceTestFileKind = 5;

// Gives index 0 when there is no device, so the page can still be laid out; the power calibration
// button then follows the rule for model 0.
int Model()
{
    return Device ? Device->ModelIndex : 0;
}

TFactoryTestForm *ConnectedModelForm()
{
    // Null without a device, which is why both report handlers test the form before calling it.
    return Device ? FactoryTestForModel(Device->ModelIndex) : nullptr;
}

// The service dialogs belong to the main window, not to this page.
QWidget *DialogOwner(const TServiceFrm &page)
{
    return page.parentWidget();
}

} // namespace

TServiceFrm::TServiceFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("TServiceFrm"));
    btPowerMeter = MakeGreyPageButton(this, QStringLiteral("btPowerMeter"),
                                      [this] { btPowerMeterMouseDown(); });
    btPowerCal =
        MakeGreyPageButton(this, QStringLiteral("btPowerCal"), [this] { btPowerCalMouseDown(); });
    btPowerAdapter = MakeGreyPageButton(this, QStringLiteral("btPowerAdapter"),
                                        [this] { btPowerAdapterMouseDown(); });
    btEEPROM =
        MakeGreyPageButton(this, QStringLiteral("btEEPROM"), [this] { btEEPROMMouseDown(); });
    btCreateReport = MakeGreyPageButton(this, QStringLiteral("btCreateReport"),
                                        [this] { btCreateReportMouseDown(); });
    btOpenReport = MakeGreyPageButton(this, QStringLiteral("btOpenReport"),
                                      [this] { btOpenReportMouseDown(); });
    btClose = MakeGreyPageButton(this, QStringLiteral("btClose"), [this] { CloseDialog(1); });
    TranslateTexts();
    ArrangeControls();
}

void TServiceFrm::TranslateTexts()
{
    setWindowTitle(Translate(QStringLiteral("Service")));
    if (TopPanel)
        TopPanel->SetCaption(Translate(QStringLiteral("Service")));
    btPowerMeter->SetCaption(Translate(QStringLiteral("Power Meter")));
    btPowerCal->SetCaption(Translate(QStringLiteral("Power Calibration")));
    btPowerAdapter->SetCaption(Translate(QStringLiteral("Power Sensor Adapter")));
    btEEPROM->SetCaption(Translate(QStringLiteral("EEPROM")));
    btCreateReport->SetCaption(Translate(QStringLiteral("Create Factory Report")));
    btOpenReport->SetCaption(Translate(QStringLiteral("Open Factory Report")));
    btClose->SetCaption(Translate(QStringLiteral("Close")));
}

bool TServiceFrm::HasPowerCalibration(int model)
{
    // The EEPROM page decides, so this button and the power row there follow the same rule.
    return TEEPROMFrm::HasPowerRow(model);
}

void TServiceFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int width = TextWidth(QString(24, QLatin1Char('H'))) + 2 * PageGap();
    int row = 1;
    // The row counter advances with each placed control. A hidden button takes no row, so the
    // buttons below it close up.
    const auto place = [&](QWidget *control) {
        control->setGeometry(CellRect(row++, width, 1, 1, 0).ToQRect());
    };
    if (TopPanel)
        place(TopPanel);
    place(btPowerMeter);
    if (HasPowerCalibration(Model()))
        place(btPowerCal);
    else
        HideControl(btPowerCal);
    place(btPowerAdapter);
    place(btEEPROM);
    place(btCreateReport);
    place(btOpenReport);
    place(btClose);
    // The counter stands one past the last row. With the top panel and seven buttons it ends at 9,
    // giving 8 rows: 8 button heights and 9 gaps.
    const int rows = row - 1;
    resize(width, (rows + 1) * PageGap() + rows * PageButtonHeight());
}

void TServiceFrm::btPowerMeterMouseDown()
{
    RunSubPage(this, new TPowerMeterFrm(DialogOwner(*this)));
}

void TServiceFrm::btPowerCalMouseDown()
{
    // Tested again at the click, since the device may differ from the one the layout was made for.
    if (HasPowerCalibration(Model()))
        RunSubPage(this, new TPowerCalFrm(DialogOwner(*this)));
}

void TServiceFrm::btPowerAdapterMouseDown()
{
    RunSubPage(this, new TPowerAdapterFrm(DialogOwner(*this)));
}

void TServiceFrm::btEEPROMMouseDown()
{
    RunSubPage(this, new TEEPROMFrm(DialogOwner(*this)));
}

void TServiceFrm::btCreateReportMouseDown()
{
    SetAside(true);
    if (TFactoryTestForm *form = ConnectedModelForm())
        form->CreateReport();
    SetAside(false);
}

void TServiceFrm::btOpenReportMouseDown()
{
    SetAside(true);
    QString fileName;
    // A cancelled dialog or a path that is not an existing file skips the report but still reaches
    // SetAside(false).
    if (BrowseFile(Translate(QStringLiteral("Open Factory Report")), PerformanceTestFileKind,
                   fileName) &&
        QFileInfo(fileName).isFile()) {
        if (TFactoryTestForm *form = ConnectedModelForm())
            form->OpenReport(fileName);
    }
    SetAside(false);
}
