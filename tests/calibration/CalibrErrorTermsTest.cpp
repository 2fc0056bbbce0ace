// Error terms from collected standards (closed forms of each correction
// type, and error boxes of each type's form that must give the device back
// exactly), the checks before a computation, and remotely written terms.

#include "CalibrFixture.h"

#include <cmath>

namespace
{

// Drives the computation of one-port error terms and the storing of remotely written ones through
// a TCalibr, and compares the resulting table point by point. The computation tests collect
// standards on a channel, call ComputeErrorTerms or ComputeECalErrorTerms, and then look at the
// terms, the correction type, the label and the stored standards. The coefficient tests choose a
// method, fill the buffer and call ApplyCoefficients. State outside the TCalibr matters as well:
// the selected kit, the calibrator's correction switch and its log, which the tests clear after
// their setup so that only the call under test is counted.
const TComplex One{1, 0};
const TComplex Zero{0, 0};

// Constant standards on every point of r; a standard given as NaN is not
// stored.
struct TStandards {
    // NaN in the real part marks a standard as absent; Collect tests that part alone, so the
    // imaginary part stays 0.
    TComplex S{NAN, 0}, O{NAN, 0}, L{NAN, 0};
};

// An ASSERT leaves only the function it stands in, which must therefore return void; after a
// failure here the calling test still runs on.
void Collect(TCalibr &cal, const TRange &r, const TStandards &s)
{
    const auto n = static_cast<std::size_t>(r.PointCount());
    if (!std::isnan(s.S.Re)) {
        ASSERT_TRUE(cal.SetShortData(0, r, std::vector<TComplex>(n, s.S)));
    }
    if (!std::isnan(s.O.Re)) {
        ASSERT_TRUE(cal.SetOpenData(0, r, std::vector<TComplex>(n, s.O)));
    }
    if (!std::isnan(s.L.Re)) {
        ASSERT_TRUE(cal.SetLoadData(0, r, std::vector<TComplex>(n, s.L)));
    }
}

// The terms of entry 0. One set describes a whole table, because constant standards with an ideal
// kit give the same terms at every point.
struct TTerms {
    TComplex ER, ED, ES;
};

// Entry 0 is compared within the tolerance, but the values tested in entry 1 must be exactly one:
// a reflection computation on port 0 may not touch them.
void ExpectTerms(const TCalibr &cal, const TTerms &t, double tolerance = 1e-14)
{
    ASSERT_NE(cal.GetCalRange(), nullptr);
    for (int i = 0; i < cal.GetCalRange()->Count(); ++i) {
        const TCalPoint &p = *cal.GetCalRange()->Point(i);
        ExpectNear(p.ER[0], t.ER, tolerance, "ER");
        ExpectNear(p.ED[0], t.ED, tolerance, "ED");
        ExpectNear(p.ES[0], t.ES, tolerance, "ES");
        ExpectNear(p.ET[1], One, 0, "ET");
        ExpectNear(p.ER[1], One, 0, "entry 1");
    }
}

// The type codes are 2 for RO, 3 for RS, 4 for F1 and 6 for RO+S. With ideal standards the short
// is -1, the open 1 and the load 0, so each expected term can be written directly in the measured
// values.
TEST_F(TCalibrTest, ClosedFormsWithAnIdealKit)
{
    const TComplex S{-0.9, 0.1}, O{0.85, -0.05}, L{0.05, 0.02};
    struct TCase {
        const char *Name;
        int Type;
        bool NormalizeOnly;
        TStandards Std;
        bool UnmarkLoad;
        TTerms Expected;
    };
    // For RO+S the readings are O = ER/(1 - ES) and S = -ER/(1 + ES), which gives ES = (O + S)/(O
    // - S) and ER = 2SO/(S - O). With S = -1 and O = 1 that is ES = 0 and ER = -2/-2 = 1. RS
    // negates the short because its actual value is -1, except when normalizing, where the
    // measured short itself becomes ER.
    const TCase cases[] = {
        {"RO alone", 2, false, {S, O, {NAN, 0}}, false, {O, Zero, Zero}},
        {"RO with load", 2, false, {S, O, L}, false, {O - L, L, Zero}},
        {"RO, unconfirmed load unused", 2, false, {S, O, L}, true, {O, Zero, Zero}},
        {"RO normalized", 2, true, {S, O, L}, false, {O, Zero, Zero}},
        {"RS alone", 3, false, {S, O, {NAN, 0}}, false, {-S, Zero, Zero}},
        {"RS with load", 3, false, {S, O, L}, false, {L - S, L, Zero}},
        {"RS normalized", 3, true, {S, O, L}, false, {S, Zero, Zero}},
        {"RO+S", 6, false, {S, O, L}, false, {2.0 * S * O / (S - O), Zero, (O + S) / (O - S)}},
        {"RO+S perfect", 6, false, {-One, One, {NAN, 0}}, false, {One, Zero, Zero}},
        {"F1 perfect", 4, false, {-One, One, Zero}, false, {One, Zero, Zero}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TCalibr cal;
        TRange *r = Channel(3, 100, 300);
        Collect(cal, *r, c.Std);
        // The load's data stay stored and only its confirmation is withdrawn; RO must then give
        // the same terms as with no load at all.
        if (c.UnmarkLoad)
            cal.SetStandardMeasured(3, 0, false);
        ASSERT_TRUE(cal.ComputeErrorTerms(c.Type, c.NormalizeOnly));
        // The type is kept twice, in the calibration and in the table, and the two must agree.
        EXPECT_EQ(cal.CorrType[0], c.Type);
        EXPECT_EQ(cal.GetCalRange()->CalKind(0), c.Type);
        ExpectTerms(cal, c.Expected);
    }
}

TEST_F(TCalibrTest, FullOnePortEdgeValuesAndSingularSystems)
{
    // The ideal kit with an open in the load slot: two standards with the
    // same actual value.
    Kit(0).Std(ksLoad)->StdType = stOpen;
    TCalibr cal;
    Collect(cal, *Channel(3, 100, 300), {-One, One, {0.5, 0}});
    ASSERT_TRUE(cal.ComputeErrorTerms(4, false));
    // Each standard gives m = ED + g*m*ES + g*X with X = ER - ED*ES. The readings -1, 1 and 0.5
    // for g = -1, 1 and 1 give ES = 1 from the last two, ED = -1 from the first two and X = 1, so
    // ER = 1 - 1 = 0.
    ExpectTerms(cal, {Zero, -One, One});

    // A short and an open that measured the same make the system singular;
    // such a set is refused (see ASetMeasuredAlikeIsRefusedAndChangesNothing),
    // so the singular solution shows only at points of a set that is
    // otherwise sound.
    Kit(0).Std(ksLoad)->StdType = stLoad;
    for (int type : {4, 6}) {
        TCalibr singular;
        TRange *r = Channel(3, 100, 300);
        Collect(singular, *r, {-One, One, Zero});
        // The indices are standard (1 short, 2 open, 3 load), entry and point. Only the middle one
        // of three points is spoiled, so the set as a whole is still accepted.
        singular.Standards[1][0][1] = singular.Standards[2][0][1] = {0.5, 0.1};
        ASSERT_TRUE(singular.ComputeErrorTerms(type, false));
        const TCalPoint &p = *singular.GetCalRange()->Point(1);
        EXPECT_TRUE(IsNaN(p.ER[0]) && IsNaN(p.ES[0])) << type;
        // RO+S does not solve for the directivity but leaves it at zero, so only the full one-port
        // solution turns ED into NaN.
        if (type == 4) {
            EXPECT_TRUE(IsNaN(p.ED[0]));
        }
        ExpectNear(singular.GetCalRange()->Point(0)->ER[0], One, 0, "ER of a sound point");
    }
}

// What a reflectometer with the given terms reads for a reflection g.
TComplex Raw(const TTerms &t, TComplex g)
{
    // The forward model of the error box: directivity plus the tracked reflection, with source
    // match re-reflecting it. At g = 0 the reading is the directivity alone.
    return t.ED + t.ER * g / (One - t.ES * g);
}

TComplex Correct(const TCalPoint &p, TComplex m)
{
    // The exact inverse of Raw: m - ED is ER*g/(1 - ES*g), which makes the denominator ER/(1 -
    // ES*g), and the quotient is g again.
    return (m - p.ED[0]) / (p.ER[0] + p.ES[0] * (m - p.ED[0]));
}

// Standards are read through a known error box, the terms are computed from them, and a device
// read through the same box must come back. This holds only if the computation uses the kit's
// actual responses at each frequency and not -1, 1 and 0.
TEST_F(TCalibrTest, ErrorBoxesOfEachTypesFormAreUndoneExactly)
{
    // Kit 10's lossy offset standards make every actual value differ from
    // the ideal one.
    SelectKit(10);
    const TCalKit &kit = Kit(10);
    const TTerms full{{0.8, -0.3}, {0.04, 0.03}, {0.1, -0.05}};
    struct TCase {
        int Type;
        bool WithLoad;
        TTerms Box;
    };
    // A lossy set: the tracking 26 dB down and well below a poor
    // directivity, as behind a long cable; it is solved like any other.
    const TTerms lossy{{0.035, -0.035}, {0.3, 0.1}, {0.2, 0.1}};
    // Each box holds zero for the terms its type cannot represent. RO and RS have no source match,
    // and without a load no directivity either; a box with such a term could not be undone
    // exactly.
    const TCase cases[] = {
        {2, false, {full.ER, Zero, Zero}},
        {2, true, {full.ER, full.ED, Zero}},
        {3, false, {full.ER, Zero, Zero}},
        {3, true, {full.ER, full.ED, Zero}},
        {6, false, {full.ER, Zero, full.ES}},
        {4, true, full},
        {4, true, lossy},
        {2, true, {lossy.ER, lossy.ED, Zero}},
    };
    const TComplex dut{0.3, -0.4};
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.Type << " load " << c.WithLoad);
        TCalibr cal;
        TRange *r = Channel(5, 1000, 9000);
        std::vector<TComplex> s, o, l;
        for (int i = 0; i < 5; ++i) {
            // Channel frequencies are in MHz while the kit's responses are asked for in Hz.
            const double f = r->Point(i)->Frequency * 1e6;
            s.push_back(Raw(c.Box, kit.ShortResponseAt(false, f)));
            o.push_back(Raw(c.Box, kit.OpenResponseAt(false, f)));
            l.push_back(Raw(c.Box, kit.LoadResponseAt(false, f)));
        }
        cal.SetShortData(0, *r, s);
        cal.SetOpenData(0, *r, o);
        if (c.WithLoad)
            cal.SetLoadData(0, *r, l);
        ASSERT_TRUE(cal.ComputeErrorTerms(c.Type, false));
        for (int i = 0; i < 5; ++i)
            ExpectNear(Correct(*cal.GetCalRange()->Point(i), Raw(c.Box, dut)), dut, 1e-13);
    }
}

