// The pick lists on the running program: each opens on the row of the value
// in force, Ok, a double click and Enter write the row's value and close
// with 1, Cancel, Escape and Ctrl+Break write nothing and close with 2; the
// scroll bar and the list drag; a list opened from the channel window or the
// top bar goes, unwritten, when the main window takes the activation.

#include "ProgramFixture.h"

#include "CalibratorDM.h"
#include "DataMathListUnit.h"
#include "DeviceDM.h"
#include "DigitalKeyboardUnit.h"
#include "Ecalunit.h"
#include "FormatListUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "MainHooks.h"
#include "MeasModeListUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "OrientListUnit.h"
#include "Panel.h"
#include "PickListBase.h"
#include "PickLists.h"
#include "PointsListUnit.h"
#include "RangeViewFrame.h"
#include "ResponseTypeUnit.h"
#include "StateListUnit.h"
#include "SubClsListUnit.h"
#include "SweepTypeListUnit.h"
#include "TraceDisplayListUnit.h"
#include "ViewPropertiesDM.h"
#include "emiSGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>

namespace
{

// Builds pick lists, ends each in a scripted way and compares the code it returned and the value
// in the program with what was expected. Cases() ties a class name to a setter, a reader and the
// expected rows and values; Open creates the list by that name and Choose runs it through the
// modal-run handler, so no real modal loop waits. A list picks its row when it is created, so the
// value in force and the model have to be set first. Device is shared by the tests, and those that
// change ModelIndex put it back at the end.
QStringList Rows(const TPickListFrm &list)
{
    QStringList rows;
    for (int i = 0; i < list.sgList->RowCount(); ++i)
        rows << list.sgList->Cell(0, i);
    return rows;
}

// The first three write the row and end with 1, the last three end with 2. The traces print the
// number of the act, so "act 4" is Escape.
enum class Act { Apply, DblClick, Enter, Cancel, Escape, Break };

// Rows and values are kept apart because they need not agree: in TDataMathListFrm the value 2 sits
// on row 3, and row 1 writes 0.
struct TListCase {
    const char *Name;
    std::function<void()> Prepare; // the value in force
    int OpenRow;                   // the row selected on opening
    int ChooseRow;
    // Reads the program's present value at each call, so the same function serves before and after
    // the choice.
    std::function<int()> Read;
    // Has to differ from After, or a list that wrote on Cancel, or did not write on Ok, would go
    // unnoticed.
    int Before; // the value before the choice
    int After;  // the value Ok writes
};

// Runs the list modally with one scripted ending and returns its modal result. The handler is
// called in place of the dialog's own loop, performs the act and hands back the code that the act
// left in the dialog.
int Choose(TPickListFrm &list, int row, Act act)
{
    // The row is moved for the cancelling acts too, which shows that a selection alone writes
    // nothing.
    list.sgList->SetRow(row);
    SetModalRunHandler([&list, act](QDialog &dialog) {
        switch (act) {
        case Act::Apply:
            list.btApplyMouseDown();
            break;
        case Act::DblClick:
            list.sgListDblClick();
            break;
        case Act::Enter:
            PressKey(&list, Qt::Key_Return);
            break;
        case Act::Cancel:
            list.btCancelMouseDown();
            break;
        case Act::Escape:
            PressKey(&list, Qt::Key_Escape);
            break;
        case Act::Break:
            PressKey(&list, Qt::Key_Cancel);
            break;
        }
        return dialog.result();
    });
    const int result = list.ShowModal();
    // The handler holds a reference to list, so it is removed before returning; otherwise a later
    // dialog would run it on a list that may be gone.
    SetModalRunHandler({});
    return result;
}

class PickList : public TProgramTest
{
protected:
    // Asks the form at each call instead of keeping a reference, so it follows the measurement
    // that is active at that moment.
    TMeasurement &Trace() { return *Form->GetActiveMeasurement(); }

    // Gives the trace a compatible memory. Without one the data math stays OFF and the display
    // list shows only two rows. The sweeps are awaited first so that there is data to copy. A
    // failed ASSERT leaves only this method, not the test that called it.
    void AddMemory()
    {
        ASSERT_TRUE(WaitForSweeps());
        Trace().Memories->DataToMemory();
        ASSERT_GT(Trace().Memories->Count(), 0);
        ASSERT_TRUE(Trace().HasCompatibleMemory());
    }

