#include "RangeTouchstone.h"

#include "CalRanges.h"
#include "ChannelServices.h"
#include "DeviceDM.h"
#include "FileReplace.h"
#include "Range.h"
#include "Touchstone.h"

#include <QDateTime>
#include <algorithm>
#include <array>

namespace
{

// Corrected[row][column] of each S-parameter in file order S11, S21, S12, S22.
constexpr std::array<std::array<int, 2>, 4> Entries = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};

} // namespace

QByteArray TouchstoneText(const TRange &range, const QString &identification,
                          const QString &dateText, int twoPort, int unit, int format,
                          int onePortParameter)
{
    // A one-port column both names and holds the parameter it is given, so
    // a title can never promise data the column does not carry.
    std::array<int, 4> parameters = {0, 1, 2, 3};
    int count = 4;
    if (twoPort != 1) {
        count = 1;
        parameters[0] = onePortParameter >= 0 && onePortParameter <= 3 ? onePortParameter : 0;
    }
    QStringList titles;
    for (int k = 0; k < count; ++k) {
        const int p = parameters[static_cast<std::size_t>(k)];
        QString kind;
        if (range.UserCalibration && (p == 0 || p == 1))
            kind = range.UserCalibration->CalKindName(p);
        titles << TouchstoneColumnTitle(p, format, kind);
    }
    QByteArray out = TouchstoneHeader(identification, dateText, titles, unit, format, SystemZ0());
    // Four numbers of up to 16 characters and their separators per value.
    out.reserve(out.size() + static_cast<qsizetype>(range.PointCount()) * (20 + count * 40));
    std::array<TComplex, 4> values;
    for (int i = 0; i < range.PointCount(); ++i) {
        const TFPoint *point = range.Point(i);
        for (int k = 0; k < count; ++k) {
            const auto &e =
                Entries[static_cast<std::size_t>(parameters[static_cast<std::size_t>(k)])];
            values[static_cast<std::size_t>(k)] = point->Corrected[e[0]][e[1]];
        }
        AppendTouchstoneDataLine(out, point->Frequency, values.data(), count, unit, format);
    }
    return out;
}

void SaveTouchstone(const TRange &range, const QString &fileName, int twoPort, int unit, int format,
                    int onePortParameter)
{
    const QString identification = Device ? Device->GetIdentification() : QString();
    const QString dateText =
        QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    const QByteArray text =
        TouchstoneText(range, identification, dateText, twoPort, unit, format, onePortParameter);
    // Written aside and renamed over the old file, so a full disk never
    // leaves half a file where a whole one was. (Not QSaveFile: a write it
    // buffers that comes up short at commit still replaces the old file.)
    ReplaceFile(fileName, text);
}
