// The power tables come from the instrument's EEPROM and from remote
// transfers: whatever bytes arrive, reading must never crash, a refused
// stream must leave the table, temperature and date as they were, a taken
// one must write back to the same bytes, and every look-up on whatever table
// results must stay inside its tables and never turn a NaN into a code.
//
// The first byte picks the model; the rest is a power-table stream, and the
// same bytes also fill the LX55 and T80 tables as the image stores them (bare
// items).

#include "CalibratorDM.h"
#include "DeviceDM.h"
#include "SynthBoards.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{

struct TFuzzSetup {
    TFuzzSetup()
    {
        qputenv("XDG_DATA_HOME", Home.path().toUtf8());
        static TDevice device;
        Device = &device;
        CreateSynthBoards();
    }
    QTemporaryDir Home;
};

template <class TItem> QByteArray TableBytes(const TPowerTable<TItem> &table)
{
    return QByteArray(reinterpret_cast<const char *>(table.Items().data()),
                      static_cast<qsizetype>(table.Items().size() * sizeof(TItem)));
}

QByteArray Snapshot(const TCalibrator &c)
{
    QByteArray s = TableBytes(c.TD70PowerTable) + TableBytes(c.TD25PowerTable) +
                   TableBytes(c.T25v2PowerTable) + TableBytes(c.T70PowerTable);
    s += c.PowerCalDateText.toUtf8();
    s += QByteArray(reinterpret_cast<const char *>(&c.PowerCalTemperature), sizeof(double));
    return s;
}

template <class TItem> void FillBare(TPowerTable<TItem> &table, const QByteArray &bytes)
{
    std::vector<TItem> items(static_cast<std::size_t>(bytes.size()) / sizeof(TItem));
    if (!items.empty())
        std::memcpy(items.data(), bytes.constData(), items.size() * sizeof(TItem));
    table.Assign(std::move(items));
}

void LookEverywhere(TCalibrator &c)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double f : {-inf, -1e300, 0.0, 1.0, 100.0, 4810.0, 26500.0, 1e300, inf, nan}) {
        for (double power : {-inf, -100.0, -10.0, 0.0, 10.0, inf, nan}) {
            std::uint16_t a = 0, b = 0;
            std::uint8_t byte = 0x20;
            c.NearestPowerStepModelA(a, power, f);
            c.NearestPowerStepModelB(b, power, f);
            if (a > 4095 || b > 4095)
                std::abort(); // a setting beyond the DAC range
            c.PowerTableLookupModelF(a, b, power, f);
            c.SourcePowerWordModelC(byte, power, f);
            c.SourcePowerWordModelD(byte, power, f);
            (void)c.ReceiverCorrectionFactor(power, f);
        }
        (void)c.PowerTableByteAt(f, false);
        (void)c.PowerTableByteAt(f, true);
    }
    (void)c.PowerTableMaxLevel();
    (void)c.PowerTableMinLevel();
    for (int i : {-1, 0, 1, 43, 44, 100, 1000})
        (void)c.PowerTableWord(i);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static TFuzzSetup setup;
    if (size < 1)
        return 0;
    const int model = data[0] % 18;
    Device->ModelIndex = model;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1),
                           static_cast<qsizetype>(size - 1));

    TCalibrator calibrator;
    calibrator.PowerCalDateText = "before";
    calibrator.PowerCalTemperature = 12.5;
    const QByteArray before = Snapshot(calibrator);
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    const bool taken = calibrator.ReadPowerTable(in);
    const bool streamModel = model >= 4 && model <= 9;
    if (!taken && Snapshot(calibrator) != before)
        std::abort(); // a refused stream changed the calibrator
    if (taken && streamModel) {
        // What was taken writes back to a stream that reads to the same.
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        calibrator.WritePowerTable(out);
        TCalibrator again;
        QBuffer back;
        back.setData(out.data());
        back.open(QIODevice::ReadOnly);
        if (!again.ReadPowerTable(back))
            std::abort();
        const auto tables = [](const TCalibrator &c) {
            return TableBytes(c.TD70PowerTable) + TableBytes(c.TD25PowerTable) +
                   TableBytes(c.T25v2PowerTable) + TableBytes(c.T70PowerTable);
        };
        if (tables(again) != tables(calibrator))
            std::abort();
    }

    FillBare(calibrator.T55PowerTable, bytes);
    FillBare(calibrator.T80PowerTable, bytes);
    for (int m : {4, 6, 7, 8, 11, 16}) {
        Device->ModelIndex = m;
        LookEverywhere(calibrator);
    }
    for (int step : {-45, -1, 0, 5, 43, 44, 1000})
        for (int m : {4, 5, 6, 7}) {
            Device->ModelIndex = m;
            (void)calibrator.SourcePowerWordModelA(step);
            (void)calibrator.AttenuatorCodeModelC(step);
        }
    return 0;
}
