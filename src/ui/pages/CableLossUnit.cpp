/*
 * Shows and edits the cable loss correction of the active channel window. The page keeps no values
 * of its own: UpdateValues reads them from the window, and each handler writes to the window and
 * then refreshes the page. The number rows share EditViewValue, which joins a getter and a setter
 * of TRangeView to a keypad. The cable row opens the cable list, which can replace the cable's
 * name and its numbers together.
 */
#include "CableLossUnit.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "PageRows.h"
#include "PageSupport.h"
#include "Panel.h"
#include "RangeViewFrame.h"
#include "SettingsPageKit.h"
#include "SettingsPageParts.h"
#include "SoftKeyPages.h"
#include "UnitsDM.h"

#include <functional>

namespace
{

TRangeView *ActiveView()
{
    // Looked up at each use and not kept, because the active window can change or be missing;
    // callers have to test for null.
    return MainFrm ? MainFrm->GetActiveView() : nullptr;
}

// A keypad on a value of the active channel window, read and written
// through the window at the time of each use.
void EditViewValue(TBaseForm &page, const char *caption, int unitIndex, int family,
                   double (TRangeView::*get)() const, void (TRangeView::*set)(double))
{
    RunPageKeypad(
        page, QLatin1String(caption), unitIndex, family,
        [&page, set](double value) {
            if (TRangeView *view = ActiveView())
                (view->*set)(value);
            // Refreshes the page as soon as the keypad hands over a value, before the keypad call
            // returns.
            page.UpdateValues();
        },
        [get] {
            const TRangeView *view = ActiveView();
            // Without an active window the keypad starts from zero, and the setter above drops
            // what is entered.
            return view ? (view->*get)() : 0.0;
        });
    page.UpdateValues();
}

} // namespace

TCableLossFrm::TCableLossFrm(QWidget *owner) : TBaseForm(owner)
{
    MakePanelPair(this, "pnEnableCL", &TCableLossFrm::pnEnableCLMouseDown, pnEnableCL,
                  pnEnableCLValue);
    MakePanelPair(this, "pnCable", &TCableLossFrm::pnCableMouseDown, pnCable, pnCableValue);
    MakePanelPair(this, "pnVelocity", &TCableLossFrm::pnVelocityMouseDown, pnVelocity,
                  pnVelocityValue);
    MakePanelPair(this, "pnCableLoss", &TCableLossFrm::pnCableLossMouseDown, pnCableLoss,
                  pnCableLossValue);
    MakePanelPair(this, "pnFrequency", &TCableLossFrm::pnFrequencyMouseDown, pnFrequency,
                  pnFrequencyValue);
    btOk = MakePageButton(this, QStringLiteral("btOk"), [this] { CloseDialog(1); });

    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TCableLossFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Cable Loss Correction")));
    pnEnableCL->SetCaption(SpacedTranslation(QStringLiteral("Cable Loss Correction")));
    pnCable->SetCaption(SpacedTranslation(QStringLiteral("Cable Type")));
    pnVelocity->SetCaption(SpacedTranslation(QStringLiteral("Velocity Factor")));
    pnCableLoss->SetCaption(SpacedTranslation(QStringLiteral("Loss")));
    pnFrequency->SetCaption(SpacedTranslation(QStringLiteral("Frequency")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TCableLossFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    // Seven rows: the title, five value rows and the Ok button. A new row needs this count raised
    // and the rows below it renumbered.
    const int width = SizePage(*this, 7);
    TopPanel->setGeometry(PageCell(width, 1).ToQRect());
    LayoutLabelValuePanels(pnEnableCL, pnEnableCLValue, PageCell(width, 2));
    LayoutLabelValuePanels(pnCable, pnCableValue, PageCell(width, 3));
    LayoutLabelValuePanels(pnVelocity, pnVelocityValue, PageCell(width, 4));
    LayoutLabelValuePanels(pnCableLoss, pnCableLossValue, PageCell(width, 5));
    LayoutLabelValuePanels(pnFrequency, pnFrequencyValue, PageCell(width, 6));
    btOk->setGeometry(PageCell(width, 7).ToQRect());
}

void TCableLossFrm::UpdateValues()
{
    // With no active window the captions keep their last text; only the base class part still
    // runs.
    if (const TRangeView *view = ActiveView()) {
        pnEnableCLValue->SetCaption(OnOffText(view->CableLossEnabled()));
        pnCableValue->SetCaption(Spaced(view->CableType));
        pnVelocityValue->SetCaption(Spaced(FormatShort(view->VelocityFactor())));
        pnCableLossValue->SetCaption(
            Spaced(UnitText(&TUnits::DecibelPerMeterUnits, view->CableLoss())));
        // The window holds the frequency in the cable list's scale, so it is multiplied by 1e6 for
        // display only: 100 is passed to the formatter as 100000000. The keypad works on the
        // unscaled value.
        pnFrequencyValue->SetCaption(
            Spaced(UnitText(&TUnits::FrequencyUnits, view->CableLossFrequency() * 1e6)));
    }
    TBaseForm::UpdateValues();
}

void TCableLossFrm::pnEnableCLMouseDown()
{
    if (TRangeView *view = ActiveView())
        view->SetEnableCableLoss(!view->CableLossEnabled());
    UpdateValues();
}

// The list page is created by its class name, so the string has to match the class. If no page
// comes back, the values are simply read again.
void TCableLossFrm::pnCableMouseDown()
{
    // The cable list hands a cable chosen with Select to the active channel.
    if (TBaseForm *editor = CreateSettingsPage(QStringLiteral("TCableEditFrm"), MainFrm))
        RunSubDialog(*this, editor, true);
    UpdateValues();
}

void TCableLossFrm::pnVelocityMouseDown()
{
    // The two numbers are the unit index and then the family, and the getter and setter have to
    // belong to the same value.
    EditViewValue(*this, "Velocity", 0, 5, &TRangeView::VelocityFactor,
                  &TRangeView::SetVelocityFactor);
}

void TCableLossFrm::pnCableLossMouseDown()
{
    EditViewValue(*this, "Cable Loss", 0, 10, &TRangeView::CableLoss, &TRangeView::SetCableLoss);
}

void TCableLossFrm::pnFrequencyMouseDown()
{
    // Unit index 1 and family 0. The editor table of the cable list holds the same pair the other
    // way round, family first.
    EditViewValue(*this, "Frequency", 1, 0, &TRangeView::CableLossFrequency,
                  &TRangeView::SetCableLossFrequency);
}

void TCableLossFrm::FormKeyDown(int &key, TShiftState)
{
    // Escape closes with the same result as Return, since every change is already in the channel
    // and there is nothing to take back.
    if (key == vkReturn || key == vkEscape || key == vkCancel) {
        key = 0;
        CloseDialog(1);
    }
}