// A refused computation must leave everything as it was: table, type, label, correction switch and
// collected standards, with no notification and no restart of averaging. Missing standards and
// types that cannot be computed give no text; only standards measured alike give a message.
TEST_F(TCalibrTest, ATypeWithoutItsStandardsOrMeasuredAlikeChangesNothing)
{
    struct TCase {
        int Type;
        TStandards Std;
        bool Alike;
    };
    const TComplex S{-0.9, 0}, O{0.9, 0}, L{0.1, 0};
    // The same reflection measured again and again: the differences are
    // of the order of a trace's noise.
    const TComplex M{0.6, -0.3}, M1 = M + TComplex{2e-4, -1e-4}, M2 = M + TComplex{-1e-4, 3e-4};
    // The first four rows have a complete set, so it is the type that is refused; the next four
    // each lack a standard their type needs.
    const TCase cases[] = {
        {0, {S, O, L}, false},
        {1, {S, O, L}, false},
        {5, {S, O, L}, false},
        {7, {S, O, L}, false},
        {4, {S, O, {NAN, 0}}, false},
        {6, {{NAN, 0}, O, L}, false},
        {2, {S, {NAN, 0}, L}, false},
        {3, {{NAN, 0}, O, L}, false},
        // Standards measured alike: all three, the load measured on the
        // short, an open and a load, a short and an open.
        {4, {M, M1, M2}, true},
        {4, {S, O, S + TComplex{0, 1e-3}}, true},
        {2, {S, M, M1}, true},
        {3, {M, O, M2}, true},
        {6, {M, M2, L}, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Type << (c.Alike ? " alike" : ""));
        int events = 0;
        TCalibr cal;
        Collect(cal, *Channel(3, 100, 300), c.Std);
        // An earlier table, type and label are put in place so that a partial update would show.
        // The table is later compared by pointer, so even an equal replacement would be noticed.
        cal.CalRange = TCalRange::CreateFromFrequencies(2, cal.Frequencies, 0);
        const TCalRange *before = cal.GetCalRange();
        cal.CorrType[0] = 2;
        cal.KitLabel = QStringLiteral("earlier");
        Calibrator->SetUserCorrectionDisabled(true);
        Log.clear();
        // Attached only after the standards are collected, so that notifications from the setup
        // are not counted.
        cal.OnChange = [&](void *) { ++events; };

        QString refusal;
        EXPECT_FALSE(cal.ComputeErrorTerms(c.Type, false, &refusal));
        EXPECT_EQ(refusal, c.Alike ? QStringLiteral("The measured standards are too alike: "
                                                    "check the connections and the kit")
                                   : QString());
        EXPECT_EQ(cal.GetCalRange(), before);
        EXPECT_EQ(cal.CorrType[0], 2);
        EXPECT_EQ(cal.KitLabel, QStringLiteral("earlier"));
        EXPECT_EQ(events, 0);
        EXPECT_TRUE(Calibrator->UserCorrectionDisabled);
        EXPECT_EQ(Count("RestartAveraging"), 0);
        // The standards must survive a refusal, so that one of them can be measured again without
        // repeating the others.
        EXPECT_EQ(cal.HasStandardData(1, 0), !std::isnan(c.Std.S.Re));
        EXPECT_EQ(cal.HasStandardData(2, 0), !std::isnan(c.Std.O.Re));
        EXPECT_EQ(cal.HasStandardData(3, 0), !std::isnan(c.Std.L.Re));
    }
}