    // The lists opened by class name, each with a value in force, the row
    // to choose and the value that row writes.
    std::vector<TListCase> Cases()
    {
        // The explicit reference return types matter: with a plain auto return the lambdas would
        // try to return copies, and the setters would not reach the program's own objects.
        auto t = [this]() -> TMeasurement & { return Trace(); };
        auto r = [this]() -> TRange & { return *Form->GetActiveRange(); };
        // Each entry gives name, preparation, row on opening, row to choose, reader, value before
        // and value after. TTriggerSourceListFrm opens on row 1 for source 2 because there is no
        // External row between Internal and Bus here. TPointsListFrm runs downwards: 1601 is on
        // row 1 and 401 on row 3.
        return {
            {"TAllignListFrm", [this] { Form->GetActiveView()->SetMarkerAlign(0); }, 0, 2,
             [this] { return Form->GetActiveView()->MarkerAlign(); }, 0, 2},
            {"TConversionListFrm", [=] { t().SetConversionType(2); }, 2, 3,
             [=] { return t().ConversionType; }, 2, 3},
            {"TDataMathListFrm", [=] { t().SetDataMath(2); }, 3, 1,
             [=] { return t().GetDataMath(); }, 2, 0},
            {"TFormatListFrm", [=] { t().SetFormat(17); }, 16, 13, [=] { return t().TraceFormat; },
             17, 13},
            {"THoldTypeListFrm", [=] { t().SetHoldType(2); }, 2, 1, [=] { return t().HoldType; }, 2,
             1},
            {"TMethodListFrm", [] { Calibrator->SetAutoExtensionMethod(2); }, 2, 1,
             [] { return static_cast<int>(Calibrator->AutoExtMethod); }, 2, 1},
            {"TMetricListFrm", [=] { t().SetMetricSystem(1); }, 1, 2,
             [=] { return t().MetricSystem; }, 1, 2},
            {"TTraceDisplayListFrm", [=] { t().SetTraceDisplay(2); }, 2, 1,
             [=] { return t().TraceDisplay; }, 2, 1},
            {"TWindowListFrm", [=] { t().SetWindowType(2); }, 2, 0,
             [=] { return t().GetWindowType(); }, 2, 0},
            {"TSaveTypeListFrm", [this] { Form->SetSaveType(3); }, 3, 0,
             [this] { return Form->SaveType; }, 3, 0},
            {"TTouchStoneListFrm", [this] { Form->SetTouchstoneFormat(2); }, 2, 1,
             [this] { return Form->TouchFormat; }, 2, 1},
            {"TUnitListFrm", [this] { Form->SetTouchstoneUnit(3); }, 3, 2,
             [this] { return Form->TouchUnit; }, 3, 2},
            {"TPrintColorListFrm", [this] { Form->PrintColor = 1; }, 1, 2,
             [this] { return Form->PrintColor; }, 1, 2},
            {"TLoadTouchstoneToFrm", [this] { Form->TouchstoneRecallTarget = 2; }, 2, 1,
             [this] { return Form->TouchstoneRecallTarget; }, 2, 1},
            {"TTriggerListFrm", [this] { Scanner->SetTriggerMode(0); }, 0, 2,
             [this] { return static_cast<int>(Scanner->TriggerMode); }, 0, 2},
            {"TTriggerSourceListFrm", [this] { Scanner->SetTriggerSource(2); }, 1, 0,
             [this] { return static_cast<int>(Scanner->TriggerSource); }, 2, 0},
            {"TIFBWListFrm", [=] { r().SetIFBandwidth(300); }, 5, 2,
             [=] { return static_cast<int>(r().CommonIFBW); }, 300, 10000},
            {"TPointsListFrm", [=] { r().SetPointCount(1601); }, 1, 3,
             [=] { return static_cast<int>(r().NPoints); }, 1601, 401},
            {"TSweepTypeListFrm", [=] { r().SetSweepType(1); }, 1, 0,
             [=] { return static_cast<int>(r().SweepMode); }, 1, 0},
        };
    }

