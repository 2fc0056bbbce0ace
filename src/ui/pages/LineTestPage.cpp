/*
 * Drives a page of label and value rows on the page trace. The leading rows are switches, each
 * described by a bool member and a setter; rows after them take their text from RowValue(). A
 * press calls the setter and then reads the captions back from the trace. Derived constructors add
 * their rows first and then run the text, value and layout steps.
 */
#include "LineTestPage.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "MarkerPageSupport.h"
#include "Measurement.h"
#include "PageSupport.h"
#include "Panel.h"

TLineTestPage::TLineTestPage(QWidget *owner, const char *title, const char *edit,
                             std::vector<TSwitch> switches)
    : TBaseForm(owner), FTitle(title), FEdit(edit), FSwitches(std::move(switches))
{
    // Reads FSwitches, since the switches parameter has already been moved from.
    for (std::size_t i = 0; i < FSwitches.size(); ++i) {
        // Captured by value, so each press handler keeps its own row number after the loop ends.
        const int which = int(i);
        AddRow(FSwitches[i].Name, FSwitches[i].Caption,
               [this, which] { pnSwitchMouseDown(which); });
    }
    btEdit =
        MakePageButton(this, QStringLiteral("btEdit"), QString(), [this] { btEditMouseDown(); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), QString(), [this] { btOkMouseDown(); });
}

// The three vectors grow together, so one index finds a row's label, value and caption. The
// caption is stored as a bare pointer and must live as long as the page, as a string literal does.
void TLineTestPage::AddRow(const char *name, const char *caption, std::function<void()> press)
{
    TPanel *label = nullptr, *value = nullptr;
    const QString n = QLatin1String(name);
    MakeValuePair(this, label, value, n, n + QStringLiteral("Value"), QString(), QString(),
                  std::move(press));
    Labels.push_back(label);
    Values.push_back(value);
    FCaptions.push_back(caption);
}

void TLineTestPage::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QLatin1String(FTitle)));
    for (std::size_t i = 0; i < Labels.size(); ++i)
        Labels[i]->SetCaption(QLatin1Char(' ') + Translate(QLatin1String(FCaptions[i])));
    btEdit->SetCaption(Translate(QLatin1String(FEdit)));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TLineTestPage::UpdateValues()
{
    const TMeasurement *trace = PageTrace();
    for (std::size_t i = 0; i < Values.size(); ++i) {
        // With three switches, rows 0 to 2 read the trace's flags and row 3 onwards asks
        // RowValue().
        if (i < FSwitches.size())
            Values[i]->SetCaption(trace ? OnOffText(trace->*FSwitches[i].Value) : QString());
        else
            Values[i]->SetCaption(RowValue(int(i)));
    }
    TBaseForm::UpdateValues();
}

void TLineTestPage::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    // The three extra rows are the title, the edit button and Ok. Five value rows make 8: the
    // title in 1, values in 2 to 6, the buttons in 7 and 8.
    const int rows = int(Labels.size()) + 3;
    const int w = SizePage(*this, rows);
    TopPanel->setGeometry(PageCell(w, 1).ToQRect());
    for (std::size_t i = 0; i < Labels.size(); ++i)
        LayoutLabelValuePanels(Labels[i], Values[i], PageCell(w, int(i) + 2));
    btEdit->setGeometry(PageCell(w, rows - 1).ToQRect());
    btOk->setGeometry(PageCell(w, rows).ToQRect());
}

void TLineTestPage::pnSwitchMouseDown(int which)
{
    TMeasurement *trace = PageTrace();
    // An index outside the switches is ignored. The inverted flag goes through the setter, not
    // straight into the field.
    if (trace && which >= 0 && which < int(FSwitches.size()))
        (trace->*FSwitches[std::size_t(which)].Set)(!(trace->*FSwitches[std::size_t(which)].Value));
    UpdateValues();
}

void TLineTestPage::btEditMouseDown()
{
    RunSubDialog(*this, CreateEditor(), true);
    UpdateValues();
}

void TLineTestPage::FormKeyDown(int &key, TShiftState)
{
    if (IsOkKey(key))
        btOkMouseDown();
}
