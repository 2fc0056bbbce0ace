/*
 * Handles the LX55 board's defaults, its signal calculation and the stored form of its VCO
 * windows. The signal path builds an LMX2594 record and converts it back to test it, while the
 * heterodyne uses an RFFC507x calculator that reads the board through a view. Window sets travel
 * as a little-endian block closed by a CRC. The constructor sets the defaults first, then prepares
 * the VCO calibration and the built-in windows.
 */
#include "SynthezLX55.h"

#include "Crc32.h"

#include <QtEndian>
#include <cstring>

TSynthLX55 *SynthLX55 = nullptr;

namespace
{

constexpr TT55LoVcoSetup::TWindow DefaultWindows[TT55LoVcoSetup::WindowCount] = {
    {2150, 2350}, {3400, 3600},   {4350, 4550},   {5150, 5350},
    {6600, 6800}, {10150, 10650}, {13100, 13600},
};

// Each window takes two 8-byte values, so seven windows fill 112 bytes and the CRC starts at
// offset 112.
constexpr int WindowBytes = TT55LoVcoSetup::WindowCount * 16;

void EncodeWindows(const TT55LoVcoSetup &setup, char *dst)
{
    // Window k starts at byte 16 k, lower bound first: window 2 has its lower bound at 32 and its
    // upper at 40.
    for (int k = 0; k < TT55LoVcoSetup::WindowCount; ++k) {
        quint64 lower, upper;
        // The bounds are moved as raw bits, so they survive storing and loading without rounding.
        std::memcpy(&lower, &setup.Windows[k].Lower, 8);
        std::memcpy(&upper, &setup.Windows[k].Upper, 8);
        qToLittleEndian<quint64>(lower, dst + 16 * k);
        qToLittleEndian<quint64>(upper, dst + 16 * k + 8);
    }
}

// What the heterodyne calculator reads of the board, at every calculation.
TRffc507xBoardView MakeView(const TSynthLX55 *board)
{
    TRffc507xBoardView view;
    view.Owner = board;
    view.Variant = TRffc507xVariant::Lx55Heterodyne;
    // R 2 brings the 64 MHz reference down to 32 MHz, the value the LX and LX50 boards use
    // undivided.
    view.R = 2;
    view.ReferenceFrequency = &board->ReferenceFrequency;
    view.MultiplierX3Edge = &board->MultiplierX3Edge;
    view.GetIfFrequency = [](const void *owner, double f) {
        return static_cast<const TSynthLX55 *>(owner)->GetIfFrequency(f);
    };
    view.GetFrequencyTolerance = [](const void *owner, double f) {
        return static_cast<const TSynthLX55 *>(owner)->GetFrequencyTolerance(f);
    };
    return view;
}

} // namespace

std::uint32_t TT55LoVcoSetup::ComputeCrc() const
{
    char bytes[WindowBytes];
    EncodeWindows(*this, bytes);
    // The CRC runs over the encoded bytes, not the structure in memory, so it does not depend on
    // the host's byte order.
    return Crc32(Crc32(0, nullptr, 0), bytes, WindowBytes);
}

QByteArray TT55LoVcoSetup::ToStored() const
{
    QByteArray block(StoredSize, '\0');
    EncodeWindows(*this, block.data());
    // Crc is written as it stands. After changing a window, set it from ComputeCrc first, or
    // FromStored will refuse the block.
    qToLittleEndian<quint32>(Crc, block.data() + WindowBytes);
    return block;
}

bool TT55LoVcoSetup::FromStored(const QByteArray &block)
{
    // A longer block is accepted and its extra bytes are ignored.
    if (block.size() < StoredSize)
        return false;
    const char *p = block.constData();
    const std::uint32_t stored = qFromLittleEndian<quint32>(p + WindowBytes);
    // The check comes before the first window is written, so a refused block leaves the object
    // unchanged.
    if (Crc32(Crc32(0, nullptr, 0), p, WindowBytes) != stored)
        return false;
    for (int k = 0; k < WindowCount; ++k) {
        const quint64 lower = qFromLittleEndian<quint64>(p + 16 * k);
        const quint64 upper = qFromLittleEndian<quint64>(p + 16 * k + 8);
        std::memcpy(&Windows[k].Lower, &lower, 8);
        std::memcpy(&Windows[k].Upper, &upper, 8);
    }
    Crc = stored;
    return true;
}

// The calculator keeps only the addresses of the fields, so the defaults may
// follow it.
TSynthLX55::TSynthLX55() : HeterodyneCalculator(MakeView(this), true)
{
    SetRuntimeDefaults();
    VcoSavingEnabled = false;
    EnsureVcoCalibration(0);
    ResetVcoBoundaryWindows();
}

void TSynthLX55::SetRuntimeDefaults()
{
    IfAccuracy = 5e-5;
    ReferenceFrequency = 64.0;
    IfFrequency = 3.1875;
    AlternativeIfFrequency = 3.375;
    MeasureDelay = 125;
    BackScanDelay = 0;
    MinFrequency = 85.0;
    MaxFrequency = 15000.0;
    MultiplierX3Edge = 4800.0;
    X3ConfirmedFlag = false;
    CapShift = 0;
    SignalOptions = Lmx2594Options{};
    HeterodyneRegisters = {0xFF83, 0x1000, 0x4D02, 0xECBF, 0x0028,
                           0xFF06, 0x2068, 0xB400, 0x2A80, 0x6202};
    OutAPower = 1;
    OutBPower = 1;
    AltIF = false;
    LevelControl = TLx55LevelControl::StandartCalibration;
}

bool TSynthLX55::CalcSignalFields(Lmx2594Fields &out, int forcedCore, double f) const
{
    // The chip description is built anew for each call and so follows the current reference and
    // options. VcoCal is dereferenced here and must already be set.
    const TLmx2594Chip chip{TLmx2594Variant::LX55, ReferenceFrequency, SignalOptions, *VcoCal};
    out = Lmx2594OutputRecord(chip, f, forcedCore, 2);
    // Frequencies at or below zero are never asked for; they fail rather
    // than match a record of 0 MHz.
    return f > 0 && Lmx2594Accepts(FieldsToSignalFrequency(out), f, IfAccuracy);
}

double TSynthLX55::FieldsToSignalFrequency(const Lmx2594Fields &fields) const
{
    return Lmx2594RecordFrequency(fields, ReferenceFrequency, TLmx2594Variant::LX55, 1);
}

void TSynthLX55::ResetVcoBoundaryWindows()
{
    LoVcoWindowsLoaded = false;
    LoVcoWindows = TT55LoVcoSetup{};
    // Only the windows are filled in; Crc is not computed for the built-in set.
    std::memcpy(LoVcoWindows.Windows, DefaultWindows, sizeof DefaultWindows);
}

bool TSynthLX55::LoadLoVcoWindows(const QByteArray &block)
{
    // Resetting first means that a refused block leaves the built-in windows in force, not those
    // of an earlier load.
    ResetVcoBoundaryWindows();
    LoVcoWindowsLoaded = LoVcoWindows.FromStored(block);
    return LoVcoWindowsLoaded;
}