    // The caller owns the list. An unknown name is recorded as a failure but still returns null,
    // so a caller that would go on must check it.
    std::unique_ptr<TPickListFrm> Open(const char *name)
    {
        std::unique_ptr<TPickListFrm> list(CreatePickList(QString::fromLatin1(name), Form));
        EXPECT_NE(list, nullptr) << name;
        return list;
    }
};

TEST_F(PickList, EveryRowOpensSelectedAndOnlyOkWrites)
{
    AddMemory();
    const Act acts[] = {Act::Apply,  Act::DblClick, Act::Enter,
                        Act::Cancel, Act::Escape,   Act::Break};
    for (const TListCase &c : Cases()) {
        // Enter does nothing in the lists without a key handler.
        const bool keys = std::string(c.Name) != "TPrintColorListFrm" &&
                          std::string(c.Name) != "TLoadTouchstoneToFrm";
        // Only Enter and Break are left out for these two lists; Escape is still pressed and must
        // end them with 2.
        for (Act act : acts) {
            if (!keys && (act == Act::Enter || act == Act::Break))
                continue;
            SCOPED_TRACE(std::string(c.Name) + " act " + std::to_string(static_cast<int>(act)));
            // Repeated for every act, since an accepted one leaves After in force and the check on
            // the next line would then fail.
            c.Prepare();
            // Shows that the setter took the value as it is; had it been changed or refused, the
            // rows expected below would mean nothing.
            ASSERT_EQ(c.Read(), c.Before);
            auto list = Open(c.Name);
            ASSERT_TRUE(list);
            EXPECT_EQ(list->SelectedIndex(), c.OpenRow);
            const bool ok = act == Act::Apply || act == Act::DblClick || act == Act::Enter;
            EXPECT_EQ(Choose(*list, c.ChooseRow, act), ok ? 1 : 2);
            // The list's return code alone is not enough: the value itself must have moved, or
            // stayed, to match.
            EXPECT_EQ(c.Read(), ok ? c.After : c.Before);
        }
    }
}

// Every row of every list writes its own value, read back the same way.
TEST_F(PickList, EveryRowWritesItsValue)
{
    // Needed for the data math and display lists, whose rows can only be written and read back
    // with a memory present.
    AddMemory();
    for (const TListCase &c : Cases()) {
        // Their setters clamp or refuse some rows on this model.
        if (std::string(c.Name) == "TPointsListFrm" || std::string(c.Name) == "TSweepTypeListFrm" ||
            std::string(c.Name) == "TAllignListFrm")
            continue;
        // This list is opened only to copy its rows; the copy stays valid after the list is
        // deleted.
        auto probe = Open(c.Name);
        const QVector<TPickRow> rows = probe->Rows();
        probe.reset();
        for (int i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(std::string(c.Name) + " row " + std::to_string(i));
            // A new list for each row, because a choice closes the one it was made in.
            auto list = Open(c.Name);
            EXPECT_EQ(Choose(*list, i, Act::Apply), 1);
            EXPECT_EQ(c.Read(), rows[i].Value);
            // The way back: with the row's value now in force, a new list must select that same
            // row. Two rows with one value would fail here.
            auto again = Open(c.Name);
            EXPECT_EQ(again->SelectedIndex(), i);
        }
    }
}

// AddMemory is left out on purpose, so the trace has no memory in the first two parts.
TEST_F(PickList, ValuesWithoutRowOrMemory)
{
    // No compatible memory: data math reads OFF and stays OFF.
    auto math = Open("TDataMathListFrm");
    EXPECT_EQ(math->SelectedIndex(), 0);
    // The list still ends with 1 as for any accepted row; only the value read back tells that the
    // choice had no effect.
    EXPECT_EQ(Choose(*math, 2, Act::Apply), 1);
    EXPECT_EQ(Trace().GetDataMath(), 4);

    // Without memory the display list has two rows and OFF writes 3.
    auto display = Open("TTraceDisplayListFrm");
    EXPECT_EQ(Rows(*display),
              (QStringList{Translate(QStringLiteral("Data")), Translate(QStringLiteral("OFF"))}));
    // Row 1 is OFF and writes 3 here, while with a memory row 1 writes 1, as in Cases(). The row
    // number therefore cannot stand for the value.
    EXPECT_EQ(Choose(*display, 1, Act::Apply), 1);
    EXPECT_EQ(Trace().TraceDisplay, 3);

    // A user Kaiser window opens on "Minimum"; Cancel keeps it, Ok sets it.
    Trace().SetBeta(3.3);
    auto window = Open("TWindowListFrm");
    EXPECT_EQ(window->SelectedIndex(), 0);
    // Cancel must keep the window type at 3, although the list shows row 0, whose value is 0.
    EXPECT_EQ(Choose(*window, 0, Act::Cancel), 2);
    EXPECT_EQ(Trace().GetWindowType(), 3);
    window = Open("TWindowListFrm");
    // Applies the row that is already selected: Ok without touching the list still replaces the
    // user window.
    EXPECT_EQ(Choose(*window, window->SelectedIndex(), Act::Apply), 1);
    EXPECT_EQ(Trace().GetWindowType(), 0);

    // Format 16 has no row: the first row stays selected.
    Trace().TraceFormat = 16;
    // TraceFormat was assigned directly, not through SetFormat, to put a value in force that the
    // list does not offer.
    auto format = Open("TFormatListFrm");
    EXPECT_EQ(format->SelectedIndex(), 0);
    // Seventeen rows with 16 left out put the value 17 on row 16, the last one, the same row that
    // Cases() expects for it.
    EXPECT_EQ(format->sgList->RowCount(), 17);
    EXPECT_EQ(format->sgList->Cell(0, 16), Translate(QStringLiteral("Cable Loss")));
}

TEST_F(PickList, ScrollThumbAndListDrag)
{
    auto list = Open("TFormatListFrm");
    list->show();
    // The thumb counts as visible only after the list is shown, and the positions read below need
    // the shown layout.
    ASSERT_TRUE(list->VScrollShape->isVisible());
    const QRect grid = list->sgList->geometry();
    EXPECT_LE(grid.right(), list->VScrollBar->geometry().left());
    EXPECT_EQ(list->sgList->TopRow(), 0);

    // The first move jumps the thumb's top to the pointer, then it follows.
    const int thumbTop = list->VScrollShape->y();
    list->VScrollShapeMouseDown(5);
    // The pointer is given relative to the thumb. Pressed at 5 and moved to 20, the thumb goes
    // down by 20, not by 15.
    list->VScrollShapeMouseMove(20);
    EXPECT_EQ(list->VScrollShape->y(), thumbTop + 20);
    // A move past the end is ignored, not cut to the end of the track, so the thumb keeps its last
    // position.
    list->VScrollShapeMouseMove(1000);
    EXPECT_EQ(list->VScrollShape->y(), thumbTop + 20) << "beyond the track the thumb stays";
    // The lowest position used for the thumb's top. With a grid at y 40, 300 high and a gap of 6,
    // it is 40 + 300 - 18 + 1 = 323.
    const int trackEnd = grid.y() + grid.height() - 3 * ViewProperties->Gap + 1;
    // The thumb's own position is subtracted because the move is relative to it.
    list->VScrollShapeMouseMove(trackEnd - list->VScrollShape->y());
    list->VScrollShapeMouseUp();
    // The end of the track means the last full page: with 17 rows and, say, 7 visible, the top row
    // is 10.
    EXPECT_EQ(list->sgList->TopRow(), list->sgList->RowCount() - list->sgList->VisibleRowCount());

    // Dragging the list by more than 10 pixels scrolls one row per step.
    list->sgList->SetTopRow(5);
    list->sgListMouseDown(10, 100);
    // Five pixels from the press at 100, within the threshold, so nothing scrolls.
    list->sgListMouseMove(10, 95);
    EXPECT_EQ(list->sgList->TopRow(), 5);
    // Eleven pixels from the press, so the list steps once; moving up lowers the top row from 5 to
    // 4.
    list->sgListMouseMove(10, 89);
    EXPECT_EQ(list->sgList->TopRow(), 4);
    // Back at the place of the press the list steps again. The distance is therefore counted from
    // the last step at 89, which gives 11; counted from the press it would be 0.
    list->sgListMouseMove(10, 100);
    EXPECT_EQ(list->sgList->TopRow(), 5);
    list->sgListMouseUp();
    // After the release even a move of 100 pixels scrolls nothing.
    list->sgListMouseMove(10, 200);
    EXPECT_EQ(list->sgList->TopRow(), 5);

    // The picture: the format list scrolled.
    list->sgList->SetRow(8);
    list->sgList->SetTopRow(6);
    // Sets the thumb to the rows just scrolled to, before the picture is taken.
    list->PlaceScrollBar();
    EXPECT_TRUE(list->grab().save(QStringLiteral(VORM_PICTURE_DIR "/PickListFormat.png")));
}

// Losing the keyboard alone leaves the list open; the user's press in the
// main window closes it, unwritten.
TEST_F(PickList, OpenedFromTheMainWindowGoesUnwrittenOnAPressThere)
{
    Form->show();
    // Opens the list without waiting for it, so it has to be found among the open pages by its
    // class name.
    Form->OpenPickList(TPickListKind::Format);
    auto pages = FindPages(QStringLiteral("TFormatListFrm"));
    ASSERT_EQ(pages.size(), 1);
    // The list deletes itself when it closes; the QPointer turns null then, where a plain pointer
    // would dangle.
    QPointer<TBaseForm> list = pages[0];
    ASSERT_TRUE(PumpUntil([&] { return list->isActiveWindow(); }, 5000));
    // Moves the selection off the value in force, so that a wrong write on closing would show in
    // TraceFormat.
    static_cast<TPickListFrm *>(list.data())->sgList->SetRow(3);
    Form->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return Form->isActiveWindow(); }, 5000));
    // A deferred delete happens only when its event is delivered. Delivering it here means that a
    // list wrongly closed by the change of activation would already be gone at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isVisible());
    // The press goes to the view inside the main window, not to the list, and it is what closes
    // the list.
    QTest::mousePress(Form->GetActiveView(), Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(list.isNull());
    // Still 0, although row 3 was selected when the list closed.
    EXPECT_EQ(Trace().TraceFormat, 0);

    // The top bar's "Data Math" key opens its list the same way.
    ASSERT_TRUE(PickListOpenHook);
    PickListOpenHook(QStringLiteral("TDataMathListFrm"));
    EXPECT_EQ(FindPages(QStringLiteral("TDataMathListFrm")).size(), 1);
}

