// The host adapter's file part: the main window's states, images and
// Touchstone files, the channel store's slots and the channel windows'
// calibration files, by paths remote control resolved. The file methods
// let what the owner raises pass: the file operations that call them turn
// it into the command's code and the detail of which file failed and why.
// The channel slots, which are no files, answer codes.

#include "RemoteControl.h"

#include "ChannelStoreDM.h"
#include "Exceptions.h"
#include "Main.h"
#include "RangeViewFrame.h"

#include <functional>

namespace
{

int Run(const std::function<void()> &f)
{
    try {
        f();
        return 0;
    } catch (const EAbort &e) {
        return e.Code() ? e.Code() : 200;
    } catch (const std::exception &) {
        return 200;
    }
}

QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}

constexpr const char *SlotNames[] = {"A", "B", "C", "D"};

} // namespace

int TMainScpiHost::SaveState(const std::string &path)
{
    F.SaveState(Q(path));
    return 0;
}

int TMainScpiHost::RecallState(const std::string &path)
{
    F.RecallState(Q(path));
    return 0;
}

std::string TMainScpiHost::GetSaveTypeText() const
{
    return F.GetSaveTypeText().toStdString();
}

void TMainScpiHost::SetSaveTypeText(const std::string &text)
{
    F.SetSaveTypeText(Q(text));
}

int TMainScpiHost::SaveScreenImage(const std::string &path)
{
    if (!F.IsCreated())
        return 200;
    F.SaveScreenImage(Q(path));
    return 0;
}

int TMainScpiHost::SaveTouchstoneFile(const std::string &path)
{
    if (!F.IsCreated())
        return 200;
    F.SaveTouchstoneFile(Q(path));
    return 0;
}

int TMainScpiHost::GetTouchstoneType() const
{
    return F.TouchType;
}

void TMainScpiHost::SetTouchstoneType(int type)
{
    F.SetTouchstoneType(type);
}

bool TMainScpiHost::GetTouchstoneAdoptGrid() const
{
    return F.TouchAdoptGrid;
}

void TMainScpiHost::SetTouchstoneAdoptGrid(bool on)
{
    F.TouchAdoptGrid = on;
}

int TMainScpiHost::SaveChannelSlot(int slot)
{
    if (!ChannelStore || !F.IsCreated() || slot < 0 || slot > 3)
        return 200;
    return Run([&] {
        ChannelStore->SaveByName(QLatin1String(SlotNames[slot]), F.GetActiveView(), F.SaveType);
    });
}

int TMainScpiHost::RecallChannelSlot(int slot)
{
    if (!ChannelStore || !F.IsCreated() || slot < 0 || slot > 3)
        return 200;
    return Run([&] { ChannelStore->RecallByName(QLatin1String(SlotNames[slot]), F.GetActiveView()); });
}

void TMainScpiHost::ClearChannelSlots()
{
    if (ChannelStore)
        ChannelStore->Clear();
}

int TMainScpiHost::SaveCalibration(int channel, const std::string &path)
{
    TRangeView *view = ViewOf(channel);
    if (!view)
        return 200;
    view->StoreCalibrationFile(Q(path));
    return 0;
}

int TMainScpiHost::LoadCalibration(int channel, const std::string &path)
{
    TRangeView *view = ViewOf(channel);
    if (!view)
        return 200;
    view->RecallCalibrationFile(Q(path));
    return 0;
}
