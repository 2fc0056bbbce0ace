/*
 * Shows and changes the source's output power and RF switch. The model index decides how the power
 * row behaves: adjustable models get a dBm value, a keypad and two step keys, while the others get
 * a word and no step keys. The dBm power is kept in the active range, the Low or High choice and
 * the RF switch in the scanner. Each click handler for these settings writes to one of the two and
 * then calls UpdateValues, which reads the text back from them.
 */
#include "PowerModeListUnit.h"

#include "DeviceDM.h"
#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "PageLayout.h"
#include "Panel.h"
#include "PickListBase.h"
#include "Range.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SettingsPageParts.h"

namespace
{

int Model()
{
    // Without a device the index is 0, which AdjustableSource refuses, so the page takes the Low
    // or High form.
    return Device ? Device->ModelIndex : 0;
}

TScanner *SourceScanner()
{
    return ScannerModule ? ScannerModule->Scanner : nullptr;
}

} // namespace

TPowerModeListFrm::TPowerModeListFrm(QWidget *owner) : TSettingsPage(owner)
{
    setObjectName(QStringLiteral("PowerModeListFrm"));
    MakePanelPair(this, QStringLiteral("pnOutputPower"), pnOutputPower, pnOutputPowerValue,
                  [this] { pnOutputPowerMouseDown(); });
    btPowerMinus =
        MakePlainPageButton(this, QStringLiteral("btPowerMinus"), [this] { btPowerMouseDown(-1); });
    btPowerPlus =
        MakePlainPageButton(this, QStringLiteral("btPowerPlus"), [this] { btPowerMouseDown(1); });
    MakePanelPair(this, QStringLiteral("pnRFOut"), pnRFOut, pnRFOutValue,
                  [this] { pnRFOutMouseDown(); });
    btApply = MakePlainPageButton(this, QStringLiteral("btApply"), [this] { btApplyMouseDown(); });
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

bool TPowerModeListFrm::AdjustableSource(int modelIndex)
{
    // Accepts 6, 7, 8, 9, 16 and 17. PowerText, ArrangeControls and the click on the power row all
    // ask this one test, so a model added here changes its text, its layout and its click
    // together.
    return (modelIndex >= 6 && modelIndex <= 9) || modelIndex == 16 || modelIndex == 17;
}

double TPowerModeListFrm::PowerStep(int modelIndex)
{
    // Model 6 is adjustable but steps by a whole dB. From -10 dBm one press of "-" asks for -11 on
    // model 6 and for -10.25 on model 8.
    return modelIndex >= 7 && modelIndex <= 9 ? 0.25 : 1.0;
}

void TPowerModeListFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Power")));
    pnRFOut->SetCaption(PanelText(Translate(QStringLiteral("RF Out"))));
    pnOutputPower->SetCaption(PanelText(Translate(QStringLiteral("Output Power"))));
    btPowerMinus->SetCaption(QStringLiteral("-"));
    btPowerPlus->SetCaption(QStringLiteral("+"));
    btApply->SetCaption(Translate(QStringLiteral("Ok")));
}

QString TPowerModeListFrm::PowerText()
{
    const int model = Model();
    // These two models show a fixed word and are answered before the scanner's LowPower is looked
    // at.
    if (model == 2 || model == 10)
        return Translate(QStringLiteral("Rated"));
    if (AdjustableSource(model)) {
        const TRange *range = ActivePickRange();
        const double power = range ? range->OutputPower : 0.0;
        QString text = UnitText(&TUnits::DBmUnits, power);
        // Both limits are still free of the mark: on models 6 and 7, -3 and -35 dBm are shown
        // plain, while -2.75 and -35.25 get the "typ." suffix.
        if ((model == 6 || model == 7) && (power > -3 || power < -35))
            text += Translate(QStringLiteral(", typ."));
        return text;
    }
    const TScanner *scanner = SourceScanner();
    // Without a scanner the text is High.
    return Translate(scanner && scanner->LowPower ? QStringLiteral("Low") : QStringLiteral("High"));
}

void TPowerModeListFrm::UpdateValues()
{
    const TScanner *scanner = SourceScanner();
    // The panel shows RF Out while the scanner stores RFOff, hence the negation. Without a scanner
    // it reads as on.
    pnRFOutValue->SetCaption(PanelText(OnOffWord(!(scanner && scanner->RFOff))));
    pnOutputPowerValue->SetCaption(PanelText(PowerText()));
}

void TPowerModeListFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int g = PageGap();
    const int h = PageButtonHeight();
    // Room for two columns of ten wide letters each, with a gap before, between and after them.
    // The height below follows the same pattern: four rows and five gaps.
    const int width = 3 * g + 2 * TextWidth(QString(10, QLatin1Char('H')));
    resize(width, 5 * g + 4 * h);
    TopPanel->setGeometry(CellRect(1, width, 1, 1, 0).ToQRect());
    // With step keys the power panels give up the right part of their row. Without them they fill
    // the row, and the keys are hidden with empty rectangles.
    const bool steps = AdjustableSource(Model());
    LayoutLabelValuePanels(pnOutputPower, pnOutputPowerValue,
                           steps ? RightButtonRect(2, width, 0, 2) : CellRect(2, width, 1, 1, 0));
    btPowerMinus->setGeometry(steps ? RightButtonRect(2, width, 1, 2).ToQRect() : QRect());
    btPowerPlus->setGeometry(steps ? RightButtonRect(2, width, 2, 2).ToQRect() : QRect());
    btPowerMinus->setVisible(steps);
    btPowerPlus->setVisible(steps);
    LayoutLabelValuePanels(pnRFOut, pnRFOutValue, CellRect(3, width, 1, 1, 0));
    btApply->setGeometry(CellRect(4, width, 1, 1, 0).ToQRect());
}

void TPowerModeListFrm::pnOutputPowerMouseDown()
{
    if (AdjustableSource(Model())) {
        // Built once and shared by later clicks. That works because its callbacks capture nothing
        // and look up the active range on each call, so a change of channel is followed.
        static const TKeypadBinding power = {
            "Output Power", 6, 0,
            [] {
                const TRange *range = ActivePickRange();
                return range ? range->OutputPower : 0.0;
            },
            [](double dbm) {
                if (TRange *range = ActivePickRange())
                    range->SetOutputPower(dbm);
            }};
        RunPageKeypad(this, power);
    } else if (TScanner *scanner = SourceScanner()) {
        scanner->SetLowPower(!scanner->LowPower);
    }
    UpdateValues();
}

void TPowerModeListFrm::btPowerMouseDown(int step)
{
    // The sign comes from the key and the size from the model: on model 8 a press of "+" at -10
    // dBm asks for -10 + 1 * 0.25 = -9.75.
    if (TRange *range = ActivePickRange())
        range->SetOutputPower(range->OutputPower + step * PowerStep(Model()));
    UpdateValues();
}

void TPowerModeListFrm::pnRFOutMouseDown()
{
    if (TScanner *scanner = SourceScanner())
        scanner->SetRFOff(!scanner->RFOff);
    UpdateValues();
}
