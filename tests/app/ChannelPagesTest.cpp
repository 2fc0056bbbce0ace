// The channel memories A-D and the Channels page with its save and recall
// dialogs, on the running program.

#include "PageFixture.h"

#include "../calibration/CalibrFilling.h"
#include "ChannelListUnit.h"
#include "ChannelStoreDM.h"
#include "FastIni.h"
#include "LbButton.h"
#include "MeasureList.h"
#include "PageControls.h"
#include "Panel.h"
#include "RecallChannelUnit.h"
#include "RightPanelFrame.h"
#include "SaveChannelUnit.h"

#include <QPointer>
#include <QTimer>

namespace
{
// The dialog test compares these with the indicator panels' Color(). They must match what the save
// and recall dialogs assign, so a change of colour there has to be made here too.
constexpr TColor Filled = 0x80FF80;
constexpr TColor Empty = 0xC0C0C0;
} // namespace

// Starts each test with four shown channels, so views 0 to 3 can serve as source and target. A
// fatal failure in SetUp makes GoogleTest skip the test body, which is why the tests use
// ChannelStore without checking it again.
class ChannelPages : public TPageTest
{
protected:
    void SetUp() override
    {
        // The base must run first, because Form and ChannelStore are used right after it.
        TPageTest::SetUp();
        ASSERT_NE(ChannelStore, nullptr);
        Form->SetChannelLayout(4);
        ASSERT_EQ(Form->GetChannelCount(), 4);
    }

    // Channel 1 with its own stimulus, three traces and a calibration.
    TRangeView *PrepareChannelOne()
    {
        // These values differ from what the tests put on the receiving channels (10 to 20, one
        // trace, no calibration), so a copied setting can't be mistaken for one that was already
        // there. The 7 given to Fill is the count by which the recall test recognises the
        // calibration.
        TRangeView *one = Form->GetView(0);
        one->GetRange()->SetStartFrequency(123);
        one->GetRange()->SetStopFrequency(456);
        one->SetTraceCount(3);
        Fill(*one->GetCalibration(), 7, 0);
        return one;
    }
};

TEST_F(ChannelPages, RecallGivesAnotherChannelTheStimulusTracesAndCalibrationBySaveType)
{
    TRangeView *one = PrepareChannelOne();
    TRangeView *three = Form->GetView(2);
    for (int saveType = 0; saveType <= 3; ++saveType) {
        SCOPED_TRACE(saveType);
        // The target is put back on each pass. Otherwise the calibration recalled with type 1
        // would still be there for type 2, which must bring none.
        three->GetRange()->SetStartFrequency(10);
        three->GetRange()->SetStopFrequency(20);
        three->SetTraceCount(1);
        three->GetCalibration()->CalRange.reset();
        // Saved under an upper case letter and recalled under the lower case one, so both
        // spellings have to reach slot 1.
        ChannelStore->SaveByName(QStringLiteral("B"), one, saveType);
        ChannelStore->RecallByName(QStringLiteral("b"), three);
        EXPECT_DOUBLE_EQ(three->GetRange()->MinFrequency, 123);
        EXPECT_DOUBLE_EQ(three->GetRange()->MaxFrequency, 456);
        EXPECT_EQ(three->MeasureList->Count(), 3);
        const TCalibr &cal = *three->GetCalibration();
        // The pointer is tested before Count() because a channel without calibration has none to
        // ask. Types 1 and 3 must give true, types 0 and 2 false.
        EXPECT_EQ(cal.CalRange && cal.CalRange->Count() == 7, saveType == 1 || saveType == 3);
        // The slot stays filled after a recall.
        EXPECT_TRUE(ChannelStore->IsFilled(1));
    }
}

