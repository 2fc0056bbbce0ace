// The calibration-kit dialogs on the running program: the converter that
// imports PX2ME/PX4ME kit files and the standard-type picker.

#include "ProgramFixture.h"

#include "CalDialogUnit.h"
#include "CalKitConverter.h"
#include "CalKitConverterDialogUnit.h"
#include "CalKitListUnit.h"
#include "CalKitUnit.h"
#include "CalKitsDM.h"
#include "CalStdUnit.h"
#include "DialogSeams.h"
#include "DigitalKeyboardUnit.h"
#include "DriveListUnit.h"
#include "FastIni.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Panel.h"
#include "SubClsListUnit.h"
#include "emiSGrid.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>

namespace
{

// Drives the calibration-kit dialogs (converter, standard-type picker, kit list and kit editor) on
// the main form and checks both their widgets and the kits behind them. Dialogs are run by calling
// their mouse handlers or sending keys, while a modal-run handler plays the user and its return
// value becomes the modal result, 1 for Ok and 2 for Cancel. The kits live in the shared
// CalKitsModule, so tests put a kit back with RestoreBuiltIn where a known state matters. Handlers
// and hooks capture locals by reference and are therefore reset once the dialog call returns.
const QByteArray ForeignFile = "[CalKit]\nLabel=PX kit\nDescription=from PX\n"
                               "[CLSs]\nOpen[0][0]=2\nOpen[1][0]=5\nShort[0][0]=3\n"
                               "[STD02]\nStdType=0\nLabel=Open A\nC0=1e-15\n"
                               "[STD03]\nStdType=1\nLabel=Short B\nL1=2e-22\n"
                               "[STD05]\nStdType=0\nLabel=Open C\nC1=-2e-27\n";

// Kit indices here are zero-based, while the kit list and the kit file names count from one:
// Kit(4) is shown as 5 and Kit(5) belongs to CalKit06.dat.
class CalKitDialogs : public TProgramTest
{
protected:
    // Writes the sample file into the test's data directory and returns its path. The file is
    // flushed and closed when f leaves scope, so a caller can read it at once.
    QString WriteForeign()
    {
        const QString path = Data.path() + QStringLiteral("/px.ckd");
        QFile f(path);
        // EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ForeignFile);
        return path;
    }
    TCalKit &Kit(int index) { return *CalKitsModule->Kits->Kit(index); }
};

} // namespace

TEST_F(CalKitDialogs, ConverterShowsTheSelectedSubClassesAndPicksOthers)
{
    // Declaration order matters: the dialog holds a pointer to the converter, so the converter has
    // to be destroyed after it.
    TFastIni ini(WriteForeign());
    TCalKitConverter converter(ini);
    TCalKitConverterFrm dialog(Form, &converter);
    EXPECT_EQ(dialog.TopPanel->Caption(), Translate(QStringLiteral("CalKit Converter")));
    EXPECT_EQ(dialog.pnStdValue[ccLoad]->Caption(), " " + Translate(QStringLiteral("Load")));
    // Open[0][0]=2 leads to section STD02, whose label is Open A; Short[0][0]=3 leads to STD03 in
    // the same way.
    EXPECT_EQ(dialog.pnClsValue[ccOpen]->Caption(), QLatin1String(" Open A"));
    EXPECT_EQ(dialog.pnClsValue[ccShort]->Caption(), QLatin1String(" Short B"));
    // The sample names no Load standard, so the caption holds nothing but its leading space.
    EXPECT_EQ(dialog.pnClsValue[ccLoad]->Caption(), QLatin1String(" "));
    // The panel must also be reachable by its object name, and that name must lead to the same
    // object as the array slot.
    EXPECT_EQ(dialog.findChild<TPanel *>(QStringLiteral("pnThruClsValue")),
              dialog.pnClsValue[ccThru]);

    dialog.show();
    EXPECT_TRUE(dialog.grab().save(QStringLiteral(VORM_PICTURE_DIR "/CalKitConverter.png")));

    // A class without candidates opens nothing; Open lists its two.
    int opened = 0;
    QStringList rows;
    // Stands in for the user while a modal dialog runs. An unexpected dialog is answered with 2,
    // which cancels it, and still counts in opened.
    SetModalRunHandler([&](QDialog &d) {
        ++opened;
        auto *list = qobject_cast<TSubClsListFrm *>(&d);
        if (!list)
            return 2;
        for (int i = 0; i < list->sgList->RowCount(); ++i)
            rows << list->sgList->Cell(0, i);
        // Row 1 is the second candidate, Open C, so the later caption check cannot pass on the
        // selection the dialog started with.
        list->sgList->SetRow(1);
        list->btApplyMouseDown();
        return d.result();
    });
    dialog.ClassMouseDown(ccLoad);
    EXPECT_EQ(opened, 0);
    dialog.ClassMouseDown(ccOpen);
    // The handler refers to opened and rows on this stack frame and must not outlive them.
    SetModalRunHandler({});
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Open A"), QStringLiteral("Open C")}));
    EXPECT_EQ(dialog.pnClsValue[ccOpen]->Caption(), QLatin1String(" Open C"));
    // The selected index is zero-based: Open C comes from STD05, which gives 4.
    EXPECT_EQ(converter.SelectedSubClass(ccOpen), 4);
}

