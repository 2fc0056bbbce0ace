/*
 * Shows whether the calibration data is present and lets the user save it to the EEPROM or load it
 * back. The device model decides which rows appear and which synthesizer's tables are checked.
 * Both transfers run through RunWithSweepStopped, which blocks the page and halts the scanner
 * meanwhile. After a load the scanner's device data, ranges and scan list are renewed before the
 * sweep starts again, and the page is refreshed.
 */
#include "EEPROMDialogUnit.h"

#include "CalibratorDM.h"
#include "DeviceDM.h"
#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Lmx2594unit.h"
#include "Numbers.h"
#include "PageLayout.h"
#include "PageRows.h"
#include "PageSupport.h"
#include "Panel.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SettingsPageKit.h"
#include "SynthezLX55.h"
#include "SynthezT80.h"

#include <functional>

namespace
{

int Model()
{
    // Without a device the model is 0, which gives no VCO or power row but both system rows.
    return Device ? Device->ModelIndex : 0;
}

TScanner *PageScanner()
{
    return ScannerModule ? ScannerModule->Scanner : nullptr;
}

// A table that was never created counts as incomplete.
bool Complete(const std::unique_ptr<TVCO_CAL> &table)
{
    return table && table->IsComplete();
}

// Models 11 to 15 need saving enabled, a complete table and loaded LO windows; 16 and 17 need both
// the RF and the LO table. The ranges must cover those of HasVcoRow, or a model would show a row
// that can only fail.
bool VcoTablesPass(int model)
{
    if (model >= 11 && model <= 15)
        return SynthLX55 && SynthLX55->VcoSavingEnabled && Complete(SynthLX55->VcoCal) &&
               SynthLX55->LoVcoWindowsLoaded;
    if (model == 16 || model == 17)
        return SynthT80 && Complete(SynthT80->RfVcoCal) && Complete(SynthT80->LoVcoCal);
    return false;
}

// "#0.0#": one or two decimals.
QString FormatTemperature(double value)
{
    QString text = FormatUpToDecimals(value, 2);
    // A whole number gets its missing decimal: "25" becomes "25.0", while "25.25" stays as it is.
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

// Runs work with the page disabled and the sweep stopped; afterwards, also
// after a failure, the page is enabled again (and refreshed when refresh)
// and the sweep starts from its first item.
void RunWithSweepStopped(TEEPROMFrm &page, bool refresh, const std::function<void()> &work)
{
    TScanner *scanner = PageScanner();
    page.setEnabled(false);
    if (scanner)
        scanner->Stop();
    // Shared by the normal and the failing path. The refresh comes before the restart, so the page
    // reads the new data while the sweep is still stopped.
    const auto finish = [&] {
        page.setEnabled(true);
        if (refresh)
            page.UpdateValues();
        if (scanner)
            scanner->Start(0);
    };
    try {
        work();
    } catch (...) {
        finish();
        // The failure still reaches the caller, but only after the page and the sweep are back.
        throw;
    }
    finish();
}

} // namespace

bool TEEPROMFrm::HasVcoRow(int model)
{
    return model >= 11 && model <= 17;
}

bool TEEPROMFrm::HasPowerRow(int model)
{
    return model == 4 || (model >= 6 && model <= 9) || (model >= 11 && model <= 17);
}

// Lists the models with a single system row and negates: model 4 has two rows, model 8 has one.
bool TEEPROMFrm::HasTwoSystemRows(int model)
{
    return !(model == 2 || (model >= 6 && model <= 10) || model == 16 || model == 17);
}

TEEPROMFrm::TEEPROMFrm(QWidget *owner) : TBaseForm(owner)
{
    // The references to pointers let one call create a row and fill both of its members.
    auto pair = [this](const char *name, TPanel *&caption, TPanel *&value) {
        const TPanelPair made = MakePanelPair(this, QLatin1String(name), {});
        caption = made.Caption;
        value = made.Value;
    };
    pair("pnInfo", pnInfo, pnInfoValue);
    pair("pnVCOCal", pnVCOCal, pnVCOCalValue);
    pair("pnPowerCal", pnPowerCal, pnPowerCalValue);
    pair("pnSystemCalHigh", pnSystemCalHigh, pnSystemCalHighValue);
    pair("pnSystemCalLow", pnSystemCalLow, pnSystemCalLowValue);
    btSaveEEPROM =
        MakePageButton(this, QStringLiteral("btSaveEEPROM"), [this] { btSaveEEPROMMouseDown(); });
    btLoadEEPROM =
        MakePageButton(this, QStringLiteral("btLoadEEPROM"), [this] { btLoadEEPROMMouseDown(); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });
    // Long captions share the half-width keys.
    btSaveEEPROM->SetWordWrap(true);
    btLoadEEPROM->SetWordWrap(true);

    TranslateTexts();
    ArrangeControls();
    UpdateValues();
}

void TEEPROMFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("EEPROM")));
    pnInfo->SetCaption(SpacedTranslation(QStringLiteral("EEPROM Info")));
    pnVCOCal->SetCaption(SpacedTranslation(QStringLiteral("VCO Calibration")));
    pnPowerCal->SetCaption(SpacedTranslation(QStringLiteral("Power Calibration")));
    const QString system = SpacedTranslation(QStringLiteral("System Calibration"));
    pnSystemCalHigh->SetCaption(system + QStringLiteral(" (High)"));
    pnSystemCalLow->SetCaption(system + QStringLiteral(" (Low)"));
    btSaveEEPROM->SetCaption(Translate(QStringLiteral("Save to EEPROM")));
    btLoadEEPROM->SetCaption(Translate(QStringLiteral("Load from EEPROM")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TEEPROMFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int model = Model();
    const int width = TextWidth(QString(30, QLatin1Char('H'))) + 2 * PageGap();
    int row = 1;
    TopPanel->setGeometry(CellRect(row++, width, 1, 1, 0).ToQRect());
    LayoutLabelValuePanels(pnInfo, pnInfoValue, CellRect(row++, width, 1, 1, 0));
    // A hidden row gets an empty rectangle and leaves the counter alone, so the rows below close
    // up. Model 4 has no VCO row: power takes row 3, the system rows 4 and 5, the two keys 6 and
    // Ok 7.
    const auto place = [&](bool shown, TPanel *caption, TPanel *value) {
        LayoutLabelValuePanels(caption, value,
                               shown ? CellRect(row++, width, 1, 1, 0) : TRect());
    };
    place(HasVcoRow(model), pnVCOCal, pnVCOCalValue);
    place(HasPowerRow(model), pnPowerCal, pnPowerCalValue);
    const bool two = HasTwoSystemRows(model);
    place(true, pnSystemCalHigh, pnSystemCalHighValue);
    // TranslateTexts writes the "(High)" suffix for every model, and a single row drops it here,
    // so the layout has to run after the translation.
    if (!two)
        pnSystemCalHigh->SetCaption(SpacedTranslation(QStringLiteral("System Calibration")));
    place(two, pnSystemCalLow, pnSystemCalLowValue);
    // The counter moves on only after the second key, as both share this row.
    btSaveEEPROM->setGeometry(CellRect(row, width, 1, 2, 0).ToQRect());
    btLoadEEPROM->setGeometry(CellRect(row++, width, 2, 2, 0).ToQRect());
    btOk->setGeometry(CellRect(row, width, 1, 1, 0).ToQRect());
    // Here row is that of Ok, the last one: with 7 rows there are 8 gaps and 7 button heights.
    resize(width, (row + 1) * PageGap() + row * PageButtonHeight());
}

void TEEPROMFrm::UpdateValues()
{
    const int model = Model();
    if (Calibrator)
        pnInfoValue->SetCaption(Spaced(Calibrator->FactoryDateText + QLatin1Char(' ') +
                                       FormatTemperature(Calibrator->FactoryTemperature) +
                                       QStringLiteral(" \u00B0C")));
    const TScanner *scanner = PageScanner();
    const bool connected = scanner && scanner->IsConnected();
    const QString fail = Spaced(Translate(QStringLiteral("Fail")));
    // Without a connection pass holds the fail text too, so data left in memory cannot show as
    // passed.
    const QString pass = connected ? Spaced(Translate(QStringLiteral("Pass"))) : fail;
    if (HasVcoRow(model))
        pnVCOCalValue->SetCaption(VcoTablesPass(model) ? pass : fail);
    if (Calibrator) {
        pnPowerCalValue->SetCaption(Calibrator->IsPowerCalibrationMissing() ? fail : pass);
        pnSystemCalHighValue->SetCaption(Calibrator->IsFactoryCalibrationEmpty(0) ? fail : pass);
        pnSystemCalLowValue->SetCaption(Calibrator->IsFactoryCalibrationEmpty(1) ? fail : pass);
    }
    TBaseForm::UpdateValues();
}

void TEEPROMFrm::btOkMouseDown()
{
    CloseDialog(1);
}

void TEEPROMFrm::btSaveEEPROMMouseDown()
{
    // The calibrator is tested first, so the question is not asked when there is nothing to save.
    if (!Calibrator || !ConfirmYesNo(Translate(QStringLiteral("Save data to EEPROM?"))))
        return;
    // The writer reports its own failures.
    RunWithSweepStopped(*this, false, [] { Calibrator->SaveFactoryCalibration(); });
}

void TEEPROMFrm::btLoadEEPROMMouseDown()
{
    if (!Calibrator)
        return;
    // The order matters: the calibration and the device block are read first, the ranges are set
    // up after them, and the scan list is rebuilt last, just before the sweep starts from item 0.
    RunWithSweepStopped(*this, true, [] {
        Calibrator->LoadFactoryCalibration();
        if (TScanner *scanner = PageScanner()) {
            scanner->ReadDeviceIdBlock();
            scanner->ReinitRanges();
            scanner->RebuildScanList();
        }
    });
}
