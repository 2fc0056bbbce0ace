/*
 * Puts the remote functions of ECal on one page. The page keeps no copy of the settings: handlers
 * change ECal and UpdateValues reads the result back, so a value ECal adjusts or rejects shows as
 * it really is. Each use of ECal is guarded, which lets the page open without it. Button and keys
 * both leave through btOkMouseDown, because closing must also raise the abort flag.
 */
#include "RemoteMeasurementUnit.h"

#include "DialogStyle.h"
#include "Ecalunit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "PageLayout.h"
#include "PageRows.h"
#include "PageSupport.h"
#include "Panel.h"
#include "RemoteQKMTestUnit.h"
#include "SettingsPageKit.h"
#include "UnitsDM.h"

#include <QFontMetrics>
#include <cmath>

namespace
{

// Light green marks remote mode, silver its absence. Both numbers read the same with red and blue
// swapped, so byte order does not matter here; it would for most other colours.
constexpr TColor RegisteredColor = 0x80FF80;
constexpr TColor SilverColor = 0xC0C0C0;

} // namespace

TRemoteMeasurementFrm::TRemoteMeasurementFrm(QWidget *owner) : TBaseForm(owner)
{
    btEnableRemoteQKM = MakePageButton(this, QStringLiteral("btEnableRemoteQKM"),
                                       [this] { btEnableRemoteQKMMouseDown(); });
    pnRemoteQKMCheck = MakePagePanel(this, QStringLiteral("pnRemoteQKMCheck"), 0);
    pnRemoteQKMCheck->SetColor(RegisteredColor);
    btTestRemoteQKM = MakePageButton(this, QStringLiteral("btTestRemoteQKM"),
                                     [this] { btTestRemoteQKMMouseDown(); });
    btMeasure = MakePageButton(this, QStringLiteral("btMeasure"), [this] { btMeasureMouseDown(); });
    TPanelPair pair = MakePanelPair(this, QStringLiteral("pnHideAuxChannel"), {});
    pnHideAuxChannel = pair.Caption;
    pnHideAuxChannelValue = pair.Value;
    pair = MakePanelPair(this, QStringLiteral("pnMeasureCycleTime"), {});
    pnMeasureCycleTime = pair.Caption;
    pnMeasureCycleTimeValue = pair.Value;
    // Caption and value get the same handler, so a click on either half works. The panel is
    // captured by value and passed on as the sender, which pnMouseDown compares to find the
    // setting.
    for (TPanel *panel :
         {pnHideAuxChannel, pnHideAuxChannelValue, pnMeasureCycleTime, pnMeasureCycleTimeValue})
        panel->OnMouseDown = [this, panel](QObject *, TMouseButton, TShiftState, int, int) {
            pnMouseDown(panel);
        };
    btSetTime = MakePageButton(this, QStringLiteral("btSetTime"), [this] { btSetTimeMouseDown(); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });

    // These captions have several words and may need a second line; Measure and Ok are single
    // words.
    for (TLbButton *button : {btEnableRemoteQKM, btTestRemoteQKM, btSetTime})
        button->SetWordWrap(true);

    // The controls must all exist by now, since these calls use their pointers unchecked.
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TRemoteMeasurementFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Remote QKM Measurement")));
    btEnableRemoteQKM->SetCaption(Translate(QStringLiteral("Register AutoCal Module")));
    btTestRemoteQKM->SetCaption(Translate(QStringLiteral("Detect Remote QKM")));
    btMeasure->SetCaption(Translate(QStringLiteral("Measure")));
    btSetTime->SetCaption(Translate(QStringLiteral("Set Time Using Current Settings")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
    pnHideAuxChannel->SetCaption(SpacedTranslation(QStringLiteral("Hide Aux Channels")));
    pnMeasureCycleTime->SetCaption(SpacedTranslation(QStringLiteral("Measure Cycle Time")));
}

void TRemoteMeasurementFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int width = SizePage(*this, 8);
    TopPanel->setGeometry(PageCell(width, 1).ToQRect());
    btEnableRemoteQKM->setGeometry(PageCell(width, 2).ToQRect());
    // The indicator lies in the same row as the register button, inset by one text height, and is
    // raised to stay visible over it.
    const int mark = QFontMetrics(CanvasFont.ToQFont()).height();
    pnRemoteQKMCheck->setGeometry(CellRect(2, width, 1, 1, mark).ToQRect());
    pnRemoteQKMCheck->raise();
    btTestRemoteQKM->setGeometry(PageCell(width, 3).ToQRect());
    btMeasure->setGeometry(PageCell(width, 4).ToQRect());
    LayoutLabelValuePanels(pnHideAuxChannel, pnHideAuxChannelValue, PageCell(width, 5));
    LayoutLabelValuePanels(pnMeasureCycleTime, pnMeasureCycleTimeValue, PageCell(width, 6));
    btSetTime->setGeometry(PageCell(width, 7).ToQRect());
    btOk->setGeometry(PageCell(width, 8).ToQRect());
}

void TRemoteMeasurementFrm::UpdateValues()
{
    // Without ECal the values and enabled states stay as they were.
    if (ECal) {
        pnRemoteQKMCheck->SetColor(ECal->RemoteMode ? RegisteredColor : SilverColor);
        pnHideAuxChannelValue->SetCaption(OnOffText(ECal->SyncSingleWindowMode()));
        pnMeasureCycleTimeValue->SetCaption(
            Spaced(Units ? TUnits::FormatValue(0, Units->TimeUnits, ECal->GetMeasureCycleTime())
                         : QString()));
        // Registering and setting the time need a connected module. Detect and Measure stay
        // enabled without one.
        btEnableRemoteQKM->setEnabled(ECal->IsConnected());
        btSetTime->setEnabled(ECal->IsConnected());
    }
    TBaseForm::UpdateValues();
}

void TRemoteMeasurementFrm::btEnableRemoteQKMMouseDown()
{
    if (ECal)
        ECal->EnableRemoteMode();
    UpdateValues();
}

void TRemoteMeasurementFrm::btTestRemoteQKMMouseDown()
{
    // The main window owns the test dialog if there is one; otherwise this page does.
    RunSubDialog(*this, new TRemoteQKMTestFrm(MainFrm ? static_cast<QWidget *>(MainFrm) : this),
                 false);
    UpdateValues();
}

void TRemoteMeasurementFrm::btMeasureMouseDown()
{
    if (ECal)
        ECal->RunRemoteMeasurement();
}

void TRemoteMeasurementFrm::btSetTimeMouseDown()
{
    if (ECal)
        ECal->SetAutoCycleTime();
    UpdateValues();
}

void TRemoteMeasurementFrm::pnMouseDown(QObject *sender)
{
    if (!sender || !ECal)
        return;
    // The new mode is the opposite of the one just read from ECal, not of the text shown on the
    // panel.
    if (sender == pnHideAuxChannel || sender == pnHideAuxChannelValue)
        ECal->SetSingleWindowMode(!ECal->SyncSingleWindowMode());
    else if (sender == pnMeasureCycleTime || sender == pnMeasureCycleTimeValue)
        RunPageKeypad(
            *this, QStringLiteral("Measure Cycle Time"), 0, 5,
            [this](double seconds) { SetCycleTimeFromKeypad(seconds); },
            [this] { return GetCycleTimeForKeypad(); });
    UpdateValues();
}

// Takes the keypad's result. NaN and infinity are dropped and the old time stays; the page is
// refreshed in either case.
void TRemoteMeasurementFrm::SetCycleTimeFromKeypad(double seconds)
{
    if (ECal && std::isfinite(seconds))
        ECal->SetMeasureCycleTime(seconds);
    UpdateValues();
}

// Gives the keypad its starting value, 0.0 when there is no ECal.
double TRemoteMeasurementFrm::GetCycleTimeForKeypad() const
{
    return ECal ? ECal->GetMeasureCycleTime() : 0.0;
}

void TRemoteMeasurementFrm::btOkMouseDown()
{
    // A measurement still searching for the module ends with the dialog.
    if (ECal)
        ECal->AbortRequested = true;
    CloseDialog(1);
}

void TRemoteMeasurementFrm::FormKeyDown(int &key, TShiftState)
{
    if (key == vkCancel || key == vkReturn || key == vkEscape) {
        // The key is passed by reference; clearing it before closing marks it as used up, so it
        // does not act a second time.
        key = 0;
        btOkMouseDown();
    }
}