// Runs the same load four times and varies just the way the converter is closed. The warning is
// expected every time, and the kit may change in the Ok case alone.
TEST_F(CalKitDialogs, LoadingAForeignFileWarnsAndAppliesOnlyOnOk)
{
    const QString path = WriteForeign();
    const struct {
        const char *Name;
        std::function<void(TCalKitConverterFrm &)> Act;
        bool Applied;
    } cases[] = {
        {"Ok", [](TCalKitConverterFrm &d) { d.btApplyMouseDown(); }, true},
        {"Cancel", [](TCalKitConverterFrm &d) { d.btCancelMouseDown(); }, false},
        {"Escape", [](TCalKitConverterFrm &d) { PressKey(&d, Qt::Key_Escape); }, false},
        {"Break", [](TCalKitConverterFrm &d) { PressKey(&d, Qt::Key_Cancel); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case starts from the built-in kit. Without this, the values applied by the Ok case
        // would still be there and the EqualsBuiltIn check of the Cancel case would fail.
        Kit(10).RestoreBuiltIn();
        // Boxes collects the message boxes of the whole test, so it is emptied to let the count
        // below be for this case.
        Boxes.clear();
        int shown = 0;
        SetModalRunHandler([&](QDialog &d) {
            ++shown;
            if (auto *dialog = qobject_cast<TCalKitConverterFrm *>(&d))
                c.Act(*dialog);
            return d.result();
        });
        // Recognising the foreign format makes LoadFromFile run the converter dialog itself; the
        // call returns after the handler has closed it.
        Kit(10).LoadFromFile(path);
        SetModalRunHandler({});
        EXPECT_EQ(shown, 1);
        // This and the line count below are assertions because the code that follows indexes into
        // both lists.
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Caption, Translate(QStringLiteral("Warning")));
        QStringList lines = Boxes[0].Text.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0],
                  Translate(QStringLiteral("Non-standard file format (PX2ME or PX4ME).")));
        EXPECT_EQ(lines[2], Translate(QStringLiteral(
                                "for classes \"Open\", \"Short\", \"Load\", \"Thru\".")));
        if (c.Applied) {
            EXPECT_EQ(Kit(10).Name, QLatin1String("PX kit"));
            EXPECT_EQ(Kit(10).Std(ksOpen)->Name, QLatin1String("Open A"));
            // An exact comparison is right here: the file's text and the literal are the same
            // decimal number, and no unit scaling lies between them.
            EXPECT_EQ(Kit(10).Std(ksShort)->L1, 2e-22);
        } else {
            EXPECT_TRUE(Kit(10).EqualsBuiltIn());
        }
    }
}

