/*
 * Shows and switches the instrument-wide settings, in rows chosen by the device's model index. The
 * constructor builds every panel pair and button whatever the model, and ArrangeControls then
 * places or hides them. The model predicates steer both the width calculation and the placing of
 * the rows, so the two must keep asking the same ones. A click goes to the scanner or the
 * calibrator, and UpdateValues then reads the captions back from there. Scanner, calibrator and
 * main window may each be null; PowerSourceClick alone leaves that test to its caller.
 */
#include "SystemDialogUnit.h"

#include "AboutUnit.h"
#include "CalibratorDM.h"
#include "DeviceDM.h"
#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "MainHooks.h"
#include "MiscSettingsUnit.h"
#include "PageLayout.h"
#include "PageRows.h"
#include "Panel.h"
#include "PowerSavingUnit.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SettingsPageKit.h"

#include <QPointer>

namespace
{

TScanner *PageScanner()
{
    return ScannerModule ? ScannerModule->Scanner : nullptr;
}

// Without a device the page is laid out as for model 0: Avoid Ripple is shown, while the reference
// row, Power Source and Power Saving are not.
int Model()
{
    return Device ? Device->ModelIndex : 0;
}

// Models without a reference oscillator row.
bool NoReferenceRow(int model)
{
    return model == 0 || model == 2 || model == 4 || model == 10;
}
bool HasAvoidRipple(int model)
{
    return model == 0 || model == 1 || model == 3;
}
bool HasRefOut(int model)
{
    return (model >= 5 && model <= 9) || model == 17;
}
bool HasPowerSource(int model)
{
    return model == 8 || model == 9;
}
// Shares no model with HasPowerSource. Power Source and Power Saving use the same half row beside
// Standby Mode, so a model in both sets would show only the first.
bool HasPowerSaving(int model)
{
    return model >= 11 && model <= 15;
}

} // namespace

TSystemFrm::TSystemFrm(QWidget *owner) : TBaseForm(owner)
{
    // Takes the address of the panel field, not its value, because the field is only filled by the
    // MakePanelPair call that receives this handler. The pointer is read at the click, when the
    // panel exists.
    auto ext = [this](TPanel **slot) { return [this, slot] { pnExtMouseDown(*slot); }; };
    MakePanelPair(this, QStringLiteral("pnFactoryOff"), ext(&pnFactoryOff), pnFactoryOff,
                  pnFactoryOffValue);
    MakePanelPair(this, QStringLiteral("pnAvoidRipple"), ext(&pnAvoidRipple), pnAvoidRipple,
                  pnAvoidRippleValue);
    MakePanelPair(this, QStringLiteral("pnRefSource"), ext(&pnRefSource), pnRefSource,
                  pnRefSourceValue);
    MakePanelPair(this, QStringLiteral("pnRefOut"), ext(&pnRefOut), pnRefOut, pnRefOutValue);
    MakePanelPair(
        this, QStringLiteral("pnStandbyMode"), [this] { pnStandbyModeMouseDown(); }, pnStandbyMode,
        pnStandbyModeValue);
    MakePanelPair(this, QStringLiteral("pnPowerSource"), ext(&pnPowerSource), pnPowerSource,
                  pnPowerSourceValue);
    btPowerSaving =
        MakeGreyPageButton(this, QStringLiteral("btPowerSaving"), [this] { btPowerSavingMouseDown(); });
    btAbout = MakeGreyPageButton(this, QStringLiteral("btAbout"), [this] { btAboutMouseDown(); });
    btPreset = MakeGreyPageButton(this, QStringLiteral("btPreset"), [this] { btPresetMouseDown(); });
    btMiscSettings = MakeGreyPageButton(this, QStringLiteral("btMiscSettings"),
                                    [this] { btMiscSettingsMouseDown(); });
    btExit = MakeGreyPageButton(this, QStringLiteral("btExit"), [this] { btExitMouseDown(); });
    btOk = MakeGreyPageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });

    TranslateTexts();
    // Must follow TranslateTexts, as the page width is measured from the translated captions.
    ArrangeControls();
    UpdateValues();
}

void TSystemFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("System")));
    pnFactoryOff->SetCaption(Spaced(Translate(QStringLiteral("System Correction"))));
    pnAvoidRipple->SetCaption(Spaced(Translate(QStringLiteral("Avoid Ripple"))));
    pnRefSource->SetCaption(Spaced(Translate(QStringLiteral("Reference Source"))));
    pnRefOut->SetCaption(Spaced(Translate(QStringLiteral("Reference Out"))));
    pnStandbyMode->SetCaption(Spaced(Translate(QStringLiteral("Standby Mode"))));
    pnPowerSource->SetCaption(Spaced(Translate(QStringLiteral("Power Source"))));
    // ArrangeControls reads this caption on the same models only; elsewhere the button is hidden.
    if (HasPowerSaving(Model()))
        btPowerSaving->SetCaption(Translate(QStringLiteral("Power Saving")));
    btAbout->SetCaption(Translate(QStringLiteral("About")));
    btPreset->SetCaption(Translate(QStringLiteral("Preset")));
    btMiscSettings->SetCaption(Translate(QStringLiteral("Misc Settings")));
    btExit->SetCaption(Translate(QStringLiteral("Program Exit")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TSystemFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int model = Model();
    const int g = PageGap();
    const int h = PageButtonHeight();
    // Wide enough for the longest caption of a half row (in some languages
    // longer than fifteen "H").
    QStringList halves{btAbout->Caption(), btPreset->Caption(), btMiscSettings->Caption(),
                       btExit->Caption()};
    // Captions join the list only if their panels share a row on this model. A panel that has the
    // full row to itself does not need the page widened for it.
    if (HasAvoidRipple(model))
        halves << pnFactoryOff->Caption() << pnAvoidRipple->Caption();
    if (!NoReferenceRow(model) && HasRefOut(model))
        halves << pnRefSource->Caption() << pnRefOut->Caption();
    if (HasPowerSource(model))
        halves << pnStandbyMode->Caption() << pnPowerSource->Caption();
    else if (HasPowerSaving(model))
        halves << pnStandbyMode->Caption() << btPowerSaving->Caption();
    const int width =
        WidthForCaptions(*this, TextWidth(QString(30, QLatin1Char('H'))) + 2 * g, 2, halves);
    // Counts the title, correction, standby, two button rows and Ok, plus the reference row where
    // there is one. The height has a gap above and below each row: 7 rows take 8 gaps and 7 button
    // heights.
    const int n = NoReferenceRow(model) ? 6 : 7;
    resize(width, (n + 1) * g + n * h);
    auto cell = [width](int row, int column, int columns) {
        return CellRect(row, width, column, columns, 0);
    };
    TopPanel->setGeometry(cell(1, 1, 1).ToQRect());

    if (HasAvoidRipple(model)) {
        LayoutLabelValuePanels(pnFactoryOff, pnFactoryOffValue, cell(2, 1, 2));
        LayoutLabelValuePanels(pnAvoidRipple, pnAvoidRippleValue, cell(2, 2, 2));
    } else {
        LayoutLabelValuePanels(pnFactoryOff, pnFactoryOffValue, cell(2, 1, 1));
        HideControl(pnAvoidRipple);
        HideControl(pnAvoidRippleValue);
    }

    // Row of Standby Mode; the rows below are counted from it. Without the reference row it is 3
    // and Ok lands in row 6, with it 4 and Ok lands in row 7, which matches n above.
    int s = 3;
    if (NoReferenceRow(model)) {
        for (QWidget *w : {pnRefSource, pnRefSourceValue, pnRefOut, pnRefOutValue})
            HideControl(w);
    } else {
        if (HasRefOut(model)) {
            LayoutLabelValuePanels(pnRefSource, pnRefSourceValue, cell(3, 1, 2));
            LayoutLabelValuePanels(pnRefOut, pnRefOutValue, cell(3, 2, 2));
        } else {
            LayoutLabelValuePanels(pnRefSource, pnRefSourceValue, cell(3, 1, 1));
            HideControl(pnRefOut);
            HideControl(pnRefOutValue);
        }
        s = 4;
    }

    // Standby Mode is on every model. It shares its row with Power Source or with Power Saving, or
    // takes the full width; what is not placed has to be hidden, since it was built anyway.
    if (HasPowerSource(model)) {
        LayoutLabelValuePanels(pnStandbyMode, pnStandbyModeValue, cell(s, 1, 2));
        LayoutLabelValuePanels(pnPowerSource, pnPowerSourceValue, cell(s, 2, 2));
        HideControl(btPowerSaving);
    } else if (HasPowerSaving(model)) {
        LayoutLabelValuePanels(pnStandbyMode, pnStandbyModeValue, cell(s, 1, 2));
        btPowerSaving->setGeometry(cell(s, 2, 2).ToQRect());
        HideControl(pnPowerSource);
        HideControl(pnPowerSourceValue);
    } else {
        LayoutLabelValuePanels(pnStandbyMode, pnStandbyModeValue, cell(s, 1, 1));
        HideControl(pnPowerSource);
        HideControl(pnPowerSourceValue);
        HideControl(btPowerSaving);
    }
    btAbout->setGeometry(cell(s + 1, 1, 2).ToQRect());
    btPreset->setGeometry(cell(s + 1, 2, 2).ToQRect());
    btMiscSettings->setGeometry(cell(s + 2, 1, 2).ToQRect());
    btExit->setGeometry(cell(s + 2, 2, 2).ToQRect());
    btOk->setGeometry(cell(s + 3, 1, 1).ToQRect());
}

void TSystemFrm::UpdateValues()
{
    const QString on = CommonWord(cwON);
    const QString off = CommonWord(cwOFF);
    // The stored flag means disabled, so the text is inverted: the correction reads ON while the
    // flag is false, and also when there is no calibrator. BypassRipple below is inverted in the
    // same way.
    pnFactoryOffValue->SetCaption(
        Spaced(Calibrator && Calibrator->FactoryCorrectionDisabled ? off : on));
    // Without a scanner the remaining value panels keep the text they have.
    if (const TScanner *scanner = PageScanner()) {
        pnAvoidRippleValue->SetCaption(Spaced(scanner->BypassRipple ? off : on));
        QString source = pnRefSourceValue->Caption();
        if (scanner->ReferenceSource == 0)
            source = Spaced(Translate(QStringLiteral("Internal")));
        else if (scanner->ReferenceSource == 1)
            source = Spaced(Translate(QStringLiteral("External")));
        // The mark tells the user why a click has no effect: pnExtMouseDown makes the same check
        // and returns before changing the source.
        if (scanner->CheckReferenceSourceConflict(Connector))
            source += Translate(QStringLiteral(" [locked]"));
        pnRefSourceValue->SetCaption(source);
        QString out = Spaced(scanner->ReferenceOutEnable ? on : off);
        if (scanner->CheckReferenceOutConflict(Connector))
            out += Translate(QStringLiteral(" [locked]"));
        pnRefOutValue->SetCaption(out);
        pnStandbyModeValue->SetCaption(Spaced(scanner->IsStandby() ? on : off));
        // State 0 is shown as an error, yet a click can still leave it, as NextPowerSource treats
        // it like the external supply. A state outside 0 to 2 leaves the caption alone.
        switch (scanner->PowerSource) {
        case 0:
            pnPowerSourceValue->SetCaption(Spaced(Translate(QStringLiteral("Error"))));
            break;
        case 1:
            pnPowerSourceValue->SetCaption(Spaced(Translate(QStringLiteral("External"))));
            break;
        case 2:
            pnPowerSourceValue->SetCaption(Spaced(Translate(QStringLiteral("USB Type-C"))));
            break;
        default:
            break;
        }
    }
    TBaseForm::UpdateValues();
}

// Common click handler of the toggling pairs. The sender decides the setting, and either panel of
// a pair is accepted. System Correction is tested first because it belongs to the calibrator and
// has to work without a scanner; the branches after the null test may use the scanner freely.
void TSystemFrm::pnExtMouseDown(QObject *sender)
{
    TScanner *scanner = PageScanner();
    if (sender == pnFactoryOff || sender == pnFactoryOffValue) {
        if (Calibrator)
            Calibrator->SetFactoryCorrectionDisabled(!Calibrator->FactoryCorrectionDisabled);
    } else if (!scanner) {
        return;
    } else if (sender == pnAvoidRipple || sender == pnAvoidRippleValue) {
        // The ranges and the scan list are rebuilt for the new setting while the sweep is stopped,
        // and only then is it started again. Rebuilding during a sweep would change the list under
        // it.
        scanner->SetBypassRipple(!scanner->BypassRipple);
        scanner->Stop();
        scanner->ReinitRanges();
        scanner->RebuildScanList();
        scanner->Start(0);
    } else if (sender == pnRefSource || sender == pnRefSourceValue) {
        if (scanner->CheckReferenceSourceConflict(Connector))
            return;
        // Any source other than 0 goes back to internal, so an unexpected value is cured by one
        // click.
        scanner->SetReferenceSource(scanner->ReferenceSource != 0 ? 0 : 1);
    } else if (sender == pnRefOut || sender == pnRefOutValue) {
        if (scanner->CheckReferenceOutConflict(Connector))
            return;
        scanner->SetReferenceOutEnable(!scanner->ReferenceOutEnable);
    } else if (sender == pnPowerSource || sender == pnPowerSourceValue) {
        PowerSourceClick();
    }
    UpdateValues();
}

// Example with both supplies present, status bits 3, on model 9: source 1 gives 2, and source 2
// gives 1, so clicks alternate. With bits 1 only, source 1 gives -1 because there is nothing to
// change to.
int NextPowerSource(int model, std::int32_t source, std::uint8_t statusBits)
{
    // From USB Type-C, or from an unknown state, the only way is to the external supply, and only
    // if it is present.
    if (source != 0 && source != 1)
        return statusBits & 1 ? 1 : -1;
    // Model 8 takes USB Type-C without a status bit for it.
    if ((statusBits & 2) || model == 8)
        return 2;
    // Reached when USB Type-C cannot be taken. Source 1 is already external, so only the error
    // state 0 moves here.
    if ((statusBits & 1) && source == 0)
        return 1;
    return -1;
}

// Called from pnExtMouseDown only, which has checked the scanner and refreshes the captions
// afterwards.
void TSystemFrm::PowerSourceClick()
{
    TScanner *scanner = PageScanner();
    const std::uint8_t bits = scanner->GetPowerStatusBits();
    const int next = NextPowerSource(Model(), scanner->PowerSource, bits);
    // Leaves before the abort, so a click that changes nothing does not disturb the running sweep.
    if (next < 0)
        return;
    // The sweep is aborted before the supply is switched and started again after it.
    scanner->Abort();
    scanner->SetPowerSource(next);
    scanner->Start(0);
}

void TSystemFrm::pnStandbyModeMouseDown()
{
    if (TScanner *scanner = PageScanner())
        scanner->SetStandby(!scanner->IsStandby());
    UpdateValues();
}

void TSystemFrm::btPowerSavingMouseDown()
{
    // The button is hidden on other models; the test also covers a direct call of the handler.
    if (!HasPowerSaving(Model()))
        return;
    RunSubPage(this, new TPowerSavingFrm(MainFrm));
}

void TSystemFrm::btAboutMouseDown()
{
    RunSubPage(this, new TAboutFrm(MainFrm));
}

void TSystemFrm::btMiscSettingsMouseDown()
{
    RunSubPage(this, new TMiscSettingsFrm(MainFrm));
}

void TSystemFrm::btPresetMouseDown()
{
    if (MainFrm)
        MainFrm->Preset();
    // The preset may change the settings shown here, so the values are read again before the page
    // is laid out.
    UpdateValues();
    ArrangeControls();
}

void TSystemFrm::btExitMouseDown()
{
    if (MainFrm)
        MainFrm->CloseProgramByUser();
    // Closes with 3, which a caller can tell from the 1 of Ok.
    CloseDialog(3);
}

void TSystemFrm::btOkMouseDown()
{
    CloseDialog(1);
}

void TSystemFrm::FormKeyDown(int &key, TShiftState)
{
    // Cancel and Escape close the page just as Return does. Each click has already been applied,
    // so there is nothing to take back.
    if (key == vkCancel || key == vkReturn || key == vkEscape) {
        key = 0;
        btOkMouseDown();
    }
}

void InstallSystemPage()
{
    // The main window is looked up when the key is pressed, not here, so the hook may be installed
    // before that window exists. Pages that are released or hidden are passed over, and a page on
    // its way out does not keep a new one from opening.
    SystemPageOpenHook = [] {
        if (!MainFrm)
            return;
        // One System page at a time: a second press brings the open one up.
        for (TBaseForm *open : FindPages(QStringLiteral("TSystemFrm")))
            if (!open->IsReleased() && open->isVisible()) {
                open->UpdateValues();
                return;
            }
        (new TSystemFrm(MainFrm))->show();
    };
}
