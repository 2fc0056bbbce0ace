// The channel window's section of a state file (with the calibration,
// power-adjust and point-data blobs by the save mode), its calibration
// files, and the sweep recorder.

#include "RangeViewFrame.h"

#include "Calibr.h"
#include "CalibratorDM.h"
#include "DialogSeams.h"
#include "DisplayServices.h"
#include "FastIni.h"
#include "FileFailure.h"
#include "HomeFolder.h"
#include "LanguageDM.h"
#include "MainFormServices.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Range.h"
#include "RangeTouchstone.h"
#include "RegularFile.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SettingsWriters.h"
#include "UnreadValues.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>

namespace
{

const QString LegacySection = QStringLiteral("Network analyzer");

bool SavesCalibration(int mode)
{
    return mode == 1 || mode == 3;
}

bool SavesData(int mode)
{
    return mode == 2 || mode == 3;
}

// A float of the file pulled into a setter's range; a value that is not a
// number at all takes the default.
double ReadClamped(const TCustomIniFile &ini, const QString &section, const QString &key,
                   double defaultValue, double low, double high)
{
    const double v = ini.ReadFloat(section, key, defaultValue);
    return std::isfinite(v) ? std::clamp(v, low, high) : defaultValue;
}

double ReadFinite(const TCustomIniFile &ini, const QString &section, const QString &key)
{
    const double v = ini.ReadFloat(section, key, 0.0);
    return std::isfinite(v) ? v : 0.0;
}

// The blob of a key, empty when the key is missing or holds nothing.
QByteArray ReadBlob(const TCustomIniFile &ini, const QString &section, const QString &key)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    ini.ReadBinaryStream(section, key, buffer);
    buffer.close();
    return bytes;
}

void WriteBlob(TCustomIniFile &ini, const QString &section, const QString &key,
               const QByteArray &bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    ini.WriteBinaryStream(section, key, buffer);
}

struct TRecordKind {
    const char *Folder;
    const char *Extension;
};
constexpr TRecordKind RecordKinds[] = {{"CSV", "csv"}, {"S1P", "s1p"}, {"S2P", "s2p"}};

void ShowWarningLater(QObject *context, const QString &text)
{
    // The recorder runs inside the scanner's reply processing; the box
    // waits until that has returned.
    QMetaObject::invokeMethod(
        context,
        [text] {
            TMessageBoxRequest box;
            box.Text = text;
            box.Caption = Translate(QStringLiteral("Warning"));
            box.Icon = miWarning;
            ShowMessageBox(box);
        },
        Qt::QueuedConnection);
}

} // namespace

// ---------------------------------------------------------------------------
// Saved state

void TRangeView::SaveState(TCustomIniFile &ini, const QString &section, int mode)
{
    WriteIntegerIfChanged(ini, section, QStringLiteral("Divisions"), FDivisions, 10);
    WriteStringIfChanged(ini, section, QStringLiteral("MeasCaption"), MeasCaption, QString());
    WriteBoolIfChanged(ini, section, QStringLiteral("ShowCaption"), ShowCaption, false);
    WriteBoolIfChanged(ini, section, QStringLiteral("OneMeasurementMarkers"), OneMeasurementMarkers,
                       false);
    WriteIntegerIfChanged(ini, section, QStringLiteral("MarkerAlign"), FMarkerAlign, 2);
    WriteIntegerIfChanged(ini, section, QStringLiteral("TraceLayout"), TraceLayout, 0);
    WriteIntegerIfChanged(ini, section, QStringLiteral("ActiveSubView"), ActiveSubView, 0);
    WriteBoolIfChanged(ini, section, QStringLiteral("SubViewMaximized"), SubViewMaximized, false);
    WriteStringIfChanged(ini, section, QStringLiteral("Type"), CableType, QString());
    WriteFloatIfChanged(ini, section, QStringLiteral("VelocityFactor"), FVelocityFactor, 1.0);
    WriteFloatIfChanged(ini, section, QStringLiteral("Loss"), FCableLoss, 0.0);
    WriteFloatIfChanged(ini, section, QStringLiteral("Frequency"), FCableLossFrequency, 1000.0);
    WriteBoolIfChanged(ini, section, QStringLiteral("EnableCableLoss"), EnableCableLoss, false);
    MeasureList->SaveToIni(ini, section);
    Range->WriteSettings(ini, section + QStringLiteral("Range"));
    SaveBlobs(ini, section, mode);
}

