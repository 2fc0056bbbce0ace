/*
 * Searches for a remote module with a temporarily reconfigured channel and shows what was found.
 * Showing the page and Restart both only start a timer; its handler saves the active view, sets up
 * the search sweep, calls ECal and passes a hit to ShowDetected, which adds data from the module
 * list and backup file. A local guard object puts the channel back when the handler ends. The page
 * or the view may be destroyed during a wait, so guarded pointers are tested before they are used
 * again.
 */
#include "RemoteQKMTestUnit.h"

#include "Crc32.h"
#include "DialogStyle.h"
#include "EcalModels.h"
#include "Ecalunit.h"
#include "FastIni.h"
#include "HomeFolder.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MessageWaits.h"
#include "Numbers.h"
#include "PageLayout.h"
#include "PageRows.h"
#include "PageSupport.h"
#include "Panel.h"
#include "ProgramGlobals.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SettingsPageKit.h"
#include "UnitsDM.h"

#include <QFile>
#include <QPointer>
#include <QTimer>
#include <exception>
#include <memory>

namespace
{

constexpr int SyncPoints = 16001;
constexpr int SyncIFBandwidth = 10000;
// Saving and restoring must use the same section and the same mode below, or the state is not
// found again.
const QString StoreSection = QStringLiteral("Remote Test");
// Settings, calibration and point data of the channel window.
constexpr int StoreMode = 3;

// Without the units module the bare number is shown, in seconds and with no unit.
QString Seconds(double seconds)
{
    return Units ? TUnits::FormatValue(0, Units->TimeUnits, seconds) : QString::number(seconds);
}

QString Hz(double hz)
{
    return Units ? TUnits::FormatValue(0, Units->FrequencyUnits, hz) : QString::number(hz);
}

} // namespace

QString RemoteTemperatureText(int celsius, bool inCelsius)
{
    // The letter after the degree sign is U+0421, the Cyrillic Es, so a comparison with a Latin C
    // does not match this text.
    if (inCelsius)
        return FormatDigits(4, QStringLiteral("\u00B0\u0421"), celsius);
    // Multiplying before dividing keeps the loss below one degree: 23 gives 207 / 5 = 41, then 73,
    // where the exact value is 73.4.
    return FormatDigits(4, QStringLiteral("\u00B0F"), celsius * 9 / 5 + 32);
}

double RemoteRequiredSweepTime(int modelCode, int stateMs)
{
    // The subtraction is in milliseconds and the factor turns it into seconds. With a state of 50
    // ms and a settling time of 15 ms, 25 ms remain, returned as 0.025. A state shorter than the
    // settling time plus 10 ms gives a negative result.
    return (stateMs - ModelSettleTime(modelCode) - 10) * 0.001;
}

