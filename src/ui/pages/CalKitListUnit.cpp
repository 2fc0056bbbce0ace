#include "CalKitListUnit.h"

#include "CalKitsDM.h"
#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "CalPageControls.h"
#include "PageLayout.h"
#include "Panel.h"
#include "ViewPropertiesDM.h"
#include "emiSGrid.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>

std::function<void(int kitIndex)> CalKitEditorHook;

namespace
{

constexpr int ShownRows = 6;

TCalKits *Kits()
{
    return CalKitsModule ? CalKitsModule->Kits : nullptr;
}

} // namespace

TCalKitListFrm::TCalKitListFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Calibration Kits"), ShownRows,
                   pfScrollBar | pfListDrag | pfKeepTopRow)
{
    btEditKit = MakePageButton(this, QStringLiteral("btEditKit"));
    btEditKit->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
        btEditKitMouseDown();
    };
    sgList->SetColCount(3);
    Construct();
}

QVector<TPickRow> TCalKitListFrm::Rows() const
{
    QVector<TPickRow> rows;
    const TCalKits *kits = Kits();
    const int n = kits ? kits->Count() : 0;
    for (int i = 0; i < n; ++i)
        rows.push_back({QString::number(i + 1), i, true});
    return rows;
}

void TCalKitListFrm::TranslateTexts()
{
    TPickListFrm::TranslateTexts();
    if (btEditKit)
        btEditKit->SetCaption(Translate(QStringLiteral("Edit Cal Kit")));
}

void TCalKitListFrm::UpdateValues()
{
    // The base fills the numbers and sets the row count first.
    TPickListFrm::UpdateValues();
    const TCalKits *kits = Kits();
    const int n = kits ? std::min(kits->Count(), sgList->RowCount()) : 0;
    // A kit that holds the built-in values in place of the file the start
    // refused says so in place of its description.
    for (int i = 0; i < n; ++i) {
        const TCalKit *kit = kits->Kit(i);
        sgList->SetCell(1, i, kit->Name);
        sgList->SetCell(2, i,
                        kit->RefusedFileInForce().isEmpty()
                            ? kit->Description
                            : QFileInfo(UserKitFileName(i)).fileName() + QStringLiteral(": ") +
                                  Translate(QStringLiteral("file refused")));
    }
}

void TCalKitListFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int g = ViewProperties ? ViewProperties->Gap : 6;
    const int h = ViewProperties ? ViewProperties->ButtonHeight : 30;
    const int number = TextWidth(QStringLiteral(" 55 "));
    const int name = TextWidth(QString(14, QLatin1Char('H')));
    const int width = 2 * g + number + name + TextWidth(QString(16, QLatin1Char('H')));
    resize(width, 5 * g + (ShownRows + 3) * h);
    TopPanel->setGeometry(CellRect(1, width, 1, 1, 0).ToQRect());
    int row = 2;
    const TRect list = GridRect(sgList, row, ShownRows, width);
    sgList->setGeometry(list.ToQRect());
    sgList->SetColWidth(0, number);
    sgList->SetColWidth(1, name);
    sgList->SetColWidth(2, std::max(0, list.Width() - number - name));
    if (btEditKit)
        btEditKit->setGeometry(CellRectOffset(list.Bottom, 1, width, 1, 1, 0).ToQRect());
    btCancel->setGeometry(CellRectOffset(list.Bottom, 2, width, 1, 2, 0).ToQRect());
    btApply->setGeometry(CellRectOffset(list.Bottom, 2, width, 2, 2, 0).ToQRect());
    PlaceScrollBar();
}

bool TCalKitListFrm::ReadValue(int &value) const
{
    const TCalKits *kits = Kits();
    if (!kits)
        return false;
    value = kits->ActiveKitIndex;
    return true;
}

void TCalKitListFrm::WriteValue(int value)
{
    // Only a kit with a name becomes active. One that holds the built-in
    // values in place of the file the start refused is named as it is
    // chosen, not only when a calibration with it is refused.
    TCalKits *kits = Kits();
    if (!kits)
        return;
    kits->SelectKit(value);
    const TCalKit *kit = kits->ActiveKitIndex == value ? kits->ActiveKit() : nullptr;
    const QString refused = kit ? kit->RefusedFileInForce() : QString();
    if (refused.isEmpty())
        return;
    // The box takes the activation: the list must not release itself under
    // it.
    Busy = true;
    ShowErrorBox(refused);
    Busy = false;
}

void TCalKitListFrm::btEditKitMouseDown()
{
    const int index = SelectedIndex();
    if (!CalKitEditorHook || !Kits() || index < 0 || index >= Kits()->Count())
        return;
    QPointer<TCalKitListFrm> self(this);
    Busy = true;
    const bool wasVisible = isVisible();
    hide();
    CalKitEditorHook(index);
    if (!self)
        return;
    Busy = false;
    if (wasVisible)
        show();
    UpdateValues();
    sgList->SetRow(index);
}