TEST_F(PickList, IFBandwidthRowsFollowTheModel)
{
    const int saved = Device->ModelIndex;
    // Model index, number of rows and the first row in kHz. Model 2, for example, offers 8 rows
    // from 30 kHz down to 10 Hz.
    const struct {
        int Model;
        int Rows;
        int First;
    } models[] = {{2, 8, 30}, {5, 9, 100}, {12, 10, 300}};
    const QString kHz = QLatin1Char(' ') + Translate(QStringLiteral("kHz"));
    const QString Hz = QLatin1Char(' ') + Translate(QStringLiteral("Hz"));
    // Set once before the loop because 300 Hz has a row in all three models.
    Form->GetActiveRange()->SetIFBandwidth(300);
    for (const auto &m : models) {
        SCOPED_TRACE(m.Model);
        Device->ModelIndex = m.Model;
        auto list = Open("TIFBWListFrm");
        EXPECT_EQ(list->sgList->RowCount(), m.Rows);
        EXPECT_EQ(list->sgList->Cell(0, 0), QString::number(m.First) + kHz);
        EXPECT_EQ(list->sgList->Cell(0, m.Rows - 1), QStringLiteral("10") + Hz);
        // The unit is part of the check: model 12 also has a row of 300 kHz at the top, and that
        // one must not be selected.
        EXPECT_EQ(list->sgList->Cell(0, list->SelectedIndex()), QStringLiteral("300") + Hz);
        list->show();
        EXPECT_TRUE(list->VScrollShape->isVisible());
        if (m.Model == 12) {
            EXPECT_TRUE(list->grab().save(QStringLiteral(VORM_PICTURE_DIR "/PickListIFBW.png")));
        }
    }
    // The index belongs to the shared Device, so the other tests need the old one back.
    Device->ModelIndex = saved;
}

