/*
 * Runs the source power calibration and turns its result into the stored table. A run may leave a
 * pending table in the calibrator, which Apply accepts and saves, or Cancel discards; the page
 * keeps no copy and rereads the calibrator in UpdateValues. The device model decides whether the
 * target level panels are laid out and what the ready indicator means. The two correction switches
 * and the target levels act on the calibrator at once, without waiting for Apply.
 */
#include "PowerCalDialogUnit.h"

#include "CalibratorDM.h"
#include "DeviceDM.h"
#include "DialogSeams.h"
#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "PageControls.h"
#include "PageLayout.h"
#include "PageRows.h"
#include "PageSupport.h"
#include "RemoteCalibration.h"
#include "Panel.h"
#include "RangeViewFrame.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SettingsPageKit.h"
#include "UnitsDM.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace
{

constexpr TColor ReadyColor = 0x80FF80;
constexpr TColor SilverColor = 0xC0C0C0;

// A missing device gives 0, which lies outside both model ranges below, so the page then behaves
// as for a model without target levels.
int Model()
{
    return Device ? Device->ModelIndex : 0;
}

// The models with the target levels (the LX55 board).
bool HasTargetLevels()
{
    return Model() >= 11 && Model() <= 15;
}

// The models whose calibration fills the factory table at once.
bool FillsTableDirectly()
{
    // Wider than the range in HasTargetLevels: models 16 and 17 fill the table directly but show
    // no target panels.
    return Model() >= 11 && Model() <= 17;
}

QString Dbm(double value)
{
    // Without the units module the bare number is shown, with no unit text.
    return Units ? TUnits::FormatValue(0, Units->DBmUnits, value) : QString::number(value);
}

// A shown channel window with a trace read from the power meter.
bool AnyPowerTrace()
{
    if (!MainFrm)
        return false;
    // The channel count may exceed the number of views, so the smaller of the two bounds the loop.
    const int shown = std::min(MainFrm->GetChannelCount(), int(TMainFrm::ViewCount));
    for (int i = 0; i < shown; ++i) {
        const TRangeView *view = MainFrm->GetView(i);
        if (!view || !view->MeasureList)
            continue;
        for (int t = 0; t < view->MeasureList->Count(); ++t)
            if (view->MeasureList->GetItem(t)->MeasMode == MeasPower)
                return true;
    }
    return false;
}

} // namespace

// Infinity and NaN are refused and level keeps its old value. Finite numbers are moved to the
// nearest limit: 7 becomes 5 as a high level, and -40 becomes -35 as a low one. The ranges meet at
// -5, which both accept.
bool ClampTargetLevel(bool high, double value, double &level)
{
    if (!std::isfinite(value))
        return false;
    level = high ? std::clamp(value, -5.0, 5.0) : std::clamp(value, -35.0, -5.0);
    return true;
}

TPowerCalFrm::TPowerCalFrm(QWidget *owner) : TBaseForm(owner)
{
    btOk = MakePageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });
    btCancel = MakePageButton(this, QStringLiteral("btCancel"), [this] { btCancelMouseDown(); });
    btApply = MakePageButton(this, QStringLiteral("btApply"), [this] { btApplyMouseDown(); });
    btCalibrate =
        MakePageButton(this, QStringLiteral("btCalibrate"), [this] { btCalibrateMouseDown(); });
    // Creates a caption and value pair and stores both pointers through the reference parameters,
    // so each call fills two members.
    auto pair = [this](const char *name, std::function<void()> onPress, TPanel *&caption,
                       TPanel *&value) {
        const TPanelPair made = MakePanelPair(this, QLatin1String(name), std::move(onPress));
        caption = made.Caption;
        value = made.Value;
    };
    pair(
        "pnPowerCal", [this] { pnPowerCalMouseDown(); }, pnPowerCal, pnPowerCalValue);
    pair(
        "pnRcvCal", [this] { pnRcvCalMouseDown(); }, pnRcvCal, pnRcvCalValue);
    pair("pnHighLevel", {}, pnHighLevel, pnHighLevelValue);
    pair("pnLowLevel", {}, pnLowLevel, pnLowLevelValue);
    // These pairs were made with an empty handler because pnHighLevelMouseDown needs to know which
    // panel was pressed. Each panel therefore passes itself, captured by value since the loop
    // variable is gone by then.
    for (TPanel *panel : {pnHighLevel, pnHighLevelValue, pnLowLevel, pnLowLevelValue})
        panel->OnMouseDown = [this, panel](QObject *, TMouseButton, TShiftState, int, int) {
            pnHighLevelMouseDown(panel);
        };
    pair("pnPowerMin", {}, pnPowerMin, pnPowerMinValue);
    pair("pnPowerMax", {}, pnPowerMax, pnPowerMaxValue);
    // Tag 3: the look leaves the indicator's own colour alone.
    pnReady = MakePagePanel(this, QStringLiteral("pnReady"), 3);

    for (TLbButton *button : {btCancel, btApply})
        button->SetWordWrap(true);

    TranslateTexts();
    ArrangeControls();
    UpdateValues();
}

void TPowerCalFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Power Calibration")));
    pnPowerMin->SetCaption(SpacedTranslation(QStringLiteral("Power Min")));
    pnPowerMax->SetCaption(SpacedTranslation(QStringLiteral("Power Max")));
    pnHighLevel->SetCaption(SpacedTranslation(QStringLiteral("Target High Level")));
    pnLowLevel->SetCaption(SpacedTranslation(QStringLiteral("Target Low Level")));
    pnPowerCal->SetCaption(SpacedTranslation(QStringLiteral("Power Calibration")));
    pnRcvCal->SetCaption(SpacedTranslation(QStringLiteral("Receiver Calibration")));
    btCalibrate->SetCaption(SpacedTranslation(QStringLiteral("Calibrate")));
    btCancel->SetCaption(Translate(QStringLiteral("Cancel")));
    btApply->SetCaption(Translate(QStringLiteral("Apply")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TPowerCalFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const bool targets = HasTargetLevels();
    // The target levels take one row of their own. With them Ok lands on row 8, without them
    // everything below row 3 moves up by one and Ok lands on row 7.
    const int width = SizePage(*this, targets ? 8 : 7);
    TopPanel->setGeometry(PageCell(width, 1).ToQRect());
    LayoutLabelValuePanels(pnPowerCal, pnPowerCalValue, PageCell(width, 2));
    LayoutLabelValuePanels(pnRcvCal, pnRcvCalValue, PageCell(width, 3));
    int row = 4;
    if (targets) {
        LayoutLabelValuePanels(pnHighLevel, pnHighLevelValue, PageCell(width, row, 1, 2));
        LayoutLabelValuePanels(pnLowLevel, pnLowLevelValue, PageCell(width, row, 2, 2));
        ++row;
    } else {
        for (QWidget *panel : {pnHighLevel, pnHighLevelValue, pnLowLevel, pnLowLevelValue})
            HideControl(panel);
    }
    LayoutLabelValuePanels(pnPowerMin, pnPowerMinValue, PageCell(width, row, 1, 2));
    LayoutLabelValuePanels(pnPowerMax, pnPowerMaxValue, PageCell(width, row, 2, 2));
    ++row;
    btCalibrate->setGeometry(PageCell(width, row).ToQRect());
    const int mark = QFontMetrics(CanvasFont.ToQFont()).height();
    pnReady->setGeometry(CellRect(row, width, 1, 1, mark).ToQRect());
    // The indicator shares its row with btCalibrate, so it is raised to keep the button from
    // covering it.
    pnReady->raise();
    ++row;
    btCancel->setGeometry(PageCell(width, row, 1, 2).ToQRect());
    btApply->setGeometry(PageCell(width, row, 2, 2).ToQRect());
    btOk->setGeometry(PageCell(width, row + 1).ToQRect());
}

void TPowerCalFrm::UpdateValues()
{
    if (Calibrator) {
        // For models outside 11 to 17 the indicator lights while a result waits for Apply or
        // Cancel.
        pnReady->SetColor(Calibrator->HasPendingPowerTable() ? ReadyColor : SilverColor);
        const bool missing = Calibrator->IsPowerCalibrationMissing();
        if (missing) {
            // Without a table there are no levels to read, so dashes stand in for both limits.
            pnPowerMinValue->SetCaption(Spaced(QStringLiteral("--")));
            pnPowerMaxValue->SetCaption(Spaced(QStringLiteral("--")));
        } else {
            pnPowerMinValue->SetCaption(Spaced(Dbm(Calibrator->PowerTableMinLevel())));
            pnPowerMaxValue->SetCaption(Spaced(Dbm(Calibrator->PowerTableMaxLevel())));
        }
        if (FillsTableDirectly()) {
            // Replaces the colour set above: these models fill the table without a pending step,
            // so the indicator tells whether a table exists. On models 16 and 17 the target
            // captions are set too, though their panels are hidden.
            pnReady->SetColor(missing ? SilverColor : ReadyColor);
            pnHighLevelValue->SetCaption(Spaced(Dbm(Calibrator->PowerTargetHigh)));
            pnLowLevelValue->SetCaption(Spaced(Dbm(Calibrator->PowerTargetLow)));
        }
        // The calibrator keeps "disabled" flags, so both are inverted to show On while the
        // correction is active.
        pnPowerCalValue->SetCaption(OnOffText(!Calibrator->PowerCorrectionDisabled));
        pnRcvCalValue->SetCaption(OnOffText(!Calibrator->IsReceiverCorrectionDisabled()));
    }
    TBaseForm::UpdateValues();
}

void TPowerCalFrm::btCalibrateMouseDown()
{
    // The run is refused while a shown channel has a power trace; the user has to turn that
    // measurement off first.
    if (AnyPowerTrace()) {
        TMessageBoxRequest box;
        box.Text = Translate(QStringLiteral("Turn off the Power Measurement"));
        box.Caption = Translate(QStringLiteral("Error"));
        box.Buttons = mbOk;
        ShowMessageBox(box);
        return;
    }
    if (!Calibrator)
        return;
    // Through a connected second analyzer the dialog stays in view; on this
    // instrument it steps aside for the external power meter's run.
    TPageAside aside(this, !RemoteCalibrationActive());
    RunOutputPowerCalibration();
}

void TPowerCalFrm::btApplyMouseDown()
{
    if (!Calibrator)
        return;
    // Accepting comes first because the check below looks at the resulting table. If there is
    // still none, the function returns before the sweep is stopped or anything is saved.
    Calibrator->AcceptPendingPowerTable();
    UpdateValues();
    if (Calibrator->IsPowerCalibrationMissing())
        return;
    TScanner *scanner = ScannerModule ? ScannerModule->Scanner : nullptr;
    // The sweep is halted before the save starts; the guard below is what sets it going again.
    if (scanner)
        scanner->Stop();
    // The sweep runs again whatever the write gives; the calibrator reports
    // a failed write itself.
    struct TRestart {
        // The destructor does the restart, so it happens on every way out of the function,
        // including an exception from the save. A null scanner was never stopped and is not
        // started.
        TScanner *Scanner;
        ~TRestart()
        {
            if (Scanner)
                Scanner->Start(0);
        }
    } restart{scanner};
    Calibrator->SaveFactoryCalibration();
}

void TPowerCalFrm::btCancelMouseDown()
{
    // Drops the pending result only. The dialog stays open, and levels or switches already changed
    // are not put back.
    if (Calibrator)
        Calibrator->DiscardPendingPowerTable();
    UpdateValues();
}

void TPowerCalFrm::btOkMouseDown()
{
    CloseDialog(1);
}

void TPowerCalFrm::pnPowerCalMouseDown()
{
    if (Calibrator)
        Calibrator->SetPowerCorrectionDisabled(!Calibrator->PowerCorrectionDisabled);
    UpdateValues();
}

void TPowerCalFrm::pnRcvCalMouseDown()
{
    if (Calibrator)
        Calibrator->SetReceiverCorrectionDisabled(!Calibrator->IsReceiverCorrectionDisabled());
    UpdateValues();
}

void TPowerCalFrm::pnHighLevelMouseDown(QObject *sender)
{
    // Either half of a pair counts, caption or value. A sender that is neither pair opens no
    // keypad and only refreshes the page.
    const bool high = sender == pnHighLevel || sender == pnHighLevelValue;
    const bool low = sender == pnLowLevel || sender == pnLowLevelValue;
    if (Calibrator && (high || low)) {
        // Points straight into the calibrator, so an accepted number takes effect at once and the
        // calibrator must outlive the keypad. A refused number leaves the target unchanged.
        double *target = high ? &Calibrator->PowerTargetHigh : &Calibrator->PowerTargetLow;
        RunPageKeypad(
            *this, high ? QStringLiteral("Target High Level") : QStringLiteral("Target Low Level"),
            0, 5,
            [high, target](double value) {
                double level = 0;
                if (ClampTargetLevel(high, value, level))
                    *target = level;
            },
            [target] { return *target; });
    }
    UpdateValues();
}
