/*
 * Shows the scanner's power saving settings and changes them from a single click handler. The
 * constructor binds each panel pair to pnExtMouseDown, which finds the setting from the sender,
 * toggles it or opens a keypad for it, and then calls UpdateValues to read the scanner back.
 * Temperatures are kept in Celsius; the limit is converted on its way to the page and the keypad,
 * and converted back when typed. Without a scanner, clicks do nothing and the values are not
 * filled in.
 */
#include "PowerSavingUnit.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "PageLayout.h"
#include "Panel.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SettingsPageKit.h"
#include "UnitsDM.h"

#include <cmath>

namespace
{

TScanner *PageScanner()
{
    return ScannerModule ? ScannerModule->Scanner : nullptr;
}

bool Fahrenheit()
{
    // Without a main form the page falls back to Celsius.
    return MainFrm && !MainFrm->TemperatureCelsius;
}

// The number as the keypad's plain unit shows it, with its trailing blank.
QString Number(double value)
{
    static const TMeasureUnits plain = {{1.0, QString()}};
    return TUnits::FormatValue(0, plain, value);
}

const QString DegreesC = QStringLiteral("\u00B0\u0421");
const QString DegreesF = QStringLiteral("\u00B0F");

} // namespace

bool AcceptHysteresis(double value, double &result)
{
    // NaN has to be caught here because the comparison below is false for it and would let it
    // through. On refusal result is left as it was. Otherwise -2 becomes 0 and 1.5 stays 1.5.
    if (!std::isfinite(value))
        return false;
    result = value < 0 ? 0.0 : value;
    return true;
}

TPowerSavingFrm::TPowerSavingFrm(QWidget *owner) : TBaseForm(owner)
{
    // Takes the address of the member and not its value, because the panel does not exist yet when
    // the handler is made. The pointer is read at the click, when MakePanelPair has long filled it
    // in.
    auto ext = [this](TPanel **slot) { return [this, slot] { pnExtMouseDown(*slot); }; };
    MakePanelPair(this, QStringLiteral("pnPowerSaving"), ext(&pnPowerSaving), pnPowerSaving,
                  pnPowerSavingValue);
    MakePanelPair(this, QStringLiteral("pnTemperatureLimit"), ext(&pnTemperatureLimit),
                  pnTemperatureLimit, pnTemperatureLimitValue);
    MakePanelPair(this, QStringLiteral("pnHysteresis"), ext(&pnHysteresis), pnHysteresis,
                  pnHysteresisValue);
    MakePanelPair(this, QStringLiteral("pnDutyCycle"), ext(&pnDutyCycle), pnDutyCycle,
                  pnDutyCycleValue);
    MakePanelPair(this, QStringLiteral("pmExternalTrigger"), ext(&pmExternalTrigger),
                  pmExternalTrigger, pmExternalTriggerValue);
    btOk = MakeGreyPageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });

    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TPowerSavingFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Power Saving")));
    pnPowerSaving->SetCaption(Spaced(Translate(QStringLiteral("Power Saving"))));
    pnTemperatureLimit->SetCaption(Spaced(Translate(QStringLiteral("Temperature Limit"))));
    pnHysteresis->SetCaption(Spaced(Translate(QStringLiteral("Hysteresis"))));
    pnDutyCycle->SetCaption(Spaced(Translate(QStringLiteral("Duty Cycle"))));
    pmExternalTrigger->SetCaption(
        Spaced(Translate(QStringLiteral("External Trigger (Button Mode)"))));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TPowerSavingFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int g = PageGap();
    const int h = PageButtonHeight();
    // One column of thirty wide letters with a gap at each side. The height below holds six rows
    // and seven gaps.
    const int width = TextWidth(QString(30, QLatin1Char('H'))) + 2 * g;
    resize(width, 7 * g + 6 * h);
    auto cell = [width](int row, int column, int columns) {
        return CellRect(row, width, column, columns, 0);
    };
    TopPanel->setGeometry(cell(1, 1, 1).ToQRect());
    LayoutLabelValuePanels(pnPowerSaving, pnPowerSavingValue, cell(2, 1, 1));
    // The limit and its hysteresis share row 3 as two halves, so the page has six rows for seven
    // items.
    LayoutLabelValuePanels(pnTemperatureLimit, pnTemperatureLimitValue, cell(3, 1, 2));
    LayoutLabelValuePanels(pnHysteresis, pnHysteresisValue, cell(3, 2, 2));
    LayoutLabelValuePanels(pnDutyCycle, pnDutyCycleValue, cell(4, 1, 1));
    LayoutLabelValuePanels(pmExternalTrigger, pmExternalTriggerValue, cell(5, 1, 1));
    btOk->setGeometry(cell(6, 1, 1).ToQRect());
}