TEST_F(CalKitDialogs, StandardTypePickerRowsValuesAndCancel)
{
    // The picker takes the type by reference and writes the choice back into it, so it needs a
    // variable that lives as long as the dialog.
    std::int32_t probe = stOpen;
    TCalStdFrm rows(Form, probe);
    QStringList texts, expected;
    for (int i = 0; i < rows.sgList->RowCount(); ++i)
        texts << rows.sgList->Cell(0, i);
    for (const char *text : {"Open", "Short", "Load", "Thru", "Data-Based"})
        expected << Translate(QLatin1String(text));
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(rows.TopPanel->Caption(), Translate(QStringLiteral("Standard Type")));

    enum class Act { Apply, DblClick, Enter, Cancel, Escape, Break };
    // OpenRow is the row selected on opening, Row the one the user moves to, and After the type
    // expected at the end. Type 7 matches no standard type and stNone has no row of its own; both
    // open on row 4, Data-Based.
    const struct {
        std::int32_t Type;
        int OpenRow;
        int Row;
        Act How;
        int Result;
        std::int32_t After;
    } cases[] = {
        {stShort, 1, 3, Act::Apply, 1, stThru},   {stData, 4, 4, Act::Apply, 1, stData},
        {stNone, 4, 4, Act::Enter, 1, stData},    {7, 4, 4, Act::DblClick, 1, stData},
        {stLoad, 2, 4, Act::DblClick, 1, stData}, {stThru, 3, 0, Act::Enter, 1, stOpen},
        {stOpen, 0, 2, Act::Cancel, 2, stOpen},   {stNone, 4, 1, Act::Escape, 2, stNone},
        {stShort, 1, 0, Act::Break, 2, stShort},
    };
    for (const auto &c : cases) {
        // Packs the action and the type into one number for the failure trace: DblClick is 1 in
        // the enum, so type 7 closed by a double click reads 107.
        SCOPED_TRACE(static_cast<int>(c.How) * 100 + c.Type);
        std::int32_t type = c.Type;
        TCalStdFrm picker(Form, type);
        EXPECT_EQ(picker.SelectedIndex(), c.OpenRow);
        // The row is moved before the dialog runs, so the cancelled cases also have a changed
        // selection to discard.
        picker.sgList->SetRow(c.Row);
        // The switch works on picker directly, since it is the dialog that ShowModal below hands
        // to this handler.
        SetModalRunHandler([&](QDialog &d) {
            switch (c.How) {
            case Act::Apply:
                picker.btApplyMouseDown();
                break;
            case Act::DblClick:
                picker.sgListDblClick();
                break;
            case Act::Enter:
                PressKey(&picker, Qt::Key_Return);
                break;
            case Act::Cancel:
                picker.btCancelMouseDown();
                break;
            case Act::Escape:
                PressKey(&picker, Qt::Key_Escape);
                break;
            case Act::Break:
                PressKey(&picker, Qt::Key_Cancel);
                break;
            }
            return d.result();
        });
        // The handler's d.result() comes back here, which ties the closing action to 1 for
        // acceptance or 2 for cancelling.
        EXPECT_EQ(picker.ShowModal(), c.Result);
        SetModalRunHandler({});
        // Cancel leaves the value; a type above 3 reads 4 once opened.
        EXPECT_EQ(type, c.Result == 2 && c.Type > stThru ? 4 : c.After);
    }
}

