/*
 * Switches the power meter's adapter on or off and loads its file, keeping no copy of either
 * setting in the page. Handlers act on PowerMeter and then call UpdateValues, which reads state
 * and name back from it. A file is chosen in a browser run from the page and loaded only after
 * that browser has finished.
 */
#include "PowerAdapterUnit.h"

#include "DialogStyle.h"
#include "DriveListUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "MainHooks.h"
#include "PageControls.h"
#include "PageLayout.h"
#include "PageRows.h"
#include "PageSupport.h"
#include "Panel.h"
#include "PowerMeterDM.h"
#include "SettingsPageKit.h"

#include <QFileInfo>

namespace
{

// The file browser's kind for Touchstone files.
constexpr int TouchstoneKind = 12;

// The browser opened on name; false when cancelled.
bool BrowseFrom(const QString &caption, QString &name)
{
    // A set hook takes the place of the browser window and its result is final. In both paths name
    // carries the starting file in and the choice out.
    if (DriveListExecuteHook)
        return DriveListExecuteHook(caption, TouchstoneKind, name);
    TDriveListFrm browser(MainFrm, caption, name, TouchstoneKind);
    return browser.ShowModal() == 1;
}

} // namespace

TPowerAdapterFrm::TPowerAdapterFrm(QWidget *owner) : TBaseForm(owner)
{
    btOk = MakePageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });
    TPanelPair pair = MakePanelPair(this, QStringLiteral("pnAdapterState"),
                                    [this] { pnAdapterStateMouseDown(); });
    pnAdapterState = pair.Caption;
    pnAdapterStateValue = pair.Value;
    pair = MakePanelPair(this, QStringLiteral("pnAdapterFile"),
                         [this] { pnAdapterFileValueMouseDown(); });
    pnAdapterFile = pair.Caption;
    pnAdapterFileValue = pair.Value;

    // These three use the panels and the button, so all controls have to be created first.
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TPowerAdapterFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Power Sensor Adapter")));
    pnAdapterState->SetCaption(SpacedTranslation(QStringLiteral("Adapter")));
    pnAdapterFile->SetCaption(SpacedTranslation(QStringLiteral("Adapter File")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TPowerAdapterFrm::UpdateValues()
{
    // Without a power meter both value panels keep their previous text.
    if (PowerMeter) {
        pnAdapterStateValue->SetCaption(OnOffText(PowerMeter->GetAdapterEnabled()));
        pnAdapterFileValue->SetCaption(Spaced(PowerMeter->GetAdapterName()));
    }
    TBaseForm::UpdateValues();
}

void TPowerAdapterFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int width = SizePage(*this, 4);
    TopPanel->setGeometry(PageCell(width, 1).ToQRect());
    LayoutLabelValuePanels(pnAdapterState, pnAdapterStateValue, PageCell(width, 2));
    LayoutLabelValuePanels(pnAdapterFile, pnAdapterFileValue, PageCell(width, 3));
    btOk->setGeometry(PageCell(width, 4).ToQRect());
}

void TPowerAdapterFrm::pnAdapterStateMouseDown()
{
    if (PowerMeter)
        PowerMeter->SetAdapterEnabled(!PowerMeter->GetAdapterEnabled());
    UpdateValues();
}

void TPowerAdapterFrm::pnAdapterFileValueMouseDown()
{
    if (!PowerMeter)
        return;
    // The browser starts from the adapter in use now.
    QString name = PowerMeter->GetAdapterName();
    QString chosen;
    bool picked = false;
    const QString caption = Translate(QStringLiteral("Load Touchstone File"));
    // The lambda fills the locals by reference while RunFromPage runs. When that returns false the
    // function leaves at once, touching neither the page nor the meter.
    if (!RunFromPage(this, true, [&] {
            picked = BrowseFrom(caption, name);
            chosen = name;
        }))
        return;
    // A cancelled browser, an empty name or a path that is not an existing file, such as a folder,
    // leaves the present adapter in place.
    if (picked && !chosen.isEmpty() && QFileInfo(chosen).isFile())
        RunFileAction([&] { PowerMeter->LoadAdapter(chosen); });
    UpdateValues();
}

void TPowerAdapterFrm::btOkMouseDown()
{
    CloseDialog(1);
}

void TPowerAdapterFrm::FormKeyDown(int &key, TShiftState)
{
    CloseOnEnterOrEscape(*this, key);
}