void TRangeView::SaveBlobs(TCustomIniFile &ini, const QString &section, int mode)
{
    if (SavesCalibration(mode)) {
        QByteArray calibration;
        if (Calibration->WriteToStream(calibration)) {
            WriteBlob(ini, section, QStringLiteral("CalData"), calibration);
            WriteFloatIfChanged(ini, section, QStringLiteral("CalTemperature"),
                                Calibration->Temperature, 0.0);
        }
        if (PowerAdjust->HasData) {
            QByteArray table;
            QBuffer buffer(&table);
            buffer.open(QIODevice::WriteOnly);
            PowerAdjust->WriteStream(buffer);
            buffer.close();
            WriteBlob(ini, section, QStringLiteral("PowerAdjust"), table);
            WriteFloatIfChanged(ini, section, QStringLiteral("PowerAdjustTemperature"),
                                PowerAdjust->Temperature, 0.0);
        }
    }
    if (SavesData(mode)) {
        ini.WriteInteger(section, QStringLiteral("RangeDataVersion"), 2);
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        Range->WriteRangeData(buffer, 2);
        buffer.close();
        WriteBlob(ini, section, QStringLiteral("RangeData"), data);
    }
}

void TRangeView::LoadState(const TCustomIniFile &ini, const QString &section, int mode)
{
    // A state file is outside input: every value goes through the limits
    // its setter keeps, so that no file brings a division count of 0, a
    // blank layout or a pane that does not exist.
    FDivisions =
        std::clamp(ini.ReadInteger(section, QStringLiteral("Divisions"), 10) / 2 * 2, 4, 20);
    MeasCaption = ini.ReadText(section, QStringLiteral("MeasCaption"), QString());
    ShowCaption = ini.ReadBool(section, QStringLiteral("ShowCaption"), false);
    OneMeasurementMarkers = ini.ReadBool(section, QStringLiteral("OneMeasurementMarkers"), false);
    FMarkerAlign = std::clamp(ini.ReadInteger(section, QStringLiteral("MarkerAlign"), 2), 0, 2);
    CableType = ini.ReadText(section, QStringLiteral("Type"), QString());
    FVelocityFactor = ReadClamped(ini, section, QStringLiteral("VelocityFactor"), 1.0, 0.01, 1.0);
    FCableLoss = ReadClamped(ini, section, QStringLiteral("Loss"), 0.0, 0.0, 1000.0);
    FCableLossFrequency =
        ReadClamped(ini, section, QStringLiteral("Frequency"), 1000.0, 0.001, 10000.0);
    EnableCableLoss = ini.ReadBool(section, QStringLiteral("EnableCableLoss"), false);

    // While loading, the range's restarts must not restart the scanner.
    const bool wasActive = Range->Active;
    Range->Active = false;
    Range->ReadSettings(ini, section + QStringLiteral("Range"));
    MeasureList->LoadFromIni(ini, section);
    for (int i = 0; i < MeasureList->Count(); ++i)
        MeasureList->GetItem(i)->AdaptToRange();

    TraceLayout = std::clamp(ini.ReadInteger(section, QStringLiteral("TraceLayout"), 0), 0, 5);
    ActiveSubView = std::clamp(ini.ReadInteger(section, QStringLiteral("ActiveSubView"), 0), 0,
                               SubViewCount - 1);
    SubViewMaximized = ini.ReadBool(section, QStringLiteral("SubViewMaximized"), false);

    if (!Calibrator || !Calibrator->RetainCalibration)
        ClearCorrection();
    ArrangeSubViews();
    UpdateCorrectionState();
    UpdatePowerCorrectionState();
    Range->SetPowerMeterMode(MeasureList->HasPowerTrace());
    Range->Active = wasActive;
    LoadBlobs(ini, section, mode);
}

