/*
 * Shows the conversion switch and function of the current trace and lets a press change them. The
 * page holds no copy of either: a press writes to the trace, directly or through the pick list,
 * and UpdateValues then reads the trace again. The constructor creates the controls first, because
 * the three calls at its end use them.
 */
#include "ConversionUnit.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "Measurement.h"
#include "PageSupport.h"
#include "Panel.h"
#include "PickListBase.h"
#include "PickLists.h"

TConversionFrm::TConversionFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("ConversionFrm"));
    MakeValuePair(this, pnConversionState, pnConversionValue, QStringLiteral("pnConversionState"),
                  QStringLiteral("pnConversionValue"), QStringLiteral(" Conversion"),
                  QStringLiteral(" OFF"), [this] { pnConversionStateMouseDown(); });
    MakeValuePair(this, pnFunction, pnFunctionValue, QStringLiteral("pnFunction"),
                  QStringLiteral("pnFunctionValue"), QStringLiteral(" Function"),
                  QStringLiteral(" Impedance Z"), [this] { pnFunctionMouseDown(); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), QStringLiteral("Ok"),
                          [this] { btOkMouseDown(); });

    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TConversionFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Conversion")));
    pnConversionState->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Conversion")));
    pnFunction->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Function")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TConversionFrm::UpdateValues()
{
    // The index is the trace's ConversionType, so the order must match the row values of
    // TConversionListFrm.
    static const char *const Functions[] = {"Impedance Z", "Admittance Y", "Inverse 1/S",
                                            "Conjugation"};
    // Without a trace both value panels keep the text they had.
    if (const TMeasurement *trace = PageTrace()) {
        pnConversionValue->SetCaption(OnOffText(trace->ConversionOn));
        const int type = trace->ConversionType;
        // Type 2 gives " Inverse 1/S"; a type outside 0 to 3, such as 7, leaves a blank panel
        // instead of reading past the table.
        pnFunctionValue->SetCaption(
            type >= 0 && type < 4 ? QLatin1Char(' ') + Translate(QLatin1String(Functions[type]))
                                  : QStringLiteral(" "));
    }
    TBaseForm::UpdateValues();
}

void TConversionFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    // The 4 is the number of cells placed below, so a new row must raise it.
    const int w = SizePage(*this, 4);
    TopPanel->setGeometry(PageCell(w, 1).ToQRect());
    LayoutLabelValuePanels(pnConversionState, pnConversionValue, PageCell(w, 2));
    LayoutLabelValuePanels(pnFunction, pnFunctionValue, PageCell(w, 3));
    btOk->setGeometry(PageCell(w, 4).ToQRect());
}

void TConversionFrm::FormKeyDown(int &key, TShiftState)
{
    if (key == vkReturn || key == vkEscape || key == vkCancel) {
        key = 0;
        btOkMouseDown();
    }
}

void TConversionFrm::pnConversionStateMouseDown()
{
    if (TMeasurement *trace = PageTrace())
        trace->SetConversion(!trace->ConversionOn);
    UpdateValues();
}

void TConversionFrm::pnFunctionMouseDown()
{
    // The list writes the choice to the trace itself, so no result is taken here and the page just
    // reads the trace again.
    RunSubDialog(*this, CreatePickList(QStringLiteral("TConversionListFrm"), MainFrm), false);
    UpdateValues();
}
