/*
 * Gives the settings pages their controls, cell geometry, access to the active trace and channel,
 * and the modal run of keypads and file browsers. The Page lookups ask the main window at each
 * call and yield null without one, so callers must check the result and should not keep it across
 * a dialog. RunPageKeypad goes through RunSubDialog, which owns the dialog and brings the page
 * back afterwards.
 */
#include "PageSupport.h"

#include "BaseFormUnit.h"
#include "DigitalKeyboardUnit.h"
#include "DriveListUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "MainHooks.h"
#include "MeasureList.h"
#include "Numbers.h"
#include "PageLayout.h"
#include "Panel.h"
#include "ViewPropertiesDM.h"

#include <QPointer>
#include <cmath>
#include <memory>

TLbButton *MakePageButton(QWidget *parent, const QString &name, const QString &caption,
                          std::function<void()> onDown)
{
    auto *button = new TLbButton(parent);
    button->setObjectName(name);
    button->SetCaption(caption);
    button->SetStyle(TLbButtonStyle::bsModern);
    button->SetColor(0x808080);
    button->SetLightColor(0xC0C0C0);
    button->SetShadowColor(0xFFFFFF);
    button->SetWordWrap(true);
    button->SetTabStop(false);
    // Without a callback no handler is installed, so the press never calls an empty function.
    if (onDown)
        button->OnMouseDown = [onDown](QObject *, TMouseButton, TShiftState, int, int) {
            onDown();
        };
    return button;
}

void MakeValuePair(QWidget *parent, TPanel *&caption, TPanel *&value, const QString &name,
                   const QString &valueName, const QString &captionText, const QString &valueText,
                   std::function<void()> onDown)
{
    caption = new TPanel(parent);
    caption->setObjectName(name);
    caption->Tag = 1;
    caption->SetCaption(captionText);
    value = new TPanel(parent);
    value->setObjectName(valueName);
    value->Tag = 2;
    value->SetCaption(valueText);
    if (onDown)
        for (TPanel *panel : {caption, value})
            panel->OnMouseDown = [onDown](QObject *, TMouseButton, TShiftState, int, int) {
                onDown();
            };
}

// The returned width is the one PageCell expects. Four rows with a gap of 6 and a row height of 30
// make the page 4 * 30 + 5 * 6 = 150 high.
int SizePage(TBaseForm &page, int rows)
{
    const int g = PageGap();
    const int width = page.TextWidth(QString(30, QLatin1Char('H'))) + 2 * g;
    page.resize(width, rows * PageRowHeight() + (rows + 1) * g);
    return width;
}

TRect PageCell(int width, int row, int column, int columns)
{
    return CellRect(row, width, column, columns, 0);
}

QString FormatShort(double value)
{
    return FormatUpToDecimals(value, 3);
}

TMeasurement *PageTrace()
{
    return MainFrm ? MainFrm->GetActiveMeasurement() : nullptr;
}

TMeasureList *PageTraces()
{
    return MainFrm ? MainFrm->GetActiveMeasureList() : nullptr;
}

TRangeView *PageView()
{
    return MainFrm ? MainFrm->GetActiveView() : nullptr;
}

TRange *PageRange()
{
    return MainFrm ? MainFrm->GetActiveRange() : nullptr;
}

void SelectNextTrace()
{
    TMeasureList *traces = PageTraces();
    if (!traces)
        return;
    const int a = traces->ActiveMeasurement;
    const int n = traces->Count();
    // With three traces, index 0 moves to 1, and index 2 wraps to 0.
    traces->SetActive(a < n - 1 ? a + 1 : 0);
}

int RunSubDialog(TBaseForm &page, TBaseForm *sub, bool hidePage)
{
    // Takes ownership of sub, so the caller must not delete it or use it afterwards. A null sub
    // skips the modal run and gives the result 2.
    std::unique_ptr<TBaseForm> owned(sub);
    QPointer<TBaseForm> self(&page);
    page.Busy = true;
    if (hidePage)
        page.SetAside(true);
    const int result = owned ? owned->ShowModal() : 2;
    // Deletes the dialog before the page is brought back; the result was copied out beforehand.
    owned.reset();
    // The page may have been destroyed during the modal run, so it is reached only through the
    // QPointer from here on.
    if (self) {
        self->Busy = false;
        self->SetAside(false);
    }
    return result;
}

void RunPageKeypad(TBaseForm &page, const QString &caption, int unitIndex, int family,
                   std::function<void(double)> setter, std::function<double()> getter,
                   QChar firstKey)
{
    // Returns before the keypad is created, so the setter and getter are dropped without being
    // called.
    if (!ViewProperties || !ViewProperties->UseDigitalPanel)
        return;
    RunSubDialog(page,
                 new TDigitalKeyboardFrm(MainFrm, Translate(caption), unitIndex, family,
                                         std::move(setter), std::move(getter), firstKey),
                 false);
}

bool BrowsePageFile(const QString &caption, int kind, QString &fileName)
{
    // Cleared first so that a name left over from the caller cannot pass the checks below as a
    // fresh choice.
    fileName.clear();
    // An installed hook replaces the browser entirely, but its answer must meet the same
    // condition: success and a name that is not empty.
    if (DriveListExecuteHook)
        return DriveListExecuteHook(caption, kind, fileName) && !fileName.isEmpty();
    TDriveListFrm browser(MainFrm, caption, fileName, kind);
    return browser.ShowModal() == 1 && !fileName.isEmpty();
}

void DistanceKeypadUnit(int metricSystem, int &family, int &unitIndex)
{
    switch (metricSystem) {
    case 0:
        family = 1;
        unitIndex = 3;
        break;
    case 1:
        family = 2;
        unitIndex = 0;
        break;
    case 2:
        family = 3;
        unitIndex = 1;
        break;
    // Both outputs are set for any input, so callers need not initialize them.
    default:
        family = 5;
        unitIndex = 0;
        break;
    }
}
