/*
 * Stores the active channel window into one of four memories and shows which of them are filled. A
 * key passes its slot number, the active view and the save type of MainFrm to ChannelStore, and
 * UpdateValues then reads the store again to colour the indicators and enable the clear key. The
 * slot index 0..3 ties together the key, its indicator, its letter A..D and the store entry. The
 * name and indicator helpers are free functions, so they can be used outside this page.
 */
#include "SaveChannelUnit.h"

#include "ChannelStoreDM.h"
#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "PageControls.h"
#include "PageLayout.h"
#include "Panel.h"

#include <QFontMetrics>
#include <algorithm>

namespace
{
constexpr TColor FilledColor = 0x80FF80;
constexpr TColor EmptyColor = 0xC0C0C0;
} // namespace

// Clamping keeps the index inside the table: -1 gives "State" and 9 gives "All". The result is
// English, and the callers here pass it through Translate.
QString SaveTypeName(int saveType)
{
    static const char *const names[] = {"State", "State and Cal", "State and Trace", "All"};
    return QLatin1String(names[std::clamp(saveType, 0, 3)]);
}

// Taking the array by reference fixes its size at four, so an array of another length does not
// compile. The letter comes from the index: i = 2 gives 'A' + 2, hence "pnStateC".
void MakeSlotIndicators(QWidget *page, TPanel *(&indicators)[4])
{
    for (int i = 0; i < 4; ++i) {
        indicators[i] = new TPanel(page);
        indicators[i]->setObjectName(QStringLiteral("pnState%1").arg(QChar('A' + i)));
        // Neither title, label nor value: the dialog styling leaves its
        // colour alone.
        indicators[i]->Tag = 3;
    }
}

// A missing ChannelStore paints the slots as empty instead of failing.
void PaintSlotIndicators(TPanel *const (&indicators)[4])
{
    for (int i = 0; i < 4; ++i)
        indicators[i]->SetColor(ChannelStore && ChannelStore->IsFilled(i) ? FilledColor
                                                                          : EmptyColor);
}

TSaveChannelFrm::TSaveChannelFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("SaveChannelFrm"));
    MakeLabelValue(this, pnSaveType, pnSaveTypeValue, QStringLiteral("pnSaveType"),
                   [this] { pnSaveTypeMouseDown(); });
    // The lambda copies i, so each key keeps its own slot after the loop has ended.
    for (int i = 0; i < 4; ++i)
        btState[i] = MakePageButton(
            this, QStringLiteral("btState%1").arg(QChar('A' + i)), QString(),
            [this, i] { btStateMouseDown(i); }, i);
    MakeSlotIndicators(this, pnState);
    btClearStates = MakePageButton(this, QStringLiteral("btClearStates"), QString(),
                                   [this] { btClearStatesMouseDown(); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), QString(), [this] { btOkMouseDown(); });
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TSaveChannelFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Save Channel")));
    pnSaveType->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Save Type")));
    // The letter is inserted before the lookup, so Translate gets "State A" to "State D" and not
    // the "State %1" pattern.
    for (int i = 0; i < 4; ++i)
        btState[i]->SetCaption(Translate(QStringLiteral("State %1").arg(QChar('A' + i))));
    btClearStates->SetCaption(Translate(QStringLiteral("Clear States")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TSaveChannelFrm::UpdateValues()
{
    if (MainFrm)
        pnSaveTypeValue->SetCaption(QLatin1Char(' ') + Translate(SaveTypeName(MainFrm->SaveType)));
    PaintSlotIndicators(pnState);
    // The clear key is live only while the store exists and holds at least one filled slot.
    btClearStates->SetEnabled(ChannelStore && ChannelStore->AnyFilled());
    TBaseForm::UpdateValues();
}

void TSaveChannelFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int width = PageWidth(*this);
    resize(width, PageHeight(8));
    TopPanel->setGeometry(CellRect(1, width, 1, 1, 0).ToQRect());
    LayoutLabelValuePanels(pnSaveType, pnSaveTypeValue, CellRect(2, width, 1, 1, 0));
    // The font height goes into the indicators' cells as the last argument, where the keys have 0,
    // so the marks follow the font.
    const int mark = QFontMetrics(CanvasFont.ToQFont()).height();
    for (int i = 0; i < 4; ++i) {
        btState[i]->setGeometry(CellRect(3 + i, width, 1, 1, 0).ToQRect());
        pnState[i]->setGeometry(CellRect(3 + i, width, 1, 1, mark).ToQRect());
        // Indicator and key share a row; raising the indicator keeps the key from covering it.
        pnState[i]->raise();
    }
    btClearStates->setGeometry(CellRect(7, width, 1, 1, 0).ToQRect());
    btOk->setGeometry(CellRect(8, width, 1, 1, 0).ToQRect());
}

void TSaveChannelFrm::pnSaveTypeMouseDown()
{
    RunPickList(this, QStringLiteral("TSaveTypeListFrm"));
}

// The active view is fetched only once the main form is created. The refresh runs in either case,
// so after a save into slot 2 indicator C and the clear key show what the store now reports.
void TSaveChannelFrm::btStateMouseDown(int slot)
{
    if (ChannelStore && MainFrm && MainFrm->IsCreated())
        ChannelStore->Save(slot, MainFrm->GetActiveView(), MainFrm->SaveType);
    UpdateValues();
}

void TSaveChannelFrm::btClearStatesMouseDown()
{
    // The enabled state is checked again here, so a call that reaches a disabled key clears
    // nothing.
    if (!btClearStates->Enabled() || !ChannelStore)
        return;
    ChannelStore->Clear();
    UpdateValues();
}
