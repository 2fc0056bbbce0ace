/*
 * Shows the cable list in a scrolling grid and lets the user edit, save, recall, restore and
 * select cables. The shared Cables object holds the data and the grid is only a picture of it:
 * grid row n stands for cable n - 1, and UpdateValues writes the cells anew after a change. A
 * double click or a typed character leads to ActivateCell, which opens a keyboard or keypad and
 * writes the result into Cables. Dialogs run through RunFromPage, whose result has to be checked
 * before the page is touched again. Select copies the chosen cable into the active channel window.
 */
#include "CableEditUnit.h"

#include "CablesDM.h"
#include "DialogStyle.h"
#include "DigitalKeyboardUnit.h"
#include "FileQuestions.h"
#include "GridEditSupport.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "Numbers.h"
#include "PageControls.h"
#include "PageLayout.h"
#include "PageRows.h"
#include "PageSupport.h"
#include "Panel.h"
#include "PickListBase.h"
#include "RangeViewFrame.h"
#include "ScrollingGrid.h"
#include "SettingsPageParts.h"
#include "UnitsDM.h"
#include "ViewPropertiesDM.h"
#include "VirtualKeyboardUnit.h"
#include "emiSGrid.h"

#include <QFileInfo>
#include <cmath>

namespace
{

constexpr int KindCable = 9;
// The order matters: UpdateValues and ArrangeControls loop over ranges of these columns, and
// ActivateCell indexes its editor table by the distance from ColVelocity.
enum : int { ColNumber = 0, ColType = 1, ColVelocity = 2, ColLoss = 3, ColFrequency = 4 };

// "##0.0###": at least one decimal, up to four.
QString FormatVelocity(double value)
{
    // A text without a decimal point gets one zero decimal, so "1" becomes "1.0" while "0.695"
    // stays as it is.
    QString text = FormatUpToDecimals(value, 4);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

TCableEditFrm::TCableEditFrm(QWidget *owner) : TBaseForm(owner)
{
    // FScroll owns the grid and the scroll bar parts; sgList, VScrollBar and VScrollShape are
    // plain pointers into it and are valid only as long as it lives. The five columns match the
    // column enum above.
    FScroll = std::make_unique<TScrollingGrid>(this, 5, 1, false);
    sgList = FScroll->Grid;
    sgList->SetRowCount(2);
    sgList->OnDblClick = [this](void *) { sgListDblClick(); };
    sgList->OnKeyDown = [this](QObject *, int &key, TShiftState) { sgListKeyDown(key); };
    VScrollBar = FScroll->Track;
    VScrollShape = FScroll->Thumb;

    auto button = [this](const char *name, std::function<void()> onPress) {
        return MakePageButton(this, QLatin1String(name), std::move(onPress));
    };
    btSave = button("btSave", [this] { btSaveMouseDown(); });
    btRecall = button("btRecall", [this] { btRecallMouseDown(); });
    btRestore = button("btRestore", [this] { btRestoreMouseDown(); });
    btAdd = button("btAdd", [this] { btAddMouseDown(); });
    btDel = button("btDel", [this] { btDelMouseDown(); });
    btApply = button("btApply", [this] { btApplyMouseDown(); });
    btCancel = button("btCancel", [this] { btCancelMouseDown(); });
    for (TLbButton *b : {btSave, btRecall, btRestore})
        b->SetWordWrap(true);

    // These calls use the grid and the buttons, so they come after all of them are made. The
    // scroll bar goes last, as in ListChanged, once the rows and the geometry are set.
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
    PlaceScrollBar();
}

void TCableEditFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Cable List")));
    sgList->SetCell(ColNumber, 0, QString());
    sgList->SetCell(ColType, 0, Translate(QStringLiteral("Type")));
    sgList->SetCell(ColVelocity, 0, Translate(QStringLiteral("Velocity Factor")));
    sgList->SetCell(ColLoss, 0, Translate(QStringLiteral("Loss")));
    sgList->SetCell(ColFrequency, 0, Translate(QStringLiteral("Frequency")));
    btSave->SetCaption(Translate(QStringLiteral("Save Cable List")));
    btRecall->SetCaption(Translate(QStringLiteral("Recall Cable List")));
    btRestore->SetCaption(Translate(QStringLiteral("Restore Cable List")));
    btAdd->SetCaption(Translate(QStringLiteral("Add")));
    btDel->SetCaption(Translate(QStringLiteral("Delete")));
    btApply->SetCaption(Translate(QStringLiteral("Select")));
    btCancel->SetCaption(Translate(QStringLiteral("Cancel")));
}

void TCableEditFrm::UpdateValues()
{
    const int count = Cables ? Cables->Count() : 0;
    // One header row plus one row per cable, but never fewer than two: 0 cables and 1 cable both
    // give 2 rows, 5 cables give 6.
    sgList->SetRowCount(std::max(2, count + 1));
    // With an empty list the loop below writes nothing, so row 1 would go on showing the last
    // cable deleted. With cables present these blanks are overwritten at once.
    for (int col = ColType; col <= ColFrequency; ++col)
        sgList->SetCell(col, 1, QString());
    for (int i = 0; i < count; ++i) {
        const auto c = static_cast<std::uint32_t>(i);
        sgList->SetCell(ColNumber, i + 1, QString::number(i + 1));
        sgList->SetCell(ColType, i + 1, Cables->Name(c));
        // A value its file held but that could not be read shows as written,
        // an empty one empty: the field holds no number for it.
        const auto cell = [&](int col, double TCableStd::*field, const QString &number) {
            // The unread text wins over the number; the caller has formatted the number already,
            // but it is dropped in that case.
            const std::optional<QString> unread = Cables->UnreadText(c, field);
            sgList->SetCell(col, i + 1, unread ? *unread : number);
        };
        cell(ColVelocity, &TCableStd::VelocityFactor, FormatVelocity(Cables->VelocityFactor(c)));
        cell(ColLoss, &TCableStd::Loss, UnitText(&TUnits::DecibelPerMeterUnits, Cables->Loss(c)));
        cell(ColFrequency, &TCableStd::Frequency,
             UnitText(&TUnits::FrequencyUnits, Cables->Frequency(c) * 1e6));
    }
    // The clearing loop above starts at ColType, so the number in the blank row has to be removed
    // separately.
    if (count == 0)
        sgList->SetCell(ColNumber, 1, QString());
    TBaseForm::UpdateValues();
}

void TCableEditFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    // Without ViewProperties the layout falls back to a gap of 6.
    const int g = ViewProperties ? ViewProperties->Gap : 6;
    const int h = PageRowHeight();
    const int number = TextWidth(QStringLiteral("HHH"));
    const int value = TextWidth(QString(10, QLatin1Char('H')));
    // Room for two gaps, the number column, three value columns of ten letters each and a type
    // column of about fourteen letters.
    const int width = 2 * g + number + 3 * value + TextWidth(QString(14, QLatin1Char('H')));
    // The three rows beyond ShownRows are the title and the two button rows, so with ShownRows at
    // 6 the form is 9 rows and 5 gaps high.
    resize(width, 5 * g + (ShownRows + 3) * h);
    TopPanel->setGeometry(CellRect(1, width, 1, 1, 0).ToQRect());
    int row = 2;
    const TRect list = GridRect(sgList, row, ShownRows, width);
    sgList->setGeometry(list.ToQRect());
    sgList->SetColWidth(ColNumber, number);
    // The type column takes what the fixed columns leave of the grid's width; the clamp keeps a
    // narrow grid from giving a negative width.
    sgList->SetColWidth(ColType, std::max(0, list.Width() - number - 3 * value));
    for (int col = ColVelocity; col <= ColFrequency; ++col)
        sgList->SetColWidth(col, value);
    // The buttons are placed from the grid's bottom edge and not by page row: the file buttons
    // share the first row in thirds, the other four the second row in quarters.
    btSave->setGeometry(CellRectOffset(list.Bottom, 1, width, 1, 3, 0).ToQRect());
    btRecall->setGeometry(CellRectOffset(list.Bottom, 1, width, 2, 3, 0).ToQRect());
    btRestore->setGeometry(CellRectOffset(list.Bottom, 1, width, 3, 3, 0).ToQRect());
    btAdd->setGeometry(CellRectOffset(list.Bottom, 2, width, 1, 4, 0).ToQRect());
    btDel->setGeometry(CellRectOffset(list.Bottom, 2, width, 2, 4, 0).ToQRect());
    btApply->setGeometry(CellRectOffset(list.Bottom, 2, width, 3, 4, 0).ToQRect());
    btCancel->setGeometry(CellRectOffset(list.Bottom, 2, width, 4, 4, 0).ToQRect());
}