void TPowerSavingFrm::UpdateValues()
{
    if (const TScanner *scanner = PageScanner()) {
        const bool f = Fahrenheit();
        pnPowerSavingValue->SetCaption(Spaced(CommonWord(scanner->PowerSaving ? cwON : cwOFF)));
        // A limit of 60 degrees Celsius is shown as 60 * 9 / 5 + 32 = 140 in Fahrenheit. The
        // keypad's getter below uses the same formula and must stay in step with it.
        const double limit = f ? scanner->TemperatureLimit * 9 / 5 + 32 : scanner->TemperatureLimit;
        pnTemperatureLimitValue->SetCaption(Spaced(Number(limit) + (f ? DegreesF : DegreesC)));
        pnHysteresisValue->SetCaption(
            Spaced(Number(scanner->Hysteresis) + (f ? DegreesF : DegreesC)));
        pnDutyCycleValue->SetCaption(Spaced(Number(scanner->DutyCycle) + QLatin1Char('%')));
        // Trigger source 1 is what this switch calls on; any other source shows as off.
        pmExternalTriggerValue->SetCaption(
            Spaced(CommonWord(scanner->TriggerSource == 1 ? cwON : cwOFF)));
    }
    TBaseForm::UpdateValues();
}

void TPowerSavingFrm::pnExtMouseDown(QObject *sender)
{
    // The keypad callbacks keep this pointer and do not test it again, so the null check here
    // covers them as well.
    TScanner *scanner = PageScanner();
    if (!scanner)
        return;
    // Either panel of a pair is accepted as the sender, here and in the branches below.
    if (sender == pnPowerSaving || sender == pnPowerSavingValue) {
        scanner->SetPowerSaving(!scanner->PowerSaving);
    } else if (sender == pnTemperatureLimit || sender == pnTemperatureLimitValue) {
        RunPageKeypad(
            this, Translate(QStringLiteral("Temperature Limit")), 11,
            [scanner](double value) {
                // Reverses the conversion used for display: a typed 140 in Fahrenheit is stored as
                // (140 - 32) * 5 / 9 = 60. The scale is asked when the value arrives, not when the
                // keypad opens.
                scanner->SetTemperatureLimit(Fahrenheit() ? (value - 32) * 5 / 9 : value);
            },
            [scanner] {
                const double limit = scanner->TemperatureLimit;
                return Fahrenheit() ? limit * 9 / 5 + 32 : limit;
            });
    } else if (sender == pnHysteresis || sender == pnHysteresisValue) {
        RunPageKeypad(
            this, Translate(QStringLiteral("Hysteresis")), 11,
            [scanner](double value) {
                double hysteresis = 0;
                // A refused number leaves the stored hysteresis alone. The field is written
                // directly, so AcceptHysteresis is the only check made here.
                if (AcceptHysteresis(value, hysteresis))
                    scanner->Hysteresis = hysteresis;
            },
            [scanner] { return scanner->Hysteresis; });
    } else if (sender == pnDutyCycle || sender == pnDutyCycleValue) {
        RunPageKeypad(
            this, Translate(QStringLiteral("Duty Cycle")), 5,
            [scanner](double value) { scanner->SetDutyCycle(value); },
            [scanner] { return scanner->DutyCycle; });
    } else if (sender == pmExternalTrigger || sender == pmExternalTriggerValue) {
        // Switches between 0 and 1. A scanner on some other source goes to 1 at the first click
        // and to 0 at the next.
        scanner->SetTriggerSource(scanner->TriggerSource == 1 ? 0 : 1);
    }
    UpdateValues();
}

void TPowerSavingFrm::btOkMouseDown()
{
    CloseDialog(1);
}

void TPowerSavingFrm::FormKeyDown(int &key, TShiftState)
{
    if (key == vkCancel || key == vkReturn || key == vkEscape) {
        // The key is passed by reference, so the caller finds it cleared and can tell that it was
        // used.
        key = 0;
        btOkMouseDown();
    }
}
