/*
 * Drives a connected calibration module from one page: its settings are shown and changed, and
 * calibration, confidence check and erasing are started. The page keeps no copy of the module's
 * settings; UpdateValues reads them from ECal, and the setting handlers write to ECal and then
 * refresh. The module may disappear at any moment, so the handlers that calibrate, check, orient
 * or erase test the connection first, and a refresh without a module closes a running page with
 * result 2. The analyzer port is fixed, while the channel is the active view's index.
 */
#include "AutoCalDialogUnit.h"

#include "CharInfoUnit.h"
#include "CharTypeListUnit.h"
#include "DialogStyle.h"
#include "Ecalunit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "OrientListUnit.h"
#include "PageLayout.h"
#include "PageRows.h"
#include "PageSupport.h"
#include "Panel.h"
#include "SettingsPageKit.h"

#include <QTimer>

namespace
{

// The module is calibrated at analyzer port 1.
constexpr int AnalyzerPort1 = 0;

// Covers both a missing ECal object and one that has lost its module. Callers rely on it before
// they dereference ECal, so it has to be tested again after anything that lets time pass, such as
// a sub-dialog.
bool ModuleConnected()
{
    return ECal && ECal->IsConnected();
}

// Owner for the sub-dialogs: the main window, or the page itself when there is none. The cast
// gives both branches of the conditional the same pointer type.
QWidget *Owner(QWidget *page)
{
    return MainFrm ? static_cast<QWidget *>(MainFrm) : page;
}

// Indexed by the zero-based module port that GetPortPath returns, so 0 reads "Port A" and 3 reads
// "Port D".
const char *const PortNames[] = {"Port A", "Port B", "Port C", "Port D"};

} // namespace

TAutoCalFrm::TAutoCalFrm(QWidget *owner, bool systemCalibration) : TBaseForm(owner)
{
    // Builds a caption and value panel and stores them through the references into the page's own
    // members. All these members must be filled before TranslateTexts, ArrangeControls and
    // UpdateValues run, as they use the pointers unchecked.
    auto pair = [this](const char *name, std::function<void()> onPress, TPanel *&caption,
                       TPanel *&value) {
        const TPanelPair made = MakePanelPair(this, QLatin1String(name), std::move(onPress));
        caption = made.Caption;
        value = made.Value;
    };
    auto button = [this](const char *name, std::function<void()> onPress) {
        return MakePageButton(this, QLatin1String(name), std::move(onPress));
    };
    // The empty handler makes this row display only; the module's model and serial number cannot
    // be edited.
    pair("pnCalModule", {}, pnCalModule, pnCalModuleValue);
    pair(
        "pnCharacterization", [this] { pnCharacterizationMouseDown(); }, pnCharacterization,
        pnCharacterizationValue);
    pair(
        "pnOrientation", [this] { pnOrientationMouseDown(); }, pnOrientation, pnOrientationValue);
    btAutoOrientation = button("btAutoOrientation", [this] { btAutoOrientationMouseDown(); });
    pair(
        "pnTermocompensation", [this] { pnTermocompensationMouseDown(); }, pnTermocompensation,
        pnTermocompensationValue);
    pair(
        "pnSwitchState", [this] { pnSwitchStateMouseDown(); }, pnSwitchState, pnSwitchStateValue);
    btCharInfo = button("btCharInfo", [this] { btCharInfoMouseDown(); });
    btConfidence = button("btConfidence", [this] { btConfidenceMouseDown(); });
    btEraseChar = button("btEraseChar", [this] { btEraseCharMouseDown(); });
    btEraseAllUserChar = button("btEraseAllUserChar", [this] { btEraseAllUserCharMouseDown(); });
    btCancel = button("btCancel", [this] { btCancelMouseDown(); });
    btAutoCal = button("btAutoCal", [this] { btAutoCalMouseDown(); });

    // Long captions share the half-width keys.
    for (TLbButton *half :
         {btAutoOrientation, btEraseChar, btEraseAllUserChar, btCancel, btAutoCal})
        half->SetWordWrap(true);

    TranslateTexts();
    ArrangeControls();
    UpdateValues();
    FSystemCalibration = systemCalibration ? 1 : 0;
}

void TAutoCalFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Autocalibration")));
    pnCalModule->SetCaption(SpacedTranslation(QStringLiteral("AutoCal Module")));
    pnCharacterization->SetCaption(SpacedTranslation(QStringLiteral("Characterization")));
    pnOrientation->SetCaption(SpacedTranslation(QStringLiteral("Orientation")));
    pnTermocompensation->SetCaption(SpacedTranslation(QStringLiteral("Thermal Compensation")));
    pnSwitchState->SetCaption(SpacedTranslation(QStringLiteral("Switch State")));
    btAutoOrientation->SetCaption(Translate(QStringLiteral("Perform Auto-Orientation")));
    btConfidence->SetCaption(Translate(QStringLiteral("Confidence Check")));
    btCharInfo->SetCaption(Translate(QStringLiteral("Characterization Info")));
    btEraseChar->SetCaption(SpacedTranslation(QStringLiteral("Erase User Characterization")));
    btEraseAllUserChar->SetCaption(
        SpacedTranslation(QStringLiteral("Erase All User Characterization")));
    btAutoCal->SetCaption(SpacedTranslation(QStringLiteral("Calibrate")));
    btCancel->SetCaption(SpacedTranslation(QStringLiteral("Cancel")));
}

void TAutoCalFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    // The half-row keys wrap their captions onto two lines; the page
    // widens where even that is not enough, or where a half-row panel's
    // caption would not fit its one line.
    int width = SizePage(*this, 9);
    // Each step starts from the width the previous one returned, so the final width takes both the
    // one-line panels and the two-line keys into account. ArrangeControls therefore depends on the
    // captions already being set, which is why the constructor translates first.
    width = WidthForCaptions(*this, width, 2,
                             {pnOrientation->Caption(), pnOrientationValue->Caption()});
    width = WidthForTwoLineCaptions(*this, width, 2,
                                    {btAutoOrientation->Caption(), btEraseChar->Caption(),
                                     btEraseAllUserChar->Caption(), btCancel->Caption(),
                                     btAutoCal->Caption()});
    // The final width is applied before the cells are placed, because all of them are computed
    // from it. The height stays as it was.
    resize(width, height());
    TopPanel->setGeometry(PageCell(width, 1).ToQRect());
    LayoutLabelValuePanels(pnCalModule, pnCalModuleValue, PageCell(width, 2));
    LayoutLabelValuePanels(pnCharacterization, pnCharacterizationValue, PageCell(width, 3));
    LayoutLabelValuePanels(pnOrientation, pnOrientationValue, PageCell(width, 4, 1, 2));
    btAutoOrientation->setGeometry(PageCell(width, 4, 2, 2).ToQRect());
    LayoutLabelValuePanels(pnTermocompensation, pnTermocompensationValue, PageCell(width, 5));
    // The switch state pair is created and translated but takes no row: row 5 is thermal
    // compensation and row 6 already the characterization information.
    HideControl(pnSwitchState);
    HideControl(pnSwitchStateValue);
    btCharInfo->setGeometry(PageCell(width, 6).ToQRect());
    btConfidence->setGeometry(PageCell(width, 7).ToQRect());
    btEraseChar->setGeometry(PageCell(width, 8, 1, 2).ToQRect());
    btEraseAllUserChar->setGeometry(PageCell(width, 8, 2, 2).ToQRect());
    btCancel->setGeometry(PageCell(width, 9, 1, 2).ToQRect());
    btAutoCal->setGeometry(PageCell(width, 9, 2, 2).ToQRect());
}

void TAutoCalFrm::UpdateValues()
{
    // Without a module there is nothing to read, so the value captions are left as they are and
    // the base refresh is skipped.
    if (!ModuleConnected()) {
        // Only a running dialog closes; one still being built is left to
        // its opener (see showEvent).
        if (IsShownModal() || isVisible())
            CloseDialog(2);
        return;
    }
    pnCalModuleValue->SetCaption(
        Spaced(ECal->GetModelName() + QStringLiteral(" No") + ECal->GetSerialNumber()));
    pnCharacterizationValue->SetCaption(
        Spaced(TECal::GetCharacterizationTitle(ECal->Characterization())));
    QString orientation = QStringLiteral("AUTO");
    if (!ECal->AutoOrientation()) {
        // A fixed assignment shows the module port wired to analyzer port 1. A path outside 0 to 3
        // gives an empty text instead of reading past PortNames.
        const int port = ECal->GetPortPath(AnalyzerPort1);
        orientation = port >= 0 && port < 4 ? Translate(QLatin1String(PortNames[port])) : QString();
    }
    pnOrientationValue->SetCaption(Spaced(orientation));
    pnTermocompensationValue->SetCaption(OnOffText(ECal->ThermalCompensation));
    TBaseForm::UpdateValues();
}

