/*
 * Edits one calibration kit in place, in a grid with a column for each of four standards and a row
 * for each of their fields. Kit() and CurrentStd() look up the target anew from the kit index and
 * the selected cell, and handlers return early when there is none. A double click or key reaches
 * ActivateCell, which runs a child dialog through RunChild and then refills the grid with
 * UpdateValues. The numeric keypad reads through GetCellValue and writes through SetCellValue, so
 * these two must scale each row by inverse factors. Changes go straight into the kit, so closing
 * the editor neither commits nor undoes anything.
 */
#include "CalKitUnit.h"

#include "CalKitsDM.h"
#include "CalStdUnit.h"
#include "DialogSeams.h"
#include "DialogStyle.h"
#include "DigitalKeyboardUnit.h"
#include "DriveListUnit.h"
#include "FileFailure.h"
#include "FileQuestions.h"
#include "GridEditSupport.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Numbers.h"
#include "CalPageControls.h"
#include "PageControls.h"
#include "PageLayout.h"
#include "PageSupport.h"
#include "Panel.h"
#include "ScrollingGrid.h"
#include "ViewPropertiesDM.h"
#include "VirtualKeyboardUnit.h"
#include "emiSGrid.h"

#include <QFileInfo>
#include <QPointer>
#include <cmath>

namespace
{

// The row units of rows 2 to 9 (C0..C3, L0..L3).
constexpr double CoefficientUnits[] = {1e-15, 1e-27, 1e-36, 1e-45, 1e-12, 1e-24, 1e-33, 1e-42};
// These numbers index RowNames and the grid alike. Rows 2 to 9 have no constants: they are the
// coefficients, and the tables for them are indexed with row - 2. A row inserted before them
// shifts that offset everywhere it is used.
constexpr int RowType = 0, RowLabel = 1, RowDelay = 10, RowZ0 = 11, RowLoss = 12,
              RowTouchstone = 13, RowFmin = 14, RowFmax = 15, RowMedia = 16, RowHW = 17;
// Slots in column order.
constexpr int ColumnSlots[] = {ksShort, ksOpen, ksLoad, ksThru};
// The last built-in kit; the slots after it are the user's.
constexpr int LastBuiltInKit = 43;
// File kinds of the file dialog.
constexpr int KindTouchstone1 = 0, KindTouchstone2 = 4, KindCalKit = 11;

// In row order, and read as UTF-8 because of the dots and exponents. Two entries are not final:
// UpdateValues writes the headings of the delay and F min rows, which depend on the kit.
const char *const RowNames[TCalKitFrm::RowCount] = {"Standard Type",
                                                    "Standard Label",
                                                    "C0\u00b71e-15 F",
                                                    "C1\u00b71e-27 F/Hz",
                                                    "C2\u00b71e-36 F/Hz\u00b2",
                                                    "C3\u00b71e-45 F/Hz\u00b3",
                                                    "L0\u00b71e-12 H",
                                                    "L1\u00b71e-24 H/Hz",
                                                    "L2\u00b71e-33 H/Hz\u00b2",
                                                    "L3\u00b71e-42 H/Hz\u00b3",
                                                    "Offset Delay, ps",
                                                    "Offset Z0, Ohm",
                                                    "Offset Loss, GOhm/s",
                                                    "Touchstone File",
                                                    "F min, MHz",
                                                    "F max, MHz",
                                                    "Media",
                                                    "H/W"};

// Rounds to the nearest 0.001, halves upwards: 12.3456 becomes 12345.6, plus 0.5 gives 12346.1,
// the floor is 12346, and the result 12.346. Only the displayed delay goes through here; the
// keypad gets the unrounded value.
double Rounded(double value)
{
    return std::floor(value / 0.001 + 0.5) * 0.001;
}

// A double holds 15 decimal digits reliably, so the noise that unit scaling leaves in the last
// binary places stays out of the cells.
QString Number(double value)
{
    return FormatGeneralDigits(value, 15);
}

// The row must be 2 to 9, as nothing checks it here: row 2 gives C0 and row 9 gives L3.
double Coefficient(const TCalStd &s, int row)
{
    const double values[] = {s.C0, s.C1, s.C2, s.C3, s.L0, s.L1, s.L2, s.L3};
    return values[row - 2];
}

// The keys of rows 2 to 9, in the kit files.
const char *const CoefficientKeys[] = {"C0", "C1", "C2", "C3", "L0", "L1", "L2", "L3"};

// A value the kit's file held but that could not be read shows as the
// file's text, an empty one as empty; the field holds no number that could
// stand for it.
QString Shown(const TCalStd &s, const char *key, const QString &shown)
{
    return s.UnreadText(QLatin1String(key)).value_or(shown);
}

// The delay row as shown before rounding: mm in length mode, else ps.
double DelayShown(const TCalStd &s)
{
    // The stored delay is in seconds in both modes, so 5e-11 shows as 50 in ps. Length mode
    // converts with the standard's own permittivity and then turns metres into millimetres.
    return s.OffsetUnit == 1 ? DelayToLength(s.OffsetEpsilon, s.OffsetDelay) / 0.001
                             : s.OffsetDelay / 1e-12;
}

// The number of a row as the editor shows it.
double CellNumber(const TCalStd &s, int row)
{
    // Divides by the unit that SetCellValue multiplies with: a C0 of 5e-14 F shows as 50, and
    // typing 50 stores 5e-14 again.
    if (row >= 2 && row <= 9)
        return Coefficient(s, row) / CoefficientUnits[row - 2];
    switch (row) {
    case RowDelay:
        return DelayShown(s);
    case RowZ0:
        return s.OffsetZ0;
    case RowLoss:
        return s.OffsetLoss / 1e9;
    case RowFmin:
        // Frequencies are stored in Hz and shown in MHz, so 3e9 appears as 3000.
        return s.Fmin * 1e-6;
    case RowFmax:
        return s.Fmax * 1e-6;
    case RowHW:
        return s.HWRatio;
    default:
        // Reached for the text rows, which ActivateCell handles before it would open the keypad.
        return 0;
    }
}

} // namespace