TRemoteQKMTestFrm::TRemoteQKMTestFrm(QWidget *owner) : TBaseForm(owner)
{
    btRestart = MakePageButton(this, QStringLiteral("btRestart"), [this] { btRestartMouseDown(); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });
    RestartTimer = new QTimer(this);
    RestartTimer->setObjectName(QStringLiteral("RestartTimer"));
    // The short delay lets the event that started the timer finish before the long search begins.
    // Starting a running timer only begins the interval anew, so two quick requests lead to one
    // search.
    RestartTimer->setInterval(10);
    RestartTimer->setSingleShot(true);
    // Qt does not support exceptions leaving a slot, so errors of the test are caught here and
    // shown.
    connect(RestartTimer, &QTimer::timeout, this, [this] {
        try {
            RestartTimerTimer();
        } catch (const std::exception &e) {
            ShowErrorBox(QString::fromUtf8(e.what()));
        }
    });
    // Holds the addresses of the member pointers, so that the loop below can create each pair and
    // store it in its two fields. A new pair needs a row here, or its pointers stay unset when
    // TranslateTexts uses them.
    struct TSlot {
        const char *Name;
        TPanel **Caption, **Value;
    };
    const TSlot pairs[] = {
        {"pnSyncSearch", &pnSyncSearch, &pnSyncSearchValue},
        {"pnType", &pnType, &pnTypeValue},
        {"pnSerialNumber", &pnSerialNumber, &pnSerialNumberValue},
        {"pnTemperature", &pnTemperature, &pnTemperatureValue},
        {"pnOrientation", &pnOrientation, &pnOrientationValue},
        {"pnQKMDataFile", &pnQKMDataFile, &pnQKMDataFileValue},
        {"pnStateTime", &pnStateTime, &pnStateTimeValue},
        {"pnFrequencyRange", &pnFrequencyRange, &pnFrequencyRangeValue},
        {"pnMeasureCycleTime", &pnMeasureCycleTime, &pnMeasureCycleTimeValue},
        {"pnRequiredSweepTime", &pnRequiredSweepTime, &pnRequiredSweepTimeValue},
    };
    for (const TSlot &s : pairs) {
        const TPanelPair pair = MakePanelPair(this, QLatin1String(s.Name), {});
        *s.Caption = pair.Caption;
        *s.Value = pair.Value;
    }

    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TRemoteQKMTestFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Remote QKM test")));
    pnSyncSearch->SetCaption(SpacedTranslation(QStringLiteral("Sync Search")));
    pnType->SetCaption(SpacedTranslation(QStringLiteral("Type")));
    pnSerialNumber->SetCaption(SpacedTranslation(QStringLiteral("Serial Number")));
    pnTemperature->SetCaption(SpacedTranslation(QStringLiteral("Temperature")));
    pnOrientation->SetCaption(SpacedTranslation(QStringLiteral("Orientation")));
    pnQKMDataFile->SetCaption(SpacedTranslation(QStringLiteral("QKM Data File")));
    pnStateTime->SetCaption(SpacedTranslation(QStringLiteral("State Time")));
    pnFrequencyRange->SetCaption(SpacedTranslation(QStringLiteral("Frequency Range")));
    pnMeasureCycleTime->SetCaption(SpacedTranslation(QStringLiteral("Measure Cycle Time")));
    pnRequiredSweepTime->SetCaption(SpacedTranslation(QStringLiteral("Required Sweep Time")));
    btRestart->SetCaption(Translate(QStringLiteral("Restart")));
    btOk->SetCaption(Translate(QStringLiteral("Close")));
}

void TRemoteQKMTestFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    // Rows 2 to 5 are split in two: the third argument of PageCell picks the half, the fourth is
    // the number of columns. The longer range and time texts get full rows.
    const int width = SizePage(*this, 9);
    TopPanel->setGeometry(PageCell(width, 1).ToQRect());
    LayoutLabelValuePanels(pnSyncSearch, pnSyncSearchValue, PageCell(width, 2, 1, 2));
    btRestart->setGeometry(PageCell(width, 2, 2, 2).ToQRect());
    LayoutLabelValuePanels(pnType, pnTypeValue, PageCell(width, 3, 1, 2));
    LayoutLabelValuePanels(pnSerialNumber, pnSerialNumberValue, PageCell(width, 3, 2, 2));
    LayoutLabelValuePanels(pnTemperature, pnTemperatureValue, PageCell(width, 4, 1, 2));
    LayoutLabelValuePanels(pnOrientation, pnOrientationValue, PageCell(width, 4, 2, 2));
    LayoutLabelValuePanels(pnQKMDataFile, pnQKMDataFileValue, PageCell(width, 5, 1, 2));
    LayoutLabelValuePanels(pnStateTime, pnStateTimeValue, PageCell(width, 5, 2, 2));
    LayoutLabelValuePanels(pnFrequencyRange, pnFrequencyRangeValue, PageCell(width, 6));
    LayoutLabelValuePanels(pnMeasureCycleTime, pnMeasureCycleTimeValue, PageCell(width, 7));
    LayoutLabelValuePanels(pnRequiredSweepTime, pnRequiredSweepTimeValue, PageCell(width, 8));
    btOk->setGeometry(PageCell(width, 9).ToQRect());
}

// The ten value panels are left alone on purpose of the design: only ClearValues and ShowDetected
// write them, so a general refresh does not wipe a result.
void TRemoteQKMTestFrm::UpdateValues()
{
    TBaseForm::UpdateValues();
}

void TRemoteQKMTestFrm::ClearValues()
{
    for (TPanel *panel : {pnSyncSearchValue, pnTypeValue, pnSerialNumberValue, pnTemperatureValue,
                          pnOrientationValue, pnQKMDataFileValue, pnStateTimeValue,
                          pnFrequencyRangeValue, pnMeasureCycleTimeValue, pnRequiredSweepTimeValue})
        panel->SetCaption(QString());
}

