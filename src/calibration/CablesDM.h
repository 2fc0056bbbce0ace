// The cable list: the coaxial cable types a channel window can take its
// velocity factor and loss from. It starts from a built-in table of 14
// cables, applies the user's changes kept in "Cables.dat" (System folder),
// and writes them back at shut-down, sparse: only what differs from the
// built-in cable of the same position. Whole lists are saved to and loaded
// from cable files ".cbl" (Cable folder).
//
// A cable value that is there but is no number is never taken for the
// built-in one: "Cables.dat" gives that field not a number and keeps its
// text, which is written back while the field holds it; such a cable is
// not selected (UnreadValues). A cable file with such a value is refused.
//
// Indexes are unsigned: a negative number passed in is a very large index
// and counts as out of range. Nothing here reports an error; file failures
// leave the list as it was at that moment.

#pragma once

#include "NotifyEvent.h"
#include "UnreadValues.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class TCustomIniFile;

// One cable, a plain value record.
struct TCableStd {
    QString Name; // at most MaxNameLength characters
    double VelocityFactor = 1.0;
    double Loss = 0.0;         // dB/m at Frequency
    double Frequency = 1000.0; // MHz
    // The values of its file that could not be read, by key; the field holds
    // not a number for each.
    TUnreadValues UnreadValues;

    // The record's name field holds 39 characters and its terminator:
    // longer names are cut.
    static constexpr int MaxNameLength = 39;
    static QString FittedName(const QString &text);
};

class TCables
{
public:
    // Builds the built-in table and reads "Cables.dat".
    TCables();
    TCables(const TCables &) = delete;
    TCables &operator=(const TCables &) = delete;

    void DataModuleCreate();
    void BuildDefaults();

    // Replaces the list from the store; a store of another version, or with
    // a "Count" outside 0 to MaxCount, leaves the list untouched and gives
    // false. No event.
    bool ReadIni(const TCustomIniFile &ini);
    // The whole list, every key of every cable (cable file form).
    void WriteIni(TCustomIniFile &ini) const;
    // "Cables.dat": the differences from the built-in table. Raises, naming
    // the file, when it cannot be written.
    void SaveList();
    // A bare name goes into the Cable folder; ".cbl" is added when the name
    // has no extension. Loading fires OnChange, except for a file it
    // refuses (one that cannot be read, is no cable list, was cut short,
    // holds a count that cannot be read or lacks a cable its count
    // promises raises, the list unchanged); saving none, and a save that
    // fails raises.
    void LoadFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName);
    // The built-in table again; fires OnChange.
    void RestoreDefaults();

    int Count() const { return static_cast<int>(List.size()); }
    QString Name(std::uint32_t i) const;
    double VelocityFactor(std::uint32_t i) const;
    double Loss(std::uint32_t i) const;
    double Frequency(std::uint32_t i) const;
    // Cable i's values that hold no number because their file's text could
    // not be read, as "Loss=0.69S5"; such a cable is not to be used.
    QStringList UnreadValues(std::uint32_t i) const;
    // The file's text of that field of cable i (empty for "Loss=") while
    // the field holds no number for it; none otherwise.
    std::optional<QString> UnreadText(std::uint32_t i, double TCableStd::*field) const;
    // Why cable i cannot be selected, "cable 2 of <folder>/System/Cables.dat:
    // a value that is not a number: Loss=0.69S5", naming the file the user
    // mends it in; empty when it can.
    QString SelectionRefusal(std::uint32_t i) const;
    // Store the value when i is in range (names cut to fit, numbers as
    // given) and fire OnChange.
    void SetName(std::uint32_t i, const QString &text);
    void SetVelocityFactor(std::uint32_t i, double value);
    void SetLoss(std::uint32_t i, double value);
    void SetFrequency(std::uint32_t i, double value);
    // A new cable right after cable i (at the end when i is past it).
    void InsertCable(std::uint32_t i);
    // Fires OnChange only when a cable was removed.
    void DeleteCable(std::uint32_t i);

    // The most cables a file may announce; a larger "Count" is no list.
    static constexpr int MaxCount = 1000;

    std::vector<TCableStd> List;
    std::vector<TCableStd> BuiltIn;
    TNotifyEvent OnChange;

private:
    bool InRange(std::uint32_t i) const { return i < List.size(); }
    // The defaults of cable position n (from 1): the built-in cable n, or a
    // nameless cable beyond the built-in table.
    TCableStd PositionDefault(int n) const;
    // The list of the store, or false for a store of another version or an
    // impossible count.
    bool ReadList(const TCustomIniFile &ini, std::vector<TCableStd> &list) const;
    // Why the store, read into the list, was not read whole: a count or a
    // cable's number that is there but is no number; empty when it was.
    QString UnreadValue(const TCustomIniFile &ini) const;
    // The differences from the built-in table, into the store.
    void WriteChanges(TCustomIniFile &ini) const;
    QByteArray ChangesBytes() const;
    // What "Cables.dat" held as the start read it, when values of it could
    // not be read: while the list is the same, the file stays as it is.
    std::optional<QByteArray> FUnreadAsRead;
    // The file the list was read from (ReadIni): values that cannot be
    // read stay in the list from no other.
    QString FListFile;
    void Changed();
};

// The program's cable list; null until main() creates it.
extern TCables *Cables;
