// The items of the factory power tables, one item per calibration frequency,
// byte for byte as the instruments keep them in their EEPROM (little-endian,
// packed, no padding), and the list that holds one table.
//
// The list keeps a copy of its frequencies and whether they ascend. The
// look-ups run for every point of every scan-list rebuild, and with an
// ascending table they find their item by bisection instead of walking
// through a thousand items per point.

#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

#pragma pack(push, 1)

// Model index 4: the level at each of the 44 steps of the calibration sweep;
// step k stands for source setting 1000 + 60·k.
struct TD70PowerItem {
    double Frequency;   // MHz
    double RefLevel;    // dBm, power meter at the reference setting
    double RefReceiver; // dB, receiver at the reference setting
    double Level[44];   // dBm
};

// Model indexes 5 and 6: attenuation of each of the six attenuator steps
// relative to the reference reading (positive dB attenuates).
struct TD25PowerItem {
    double Frequency;
    double RefLevel;
    double RefReceiver;
    double Attenuation[6];
};

// Model index 7: the attenuator code for −0.25·(k + 1) dB, k = 0..159.
struct T25v2PowerItem {
    double Frequency;
    double RefLevel;
    double RefReceiver;
    std::uint8_t AttenuatorCode[160];
};

// Model indexes 8 and 9: level, receiver reading and source setting of each
// of 26 steps.
struct T70PowerItem {
    double Frequency;
    double Level[26];
    double Receiver[26];
    std::uint16_t Code[26];
};

// Model indexes 11 to 15: the 5-bit source codes for normal and low power
// with the readings one code above and below them.
struct TT55PowerCalPoint {
    double Frequency;
    float Level;
    std::uint8_t HighCode;
    float HighReceiver;
    std::uint8_t HighUpCode;
    float HighUpReceiver;
    std::uint8_t HighDownCode;
    float HighDownReceiver;
    std::uint8_t LowCode;
    float LowReceiver;
    std::uint8_t LowUpCode;
    float LowUpReceiver;
    std::uint8_t LowDownCode;
    float LowDownReceiver;
};

// Model indexes 16 and 17: the MAFC word of the frequency and the MAAM word
// (output attenuator) of 33 levels, step 0 the highest.
struct TT80PowerCalPoint {
    double Frequency;
    float RefLevel;
    float RefReceiver;
    std::uint16_t MafcWord;
    float Level[33];
    std::uint16_t Code[33];
};

// An item of a power calibration not yet accepted: the procedure of models
// 4 to 9 writes its model's item into the leading bytes.
struct PowerCalibrationItem {
    std::uint8_t Bytes[476];

    // The leading bytes read as one of the model items above.
    template <class TItem> TItem As() const
    {
        static_assert(sizeof(TItem) <= sizeof(Bytes));
        TItem item;
        std::memcpy(&item, Bytes, sizeof(TItem));
        return item;
    }
};

#pragma pack(pop)

static_assert(sizeof(TD70PowerItem) == 376);
static_assert(sizeof(TD25PowerItem) == 72);
static_assert(sizeof(T25v2PowerItem) == 184);
static_assert(sizeof(T70PowerItem) == 476);
static_assert(sizeof(TT55PowerCalPoint) == 42);
static_assert(sizeof(TT80PowerCalPoint) == 216);
static_assert(sizeof(PowerCalibrationItem) == 476);

// One table: the items in ascending frequency, as the calibration sweep
// measured them. Every change goes through the members below, so the copy
// of the frequencies never goes stale.
template <class TItem> class TPowerTable
{
    static_assert(std::is_trivially_copyable_v<TItem>);

public:
    int Count() const { return static_cast<int>(FItems.size()); }
    bool Empty() const { return FItems.empty(); }
    const TItem &operator[](int i) const { return FItems[static_cast<std::size_t>(i)]; }
    const std::vector<TItem> &Items() const { return FItems; }

    // Writable access to one item; the frequency copy is rebuilt on the next
    // look-up.
    TItem &Item(int i)
    {
        FIndexValid = false;
        return FItems[static_cast<std::size_t>(i)];
    }
    void Clear()
    {
        FItems.clear();
        FIndexValid = false;
    }
    void Append(const TItem &item)
    {
        FItems.push_back(item);
        FIndexValid = false;
    }
    void Assign(std::vector<TItem> items)
    {
        FItems = std::move(items);
        FIndexValid = false;
    }

    // The frequencies of the items, in table order.
    std::span<const double> Frequencies() const
    {
        BuildIndex();
        return FFrequencies;
    }
    // Every frequency finite and none below its predecessor.
    bool Ascending() const
    {
        BuildIndex();
        return FAscending;
    }

private:
    void BuildIndex() const
    {
        if (FIndexValid)
            return;
        FFrequencies.resize(FItems.size());
        FAscending = true;
        for (std::size_t i = 0; i < FItems.size(); ++i) {
            const double f = FItems[i].Frequency;
            FFrequencies[i] = f;
            if (!std::isfinite(f) || (i > 0 && !(FFrequencies[i - 1] <= f)))
                FAscending = false;
        }
        FIndexValid = true;
    }

    std::vector<TItem> FItems;
    mutable std::vector<double> FFrequencies;
    mutable bool FAscending = true;
    mutable bool FIndexValid = false;
};
