// The channel window's saved state through a real INI file, by save mode,
// with its blobs; a damaged section; and the sweep recorder's numbering,
// its trigger conditions and how it stops.

#include "ViewFixture.h"

#include "CalibrFilling.h"
#include "FastIni.h"
#include "HomeFolder.h"
#include "MeasureList.h"
#include "Measurement.h"

#include <QCoreApplication>
#include <QFile>

namespace
{

// The section name for saving and loading; the hand-written damaged file has to use the same name
// in its header.
const QString Section = QStringLiteral("View0");

// The keys the window writes into its own section.
const char *const WindowKeys[] = {"Divisions",
                                  "MeasCaption",
                                  "ShowCaption",
                                  "OneMeasurementMarkers",
                                  "MarkerAlign",
                                  "TraceLayout",
                                  "ActiveSubView",
                                  "SubViewMaximized",
                                  "Type",
                                  "VelocityFactor",
                                  "Loss",
                                  "Frequency",
                                  "EnableCableLoss",
                                  "CalData",
                                  "PowerAdjust",
                                  "RangeDataVersion",
                                  "RangeData"};

// Replaces whatever the file held. A failed ASSERT leaves just this helper, and the calling test
// goes on after recording the failure.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, so a comparison with expected contents fails
// instead of passing unnoticed.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Saves with mode 0 and asks the ini object itself, without UpdateFile. Each setting is left out
// of the section while it has its default.
TEST_F(TViewTest, DefaultWindowWritesNoKeyOfItsOwn)
{
    TFastIni ini(Data.path() + QStringLiteral("/state.cfg"));
    View->SaveState(ini, Section, 0);
    for (const char *key : WindowKeys)
        EXPECT_FALSE(ini.ValueExists(Section, QLatin1String(key))) << key;
}

// Saves one fully changed window in each of the four modes and loads it into a fresh window. The
// settings must come back in every mode, the calibration and the measured data just in those that
// include them.
TEST_F(TViewTest, StateSurvivesAFileInEverySaveMode)
{
    View->SetDivisions(8);
    View->SetMeasCaption(QStringLiteral("Filter\\Port 1"));
    View->SetShowCaption(true);
    View->SetCableType(QStringLiteral("RG-58"));
    View->SetVelocityFactor(0.66);
    View->SetCableLoss(2.5);
    View->SetCableLossFrequency(500);
    View->SetEnableCableLoss(true);
    View->SetTraceCount(3);
    View->SetTraceLayout(3);
    // Coupling has to come before the alignment: without it the horizontal alignment 1 is not
    // accepted.
    View->MeasureList->SetMarkerCouple(true);
    View->SetMarkerAlign(1);
    Fill(*View->GetCalibration(), 11, 0);
    View->GetCalibration()->Temperature = 31.5;
    TRange *range = View->GetRange();
    range->SetPointCount(21);
    // Multiples of 0.25 are exact in binary, so the last point, 0.25 * 20 = 5.0, can be compared
    // with == after loading.
    for (int i = 0; i < range->PointCount(); ++i)
        range->SetPointCorrectedValue(0, 0, {0.25 * i, -0.5}, i);
    // Captured after the point count is set, so the table lies on the grid of the saved range and
    // the loaded window can report CorrectionOnGrid.
    View->GetPowerAdjust()->Capture(*range, 27.0);

    const QString path = Data.path() + QStringLiteral("/state.cfg");
    for (int mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        // Mode 1 adds the calibration with the power table, mode 2 the measured data, mode 3 both,
        // and mode 0 neither.
        const bool calibration = mode == 1 || mode == 3;
        const bool data = mode == 2 || mode == 3;
        // Removes the file of the previous mode, whose keys could otherwise still be found in this
        // one.
        QFile::remove(path);
        {
            // The block ends the writing object's life before the file is opened again for
            // reading.
            TFastIni ini(path);
            View->SaveState(ini, Section, mode);
            ini.UpdateFile();
        }
        // Loading data in an earlier pass may have left the trigger on Hold, so it is set back;
        // Hold after this load then comes from this load.
        Scanner->TriggerMode = TriggerContinuous;
        TRangeView *back = MakeView();
        // A calibration of the window before is dropped unless the file
        // brings one.
        Fill(*back->GetCalibration(), 5, 0);
        const TFastIni ini(path);
        EXPECT_EQ(ini.ValueExists(Section, QStringLiteral("CalData")), calibration);
        EXPECT_EQ(ini.ReadInteger(Section, QStringLiteral("RangeDataVersion"), 0), data ? 2 : 0);
        back->LoadState(ini, Section, mode);

        EXPECT_EQ(back->Divisions(), 8);
        EXPECT_EQ(back->GetCaptionLine(1), QStringLiteral("Port 1"));
        EXPECT_TRUE(back->ShowCaption);
        EXPECT_EQ(back->CableType, QStringLiteral("RG-58"));
        EXPECT_DOUBLE_EQ(back->VelocityFactor(), 0.66);
        EXPECT_DOUBLE_EQ(back->CableLoss(), 2.5);
        EXPECT_DOUBLE_EQ(back->CableLossFrequency(), 500);
        EXPECT_TRUE(back->CableLossEnabled());
        EXPECT_EQ(back->MarkerAlign(), 1);
        EXPECT_EQ(back->TraceLayout, 3);
        ASSERT_EQ(back->MeasureList->Count(), 3);
        EXPECT_EQ(back->GetSubView(2).Count(), 1);
        EXPECT_EQ(back->GetRange()->PointCount(), 21);

        const TCalibr &cal = *back->GetCalibration();
        // CalRange may be null, so it is tested before its count; null and empty both mean no
        // calibration.
        EXPECT_EQ(cal.CalRange && cal.CalRange->Count() > 0, calibration);
        if (calibration) {
            ExpectSameTerms(*View->GetCalibration(), cal);
            EXPECT_EQ(cal.Temperature, 31.5);
        }
        EXPECT_EQ(back->GetPowerAdjust()->HasData, calibration);
        EXPECT_EQ(back->GetPowerAdjust()->Temperature, calibration ? 27.0 : 0.0);
        EXPECT_EQ(back->GetPowerCorrectionState(), calibration ? CorrectionOnGrid : CorrectionNone);

        // Measured data come back and hold the sweep.
        EXPECT_EQ(Scanner->TriggerMode, data ? TriggerHold : TriggerContinuous);
        const TComplex last = back->GetRange()->Point(20)->Corrected[0][0];
        // Compares two truth values: with data the point must match, and without data it must not.
        EXPECT_EQ(last.Re == 5.0 && last.Im == -0.5, data);
    }
}

// Numbers outside their limits are pulled to the nearest one: divisions 0 to 4, layout 9 to 5,
// velocity factor 5 to 1, loss -1 to 0. SetTraceLayout differs, as it refuses a 9 and keeps the
// old layout.
TEST_F(TViewTest, DamagedSectionLoadsWithinTheLimits)
{
    const QString path = Data.path() + QStringLiteral("/damaged.cfg");
    WriteFile(path, "[View0]\r\nDivisions=0\r\nMarkerAlign=-3\r\nTraceLayout=9\r\n"
                    "ActiveSubView=7\r\nVelocityFactor=5\r\nLoss=-1\r\nFrequency=1e9\r\n"
                    "CalData=0102ZZ\r\nCalTemperature=40\r\nPowerAdjust=00\r\n"
                    "RangeDataVersion=2\r\nRangeData=ABCDEF\r\n");
    const TFastIni ini(path);
    // Gives the window a calibration first, so that its absence afterwards shows that a refused
    // blob also drops the old one.
    Fill(*View->GetCalibration(), 5, 0);
    // Mode 3 makes the load try the calibration, power and data blobs together.
    View->LoadState(ini, Section, 3);
    EXPECT_EQ(View->Divisions(), 4);
    EXPECT_EQ(View->MarkerAlign(), 0);
    EXPECT_EQ(View->TraceLayout, 5);
    EXPECT_GE(View->ActiveSubView, 0);
    EXPECT_LE(View->ActiveSubView, 3);
    EXPECT_EQ(View->GetSubView(0).Count(), 1); // the one trace is shown
    EXPECT_EQ(View->VelocityFactor(), 1.0);
    EXPECT_EQ(View->CableLoss(), 0.0);
    EXPECT_EQ(View->CableLossFrequency(), 10000.0);
    // The broken blobs are refused; the temperature of the refused
    // calibration is not taken either.
    const TCalibr &cal = *View->GetCalibration();
    EXPECT_FALSE(cal.CalRange && cal.CalRange->Count() > 0);
    EXPECT_EQ(cal.Temperature, 0.0);
    EXPECT_FALSE(View->GetPowerAdjust()->HasData);
}

TEST_F(TViewTest, SingleOrExternallyTriggeredSweepsAreRecordedAfterTheHighestNumber)
{
    // The tag gives the prefix ch1_, so the file ch0_00050.csv has no say in the numbering.
    View->Tag = 1;
    View->RecordState = true;
    View->RecordFileType = 0;
    const QString folder = GetHomeSubfolder(QStringLiteral("Record/CSV"), true);
    // Among these, 00007 is the highest number for channel 1; "abcde" is not a number and is
    // passed over. The next record is therefore 00008.
    for (const char *name : {"ch1_00000.csv", "ch1_00007.csv", "ch1_abcde.csv", "ch0_00050.csv"})
        WriteFile(folder + QLatin1String(name), "old");
    const auto recorded = [&] {
        return QDir(folder).entryList({QStringLiteral("*")}, QDir::Files, QDir::Name);
    };
    const QStringList before = recorded();

    Scanner->TriggerMode = TriggerContinuous;
    Scanner->TriggerSource = TriggerInt;
    // A continuous sweep on the internal trigger is not recorded, even with RecordState on.
    View->OnSweepFinished(nullptr);
    EXPECT_EQ(recorded(), before);

    Scanner->TriggerMode = TriggerSingle;
    View->OnSweepFinished(nullptr);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("ch1_00008.csv")));

    // With the external trigger a continuous sweep is recorded too, and the number goes on from
    // the file just written: 00009.
    Scanner->TriggerMode = TriggerContinuous;
    Scanner->TriggerSource = TriggerExt;
    View->OnSweepFinished(nullptr);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("ch1_00009.csv")));
    EXPECT_EQ(recorded().size(), before.size() + 2);

    // Another kind starts in its own empty folder at 0.
    View->RecordFileType = 1;
    // The external trigger is still set, so this sweep is recorded as well.
    View->OnSweepFinished(nullptr);
    EXPECT_TRUE(QFile::exists(GetHomeSubfolder(QStringLiteral("Record/S1P"), false) +
                              QStringLiteral("ch1_00000.s1p")));
    EXPECT_TRUE(View->RecordState);
    EXPECT_TRUE(Boxes.empty());
}

