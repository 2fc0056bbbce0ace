// The one to four traces of a channel window, one of them active. The list
// adds, deletes and renumbers its traces, answers whether any measures
// Power, couples the markers and the analysis ranges of its traces, and
// saves and loads them with the window's state.

#pragma once

#include "FStorage.h"

#include <QString>

class TChannelWindowServices;
class TCustomIniFile;
class TMeasurement;

// What a CSV export of the traces writes.
struct TCsvOptions {
    int Scope = 0;  // 0 the active trace, any other value every trace
    int Format = 0; // 0 displayed values, 1 real/imaginary, 2 dB/angle
    // The separators the system had before start-up forced '.' and ','.
    bool SystemSeparators = false;
    bool Comment = false; // instrument, date and caption lines
    bool Stimulus = true; // the stimulus column first
};

class TMeasureList : public TFContainer
{
public:
    static constexpr int MaxMeasurements = 4;

    // An empty list of window's channel; the window adds the first trace.
    TMeasureList(TFObject *owner, TChannelWindowServices *window);

    void Initialize() override {}
    void BeforeAdd(TFObject *) override {}

    TChannelWindowServices *Window() const { return FWindow; }
    // The trace at index; index within 0..Count()-1.
    TMeasurement *GetItem(int index) const;
    TMeasurement *GetActive() const { return GetItem(ActiveMeasurement); }
    bool HasPowerTrace() const;

    // A fifth trace is not added; the last trace is not deleted.
    void AddMeasurement(int parameter, int format);
    void DeleteActive();
    // An index outside the list is ignored.
    void SetActive(int index);
    void SetMarkerCouple(bool on);
    void SyncCoupledMarkers();
    void RemoveCoupledMarker(TMeasurement *source, int number);
    void SetFunctionDomainCouple(bool on);
    // Every trace takes the active trace's analysis range while coupled.
    void PropagateAnalysisSettings();

    void SaveToIni(TCustomIniFile &ini, const QString &section) const;
    // Replaces the traces; no repaint, power-meter update or event (the
    // window does these after loading its whole state).
    void LoadFromIni(const TCustomIniFile &ini, const QString &section);
    // The numbers of the section (and of those it leads to) that are there
    // but cannot be read, noted as "[<section>] <key>=<text>" before a state
    // changes anything: the reader would take defaults for them.
    static void NoteUnreadValues(const TCustomIniFile &ini, const QString &section,
                                 QStringList &unread);
    // Writes the traces' processed data as CSV (Windows-1251, CR LF). A bare
    // name (no '/') goes into the home folder's "CSV" folder with ".csv"
    // added; other names are used as given. The file is replaced whole: a
    // file that cannot be written raises EAbort naming it (200) and leaves
    // the old file as it was.
    void SaveCsv(const QString &fileName, const TCsvOptions &options) const;
    // The file's bytes, as SaveCsv writes them.
    QByteArray CsvText(const TCsvOptions &options) const;
    // The section of trace i within the list's section.
    static QString MeasurementSection(const QString &section, int i);

    int ActiveMeasurement = 0;
    bool MarkerCouple = false;
    bool FunctionDomainCouple = false;

private:
    void Renumber();
    void UpdatePowerMeterMode();
    void FireChange();

    TChannelWindowServices *FWindow;
    bool FSyncing = false; // SyncCoupledMarkers is running
};