void TRangeView::LoadBlobs(const TCustomIniFile &ini, const QString &section, int mode)
{
    if (SavesCalibration(mode)) {
        const QByteArray legacy = ReadBlob(ini, LegacySection, QStringLiteral("CalibrationData"));
        if (!legacy.isEmpty())
            Calibration->ReadFromStream(legacy);
        const QByteArray calibration = ReadBlob(ini, section, QStringLiteral("CalData"));
        // A damaged stream is refused whole; its temperature is not taken
        // either, so the calibration keeps what belongs to it.
        if (!calibration.isEmpty() && Calibration->ReadFromStream(calibration))
            Calibration->Temperature = ReadFinite(ini, section, QStringLiteral("CalTemperature"));
        QByteArray table = ReadBlob(ini, section, QStringLiteral("PowerAdjust"));
        if (!table.isEmpty()) {
            QBuffer buffer(&table);
            buffer.open(QIODevice::ReadOnly);
            if (PowerAdjust->ReadStream(buffer))
                PowerAdjust->Temperature =
                    ReadFinite(ini, section, QStringLiteral("PowerAdjustTemperature"));
            UpdatePowerCorrectionState();
        }
    }
    if (SavesData(mode)) {
        const int version = ini.ReadInteger(section, QStringLiteral("RangeDataVersion"), 1);
        QByteArray data = ReadBlob(ini, section, QStringLiteral("RangeData"));
        // Recalled data is held on the screen; a state without data for
        // this window has nothing to hold and leaves the sweep running.
        if (!data.isEmpty()) {
            if (TScanner *scanner = ScannerModule ? ScannerModule->Scanner : nullptr)
                scanner->SetTriggerMode(TriggerHold);
            QBuffer buffer(&data);
            buffer.open(QIODevice::ReadOnly);
            Range->ReadRangeData(buffer, version);
            OnSweepFinished(nullptr);
        }
    }
}

void TRangeView::NoteUnreadState(const TCustomIniFile &ini, const QString &section, int mode,
                                 QStringList &unread, QStringList &unloaded)
{
    NoteUnreadNumbersIn(ini, section,
                        {"Divisions", "ShowCaption", "OneMeasurementMarkers", "MarkerAlign"}, true,
                        unread);
    NoteUnreadNumbersIn(ini, section, {"VelocityFactor", "Loss", "Frequency"}, false, unread);
    NoteUnreadNumberIn(ini, section, QStringLiteral("EnableCableLoss"), true, unread);
    const QString range = section + QStringLiteral("Range");
    TRange::NoteUnreadSettings(ini, range, unread);
    TMeasureList::NoteUnreadValues(ini, section, unread);
    NoteUnreadNumbersIn(ini, section, {"TraceLayout", "ActiveSubView", "SubViewMaximized"}, true,
                        unread);
    // A block its reader would not take is checked on scratch copies, never
    // on the calibration or table in force: the recall would otherwise go
    // on without it (a measurement silently uncorrected), after the one in
    // force is gone.
    if (SavesCalibration(mode)) {
        const QString calibration = QStringLiteral("a calibration");
        NoteUnreadBlock(ini, LegacySection, QStringLiteral("CalibrationData"), calibration,
                        TCalibr::IsWholeStream, unread);
        NoteUnreadBlock(ini, section, QStringLiteral("CalData"), calibration,
                        TCalibr::IsWholeStream, unread);
        NoteUnreadNumberIn(ini, section, QStringLiteral("CalTemperature"), false, unread);
        NoteUnreadBlock(ini, section, QStringLiteral("PowerAdjust"),
                        QStringLiteral("a power correction table"), TPowerAdjust::IsWholeBlob,
                        unread);
        NoteUnreadNumberIn(ini, section, QStringLiteral("PowerAdjustTemperature"), false, unread);
    }
    if (SavesData(mode)) {
        NoteUnreadNumberIn(ini, section, QStringLiteral("RangeDataVersion"), true, unread);
        const int version = ini.ReadInteger(section, QStringLiteral("RangeDataVersion"), 1);
        NoteUnreadBlock(
            ini, section, QStringLiteral("RangeData"), QStringLiteral("the point data"),
            [version](const QByteArray &blob) { return TRange::IsWholeRangeData(blob, version); },
            unread);
    }
    TRange::NoteUnloadedNetworks(ini, range, unloaded);
}