TCalKitFrm::TCalKitFrm(QWidget *owner, int kitIndex) : TBaseForm(owner), FKitIndex(kitIndex)
{
    pnLabel = MakePagePanel(this, QStringLiteral("pnLabel"), 1);
    pnLabelValue = MakePagePanel(this, QStringLiteral("pnLabelValue"), 2);
    pnDescription = MakePagePanel(this, QStringLiteral("pnDescription"), 1);
    pnDescriptionValue = MakePagePanel(this, QStringLiteral("pnDescriptionValue"), 2);
    pnOffsetDelayUnit = MakePagePanel(this, QStringLiteral("pnOffsetDelayUnit"), 1);
    pnOffsetDelayUnitValue = MakePagePanel(this, QStringLiteral("pnOffsetDelayUnitValue"), 2);
    pnOffsetPermittivity = MakePagePanel(this, QStringLiteral("pnOffsetPermittivity"), 1);
    pnOffsetPermittivityValue = MakePagePanel(this, QStringLiteral("pnOffsetPermittivityValue"), 2);
    // Binds a label or value panel to its action on the press; the release then moves the focus to
    // the next control. Both panels of a pair get the same action, so a press on either one works.
    const auto onPress = [this](TPanel *panel, std::function<void()> action) {
        panel->OnMouseDown = [action](QObject *, TMouseButton, TShiftState, int, int) { action(); };
        panel->OnMouseUp = [this](QObject *, TMouseButton, TShiftState, int, int) {
            focusNextChild();
        };
    };
    for (TPanel *p : {pnLabel, pnLabelValue})
        onPress(p, [this] { pnLabelValueMouseDown(); });
    for (TPanel *p : {pnDescription, pnDescriptionValue})
        onPress(p, [this] { pnDescriptionMouseDown(); });
    for (TPanel *p : {pnOffsetDelayUnit, pnOffsetDelayUnitValue})
        onPress(p, [this] { pnOffsetDelayUnitMouseDown(); });
    for (TPanel *p : {pnOffsetPermittivity, pnOffsetPermittivityValue})
        onPress(p, [this] { pnOffsetPermittivityMouseDown(); });

    // FScroll owns the scrolling grid. The grid, track and thumb pointers below are shortcuts into
    // it and are valid only as long as it is.
    FScroll = std::make_unique<TScrollingGrid>(this, 5, 0, false);
    sgList = FScroll->Grid;
    sgList->SetRowCount(RowCount);
    // The fixed column holds the row names. CurrentStd subtracts it, so grid column 1 stands for
    // the first entry of ColumnSlots, Short.
    sgList->SetFixedCols(1);
    sgList->OnDblClick = [this](void *) { sgListDblClick(); };
    sgList->OnKeyDown = [this](QObject *, int &key, TShiftState) { sgListKeyDown(key); };
    VScrollBar = FScroll->Track;
    VScrollShape = FScroll->Thumb;

    btSaveCalKit = MakePageButton(this, QStringLiteral("btSaveCalKit"));
    btSaveCalKit->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
        btSaveCalKitMouseDown();
    };
    btLoadCalKit = MakePageButton(this, QStringLiteral("btLoadCalKit"));
    btLoadCalKit->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
        btLoadCalKitMouseDown();
    };
    btRestore = MakePageButton(this, QStringLiteral("btRestore"));
    btRestore->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
        btRestoreMouseDown();
    };
    btRestore->OnMouseUp = [this](QObject *, TMouseButton, TShiftState, int, int) {
        focusNextChild();
    };
    btOk = MakePageButton(this, QStringLiteral("btOk"));
    btOk->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) { btOkMouseDown(); };

    // The scroll bar is placed last because ArrangeControls gives the grid its size.
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
    PlaceScrollBar();
}

