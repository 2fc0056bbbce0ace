/*
 * Shows a menu of four buttons, each of which opens its own page through RunSubDialog and
 * refreshes the menu afterwards. The menu has no values to show and does not override
 * UpdateValues, so those calls go to the base class. The Ok button and the Ok keys both end in
 * btOkMouseDown, which closes the page with result 1.
 */
#include "MarkerMathUnit.h"

#include "BandwidthSearchUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "MarkerFlatnessUnit.h"
#include "MarkerPageSupport.h"
#include "MarkerStatisticsUnit.h"
#include "PageSupport.h"
#include "Panel.h"
#include "RFFilterStatUnit.h"

TMarkerMathFrm::TMarkerMathFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("MarkerMathFrm"));
    bt1Statistic = MakePageButton(this, QStringLiteral("bt1Statistic"), QString(),
                                  [this] { bt1StatisticMouseDown(); });
    bt1Flatness = MakePageButton(this, QStringLiteral("bt1Flatness"), QString(),
                                 [this] { bt1FlatnessMouseDown(); });
    bt1BandwidthSearch = MakePageButton(this, QStringLiteral("bt1BandwidthSearch"), QString(),
                                        [this] { bt1BandwidthSearchMouseDown(); });
    bt1RFFilterStats = MakePageButton(this, QStringLiteral("bt1RFFilterStats"), QString(),
                                      [this] { bt1RFFilterStatsMouseDown(); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), QString(), [this] { btOkMouseDown(); });

    // The buttons are created with empty captions and must all exist by now, as both
    // TranslateTexts and ArrangeControls use every one of them.
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TMarkerMathFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Marker Math")));
    const std::pair<TLbButton *, const char *> buttons[] = {
        {bt1Statistic, "Statistics"},
        {bt1Flatness, "Flatness"},
        {bt1BandwidthSearch, "Bandwidth Search"},
        {bt1RFFilterStats, "RF Filter Stats"},
        {btOk, "Ok"}};
    for (const auto &[button, text] : buttons)
        button->SetCaption(Translate(QLatin1String(text)));
}

void TMarkerMathFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    // The 6 has to agree with the length of rows and with the loop limit when a button is added or
    // removed.
    const int w = SizePage(*this, 6);
    QWidget *const rows[] = {TopPanel,           bt1Statistic,     bt1Flatness,
                             bt1BandwidthSearch, bt1RFFilterStats, btOk};
    // Page rows count from 1 and the array from 0: the title, entry 0, goes to row 1 and btOk,
    // entry 5, to row 6.
    for (int i = 0; i < 6; ++i)
        rows[i]->setGeometry(PageCell(w, i + 1).ToQRect());
}

// The sub-pages of the math menu belong to the menu itself.
void TMarkerMathFrm::bt1StatisticMouseDown()
{
    RunSubDialog(*this, new TMarkerStatisticsFrm(this), true);
    UpdateValues();
}

void TMarkerMathFrm::bt1FlatnessMouseDown()
{
    RunSubDialog(*this, new TMarkerFlatnessFrm(this), true);
    UpdateValues();
}

void TMarkerMathFrm::bt1BandwidthSearchMouseDown()
{
    RunSubDialog(*this, new TBandwidthSearchFrm(this), true);
    UpdateValues();
}

void TMarkerMathFrm::bt1RFFilterStatsMouseDown()
{
    RunSubDialog(*this, new TRFFilterStatFrm(this), true);
    UpdateValues();
}

void TMarkerMathFrm::FormKeyDown(int &key, TShiftState)
{
    // A matching key is set to zero by IsOkKey before the page closes, so the caller gets it back
    // as consumed.
    if (IsOkKey(key))
        btOkMouseDown();
}
