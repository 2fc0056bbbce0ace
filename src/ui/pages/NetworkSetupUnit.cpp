/*
 * Shows and edits the SCPI server's socket settings, which live in RemoteControl() while the page
 * keeps no copy of them. A press on any panel pair ends in pnExtMouseDown, which tells the rows
 * apart by the panel's address, changes the service and has UpdateValues read the state back. The
 * constructor must create the controls before it fills in texts, values and geometry, because
 * those three passes dereference them.
 */
#include "NetworkSetupUnit.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "PageLayout.h"
#include "Panel.h"
#include "RemoteControlServices.h"
#include "SettingsPageKit.h"

#include <cmath>

bool KeypadToPort(double value, std::uint16_t &result)
{
    // The range test is negated as a whole so that NaN, which fails both comparisons, is refused
    // as well. It also keeps the cast below within what 16 bits can hold: 65535.9 passes and
    // becomes 65535, while 0.9 and 65536 are refused.
    if (!(value >= 1.0 && value < 65536.0))
        return false;
    result = static_cast<std::uint16_t>(std::trunc(value));
    return true;
}

TNetworkFrm::TNetworkFrm(QWidget *owner) : TBaseForm(owner)
{
    // Captures the address of the member, not its value, because the panel does not exist yet when
    // the handler is built. The pointer is read at press time, so both panels of a pair report the
    // caption panel as sender.
    auto ext = [this](TPanel **slot) { return [this, slot] { pnExtMouseDown(*slot); }; };
    MakePanelPair(this, QStringLiteral("pnInterfaceType"), ext(&pnInterfaceType), pnInterfaceType,
                  pnInterfaceTypeValue);
    MakePanelPair(this, QStringLiteral("pnPort"), ext(&pnPort), pnPort, pnPortValue);
    MakePanelPair(this, QStringLiteral("pnInterfaceState"), ext(&pnInterfaceState),
                  pnInterfaceState, pnInterfaceStateValue);
    btOk = MakeGreyPageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });

    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TNetworkFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Network Setup")));
    pnInterfaceType->SetCaption(Spaced(Translate(QStringLiteral("Interface Type"))));
    pnPort->SetCaption(Spaced(Translate(QStringLiteral("Port"))));
    pnInterfaceState->SetCaption(Spaced(Translate(QStringLiteral("Interface State"))));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TNetworkFrm::ArrangeControls()
{
    // The base pass comes first because the width below is measured with the font in force after
    // it.
    TBaseForm::ArrangeControls();
    const int g = PageGap();
    const int h = PageButtonHeight();
    const int width = TextWidth(QString(30, QLatin1Char('H'))) + 2 * g;
    // Five rows need six gaps, one above each row and one below the last: with a gap of 6 and a
    // height of 30 the page is 6 * 6 + 5 * 30 = 186 high.
    resize(width, 6 * g + 5 * h);
    auto cell = [width](int row) { return CellRect(row, width, 1, 1, 0); };
    TopPanel->setGeometry(cell(1).ToQRect());
    LayoutLabelValuePanels(pnInterfaceType, pnInterfaceTypeValue, cell(2));
    LayoutLabelValuePanels(pnPort, pnPortValue, cell(3));
    LayoutLabelValuePanels(pnInterfaceState, pnInterfaceStateValue, cell(4));
    btOk->setGeometry(cell(5).ToQRect());
}

void TNetworkFrm::UpdateValues()
{
    const TRemoteControlServices &remote = RemoteControl();
    pnInterfaceTypeValue->SetCaption(Spaced(QStringLiteral("TCP Socket")));
    pnPortValue->SetCaption(Spaced(QString::number(remote.GetSocketPort())));
    pnInterfaceStateValue->SetCaption(Spaced(CommonWord(remote.GetSocketEnabled() ? cwON : cwOFF)));
    TBaseForm::UpdateValues();
}

void TNetworkFrm::pnExtMouseDown(QObject *sender)
{
    TRemoteControlServices &remote = RemoteControl();
    if (sender == pnPort || sender == pnPortValue) {
        // While the socket is enabled a press on the port row only refreshes the page.
        if (!remote.GetSocketEnabled()) {
            RunPageKeypad(
                this, Translate(QStringLiteral("Port")), 5,
                [](double value) {
                    // A port outside 1..65535 is refused: the one in force stays.
                    std::uint16_t port = 0;
                    // On refusal port is still 0, so the result must be checked before the service
                    // is called. Typing 8080.7 sets 8080; typing 70000 changes nothing.
                    if (KeypadToPort(value, port))
                        RemoteControl().SetSocketPort(port);
                },
                [] { return static_cast<double>(RemoteControl().GetSocketPort()); });
        }
    } else if (sender == pnInterfaceState || sender == pnInterfaceStateValue) {
        remote.SetSocketEnabled(!remote.GetSocketEnabled());
    }
    // Reads the service again, so the page shows the state it reports and not the one requested. A
    // press on the interface type row matches neither branch and does only this.
    UpdateValues();
}

void TNetworkFrm::btOkMouseDown()
{
    CloseDialog(1);
}

void TNetworkFrm::FormKeyDown(int &key, TShiftState)
{
    if (key == vkCancel || key == vkReturn || key == vkEscape) {
        key = 0;
        btOkMouseDown();
    }
}