// ---------------------------------------------------------------------------
// Calibration files

bool TRangeView::SaveCalibration(const QString &fileName)
{
    return Calibration->SaveToFile(fileName);
}

bool TRangeView::LoadCalibration(const QString &fileName)
{
    return Calibration->LoadFromFile(fileName);
}

void TRangeView::StoreCalibrationFile(const QString &fileName)
{
    // An uncalibrated channel writes nothing: an older file of that name
    // must not pass for its calibration.
    if (!SaveCalibration(fileName))
        throw EAbort(QStringLiteral("No calibration to store"), 200);
}

void TRangeView::RecallCalibrationFile(const QString &fileName)
{
    if (LoadCalibration(fileName))
        return;
    if (!QFileInfo::exists(fileName))
        throw EFileAbort(fileName, RegularFileErrorText(ENOENT), 256);
    RaiseFileKindError(fileName, QStringLiteral("Not a calibration file"));
}

// ---------------------------------------------------------------------------
// Sweep recording

void TRangeView::RecordIfEnabled()
{
    const TScanner *scanner = ScannerModule ? ScannerModule->Scanner : nullptr;
    if (!RecordState || !scanner)
        return;
    if (scanner->TriggerSource == TriggerExt || scanner->TriggerMode == TriggerSingle)
        WriteSweepRecord();
}

int TRangeView::NextRecordNumber(const QString &folder, const QString &mask) const
{
    QStringList names;
    if (MainFormServices) {
        MainFormServices->SetFileMask(mask);
        MainFormServices->SetDirectory(folder);
        names = MainFormServices->GetFileList();
    } else {
        names = QDir(folder).entryList({mask}, QDir::Files);
    }
    int next = 0;
    for (const QString &name : names) {
        // The number stands in characters 5 to 9; a name with anything
        // else there is not one of the records.
        const QString digits = name.mid(4, 5);
        if (digits.size() != 5 ||
            !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
            continue;
        next = std::max(next, digits.toInt() + 1);
    }
    return std::min(next, RecordNumberLimit);
}

void TRangeView::WriteSweepRecord()
{
    if (RecordFileType < 0 || RecordFileType > 2)
        return;
    const TRecordKind &kind = RecordKinds[RecordFileType];
    QString path;
    QString detail;
    try {
        const QString folder =
            GetHomeSubfolder(QStringLiteral("Record/") + QLatin1String(kind.Folder), true);
        const QString mask = QStringLiteral("ch%1_?????.").arg(Tag) + QLatin1String(kind.Extension);
        const int n = NextRecordNumber(folder, mask);
        // Numbers never start again at 0: that would overwrite the oldest
        // records one sweep at a time.
        if (n >= RecordNumberLimit) {
            StopRecording(Translate(QStringLiteral(
                "Sweep recording stopped: all record numbers are used. Move or delete the "
                "recorded files to go on.")));
            return;
        }
        path = folder + QString::asprintf("ch%d_%05d.", Tag, n) + QLatin1String(kind.Extension);
        if (RecordFileType == 0) {
            TCsvOptions options;
            options.Scope = 0;
            options.Format = 0;
            options.Comment = false;
            options.Stimulus = true;
            MeasureList->SaveCsv(path, options);
        } else {
            const TDisplayServices &display = GetDisplayServices();
            SaveTouchstone(*Range, path, RecordFileType == 2 ? 1 : 0, display.TouchstoneUnit(),
                           display.TouchstoneFormat(), MeasS11);
        }
        return;
    } catch (const Exception &e) {
        // The writer's message names the file and, where it has one, the
        // system's reason.
        detail = e.Message();
    }
    QString reason =
        Translate(QStringLiteral("Sweep recording stopped: the record file cannot be written."));
    if (!detail.isEmpty())
        reason += QLatin1Char('\n') + detail;
    else if (!path.isEmpty())
        reason += QLatin1Char('\n') + path;
    StopRecording(reason);
}

void TRangeView::StopRecording(const QString &reason)
{
    RecordState = false;
    Notify();
    ShowWarningLater(this, reason);
}
