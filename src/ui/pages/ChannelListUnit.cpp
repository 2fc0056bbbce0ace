/*
 * Shows and changes how the main window arranges its channel windows. A click goes straight to
 * MainFrm, and UpdateValues then reads the result back, so the page keeps no copy of the state.
 * The layout buttons are numbered 0 to 5, and that number serves as button index, layout for
 * MainFrm and glyph. Saving and recalling are left to dialogs of their own, run on top of this
 * page.
 */
#include "ChannelListUnit.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "PageControls.h"
#include "PageLayout.h"
#include "Panel.h"
#include "RecallChannelUnit.h"
#include "SaveChannelUnit.h"

#include <QPainter>
#include <algorithm>
#include <array>

QImage ChannelLayoutGlyph(int layout, int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    std::array<QRect, TMainFrm::ViewCount> rects;
    // The same routine that places the real windows computes the glyph, so the two agree. The area
    // starts at 1 and is size - 2 wide, which leaves a one-pixel transparent border.
    TMainFrm::ComputeViewRects(layout, false, 0, QRect(1, 1, size - 2, size - 2), rects);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(0xF0, 0xF0, 0xF0));
    // The second bound keeps the index inside rects, which has ViewCount entries.
    for (int i = 0; i < TMainFrm::LayoutWindows(layout) && i < TMainFrm::ViewCount; ++i) {
        const QRect &r = rects[static_cast<std::size_t>(i)];
        // With a one-pixel pen drawRect paints one pixel more than the rectangle's width and
        // height, hence the adjustment by -1.
        if (!r.isEmpty())
            painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
    return image;
}

TChannelListFrm::TChannelListFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("ChannelListFrm"));
    MakeLabelValue(this, pnActiveChannel, pnActiveChannelValue, QStringLiteral("pnActiveChannel"),
                   [this] { pnActiveChannelMouseDown(); });
    MakeLabelValue(this, pnMaximizeChannel, pnMaximizeChannelValue,
                   QStringLiteral("pnMaximizeChannel"), [this] { pnMaximizeChannelMouseDown(); });
    // The position in this array is the layout number passed to MainFrm. ArrangeControls repeats
    // the same order for the glyphs, so both arrays must change together.
    TLbButton **layouts[] = {&bt1, &bt2, &bt22, &bt3, &bt4, &bt44};
    const char *names[] = {"bt1", "bt2", "bt22", "bt3", "bt4", "bt44"};
    for (int i = 0; i < 6; ++i) {
        *layouts[i] = MakePageButton(
            this, QLatin1String(names[i]), QString(), [this, i] { btLayoutMouseDown(i); }, i);
        (*layouts[i])->SetLayout(TLbButtonLayout::blGlyphTop);
    }
    btSaveChannel = MakePageButton(this, QStringLiteral("btSaveChannel"), QString(),
                                   [this] { btSaveChannelMouseDown(); });
    btRecallChannel = MakePageButton(this, QStringLiteral("btRecallChannel"), QString(),
                                     [this] { btRecallChannelMouseDown(); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), QString(), [this] { btOkMouseDown(); });
    // These calls use the controls made above, so they have to come last.
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TChannelListFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Channels")));
    pnActiveChannel->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Active Channel")));
    pnMaximizeChannel->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Maximize Channel")));
    btSaveChannel->SetCaption(Translate(QStringLiteral("Save Channel")));
    btRecallChannel->SetCaption(Translate(QStringLiteral("Recall Channel")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TChannelListFrm::UpdateValues()
{
    // Without a main window the value panels keep the text they had. The view index counts from 0,
    // the page from 1.
    if (MainFrm) {
        pnActiveChannelValue->SetCaption(
            QStringLiteral(" %1").arg(MainFrm->GetActiveViewIndex() + 1));
        pnMaximizeChannelValue->SetCaption(OnOffText(MainFrm->IsViewMaximized()));
    }
    TBaseForm::UpdateValues();
}

void TChannelListFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int width = PageWidth(*this);
    resize(width, PageHeight(9));
    TopPanel->setGeometry(CellRect(1, width, 1, 1, 0).ToQRect());
    LayoutLabelValuePanels(pnActiveChannel, pnActiveChannelValue, CellRect(2, width, 1, 1, 0));
    LayoutLabelValuePanels(pnMaximizeChannel, pnMaximizeChannelValue, CellRect(3, width, 1, 1, 0));
    TLbButton *layouts[] = {bt1, bt2, bt22, bt3, bt4, bt44};
    for (int i = 0; i < 6; ++i) {
        // Three buttons per line, each two rows high: button 4 (bt4) starts in row 6, column 2,
        // and reaches down to the bottom of row 7.
        const int row = i < 3 ? 4 : 6;
        TRect r = CellRect(row, width, i % 3 + 1, 3, 0);
        r.Bottom = CellRect(row + 1, width, i % 3 + 1, 3, 0).Bottom;
        layouts[i]->setGeometry(r.ToQRect());
        // The glyph is square, 8 pixels smaller than the shorter side but at least 8: a 100 x 60
        // button gets 52, a 100 x 12 button gets 8.
        const int glyph = std::max(8, std::min(r.Right - r.Left, r.Bottom - r.Top) - 8);
        layouts[i]->SetGlyph(ChannelLayoutGlyph(i, glyph));
    }
    btSaveChannel->setGeometry(CellRect(8, width, 1, 2, 0).ToQRect());
    btRecallChannel->setGeometry(CellRect(8, width, 2, 2, 0).ToQRect());
    btOk->setGeometry(CellRect(9, width, 1, 1, 0).ToQRect());
}

void TChannelListFrm::FormKeyDown(int &key, TShiftState)
{
    CloseOnEnterOrEscape(*this, key);
}

void TChannelListFrm::pnActiveChannelMouseDown()
{
    if (!MainFrm || !MainFrm->IsCreated())
        return;
    // At least 1, because a channel count of 0 would make the modulo below divide by zero. With
    // three channels, index 2 wraps to 0.
    const int shown = std::max(1, MainFrm->GetChannelCount());
    MainFrm->SetActiveView((MainFrm->GetActiveViewIndex() + 1) % shown);
    UpdateValues();
}

void TChannelListFrm::pnMaximizeChannelMouseDown()
{
    if (!MainFrm || !MainFrm->IsCreated())
        return;
    MainFrm->SetViewMaximized(!MainFrm->IsViewMaximized());
    UpdateValues();
}

void TChannelListFrm::btLayoutMouseDown(int layout)
{
    if (!MainFrm || !MainFrm->IsCreated())
        return;
    MainFrm->SetChannelLayout(layout);
    UpdateValues();
}

void TChannelListFrm::btSaveChannelMouseDown()
{
    // Declared before the dialog, so it is destroyed after it: the page stays aside until the
    // dialog is completely gone.
    TPageAside aside(this, true);
    TSaveChannelFrm dialog(parentWidget());
    dialog.ShowModal();
}

void TChannelListFrm::btRecallChannelMouseDown()
{
    TPageAside aside(this, true);
    TRecallChannelFrm dialog(parentWidget());
    dialog.ShowModal();
}