TCalKit *TCalKitFrm::Kit() const
{
    // The index is checked at each call, so an editor opened on a bad index stays empty: its
    // handlers find no kit and return.
    if (!CalKitsModule || !CalKitsModule->Kits || FKitIndex < 0 ||
        FKitIndex >= CalKitsModule->Kits->Count())
        return nullptr;
    TCalKit *kit = CalKitsModule->Kits->Kit(FKitIndex);
    // A kit too short to hold the Thru slot counts as no kit. Callers therefore use Std() on the
    // four slots without a check, which holds as long as ksThru is the highest of them.
    return kit->Count() > ksThru ? kit : nullptr;
}

TCalStd *TCalKitFrm::CurrentStd() const
{
    TCalKit *kit = Kit();
    // With the name column selected this is 0 - 1 = -1, and the result is null. Columns 0 to 3 map
    // to Short, Open, Load and Thru, which need not be the order of the slots in the kit.
    const int column = sgList->Col() - sgList->FixedCols();
    if (!kit || column < 0 || column > 3)
        return nullptr;
    return kit->Std(ColumnSlots[column]);
}

void TCalKitFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Calibration Kit Editor")));
    pnLabel->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Label")));
    pnDescription->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Description")));
    pnOffsetDelayUnit->SetCaption(QLatin1Char(' ') +
                                  Translate(QStringLiteral("Offset Delay Unit")));
    pnOffsetPermittivity->SetCaption(QLatin1Char(' ') +
                                     Translate(QStringLiteral("Offset Permittivity")));
    btSaveCalKit->SetCaption(Translate(QStringLiteral("Save To File")));
    btLoadCalKit->SetCaption(Translate(QStringLiteral("Load From File")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
    // The delay heading is left out because it names ps or mm; UpdateValues sets it from the unit
    // in force.
    for (int row = 0; row < RowCount; ++row)
        if (row != RowDelay)
            sgList->SetCell(0, row, Translate(QString::fromUtf8(RowNames[row])));
}

void TCalKitFrm::UpdateValues()
{
    TCalKit *kit = Kit();
    if (!kit)
        return;
    pnLabelValue->SetCaption(QLatin1Char(' ') + kit->Name);
    pnDescriptionValue->SetCaption(QLatin1Char(' ') + kit->Description);
    // Slots up to 43 have built-in values to go back to and offer "Restore"; from 44 on the slot
    // is the user's and the same button reads "Erase".
    btRestore->SetCaption(Translate(FKitIndex > LastBuiltInKit
                                        ? QStringLiteral("Erase Cal Kit")
                                        : QStringLiteral("Restore Cal Kit")));
    // Short speaks for the whole kit in the delay heading, the unit and the permittivity. That
    // works because the handlers for unit and permittivity write all four slots together.
    const TCalStd &shortStd = *kit->Std(ksShort);
    sgList->SetCell(0, RowDelay,
                    Translate(shortStd.OffsetUnit != 0 ? QStringLiteral("Offset Delay, mm")
                                                       : QStringLiteral("Offset Delay, ps")));
    // For a waveguide the lower limit is labelled as the cut-off frequency. Open is asked here,
    // and the media toggle in ActivateCell keeps the four slots alike.
    sgList->SetCell(0, RowFmin,
                    Translate(kit->Std(ksOpen)->StdMedia == smWaveguide
                                  ? QStringLiteral("F cut off, MHz")
                                  : QStringLiteral("F min, MHz")));
    const int fitWidth = TextWidth(QStringLiteral("HHHHHHHHHHH.."));
    for (int column = 0; column < 4; ++column) {
        const TCalStd &s = *kit->Std(ColumnSlots[column]);
        const int col = column + 1;
        sgList->SetCell(col, RowType, Shown(s, "StdType", s.TypeName()));
        sgList->SetCell(col, RowLabel, s.Name);
        for (int row = 2; row <= 9; ++row)
            sgList->SetCell(col, row,
                            Shown(s, CoefficientKeys[row - 2],
                                  Number(Coefficient(s, row) / CoefficientUnits[row - 2])));
        sgList->SetCell(col, RowDelay, Shown(s, "OffsetDelay", Number(Rounded(DelayShown(s)))));
        sgList->SetCell(col, RowZ0, Shown(s, "OffsetZ0", Number(s.OffsetZ0)));
        sgList->SetCell(col, RowLoss, Shown(s, "OffsetLoss", Number(s.OffsetLoss / 1e9)));
        // Only the bare file name is shown, shortened until it fits. Each pass replaces three
        // characters with two dots, so the text loses one character a time: "abcdefgh.s2p" becomes
        // "abcdefgh...", then "abcdefgh..".
        QString file = QFileInfo(s.TouchstoneFile).fileName();
        while (!file.isEmpty() && TextWidth(file) >= fitWidth)
            file = file.left(file.size() - 3) + QStringLiteral("..");
        sgList->SetCell(col, RowTouchstone, file);
        sgList->SetCell(col, RowFmin, Shown(s, "Fmin", Number(s.Fmin * 1e-6)));
        sgList->SetCell(col, RowFmax, Shown(s, "Fmax", Number(s.Fmax * 1e-6)));
        sgList->SetCell(col, RowMedia,
                        Shown(s, "StdMedia",
                              Translate(s.StdMedia == smCoaxial ? QStringLiteral("Coaxial")
                                                                : QStringLiteral("Waveguide"))));
        sgList->SetCell(col, RowHW, Shown(s, "HWRatio", Number(s.HWRatio)));
    }
    pnOffsetDelayUnitValue->SetCaption(
        QLatin1Char(' ') + Shown(shortStd, "OffsetUnit",
                                 Translate(shortStd.OffsetUnit == 0 ? QStringLiteral("Seconds")
                                                                    : QStringLiteral("Meters"))));
    pnOffsetPermittivityValue->SetCaption(
        QLatin1Char(' ') + Shown(shortStd, "OffsetEpsilon", Number(shortStd.OffsetEpsilon)));
    // A kit that holds the built-in values in place of the file the start
    // refused is reset too: its file is kept aside, and it calibrates again.
    btRestore->SetEnabled(!kit->EqualsBuiltIn() || !kit->RefusedFileInForce().isEmpty());
    TBaseForm::UpdateValues();
}

void TCalKitFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int g = ViewProperties ? ViewProperties->Gap : 6;
    const int h = ViewProperties ? ViewProperties->ButtonHeight : 30;
    const int w13 = TextWidth(QString(13, QLatin1Char('H')));
    const int w20 = TextWidth(QString(20, QLatin1Char('H')));
    const int width = w20 + 4 * w13 + 2 * g;
    // Of the eleven row heights, five go to the title, the label row and the three rows under the
    // grid, which leaves six for the grid. A change of ShownRows has to be matched here.
    resize(width, 7 * g + 11 * h);
    TopPanel->setGeometry(CellRect(1, width, 1, 1, 0).ToQRect());
    LayoutLabelValuePanels(pnLabel, pnLabelValue, CellRect(2, width, 1, 2, 0));
    LayoutLabelValuePanels(pnDescription, pnDescriptionValue, CellRect(2, width, 2, 2, 0));
    int row = 3;
    const TRect list = GridRect(sgList, row, ShownRows, width);
    sgList->setGeometry(list.ToQRect());
    // The name column takes what the four value columns leave; the lower bound keeps a narrow list
    // from giving it a negative width.
    sgList->SetColWidth(0, std::max(0, list.Width() - 4 * w13));
    for (int col = 1; col <= 4; ++col)
        sgList->SetColWidth(col, w13);
    // The rows below are placed from the actual bottom of the grid, so they follow whatever height
    // GridRect returns.
    const int below = list.Bottom;
    LayoutLabelValuePanels(pnOffsetDelayUnit, pnOffsetDelayUnitValue,
                           CellRectOffset(below, 1, width, 1, 2, 0));
    LayoutLabelValuePanels(pnOffsetPermittivity, pnOffsetPermittivityValue,
                           CellRectOffset(below, 1, width, 2, 2, 0));
    btSaveCalKit->setGeometry(CellRectOffset(below, 2, width, 1, 2, 0).ToQRect());
    btLoadCalKit->setGeometry(CellRectOffset(below, 2, width, 2, 2, 0).ToQRect());
    btRestore->setGeometry(CellRectOffset(below, 3, width, 1, 2, 0).ToQRect());
    btOk->setGeometry(CellRectOffset(below, 3, width, 2, 2, 0).ToQRect());
}