void TRemoteQKMTestFrm::showEvent(QShowEvent *event)
{
    TBaseForm::showEvent(event);
    // Each show event starts a test, so a page that was hidden and is shown again searches anew.
    RestartTimer->start();
}

void TRemoteQKMTestFrm::btRestartMouseDown()
{
    // Going through the timer lets the click handler return first and keeps the search inside the
    // timer's exception handling.
    RestartTimer->start();
}

void TRemoteQKMTestFrm::btOkMouseDown()
{
    // The flag asks a running search to stop, and the wait gives it time to do so while messages
    // are handled. The page can be destroyed in that time, hence the guarded pointer before
    // CloseDialog.
    if (ECal)
        ECal->AbortRequested = true;
    QPointer<TRemoteQKMTestFrm> self(this);
    PreciseSleepWithMessages(100);
    if (self)
        CloseDialog(1);
}

void TRemoteQKMTestFrm::FormKeyDown(int &key, TShiftState)
{
    if (key == vkCancel || key == vkReturn || key == vkEscape) {
        key = 0;
        CloseDialog(1);
    }
}

void TRemoteQKMTestFrm::RestartTimerTimer()
{
    // A single-shot timer has already stopped when it fires; this matters if the method is called
    // directly while a start is pending.
    RestartTimer->stop();
    TRangeView *view = MainFrm ? MainFrm->GetActiveView() : nullptr;
    // Left before ClearValues, so without a view, range or ECal the earlier result stays on the
    // page.
    if (!view || !view->GetRange() || !ECal)
        return;
    QPointer<TRemoteQKMTestFrm> self(this);
    ClearValues();
    TScanner *scanner = ScannerModule ? ScannerModule->Scanner : nullptr;
    // Kept apart from the saved view state, because the guard sets it on the scanner itself. The 0
    // is not used: without a scanner the guard skips that step.
    const int triggerMode = scanner ? scanner->TriggerMode : 0;
    QPointer<TRangeView> channel(view);
    TFastIni store{QString()};
    // Must come before the first change to the channel and before the guard is created. If saving
    // throws, no guard exists yet and no incomplete state is loaded back.
    view->SaveState(store, StoreSection, StoreMode);
    // The channel goes back to what it was on every way out, but not while
    // the program closes.
    struct TRestore {
        // The guard refers to locals declared before it. Locals are destroyed in reverse order, so
        // the view pointer and the store still exist when its destructor runs.
        QPointer<TRangeView> &View;
        TFastIni &Store;
        TScanner *Scanner;
        int Mode;
        ~TRestore()
        {
            // The view pointer turns null if the view was destroyed during the search.
            if (ProgramClosing || !View)
                return;
            // An exception leaving a destructor would end the program, so all of them stop here.
            // The trigger mode comes last, when the channel has its settings back.
            try {
                View->LoadState(Store, StoreSection, StoreMode);
                View->UpdateChannelState();
                if (Scanner)
                    Scanner->SetTriggerMode(Mode);
            } catch (...) {
                // The channel keeps what it could take back.
            }
        }
    } restore{channel, store, scanner, triggerMode};

    TRange &range = *view->GetRange();
    // Groups the changes into one update of the range. A span of 0 holds the sweep at one
    // frequency, the middle of the range's limits: 1 GHz and 9 GHz give 5 GHz.
    range.BeginUpdate();
    range.SetPointCount(SyncPoints);
    range.SetSweepType(0);
    range.SetSpan(0);
    range.SetCenterFrequency((range.MinFrequency + range.MaxFrequency) / 2);
    range.SetIFBandwidth(SyncIFBandwidth);
    range.EndUpdate();
    // The search runs with a single trace, set to S11 if the view has an active one.
    view->SetTraceCount(1);
    if (view->MeasureList && view->MeasureList->GetActive())
        view->MeasureList->GetActive()->SetMeasMode(MeasS11);

    std::uint32_t serial = 0;
    std::int64_t stamp = 0;
    int temperature = 0, stateMs = 0;
    // Returns the detected port as 0 or 1 and fills the other arguments. Any other result counts
    // as nothing found and leaves the panels empty.
    const int orientation = ECal->DetectRemoteModule(range, serial, stamp, temperature, stateMs);
    // The results are shown while the channel is still set up for the search; the guard restores
    // it when this method returns.
    if (self && (orientation == 0 || orientation == 1))
        ShowDetected(orientation, serial, temperature, stateMs);
    if (self)
        UpdateValues();
}