TEST_F(CalKitDialogs, KitListOpensOnTheActiveKitAndSelectsOnlyNamedKits)
{
    TCalKits &kits = *CalKitsModule->Kits;
    // A kit other than the first is made active, so that opening on the active row differs from
    // opening on row 0.
    kits.SelectKit(12);
    // Clears the name in the kit itself, which makes slot 30 one that the list must refuse to
    // activate.
    Kit(30).Name.clear();
    // The cases build on one another: Active is the kit in force after the case, and the next case
    // must open on it. The active kit goes from 12 to 3 and then stays at 3 for the last two.
    const struct {
        const char *Name;
        int Row;
        bool Ok;
        int Active;
    } cases[] = {
        {"Ok on the active kit", 12, true, 12},
        {"Ok on another", 3, true, 3},
        {"Ok on an unnamed kit", 30, true, 3},
        {"Cancel", 7, false, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const int active = kits.ActiveKitIndex;
        TCalKitListFrm list(Form);
        ASSERT_EQ(list.sgList->RowCount(), kits.Count());
        EXPECT_EQ(list.SelectedIndex(), active);
        // The first column counts from one, so row 4 reads 5.
        EXPECT_EQ(list.sgList->Cell(0, 4), QLatin1String("5"));
        EXPECT_EQ(list.sgList->Cell(1, 4), Kit(4).Name);
        EXPECT_EQ(list.sgList->Cell(2, 4), Kit(4).Description);
        list.sgList->SetRow(c.Row);
        SetModalRunHandler([&](QDialog &d) {
            if (c.Ok)
                PressKey(&list, Qt::Key_Return);
            else
                list.btCancelMouseDown();
            return d.result();
        });
        // Ok on the unnamed kit still closes the list with 1. The refusal shows solely in the
        // active index, which stays at 3.
        EXPECT_EQ(list.ShowModal(), c.Ok ? 1 : 2);
        SetModalRunHandler({});
        EXPECT_EQ(kits.ActiveKitIndex, c.Active);
    }
}

TEST_F(CalKitDialogs, KitListShowsWhatTheEditorChanged)
{
    // The active kit is 2 and the edited one 5, so the final selection check can tell a kept row
    // from a return to the active kit.
    CalKitsModule->Kits->SelectKit(2);
    TCalKitListFrm list(Form);
    list.show();
    EXPECT_TRUE(list.grab().save(QStringLiteral(VORM_PICTURE_DIR "/CalKitList.png")));
    list.sgList->SetRow(5);
    int edited = -1;
    bool hidden = false;
    // The hook takes the place of the kit editor and receives the index of the kit to edit. It
    // runs while the list is waiting, which is the moment to see that the list is hidden and
    // marked Busy.
    CalKitEditorHook = [&](int index) {
        edited = index;
        hidden = !list.isVisible() && list.Busy;
        Kit(index).SetName(QStringLiteral("Renamed"));
        Kit(index).SetDescription(QStringLiteral("by the editor"));
    };
    list.btEditKitMouseDown();
    // The hook is a global that captured locals of this test, so it is cleared before they go out
    // of scope.
    CalKitEditorHook = nullptr;
    EXPECT_EQ(edited, 5);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(list.isVisible());
    EXPECT_FALSE(list.Busy);
    // The list has to read the kit again after the editor returns, as these cells were filled with
    // the old texts.
    EXPECT_EQ(list.sgList->Cell(1, 5), QLatin1String("Renamed"));
    EXPECT_EQ(list.sgList->Cell(2, 5), QLatin1String("by the editor"));
    EXPECT_EQ(list.SelectedIndex(), 5);
}

// The kit editor: each numeric row shows the value in its row unit and a
// value typed there is stored in the field's own unit.
TEST_F(CalKitDialogs, KitEditorRowsShowAndTakeValuesInTheirUnits)
{
    TCalKitFrm editor(Form, 10);
    TCalStd &open = *Kit(10).Std(ksOpen);
    // Typed is in the unit of the row and Expected in that of the field. Row 2 counts in 1e-15, so
    // 12.5 is stored as 12.5e-15; row 14 counts in MHz, so 100 is stored as 100e6. Rows 13 and 16
    // are left out because they hold the Touchstone file and the media, not numbers.
    const struct {
        int Row;
        double Typed;
        std::function<double()> Stored;
        double Expected;
    } cases[] = {
        {2, 12.5, [&] { return open.C0; }, 12.5e-15},
        {3, -3, [&] { return open.C1; }, -3e-27},
        {4, 2, [&] { return open.C2; }, 2e-36},
        {5, 1.5, [&] { return open.C3; }, 1.5e-45},
        {6, 4, [&] { return open.L0; }, 4e-12},
        {7, 5, [&] { return open.L1; }, 5e-24},
        {8, 6, [&] { return open.L2; }, 6e-33},
        {9, 7, [&] { return open.L3; }, 7e-42},
        {10, 31.25, [&] { return open.OffsetDelay; }, 31.25e-12},
        {11, 75, [&] { return open.OffsetZ0; }, 75},
        {12, 1.5, [&] { return open.OffsetLoss; }, 1.5e9},
        {14, 100, [&] { return open.Fmin; }, 100e6},
        {15, 18000, [&] { return open.Fmax; }, 18e9},
        {17, 0.25, [&] { return open.HWRatio; }, 0.25},
    };
    // Grid columns are the standards: 1 Short, 2 Open, 3 Load and 4 Thru.
    editor.sgList->SetCol(2); // Open
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Row);
        editor.sgList->SetRow(c.Row);
        editor.SetCellValue(c.Typed);
        // Scaling by a power of ten can round, so the tolerance is relative: for 2e-36 it is
        // 2e-48. The absolute value keeps it positive for the negative C1.
        EXPECT_NEAR(c.Stored(), c.Expected, std::abs(c.Expected) * 1e-12);
        EXPECT_NEAR(editor.GetCellValue(), c.Typed, std::abs(c.Typed) * 1e-12);
        // Writes the cell texts anew from the kit, so the next line checks the stored value after
        // its conversion back to the row's unit.
        editor.UpdateValues();
        EXPECT_EQ(editor.sgList->Cell(2, c.Row).toDouble(), c.Typed);
    }
    // Rows without a number read 0 and take nothing.
    editor.sgList->SetRow(16);
    EXPECT_EQ(editor.GetCellValue(), 0);
    editor.show();
    EXPECT_TRUE(editor.grab().save(QStringLiteral(VORM_PICTURE_DIR "/CalKitEditor.png")));
}

