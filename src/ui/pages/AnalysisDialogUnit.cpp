/*
 * Shows a menu whose buttons each open one analysis page by class name. A press goes through
 * OpenPage, which has the page built by CreateSettingsPage and run by RunSubDialog. The
 * constructor makes the buttons before it translates and arranges them, since both steps use the
 * button pointers. The menu holds no measurement values, so its refresh does nothing.
 */
#include "AnalysisDialogUnit.h"

#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "PageSupport.h"
#include "Panel.h"
#include "SoftKeyPages.h"

TAnalysisFrm::TAnalysisFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("AnalysisFrm"));
    // Makes a press handler for one class name. The inner lambda copies only the pointer, which
    // stays valid because each caller passes a string literal.
    auto opener = [this](const char *className) {
        return [this, className] { OpenPage(QLatin1String(className)); };
    };
    btTimeDomain = MakePageButton(this, QStringLiteral("btTimeDomain"),
                                  QStringLiteral("Time Domain"), opener("TTimeDomainFrm"));
    btGating = MakePageButton(this, QStringLiteral("btGating"), QStringLiteral("Gating"),
                              opener("TGatingFrm"));
    bt1Fixture = MakePageButton(this, QStringLiteral("bt1Fixture"),
                                QStringLiteral("Fixture Simulator"), opener("TFixtureSimFrm"));
    bt2Conversion = MakePageButton(this, QStringLiteral("bt2Conversion"),
                                   QStringLiteral(" Conversion"), opener("TConversionFrm"));
    bt3LimitTest = MakePageButton(this, QStringLiteral("bt3LimitTest"),
                                  QStringLiteral("Limit Test"), opener("TLimitTestFrm"));
    bt4RippleTest = MakePageButton(this, QStringLiteral("bt4RippleTest"),
                                   QStringLiteral("Ripple Test"), opener("TRippleTestFrm"));
    btOk = MakePageButton(this, QStringLiteral("btOk"), QStringLiteral("Ok"),
                          [this] { btOkMouseDown(); });

    // Replaces the captions given above with translated ones, so a button added later also needs
    // an entry in the TranslateTexts table.
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TAnalysisFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Analysis")));
    const std::pair<TLbButton *, const char *> buttons[] = {{btTimeDomain, "Time Domain"},
                                                            {btGating, "Gating"},
                                                            {bt1Fixture, "Fixture Simulator"},
                                                            {bt2Conversion, "Conversion"},
                                                            {bt3LimitTest, "Limit Test"},
                                                            {bt4RippleTest, "Ripple Test"},
                                                            {btOk, "Ok"}};
    for (const auto &[button, text] : buttons)
        button->SetCaption(Translate(QLatin1String(text)));
}

void TAnalysisFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int w = SizePage(*this, 8);
    // Top to bottom order of the page. Cells count from 1, so index 0, the title, lands in row 1
    // and btOk in row 8. The 8 in SizePage and in the loop must change with this list.
    QWidget *const rows[] = {TopPanel,      btTimeDomain, btGating,      bt1Fixture,
                             bt2Conversion, bt3LimitTest, bt4RippleTest, btOk};
    for (int i = 0; i < 8; ++i)
        rows[i]->setGeometry(PageCell(w, i + 1).ToQRect());
}

// Enter, Escape and Ctrl+Break close the menu as on every other page.
void TAnalysisFrm::FormKeyDown(int &key, TShiftState)
{
    if (key == vkReturn || key == vkEscape || key == vkCancel) {
        key = 0;
        btOkMouseDown();
    }
}

void TAnalysisFrm::OpenPage(const QString &className)
{
    // A null page means the class name is unknown; the press then does nothing and the menu stays
    // open.
    if (TBaseForm *page = CreateSettingsPage(className, MainFrm))
        RunSubDialog(*this, page, true);
}
