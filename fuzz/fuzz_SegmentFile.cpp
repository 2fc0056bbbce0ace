// Segment files (".seg") come from users and other installations: whatever
// they hold, reading must never crash, and the table read must be one the
// editor and the rebuild can work with: never empty, every segment with at
// least one point (two for a lone segment), no more points than the model
// allows, finite frequencies.

#include "DeviceLimits.h"
#include "FastIni.h"
#include "Range.h"
#include "SynthBoards.h"

#include <cmath>
#include <cstdlib>

namespace
{

TRange *Channel()
{
    // No registry: the LX model with its 100001-point maximum.
    static TRange *range = [] {
        CreateSynthBoards();
        return TFObject::Create<TRange>(nullptr);
    }();
    return range;
}

void Check(const std::vector<TSegment> &table)
{
    if (table.empty())
        std::abort();
    std::int64_t total = 0;
    for (const TSegment &segment : table) {
        if (segment.Points < (table.size() == 1 ? 2 : 1))
            std::abort();
        if (!std::isfinite(segment.Start) || !std::isfinite(segment.Stop) ||
            !std::isfinite(segment.Power) || !std::isfinite(segment.Delay))
            std::abort();
        total += segment.Points;
    }
    if (total > MaxPointCount())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TFastIni ini{QString()};
    ini.Load(bytes);
    const QString section = QStringLiteral("SegmentSweepData");

    TRange *range = Channel();
    std::vector<TSegment> table;
    range->ReadSegments(ini, section, table);
    Check(table);

    // What is read can be edited and written, and reads back in shape.
    range->SweepMode = SweepLin;
    range->Segments = table;
    const int last = range->SegmentCount() - 1;
    if (range->InsertSegment(last) && range->Segments[last + 1].Points < 1)
        std::abort();
    range->SetSegmentPoints(0, 3);
    TFastIni again{QString()};
    range->WriteSegments(again, section);
    range->ReadSegments(again, section, table);
    Check(table);

    // The rebuild walks the table; kept to small tables so the run stays fast.
    if (range->TotalSegmentPoints() <= 2000) {
        range->SweepMode = SweepSegm;
        range->Rebuild();
        if (range->PointCount() > range->TotalSegmentPoints())
            std::abort();
    }
    return 0;
}