// Follows one kit through changes and back to its built-in state, then does the same for a user
// slot. The state of the Restore button tells whether there is something to undo.
TEST_F(CalKitDialogs, KitEditorLengthModeMediaAndRestore)
{
    TCalKitFrm editor(Form, 10);
    EXPECT_FALSE(editor.btRestore->Enabled());
    EXPECT_EQ(editor.btRestore->Caption(), Translate(QStringLiteral("Restore Cal Kit")));
    // The unit switch changes the display only: Restore stays off.
    editor.pnOffsetDelayUnitMouseDown();
    EXPECT_EQ(editor.sgList->Cell(0, 10), Translate(QStringLiteral("Offset Delay, mm")));
    EXPECT_FALSE(editor.btRestore->Enabled());
    // With a permittivity of 1 a length converts to a delay at the speed of light in vacuum, which
    // makes the expected value below easy to state.
    editor.SetPermittivity(1.0);
    editor.sgList->SetCol(1);
    editor.sgList->SetRow(10);
    editor.SetCellValue(100);
    // The 100 typed is in millimetres: 0.1 m divided by 299792458 m/s is about 3.336e-10 s. The
    // field keeps seconds even while the row shows a length.
    EXPECT_NEAR(Kit(10).Std(ksShort)->OffsetDelay, 0.1 / 299792458.0, 1e-24);
    editor.UpdateValues();
    EXPECT_EQ(editor.sgList->Cell(1, 10), QLatin1String("100"));
    EXPECT_TRUE(editor.btRestore->Enabled());

    // Media switches all four standards; the Open column names Fmin.
    editor.sgList->SetRow(16);
    // On the media row a double click toggles between coaxial and waveguide without a dialog. One
    // click on the Short column changes every standard of the kit.
    editor.sgListDblClick();
    for (int slot : {ksShort, ksOpen, ksLoad, ksThru})
        EXPECT_EQ(Kit(10).Std(slot)->StdMedia, smWaveguide) << slot;
    EXPECT_EQ(editor.sgList->Cell(0, 14), Translate(QStringLiteral("F cut off, MHz")));
    editor.sgListDblClick();
    EXPECT_EQ(Kit(10).Std(ksThru)->StdMedia, smCoaxial);

    // The restore must undo both the offset typed in the Short and the media switches, as
    // EqualsBuiltIn compares the kit after both.
    editor.btRestoreMouseDown();
    EXPECT_TRUE(Kit(10).EqualsBuiltIn());
    EXPECT_FALSE(editor.btRestore->Enabled());

    // A user slot erases; erasing the active one makes kit 0 active.
    Kit(45).SetName(QStringLiteral("Mine"));
    CalKitsModule->Kits->SelectKit(45);
    TCalKitFrm user(Form, 45);
    EXPECT_EQ(user.btRestore->Caption(), Translate(QStringLiteral("Erase Cal Kit")));
    EXPECT_TRUE(user.btRestore->Enabled());
    user.btRestoreMouseDown();
    EXPECT_EQ(CalKitsModule->Kits->ActiveKitIndex, 0);
    EXPECT_FALSE(user.btRestore->Enabled());
}

