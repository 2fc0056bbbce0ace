/*
 * Offers point counts for the active channel as a pick list, with an extra button for typing a
 * count of one's own. The list takes its rows from Rows and its current value from ReadValue, and
 * WriteValue stores a pick. The keypad bypasses the rows and reaches the channel through two
 * static callbacks. Each access looks up the active channel anew and copes with there being none.
 */
#include "PointsListUnit.h"

#include "DigitalKeyboardUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "PageLayout.h"
#include "Range.h"

#include <QPointer>
#include <limits>

TPointsListFrm::TPointsListFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Points"), 6, TPickListFrm::pfListDrag)
{
    btMore = new TLbButton(this);
    btMore->setObjectName(QStringLiteral("btMore"));
    btMore->SetStyle(TLbButtonStyle::bsModern);
    btMore->SetTabStop(false);
    btMore->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
        btMoreMouseDown();
    };
    // Comes last because TranslateTexts and ArrangeExtras dereference btMore, which must exist
    // before either is called.
    Construct();
}

void TPointsListFrm::TranslateTexts()
{
    TPickListFrm::TranslateTexts();
    btMore->SetCaption(Translate(QStringLiteral("More...")));
}

QVector<TPickRow> TPointsListFrm::Rows() const
{
    QVector<TPickRow> rows;
    for (int n : {10001, 1601, 801, 401, 201, 101})
        rows.push_back({QString::number(n), n, true});
    return rows;
}

bool TPointsListFrm::ReadValue(int &value) const
{
    const TRange *range = ActivePickRange();
    if (!range)
        return false;
    // Counts without a row of their own show as "201".
    value = range->NPoints;
    // Only the reported value is replaced: a channel with 500 points reports 201 here but keeps
    // its 500.
    switch (value) {
    case 10001:
    case 1601:
    case 801:
    case 401:
    case 101:
        break;
    default:
        value = 201;
    }
    return true;
}

void TPointsListFrm::WriteValue(int value)
{
    if (TRange *range = ActivePickRange())
        range->SetPointCount(value);
}

void TPointsListFrm::ArrangeExtras(int listBottom, int width)
{
    btMore->setGeometry(CellRectOffset(listBottom, 1, width, 1, 1, 0).ToQRect());
}

void TPointsListFrm::SetPointsFromKeypad(double value)
{
    int count = 0;
    // The bounds are those of int alone; a number that does not convert leaves the channel's count
    // as it was.
    if (!KeypadToInteger(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                         count))
        return;
    if (TRange *range = ActivePickRange())
        range->SetPointCount(count);
}

double TPointsListFrm::GetPointsForKeypad()
{
    const TRange *range = ActivePickRange();
    return range ? range->NPoints : 0;
}

void TPointsListFrm::btMoreMouseDown()
{
    QPointer<TPointsListFrm> self(this);
    Busy = true;
    QWidget *owner = MainFrm ? static_cast<QWidget *>(MainFrm) : parentWidget();
    {
        TDigitalKeyboardFrm keypad(owner, Translate(QStringLiteral("Points")), 0, 5,
                                   &TPointsListFrm::SetPointsFromKeypad,
                                   &TPointsListFrm::GetPointsForKeypad);
        keypad.ShowModal();
    }
    // The page may be destroyed while the keypad's modal loop runs. The guard is then null, and
    // touching Busy or closing the dialog would use freed memory.
    if (!self)
        return;
    Busy = false;
    CloseDialog(2);
}
