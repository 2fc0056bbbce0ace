/*
 * Runs the user calibration of the active channel from short, open and load standards. Pressing a
 * standard's button goes to MeasureStandard, the results collect in the TCalibr of the active
 * window, and Apply turns them into error terms of the type that ApplyType picks. The indicators
 * and the enabled buttons are derived from that calibration, the active kit and the module in
 * UpdateValues. Busy is raised around measurements and message boxes so that the dialog does not
 * release itself under them. Cancel drops the measured standards.
 */
#include "CalDialogUnit.h"

#include "AutoCalDialogUnit.h"
#include "CalKitListUnit.h"
#include "CalKitsDM.h"
#include "Calibr.h"
#include "CalibratorDM.h"
#include "ChannelServices.h"
#include "DialogStyle.h"
#include "Ecalunit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "PageLayout.h"
#include "PageRows.h"
#include "PageSupport.h"
#include "Panel.h"
#include "PortExtensionDialogUnit.h"
#include "RangeViewFrame.h"
#include "RemoteCalibration.h"
#include "SettingsPageKit.h"
#include "UnitsDM.h"

#include <QFontMetrics>
#include <QPointer>

namespace
{

constexpr TColor MeasuredColor = 0x80FF80;
constexpr TColor NotMeasuredColor = 0xC0C0C0;

// Standard numbers of the calibration and the reflection port's slot.
constexpr int StdShort = 1;
constexpr int StdOpen = 2;
constexpr int StdLoad = 3;
constexpr int ReflectionPort = 0;

TCalibr *ActiveCalibration()
{
    // Fetched anew at each use, so the dialog follows the active window; null without a main form
    // or a window.
    TRangeView *view = MainFrm ? MainFrm->GetActiveView() : nullptr;
    return view ? view->GetCalibration() : nullptr;
}

bool Measured(int standard)
{
    const TCalibr *calibr = ActiveCalibration();
    // Without a calibration every standard counts as not measured.
    return calibr && calibr->IsStandardMeasured(standard, ReflectionPort);
}

bool ModuleConnected()
{
    return ECal && ECal->IsConnected();
}

// Why the active kit cannot calibrate: it holds the built-in values in
// place of the file the start refused. Empty when it can.
QString ActiveKitRefusal()
{
    const TCalKit *kit =
        CalKitsModule && CalKitsModule->Kits ? CalKitsModule->Kits->ActiveKit() : nullptr;
    // No active kit also gives an empty text, so an empty result does not prove that a kit is
    // there.
    return kit ? kit->RefusedFileInForce() : QString();
}

// The slot is a position in the kit (ksOpen, ksShort, ksLoad) and not one of the Std numbers
// above, which are for the calibration. A slot past the end of the kit, or one without a standard,
// gives a blank caption.
QString StandardLabel(int slot)
{
    const TCalKit *kit = CalKitsModule && CalKitsModule->Kits ? CalKitsModule->Kits->ActiveKit()
                                                                : nullptr;
    const TCalStd *std = kit && slot < kit->Count() ? kit->Std(slot) : nullptr;
    return Spaced(std ? std->Name : QString());
}

} // namespace

TCalibrationFrm::TCalibrationFrm(QWidget *owner) : TBaseForm(owner)
{
    MakePanelPair(this, "pnCorrection", &TCalibrationFrm::pnCorrectionMouseDown, pnCorrection,
                  pnCorrectionValue);
    // Made with an empty handler: the state row is for display only.
    const TPanelPair state = MakePanelPair(this, QStringLiteral("pnStatePC"), {});
    pnStatePC = state.Caption;
    pnStatePCValue = state.Value;
    MakePanelPair(this, "pnCalKit", &TCalibrationFrm::pnCalKitMouseDown, pnCalKit, pnCalKitValue);
    MakePanelPair(this, "pnSystemZ0", &TCalibrationFrm::pnSystemZ0MouseDown, pnSystemZ0,
                  pnSystemZ0Value);
    auto button = [this](const char *name, std::function<void()> onPress) {
        return MakePageButton(this, QLatin1String(name), std::move(onPress));
    };
    btOpen = button("btOpen", [this] { MeasureStandard(StdOpen); });
    btShort = button("btShort", [this] { MeasureStandard(StdShort); });
    btLoad = button("btLoad", [this] { MeasureStandard(StdLoad); });
    // Tag 3: the look leaves the indicators' own colours alone.
    pnOpen = MakePagePanel(this, QStringLiteral("pnOpen"), 3);
    pnShort = MakePagePanel(this, QStringLiteral("pnShort"), 3);
    pnLoad = MakePagePanel(this, QStringLiteral("pnLoad"), 3);
    btPortExtension = button("btPortExtension", [this] { btPortExtensionMouseDown(); });
    btAutoCal = button("btAutoCal", [this] { btAutoCalMouseDown(); });
    // The user's power calibration is not offered on these analyzers.
    btPowerCal = button("btPowerCal", {});
    btCancel = button("btCancel", [this] { Cancel(); });
    btApply = button("btApply", [this] { Apply(); });

    TranslateTexts();
    ArrangeControls();
    UpdateValues();
}

void TCalibrationFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Calibration")));
    pnCorrection->SetCaption(SpacedTranslation(QStringLiteral("Correction")));
    pnStatePC->SetCaption(SpacedTranslation(QStringLiteral("State")));
    pnCalKit->SetCaption(SpacedTranslation(QStringLiteral("Calibration Kit")));
    pnSystemZ0->SetCaption(SpacedTranslation(QStringLiteral("System Z0")));
    btPortExtension->SetCaption(Translate(QStringLiteral("Port Extension")));
    btAutoCal->SetCaption(Translate(QStringLiteral("Autocalibration")));
    btPowerCal->SetCaption(Translate(QStringLiteral("Power Calibration")));
    btCancel->SetCaption(Translate(QStringLiteral("Cancel")));
    btApply->SetCaption(Translate(QStringLiteral("Apply")));
}

void TCalibrationFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    // Eleven rows: the title, four value rows, three standards, port extension, autocalibration
    // and the row shared by Cancel and Apply. The hidden power calibration button takes none.
    const int width = SizePage(*this, 11);
    TopPanel->setGeometry(PageCell(width, 1).ToQRect());
    LayoutLabelValuePanels(pnCorrection, pnCorrectionValue, PageCell(width, 2));
    LayoutLabelValuePanels(pnStatePC, pnStatePCValue, PageCell(width, 3));
    LayoutLabelValuePanels(pnCalKit, pnCalKitValue, PageCell(width, 4));
    LayoutLabelValuePanels(pnSystemZ0, pnSystemZ0Value, PageCell(width, 5));
    const int mark = QFontMetrics(CanvasFont.ToQFont()).height();
    // Counts on from the four value rows: the standards take rows 6 to 8, port extension 9,
    // autocalibration 10, Cancel and Apply 11.
    int row = 6;
    for (auto [button, mark_panel] : {std::pair{btOpen, pnOpen}, std::pair{btShort, pnShort},
                                      std::pair{btLoad, pnLoad}}) {
        button->setGeometry(PageCell(width, row).ToQRect());
        mark_panel->setGeometry(CellRect(row, width, 1, 1, mark).ToQRect());
        // The indicator shares its button's cell, so it is raised to stay visible on top.
        mark_panel->raise();
        ++row;
    }
    btPortExtension->setGeometry(PageCell(width, row++).ToQRect());
    btAutoCal->setGeometry(PageCell(width, row++).ToQRect());
    btPowerCal->setGeometry(QRect());
    btPowerCal->hide();
    btCancel->setGeometry(PageCell(width, row, 1, 2).ToQRect());
    btApply->setGeometry(PageCell(width, row, 2, 2).ToQRect());
}

void TCalibrationFrm::UpdateValues()
{
    // The flag is stored the other way round: UserCorrectionDisabled false shows as on.
    if (Calibrator)
        pnCorrectionValue->SetCaption(OnOffText(!Calibrator->UserCorrectionDisabled));
    TRangeView *view = MainFrm ? MainFrm->GetActiveView() : nullptr;
    pnStatePCValue->SetCaption(Spaced(view ? view->GetCorrection().GetCorrectionCaption()
                                           : QString()));
    const TCalKit *kit = CalKitsModule && CalKitsModule->Kits ? CalKitsModule->Kits->ActiveKit()
                                                                : nullptr;
    QString kitShown = kit ? kit->Name : QString();
    // Said where the kit is shown, before a standard is measured with it.
    if (kit && !kit->RefusedFileInForce().isEmpty())
        kitShown +=
            QStringLiteral(" (") + Translate(QStringLiteral("file refused")) + QLatin1Char(')');
    pnCalKitValue->SetCaption(Spaced(kitShown));
    if (CalKitsModule)
        pnSystemZ0Value->SetCaption(
            Spaced(Units ? TUnits::FormatValue(0, Units->ResistanceUnits, CalKitsModule->SystemZ0)
                         : FormatShort(CalKitsModule->SystemZ0)));
    // The captions come from the active kit, so they change with the kit chosen.
    btOpen->SetCaption(StandardLabel(ksOpen));
    btShort->SetCaption(StandardLabel(ksShort));
    btLoad->SetCaption(StandardLabel(ksLoad));
    pnShort->SetColor(Measured(StdShort) ? MeasuredColor : NotMeasuredColor);
    pnOpen->SetColor(Measured(StdOpen) ? MeasuredColor : NotMeasuredColor);
    pnLoad->SetColor(Measured(StdLoad) ? MeasuredColor : NotMeasuredColor);
    // Only the state at this refresh; btAutoCalMouseDown asks again before it opens the dialog.
    btAutoCal->SetEnabled(ModuleConnected());
    // The same condition under which ApplyType gives a type other than 0. The load alone is not
    // enough.
    btApply->SetEnabled(Measured(StdShort) || Measured(StdOpen));
    TBaseForm::UpdateValues();
}

