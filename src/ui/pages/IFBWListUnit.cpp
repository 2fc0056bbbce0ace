/*
 * Offers the IF bandwidths as rows whose value is the plain number in Hz, while the row text
 * switches to kHz from 1000 up. The model index decides how many of the widest entries are left
 * out.
 */
#include "IFBWListUnit.h"

#include "DeviceDM.h"
#include "LanguageDM.h"
#include "Range.h"

TIFBWListFrm::TIFBWListFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("IFBW"), 6,
                   TPickListFrm::pfScrollBar | TPickListFrm::pfKeepTopRow)
{
    Construct();
}

QVector<int> TIFBWListFrm::Bandwidths(int modelIndex)
{
    QVector<int> hz = {300000, 100000, 30000, 10000, 3000, 1000, 300, 100, 30, 10};
    if (modelIndex >= 11 && modelIndex <= 17)
        return hz;
    // Drops only 300000, so these models start at 100 kHz. Index 0, used when Device is null,
    // falls through to the last line and starts at 30 kHz.
    if (modelIndex >= 4 && modelIndex <= 9)
        return hz.mid(1);
    return hz.mid(2);
}

QVector<TPickRow> TIFBWListFrm::Rows() const
{
    QVector<TPickRow> rows;
    for (int hz : Bandwidths(Device ? Device->ModelIndex : 0)) {
        const bool kilo = hz >= 1000;
        // The division is exact for the listed values: 30000 becomes 30 kHz, while 300 stays 300
        // Hz.
        rows.push_back({QString::number(kilo ? hz / 1000 : hz) + QLatin1Char(' ') +
                            Translate(kilo ? QStringLiteral("kHz") : QStringLiteral("Hz")),
                        hz, true});
    }
    return rows;
}

bool TIFBWListFrm::ReadValue(int &value) const
{
    const TRange *range = ActivePickRange();
    if (!range)
        return false;
    value = range->CommonIFBW;
    return true;
}

void TIFBWListFrm::WriteValue(int value)
{
    if (TRange *range = ActivePickRange())
        range->SetIFBandwidth(value);
}
