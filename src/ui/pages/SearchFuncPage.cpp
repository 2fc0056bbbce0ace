/*
 * Runs a page that shows and edits two settings of the active marker and starts its searches. A
 * derived class passes the names, captions and search numbers in a TLayout and supplies Value,
 * SetValue, Choice and CreateChoiceList, through which the shared code reaches the marker. Every
 * handler looks the marker up afresh and ends in UpdateValues, so the rows follow whatever the
 * marker then holds.
 */
#include "SearchFuncPage.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "MarkerPageSupport.h"
#include "MarkersUnit.h"
#include "Measurement.h"
#include "Numbers.h"
#include "PageSupport.h"
#include "Panel.h"
#include "PickListBase.h"
#include "ViewPropertiesDM.h"

QString PolarityText(int polarity)
{
    static const char *const Texts[] = {"Positive", "Negative", "Both"};
    // The bounds test comes before the table access, so a value such as 3 or -1 gives an empty
    // text.
    return polarity >= 0 && polarity <= 2 ? Translate(QLatin1String(Texts[polarity])) : QString();
}

// Only creates the controls. UpdateValues calls Value and Choice, which are pure virtual here, so
// the derived constructor must call TranslateTexts, UpdateValues and ArrangeControls itself.
TSearchFuncPage::TSearchFuncPage(QWidget *owner, TLayout layout)
    : TBaseForm(owner), FLayout(std::move(layout))
{
    const QString value = QLatin1String(FLayout.ValueName);
    MakeValuePair(this, ValueLabel, ValuePanel, value, value + QStringLiteral("Value"), QString(),
                  QString(), [this] { pnValueMouseDown(); });
    const QString choice = QLatin1String(FLayout.ChoiceName);
    MakeValuePair(this, ChoiceLabel, ChoicePanel, choice, choice + QStringLiteral("Value"),
                  QString(), QString(), [this] { pnChoiceMouseDown(); });
    for (const TButton &b : FLayout.Buttons) {
        const int search = b.Search;
        SearchButtons.push_back(MakePageButton(this, QLatin1String(b.Name), QString(),
                                               [this, search] { RunSearch(search); }));
    }
    btOk = MakePageButton(this, QStringLiteral("btOk"), QString(), [this] { btOkMouseDown(); });
}

void TSearchFuncPage::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QLatin1String(FLayout.Title)));
    ValueLabel->SetCaption(QLatin1Char(' ') + Translate(QLatin1String(FLayout.ValueCaption)));
    ChoiceLabel->SetCaption(QLatin1Char(' ') + Translate(QLatin1String(FLayout.ChoiceCaption)));
    // Button i was made from layout entry i, so the two lists must keep the same order and length.
    for (std::size_t i = 0; i < SearchButtons.size(); ++i)
        SearchButtons[i]->SetCaption(Translate(QLatin1String(FLayout.Buttons[i].Caption)));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TSearchFuncPage::UpdateValues()
{
    const TMarker *m = PageMarker();
    const TMeasurement *trace = PageTrace();
    if (m && trace) {
        const int digits = ViewProperties ? ViewProperties->ValueDigits : 5;
        ValuePanel->SetCaption(QLatin1Char(' ') +
                               FormatDigits(digits, trace->GetResponseUnit(), Value(*m)));
        ChoicePanel->SetCaption(QLatin1Char(' ') + PolarityText(Choice(*m)));
    } else {
        ValuePanel->SetCaption(QString());
        ChoicePanel->SetCaption(QString());
    }
    TBaseForm::UpdateValues();
}

void TSearchFuncPage::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    // The four fixed rows are the title, the value, the choice and Ok. With four searches the page
    // has 8 rows: the searches take rows 4 to 7 and Ok row 8.
    const int rows = 4 + int(SearchButtons.size());
    const int w = SizePage(*this, rows);
    TopPanel->setGeometry(PageCell(w, 1).ToQRect());
    LayoutLabelValuePanels(ValueLabel, ValuePanel, PageCell(w, 2));
    LayoutLabelValuePanels(ChoiceLabel, ChoicePanel, PageCell(w, 3));
    int r = 4;
    for (TLbButton *b : SearchButtons)
        b->setGeometry(PageCell(w, r++).ToQRect());
    btOk->setGeometry(PageCell(w, r).ToQRect());
}

void TSearchFuncPage::pnValueMouseDown()
{
    if (!PageMarker())
        return;
    RunPageKeypad(
        *this, QLatin1String(FLayout.ValueCaption), 0, 5,
        [this](double v) {
            // The marker is looked up again when the value arrives rather than captured, so an
            // entry without an active marker writes nothing.
            if (TMarker *m = PageMarker())
                SetValue(*m, v);
            UpdateValues();
        },
        [this] {
            const TMarker *m = PageMarker();
            return m ? Value(*m) : 0.0;
        });
    UpdateValues();
}

void TSearchFuncPage::pnChoiceMouseDown()
{
    if (!PageMarker())
        return;
    RunSubDialog(*this, CreateChoiceList(), false);
    UpdateValues();
}

void TSearchFuncPage::RunSearch(int search)
{
    if (TMarker *m = PageMarker())
        m->SetSearchAndRun(search);
    UpdateValues();
}

void TSearchFuncPage::FormKeyDown(int &key, TShiftState)
{
    if (IsOkKey(key))
        btOkMouseDown();
}