// Defined here, where TScrollingGrid is a complete type, because the unique_ptr has to delete it.
TCalKitFrm::~TCalKitFrm() = default;

void TCalKitFrm::PlaceScrollBar()
{
    FScroll->Place();
}

double TCalKitFrm::GetCellValue() const
{
    const TCalStd *s = CurrentStd();
    if (!s)
        return 0;
    // Takes the number behind the cell, not its text, so the keypad starts from the full delay
    // where the grid shows it rounded to 0.001.
    const double value = CellNumber(*s, sgList->Row());
    // A value that could not be read opens the keypad on zero, a number it
    // takes.
    return std::isfinite(value) ? value : 0;
}

void TCalKitFrm::SetCellValue(double value)
{
    // The target is looked up at the moment of writing, so the value goes to the cell that is
    // selected then.
    TCalStd *s = CurrentStd();
    if (!s)
        return;
    const int row = sgList->Row();
    using TSetter = void (TCalStd::*)(double);
    // The order must match CoefficientUnits, since both are indexed with row - 2: a 2 typed in row
    // 3 calls SetC1 with 2e-27.
    static const TSetter coefficients[] = {&TCalStd::SetC0, &TCalStd::SetC1, &TCalStd::SetC2,
                                           &TCalStd::SetC3, &TCalStd::SetL0, &TCalStd::SetL1,
                                           &TCalStd::SetL2, &TCalStd::SetL3};
    if (row >= 2 && row <= 9) {
        (s->*coefficients[row - 2])(value * CoefficientUnits[row - 2]);
        return;
    }
    switch (row) {
    case RowDelay:
        // LengthToDelay takes metres, hence the factor 0.001 on the typed millimetres. In time
        // mode 50 ps is stored as 5e-11 s.
        s->SetOffsetDelay(s->OffsetUnit == 1 ? LengthToDelay(s->OffsetEpsilon, value * 0.001)
                                             : value * 1e-12);
        break;
    case RowZ0:
        s->SetOffsetZ0(value);
        break;
    case RowLoss:
        s->SetOffsetLoss(value * 1e9);
        break;
    case RowFmin:
        s->SetFmin(value * 1e6);
        break;
    case RowFmax:
        s->SetFmax(value * 1e6);
        break;
    case RowHW:
        s->SetHWRatio(value);
        break;
    default:
        break;
    }
}

