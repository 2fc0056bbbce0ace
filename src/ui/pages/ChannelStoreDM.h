// The four channel memories A to D: each keeps one channel window's whole
// setup (and, by the save type, its calibration and measured data) in
// memory, to be put back into any channel window later. Nothing is written
// to disk; the slots are lost at exit. The pages and the remote commands
// share the one store.

#pragma once

#include "NotifyEvent.h"

#include <QString>
#include <array>
#include <memory>

class TFastIni;
class TRangeView;

class TChannelStore
{
public:
    static constexpr int SlotCount = 4;

    TChannelStore();
    ~TChannelStore();
    TChannelStore(const TChannelStore &) = delete;
    TChannelStore &operator=(const TChannelStore &) = delete;

    // Replaces slot index (clamped to 0..3) with view's state written by
    // saveType; fires OnChange.
    void Save(int index, TRangeView *view, int saveType);
    // "A".."D" in any case; other names do nothing.
    void SaveByName(const QString &name, TRangeView *view, int saveType);
    // Loads slot index (clamped) into view; an empty slot does nothing. The
    // slot stays filled.
    void Recall(int index, TRangeView *view);
    void RecallByName(const QString &name, TRangeView *view);
    // Empties all four slots; fires OnChange.
    void Clear();

    bool IsFilled(int index) const;
    bool AnyFilled() const;
    // The slot's store, or null when empty (index clamped).
    const TFastIni *Slot(int index) const;

    TNotifyEvent OnChange;

    // The slot of a name "A".."D" (any case), else -1.
    static int SlotOfName(const QString &name);

private:
    static int Clamp(int index);
    void Changed();

    std::array<std::unique_ptr<TFastIni>, SlotCount> FSlots;
};

// The store; null before start-up creates it and after exit frees it.
extern TChannelStore *ChannelStore;

// Creates the store and lends its change event to the main window.
void CreateChannelStore();
void DestroyChannelStore();