// Sends a digit to the grid and checks that it opens the keypad with that digit already in the
// edit, so the first key press is not lost.
TEST_F(CalKitDialogs, KitEditorTypedDigitReachesTheKeypadFirst)
{
    TCalKitFrm editor(Form, 10);
    editor.sgList->SetCol(3);
    editor.sgList->SetRow(11);
    QString typed;
    SetModalRunHandler([&](QDialog &d) {
        if (auto *keypad = qobject_cast<TDigitalKeyboardFrm *>(&d)) {
            keypad->show();
            typed = keypad->CommonEdit->text();
        }
        // The value 2 cancels the keypad, so the digit is not taken over as the Load's offset
        // impedance.
        return 2;
    });
    QKeyEvent seven(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    // sendEvent delivers synchronously and does not take ownership. The event may therefore live
    // on the stack, and the keypad has opened and closed when the call returns.
    QApplication::sendEvent(editor.sgList, &seven);
    SetModalRunHandler({});
    EXPECT_EQ(typed, QLatin1String("7"));
    // The picker changes the type only on Ok; a double click on a name does nothing.
    editor.sgList->SetRow(0);
    SetModalRunHandler([](QDialog &) { return 2; });
    editor.sgListDblClick();
    SetModalRunHandler({});
    EXPECT_EQ(Kit(10).Std(ksLoad)->StdType, stLoad);
}

// The file actions go through the file dialog; each test writes the chosen
// file itself before pressing Ok.
TEST_F(CalKitDialogs, KitEditorFilesRefuseBadTouchstoneAndAskBeforeReplacing)
{
    TCalKitFrm editor(Form, 10);
    QString chosen;
    // Arms the next file dialog: the handler notes the path it offers, writes the content there
    // and presses Ok. The content is captured by value because the handler runs after okOn has
    // returned, when the argument may be gone.
    auto okOn = [&](const QByteArray &content) {
        SetModalRunHandler([&, content](QDialog &d) {
            if (auto *files = qobject_cast<TDriveListFrm *>(&d)) {
                chosen = files->CurrentFileName();
                QFile f(chosen);
                EXPECT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(content);
                // The file is closed before Ok so that the editor reads the complete content.
                f.close();
                files->btOkMouseDown();
            }
            return d.result();
        });
    };
    editor.sgList->SetCol(2);
    // Row 13 holds the Touchstone file, and a double click on it opens the file dialog.
    editor.sgList->SetRow(13);
    okOn("not a touchstone file\n");
    editor.sgListDblClick();
    SetModalRunHandler({});
    ASSERT_EQ(Boxes.size(), 1u);
    // The box joins the path, a translated heading and the reader's own detail, which stays in
    // English. Both sides become std::string so that a failure prints readable text.
    EXPECT_EQ(Boxes[0].Text.toStdString(),
              (chosen + QStringLiteral(": ") +
               Translate(QStringLiteral("Invalid Touchstone File Format")) +
               QStringLiteral(": Invalid option line: \"not a touchstone file\"."))
                  .toStdString());
    // The refused file must leave the type alone as well: a successful load would turn the Open
    // into stData, as the later part of this test does.
    EXPECT_EQ(Kit(10).Std(ksOpen)->StdType, stOpen);
    EXPECT_TRUE(Kit(10).Std(ksOpen)->TouchstoneFile.isEmpty());

    // Saving over an existing file asks; No keeps the old file.
    okOn("old");
    // Still records into Boxes but answers No. It stays installed for the rest of the test and so
    // also collects the third box.
    SetMessageBoxHandler([this](const TMessageBoxRequest &r) {
        Boxes.push_back(r);
        return idNo;
    });
    editor.btSaveCalKitMouseDown();
    SetModalRunHandler({});
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Boxes[1].Caption, Translate(QStringLiteral("Confirm")));
    QFile old(chosen);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    EXPECT_FALSE(editor.Busy);

    // Changes made elsewhere show at once through the main window's refresh.
    editor.sgList->SetTopRow(0);
    // The cell must follow the setter without a call of UpdateValues here; 2e-15 in units of 1e-15
    // reads 2.
    Kit(10).Std(ksThru)->SetC0(2e-15);
    EXPECT_EQ(editor.sgList->Cell(4, 2), QLatin1String("2"));

    // A file with a line that cannot be read, in place of one the Open
    // holds: the box names the file and the line, and the Open keeps its
    // file and its points.
    editor.sgList->SetCol(2);
    editor.sgList->SetRow(13);
    okOn("# HZ S RI R 50\n1e9 0.5 0\n2e9 0.25 0\n");
    editor.sgListDblClick();
    const TCalStd &open = *Kit(10).Std(ksOpen);
    ASSERT_EQ(open.Data.ValidCount(), 2);
    // A copy is kept because open refers to the live standard, whose file name the next load could
    // change.
    const QString file = open.TouchstoneFile;
    EXPECT_EQ(file, chosen);
    okOn("# HZ S RI R 50\n1e9 0.5 0\n1.5e9 0.4\n2e9 0.25 0\n");
    editor.sgListDblClick();
    SetModalRunHandler({});
    ASSERT_EQ(Boxes.size(), 3u);
    EXPECT_EQ(Boxes[2].Text.toStdString(),
              (chosen + QStringLiteral(": ") +
               Translate(QStringLiteral("Invalid Touchstone File Format")) +
               QStringLiteral(": line 3: 2 numbers, where a one-port data line holds 3."))
                  .toStdString());
    EXPECT_EQ(open.TouchstoneFile, file);
    EXPECT_EQ(open.StdType, stData);
    ASSERT_EQ(open.Data.ValidCount(), 2);
    // Index 1 tells the two files apart: it is 0.25 in the accepted one, while reading on past the
    // bad line's first number would have put 0.4 there.
    EXPECT_EQ(open.Data.S11[1].Re, 0.25);
    editor.show();
    editor.sgList->SetTopRow(8);
    EXPECT_TRUE(
        editor.grab().save(QStringLiteral(VORM_PICTURE_DIR "/CalKitEditorTouchstoneRefused.png")));
    Kit(10).RestoreBuiltIn();
}