void TAutoCalFrm::showEvent(QShowEvent *event)
{
    TBaseForm::showEvent(event);
    // Opened after the module went away: close at once.
    if (!ModuleConnected())
        QTimer::singleShot(0, this, [this] {
            if (!ModuleConnected())
                CloseDialog(2);
        });
}

void TAutoCalFrm::btAutoCalMouseDown()
{
    if (!ModuleConnected())
        return;
    const int channel = MainFrm ? MainFrm->GetActiveViewIndex() : 0;
    // The page takes no input while the calibration runs, so a second press cannot start another
    // one or cancel halfway. Both ways out, the normal return and the exception, must enable it
    // again.
    setEnabled(false);
    bool done = false;
    try {
        done = ECal->CalibrateSolt1(channel, AnalyzerPort1, SystemCalibration(), AnalyzerPort1);
    } catch (...) {
        // The exception is passed on to the caller, but only after the page is usable again.
        setEnabled(true);
        throw;
    }
    setEnabled(true);
    // Only a completed calibration closes the page with result 1; otherwise it stays open for
    // another try.
    if (done)
        CloseDialog(1);
}

void TAutoCalFrm::btCancelMouseDown()
{
    CloseDialog(2);
}

void TAutoCalFrm::FormKeyDown(int &key, TShiftState)
{
    // Enter is not handled here and keeps its key code, so this handler neither starts a
    // calibration nor closes the page on it.
    if (key == vkEscape || key == vkCancel) {
        key = 0;
        CloseDialog(2);
    }
}

void TAutoCalFrm::pnOrientationMouseDown()
{
    if (!ModuleConnected())
        return;
    // List row 0 is automatic and row n + 1 stands for module port n. Port B, path 1, is thus row
    // 2, and picking row 2 writes path 1 back.
    int row = ECal->AutoOrientation() ? 0 : ECal->GetPortPath(AnalyzerPort1) + 1;
    // One row for automatic plus one for each port offered: 5 for a four-port model, 3 for the
    // others. A stored path of 3 on a model with 3 rows would give row 4, which is out of range
    // and falls back to row 0.
    const int rows = ModelPortCount(ECal->ModelCode()) == 4 ? 5 : 3;
    if (row < 0 || row >= rows)
        row = 0;
    // The list gets the address of the local row and reports the choice through it, so the
    // variable has to outlive the dialog; it does, because the result is awaited here.
    const int result = RunSubDialog(*this, new TOrientListFrm(Owner(this), &row), false);
    // The module may have been unplugged while the list was open, so the connection is tested
    // again before anything is written.
    if (result == 1 && ModuleConnected()) {
        if (row == 0) {
            ECal->SetAutoOrientation(true);
        } else {
            ECal->SetAutoOrientation(false);
            ECal->SetPortPath(AnalyzerPort1, row - 1);
        }
    }
    UpdateValues();
}

void TAutoCalFrm::btAutoOrientationMouseDown()
{
    if (!ModuleConnected())
        return;
    // The port found stays as a fixed assignment.
    if (ECal->RunAutoOrientation(AnalyzerPort1, AnalyzerPort1))
        ECal->SetAutoOrientation(false);
}

void TAutoCalFrm::pnCharacterizationMouseDown()
{
    // No connection test is needed here for ECal, since this handler does not touch it; the
    // refresh afterwards closes the page if the module has gone.
    RunSubDialog(*this, new TCharTypeFrm(Owner(this)), false);
    UpdateValues();
}

void TAutoCalFrm::pnTermocompensationMouseDown()
{
    // Tests only that ECal exists. If the module is no longer connected, the refresh below closes
    // the page.
    if (ECal)
        ECal->SetThermalCompensation(!ECal->ThermalCompensation);
    UpdateValues();
}

void TAutoCalFrm::btCharInfoMouseDown()
{
    RunSubDialog(*this, new TCharInfoFrm(Owner(this)), true);
}

void TAutoCalFrm::btConfidenceMouseDown()
{
    if (!ModuleConnected())
        return;
    // Without a main window channel index 0 is used, the same fallback as for the calibration.
    const int channel = MainFrm ? MainFrm->GetActiveViewIndex() : 0;
    ECal->ConfidenceCheck(channel, AnalyzerPort1, AnalyzerPort1);
}

void TAutoCalFrm::btEraseCharMouseDown()
{
    if (ModuleConnected())
        ECal->EraseSelectedCharacterization();
}

void TAutoCalFrm::btEraseAllUserCharMouseDown()
{
    if (ModuleConnected())
        ECal->EraseUserCharacterizations();
}