// The decision is made on the whole sweep, not on single points: of five points two alike are
// accepted and three refused.
TEST_F(TCalibrTest, AlikeStandardsRefuseOnlyASetAlikeAtMostPointsAndNeverANormalization)
{
    const TComplex M{0.6, -0.3};
    // Alike at two of five points (where a kit's offset open and short may
    // meet in phase): solved. Alike at three: refused.
    for (const int alike : {2, 3}) {
        SCOPED_TRACE(alike);
        TCalibr cal;
        Collect(cal, *Channel(5, 100, 500), {-One, One, Zero});
        for (std::size_t i = 0; i < static_cast<std::size_t>(alike); ++i)
            for (int s = 1; s <= 3; ++s)
                cal.Standards[s][0][i] = M;
        EXPECT_EQ(cal.ComputeErrorTerms(4, false), alike == 2);
    }
    // The factory's normalization takes the open alone, whatever the load.
    TCalibr normalized;
    // The same open and load would be refused for RO without normalization, where O - L would
    // leave a tracking of zero.
    Collect(normalized, *Channel(3, 100, 300), {{NAN, 0}, M, M});
    EXPECT_TRUE(normalized.ComputeErrorTerms(2, true));
}

// A successful computation notifies once, after the terms and the kit label are set, so a listener
// can already read both. It then leaves no standard stored or marked as measured, enables user
// correction and restarts averaging once.
TEST_F(TCalibrTest, AComputationConsumesTheStandardsAndSwitchesCorrectionOn)
{
    SelectKit(10);
    int events = 0;
    TCalibr cal;
    Collect(cal, *Channel(3, 100, 300), {{-0.9, 0}, {0.9, 0}, {0.1, 0}});
    // The load has data but is not confirmed, so RO is computed from the open alone and the load
    // must not count as present afterwards.
    cal.SetStandardMeasured(3, 0, false);
    Calibrator->SetUserCorrectionDisabled(true);
    Log.clear();
    cal.OnChange = [&](void *) {
        ++events;
        EXPECT_NE(cal.GetCalRange(), nullptr) << "the terms are in place first";
        EXPECT_EQ(cal.KitLabel, Kit(10).Name);
    };
    ASSERT_TRUE(cal.ComputeErrorTerms(2, false));
    EXPECT_EQ(events, 1);
    EXPECT_FALSE(Calibrator->UserCorrectionDisabled);
    EXPECT_EQ(Count("RestartAveraging"), 1);
    EXPECT_EQ(cal.CorrectionTypeName(0), QStringLiteral("RO"));
    for (int s = 0; s < 7; ++s)
        EXPECT_FALSE(cal.HasStandardData(s, 0) || cal.IsStandardMeasured(s, 0));
    // The open stays present; the short and the unconfirmed load do not.
    EXPECT_TRUE(cal.Present[2][0]);
    EXPECT_FALSE(cal.Present[1][0] || cal.Present[3][0]);
    // The handler holds expectations of its own; detached, it cannot run them again while the
    // calibration is being destroyed.
    cal.OnChange = nullptr;
}

