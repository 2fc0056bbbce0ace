// Import of the kit files of the PX2ME/PX4ME program family. Such a file
// holds up to 30 standard definitions ("sub-classes", sections STD01 to
// STD30) and maps each class (Open, Short, Load, Thru) to one or more of
// them; a kit here has one standard per class, so the import picks one.

#pragma once

#include <QString>
#include <array>
#include <functional>

class TCalKit;
class TCalStd;
class TCustomIniFile;

// Classes of the converter, in the order its dialog shows them.
enum : int {
    ccOpen = 0,
    ccShort = 1,
    ccLoad = 2,
    ccThru = 3,
};

class TCalKitConverter
{
public:
    static constexpr int SubClassCount = 30;

    // Reads label, description, class map and sub-classes from the store.
    explicit TCalKitConverter(TCustomIniFile &ini);
    ~TCalKitConverter();

    TCalKitConverter(const TCalKitConverter &) = delete;
    TCalKitConverter &operator=(const TCalKitConverter &) = delete;

    QString Label;
    QString Description;

    // Null when k is outside 0..29 or the file has no such section.
    TCalStd *SubClass(int k) const;
    QString SubClassName(int k) const;

    int OpenCandidate(int i) const { return Candidate(ccOpen, i); }
    int ShortCandidate(int i) const { return Candidate(ccShort, i); }
    int LoadCandidate(int i) const { return Candidate(ccLoad, i); }
    int ThruCandidate(int i) const { return Candidate(ccThru, i); }
    void SelectOpen(int i) { Select(ccOpen, i); }
    void SelectShort(int i) { Select(ccShort, i); }
    void SelectLoad(int i) { Select(ccLoad, i); }
    void SelectThru(int i) { Select(ccThru, i); }

    // By class (ccOpen..ccThru); out-of-range classes have no candidates.
    int Candidate(int cls, int i) const;
    int CandidateCount(int cls) const;
    // The selected candidate (index into the list), -1 without candidates.
    int Selected(int cls) const;
    // Ignored unless 0 <= i < the candidate count.
    void Select(int cls, int i);
    // The sub-class index of the selected candidate, or -1.
    int SelectedSubClass(int cls) const { return Candidate(cls, Selected(cls)); }

    // The class map entry [a][b] as a sub-class index, -1 for none.
    int MapEntry(int cls, int a, int b) const;

    // Copies the selected sub-classes into the kit's standards through an
    // in-memory store; when any was copied the kit takes label and
    // description and fires its change event. Returns whether any was.
    bool ApplyTo(TCalKit &kit) const;

private:
    struct TClass {
        std::array<std::array<int, 8>, 6> Map; // [a][b]
        int Rows = 4;
        std::array<int, SubClassCount> Candidates{};
        int Count = 0;
        int Selected = -1;
    };
    std::array<TClass, 4> FClasses;
    std::array<TCalStd *, SubClassCount> FSubClasses{};
};

// The number of a sub-class section ("STD" and two digits) for index k.
QString SubClassSection(int k);

// Import without asking: the first map entry of each class, with the name
// and description. False, the kit untouched, when no class's entry names a
// standard the file holds.
bool ImportForeignKitInvisibly(TCalKit &kit, TCustomIniFile &ini);