// Values the kit's file held but could not be read show as the file's text,
// not as a number the kit does not hold; the keypad opens on zero, and a
// value typed there replaces the text.
TEST_F(CalKitDialogs, KitEditorShowsTheTextThatCouldNotBeRead)
{
    TCalKit &kit = Kit(10);
    TFastIni ini{QString()};
    // The kit writes all its values first and a few keys of the Open are then overwritten, so what
    // cannot be read after ReadIni is limited to those keys.
    kit.WriteIni(ini);
    ini.WriteString(QStringLiteral("Open"), QStringLiteral("StdType"), QStringLiteral("x"));
    // These texts look like numbers but contain a stray letter: S before the exponent here, l at
    // the end of the delay and O in place of a zero in the impedance.
    ini.WriteString(QStringLiteral("Open"), QStringLiteral("C0"), QStringLiteral("3.2SE-15"));
    ini.WriteString(QStringLiteral("Open"), QStringLiteral("OffsetDelay"),
                    QStringLiteral("2.5E-1l"));
    ini.WriteString(QStringLiteral("Open"), QStringLiteral("OffsetZ0"), QStringLiteral("5O"));
    // An empty value is one that cannot be read too: it shows empty.
    ini.WriteString(QStringLiteral("Open"), QStringLiteral("C1"), QString());
    kit.ReadIni(ini);
    TCalKitFrm editor(Form, 10);
    editor.UpdateValues();
    EXPECT_EQ(editor.sgList->Cell(2, 0), QStringLiteral("x"));
    EXPECT_EQ(editor.sgList->Cell(2, 2), QStringLiteral("3.2SE-15"));
    EXPECT_EQ(editor.sgList->Cell(2, 10), QStringLiteral("2.5E-1l"));
    EXPECT_EQ(editor.sgList->Cell(2, 11), QStringLiteral("5O"));
    EXPECT_EQ(editor.sgList->Cell(2, 3), QString());
    // The Short's values were read: numbers.
    EXPECT_EQ(editor.sgList->Cell(1, 2).toDouble(), kit.Std(ksShort)->C0 / 1e-15);
    editor.show();
    EXPECT_TRUE(editor.grab().save(QStringLiteral(VORM_PICTURE_DIR "/CalKitEditorUnread.png")));

    editor.sgList->SetCol(2);
    editor.sgList->SetRow(2);
    // A number is needed to open the keypad on, so the unread cell gives 0 although it displays
    // text.
    EXPECT_EQ(editor.GetCellValue(), 0);
    editor.SetCellValue(12.5);
    editor.UpdateValues();
    EXPECT_EQ(editor.sgList->Cell(2, 2).toDouble(), 12.5);
    // Typing into one row clears the unread mark of that value alone; the delay still shows its
    // text.
    EXPECT_EQ(editor.sgList->Cell(2, 10), QStringLiteral("2.5E-1l"));
    kit.RestoreBuiltIn();
}