TEST_F(PickList, PointsOfferTheirRowsAndTheKeypad)
{
    TRange &range = *Form->GetActiveRange();
    // 201 has a row of its own and 1000 has none, yet both open on the row of 201. For 1000, Ok on
    // the untouched list therefore changes the count to 201.
    for (int n : {201, 1000}) {
        range.SetPointCount(n);
        auto list = Open("TPointsListFrm");
        EXPECT_EQ(list->sgList->Cell(0, list->SelectedIndex()), QStringLiteral("201")) << n;
        EXPECT_EQ(Choose(*list, list->SelectedIndex(), Act::Apply), 1);
        EXPECT_EQ(range.NPoints, 201);
    }
    // The keypad hands over a double, and its fraction is cut off, not rounded: 250.9 gives 250,
    // not 251.
    TPointsListFrm::SetPointsFromKeypad(250.9);
    EXPECT_EQ(range.NPoints, 250);
    EXPECT_EQ(TPointsListFrm::GetPointsForKeypad(), 250.0);

    // "More..." ends with the Cancel result, also when the keypad was
    // cancelled, and writes nothing itself.
    auto list = Open("TPointsListFrm");
    auto *points = static_cast<TPointsListFrm *>(list.get());
    int keypads = 0;
    // Entered twice, one call inside the other. The first call is for the list and presses
    // "More...", which runs the keypad and so calls the handler again; that inner call returns 2,
    // as a cancelled keypad would.
    SetModalRunHandler([&](QDialog &dialog) {
        if (qobject_cast<TDigitalKeyboardFrm *>(&dialog)) {
            ++keypads;
            // The list must count as busy for as long as its keypad is up.
            EXPECT_TRUE(points->Busy);
            return 2;
        }
        points->btMoreMouseDown();
        return dialog.result();
    });
    EXPECT_EQ(points->ShowModal(), 2);
    SetModalRunHandler({});
    EXPECT_EQ(keypads, 1);
    EXPECT_EQ(range.NPoints, 250);

    // Opened without waiting, the list outlives its keypad, then goes.
    QPointer<TPointsListFrm> modeless =
        static_cast<TPointsListFrm *>(CreatePickList(QStringLiteral("TPointsListFrm"), Form));
    // Shown with show(), so the handler below is called for the keypad alone. The pointer is not
    // put into a unique_ptr because this list has to go by itself after "More...".
    modeless->show();
    SetModalRunHandler([&](QDialog &) {
        // While the keypad runs, the list that opened it must be neither deleted nor marked for
        // release.
        EXPECT_FALSE(modeless.isNull());
        EXPECT_FALSE(modeless->IsReleased());
        return 2;
    });
    modeless->btMoreMouseDown();
    SetModalRunHandler({});
    // Either state will do: the list may be deleted at once or only marked as released and deleted
    // later.
    EXPECT_TRUE(modeless.isNull() || modeless->IsReleased());
}