// With module standards a standard counts only if it is both measured and characterized in the
// kit. With fewer than four of them the computation still succeeds and sets the type, but writes
// neutral terms: ER one, ED and ES zero.
TEST_F(TCalibrTest, ModuleSolutionNeedsFourCharacterizedStandards)
{
    // Kit 0 has no slots 4 and 5 and no data sets: no standard counts.
    TCalibr cal;
    TRange *r = Channel(3, 100, 300);
    Collect(cal, *r, {-One, One, Zero});
    cal.SetStandardData(4, 0, {One, One, One}, *r);
    cal.ModuleStandards = true;
    ASSERT_TRUE(cal.ComputeErrorTerms(4, false));
    EXPECT_EQ(cal.CorrType[0], 4);
    ExpectTerms(cal, {One, Zero, Zero}, 0);

    // The module's kit with data, but only three standards measured.
    TCalKit *module = Kits->Kits->AddModuleKit(QStringLiteral("Module"), 50);
    const std::vector<double> hz{100e6, 300e6};
    // Every slot gets a different reflection, given at 100 and 300 MHz, the two ends of the sweep.
    // These differ from the ideal -1, 1 and 0, so solving with only three standards would not give
    // the neutral terms expected below.
    for (int slot : {ksShort, ksOpen, ksLoad, ksOpen2, ksLoad2})
        module->Std(slot)->SetOnePortData(hz, false, {{0.1 * slot, 0}, {0.1 * slot, 0.1}});
    TCalibr three;
    Collect(three, *r, {-One, One, Zero});
    three.ModuleStandards = true;
    ASSERT_TRUE(three.ComputeErrorTerms(4, false));
    ExpectTerms(three, {One, Zero, Zero}, 0);

    // All measured values equal: every weight is 0 and the system singular.
    TCalibr equal;
    const TComplex m{0.2, 0.1};
    Collect(equal, *r, {m, m, m});
    equal.SetStandardData(4, 0, {m, m, m}, *r);
    equal.ModuleStandards = true;
    // Unlike the ordinary computation, the module solution does not refuse standards measured
    // alike: it reports success and the NaN shows in the terms.
    ASSERT_TRUE(equal.ComputeErrorTerms(4, false));
    EXPECT_TRUE(IsNaN(equal.GetCalRange()->Point(0)->ER[0]));
    EXPECT_TRUE(IsNaN(equal.GetCalRange()->Point(0)->ED[0]));
}