double TCalKitFrm::GetPermittivity() const
{
    const TCalKit *kit = Kit();
    // Without a kit the keypad starts at 1, the relative permittivity of free space.
    return kit ? kit->Std(ksShort)->OffsetEpsilon : 1.0;
}

void TCalKitFrm::SetPermittivity(double value)
{
    // All four standards get the same value, because the editor shows a single permittivity, read
    // from Short.
    if (TCalKit *kit = Kit())
        for (int slot : ColumnSlots)
            kit->Std(slot)->SetOffsetEpsilon(value);
}

// Runs a modal child with Busy set, and hides the editor meanwhile if asked to. A false result
// means the editor was destroyed while the child ran: the caller must return at once and touch no
// member.
bool TCalKitFrm::RunChild(bool hideEditor, const std::function<void()> &run)
{
    QPointer<TCalKitFrm> self(this);
    Busy = true;
    // Remembered so that an editor that was not on screen before the child ran is not brought up
    // after it.
    const bool wasVisible = isVisible();
    if (hideEditor)
        hide();
    run();
    if (!self)
        return false;
    Busy = false;
    if (hideEditor && wasVisible)
        show();
    return true;
}

void TCalKitFrm::sgListDblClick()
{
    ActivateCell();
}

void TCalKitFrm::ActivateCell(QChar firstKey)
{
    TCalStd *s = CurrentStd();
    TCalKit *kit = Kit();
    if (!s || !kit)
        return;
    FScroll->SkipNextDrag();
    const int row = sgList->Row();
    // Stays true in the media branch and when no branch applies, as neither runs a child that
    // could outlast the editor.
    bool alive = true;
    if (row == RowType) {
        // The picker works on a local copy, and the standard is set only on result 1, so a
        // cancelled choice changes nothing. The label below is handled the same way.
        std::int32_t type = s->StdType;
        alive = RunChild(false, [&] {
            TCalStdFrm picker(this, type);
            if (picker.ShowModal() == 1)
                s->SetStdType(type);
        });
    } else if (row == RowLabel) {
        QString text = s->Name;
        alive = RunChild(false, [&] {
            TVirtualKeyboardFrm keyboard(this, text);
            if (keyboard.ShowModal() == 1)
                s->Name = text; // no event: the label is display only
        });
    } else if (row == RowTouchstone) {
        QString name = QFileInfo(s->TouchstoneFile).fileName();
        // Thru is a two-port standard and needs a two-port Touchstone file; the other three are
        // one-port.
        const int kind = s == kit->Std(ksThru) ? KindTouchstone2 : KindTouchstone1;
        alive = RunChild(true, [&] {
            // The editor is hidden during this choice, so the file dialog is owned by the editor's
            // parent. The name goes in as the bare file name and is the path to load when the
            // dialog returns 1.
            TDriveListFrm files(parentWidget(), QStringLiteral("Load Touchstone File"), name, kind);
            if (files.ShowModal() != 1 || !QFileInfo::exists(name))
                return;
            // A file that cannot be read whole leaves the standard as it
            // was; the box names the file and what the reader found there.
            if (!s->LoadTouchstone(name))
                ShowErrorBox(FileFailureText(
                    name, Translate(QStringLiteral("Invalid Touchstone File Format")) +
                              QStringLiteral(": ") + s->TouchstoneError()));
        });
    } else if (row == RowMedia) {
        // A toggle based on the selected column: coaxial becomes waveguide, and anything else
        // becomes coaxial. The result is written to all four slots, so a press in one column
        // changes the whole row.
        const std::int32_t media = s->StdMedia == smCoaxial ? smWaveguide : smCoaxial;
        for (int slot : ColumnSlots)
            kit->Std(slot)->SetStdMedia(media);
    } else if (ViewProperties && ViewProperties->UseDigitalPanel) {
        // The row heading serves as the keypad's title, so the user sees the unit the number is
        // taken in.
        const QString caption = sgList->Cell(0, row);
        alive = RunChild(false, [&] {
            TDigitalKeyboardFrm keypad(
                parentWidget(), caption, 0, 5, [this](double v) { SetCellValue(v); },
                [this] { return GetCellValue(); }, firstKey);
            keypad.ShowModal();
        });
    }
    // After a false result from RunChild this object is gone, and even a refresh would use freed
    // memory.
    if (alive)
        UpdateValues();
}