TEST_F(PickList, SweepTypeAndReverseScan)
{
    TRange &range = *Form->GetActiveRange();
    for (int type : {3, 5}) {
        // Assigned directly to bring in values that the list does not offer; it then falls back to
        // row 0, and Ok writes that row's 0.
        range.SweepMode = type;
        auto list = Open("TSweepTypeListFrm");
        EXPECT_EQ(list->SelectedIndex(), 0) << type;
        EXPECT_EQ(Choose(*list, 0, Act::Apply), 1);
        EXPECT_EQ(range.SweepMode, 0);
    }
    // A known start, since each press of the switch turns the setting round.
    range.SetReverseSweep(false);
    auto list = Open("TSweepTypeListFrm");
    auto *sweep = static_cast<TSweepTypeListFrm *>(list.get());
    sweep->pnReverseScanMouseDown();
    EXPECT_TRUE(range.ReverseSweep);
    EXPECT_EQ(sweep->pnReverseScanValue->Caption(), QLatin1Char(' ') + CommonWord(cwON));
    sweep->pnReverseScanMouseDown();
    EXPECT_FALSE(range.ReverseSweep);
    EXPECT_EQ(sweep->pnReverseScanValue->Caption(), QLatin1Char(' ') + CommonWord(cwOFF));
    // Switched on once more, so that the Cancel that follows has a change it could wrongly undo.
    sweep->pnReverseScanMouseDown();
    EXPECT_EQ(Choose(*sweep, 1, Act::Cancel), 2);
    EXPECT_TRUE(range.ReverseSweep) << "the switch acts at once, Cancel keeps it";
}

TEST_F(PickList, MeasurementRowsFollowTheSwitchAndModel)
{
    const int saved = Device->ModelIndex;
    // The model is chosen before the list is created; with this one the list has one row, or four
    // with the full matrix.
    Device->ModelIndex = 2;
    Form->SetFullSMatrix(false);
    auto list = Open("TMeasModeListFrm");
    auto *meas = static_cast<TMeasModeListFrm *>(list.get());
    EXPECT_EQ(Rows(*meas), QStringList{QStringLiteral("S11")});
    // The height with one row, against which the grown list is measured.
    const int small = meas->height();
    meas->pnFullSMatrixValueMouseDown();
    EXPECT_TRUE(Form->FullSMatrix);
    EXPECT_EQ(Rows(*meas), (QStringList{QStringLiteral("S11"), QStringLiteral("S21"),
                                        QStringLiteral("S12"), QStringLiteral("S22")}));
    // Four rows in place of one make the list three buttons higher: with a ButtonHeight of 40 it
    // grows by 120.
    EXPECT_EQ(meas->height(), small + 3 * ViewProperties->ButtonHeight);
    // Switched from elsewhere, an open list refreshes at once.
    Form->SetFullSMatrix(false);
    EXPECT_EQ(meas->sgList->RowCount(), 1);
    // Deletes the list before the model changes; meas points into it and must not be used from
    // here on.
    list.reset();

    // A trace measuring S22 opens on S11; the absolute rows write 2 and 6.
    Device->ModelIndex = 5;
    Form->SetFullSMatrix(true);
    Trace().SetMeasMode(8);
    // The row is not the code: row 3 writes 8, and rows 4 and 5 write 2 and 6.
    const struct {
        int Row;
        int Code;
    } rows[] = {{0, 0}, {3, 8}, {4, 2}, {5, 6}};
    for (const auto &r : rows) {
        auto six = Open("TMeasModeListFrm");
        EXPECT_EQ(six->sgList->RowCount(), 6);
        // Holds in every round, whatever code the round before wrote: the list opens on row 0 for
        // 8, 0, 8 and 2 in turn.
        EXPECT_EQ(six->SelectedIndex(), 0);
        if (r.Row == 5) {
            six->show();
            EXPECT_TRUE(
                six->grab().save(QStringLiteral(VORM_PICTURE_DIR "/PickListMeasurement.png")));
        }
        EXPECT_EQ(Choose(*six, r.Row, Act::DblClick), 1);
        EXPECT_EQ(Trace().MeasMode, r.Code) << r.Row;
    }
    Device->ModelIndex = saved;
}

