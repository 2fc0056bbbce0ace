// The calibration object: collecting standards, the stimulus they belong
// to, the flags, the change event, the remote accessors and setters, the
// factory calibrations of the calibrator.

#include "CalibrFixture.h"
#include "CalibratorChannelServices.h"
#include "Exceptions.h"

#include <algorithm>

namespace
{

// Every point of r measured as value (S11) and value / 2 (S21).
void Measure(TRange &r, TComplex value)
{
    // The two parameters get different values so that a test can tell which of them a standard was
    // filled from.
    for (int i = 0; i < r.PointCount(); ++i) {
        r.Point(i)->Measured[0][0] = value;
        r.Point(i)->Measured[1][0] = value * 0.5;
    }
}

// The expected date is the fixture's clock, not the computer's, which keeps the text the same on
// every run.
TEST_F(TCalibrTest, NewCalibrationIsDatedAndEmpty)
{
    TCalibr cal;
    EXPECT_EQ(cal.DateText, QStringLiteral("04/03/2026 05:06"));
    EXPECT_EQ(cal.Temperature, 0);
    EXPECT_EQ(cal.GetCalRange(), nullptr);
    EXPECT_EQ(cal.CorrType[0] + cal.CorrType[1] + cal.Method[0] + cal.Method[1], 0);
}

// Frequencies act as the key to the stored standards. A range that matches them adds to the set;
// one that does not starts a new set.
TEST_F(TCalibrTest, StoringStandardsStampsTheStimulusAndKeepsMatchingOnes)
{
    int events = 0;
    TCalibr cal;
    cal.OnChange = [&](void *sender) {
        EXPECT_EQ(sender, &cal);
        ++events;
    };
    TRange *r = Channel(201, 100, 300);
    r->CommonIFBW = 3000;
    Scanner.Temperature = 31.5;
    Now = QDateTime(QDate(2026, 12, 31), QTime(23, 59));
    Measure(*r, {0.1, 0.2});
    // Storing the data and marking the standard as measured are separate steps. After both, one
    // event has fired, and it is the flag's change that is announced.
    cal.StoreStandard(1, 0, *r);
    cal.SetStandardMeasured(1, 0, true);
    EXPECT_EQ(events, 1);
    cal.SetStandardMeasured(1, 0, true);
    EXPECT_EQ(events, 1) << "an unchanged flag fires nothing";

    ASSERT_EQ(cal.Frequencies.size(), 201u);
    EXPECT_EQ(cal.Frequencies[200], r->Point(200)->Frequency);
    EXPECT_TRUE(cal.HasStandardData(1, 0));

    // The thru fills the transmission and the reflection standard.
    cal.CorrType[0] = 4;
    cal.CorrType[1] = 1;
    cal.StoreStandard(0, 0, *r);
    // Standard 0 takes S21, 0.1 * 0.5 = 0.05, and standard 6 takes S11, 0.1. One call fills both
    // and marks both present, but neither as measured.
    EXPECT_EQ(cal.Standards[0][0][5].Re, 0.05);
    EXPECT_EQ(cal.Standards[6][0][5].Re, 0.1);
    EXPECT_TRUE(cal.Present[0][0] && cal.Present[6][0]);
    EXPECT_FALSE(cal.Measured[6][0]);

    // Within 1e-6 MHz the stimulus is the same; 1e-5 MHz off it is not.
    for (int i = 0; i < 201; ++i)
        r->Point(i)->Frequency += 0.9e-6;
    // All points have moved by 0.9e-6 MHz, which is inside the tolerance, so standard 1 keeps its
    // data and flag.
    cal.StoreStandard(2, 0, *r);
    EXPECT_TRUE(cal.HasStandardData(1, 0) && cal.IsStandardMeasured(1, 0));
    cal.CalRange = TCalRange::CreateFromFrequencies(4, cal.Frequencies, 0);
    // One point out of 201 is enough to make the stimulus a different one.
    r->Point(100)->Frequency += 1e-5;
    cal.StoreStandard(3, 0, *r);
    // Only the standard just stored has data. Its flag is false too, because StoreStandard does
    // not set it.
    for (int s = 0; s < 7; ++s) {
        EXPECT_EQ(cal.HasStandardData(s, 0), s == 3) << s;
        EXPECT_FALSE(cal.IsStandardMeasured(s, 0)) << s;
    }
    EXPECT_EQ(cal.CorrType[0], 4) << "the calibration in force stays";
    EXPECT_EQ(cal.CorrType[1], 1);
    EXPECT_NE(cal.GetCalRange(), nullptr) << "the terms in force stay";

    // Another point count is another stimulus too.
    cal.StoreStandard(2, 0, *Channel(11, 100, 300));
    // With 11 points against 201, the standard stored before is dropped without any frequency
    // having to differ.
    EXPECT_FALSE(cal.HasStandardData(3, 0));
    EXPECT_EQ(cal.Standards[2][0].size(), 11u);
}

// The date, temperature, stimulus and types of the calibration in force
// change only as a calibration is computed from new standards: measuring
// one, cancelling, or a computation that is refused leave them as they
// were.
TEST_F(TCalibrTest, StandardsStampTheCalibrationOnlyWhenOneIsComputed)
{
    TCalibr cal;
    TRange *r = Channel(201, 100, 300);
    r->CommonIFBW = 3000;
    Scanner.Temperature = 31.5;
    Measure(*r, {0.1, 0.2});
    // This stands for the transmission type of an earlier calibration. It must last until a new
    // one is computed.
    cal.CorrType[1] = 1;
    Now = QDateTime(QDate(2026, 12, 31), QTime(23, 59));
    cal.StoreStandard(1, 0, *r);
    cal.SetStandardMeasured(1, 0, true);
    // The clock moves on between the two standards, so the date found later tells which of them
    // supplied the stamp.
    Now = QDateTime(QDate(2027, 1, 1), QTime(0, 5));
    cal.ClearStandards();
    cal.StoreStandard(2, 0, *r);
    cal.SetStandardMeasured(2, 0, true);
    // The same checks run after measuring and again after a refused computation. Neither step may
    // write to the header, the date or the types.
    const auto unchanged = [&cal] {
        EXPECT_EQ(cal.DateText, QStringLiteral("04/03/2026 05:06"));
        EXPECT_EQ(cal.Header.Date[0], 0);
        EXPECT_EQ(cal.Temperature, 0);
        EXPECT_EQ(cal.Header.Points, 0);
        EXPECT_EQ(cal.Header.IFBW, 0);
        EXPECT_EQ(cal.CorrType[0], 0);
        EXPECT_EQ(cal.CorrType[1], 1);
    };
    unchanged();
    // Only standard 2, the open, is held at this point. Type 3 needs the short, so the computation
    // is refused and nothing is stamped.
    EXPECT_FALSE(cal.ComputeErrorTerms(3, true)) << "no short";
    unchanged();

    // The computation takes the stamp of the last standard measured; the
    // grid is new, so the old transmission type goes with it.
    ASSERT_TRUE(cal.ComputeErrorTerms(2, true));
    EXPECT_EQ(cal.DateText, QStringLiteral("01/01/2027 00:05"));
    EXPECT_EQ(QByteArray(cal.Header.Date, 16), QByteArray("01/01/2027 00:05"));
    // The text takes 16 of the date field's 20 bytes, and the byte after it must be zero to end
    // it.
    EXPECT_EQ(cal.Header.Date[16], 0);
    EXPECT_EQ(cal.Temperature, 31.5);
    EXPECT_EQ(cal.Header.StartFreq, 100);
    EXPECT_EQ(cal.Header.StopFreq, 300);
    EXPECT_EQ(cal.Header.IFBW, 3000);
    EXPECT_EQ(cal.Header.Points, 201);
    EXPECT_EQ(cal.CorrType[0], 2);
    // The type set earlier belonged to another grid, so it cannot stay in force beside terms
    // computed on this one.
    EXPECT_EQ(cal.CorrType[1], 0);

    // A standard on the same grid, then cancelled: the computed
    // calibration stays, date and all.
    Now = QDateTime(QDate(2027, 1, 2), QTime(7, 8));
    // This standard brings a later stamp, but it is cleared before any computation and so its date
    // is never taken over.
    cal.StoreStandard(2, 0, *r);
    cal.ClearStandards();
    EXPECT_EQ(cal.DateText, QStringLiteral("01/01/2027 00:05"));
    EXPECT_EQ(cal.CorrType[0], 2);
}

TEST_F(TCalibrTest, ClearingKeepsWhatItShould)
{
    int events = 0;
    TCalibr cal;
    cal.OnChange = [&](void *) { ++events; };
    TRange *r = Channel(5, 100, 200);
    cal.StoreStandard(1, 0, *r);
    cal.SetStandardMeasured(1, 0, true);
    cal.KitLabel = QStringLiteral("Kit");
    cal.SetCoefficientMethod(1, 4);
    cal.Coefficients.resize(3);
    cal.Temperature = 25;
    cal.CalRange = TCalRange::CreateFromFrequencies(4, cal.Frequencies, 0);
    // The setup fired events of its own, so the count restarts here and covers only the two
    // clearing calls.
    events = 0;

    // ClearStandards drops the data and the measured flags but keeps the terms in force and the
    // Present marks. That makes it fit for cancelling a measurement.
    cal.ClearStandards();
    EXPECT_EQ(events, 1);
    EXPECT_FALSE(cal.HasStandardData(1, 0));
    EXPECT_FALSE(cal.IsStandardMeasured(1, 0));
    EXPECT_TRUE(cal.Present[1][0]);
    EXPECT_NE(cal.GetCalRange(), nullptr);

    // Clear goes further and drops the terms, the Present marks and the frequencies. Label,
    // method, selected port, coefficients, temperature and date stay.
    cal.Clear();
    EXPECT_EQ(events, 2);
    EXPECT_EQ(cal.GetCalRange(), nullptr);
    EXPECT_FALSE(cal.Present[1][0]);
    EXPECT_TRUE(cal.Frequencies.empty());
    EXPECT_EQ(cal.KitLabel, QStringLiteral("Kit"));
    EXPECT_EQ(cal.Method[1], 4);
    EXPECT_EQ(cal.SelectedPort, 1);
    EXPECT_EQ(cal.Coefficients.size(), 3u);
    EXPECT_EQ(cal.Temperature, 25);
    EXPECT_EQ(cal.DateText, QStringLiteral("04/03/2026 05:06"));
}

TEST_F(TCalibrTest, IndexesOutsideTheTablesAreNoStandards)
{
    int events = 0;
    TCalibr cal;
    cal.OnChange = [&](void *) { ++events; };
    // The tables hold seven standards for two ports, so 7 and 2 are the first indexes past the
    // end, and -1 is the one before the start. Getters answer false and setters do nothing.
    for (auto [s, p] : {std::pair{7, 0}, {0, 2}, {-1, 0}, {0, -1}}) {
        EXPECT_FALSE(cal.IsStandardMeasured(s, p));
        EXPECT_FALSE(cal.HasStandardData(s, p));
        cal.SetStandardMeasured(s, p, true);
        cal.StoreStandard(s, p, *Channel(3, 1, 2));
    }
    EXPECT_EQ(events, 0);
    // A refused index must not even record the stimulus. Otherwise it could throw away standards
    // measured on another grid.
    EXPECT_TRUE(cal.Frequencies.empty());
    // A range without points stores empty data: present, but no data.
    TRange *empty = Channel(2, 1, 2);
    // Clearing the range leaves it without points, so an empty vector is stored. HasStandardData
    // asks for values, while Present only records that a standard was stored.
    empty->Clear();
    cal.StoreStandard(2, 0, *empty);
    EXPECT_TRUE(cal.Present[2][0]);
    EXPECT_FALSE(cal.HasStandardData(2, 0));
}

TEST_F(TCalibrTest, GettersRefuseOtherSlots)
{
    TCalibr cal;
    // A single value is put straight into standard 2 of port 1, so a getter with its port or
    // standard mixed up would return an empty vector.
    cal.Standards[2][1] = {{1, 2}};
    EXPECT_EQ(cal.OpenData(1).size(), 1u);
    EXPECT_TRUE(cal.ShortData(0).empty());
    using TGetter = TSxData &(TCalibr::*)(int);
    // These getters return references and so have no value to signal a bad slot with. They throw
    // EAbort instead, unlike the queries that answer false.
    for (TGetter get : {&TCalibr::ShortData, &TCalibr::OpenData, &TCalibr::LoadData,
                        &TCalibr::ThruData, &TCalibr::ThruReflectionData})
        for (int slot : {-1, 2}) {
            try {
                (cal.*get)(slot);
                // A getter that returns is recorded as a failure without leaving the loop, so the
                // remaining getters and slots are still tried.
                ADD_FAILURE() << "slot " << slot << " accepted";
            } catch (const EAbort &e) {
                EXPECT_EQ(e.Code(), 222);
                EXPECT_EQ(e.Message(), QStringLiteral("Data out of range"));
            }
        }
}

TEST_F(TCalibrTest, RemoteSettersStoreMeasuredStandards)
{
    int events = 0;
    TCalibr cal;
    cal.OnChange = [&](void *) { ++events; };
    TRange *r = Channel(4, 100, 400);
    // Five values are offered to a range of four points. The surplus is dropped, so the stored
    // length always follows the range.
    const std::vector<TComplex> values{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
    ASSERT_TRUE(cal.SetShortData(0, *r, values));
    EXPECT_EQ(cal.Standards[1][0].size(), 4u) << "one value per point";
    EXPECT_EQ(events, 1);
    // StoreStandard fills standards 0 and 6 from one range. A remote thru brings only transmission
    // values, so its reflection has its own setter.
    ASSERT_TRUE(cal.SetThruData(1, *r, values));
    EXPECT_TRUE(cal.IsStandardMeasured(0, 1));
    EXPECT_TRUE(cal.Standards[6][1].empty()) << "the remote thru leaves its reflection alone";
    ASSERT_TRUE(cal.SetLoadData(0, *r, values));
    ASSERT_TRUE(cal.SetThruReflectionData(0, *r, values));
    EXPECT_TRUE(cal.HasStandardData(6, 0));

    // Refused calls change nothing: too few values, bad slot, bad standard.
    const TSxData shortBefore = cal.Standards[1][0];
    events = 0;
    // Six points need six values and only five are given. The refusal comes before the stimulus is
    // compared, so the four old frequencies remain.
    TRange *other = Channel(6, 100, 600);
    EXPECT_FALSE(cal.SetOpenData(0, *other, values));
    EXPECT_FALSE(cal.SetOpenData(2, *r, values));
    EXPECT_FALSE(cal.SetStandardData(7, 0, values, *r));
    EXPECT_EQ(events, 0);
    EXPECT_EQ(cal.Standards[1][0].size(), shortBefore.size());
    EXPECT_EQ(cal.Frequencies.size(), 4u);

    // Another stimulus: the Open alone remains.
    ASSERT_TRUE(cal.SetOpenData(0, *Channel(5, 100, 600), values));
    for (int s = 0; s < 7; ++s)
        EXPECT_EQ(cal.HasStandardData(s, 0) || cal.HasStandardData(s, 1), s == 2) << s;
    EXPECT_TRUE(cal.IsStandardMeasured(2, 0));
}

TEST_F(TCalibrTest, ExternalStandardsKeepTheirStimulusWithinTolerance)
{
    TCalibr cal;
    cal.Temperature = 12;
    const std::vector<double> f{100, 200, 300};
    const std::vector<TComplex> v{{1, 0}, {2, 0}, {3, 0}};
    ASSERT_TRUE(cal.StoreExternalStandard(1, f, v));
    // Again the types stand for a calibration in force, which must outlast a change of stimulus.
    cal.CorrType[0] = 4;
    cal.CorrType[1] = 5;
    // Each frequency is compared with the stored one: 0.9e-6 MHz off at one point still matches,
    // while 1e-5 further down does not.
    ASSERT_TRUE(cal.StoreExternalStandard(2, {100, 200 + 0.9e-6, 300}, v));
    EXPECT_TRUE(cal.HasStandardData(1, 0) && cal.IsStandardMeasured(2, 0));
    EXPECT_EQ(cal.CorrType[0], 4);
    EXPECT_EQ(cal.Header.Points, 0) << "nothing computed yet";
    ASSERT_TRUE(cal.StoreExternalStandard(3, {100, 200 + 1e-5, 300}, v));
    EXPECT_FALSE(cal.HasStandardData(1, 0) || cal.HasStandardData(2, 0));
    EXPECT_EQ(cal.CorrType[0], 4) << "the calibration in force stays";
    EXPECT_EQ(cal.CorrType[1], 5);
    // Empty or unequal vectors and bad indexes are refused.
    EXPECT_FALSE(cal.StoreExternalStandard(1, {}, {}));
    // Two frequencies against three values are refused. So are empty vectors and standard 7, and
    // standard 3 keeps its data through all of them.
    EXPECT_FALSE(cal.StoreExternalStandard(1, {100, 200}, v));
    EXPECT_FALSE(cal.StoreExternalStandard(7, f, v));
    EXPECT_TRUE(cal.HasStandardData(3, 0));
    EXPECT_FALSE(cal.HasStandardData(1, 0));

    // Computed from them, the calibration takes their stimulus; the grid
    // is new, so the old transmission type goes.
    ASSERT_TRUE(cal.StoreExternalStandard(2, {100, 200 + 1e-5, 300}, v));
    ASSERT_TRUE(cal.ComputeErrorTerms(2, true));
    EXPECT_EQ(cal.CorrType[0], 2);
    EXPECT_EQ(cal.CorrType[1], 0);
    EXPECT_EQ(cal.Header.StartFreq, 100);
    EXPECT_EQ(cal.Header.StopFreq, 300);
    EXPECT_EQ(cal.Header.IFBW, 1000);
    EXPECT_EQ(cal.Header.Points, 3);
    // External standards carry no temperature, so the computation leaves the earlier value alone.
    EXPECT_EQ(cal.Temperature, 12);
}

TEST_F(TCalibrTest, NamesMethodsAndPointFrequencies)
{
    TCalibr cal;
    // Codes 1 to 6 have names. Code 0 and those outside the range, 7 and -1, give an empty text,
    // as does a port index of 2.
    const char *names[] = {"", "RT", "RO", "RS", "F1", "OP", "RO+S", "", ""};
    const int codes[] = {0, 1, 2, 3, 4, 5, 6, 7, -1};
    for (int k = 0; k < 9; ++k) {
        cal.CorrType[1] = codes[k];
        EXPECT_EQ(cal.CorrectionTypeName(1), QLatin1String(names[k])) << codes[k];
    }
    EXPECT_EQ(cal.CorrectionTypeName(2), QString());

    cal.SetCoefficientMethod(1, 5);
    EXPECT_EQ(cal.Method[1], 5);
    EXPECT_EQ(cal.SelectedPort, 1);

    // The two lists differ in length on purpose. Index 2 exists only among the terms, so it
    // changes there and leaves the two stored frequencies alone.
    cal.Frequencies = {100, 200};
    cal.CalRange = TCalRange::CreateFromFrequencies(4, {100, 200, 300}, 0);
    cal.SetPointFrequency(2, 333);
    EXPECT_EQ(cal.Frequencies, (std::vector<double>{100, 200}));
    EXPECT_EQ(cal.CalRange->Point(2)->Frequency, 333);
    cal.SetPointFrequency(0, 111);
    EXPECT_EQ(cal.Frequencies[0], 111);
    EXPECT_EQ(cal.CalRange->Point(0)->Frequency, 111);
    // Indexes past both lists or below zero are passed over. These calls have no check of their
    // own beyond returning normally.
    cal.SetPointFrequency(3, 1);
    cal.SetPointFrequency(-1, 1);
}

TEST_F(TCalibrTest, CalibratorOwnsTwoFactoryCalibrations)
{
    TCalibrator &calibrator = *Calibrator;
    ASSERT_NE(calibrator.FactoryCalibr, nullptr);
    ASSERT_NE(calibrator.FactoryCalibrLow, nullptr);
    EXPECT_TRUE(calibrator.IsFactoryCalibrationEmpty(0));
    EXPECT_TRUE(calibrator.IsFactoryCalibrationEmpty(1));

    TCalibratorChannelServices services(calibrator);
    // Without terms the channel gets a null range, so its callers have to expect that.
    EXPECT_EQ(services.FactoryCalRange(), nullptr);
    calibrator.FactoryCalibr->CalRange = TCalRange::CreateFromFrequencies(4, {1, 2}, 0);
    calibrator.FactoryCalibrLow->CalRange = TCalRange::CreateFromFrequencies(4, {1}, 0);
    EXPECT_FALSE(calibrator.IsFactoryCalibrationEmpty(0));
    EXPECT_FALSE(calibrator.IsFactoryCalibrationEmpty(1));
    EXPECT_EQ(services.FactoryCalRange(), calibrator.FactoryCalibr->GetCalRange());
    // The choice is made at each call: switching the scanner to low power changes the answer with
    // no new services object.
    Scanner.Low = true; // model 5 has a low-power factory calibration
    EXPECT_EQ(services.FactoryCalRange(), calibrator.FactoryCalibrLow->GetCalRange());

    // Both are cleared before the calibrator tells of the change.
    std::vector<std::string> order;
    calibrator.FactoryCalibr->OnChange = [&](void *) { order.push_back("normal"); };
    calibrator.FactoryCalibrLow->OnChange = [&](void *) { order.push_back("low"); };
    // Both calibrations must already be empty when this runs, because a listener may read either
    // of them as soon as it is told.
    calibrator.OnChange = [&](void *sender) {
        EXPECT_EQ(sender, &calibrator);
        EXPECT_TRUE(calibrator.IsFactoryCalibrationEmpty(0));
        EXPECT_TRUE(calibrator.IsFactoryCalibrationEmpty(1));
        order.push_back("calibrator");
    };
    calibrator.ClearFactoryCalibration();
    // The order also shows that each calibration announces its own clearing before the calibrator
    // announces the whole.
    EXPECT_EQ(order, (std::vector<std::string>{"normal", "low", "calibrator"}));
    EXPECT_EQ(services.FactoryCalRange(), nullptr);
    // The handlers refer to local variables of this test, while the calibrator belongs to the
    // fixture and lives longer. Removing them keeps a later event from reaching variables that are
    // gone.
    calibrator.FactoryCalibr->OnChange = nullptr;
    calibrator.FactoryCalibrLow->OnChange = nullptr;
    calibrator.OnChange = nullptr;
}

} // namespace