// The recomputation replaces the terms and consumes the standards like an ordinary computation,
// but leaves the kit label, the correction switch and averaging alone.
TEST_F(TCalibrTest, ModuleRecomputationKeepsLabelAndSwitchesAndNeverReadsPastAStandard)
{
    TCalibr cal;
    TRange *r = Channel(4, 100, 400);
    Collect(cal, *r, {-One, One, Zero});
    cal.Standards[3][0].resize(2); // a load shorter than the frequencies
    cal.KitLabel = QStringLiteral("earlier");
    Calibrator->SetUserCorrectionDisabled(true);
    Log.clear();
    const TTerms box{{0.8, 0.1}, {0.05, 0}, {0.1, 0.1}};
    cal.Standards[1][0] = {Raw(box, -One), Raw(box, -One), Raw(box, -One), Raw(box, -One)};
    cal.Standards[2][0] = {Raw(box, One), Raw(box, One), Raw(box, One), Raw(box, One)};
    // The load has two values for four frequencies, so points 0 and 1 can be solved and points 2
    // and 3 have no load reading to take.
    cal.Standards[3][0] = {Raw(box, Zero), Raw(box, Zero)};
    cal.ComputeECalErrorTerms();
    EXPECT_EQ(cal.CorrType[0], 4);
    EXPECT_EQ(cal.KitLabel, QStringLiteral("earlier"));
    EXPECT_TRUE(Calibrator->UserCorrectionDisabled);
    EXPECT_EQ(Count("RestartAveraging"), 0);
    const TCalRange &terms = *cal.GetCalRange();
    ASSERT_EQ(terms.Count(), 4);
    for (int i = 0; i < 2; ++i) {
        ExpectNear(terms.Point(i)->ER[0], box.ER, 1e-14);
        ExpectNear(terms.Point(i)->ED[0], box.ED, 1e-14);
        ExpectNear(terms.Point(i)->ES[0], box.ES, 1e-14);
    }
    // Where a standard has run out the point gets neutral terms, exactly one and zero, and nothing
    // is read beyond the end of the shorter array.
    for (int i = 2; i < 4; ++i) {
        ExpectNear(terms.Point(i)->ER[0], One, 0);
        ExpectNear(terms.Point(i)->ED[0], Zero, 0);
    }
    EXPECT_FALSE(cal.HasStandardData(1, 0));
}

