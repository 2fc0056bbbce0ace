/*
 * Gathers the general settings on one page: two rows for the analyzer model and demo mode, and
 * buttons that open further pages. Most presses run a sub page and return here, but a changed
 * model or demo mode can close this page as well. The result it closes with tells the caller which
 * happened: 3 after a restart for demo mode, 1 otherwise.
 */
#include "MiscSettingsUnit.h"

#include "DeviceDM.h"
#include "DialogStyle.h"
#include "LangsDialogUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "NetworkSetupUnit.h"
#include "PageLayout.h"
#include "Panel.h"
#include "PluginsDialogUnit.h"
#include "SelectorDialogUnit.h"
#include "SettingsPageKit.h"

TMiscSettingsFrm::TMiscSettingsFrm(QWidget *owner) : TBaseForm(owner)
{
    MakePanelPair(
        this, QStringLiteral("pnModel"), [this] { pnModelMouseDown(); }, pnModel, pnModelValue);
    MakePanelPair(
        this, QStringLiteral("pnDemoMode"), [this] { pnDemoModeMouseDown(); }, pnDemoMode,
        pnDemoModeValue);
    btNetworkSetup = MakeGreyPageButton(this, QStringLiteral("btNetworkSetup"),
                                    [this] { btNetworkSetupMouseDown(); });
    btPerfTest =
        MakeGreyPageButton(this, QStringLiteral("btPerfTest"), [this] { btPerfTestMouseDown(); });
    btPlugins = MakeGreyPageButton(this, QStringLiteral("btPlugins"), [this] { btPluginsMouseDown(); });
    btLanguage =
        MakeGreyPageButton(this, QStringLiteral("btLanguage"), [this] { btLanguageMouseDown(); });
    btOk = MakeGreyPageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });
    // The button's state is settled once, when the page is built. The press handler asks again
    // before it opens the plugins page.
    btPlugins->SetEnabled(MainFrm && MainFrm->IsAutomationRegistered());

    TranslateTexts();
    ArrangeControls();
    UpdateValues();
}

void TMiscSettingsFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Misc Settings")));
    pnModel->SetCaption(Spaced(Translate(QStringLiteral("Analyzer Model"))));
    pnDemoMode->SetCaption(Spaced(Translate(QStringLiteral("Demo Mode"))));
    btNetworkSetup->SetCaption(Translate(QStringLiteral("Network Setup")));
    btPerfTest->SetCaption(Translate(QStringLiteral("Performance Test")));
    btPlugins->SetCaption(Translate(QStringLiteral("Plugins")));
    btLanguage->SetCaption(Translate(QStringLiteral("Language")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TMiscSettingsFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int g = PageGap();
    const int h = PageButtonHeight();
    // The width holds two columns of ten wide letters each, with a gap on either side and one
    // between them.
    const int width = 2 * TextWidth(QString(10, QLatin1Char('H'))) + 3 * g;
    // Eight rows need nine gaps, one above each row and one below the last. With a gap of 5 and a
    // height of 30 that gives 45 + 240 = 285.
    resize(width, 9 * g + 8 * h);
    auto cell = [width](int row) { return CellRect(row, width, 1, 1, 0); };
    TopPanel->setGeometry(cell(1).ToQRect());
    LayoutLabelValuePanels(pnModel, pnModelValue, cell(2));
    LayoutLabelValuePanels(pnDemoMode, pnDemoModeValue, cell(3));
    btNetworkSetup->setGeometry(cell(4).ToQRect());
    btPerfTest->setGeometry(cell(5).ToQRect());
    btPlugins->setGeometry(cell(6).ToQRect());
    btLanguage->setGeometry(cell(7).ToQRect());
    btOk->setGeometry(cell(8).ToQRect());
}

void TMiscSettingsFrm::UpdateValues()
{
    // The condition covers both tests, so a missing device shows OFF.
    pnDemoModeValue->SetCaption(Spaced(CommonWord(Device && Device->DemoMode ? cwON : cwOFF)));
    pnModelValue->SetCaption(Spaced(Device ? Device->GetBrandName() : QString()));
    btPerfTest->SetEnabled(false);
    TBaseForm::UpdateValues();
}

void TMiscSettingsFrm::pnModelMouseDown()
{
    // Only a result of 3 from the selector closes this page too; after any other result it stays
    // open.
    if (RunSubPage(this, new TSelectorFrm(MainFrm)) == 3)
        CloseDialog(1);
}

void TMiscSettingsFrm::pnDemoModeMouseDown()
{
    // The lock stops only the way into demo mode. A device already in demo mode can still leave
    // it.
    if (!Device || (!Device->DemoMode && Device->DemoLocked))
        return;
    // The state is read before the restart and copied into the callback, so the callback sets the
    // opposite of what the user saw when pressing.
    const bool demo = Device->DemoMode;
    // The reports of a failed restart take the activation: the page stays.
    const bool wasBusy = Busy;
    Busy = true;
    const bool restarted = RestartForChoice(false, [demo] { Device->SetDemoMode(!demo); });
    // Puts back the earlier value instead of false, so a busy state set by an outer caller
    // survives.
    Busy = wasBusy;
    if (restarted)
        CloseDialog(3);
    else
        UpdateValues();
}

void TMiscSettingsFrm::btNetworkSetupMouseDown()
{
    RunSubPage(this, new TNetworkFrm(MainFrm));
}

void TMiscSettingsFrm::btPluginsMouseDown()
{
    if (!MainFrm || !MainFrm->IsAutomationRegistered())
        return;
    RunSubPage(this, new TPluginsFrm(MainFrm));
}

void TMiscSettingsFrm::btLanguageMouseDown()
{
    RunSubPage(this, new TLangsFrm(MainFrm));
}

void TMiscSettingsFrm::btOkMouseDown()
{
    CloseDialog(1);
}

void TMiscSettingsFrm::FormKeyDown(int &key, TShiftState)
{
    // All three keys act as Ok, and the key is zeroed first to mark it as used.
    if (key == vkCancel || key == vkReturn || key == vkEscape) {
        key = 0;
        btOkMouseDown();
    }
}
