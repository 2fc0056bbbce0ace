/*
 * Offers four channel memories as buttons, each enabled only while the channel store reports its
 * slot as filled, and a Cancel button below them. One index, 0 to 3, ties together the button, its
 * indicator panel, its row and the store's slot. A click recalls the slot into the active view and
 * refreshes the page, which stays open until btOk closes it.
 */
#include "RecallChannelUnit.h"

#include "ChannelStoreDM.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "PageControls.h"
#include "PageLayout.h"
#include "Panel.h"
#include "SaveChannelUnit.h"

#include <QFontMetrics>

TRecallChannelFrm::TRecallChannelFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("RecallChannelFrm"));
    // The slot number is captured by value, because i changes with the loop; i = 2 gives btStateC
    // and slot 2.
    for (int i = 0; i < 4; ++i)
        btState[i] = MakePageButton(
            this, QStringLiteral("btState%1").arg(QChar('A' + i)), QString(),
            [this, i] { btStateMouseDown(i); }, i);
    MakeSlotIndicators(this, pnState);
    btOk = MakePageButton(this, QStringLiteral("btOk"), QString(), [this] { btOkMouseDown(); });
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TRecallChannelFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Recall Channel")));
    for (int i = 0; i < 4; ++i)
        btState[i]->SetCaption(Translate(QStringLiteral("State %1").arg(QChar('A' + i))));
    btOk->SetCaption(Translate(QStringLiteral("Cancel")));
}

void TRecallChannelFrm::UpdateValues()
{
    for (int i = 0; i < 4; ++i)
        btState[i]->SetEnabled(ChannelStore && ChannelStore->IsFilled(i));
    PaintSlotIndicators(pnState);
    TBaseForm::UpdateValues();
}

void TRecallChannelFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int width = PageWidth(*this);
    resize(width, PageHeight(6));
    TopPanel->setGeometry(CellRect(1, width, 1, 1, 0).ToQRect());
    const int mark = QFontMetrics(CanvasFont.ToQFont()).height();
    // Slots 0 to 3 take rows 2 to 5, between the title in row 1 and Cancel in row 6.
    for (int i = 0; i < 4; ++i) {
        btState[i]->setGeometry(CellRect(2 + i, width, 1, 1, 0).ToQRect());
        pnState[i]->setGeometry(CellRect(2 + i, width, 1, 1, mark).ToQRect());
        // Button and indicator share a cell, so the indicator has to lie on top.
        pnState[i]->raise();
    }
    btOk->setGeometry(CellRect(6, width, 1, 1, 0).ToQRect());
}

void TRecallChannelFrm::btStateMouseDown(int slot)
{
    if (!btState[slot]->Enabled())
        return;
    if (ChannelStore && MainFrm && MainFrm->IsCreated())
        ChannelStore->Recall(slot, MainFrm->GetActiveView());
    UpdateValues();
}