TEST_F(ChannelPages, SecondSaveReplacesTheWholeSlot)
{
    TRangeView *one = PrepareChannelOne();
    const QString section = QStringLiteral("Channel");
    ChannelStore->Save(2, one, 3);
    // Finding CalData after the type 3 save gives its absence after the type 0 save a meaning; a
    // misspelt key would stop the test here.
    ASSERT_TRUE(ChannelStore->Slot(2)->ValueExists(section, QStringLiteral("CalData")));
    ChannelStore->Save(2, one, 0);
    EXPECT_FALSE(ChannelStore->Slot(2)->ValueExists(section, QStringLiteral("CalData")));
    // The default of -1 tells a missing SaveType from a stored 0.
    EXPECT_EQ(ChannelStore->Slot(2)->ReadInteger(section, QStringLiteral("SaveType"), -1), 0);

    // Recalled with type 0, the slot brings no calibration along.
    Form->GetView(1)->GetCalibration()->CalRange.reset();
    ChannelStore->Recall(2, Form->GetView(1));
    EXPECT_FALSE(Form->GetView(1)->GetCalibration()->CalRange);
}

TEST_F(ChannelPages, SlotNamesAndIndexes)
{
    struct TCase {
        const char *Name;
        int Slot;
    };
    // Only a single letter from A to D, in either case, names a slot. An empty, longer or
    // space-led name gives -1 and is not trimmed or cut to fit.
    for (const TCase &c : {TCase{"a", 0}, TCase{"A", 0}, TCase{"c", 2}, TCase{"D", 3},
                           TCase{"E", -1}, TCase{"", -1}, TCase{"AB", -1}, TCase{" A", -1}})
        EXPECT_EQ(TChannelStore::SlotOfName(QLatin1String(c.Name)), c.Slot) << c.Name;

    TRangeView *one = Form->GetView(0);
    // An unknown name is dropped, unlike an out-of-range index, which is clamped: below, 9 goes to
    // slot 3 and -3 to slot 0.
    ChannelStore->SaveByName(QStringLiteral("E"), one, 0);
    EXPECT_FALSE(ChannelStore->AnyFilled());
    // Out-of-range indexes land on the nearest slot.
    ChannelStore->Save(9, one, 0);
    ChannelStore->Save(-3, one, 0);
    EXPECT_TRUE(ChannelStore->IsFilled(3));
    EXPECT_TRUE(ChannelStore->IsFilled(0));
    EXPECT_FALSE(ChannelStore->IsFilled(1));
    // An empty slot recalls nothing.
    Form->GetView(1)->GetRange()->SetStartFrequency(77);
    ChannelStore->Recall(1, Form->GetView(1));
    EXPECT_DOUBLE_EQ(Form->GetView(1)->GetRange()->MinFrequency, 77);
    ChannelStore->Clear();
    EXPECT_FALSE(ChannelStore->AnyFilled());
}

TEST_F(ChannelPages, DialogsFollowTheSlotsThroughTheChangeEvent)
{
    TSaveChannelFrm save(Form);
    TRecallChannelFrm recall(Form);
    save.show();
    recall.show();
    EXPECT_FALSE(save.btClearStates->Enabled());
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(recall.btState[i]->Enabled()) << i;
        EXPECT_EQ(save.pnState[i]->Color(), Empty) << i;
    }

    save.btStateMouseDown(1);
    // Painting restyles the page; the indicators keep their colours.
    save.grab();
    recall.grab();
    EXPECT_TRUE(save.btClearStates->Enabled());
    EXPECT_EQ(save.pnState[1]->Color(), Filled);
    // The open recall dialog was refreshed by the store's change event.
    EXPECT_TRUE(recall.btState[1]->Enabled());
    EXPECT_FALSE(recall.btState[0]->Enabled());
    EXPECT_EQ(recall.pnState[1]->Color(), Filled);

    // A recall key of an empty slot does nothing; a filled one loads.
    Form->SetActiveView(3);
    // 55 marks the active channel, so an unwanted load from empty slot 0 would show as a changed
    // start frequency.
    Form->GetView(3)->GetRange()->SetStartFrequency(55);
    recall.btStateMouseDown(0);
    EXPECT_DOUBLE_EQ(Form->GetView(3)->GetRange()->MinFrequency, 55);
    recall.btStateMouseDown(1);
    EXPECT_DOUBLE_EQ(Form->GetView(3)->GetRange()->MinFrequency,
                     Form->GetView(0)->GetRange()->MinFrequency);
    EXPECT_TRUE(recall.isVisible());

    save.btClearStatesMouseDown();
    EXPECT_FALSE(save.btClearStates->Enabled());
    EXPECT_FALSE(recall.btState[1]->Enabled());
    EXPECT_EQ(recall.pnState[1]->Color(), Empty);
}

