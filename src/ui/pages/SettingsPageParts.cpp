/*
 * Provides the panels, buttons, value texts, keypad and dialog runs, and row layout that settings
 * pages are built from. A page describes an editable value as a TKeypadBinding; RunPageKeypad
 * opens the keypad on it, and RefreshingBinding makes the page follow what is entered. Both modal
 * runs set Busy first and clear it on the normal and the exception path, so a failing dialog does
 * not leave the page blocked.
 */
#include "SettingsPageParts.h"

#include "BaseFormUnit.h"
#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "PageLayout.h"
#include "Panel.h"
#include "ViewPropertiesDM.h"

void MakePanelPair(QWidget *parent, const QString &name, TPanel *&caption, TPanel *&value,
                   std::function<void()> onDown)
{
    caption = MakePagePanel(parent, name, 1, onDown);
    value = MakePagePanel(parent, name + QStringLiteral("Value"), 2, onDown);
}

TLbButton *MakePlainPageButton(QWidget *parent, const QString &name, std::function<void()> onDown)
{
    auto *button = new TLbButton(parent);
    button->setObjectName(name);
    button->SetStyle(TLbButtonStyle::bsModern);
    button->SetTabStop(false);
    button->OnMouseDown = [onDown = std::move(onDown)](QObject *, TMouseButton, TShiftState, int,
                                                       int) {
        if (onDown)
            onDown();
    };
    return button;
}

QString PanelText(const QString &text)
{
    return QLatin1Char(' ') + text;
}

// The member pointer names a list within the global Units, so it can be passed before Units
// exists. Without Units an empty list stands in and the value is still formatted.
QString UnitText(const TMeasureUnits TUnits::*list, double value)
{
    static const TMeasureUnits none;
    return TUnits::FormatValue(0, Units ? Units->*list : none, value);
}

bool DigitalPanelInUse()
{
    return ViewProperties && ViewProperties->UseDigitalPanel;
}

QWidget *PageDialogOwner(TBaseForm *page)
{
    if (MainFrm)
        return MainFrm;
    return page;
}

void RunPageKeypad(TBaseForm *page, const TKeypadBinding &binding, QChar firstKey)
{
    // With the look setting off the function returns before it touches Busy or the page's
    // visibility.
    if (!DigitalPanelInUse())
        return;
    page->Busy = true;
    try {
        TDigitalKeyboardFrm keypad(PageDialogOwner(page), Translate(QLatin1String(binding.Caption)),
                                   binding.Unit, binding.Family, binding.Set, binding.Get,
                                   firstKey);
        keypad.ShowModal();
    } catch (...) {
        page->Busy = false;
        throw;
    }
    page->Busy = false;
    page->setVisible(true);
}

void RunPageDialog(TBaseForm *page, bool hide,
                   const std::function<std::unique_ptr<TBaseForm>(QWidget *owner)> &make)
{
    page->Busy = true;
    if (hide)
        page->SetAside(true);
    try {
        // The dialog lives just as long as this statement, so it is freed before the page is shown
        // again. A make that returns null opens nothing, and the page simply comes back.
        if (std::unique_ptr<TBaseForm> dialog = make(PageDialogOwner(page)))
            dialog->ShowModal();
    } catch (...) {
        page->Busy = false;
        page->SetAside(false);
        throw;
    }
    page->Busy = false;
    page->SetAside(false);
}

void TSettingsPage::FormKeyDown(int &key, TShiftState)
{
    if (key != vkReturn && key != vkEscape && key != vkCancel)
        return;
    key = 0;
    btOkMouseDown();
}

TKeypadBinding RefreshingBinding(TBaseForm *page, const TKeypadBinding &binding)
{
    TKeypadBinding result = binding;
    // The original setter is copied into the new one and runs first, so the refresh reads the
    // value just written. The page is held as a plain pointer and must outlive the binding.
    result.Set = [page, set = binding.Set](double value) {
        if (set)
            set(value);
        page->UpdateValues();
    };
    return result;
}

int TSettingsPage::ArrangeRows(int rows, const QStringList &halves)
{
    TBaseForm::ArrangeControls();
    const int g = PageGap();
    // The base width is thirty "H" plus a gap on both sides; the captions in halves are measured
    // against a row of two columns.
    const int width =
        WidthForCaptions(*this, TextWidth(QString(30, QLatin1Char('H'))) + 2 * g, 2, halves);
    // There is a gap above, below and between the rows: nine rows take nine button heights and ten
    // gaps.
    resize(width, rows * PageButtonHeight() + (rows + 1) * g);
    TopPanel->setGeometry(CellRect(1, width, 1, 1, 0).ToQRect());
    return width;
}

void TSettingsPage::LayoutPairRow(int row, int width,
                                  std::initializer_list<std::pair<TPanel *, TPanel *>> pairs)
{
    // The number of pairs sets the column count, so two pairs get columns 1 and 2 of 2, and a
    // single pair fills the row.
    const int columns = static_cast<int>(pairs.size());
    int column = 1;
    for (const auto &[caption, value] : pairs)
        LayoutLabelValuePanels(caption, value, CellRect(row, width, column++, columns, 0));
}