void TCalibrationFrm::pnCorrectionMouseDown()
{
    if (Calibrator)
        Calibrator->SetUserCorrectionDisabled(!Calibrator->UserCorrectionDisabled);
    UpdateValues();
}

void TCalibrationFrm::pnCalKitMouseDown()
{
    RunSubDialog(*this, new TCalKitListFrm(SubDialogOwner(this)), true);
}

void TCalibrationFrm::pnSystemZ0MouseDown()
{
    if (!CalKitsModule)
        return;
    RunPageKeypad(
        *this, QStringLiteral("System Z0"), 0, 5,
        [](double value) {
            // The callbacks test the module at each call; without it the keypad shows 50 and the
            // entry is dropped.
            if (CalKitsModule)
                CalKitsModule->SetSystemZ0(value);
        },
        [] { return CalKitsModule ? CalKitsModule->SystemZ0 : 50.0; });
    UpdateValues();
}

// Takes a Std number, not a kit slot, and measures on the channel that is active at the time of
// the press.
void TCalibrationFrm::MeasureStandard(int standard)
{
    if (!Calibrator || !MainFrm)
        return;
    // A kit that cannot calibrate is named before the user measures a
    // standard for nothing.
    if (const QString refusal = ActiveKitRefusal(); !refusal.isEmpty()) {
        // The dialog may be destroyed while the box is open. The guarded pointer then turns null,
        // and Busy is not written to a deleted object.
        QPointer<TCalibrationFrm> self(this);
        Busy = true;
        ShowErrorBox(refusal);
        if (self)
            Busy = false;
        return;
    }
    const int channel = MainFrm->GetActiveViewIndex();
    Busy = true;
    try {
        // Through the second analyzer while the link to it is connected.
        MeasureUserStandard(channel, standard);
    } catch (...) {
        // Lowered before the exception travels on, or the dialog would stay busy after a failed
        // measurement.
        Busy = false;
        throw;
    }
    Busy = false;
}

void TCalibrationFrm::btPortExtensionMouseDown()
{
    RunSubDialog(*this, new TPortExtensionFrm(SubDialogOwner(this)), true);
}

void TCalibrationFrm::btAutoCalMouseDown()
{
    // The module may have been disconnected since UpdateValues enabled the button.
    if (ModuleConnected())
        RunSubDialog(*this, new TAutoCalFrm(SubDialogOwner(this), false), true);
}

// Picks the calibration type from the standards measured so far, 0 meaning that nothing can be
// computed. All three give 4. Otherwise open goes before short: short and open without load give
// 2, as does open with load, while short with load gives 3. Load alone gives 0.
int TCalibrationFrm::ApplyType(const TCalibr &calibr)
{
    const bool shortDone = calibr.IsStandardMeasured(StdShort, ReflectionPort);
    const bool openDone = calibr.IsStandardMeasured(StdOpen, ReflectionPort);
    const bool loadDone = calibr.IsStandardMeasured(StdLoad, ReflectionPort);
    if (shortDone && openDone && loadDone)
        return 4;
    if (openDone)
        return 2;
    if (shortDone)
        return 3;
    return 0;
}

void TCalibrationFrm::Apply()
{
    TCalibr *calibr = ActiveCalibration();
    const int type = calibr ? ApplyType(*calibr) : 0;
    // Type 0 also stands for a missing calibration, so calibr is not null below this point.
    if (type == 0)
        return;
    // A refused set keeps the calibration in force and the dialog open, so
    // that the standard measured wrongly can be measured again.
    QString refusal;
    if (!calibr->ComputeErrorTerms(type, false, &refusal)) {
        // A failure without a text shows no box; the dialog just stays open.
        if (!refusal.isEmpty()) {
            // The box takes the activation: the dialog must not release
            // itself under it.
            QPointer<TCalibrationFrm> self(this);
            Busy = true;
            ShowErrorBox(Translate(refusal));
            if (self)
                Busy = false;
        }
        return;
    }
    // Reached only once the error terms have been computed, so a result of 1 means that the
    // calibration was applied.
    CloseDialog(1);
}

void TCalibrationFrm::Cancel()
{
    // A running calibration is stopped before the standards are cleared. Without a connected
    // integrator or a main form this step is skipped and only the standards go.
    if (IsIntegratorConnected() && MainFrm)
        MainFrm->CancelRunningCalibration();
    if (TCalibr *calibr = ActiveCalibration())
        calibr->ClearStandards();
    CloseDialog(2);
}

void TCalibrationFrm::FormKeyDown(int &key, TShiftState)
{
    // Return calls Apply even while the button is disabled; the test for type 0 in there makes the
    // press do nothing.
    if (key == vkReturn) {
        key = 0;
        Apply();
    } else if (key == vkEscape || key == vkCancel) {
        key = 0;
        Cancel();
    }
}