// Defined here because the header only declares TScrollingGrid, and unique_ptr needs the complete
// type to delete it.
TCableEditFrm::~TCableEditFrm() = default;

void TCableEditFrm::PlaceScrollBar()
{
    FScroll->Place();
}

int TCableEditFrm::SelectedCable() const
{
    const int cable = sgList->Row() - 1;
    // The header row gives -1, and the blank row of an empty list gives 0, which fails the test
    // against a count of 0. Both end as -1, as does a null Cables, so a result of 0 or more also
    // tells the caller that Cables exists.
    return Cables && cable >= 0 && cable < Cables->Count() ? cable : -1;
}

void TCableEditFrm::sgListDblClick()
{
    ActivateCell();
}

// The type column opens the text keyboard. The three number columns open the keypad, and only
// while UseDigitalPanel is set. firstKey reaches the keypad alone; a character typed on the type
// column just opens the keyboard with the present name.
void TCableEditFrm::ActivateCell(QChar firstKey)
{
    const int cable = SelectedCable();
    const int col = sgList->Col();
    if (cable < 0 || col == ColNumber)
        return;
    FScroll->SkipNextDrag();
    // Turns false when the page did not outlive the dialog; from then on no member may be used.
    bool alive = true;
    if (col == ColType) {
        QString text = Cables->Name(static_cast<std::uint32_t>(cable));
        alive = RunFromPage(this, true, [&] {
            TVirtualKeyboardFrm keyboard(SubDialogOwner(this), text);
            // The keyboard edits text in place, and the name is stored only when it closes with 1.
            // Cables is tested again because the dialog ran in between.
            if (keyboard.ShowModal() == 1 && Cables)
                Cables->SetName(static_cast<std::uint32_t>(cable), text);
        });
    } else if (ViewProperties && ViewProperties->UseDigitalPanel) {
        // Read and written for the cable selected at each use.
        struct TCellEditor {
            const char *Caption;
            int Family, Unit;
            double (TCables::*Get)(std::uint32_t) const;
            void (TCables::*Set)(std::uint32_t, double);
        };
        // The rows follow the order of the columns from ColVelocity on. Being static, the table
        // outlives the keypad's callbacks, which hold a reference to one of its rows.
        static const TCellEditor editors[] = {
            {"Velocity", 5, 0, &TCables::VelocityFactor, &TCables::SetVelocityFactor},
            {"Cable Loss", 5, 0, &TCables::Loss, &TCables::SetLoss},
            {"Frequency", 0, 1, &TCables::Frequency, &TCables::SetFrequency},
        };
        // Velocity is column 2 and takes row 0, loss is 3 and takes row 1, frequency is 4 and
        // takes row 2. ColNumber was turned away above and ColType has its own branch.
        const TCellEditor &e = editors[col - ColVelocity];
        alive = RunFromPage(this, false, [&] {
            TDigitalKeyboardFrm keypad(
                SubDialogOwner(this), Translate(QLatin1String(e.Caption)), e.Unit, e.Family,
                [this, &e](double v) {
                    if (Cables && SelectedCable() >= 0)
                        (Cables->*e.Set)(static_cast<std::uint32_t>(SelectedCable()), v);
                },
                [this, &e] {
                    if (!Cables || SelectedCable() < 0)
                        return 0.0;
                    const double value =
                        (Cables->*e.Get)(static_cast<std::uint32_t>(SelectedCable()));
                    // A value that could not be read opens the keypad on
                    // zero, a number it takes.
                    return std::isfinite(value) ? value : 0.0;
                },
                firstKey);
            // The result is not looked at, since values reach the list through the setter
            // callback.
            keypad.ShowModal();
        });
    }
    if (alive)
        UpdateValues();
}

