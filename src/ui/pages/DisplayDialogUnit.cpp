/*
 * Switches and edits the look of the program from one page. The on/off rows flip a setting in
 * ViewProperties, the main window or the active view, and then UpdateValues reads the settings
 * back, so the page shows what was really stored. The three number rows go through EditNumber,
 * whose keypad calls one of the Set...FromKeypad methods. Editing the title, the colours and the
 * cycle time opens a further dialog through RunFromPage. Such a dialog can outlive the page, which
 * is why several handlers watch it with a QPointer.
 */
#include "DisplayDialogUnit.h"

#include "ColorDialogUnit.h"
#include "CycleUnit.h"
#include "DialogStyle.h"
#include "DigitalKeyboardUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "PageLayout.h"
#include "PageRows.h"
#include "Panel.h"
#include "RangeViewFrame.h"
#include "ViewPropertiesDM.h"
#include "VirtualKeyboardUnit.h"

#include <QPointer>

namespace
{

// Null while the main window is absent or not yet fully created, as well as when it has no active
// view, so callers test the result.
TRangeView *ActiveView()
{
    return MainFrm && MainFrm->IsCreated() ? MainFrm->GetActiveView() : nullptr;
}

// Widths are whole numbers on the page.
QString WidthText(double width)
{
    // The 'g' format drops trailing zeros: 2.0 reads " 2", while 1.5 would read " 1.5".
    return QLatin1Char(' ') + QString::number(width, 'g', 6);
}

} // namespace

TDisplayFrm::TDisplayFrm(QWidget *owner) : TBaseForm(owner)
{
    MakePanelPair(this, "pnFullScreen", &TDisplayFrm::pnFullScreenMouseDown, pnFullScreen,
                  pnFullScreenValue);
    MakePanelPair(this, "pnTop", &TDisplayFrm::pnTopMouseDown, pnTop, pnTopValue);
    MakePanelPair(this, "pnLabel", &TDisplayFrm::pnLabelMouseDown, pnLabel, pnLabelValue);
    MakePanelPair(this, "pnFontSize", &TDisplayFrm::pnFontSizeMouseDown, pnFontSize,
                  pnFontSizeValue);
    MakePanelPair(this, "pnLineWidth", &TDisplayFrm::pnLineWidthMouseDown, pnLineWidth,
                  pnLineWidthValue);
    MakePanelPair(this, "pnGridWidth", &TDisplayFrm::pnGridWidthMouseDown, pnGridWidth,
                  pnGridWidthValue);
    MakePanelPair(this, "pnFrequencyLabel", &TDisplayFrm::pnFrequencyLabelMouseDown,
                  pnFrequencyLabel, pnFrequencyLabelValue);
    MakePanelPair(this, "pnFixedGrid", &TDisplayFrm::pnFixedGridMouseDown, pnFixedGrid,
                  pnFixedGridValue);
    MakePanelPair(this, "pnInvertColor", &TDisplayFrm::pnInvertColorMouseDown, pnInvertColor,
                  pnInvertColorValue);
    MakePanelPair(this, "pnUpdate", &TDisplayFrm::pnUpdateMouseDown, pnUpdate, pnUpdateValue);
    btEdit = MakePageButton(this, QStringLiteral("btEdit"), [this] { btEditMouseDown(); });
    btColor = MakePageButton(this, QStringLiteral("btColor"), [this] { btColorMouseDown(); });
    btCycle = MakePageButton(this, QStringLiteral("btCycle"), [this] { btCycleMouseDown(); });
    btPreset = MakePageButton(this, QStringLiteral("btPreset"), [this] { btPresetMouseDown(); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });

    // Captions must be set before the layout, because ArrangeControls measures them to find the
    // page width.
    TranslateTexts();
    ArrangeControls();
    UpdateValues();
}

void TDisplayFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Display")));
    // Pairs each caption panel with its untranslated text; the loop below translates it and adds
    // the leading space that sets it off from the panel's edge.
    const std::pair<TPanel *, const char *> captions[] = {
        {pnTop, "Top Panel"},
        {pnFontSize, "Font Size"},
        {pnLineWidth, "Data Width"},
        {pnGridWidth, "Grid Width"},
        {pnLabel, "Caption"},
        {pnFullScreen, "Full Screen"},
        {pnInvertColor, "Inverse Color"},
        {pnFrequencyLabel, "Frequency / Distance Label"},
        {pnFixedGrid, "Fixed Grid"},
        {pnUpdate, "Update"},
    };
    for (const auto &[panel, text] : captions)
        panel->SetCaption(SpacedTranslation(QLatin1String(text)));
    btEdit->SetCaption(Translate(QStringLiteral("Edit")));
    btColor->SetCaption(Translate(QStringLiteral("Elements Color")));
    btCycle->SetCaption(Translate(QStringLiteral("Cycle Time")));
    btPreset->SetCaption(Translate(QStringLiteral("Preset")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TDisplayFrm::UpdateValues()
{
    // Without the look settings these rows keep their old text, while the rows below fall back to
    // a fixed answer.
    if (const TViewProperties *look = ViewProperties) {
        pnFullScreenValue->SetCaption(OnOffText(look->FullScreen));
        pnTopValue->SetCaption(OnOffText(look->TopPanelVisible));
        pnFontSizeValue->SetCaption(QLatin1Char(' ') + QString::number(look->GetFontSize()));
        pnLineWidthValue->SetCaption(WidthText(look->GetDataWidth()));
        pnGridWidthValue->SetCaption(WidthText(look->GetGridWidth()));
        pnInvertColorValue->SetCaption(OnOffText(look->InverseColor));
        pnUpdateValue->SetCaption(OnOffText(look->IsUpdateEnabled()));
    }
    const TRangeView *view = ActiveView();
    // No active view counts as a caption that is off.
    pnLabelValue->SetCaption(OnOffText(view && view->ShowCaption));
    // The main window stores the opposite of what the row says: a disabled label shows as off.
    // Without a main window the row reads on.
    pnFrequencyLabelValue->SetCaption(OnOffText(!(MainFrm && MainFrm->DisableFrequencyLabel())));
    pnFixedGridValue->SetCaption(OnOffText(MainFrm && MainFrm->FixedGrid()));
    TBaseForm::UpdateValues();
}

void TDisplayFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int g = PageGap();
    const int h = PageRowHeight();
    // Wide enough for the longest caption of a half row (in some languages
    // longer than thirty "H").
    QStringList halves;
    // The font size panel is left out because it has a full row to itself and so does not limit
    // the width of a half row.
    for (const TPanel *panel : {pnFullScreen, pnTop, pnLabel, pnLineWidth, pnGridWidth,
                                pnFrequencyLabel, pnFixedGrid, pnInvertColor, pnUpdate})
        halves << panel->Caption();
    for (const TLbButton *button : {btEdit, btColor, btCycle, btPreset, btOk})
        halves << button->Caption();
    // The starting width is thirty "H" and two gaps, for example 300 + 2 * 4 = 308; the 2 that
    // follows is the number of columns the captions must fit.
    const int width =
        WidthForCaptions(*this, TextWidth(QString(30, QLatin1Char('H'))) + 2 * g, 2, halves);
    // Nine rows with a gap above, between and below them: rows of 30 and gaps of 4 give 270 + 40 =
    // 310. A new row must raise both factors.
    resize(width, 9 * h + 10 * g);
    auto full = [width](int row) { return CellRect(row, width, 1, 1, 0); };
    // Columns count from 1, so half(3, 2) is the right half of the third row.
    auto half = [width](int row, int column) { return CellRect(row, width, column, 2, 0); };
    TopPanel->setGeometry(full(1).ToQRect());
    LayoutLabelValuePanels(pnFullScreen, pnFullScreenValue, half(2, 1));
    LayoutLabelValuePanels(pnTop, pnTopValue, half(2, 2));
    LayoutLabelValuePanels(pnLabel, pnLabelValue, half(3, 1));
    btEdit->setGeometry(half(3, 2).ToQRect());
    LayoutLabelValuePanels(pnFontSize, pnFontSizeValue, full(4));
    LayoutLabelValuePanels(pnLineWidth, pnLineWidthValue, half(5, 1));
    LayoutLabelValuePanels(pnGridWidth, pnGridWidthValue, half(5, 2));
    LayoutLabelValuePanels(pnFrequencyLabel, pnFrequencyLabelValue, half(6, 1));
    LayoutLabelValuePanels(pnFixedGrid, pnFixedGridValue, half(6, 2));
    LayoutLabelValuePanels(pnInvertColor, pnInvertColorValue, half(7, 1));
    LayoutLabelValuePanels(pnUpdate, pnUpdateValue, half(7, 2));
    btColor->setGeometry(half(8, 1).ToQRect());
    btCycle->setGeometry(half(8, 2).ToQRect());
    btPreset->setGeometry(half(9, 1).ToQRect());
    btOk->setGeometry(half(9, 2).ToQRect());
}

void TDisplayFrm::FormKeyDown(int &key, TShiftState)
{
    if (key == vkReturn || key == vkEscape || key == vkCancel) {
        // The key is passed by reference, so the caller sees 0 and not the key that closed the
        // page.
        key = 0;
        btOkMouseDown();
    }
}

void TDisplayFrm::pnFullScreenMouseDown()
{
    if (ViewProperties)
        ViewProperties->SetFullScreen(!ViewProperties->FullScreen);
    UpdateValues();
}

void TDisplayFrm::pnTopMouseDown()
{
    if (ViewProperties)
        ViewProperties->SetTopPanelVisible(!ViewProperties->TopPanelVisible);
    UpdateValues();
}

void TDisplayFrm::pnLabelMouseDown()
{
    if (TRangeView *view = ActiveView())
        view->SetShowCaption(!view->ShowCaption);
    UpdateValues();
}

void TDisplayFrm::pnFrequencyLabelMouseDown()
{
    // The setter takes "hidden", which is the same sense as the getter, so negating the getter
    // flips the setting although the row shows its opposite.
    if (MainFrm)
        MainFrm->SetFrequencyLabelHidden(!MainFrm->DisableFrequencyLabel());
    UpdateValues();
}

void TDisplayFrm::pnFixedGridMouseDown()
{
    if (MainFrm)
        MainFrm->SetFixedGrid(!MainFrm->FixedGrid());
    UpdateValues();
}

void TDisplayFrm::pnInvertColorMouseDown()
{
    if (ViewProperties)
        ViewProperties->SetInverseColor(!ViewProperties->InverseColor);
    UpdateValues();
}

void TDisplayFrm::pnUpdateMouseDown()
{
    if (ViewProperties)
        // Toggles what the page shows: with the main window hidden the
        // display counts as frozen, and a press turns updating on.
        ViewProperties->SetEnableUpdate(!ViewProperties->IsUpdateEnabled());
    UpdateValues();
}

// Runs the keypad for one number, starting from current, and hands the entered value to setter.
// Minimum and maximum go to IntegerSetter along with the callback. It returns after the modal
// keypad has closed, and by then the page itself may be gone, so callers must check that before
// touching a member.
void TDisplayFrm::EditNumber(const QString &caption, double current, int minimum, int maximum,
                             void (TDisplayFrm::*setter)(int))
{
    // With the digital panel switched off in the look settings a press on a number row changes
    // nothing.
    if (!(ViewProperties && ViewProperties->UseDigitalPanel))
        return;
    QPointer<TDisplayFrm> self(this);
    RunFromPage(this, false, [&] {
        TDigitalKeyboardFrm keypad(SubDialogOwner(this), caption, 0, 5,
                                   IntegerSetter(
                                       [self, setter](int value) {
                                           if (self)
                                               (self.data()->*setter)(value);
                                       },
                                       minimum, maximum),
                                   [current] { return current; });
        keypad.ShowModal();
    });
}

void TDisplayFrm::pnFontSizeMouseDown()
{
    // Taken before the keypad opens; once the page is destroyed the pointer turns null and the
    // refresh below is skipped.
    QPointer<TDisplayFrm> self(this);
    if (ViewProperties)
        EditNumber(Translate(QStringLiteral("Font Size")), ViewProperties->GetFontSize(),
                   TViewProperties::MinFontSize, TViewProperties::MaxFontSize,
                   &TDisplayFrm::SetFontSizeFromKeypad);
    if (self)
        UpdateValues();
}

void TDisplayFrm::pnLineWidthMouseDown()
{
    QPointer<TDisplayFrm> self(this);
    if (ViewProperties)
        EditNumber(SpacedTranslation(QStringLiteral("Line Width")), ViewProperties->GetDataWidth(),
                   static_cast<int>(TViewProperties::MinLineWidth),
                   static_cast<int>(TViewProperties::MaxLineWidth),
                   &TDisplayFrm::SetDataWidthFromKeypad);
    if (self)
        UpdateValues();
}

void TDisplayFrm::pnGridWidthMouseDown()
{
    QPointer<TDisplayFrm> self(this);
    if (ViewProperties)
        EditNumber(SpacedTranslation(QStringLiteral("Grid Width")), ViewProperties->GetGridWidth(),
                   static_cast<int>(TViewProperties::MinLineWidth),
                   static_cast<int>(TViewProperties::MaxLineWidth),
                   &TDisplayFrm::SetGridWidthFromKeypad);
    if (self)
        UpdateValues();
}

void TDisplayFrm::SetFontSizeFromKeypad(int size)
{
    // An unchanged size returns early and spares the program a font change and the page a new
    // layout.
    if (!ViewProperties || size == ViewProperties->GetFontSize())
        return;
    ViewProperties->SetFontSize(size);
    // Text and buttons share the one size entered here, so both must be set before the page is
    // measured again.
    ViewProperties->SetButtonFontSize(size);
    // The page grows or shrinks with the new font.
    ArrangeControls();
    UpdateValues();
}

void TDisplayFrm::SetDataWidthFromKeypad(int width)
{
    if (!ViewProperties)
        return;
    ViewProperties->SetDataWidth(width);
    // The memory trace has no row of its own on this page and follows the data trace's width.
    ViewProperties->SetMemoryWidth(width);
    UpdateValues();
}

void TDisplayFrm::SetGridWidthFromKeypad(int width)
{
    if (!ViewProperties)
        return;
    ViewProperties->SetGridWidth(width);
    UpdateValues();
}

void TDisplayFrm::btEditMouseDown()
{
    // A false answer means the page must not be touched any more or the keyboard did not run, so
    // the refresh is skipped.
    if (!RunFromPage(this, false, [this] {
            TRangeView *view = ActiveView();
            if (!view)
                return;
            // The view can vanish while the keyboard is open, so it is watched separately from the
            // page.
            QPointer<TRangeView> target(view);
            // The keyboard edits this copy; the view gets the new title only when the dialog ends
            // with 1, so leaving it otherwise keeps the old one.
            QString text = view->MeasCaption;
            TVirtualKeyboardFrm keyboard(SubDialogOwner(this), text);
            if (keyboard.ShowModal() == 1 && target)
                target->SetMeasCaption(text);
        }))
        return;
    UpdateValues();
}

void TDisplayFrm::btColorMouseDown()
{
    RunFromPage(this, true, [this] {
        // The dialog lives on the stack of this call, and ShowModal blocks until it closes, so it
        // is destroyed before RunFromPage returns.
        TColorFrm page(SubDialogOwner(this));
        page.ShowModal();
    });
}

void TDisplayFrm::btCycleMouseDown()
{
    RunFromPage(this, false, [this] {
        TCycleFrm page(SubDialogOwner(this));
        page.ShowModal();
    });
}

void TDisplayFrm::btPresetMouseDown()
{
    // Resetting the look and the window bounds reaches far beyond this page, so its survival is
    // checked before its controls are used.
    QPointer<TDisplayFrm> self(this);
    if (ViewProperties)
        ViewProperties->ResetToDefaults();
    if (MainFrm)
        MainFrm->SetDefaultBounds();
    if (!self)
        return;
    // The defaults may bring another font size, so the layout is measured anew before the values
    // are shown.
    ArrangeControls();
    UpdateValues();
}