void TCalKitFrm::sgListKeyDown(int &key)
{
    // A digit, sign or separator typed on the grid opens the keypad with it
    // as the first character.
    QChar first;
    // Keys that are neither keypad characters nor Return leave with their code unchanged, so the
    // arrow keys still move the selection. Return opens the cell with a null first character.
    if (!TypedKeypadKey(key, first) && key != vkReturn)
        return;
    key = 0;
    ActivateCell(first);
}

void TCalKitFrm::EditKitText(bool description)
{
    TCalKit *kit = Kit();
    if (!kit)
        return;
    // The keyboard edits a copy, which reaches the kit through its setter only on result 1.
    QString text = description ? kit->Description : kit->Name;
    if (!RunChild(true, [&] {
            TVirtualKeyboardFrm keyboard(parentWidget(), text);
            if (keyboard.ShowModal() != 1)
                return;
            if (description)
                kit->SetDescription(text);
            else
                kit->SetName(text);
        }))
        return;
    UpdateValues();
}

void TCalKitFrm::pnLabelValueMouseDown()
{
    EditKitText(false);
}

void TCalKitFrm::pnDescriptionMouseDown()
{
    EditKitText(true);
}

void TCalKitFrm::pnOffsetDelayUnitMouseDown()
{
    TCalKit *kit = Kit();
    if (!kit)
        return;
    // Unit 0 becomes 1 and any other becomes 0, judged by Short. Writing the result to all four
    // slots brings them into line even if they differed before.
    const std::int32_t unit = kit->Std(ksShort)->OffsetUnit == 0 ? 1 : 0;
    for (int slot : ColumnSlots)
        kit->Std(slot)->SetOffsetUnit(unit);
    UpdateValues();
}

