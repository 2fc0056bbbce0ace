// The VCO calibration tables and the LX55 windows block come from the
// instrument's EEPROM: whatever bytes are there, loading must never crash,
// a refused stream must leave the table as it was, and a loaded table must
// serve every lookup and calculation inside its arrays.

#include "Crc32.h"
#include "Lmx2594unit.h"
#include "SynthezLX55.h"

#include <QBuffer>
#include <QtEndian>
#include <cstdlib>

namespace
{

QByteArray Save(const TVCO_CAL &table)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    table.SaveToStream(buffer);
    return buffer.data();
}

void Exercise(const QByteArray &bytes)
{
    TVCO_CAL table(0);
    const QByteArray before = Save(table);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    if (!table.LoadFromStream(buffer)) {
        if (Save(table) != before)
            std::abort(); // a refused stream changed the table
        return;
    }
    const Lmx2594Options options;
    const TLmx2594Chip chip{TLmx2594Variant::T80, 64.0, options, table};
    for (double f : {-1e300, 0.0, 100.0, 7500.0, 8500.0, 12000.0, 15000.0, 1e300}) {
        for (int core = 0; core <= VcoCoreCount; ++core) {
            (void)table.IsCalibratedAt(core, f);
            (void)table.GetDacCode(core, f);
            if (table.GetCapCode(core, f) > 191)
                std::abort();
            (void)Lmx2594OutputRecord(chip, f, core, 2);
        }
        for (int n = 0; n < VcoCoreCount; ++n) {
            table.SetCalibrated(n, true, f);
            double g;
            table.GetEntry(n, table.GetEntryCount(n) - 1, g);
        }
    }
    (void)table.IsComplete();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Exercise(bytes);
    // The same bytes with a matching CRC, so the record checks are reached.
    if (bytes.size() >= 4) {
        const std::uint32_t crc = Crc32(0, bytes.constData(), std::uint32_t(bytes.size() - 4));
        qToLittleEndian<quint32>(crc, bytes.data() + bytes.size() - 4);
        Exercise(bytes);
    }

    static TSynthLX55 *board = new TSynthLX55;
    board->LoadLoVcoWindows(bytes);
    return 0;
}
