// The MMEMory branch: files copied, deleted and folders made; states,
// channel set-ups, calibrations, kits, limit, ripple and segment tables,
// Touchstone data and memory traces saved and recalled; screenshots and CSV
// files of the active trace written. Each member calls what the SCPI
// command MMEMory:... calls, on the active channel window.
//
// Every file name passes the client file-name resolver first: a bare name
// lands in its kind's folder with its kind's extension, a relative one
// under the home folder, and nothing outside the home folder is reached
// (256). A load of a missing file reports 256, of one that cannot be read
// or is not of its kind 200; a store that writes nothing 200; the error's
// text goes on with ";<file>: <reason>", as a SCPI client reads it.

#include "AutoDispatch.h"
#include "AutoHost.h"
#include "AutoValue.h"
#include "CalKitsDM.h"
#include "Exceptions.h"
#include "Measurement.h"
#include "Range.h"
#include "ScpiFileOps.h"
#include "ScpiHost.h"
#include "T20LibClasses.h"

#include <QString>

namespace
{

namespace K = FileKinds;

TScpiHost &FileHost()
{
    if (!AutomationHost)
        RaiseAutoError(200);
    return *AutomationHost;
}

std::string Name(const QString &value)
{
    return value.toStdString();
}

TCalKit &KitOf(std::int32_t number)
{
    TCalKits *kits = CalKitsModule ? CalKitsModule->Kits : nullptr;
    if (!kits || number < 1 || number > kits->Count())
        RaiseAutoError(114);
    return *kits->Kit(number - 1);
}

// The channel store slots 0..3 by name, in any case.
constexpr const char *SlotNames = "A|B|C|D";

constexpr const char *SaveTypes[] = {"STAT", "CST", "DST", "CDST"};
constexpr const char *TouchstoneFormats[] = {"RI", "MA", "DB"};

} // namespace

// ---- MMEMory ----

void TSCPI_MMEMoryImpl::COPY(const QString &Src, const QString &Dst)
{
    CheckFileResult(CopyClientFile(Name(Src), Name(Dst)));
}

void TSCPI_MMEMoryImpl::DELete(const QString &File)
{
    CheckFileResult(DeleteClientFile(Name(File)));
}

void TSCPI_MMEMoryImpl::put_MDIRectory(const QString &value)
{
    CheckFileResult(MakeClientFolder(Name(value)));
}

// ---- LOAD ----

void TSCPI_MMEMory_LOADImpl::put_STATe(const QString &value)
{
    CheckFileResult(LoadStateFile(FileHost(), Name(value)));
}

void TSCPI_MMEMory_LOADImpl::put_LIMit(const QString &value)
{
    const TScpiHost &host = FileHost();
    CheckFileResult(LoadFileOfKind(Name(value), K::Limit, ThrowingOwner([&host](const QString &f) {
                                       HostActiveTrace(host).LoadLimitFile(f);
                                   })));
}

void TSCPI_MMEMory_LOADImpl::put_RLIMit(const QString &value)
{
    const TScpiHost &host = FileHost();
    CheckFileResult(LoadFileOfKind(Name(value), K::Ripple, ThrowingOwner([&host](const QString &f) {
                                       HostActiveTrace(host).LoadRippleFile(f);
                                   })));
}

void TSCPI_MMEMory_LOADImpl::put_SEGMent(const QString &value)
{
    const TScpiHost &host = FileHost();
    CheckFileResult(LoadFileOfKind(
        Name(value), K::Segment,
        ThrowingOwner([&host](const QString &f) { HostActiveRange(host).LoadSegmentFile(f); })));
}

void TSCPI_MMEMory_LOADImpl::put_CKIT(std::int32_t Ck, const QString &value)
{
    TCalKit &kit = KitOf(Ck);
    CheckFileResult(LoadFileOfKind(Name(value), K::Kit, ThrowingOwner([&kit](const QString &f) {
                                       kit.LoadFromFileNamingUnread(f, false);
                                   })));
}

// A bare name is taken from the State folder; ".cal" is added to a name
// without extension.
void TSCPI_MMEMory_LOADImpl::put_CALibration(const QString &value)
{
    TScpiHost &host = FileHost();
    const int channel = host.ActiveChannel();
    CheckFileResult(LoadFileOfKind(Name(value), K::Calibration,
                                   HostOwner([&host, channel](const std::string &f) {
                                       return host.LoadCalibration(channel, f);
                                   })));
}

void TSCPI_MMEMory_LOAD_CHANnelImpl::put_STATe(const QString &value)
{
    CheckFileResult(FileHost().RecallChannelSlot(RequireKeyword(value, SlotNames)));
}

void TSCPI_MMEMory_LOAD_SNPImpl::put_DATA(const QString &value)
{
    TScpiHost &host = FileHost();
    CheckFileResult(LoadFileOfKind(Name(value), K::Touchstone, CodeOwner([&host](const QString &f) {
                                       return LoadTouchstonePoints(host, f);
                                   })));
}

// The trace is looked up again in the channel window active now: one that
// is gone is refused like an index out of range.
void TSCPI_MMEMory_LOAD_SNP_TRACeImpl::put_MEMory(const QString &value)
{
    TScpiHost &host = FileHost();
    TMeasurement &trace = TraceAt(host.ActiveChannel(), Index(0));
    CheckFileResult(
        LoadFileOfKind(Name(value), K::Touchstone, CodeOwner([&host, &trace](const QString &f) {
                           return LoadTouchstoneMemory(host, trace, f);
                       })));
}