void TCalKitFrm::pnOffsetPermittivityMouseDown()
{
    const QString caption = pnOffsetPermittivity->Caption();
    // The keypad writes through SetPermittivity itself, so there is no result to check here, only
    // whether the editor still exists.
    if (!RunChild(false, [&] {
            TDigitalKeyboardFrm keypad(
                parentWidget(), caption, 0, 5, [this](double v) { SetPermittivity(v); },
                [this] { return GetPermittivity(); });
            keypad.ShowModal();
        }))
        return;
    show();
    UpdateValues();
}

void TCalKitFrm::btSaveCalKitMouseDown()
{
    TCalKit *kit = Kit();
    if (!kit)
        return;
    RunChild(true, [&] {
        QString path;
        TDriveListFrm files(parentWidget(), QStringLiteral("Save Cal Kit"), path, KindCalKit);
        if (files.ShowModal() != 1 || path.isEmpty())
            return;
        // The replace question uses the name as it was chosen, taken before FileForSave handles
        // the path.
        const QString name = QFileInfo(path).fileName();
        if (!FileForSave(path, QStringLiteral(".ckd")))
            return;
        // Tested after FileForSave, so that the check applies to the very path that SaveToFile
        // gets.
        if (QFileInfo::exists(path) &&
            !ConfirmReplaceFile(name))
            return;
        kit->SaveToFile(path);
    });
}

void TCalKitFrm::btLoadCalKitMouseDown()
{
    TCalKit *kit = Kit();
    if (!kit)
        return;
    if (!RunChild(true, [&] {
            QString path;
            // Each step runs only if the one before succeeded: a cancelled choice or a file that
            // RecallFileThere turns down leaves the kit as it was.
            if (BrowsePageFile(QStringLiteral("Load Cal Kit"), KindCalKit, path) &&
                RecallFileThere(path))
                RunFileAction([&] { kit->LoadFromFileNamingUnread(path); });
        }))
        return;
    UpdateValues();
}

void TCalKitFrm::btRestoreMouseDown()
{
    TCalKit *kit = Kit();
    // The handler checks the button's state itself, so a direct call does not reset a kit for
    // which the button is disabled.
    if (!kit || !btRestore->Enabled())
        return;
    kit->RestoreBuiltIn();
    TCalKits *kits = CalKitsModule->Kits;
    // An erased user slot should not stay the active kit, so the selection falls back to kit 0. A
    // restored built-in kit, index 43 or lower, remains active.
    if (kits->ActiveKitIndex == FKitIndex && FKitIndex > LastBuiltInKit)
        kits->SelectKit(0);
    UpdateValues();
}

void TCalKitFrm::btOkMouseDown()
{
    CloseDialog(1);
}

void TCalKitFrm::FormKeyDown(int &key, TShiftState)
{
    // Escape and Ctrl+Break close just as Ok does, with result 1, since the edits are already in
    // the kit and there is nothing to cancel.
    if (key == vkReturn || key == vkEscape || key == vkCancel) {
        key = 0;
        btOkMouseDown();
    }
}

void ShowCalKitEditor(QWidget *owner, int kitIndex)
{
    // The editor lives on the stack, so the call returns only after the dialog has closed, and the
    // caller can then read the changed kit.
    TCalKitFrm editor(owner, kitIndex);
    editor.ShowModal();
}
