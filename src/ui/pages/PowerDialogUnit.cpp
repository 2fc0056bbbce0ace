/*
 * Shows the external power meter's settings and passes the operator's clicks on to the global
 * PowerMeter. The constructor builds the panels and then fills in captions, values and positions
 * in that order. UpdateValues reads everything back from the meter, and the handlers for the model
 * and the GPIB values call it after their change so that the page follows the meter. Handlers that
 * use the meter do nothing while PowerMeter is null. Zeroing also involves the scanner, whose RF
 * output is switched off for its duration.
 */
#include "PowerDialogUnit.h"

#include "DialogSeams.h"
#include "DialogStyle.h"
#include "DigitalKeyboardUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "PageControls.h"
#include "PageLayout.h"
#include "PageRows.h"
#include "PageSupport.h"
#include "Panel.h"
#include "PowerMeterDM.h"
#include "PowerMeterListUnit.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SettingsPageKit.h"

namespace
{

// Only the GPIB meter has an address and a board.
constexpr int GpibMeterType = 1;

} // namespace

TPowerMeterFrm::TPowerMeterFrm(QWidget *owner) : TBaseForm(owner)
{
    btOk = MakePageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });
    TPanelPair pair =
        MakePanelPair(this, QStringLiteral("pnModel"), [this] { pnModelValueMouseDown(); });
    pnModel = pair.Caption;
    pnModelValue = pair.Value;
    pair = MakePanelPair(this, QStringLiteral("pnGPIBAddress"), {});
    pnGPIBAddress = pair.Caption;
    pnGPIBAddressValue = pair.Value;
    pair = MakePanelPair(this, QStringLiteral("pnGPIBBoard"), {});
    pnGPIBBoard = pair.Caption;
    pnGPIBBoardValue = pair.Value;
    // These four panels got an empty handler above because theirs has to know which panel was
    // clicked. The lambda copies the panel pointer, so each one keeps its own panel after the loop
    // has moved on.
    for (TPanel *panel : {pnGPIBAddress, pnGPIBAddressValue, pnGPIBBoard, pnGPIBBoardValue})
        panel->OnMouseDown = [this, panel](QObject *, TMouseButton, TShiftState, int, int) {
            pnValueMouseDown(panel);
        };
    pair = MakePanelPair(this, QStringLiteral("pnStatus"), [this] { pnStatusMouseDown(); });
    pnStatus = pair.Caption;
    pnStatusValue = pair.Value;
    btZeroing = MakePageButton(this, QStringLiteral("btZeroing"), [this] { btZeroingMouseDown(); });

    btZeroing->SetWordWrap(true);

    // The panels and buttons must exist by now, since the three calls use them without a null
    // check.
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TPowerMeterFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Power Meter")));
    pnModel->SetCaption(SpacedTranslation(QStringLiteral("Model")));
    pnGPIBAddress->SetCaption(SpacedTranslation(QStringLiteral("GPIB Address")));
    pnGPIBBoard->SetCaption(SpacedTranslation(QStringLiteral("GPIB Board")));
    pnStatus->SetCaption(SpacedTranslation(QStringLiteral("Status")));
    btZeroing->SetCaption(Translate(QStringLiteral("Zeroing")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TPowerMeterFrm::UpdateValues()
{
    if (PowerMeter) {
        // Decides whether the address and board can be used at all. For another meter type both
        // value panels are disabled and show 0, and the GPIB getters are not called.
        const bool gpib = PowerMeter->GetType() == GpibMeterType;
        pnModelValue->SetCaption(Spaced(PowerMeter->TypeName()));
        // The model can be picked only in StateNotReady, the same state in which a click on the
        // status connects. Once the meter has left it, the operator has to disconnect before
        // changing the type.
        pnModelValue->setEnabled(PowerMeter->GetState() == TPowerMeter::StateNotReady);
        pnGPIBAddressValue->setEnabled(gpib);
        pnGPIBBoardValue->setEnabled(gpib);
        pnGPIBAddressValue->SetCaption(
            Spaced(QString::number(gpib ? PowerMeter->GetGpibAddress() : 0)));
        pnGPIBBoardValue->SetCaption(
            Spaced(QString::number(gpib ? PowerMeter->GetGpibBoard() : 0)));
        pnStatusValue->SetCaption(Spaced(PowerMeter->GetStatusText()));
    }
    // Runs without a meter too; the value panels then keep the captions they had.
    TBaseForm::UpdateValues();
}

void TPowerMeterFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    // Six rows: the title, four label and value pairs, and a last row that the Zeroing and Ok
    // buttons share as two halves.
    const int width = SizePage(*this, 6);
    TopPanel->setGeometry(PageCell(width, 1).ToQRect());
    LayoutLabelValuePanels(pnModel, pnModelValue, PageCell(width, 2));
    LayoutLabelValuePanels(pnGPIBAddress, pnGPIBAddressValue, PageCell(width, 3));
    LayoutLabelValuePanels(pnGPIBBoard, pnGPIBBoardValue, PageCell(width, 4));
    LayoutLabelValuePanels(pnStatus, pnStatusValue, PageCell(width, 5));
    btZeroing->setGeometry(PageCell(width, 6, 1, 2).ToQRect());
    btOk->setGeometry(PageCell(width, 6, 2, 2).ToQRect());
}

void TPowerMeterFrm::pnModelValueMouseDown()
{
    // The list belongs to the main form if there is one, otherwise to this dialog.
    RunSubDialog(*this, new TPowerMeterListFrm(MainFrm ? static_cast<QWidget *>(MainFrm) : this),
                 false);
    // A new type can change more than the model text: the GPIB panels are enabled or disabled with
    // it.
    UpdateValues();
}

void TPowerMeterFrm::pnValueMouseDown(QObject *sender)
{
    // The keypad callbacks below use PowerMeter without testing it, so this check has to come
    // first.
    if (!PowerMeter)
        return;
    // The two branches differ in the getter and setter and in the limits given to IntegerSetter: 0
    // to 31 for the address, 0 to 7 for the board.
    if (sender == pnGPIBAddressValue)
        RunPageKeypad(*this, QStringLiteral("GPIB Address"), 0, 5,
                      IntegerSetter([](int value) { PowerMeter->SetGpibAddress(value); }, 0, 31),
                      [] { return double(PowerMeter->GetGpibAddress()); });
    else if (sender == pnGPIBBoardValue)
        RunPageKeypad(*this, QStringLiteral("GPIB Board"), 0, 5,
                      IntegerSetter([](int value) { PowerMeter->SetGpibBoard(value); }, 0, 7),
                      [] { return double(PowerMeter->GetGpibBoard()); });
    UpdateValues();
}

void TPowerMeterFrm::pnStatusMouseDown()
{
    if (!PowerMeter)
        return;
    // Only StateNotReady leads to a connect. A click in any other state, not just a fully
    // connected one, disconnects.
    if (PowerMeter->GetState() == TPowerMeter::StateNotReady)
        PowerMeter->Connect();
    else
        PowerMeter->Disconnect();
}

void TPowerMeterFrm::btZeroingMouseDown()
{
    if (!PowerMeter)
        return;
    // The sensor is zeroed without signal; the operator's RF-off choice is
    // put back afterwards, whatever it was.
    TScanner *scanner = ScannerModule ? ScannerModule->Scanner : nullptr;
    // Has to be read before SetRFOff(true) below. With the RF on, wasOff is false and the output
    // comes back on afterwards; with it already off, it stays off. Without a scanner both switch
    // calls are skipped and the meter is still zeroed.
    const bool wasOff = scanner && scanner->RFOff;
    if (scanner)
        scanner->SetRFOff(true);
    const bool zeroed = PowerMeter->Zero();
    // Comes before the error message, so the RF output does not stay off while the box waits for
    // the operator.
    if (scanner)
        scanner->SetRFOff(wasOff);
    // Only a failure is reported; a successful zeroing shows no message here.
    if (!zeroed) {
        TMessageBoxRequest box;
        box.Text = Translate(QStringLiteral("Error in Power Sensor Zeroing"));
        box.Caption = Translate(QStringLiteral("Error"));
        box.Buttons = mbOk;
        ShowMessageBox(box);
    }
}

void TPowerMeterFrm::btOkMouseDown()
{
    CloseDialog(1);
}

void TPowerMeterFrm::FormKeyDown(int &key, TShiftState)
{
    CloseOnEnterOrEscape(*this, key);
}