// ---- STORe ----

void TSCPI_MMEMory_STOReImpl::put_STATe(const QString &value)
{
    TScpiHost &host = FileHost();
    CheckFileResult(StoreFileOfKind(Name(value), K::State, HostOwner([&host](const std::string &f) {
                                        return host.SaveState(f);
                                    })));
}

QString TSCPI_MMEMory_STOReImpl::get_STYPe()
{
    return QString::fromStdString(FileHost().GetSaveTypeText());
}

// The value names the type by its keyword at its start, in any case.
void TSCPI_MMEMory_STOReImpl::put_STYPe(const QString &value)
{
    RequireKeyword(value, "STATe|CSTate|DSTate|CDSTate");
    TScpiHost &host = FileHost();
    for (const char *type : SaveTypes)
        if (value.startsWith(QLatin1String(type), Qt::CaseInsensitive)) {
            host.SetSaveTypeText(type);
            return;
        }
    RaiseAutoError(205);
}

void TSCPI_MMEMory_STOReImpl::put_IMAGe(const QString &value)
{
    TScpiHost &host = FileHost();
    CheckFileResult(StoreFileOfKind(Name(value), K::Image, HostOwner([&host](const std::string &f) {
                                        return host.SaveScreenImage(f);
                                    })));
}

void TSCPI_MMEMory_STOReImpl::put_LIMit(const QString &value)
{
    const TScpiHost &host = FileHost();
    CheckFileResult(StoreFileOfKind(Name(value), K::Limit, ThrowingOwner([&host](const QString &f) {
                                        HostActiveTrace(host).SaveLimitFile(f);
                                    })));
}

void TSCPI_MMEMory_STOReImpl::put_RLIMit(const QString &value)
{
    const TScpiHost &host = FileHost();
    CheckFileResult(StoreFileOfKind(
        Name(value), K::Ripple,
        ThrowingOwner([&host](const QString &f) { HostActiveTrace(host).SaveRippleFile(f); })));
}

void TSCPI_MMEMory_STOReImpl::put_SEGMent(const QString &value)
{
    const TScpiHost &host = FileHost();
    CheckFileResult(StoreFileOfKind(
        Name(value), K::Segment,
        ThrowingOwner([&host](const QString &f) { HostActiveRange(host).SaveSegmentFile(f); })));
}

void TSCPI_MMEMory_STOReImpl::put_FDATa(const QString &value)
{
    const TScpiHost &host = FileHost();
    CheckFileResult(StoreFileOfKind(Name(value), K::Csv, ThrowingOwner([&host](const QString &f) {
                                        SaveActiveTraceCsv(host, f);
                                    })));
}

void TSCPI_MMEMory_STOReImpl::put_CKIT(std::int32_t Ck, const QString &value)
{
    TCalKit &kit = KitOf(Ck);
    CheckFileResult(StoreFileOfKind(
        Name(value), K::Kit, ThrowingOwner([&kit](const QString &f) { kit.SaveToFile(f); })));
}

// A calibration without points writes nothing, which fails.
void TSCPI_MMEMory_STOReImpl::put_CALibration(const QString &value)
{
    TScpiHost &host = FileHost();
    const int channel = host.ActiveChannel();
    CheckFileResult(StoreFileOfKind(Name(value), K::Calibration,
                                    HostOwner([&host, channel](const std::string &f) {
                                        return host.SaveCalibration(channel, f);
                                    })));
}

void TSCPI_MMEMory_STORe_CHANnelImpl::put_STATe(const QString &value)
{
    CheckFileResult(FileHost().SaveChannelSlot(RequireKeyword(value, SlotNames)));
}

void TSCPI_MMEMory_STORe_CHANnelImpl::CLEar()
{
    FileHost().ClearChannelSlots();
}

void TSCPI_MMEMory_STORe_SNPImpl::put_DATA(const QString &value)
{
    CheckFileResult(StoreTouchstoneFile(FileHost(), Name(value)));
}

QString TSCPI_MMEMory_STORe_SNPImpl::get_FORMat()
{
    const int format = FileHost().GetTouchstoneFormat();
    return format >= 0 && format <= 2 ? QLatin1String(TouchstoneFormats[format]) : QString();
}

// A whole keyword in any case; another value is refused and changes
// nothing.
void TSCPI_MMEMory_STORe_SNPImpl::put_FORMat(const QString &value)
{
    const int format = RequireKeyword(value, "RI|MA|DB");
    FileHost().SetTouchstoneFormat(format);
}

std::int32_t TSCPI_MMEMory_STORe_SNP_TYPEImpl::get_S1P()
{
    return FileHost().GetTouchstoneType() + 1;
}

void TSCPI_MMEMory_STORe_SNP_TYPEImpl::put_S1P(std::int32_t value)
{
    if (value != 1)
        RaiseAutoError(222);
    FileHost().SetTouchstoneType(0);
}

TAutoValue TSCPI_MMEMory_STORe_SNP_TYPEImpl::get_S2P()
{
    return TAutoValue::Reals({1.0, 2.0});
}

void TSCPI_MMEMory_STORe_SNP_TYPEImpl::put_S2P(const TAutoValue &)
{
    FileHost().SetTouchstoneType(1);
}
