/*
 * Offers the first seven plug-ins as start buttons and gives access to their label editor. A
 * button's Tag is its index in Plugins, which links the caption set by UpdateValues to the program
 * started by btMouseDown.
 */
#include "PluginsDialogUnit.h"

#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "PageLayout.h"
#include "Panel.h"
#include "PluginEditUnit.h"
#include "PluginsDM.h"
#include "SettingsPageKit.h"

TPluginsFrm::TPluginsFrm(QWidget *owner) : TBaseForm(owner)
{
    for (int i = 0; i < 7; ++i) {
        // The index is captured by value, so each handler keeps its own button after the loop
        // ends.
        bt[i] = MakeGreyPageButton(this, QStringLiteral("bt%1").arg(i + 1),
                               [this, i] { btMouseDown(bt[i]); });
        bt[i]->Tag = i;
    }
    btEditLabels =
        MakeGreyPageButton(this, QStringLiteral("btEditLabels"), [this] { btEditLabelsMouseDown(); });
    btOk = MakeGreyPageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });

    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TPluginsFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Plugins")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
    btEditLabels->SetCaption(Translate(QStringLiteral("Edit Button Labels")));
}

void TPluginsFrm::UpdateValues()
{
    const int count = Plugins ? Plugins->GetCount() : 0;
    // With three plug-ins, buttons 1 to 3 show their labels and 4 to 7 show dots.
    for (int k = 1; k <= 7; ++k)
        bt[k - 1]->SetCaption(count >= k ? Plugins->GetLabel(k - 1) : QStringLiteral("..."));
    TBaseForm::UpdateValues();
}

void TPluginsFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int g = PageGap();
    const int h = PageButtonHeight();
    const int width = TextWidth(QString(30, QLatin1Char('H'))) + 2 * g;
    // Ten rows, namely the caption, seven plug-ins, the editor key and Ok, with eleven gaps around
    // them.
    resize(width, 11 * g + 10 * h);
    auto place = [width](QWidget *control, int row) {
        control->setGeometry(CellRect(row, width, 1, 1, 0).ToQRect());
    };
    place(TopPanel, 1);
    for (int i = 0; i < 7; ++i)
        place(bt[i], i + 2);
    place(btEditLabels, 9);
    place(btOk, 10);
}

void TPluginsFrm::btMouseDown(QObject *sender)
{
    const auto *button = qobject_cast<TLbButton *>(sender);
    // A button showing dots has a Tag at or past the count, so pressing it starts nothing.
    if (!button || !Plugins || button->Tag >= Plugins->GetCount())
        return;
    Plugins->Run(button->Tag);
}

void TPluginsFrm::btEditLabelsMouseDown()
{
    RunSubPage(this, new TPluginEditFrm(MainFrm));
    // Takes over the labels changed in the editor.
    UpdateValues();
}

void TPluginsFrm::btOkMouseDown()
{
    CloseDialog(1);
}

// All three keys do what Ok does, and key is cleared before the form closes.
void TPluginsFrm::FormKeyDown(int &key, TShiftState)
{
    if (key == vkCancel || key == vkReturn || key == vkEscape) {
        key = 0;
        btOkMouseDown();
    }
}