// A kit whose override file the start refused (here cut short) is named
// where the user chooses it: its row in the kit list, a box as it is chosen
// there, the calibration page's kit and a box before a standard is
// measured with it. The editor resets it, and then nothing is said; the
// other kits are the control.
TEST_F(CalKitDialogs, AKitFileTheStartRefusedIsNamedWhereTheKitIsChosen)
{
    // Kit index 5 maps to CalKit06.dat, as the file number counts from one.
    const QString path = Home + QStringLiteral("CalKit/CalKit06.dat");
    QDir().mkpath(Home + QStringLiteral("CalKit"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The header states that a whole file ends with an end line. That line is left out here,
        // which is what makes the reader call the file cut short.
        f.write("; Written by VORM: the file is whole only while it ends with the line \"; End "
                "of file\".\r\n[CalKit]\r\nName=Bench kit 6\r\n");
    }
    // The program is already running, so the kit files are read again to take in the one just
    // written.
    CalKitsModule->ReadUserKitFiles();
    QStringList boxes;
    SetMessageBoxHandler([&boxes](const TMessageBoxRequest &r) {
        boxes << r.Text;
        return idOk;
    });
    // A box passes if it gives the full path with the reason and also the kit number as the user
    // sees it, 6 for index 5.
    const auto namesTheFile = [&path](const QString &text) {
        return text.contains(path + QStringLiteral(": cut short")) &&
               text.contains(QStringLiteral("Calibration kit 6"));
    };
    {
        TCalKitListFrm list(Form);
        EXPECT_EQ(list.sgList->Cell(2, 5),
                  QStringLiteral("CalKit06.dat: ") + Translate(QStringLiteral("file refused")));
        EXPECT_EQ(list.sgList->Cell(2, 4), Kit(4).Description);
        list.sgList->SetRow(5);
        list.show();
        EXPECT_TRUE(list.grab().save(QStringLiteral(VORM_PICTURE_DIR "/CalKitListRefused.png")));
        // Applying does not refuse the kit: it becomes active, and the box merely tells the user
        // that its file was not used.
        list.btApplyMouseDown();
    }
    EXPECT_EQ(CalKitsModule->Kits->ActiveKitIndex, 5);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(namesTheFile(boxes.front())) << boxes.front().toStdString();
    {
        TCalibrationFrm page(Form);
        EXPECT_TRUE(page.pnCalKitValue->Caption().endsWith(
            QStringLiteral(" (") + Translate(QStringLiteral("file refused")) + QLatin1Char(')')))
            << page.pnCalKitValue->Caption().toStdString();
        page.show();
        EXPECT_TRUE(
            page.grab().save(QStringLiteral(VORM_PICTURE_DIR "/CalibrationKitRefused.png")));
        // The second box must come from the measurement, as opening the page has added none.
        page.MeasureStandard(1);
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_TRUE(namesTheFile(boxes.back())) << boxes.back().toStdString();
    }

    TCalKitFrm editor(Form, 5);
    // Restore is available for a refused file, since it is the way to get rid of that state.
    EXPECT_TRUE(editor.btRestore->Enabled());
    editor.btRestoreMouseDown();
    {
        TCalKitListFrm list(Form);
        EXPECT_EQ(list.sgList->Cell(2, 5), Kit(5).Description);
        list.sgList->SetRow(5);
        list.btApplyMouseDown();
        TCalibrationFrm page(Form);
        EXPECT_FALSE(page.pnCalKitValue->Caption().contains(QStringLiteral("refused")));
    }
    // Choosing the kit again after the reset adds no box, so the count is still the two from
    // before.
    EXPECT_EQ(boxes.size(), 2);
    SetMessageBoxHandler({});
    // The file goes first and the kits are read afterwards; in the other order a file still on
    // disk would be refused again.
    QFile::remove(path);
    CalKitsModule->ReadUserKitFiles();
    CalKitsModule->Kits->SelectKit(0);
}