TEST_F(ChannelPages, ChannelPageActsOnTheMainWindow)
{
    TChannelListFrm page(Form);
    page.show();
    // The active channel key cycles through the shown channels.
    Form->SetChannelLayout(3);
    Form->SetActiveView(0);
    // The page was shown under the four-channel layout, so it is refreshed after the layout and
    // active view change.
    page.UpdateValues();
    QStringList seen;
    for (int i = 0; i < 4; ++i) {
        page.pnActiveChannelMouseDown();
        seen << page.pnActiveChannelValue->Caption().trimmed();
    }
    // Captions count from 1. Starting on channel 1 of three, four presses give 2, 3, 1, 2, which
    // includes the wrap.
    EXPECT_EQ(seen, (QStringList{"2", "3", "1", "2"}));

    page.pnMaximizeChannelMouseDown();
    EXPECT_TRUE(Form->IsViewMaximized());
    EXPECT_EQ(page.pnMaximizeChannelValue->Caption(), OnOffText(true));
    page.pnMaximizeChannelMouseDown();
    EXPECT_FALSE(Form->IsViewMaximized());

    // The position in this array is the layout number, so the order of the keys matters: bt22
    // stands for layout 2 and bt44 for layout 5.
    TLbButton *keys[] = {page.bt1, page.bt2, page.bt22, page.bt3, page.bt4, page.bt44};
    // The form is on layout 3 here, and this order makes every press a real change, ending with 3
    // again.
    for (int layout : {5, 0, 2, 1, 4, 3}) {
        keys[layout]->OnMouseDown(keys[layout], TMouseButton::mbLeft, 0, 1, 1);
        EXPECT_EQ(Form->GetChannelLayout(), layout);
        EXPECT_EQ(Form->GetChannelCount(), TMainFrm::LayoutWindows(layout));
    }
}

TEST_F(ChannelPages, SoftKeyOpensThePageAndPictures)
{
    PressSoftKey(*Form->RightPanel(), 3);
    const QList<TBaseForm *> pages = FindPages(QStringLiteral("TChannelListFrm"));
    ASSERT_EQ(pages.size(), 1);
    Picture(*pages[0], "ChannelPage.png");
    pages[0]->CloseDialog(1);

    TRangeView *one = PrepareChannelOne();
    // Two slots filled and two left empty, so the pictures show both states of the keys and
    // indicators.
    ChannelStore->Save(0, one, 0);
    ChannelStore->Save(2, one, 3);
    TSaveChannelFrm save(Form);
    Picture(save, "SaveChannelDialog.png");
    TRecallChannelFrm recall(Form);
    Picture(recall, "RecallChannelDialog.png");
}

TEST_F(ChannelPages, SaveDialogStaysOpenAfterItsSaveTypeList)
{
    // Real modal runs: the dialog steps aside for the pick list and must
    // still be running when the list is closed.
    TSaveChannelFrm dialog(Form);
    QPointer<TSaveChannelFrm> guard(&dialog);
    bool listOpened = false;
    bool runningAfterList = false;
    // ShowModal blocks below, so the steps are queued beforehand and run inside its event loop.
    QTimer::singleShot(0, [&] {
        // Queued before the list is opened, since the press below returns only once the list has
        // closed. This timer fires while the list runs and closes it.
        QTimer::singleShot(20, [&] {
            const QList<TBaseForm *> lists = FindPages(QStringLiteral("TSaveTypeListFrm"));
            listOpened = lists.size() == 1 && !dialog.isVisible();
            for (TBaseForm *list : lists)
                list->CloseDialog(2);
        });
        dialog.pnSaveTypeMouseDown();
        // Started after the list is gone, this checks that the dialog is visible and modal again,
        // then presses Ok, which ends ShowModal with 1.
        QTimer::singleShot(20, [&] {
            if (!guard)
                return;
            runningAfterList = dialog.isVisible() && dialog.IsShownModal();
            dialog.btOkMouseDown();
        });
    });
    EXPECT_EQ(dialog.ShowModal(), 1);
    EXPECT_TRUE(listOpened);
    EXPECT_TRUE(runningAfterList);
}
