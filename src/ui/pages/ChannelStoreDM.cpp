/*
 * Keeps channel setups in memory as ini stores, one per slot. Save has the view write itself into
 * a new store along with its save type; Recall reads that type back and hands both to the view.
 * Indexes are clamped, while names are checked first. CreateChannelStore must run before the
 * global is used.
 */
#include "ChannelStoreDM.h"

#include "FastIni.h"
#include "MainHooks.h"
#include "RangeViewFrame.h"

#include <algorithm>

TChannelStore *ChannelStore = nullptr;

namespace
{
const QString ChannelSection = QStringLiteral("Channel");
}

TChannelStore::TChannelStore() = default;
// Defined here, where TFastIni is a complete type, as deleting it through unique_ptr requires.
TChannelStore::~TChannelStore() = default;

int TChannelStore::Clamp(int index)
{
    return std::clamp(index, 0, SlotCount - 1);
}

int TChannelStore::SlotOfName(const QString &name)
{
    // "b" gives 1; "E" or "AB" matches no slot and gives -1.
    const QString upper = name.toUpper();
    for (int i = 0; i < SlotCount; ++i)
        if (upper == QString(QChar(QLatin1Char('A').unicode() + i)))
            return i;
    return -1;
}

void TChannelStore::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TChannelStore::Save(int index, TRangeView *view, int saveType)
{
    if (!view)
        return;
    auto &slot = FSlots[static_cast<std::size_t>(Clamp(index))];
    // The new state is written into a fresh store first, so that a writer
    // that fails leaves the slot as it was.
    auto store = std::make_unique<TFastIni>(QString());
    store->WriteInteger(ChannelSection, QStringLiteral("SaveType"), saveType);
    view->SaveState(*store, ChannelSection, saveType);
    slot = std::move(store);
    Changed();
}

void TChannelStore::SaveByName(const QString &name, TRangeView *view, int saveType)
{
    const int index = SlotOfName(name);
    // The check is needed because Save clamps: -1 would overwrite slot A.
    if (index >= 0)
        Save(index, view, saveType);
}

void TChannelStore::Recall(int index, TRangeView *view)
{
    const TFastIni *store = Slot(index);
    if (!store || !view)
        return;
    // The view must load by the type it was saved with; a store lacking the entry counts as 0.
    const int saveType = store->ReadInteger(ChannelSection, QStringLiteral("SaveType"), 0);
    view->LoadState(*store, ChannelSection, saveType);
    view->UpdateChannelState();
}

void TChannelStore::RecallByName(const QString &name, TRangeView *view)
{
    const int index = SlotOfName(name);
    if (index >= 0)
        Recall(index, view);
}

void TChannelStore::Clear()
{
    for (auto &slot : FSlots)
        slot.reset();
    Changed();
}

bool TChannelStore::IsFilled(int index) const
{
    return Slot(index) != nullptr;
}

bool TChannelStore::AnyFilled() const
{
    return std::any_of(FSlots.begin(), FSlots.end(), [](const auto &slot) { return !!slot; });
}

const TFastIni *TChannelStore::Slot(int index) const
{
    return FSlots[static_cast<std::size_t>(Clamp(index))].get();
}

void CreateChannelStore()
{
    ChannelStore = new TChannelStore;
    // Each call replaces the previous handler.
    ChannelStoreChangeHook = [](TNotifyEvent event) {
        if (ChannelStore)
            ChannelStore->OnChange = std::move(event);
    };
}

void DestroyChannelStore()
{
    // The hook goes first, so no handler can be attached during the deletion.
    ChannelStoreChangeHook = nullptr;
    delete ChannelStore;
    ChannelStore = nullptr;
}