// Two ways for a record to fail, with the same outcome: recording is switched off, one change is
// reported, one warning follows, and the existing files stay as they were.
TEST_F(TViewTest, RecordingStopsInsteadOfOverwriting)
{
    View->Tag = 1;
    Scanner->TriggerMode = TriggerSingle;
    const QString csv = GetHomeSubfolder(QStringLiteral("Record/CSV"), true);
    WriteFile(csv + QStringLiteral("ch1_00000.csv"), "first");
    // With 99998 taken, no further number is given out. The free numbers between 0 and 99998 are
    // not used, since numbering goes on from the highest.
    WriteFile(csv + QStringLiteral("ch1_99998.csv"), "last");
    const QString s1p = GetHomeSubfolder(QStringLiteral("Record/S1P"), true);
    // A folder where the record should go: the writer fails.
    QDir().mkpath(s1p + QStringLiteral("ch1_00000.s1p"));

    struct TCase {
        const char *What;
        int FileType;
    };
    for (const TCase &c : {TCase{"numbers used up", 0}, TCase{"file not writable", 1}}) {
        SCOPED_TRACE(c.What);
        Boxes.clear();
        // Switched on again for each case, because the failure before has switched it off.
        View->RecordState = true;
        View->RecordFileType = c.FileType;
        int changes = 0;
        View->OnChange = [&](void *) { ++changes; };
        View->OnSweepFinished(nullptr);
        EXPECT_FALSE(View->RecordState);
        EXPECT_EQ(changes, 1);
        // The warning waits until the sweep's processing has returned.
        EXPECT_TRUE(Boxes.empty());
        // The warning is delivered through the event loop, so it appears once the pending events
        // are run.
        QCoreApplication::processEvents();
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Caption, QStringLiteral("Warning"));
        EXPECT_EQ(Boxes[0].Icon, miWarning);
    }
    // The first record must keep its bytes, and no third file may be left in the folder, not even
    // a hidden one.
    EXPECT_EQ(ReadFile(csv + QStringLiteral("ch1_00000.csv")), QByteArray("first"));
    EXPECT_EQ(QDir(csv).entryList(QDir::Files | QDir::Hidden).size(), 2);
}