// --- Remotely written error terms ---

// The buffer as a remote writer leaves it: two records at 100 and 200 MHz,
// the written arrays filled, the others zero.
void Write(TCalibr &cal, bool er, bool ed, bool es, bool et)
{
    // The imaginary part of each written term is the record's index, so a term taken from the
    // wrong record shows in the comparison.
    cal.Coefficients.resize(2);
    for (int i = 0; i < 2; ++i) {
        ExItems &rec = cal.Coefficients[static_cast<std::size_t>(i)];
        rec.Frequency = 100.0 * (i + 1);
        if (er)
            rec.Terms[0][0] = {2, double(i)};
        if (ed)
            rec.Terms[1][0] = {0.1, double(i)};
        if (es)
            rec.Terms[2][0] = {0.2, double(i)};
        if (et)
            rec.Terms[3][1] = {0.5, double(i)};
    }
    // The flags follow the first index of Terms: ER, ED, ES and ET. ET is written to entry 1 and
    // the others to entry 0.
    cal.CoefficientSupplied = {er, ed, es, et, false, false};
}

// A method is stored only if the arrays it needs were supplied: ER for RO and RS, ER, ED and ES
// for F1, and ET as well for OP. RT sets entry 1 and keeps the type of entry 0 only if that is a
// reflection type of its own which the arrays back, so RO+S and OP are dropped even with all four
// supplied.
TEST_F(TCalibrTest, SavedCoefficientsByMethodAndSuppliedArrays)
{
    // One bit per array, so that a row can name its supplied arrays as a combination.
    enum : unsigned { ER = 1, ED = 2, ES = 4, ET = 8 };
    struct TCase {
        const char *Name;
        int Method;
        unsigned Supplied;
        int Before0, Before1;
        int After0, After1;
        bool Table;
    };
    const TCase cases[] = {
        {"RO with ER", 2, ER, 0, 0, 2, 0, true},
        {"RO with ER and ED", 2, ER | ED, 0, 0, 2, 0, true},
        {"RS without ER", 3, ED, 4, 0, 0, 0, false},
        {"F1 without ES drops OP", 4, ER | ED, 0, 5, 0, 0, false},
        {"F1 complete", 4, ER | ED | ES, 0, 0, 4, 0, true},
        {"OP complete", 5, ER | ED | ES | ET, 0, 0, 5, 5, true},
        {"OP without ET", 5, ER | ED | ES, 4, 1, 0, 0, false},
        {"RT keeps a backed F1", 1, ER | ED | ES | ET, 4, 0, 4, 1, true},
        {"RT drops an unbacked F1", 1, ET, 4, 0, 0, 1, true},
        {"RT keeps a backed RO", 1, ER | ET, 2, 0, 2, 1, true},
        {"RT drops RO+S", 1, ER | ED | ES | ET, 6, 0, 0, 1, true},
        {"RT drops OP", 1, ER | ED | ES | ET, 5, 5, 0, 1, true},
        {"none", 0, ER | ED | ES | ET, 4, 0, 0, 0, false},
        {"unknown method, backed", 9, ER, 3, 0, 3, 0, true},
        {"unknown method, unbacked", 9, ER, 4, 0, 0, 0, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TCalibr cal;
        cal.CorrType[0] = c.Before0;
        cal.CorrType[1] = c.Before1;
        // A table with other frequencies is already there, so a case that expects none also proves
        // that the old one was dropped.
        cal.CalRange = TCalRange::CreateFromFrequencies(4, {1, 2, 3}, 0);
        cal.SetCoefficientMethod(0, c.Method);
        Write(cal, c.Supplied & ER, c.Supplied & ED, c.Supplied & ES, c.Supplied & ET);
        cal.ApplyCoefficients();
        EXPECT_EQ(cal.CorrType[0], c.After0);
        EXPECT_EQ(cal.CorrType[1], c.After1);
        // The frequencies come from the records even when no table results.
        EXPECT_EQ(cal.Frequencies, (std::vector<double>{100, 200}));
        ASSERT_EQ(cal.GetCalRange() != nullptr, c.Table);
        if (!c.Table)
            continue;
        const TCalRange &terms = *cal.GetCalRange();
        ASSERT_EQ(terms.Count(), 2);
        EXPECT_EQ(terms.CalKind(0), c.After0);
        EXPECT_EQ(terms.CalKind(1), c.After1);
        for (int i = 0; i < 2; ++i) {
            const TCalPoint &p = *terms.Point(i);
            const double k = i;
            // The expected terms follow from the resulting types, not from the method. ED is
            // optional for RO, so it also depends on whether it was supplied, and is zero
            // otherwise.
            const bool reflection = c.After0 >= 2 && c.After0 <= 5;
            const bool full = c.After0 == 4 || c.After0 == 5;
            ExpectNear(p.ER[0], reflection ? TComplex{2, k} : One, 0, "ER");
            ExpectNear(p.ED[0], reflection && (c.Supplied & ED) ? TComplex{0.1, k} : Zero, 0, "ED");
            ExpectNear(p.ES[0], full ? TComplex{0.2, k} : Zero, 0, "ES");
            const bool transmission = c.After1 == 1 || c.After1 == 5;
            ExpectNear(p.ET[1], transmission ? TComplex{0.5, k} : One, 0, "ET");
        }
    }
}

// Saving consumes the buffer, the supplied flags, the methods and the selected port, so nothing is
// left over for the next save.
TEST_F(TCalibrTest, ASaveEmptiesTheBufferAndSwitchesCorrectionOn)
{
    int events = 0;
    TCalibr cal;
    cal.SetCoefficientMethod(1, 5);
    // Port 0 is selected last, and the save below stores RO for it.
    cal.SetCoefficientMethod(0, 2);
    Write(cal, true, false, false, false);
    Calibrator->SetUserCorrectionDisabled(true);
    Log.clear();
    cal.OnChange = [&](void *) { ++events; };
    cal.ApplyCoefficients();
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(cal.Coefficients.empty());
    EXPECT_EQ(cal.CoefficientSupplied, (std::array<bool, 6>{}));
    EXPECT_EQ(cal.Method[0] + cal.Method[1] + cal.SelectedPort, 0);
    EXPECT_FALSE(Calibrator->UserCorrectionDisabled);
    EXPECT_EQ(Count("RestartAveraging"), 1);
    ASSERT_NE(cal.GetCalRange(), nullptr);

    // A second save finds no records: no terms, types as they were.
    cal.ApplyCoefficients();
    // The second save still notifies. The type RO survives although the methods were cleared by
    // the first; with records in the buffer, method 0 would have set it to 0.
    EXPECT_EQ(events, 2);
    EXPECT_EQ(cal.GetCalRange(), nullptr);
    EXPECT_TRUE(cal.Frequencies.empty());
    EXPECT_EQ(cal.CorrType[0], 2);
}

} // namespace