void TCableEditFrm::sgListKeyDown(int &key)
{
    // A digit, sign or separator typed on the grid goes to the keypad as its
    // first character.
    QChar first;
    // Other keys are left untouched for whoever handles them next.
    if (!TypedKeypadKey(key, first))
        return;
    // Cleared before the dialog opens, so that the same key is not handled a second time.
    key = 0;
    ActivateCell(first);
}

void TCableEditFrm::ListChanged()
{
    // The rows come first, because the scroll bar is placed for the new row count.
    UpdateValues();
    ArrangeControls();
    PlaceScrollBar();
}

void TCableEditFrm::btSaveMouseDown()
{
    if (!Cables)
        return;
    RunFromPage(this, true, [&] {
        QString path;
        if (!BrowsePageFile(QStringLiteral("Save Cable List"), KindCable, path))
            return;
        const QString name = QFileInfo(path).fileName();
        if (!FileForSave(path, QStringLiteral(".cbl")))
            return;
        // Tested after FileForSave, on the same path that SaveToFile then writes.
        if (QFileInfo::exists(path) && !ConfirmReplaceFile(name))
            return;
        if (Cables)
            RunFileAction([&] { Cables->SaveToFile(path); });
    });
}

void TCableEditFrm::btRecallMouseDown()
{
    // A false result means the page is gone, so nothing of it is touched. After a cancelled browse
    // the page is still there and merely shows the same list again.
    if (!RunFromPage(this, true, [&] {
            QString path;
            if (BrowsePageFile(QStringLiteral("Recall Cable List"), KindCable, path) &&
                RecallFileThere(path) && Cables)
                RunFileAction([&] { Cables->LoadFromFile(path); });
        }))
        return;
    ListChanged();
}

