/*
 * Lets the user recolour the display, element by element. Each button carries a tag, and
 * btColorMouseDown uses it twice: to fetch the current colour from ViewProperties and, after
 * PickColor returns a choice, to store the new one and fire the change event. Data, memory and
 * marker colours belong to the active trace, the others to the whole display. Changes take effect
 * at once, so closing the page has nothing left to apply.
 */
#include "ColorDialogUnit.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "MeasureList.h"
#include "PageLayout.h"
#include "PageRows.h"
#include "Panel.h"
#include "ViewPropertiesDM.h"

#include <QColorDialog>
#include <algorithm>

namespace
{

TColorPickHandler &PickHandler()
{
    // A function-local static is constructed on first use, so the handler can be set at any point
    // of start-up.
    static TColorPickHandler handler;
    return handler;
}

TMeasureList *ActiveTraces()
{
    return MainFrm && MainFrm->IsCreated() ? MainFrm->GetActiveMeasureList() : nullptr;
}

int ActiveTraceIndex()
{
    const TMeasureList *traces = ActiveTraces();
    // The colour tables hold eight entries.
    return traces ? std::clamp(traces->ActiveMeasurement, 0, 7) : 0;
}

} // namespace

void SetColorPickHandler(TColorPickHandler handler)
{
    // An empty handler brings the standard colour dialog back.
    PickHandler() = std::move(handler);
}

bool PickColor(QWidget *owner, TColor &color)
{
    // An installed handler replaces the dialog entirely; its result is passed on as the user's
    // answer.
    if (PickHandler())
        return PickHandler()(owner, color);
    const QColor chosen = QColorDialog::getColor(ToQColor(color), owner);
    // Qt returns an invalid colour when the dialog is cancelled. The caller's colour is then left
    // as it was.
    if (!chosen.isValid())
        return false;
    color = FromQColor(chosen);
    return true;
}

TColorFrm::TColorFrm(QWidget *owner) : TBaseForm(owner)
{
    MakePanelPair(this, "pnActiveTrace", &TColorFrm::pnActiveTraceMouseDown, pnActiveTrace,
                  pnActiveTraceValue);
    // The tag is captured by value, because the click runs long after this lambda's arguments are
    // gone.
    auto colorButton = [this](const char *name, int tag) {
        TLbButton *button =
            MakePageButton(this, QLatin1String(name), [this, tag] { btColorMouseDown(tag); });
        button->Tag = tag;
        return button;
    };
    btDataTrace = colorButton("btDataTrace", ceData);
    btMemoryTrace = colorButton("btMemoryTrace", ceMemory);
    btMarker = colorButton("btMarker", ceMarker);
    btBackground = colorButton("btBackground", ceBackground);
    btGrid = colorButton("btGrid", ceGrid);
    btXAxis = colorButton("btXAxis", ceXAxis);
    btFont = colorButton("btFont", ceFont);
    btButton = colorButton("btButton", ceButton);
    btOk = MakePageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });

    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TColorFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Interface Elements Color")));
    pnActiveTrace->SetCaption(SpacedTranslation(QStringLiteral("Active Trace")));
    const std::pair<TLbButton *, const char *> captions[] = {
        {btDataTrace, "Data Trace"},
        {btMemoryTrace, "Memory Trace"},
        {btMarker, "Marker"},
        {btBackground, "Background"},
        {btGrid, "Grid"},
        {btXAxis, "X Axis"},
        {btFont, "Font"},
        {btButton, "Button"},
    };
    for (const auto &[button, text] : captions)
        button->SetCaption(SpacedTranslation(QLatin1String(text)));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TColorFrm::UpdateValues()
{
    const TMeasureList *traces = ActiveTraces();
    // Traces count from 0 inside and from 1 on the page; without a trace list the panel shows 1.
    pnActiveTraceValue->SetCaption(QLatin1Char(' ') +
                                   QString::number(traces ? traces->ActiveMeasurement + 1 : 1));
}

void TColorFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int g = PageGap();
    const int h = PageRowHeight();
    const int width = 2 * TextWidth(QString(12, QLatin1Char('H'))) + 3 * g;
    // Eleven rows: the caption, the trace pair and nine buttons, with a gap between rows and at
    // both ends, which makes twelve.
    resize(width, 11 * h + 12 * g);
    auto row = [width](int r) { return CellRect(r, width, 1, 1, 0); };
    TopPanel->setGeometry(row(1).ToQRect());
    LayoutLabelValuePanels(pnActiveTrace, pnActiveTraceValue, row(2));
    // The buttons take rows 3 to 11 in list order, so a new button needs another row in the height
    // above.
    int r = 3;
    for (TLbButton *button : {btDataTrace, btMemoryTrace, btMarker, btBackground, btGrid, btXAxis,
                              btFont, btButton, btOk})
        button->setGeometry(row(r++).ToQRect());
}

void TColorFrm::FormKeyDown(int &key, TShiftState)
{
    // All three keys close the page as Ok does; colours already changed stay changed.
    if (key == vkReturn || key == vkEscape || key == vkCancel) {
        key = 0;
        btOkMouseDown();
    }
}

void TColorFrm::pnActiveTraceMouseDown()
{
    // Steps to the next trace and wraps: with four traces, index 3 goes to 0. The Count check also
    // keeps the modulo from dividing by zero.
    if (TMeasureList *traces = ActiveTraces(); traces && traces->Count() > 0)
        traces->SetActive((traces->ActiveMeasurement + 1) % traces->Count());
    UpdateValues();
}

void TColorFrm::btColorMouseDown(int tag)
{
    TViewProperties *look = ViewProperties;
    if (!look)
        return;
    // Taken once, before the dialog opens, so the new colour goes to the same trace the old one
    // was read from.
    const int i = ActiveTraceIndex();
    TColor color = 0;
    // Fetches the colour the dialog starts with. This switch and the one below must handle the
    // same tags; an unknown tag ends here, before a dialog opens.
    switch (tag) {
    case ceData:
        color = look->GetMainColor(i);
        break;
    case ceMemory:
        color = look->GetAuxColor(i);
        break;
    case ceBackground:
        color = look->GetBackgroundColor();
        break;
    case ceGrid:
        color = look->GetGridColor();
        break;
    case ceXAxis:
        color = look->GetXAxisColor();
        break;
    case ceFont:
        color = look->GetFontColor();
        break;
    case ceButton:
        color = look->GetButtonColor();
        break;
    case ceMarker:
        color = look->GetMarkerColor(i);
        break;
    default:
        return;
    }
    // The dialog runs its own event loop, so ViewProperties is tested again afterwards; the
    // pointer in look was taken before it.
    if (!PickColor(SubDialogOwner(this), color) || !ViewProperties)
        return;
    // The stored colours are those of the dark scheme.
    if (look->InverseColor)
        color = InvertColor(color);
    // The colour is in stored form by now: with InverseColor set, the pick was inverted just
    // above.
    switch (tag) {
    case ceData:
        look->SetMainColor(i, color);
        break;
    case ceMemory:
        look->SetAuxColor(i, color);
        break;
    case ceBackground:
        // No setter: the change event below is its only notification.
        look->BackgroundColor = color;
        break;
    case ceGrid:
        look->SetGridColor(color);
        break;
    case ceXAxis:
        look->SetXAxisColor(color);
        break;
    case ceFont:
        look->SetFontColor(color);
        break;
    case ceButton:
        look->SetButtonColor(color);
        break;
    case ceMarker:
        look->SetMarkerColor(i, color);
        break;
    default:
        break;
    }
    // Fired once after the switch for whichever element was changed, in addition to anything a
    // setter does itself.
    if (look->OnChange)
        look->OnChange(look);
}