// A converter with two Short candidates, the second chosen, and no Load.
class TFakeCandidates : public TSubClassCandidates
{
public:
    // Any kind other than 1 is empty, and Chosen then answers -1 for it.
    int CandidateCount(int kind) const override { return kind == 1 ? 2 : 0; }
    QString SubClassName(int kind, int index) const override
    {
        // Kind and index both go into the text, so kind 1 with index 0 reads "SC1-0" and a mix-up
        // of the two would show.
        return QStringLiteral("SC%1-%2").arg(kind).arg(index);
    }
    int Chosen(int kind) const override { return kind == 1 ? Short : -1; }
    // Only records the call. Chosen keeps its answer, so a test sees exactly what the list asked
    // for.
    void Select(int kind, int index) override { Selected.push_back({kind, index}); }
    int Short = 1;
    std::vector<std::pair<int, int>> Selected;
};

TEST_F(PickList, SubClassRowsAreTheConvertersCandidates)
{
    TFakeCandidates converter;
    // The list holds a pointer to the converter, which is declared first and so is destroyed after
    // it.
    TSubClsListFrm list(Form, 1, &converter);
    EXPECT_EQ(Rows(list), (QStringList{QStringLiteral("SC1-0"), QStringLiteral("SC1-1")}));
    EXPECT_EQ(list.SelectedIndex(), 1);
    // The same list is run twice. Escape must leave the record empty, so the one entry found
    // afterwards can only come from Enter.
    EXPECT_EQ(Choose(list, 0, Act::Escape), 2);
    EXPECT_TRUE(converter.Selected.empty());
    EXPECT_EQ(Choose(list, 0, Act::Enter), 1);
    EXPECT_EQ(converter.Selected, (std::vector<std::pair<int, int>>{{1, 0}}));
}

TEST_F(PickList, ValuePointerListsAndTriggerSourceLock)
{
    // These lists read and write an int of the caller through a pointer, so the variable must live
    // as long as the list. Here row and value agree: 9 opens on row 9, and row 20 writes 20.
    int state = 9;
    TStateListFrm states(Form, &state);
    EXPECT_EQ(states.sgList->RowCount(), 26);
    EXPECT_EQ(states.sgList->VisibleRowCount(), 7);
    EXPECT_EQ(states.SelectedIndex(), 9);
    EXPECT_EQ(Choose(states, 20, Act::Apply), 1);
    EXPECT_EQ(state, 20);

    int orient = 1;
    TOrientListFrm orientation(Form, &orient);
    EXPECT_EQ(orientation.sgList->RowCount(), 3) << "two ports without a module";
    EXPECT_EQ(Choose(orientation, 2, Act::Escape), 2);
    EXPECT_EQ(orient, 1);

    int bad = 3;
    // A value outside the rows is refused by the constructor, unlike the lists above that fall
    // back to their first row.
    EXPECT_THROW(TResponseTypeFrm(Form, &bad), std::out_of_range);

    // A model with external trigger: three rows.
    const int saved = Device->ModelIndex;
    // With this model External comes between Internal and Bus, which moves Bus from row 1 to row
    // 2.
    Device->ModelIndex = 5;
    auto sources = Open("TTriggerSourceListFrm");
    EXPECT_EQ(sources->sgList->RowCount(), 3);
    EXPECT_EQ(sources->sgList->Cell(0, 1), Translate(QStringLiteral("External")));
    Device->ModelIndex = saved;
}