void TCableEditFrm::btRestoreMouseDown()
{
    if (Cables)
        Cables->RestoreDefaults();
    UpdateValues();
}

void TCableEditFrm::btAddMouseDown()
{
    if (!Cables)
        return;
    // Row 4 gives index 3. The header row would give -1, which the cast would turn into a huge
    // unsigned index, so it is raised to 0; an empty list gives 0 too.
    Cables->InsertCable(static_cast<std::uint32_t>(std::max(0, sgList->Row() - 1)));
    ListChanged();
}

void TCableEditFrm::btDelMouseDown()
{
    // A result of -1 also covers a null Cables, which is why the call below needs no test of its
    // own.
    const int cable = SelectedCable();
    if (cable < 0)
        return;
    Cables->DeleteCable(static_cast<std::uint32_t>(cable));
    ListChanged();
}

void TCableEditFrm::btApplyMouseDown()
{
    const int cable = SelectedCable();
    TRangeView *view = MainFrm ? MainFrm->GetActiveView() : nullptr;
    if (cable >= 0 && view) {
        const auto c = static_cast<std::uint32_t>(cable);
        // A cable with a value that could not be read has no number to give
        // the channel there: the user learns which, and the list stays open
        // to mend it or to choose another.
        if (const QString refusal = Cables->SelectionRefusal(c); !refusal.isEmpty()) {
            ShowErrorBox(refusal);
            return;
        }
        // Reached only after the refusal test, so the channel never gets part of a refused cable.
        view->SetCableType(Cables->Name(c));
        view->SetVelocityFactor(Cables->VelocityFactor(c));
        view->SetCableLoss(Cables->Loss(c));
        view->SetCableLossFrequency(Cables->Frequency(c));
    }
    // With no cable selected or no active window the dialog closes in the same way, with nothing
    // handed over.
    CloseDialog(1);
}

void TCableEditFrm::btCancelMouseDown()
{
    // Edits already made stay in the list; only the hand-over to the channel is left out.
    CloseDialog(2);
}

void TCableEditFrm::FormKeyDown(int &key, TShiftState)
{
    // Return acts as Select, Escape and Cancel as the Cancel button. The key is cleared first, as
    // the call may close the dialog.
    if (key == vkReturn) {
        key = 0;
        btApplyMouseDown();
    } else if (key == vkEscape || key == vkCancel) {
        key = 0;
        btCancelMouseDown();
    }
}