// The first panels show what the module transmitted. Type, frequency range and the two times below
// need the model, which is known only through the serial number's entry in the module list, so
// they stay empty if the list or the backup file fails.
void TRemoteQKMTestFrm::ShowDetected(int orientation, std::uint32_t serial, int temperature,
                                     int stateMs)
{
    pnSyncSearchValue->SetCaption(SpacedTranslation(QStringLiteral("Ok")));
    btRestart->setEnabled(true);
    pnSerialNumberValue->SetCaption(Spaced(QString::number(serial)));
    pnOrientationValue->SetCaption(SpacedTranslation(QStringLiteral("Port")) + QLatin1Char(' ') +
                                   QLatin1Char(orientation == 0 ? 'A' : 'B'));
    // Without a main window the temperature is shown in Celsius.
    pnTemperatureValue->SetCaption(
        RemoteTemperatureText(temperature, !MainFrm || MainFrm->TemperatureCelsius));
    pnStateTimeValue->SetCaption(Spaced(Seconds(stateMs * 0.001)));

    // Replaced by Ok only after both headers in the backup file have been read and checked.
    QString dataFile = Translate(QStringLiteral("Not Found"));
    const QString listName = MakeHomeFileName(QStringLiteral("Backup"), QStringLiteral("QKMList"),
                                              QStringLiteral(".dat"), false);
    // Stays null if the list cannot be opened; the lookup below then gives an empty section, as
    // for an unknown serial number.
    std::unique_ptr<TFastIni> list;
    try {
        list = std::make_unique<TFastIni>(listName);
    } catch (const std::exception &) {
        // An unreadable list knows no module.
    }
    int modelCode = -1;
    const QString section = list ? FindRemoteModule(*list, serial, modelCode) : QString();
    if (!section.isEmpty() && modelCode >= 0) {
        // The backup file is named after the module's section in the list.
        QFile file(MakeHomeFileName(QStringLiteral("Backup"), PlainFileName(section),
                                    QStringLiteral(".qkm"), false));
        std::uint8_t moduleHeader[ModuleHeaderSize];
        std::uint8_t setHeader[CharacterizationHeaderSize];
        std::uint32_t regionSize = 0;
        const std::uint32_t base = ModelMemoryRegion(modelCode, 0, regionSize);
        std::int32_t position = 0;
        // The order of the conditions matters. The module header is read from position 0, then a
        // base of 0 rules the model out, and only then the comma expression moves position to the
        // base and reads the second header there. That assignment makes the second read
        // independent of where the first one left position.
        if (file.open(QIODevice::ReadOnly) &&
            ReadCrcCheckedBlock(file, position, moduleHeader, ModuleHeaderSize) && base != 0 &&
            (position = std::int32_t(base),
             ReadCrcCheckedBlock(file, position, setHeader, CharacterizationHeaderSize))) {
            const TCharacterizationHeader header = DecodeCharacterizationHeader(setHeader);
            pnFrequencyRangeValue->SetCaption(Spaced(Hz(CharStartFrequency(header)) +
                                                     QStringLiteral(" - ") +
                                                     Hz(CharStopFrequency(header))));
            pnTypeValue->SetCaption(Spaced(ModelName(modelCode)));
            // ECal gets the model and the received state time only here, so a module without a
            // readable backup file does not change them.
            ECal->SetRemoteModel(modelCode, stateMs);
            // One cycle runs through all standards of the model: 10 standards of 50 ms each take
            // 0.5 s.
            pnMeasureCycleTimeValue->SetCaption(
                Spaced(Seconds(ModelStandardCount(modelCode) * stateMs * 0.001)));
            pnRequiredSweepTimeValue->SetCaption(
                Spaced(Seconds(RemoteRequiredSweepTime(modelCode, stateMs))));
            dataFile = Translate(QStringLiteral("Ok"));
        }
    }
    pnQKMDataFileValue->SetCaption(Spaced(dataFile));
}