// The trigger output holding a shared connector locks the sources that
// would need it; the locked row is marked and choosing it changes nothing.
TEST_F(PickList, TriggerSourceRowsFollowTheModelAndTheTriggerOutput)
{
    const int saved = Device->ModelIndex;
    const struct {
        int Model;
        int Source; // in force before opening
        bool Out;   // trigger output on
        // The texts are untranslated here; the loop translates them and adds the lock mark where
        // the flag is set.
        std::vector<std::pair<const char *, bool>> Rows; // text, locked
        int Row;
        // The source after the choice. It equals Source where the chosen row is locked.
        int After;
    } cases[] = {
        // No external trigger input: Internal and Bus only, Bus writes 2.
        {2, TriggerInt, false, {{"Internal", false}, {"Bus", false}}, 1, TriggerBus},
        {2, TriggerBus, false, {{"Internal", false}, {"Bus", false}}, 0, TriggerInt},
        // No shared connector: nothing locked.
        {5, TriggerInt, true, {{"Internal", false}, {"External", false}, {"Bus", false}}, 1,
         TriggerExt},
        // All connectors shared: neither entering nor leaving External.
        {6, TriggerInt, true, {{"Internal", false}, {"External", true}, {"Bus", false}}, 1,
         TriggerInt},
        {6, TriggerExt, true, {{"Internal", true}, {"External", false}, {"Bus", true}}, 2,
         TriggerExt},
        // The output off: no lock on the same model.
        {6, TriggerInt, false, {{"Internal", false}, {"External", false}, {"Bus", false}}, 1,
         TriggerExt},
        // Some connectors shared: only entering External is locked.
        {12, TriggerInt, true, {{"Internal", false}, {"External", true}, {"Bus", false}}, 2,
         TriggerBus},
    };
    const QString locked = Translate(QStringLiteral(" [locked]"));
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.Model) + " source " + std::to_string(c.Source));
        Device->ModelIndex = c.Model;
        // The output is switched off first, as it may still be on from the case before and would
        // lock sources. The source is set next and the output last, so a case can start in
        // External with the output on.
        Scanner->SetTriggerOutEnable(false);
        Scanner->SetTriggerSource(c.Source);
        Scanner->SetTriggerOutEnable(c.Out);
        // Both settings are read back, because a refused one would make the case test another
        // state than its row says.
        ASSERT_EQ(Scanner->TriggerSource, c.Source);
        ASSERT_EQ(Scanner->TriggerOutEnable, c.Out);

        auto list = Open("TTriggerSourceListFrm");
        QStringList expected;
        for (const auto &row : c.Rows) {
            QString text = Translate(QString::fromLatin1(row.first));
            if (row.second) {
                text += locked;
            }
            expected << text;
        }
        EXPECT_EQ(Rows(*list), expected);
        EXPECT_EQ(list->sgList->VisibleRowCount(), expected.size());
        if (c.Model == 6 && c.Source == TriggerInt && c.Out) {
            list->show();
            EXPECT_TRUE(
                list->grab().save(QStringLiteral(VORM_PICTURE_DIR "/PickListTriggerSource.png")));
        }
        // Choosing a locked row still ends with 1, like any other row. In the first case of model
        // 6, row 1 is locked and the source stays Internal.
        EXPECT_EQ(Choose(*list, c.Row, Act::DblClick), 1);
        EXPECT_EQ(Scanner->TriggerSource, c.After);
    }
    Device->ModelIndex = saved;
}

// "Port C" and "Port D" come with a four-port calibration module only.
TEST_F(PickList, OrientationRowsFollowTheModulePorts)
{
    const QStringList two = {Translate(QStringLiteral("AUTO")), Translate(QStringLiteral("Port A")),
                             Translate(QStringLiteral("Port B"))};
    const QStringList four =
        two + QStringList{Translate(QStringLiteral("Port C")), Translate(QStringLiteral("Port D"))};
    // Rows is a reference to one of the two lists above, which must therefore be declared before
    // this table.
    const struct {
        int Code;
        const QStringList &Rows;
    } modules[] = {{0, two}, {4, four}, {9, four}, {3, two}};
    for (const auto &m : modules) {
        SCOPED_TRACE(m.Code);
        ECal->SetRemoteModel(m.Code, 500);
        // The rows depend on the module's code, so the test first makes sure that the code was
        // taken over.
        ASSERT_EQ(ECal->ModelCode(), m.Code);
        // The last row, which is also its value: 3 rows give 2 for Port B, 5 rows give 4 for Port
        // D.
        int orient = static_cast<int>(m.Rows.size()) - 1;
        TOrientListFrm list(Form, &orient);
        EXPECT_EQ(Rows(list), m.Rows);
        // All rows fit at once, with three as with five.
        EXPECT_EQ(list.sgList->VisibleRowCount(), m.Rows.size());
        EXPECT_EQ(list.SelectedIndex(), orient);
        if (m.Code == 4) {
            list.show();
            EXPECT_TRUE(list.grab().save(QStringLiteral(VORM_PICTURE_DIR "/PickListOrient.png")));
        }
        EXPECT_EQ(Choose(list, 1, Act::Apply), 1);
        EXPECT_EQ(orient, 1);
        // A two-port module has no row for port D.
        if (m.Rows.size() == 3) {
            // The highest value with three rows is 2, so 4 has no row and the constructor must
            // throw instead of choosing another port.
            int portD = 4;
            EXPECT_THROW(TOrientListFrm(Form, &portD), std::out_of_range);
        }
    }
}

} // namespace
