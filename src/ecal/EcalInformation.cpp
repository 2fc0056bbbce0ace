// The module's information text and the thermal compensation of
// characterization data.

#include "Crc32.h"
#include "CurveFit.h"
#include "Ecalunit.h"
#include "Exceptions.h"
#include "MessageWaits.h"

#include <cmath>

namespace
{

// "#0.#": at most one decimal, none when it is zero.
QString FormatOneDecimal(double value)
{
    // 23.04 gives "23" and 23.06 gives "23.1".
    double rounded = std::round(value * 10.0) / 10.0;
    if (rounded == 0)
        rounded = 0; // no "-0"
    QString text = QString::number(rounded, 'f', 1);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

// "#0" with a unit; empty for 0.
QString FormatHz(double value)
{
    if (value == 0)
        return {};
    return QString::number(std::round(value), 'f', 0) + QStringLiteral("Hz");
}

// A negative code means no connector and leaves the field empty.
QString ConnectorField(std::int16_t code)
{
    return code < 0 ? QString() : ConnectorName(code);
}

} // namespace

// Joins the fields with commas. Unknown values become empty fields instead of being dropped, so
// each field keeps its position: 16 of them, or 20 on four-port models, whose extra connectors and
// adapters come at the end.
QString BuildInformationText(int modelCode, const QString &serial, double temperature, int set,
                             const TCharacterizationHeader &h)
{
    QStringList fields;
    fields << ModelName(modelCode) << serial
           << FormatOneDecimal(temperature) + QStringLiteral(" deg C")
           << QStringLiteral("CHAR%1").arg(set) << h.Date + QLatin1Char(' ') + h.Time
           << FormatHz(CharStartFrequency(h)) << FormatHz(GetStopFrequency(h, modelCode, set))
           << (h.Points == 0 ? QString() : QString::number(h.Points))
           << (h.Temperature == 0 ? QString()
                                  : FormatOneDecimal(h.Temperature) + QStringLiteral(" deg C"))
           << h.Analyzer << h.Location << h.Operator << ConnectorField(h.Connector[0])
           << ConnectorField(h.Connector[1]) << h.Adapter[0] << h.Adapter[1];
    if (ModelPortCount(modelCode) == 4)
        fields << ConnectorField(h.Connector[2]) << ConnectorField(h.Connector[3]) << h.Adapter[2]
               << h.Adapter[3];
    return fields.join(QLatin1Char(','));
}

QString TECal::GetInformation()
{
    if (!IsConnected())
        throw EAbort(QStringLiteral("Execution error"), 200);
    TCharacterizationHeader header;
    ReadCharacterizationHeader(header); // an unreadable header reads as cleared
    double temperature = 0;
    // A failed reading is shown as 0 degrees and does not stop the text.
    if (!GetTemperature(temperature))
        temperature = 0;
    return BuildInformationText(FModelCode, GetSerialNumber(), temperature, FSet, header);
}

// Expects 2 * points + 4 bytes: two bounds in hundredths, then one signed 16-bit code per point,
// spread over the bounds around their middle. With bounds of -1 and 1, code 0 gives 0 and 32767
// gives almost 1. A negative count gives an empty table.
std::vector<double> DecodeThermalTable(const std::uint8_t *bytes, std::int32_t points)
{
    const double lower = ReadI16(bytes) / 100.0;
    const double upper = ReadI16(bytes + 2) / 100.0;
    std::vector<double> table(std::size_t(std::max(points, 0)));
    for (std::size_t k = 0; k < table.size(); ++k)
        table[k] = ReadI16(bytes + 4 + 2 * k) * (upper - lower) / 65535.0 + (lower + upper) / 2.0;
    return table;
}

// Finds where the pair of thermal tables for a standard block begins; address is written only on
// success. The tables must end before set 1 if that lies above the info block, otherwise before
// the end of the memory.
bool ThermalTablesAddress(int modelCode, const TInfoBlock &info, int block, std::uint32_t &address)
{
    const std::uint32_t infoAddress = ModelInfoAddress(modelCode);
    if (infoAddress == 0 || block < 0 || info.GridPoints < 2)
        return false;
    // The counts come from the module: bound them before anything is sized
    // from them, so a damaged block cannot ask for a huge read.
    std::uint32_t setSize = 0;
    const std::uint32_t userBase = ModelMemoryRegion(modelCode, 1, setSize);
    const std::int64_t limit =
        userBase > infoAddress ? std::int64_t(userBase) : std::int64_t(ModelMemorySize(modelCode));
    // Each block has two tables of 2 * GridPoints + 4 bytes plus 8 further bytes. With 101 grid
    // points the stride is 420, so block 3 starts 80 + 1260 = 1340 bytes after the info address.
    const std::int64_t stride = 4 * std::int64_t(info.GridPoints) + 16;
    const std::int64_t start = std::int64_t(infoAddress) + 80 + std::int64_t(block) * stride;
    if (start + stride > limit)
        return false;
    address = std::uint32_t(start);
    return true;
}

// Shifts level and phase by a coefficient per degree times deltaT, the present temperature minus
// the one at characterization. A coefficient of 0.01 dB at 5 degrees above adds 0.05 dB.
// Coefficients are interpolated at each point's frequency, and points without a frequency stay
// unchanged.
void CompensateTemperature(const TInfoBlock &info, const std::vector<double> &magnitude,
                           const std::vector<double> &phase, const std::vector<double> &frequencies,
                           double deltaT, TSxData &data)
{
    for (std::size_t i = 0; i < data.size() && i < frequencies.size(); ++i) {
        const double f = frequencies[i];
        const double kMag = InterpolateOnEvenGrid(magnitude, f, info.GridStart, info.GridStop);
        const double kPh = InterpolateOnEvenGrid(phase, f, info.GridStart, info.GridStop);
        const double level = 20.0 * std::log10(ComplexAbs(data[i])) + kMag * deltaT;
        // The phase coefficients apply in degrees, hence the conversion from radians and back.
        const double angle = ComplexArg(data[i]) * 180.0 / M_PI + kPh * deltaT;
        data[i] = PolarFromLevel(level, angle * M_PI / 180.0);
    }
}

bool TECal::ReadThermalTable(std::uint32_t &address, std::int32_t points,
                             std::vector<double> &table)
{
    ProcessMessagesOrAbort();
    // No table is larger than a module's memory; a count beyond that is damage.
    constexpr std::int32_t MaxPoints = 0x200000;
    // Tested before the buffer is sized; a negative count would turn into an enormous unsigned
    // size.
    if (AbortRequested || points < 0 || points > MaxPoints)
        return false;
    std::vector<std::uint8_t> bytes(2 * std::size_t(points) + 4);
    if (!FLink.ReadBlock(address, bytes.data(), std::uint32_t(bytes.size())))
        return false;
    table = DecodeThermalTable(bytes.data(), points);
    return true;
}

// Everything that can fail comes before the data is touched, so false means the data is still as
// decoded, and ReadStandardBlock can go on using it uncompensated.
bool TECal::ApplyThermalCompensation(int block, const std::vector<double> &frequencies,
                                     double characterizationTemperature, TSxData &data)
{
    double temperature = 0;
    if (!GetTemperature(temperature))
        return false;
    TInfoBlock info;
    if (!ReadModuleInfo(info))
        return false;
    std::uint32_t address = 0;
    if (!ThermalTablesAddress(FModelCode, info, block, address))
        return false;
    if (frequencies.size() != data.size())
        return false;
    std::vector<double> magnitude, phase;
    // The magnitude table comes first and the phase table second; swapping the calls would apply
    // level coefficients to the phase.
    if (!ReadThermalTable(address, info.GridPoints, magnitude) ||
        !ReadThermalTable(address, info.GridPoints, phase))
        return false;
    CompensateTemperature(info, magnitude, phase, frequencies,
                          temperature - characterizationTemperature, data);
    return true;
}
