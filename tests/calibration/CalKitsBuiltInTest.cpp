// The built-in kit list against the published kit table: labels,
// descriptions, media, system impedance, standard labels and types, and the
// full values of the kits that have them.

#include "CalKitFixture.h"

namespace
{

// Expected head data of one kit. Media is compared with all four standards, but Z0 only with the
// load, because a short may differ slightly from the nominal impedance.
struct TKitRow {
    const char *Label;
    const char *Description;
    int Media;
    double Z0;
};

// The position in this array is the kit index. The index ranges and case lists further down count
// on it, so a row inserted in the middle would shift them all. The six empty rows at the end are
// the user slots 44 to 49.
const TKitRow KitTable[50] = {
    {"Not def 50 Ohm", "", 0, 50},
    {"Not def 75 Ohm", "", 0, 75},
    {"05CK10A-150 -F-", "Type-N 50Ohm 18GHz Cal Kit (Rosenberger)", 0, 50},
    {"05CK10A-150 -M-", "Type-N 50Ohm 18GHz Cal Kit (Rosenberger)", 0, 50},
    {"CKA10 -F-", "Type-N 50Ohm 1.5GHz Cal Kit (BRISKO)", 0, 50},
    {"CKA10 -M-", "Type-N 50Ohm 1.5GHz Cal Kit (BRISKO)", 0, 50},
    {"85032B/E -F-", "Type-N 50Ohm 6GHz Cal Kit (KeySight)", 0, 50},
    {"85032B/E -M-", "Type-N 50Ohm 6GHz Cal Kit (KeySight)", 0, 50},
    {"85036B/E -F-", "Type-N 75Ohm 3GHz Cal Kit (KeySight)", 0, 75},
    {"85036B/E -M-", "Type-N 75Ohm 3GHz Cal Kit (KeySight)", 0, 75},
    {"85032F -F-", "Type-N 50Ohm 9GHz Cal Kit (Agilent)", 0, 50},
    {"85032F -M-", "Type-N 50Ohm 9GHz Cal Kit (Agilent)", 0, 50},
    {"KSN30 -F-", "Type-N 50Ohm 6GHz Cal Kit, S/N 4xx,5xx,6xx (KSW)", 0, 50},
    {"KSN31 -M-", "Type-N 50Ohm 6GHz Cal Kit, S/N 4xx,5xx,6xx (KSW)", 0, 50},
    {"03CK10A-150 -F-", "3.5 mm 26.5GHz Cal Kit (Rosenberger)", 0, 50},
    {"03CK10A-150 -M-", "3.5 mm 26.5GHz Cal Kit (Rosenberger)", 0, 50},
    {"WR284", "S-band 2.6-3.95GHz Waveguide (Flann Microwave)", 1, 1},
    {"WR229", "E-band 3.3-4.9GHz Waveguide (Flann Microwave)", 1, 1},
    {"WR187", "G-band 3.94-5.99GHz Waveguide (Flann Microwave)", 1, 1},
    {"WR159", "F-band 4.64-7.05GHz Waveguide (Flann Microwave)", 1, 1},
    {"WR137", "C-band 5.38-8.18G Waveguide (Flann Microwave)", 1, 1},
    {"85033D/E -F-", "3.5 mm 50Ohm 6GHz/9GHz Cal Kit (KeySight)", 0, 50},
    {"85033D/E -M-", "3.5 mm 50Ohm 6GHz/9GHz Cal Kit (KeySight)", 0, 50},
    {"KSN30/KSN70 -F-", "Type-N 50Ohm 6/9GHz Cal Kit, S/N Axx, Bxx, 12xx (KSW)", 0, 50},
    {"KSN31/KSN71 -M-", "Type-N 50Ohm 6/9GHz Cal Kit, S/N Axx, Bxx, 12xx (KSW)", 0, 50},
    {"KSS70 -F-", "3.5 mm 50Ohm 9GHz Cal Kit (KSW)", 0, 50},
    {"KSS70T -F-", "3.5 mm 50Ohm 9GHz Cal Kit (KSW)", 0, 50},
    {"KSN80 -F-", "Type-N 50Ohm 18GHz Cal Kit (KSW)", 0, 50},
    {"KSS90 -F-", "3.5 mm 50Ohm 26.5GHz Cal Kit (KSW)", 0, 50},
    {"CKA20 -F-", "Type-N 50Ohm 1.5GHz Cal Kit (BRISKO)", 0, 50},
    {"CKA20 -M-", "Type-N 50Ohm 1.5GHz Cal Kit (BRISKO)", 0, 50},
    {"WR90", "X-band 8.2-12.4GHz UM100 Waveguide (Anritsu)", 1, 1},
    {"KSN81 -M-", "Type-N 50Ohm 18GHz Cal Kit (KSW)", 0, 50},
    {"CKB40 -M-", "Type-N 50Ohm 9 GHz Cal Kit (Brisko)", 0, 50},
    {"CKB40 -F-", "Type-N 50Ohm 9 GHz Cal Kit (Brisko)", 0, 50},
    {"CKB50 -M-", "Type-N 50Ohm 18GHz Cal Kit (Brisko)", 0, 50},
    {"CKB50 -F-", "Type-N 50Ohm 18GHz Cal Kit (Brisko)", 0, 50},
    {"CKB60 -M-", "3.5 mm 26.5GHz Cal Kit (Brisko)", 0, 50},
    {"CKB60 -F-", "3.5 mm 26.5GHz Cal Kit (Brisko)", 0, 50},
    {"KSF20", "F-Type 75Ohms DC-3GHz Cal Kit (KSW)", 0, 75},
    {"KSN44 -F-", "Type-N Female 50Ohm 3.5GHz Cal Kit (KSW)", 0, 50},
    {"KSN44 -M-", "Type-N Male 50Ohm 3.5GHz Cal Kit (KSW)", 0, 50},
    {"KST60", "RPC-2.92 40 GHz SOLT Cal Kit [Jack] (KSW)", 0, 50},
    {"KSR65", "RPC-2.40 50 GHz SOLT Cal Kit [Jack] (KSW)", 0, 50},
    {"", "", 0, 50},
    {"", "", 0, 50},
    {"", "", 0, 50},
    {"", "", 0, 50},
    {"", "", 0, 50},
    {"", "", 0, 50},
};

bool IsWaveguide(int index)
{
    // The range covers WR284 to WR137. WR90 stands apart at 31, so the waveguides are not one
    // block.
    return (index >= 16 && index <= 20) || index == 31;
}

// The standard labels by the naming rules of the list.
QString ExpectedLabel(int index, int slot)
{
    static const char *plain[] = {"Short", "Open", "Load", "Thru"};
    // Waveguides leave early, since their labels carry no suffix to copy. Their second slot holds
    // another offset short instead of an open.
    if (IsWaveguide(index)) {
        static const char *wg[] = {"1/8 Offset Short", "3/8 Offset Short", "Load", "Thru"};
        return QLatin1String(wg[slot]);
    }
    // The ranges leave out the undefined kits, the waveguides and everything from 39 on. Kits 40
    // and 41 have a suffix in their own label, yet their standards use the plain names.
    const bool sexed =
        (index >= 2 && index <= 15) || (index >= 21 && index <= 30) || (index >= 32 && index <= 38);
    // The last three characters of the label, "-F-" for "85032B/E -F-". The result is used only
    // for the kits in the ranges above.
    const QString sex = QString::fromLatin1(KitTable[index].Label).right(3);
    // Short and open take the suffix, the load only from kit 32 on, the thru never. Kit 10
    // therefore has "Short -F-" but plain "Load", while kit 32 has "Load -M-".
    if (sexed && (slot <= ksOpen || (slot == ksLoad && index >= 32)))
        return QLatin1String(plain[slot]) + QLatin1Char(' ') + sex;
    return QLatin1String(plain[slot]);
}

// Values of a standard in storage units, defaults where not given.
struct TStdValues {
    double C[4] = {0, 0, 0, 0};
    double L[4] = {0, 0, 0, 0};
    // The defaults describe an ideal 50 Ohm coaxial standard, so a test case names only what
    // differs from that.
    double Delay = 0, Z0 = 50, Loss = 0, Fmin = 0, Fmax = 999e9;
    int Media = 0;
};

// Doubles are compared exactly, without a tolerance. The list must hold the very numbers given
// here; a value scaled at run time could differ in the last bit and fail.
void ExpectValues(const TCalStd &s, const TStdValues &v)
{
    // Gathered into arrays so that one loop can check them and name the failing coefficient by its
    // index.
    const double c[] = {s.C0, s.C1, s.C2, s.C3};
    const double l[] = {s.L0, s.L1, s.L2, s.L3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c[i], v.C[i]) << "C" << i;
        EXPECT_EQ(l[i], v.L[i]) << "L" << i;
    }
    EXPECT_EQ(s.OffsetDelay, v.Delay);
    EXPECT_EQ(s.OffsetZ0, v.Z0);
    EXPECT_EQ(s.OffsetLoss, v.Loss);
    EXPECT_EQ(s.Fmin, v.Fmin);
    EXPECT_EQ(s.Fmax, v.Fmax);
    EXPECT_EQ(s.StdMedia, v.Media);
    // From here on come the values that no checked kit changes, waveguides included, which is why
    // TStdValues has no fields for them.
    EXPECT_EQ(s.HWRatio, 0.5);
    EXPECT_EQ(s.OffsetUnit, 0);
    EXPECT_EQ(s.OffsetEpsilon, 1.000649);
    EXPECT_TRUE(s.TouchstoneFile.isEmpty());
    EXPECT_EQ(s.Data.ValidCount(), 0);
}

} // namespace

TEST_F(TCalKitsTest, BuiltInListMatchesTheKitTable)
{
    ASSERT_EQ(Kits().Count(), 50);
    // Nothing has been selected yet, so this is the state right after start: kit 0 at 50 Ohm.
    EXPECT_EQ(Kits().ActiveKitIndex, 0);
    EXPECT_EQ(Module->SystemZ0, 50);
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        const TCalKit &kit = Kit(i);
        EXPECT_EQ(kit.Name, QLatin1String(KitTable[i].Label));
        EXPECT_EQ(kit.Description, QLatin1String(KitTable[i].Description));
        EXPECT_TRUE(kit.EqualsBuiltIn());
        // Ends the test on a wrong count, because the loop below reads four slots.
        ASSERT_EQ(kit.Count(), 4);
        // Indexed by slot. In a waveguide kit the ksOpen slot holds a standard of type short, so
        // the slot must not be taken for the type.
        const int types[] = {stShort, IsWaveguide(i) ? stShort : stOpen, stLoad, stThru};
        for (int slot = 0; slot < 4; ++slot) {
            EXPECT_EQ(kit.Std(slot)->StdType, types[slot]) << slot;
            EXPECT_EQ(kit.Std(slot)->Name, ExpectedLabel(i, slot)) << slot;
            EXPECT_EQ(kit.Std(slot)->StdMedia, KitTable[i].Media) << slot;
        }
        // The load alone must match the nominal impedance, since it is the one that sets the
        // system impedance on selection. The short of kit 10, for instance, has 49.992.
        EXPECT_EQ(kit.Std(ksLoad)->OffsetZ0, KitTable[i].Z0);
    }
}

TEST_F(TCalKitsTest, BuiltInValuesOfTheFullyDefinedKits)
{
    struct TCase {
        int Index, Slot;
        TStdValues Values;
    };
    // Builds the expected values from short lists. Only the listed coefficients are copied, so {}
    // leaves all four at 0. A list must not have more than four entries, or the copy would run
    // past the array. Frequency limits and media keep their defaults.
    auto v = [](std::initializer_list<double> c, std::initializer_list<double> l, double delay,
                double z0, double loss) {
        TStdValues r;
        std::copy(c.begin(), c.end(), r.C);
        std::copy(l.begin(), l.end(), r.L);
        r.Delay = delay;
        r.Z0 = z0;
        r.Loss = loss;
        return r;
    };
    // Differs from ideal75 below in the offset impedance only.
    const TStdValues ideal;
    const TStdValues ideal75 = v({}, {}, 0, 75, 0);
    // Shared by kits 10 and 11. Their opens also agree in the capacitance terms but not in the
    // delay, 4.119e-11 against 40.856e-12, and are therefore written out one by one.
    const TStdValues kit10Short =
        v({}, {3.3998e-12, -4.96481e-22, 3.48314e-32, -7.847e-43}, 4.5955e-11, 49.992, 1.087e9);
    const TStdValues e85033Short =
        v({}, {2.0765e-12, -108.54e-24, 2.1705e-33, -0.01e-42}, 31.785e-12, 50, 2.36e9);
    // Opens may have a negative delay, as in kit 4 with -1.368e-11, which must be stored as it is.
    // Kits 21 and 22 look alike, but their opens differ in loss, 2.3e9 against 2.2e9.
    const TCase cases[] = {
        {0, 0, ideal},
        {0, 1, ideal},
        {0, 2, ideal},
        {0, 3, ideal},
        {1, 0, ideal75},
        {1, 1, ideal75},
        {1, 2, ideal75},
        {1, 3, ideal75},
        {4, 0, v({}, {}, 9.3e-14, 50, 7e8)},
        {4, 1, v({1.191e-13, -3.7e-26, 2.63e-35, 5.5e-45}, {}, -1.368e-11, 50, 7e8)},
        {4, 2, ideal},
        {4, 3, v({}, {}, 8.3e-11, 50, 7e8)},
        {10, 0, kit10Short},
        {10, 1, v({8.9939e-14, 2.5368e-24, -2.6499e-34, 1.34e-44}, {}, 4.119e-11, 50, 9.3e8)},
        {10, 2, ideal},
        {10, 3, ideal},
        {11, 0, kit10Short},
        {11, 1, v({8.9939e-14, 2.5368e-24, -2.6499e-34, 1.34e-44}, {}, 40.856e-12, 50, 9.3e8)},
        {11, 2, ideal},
        {11, 3, ideal},
        {39, 0, v({}, {}, 5.7e-11, 75, 1.8e9)},
        {39, 1, v({4.2945e-14, 9.8367e-26, 7.0693e-34, -1.14957e-43}, {}, 5.36e-11, 75, 1.64e9)},
        {39, 2, ideal75},
        {39, 3, v({}, {}, 1.366e-10, 75, 1.13e9)},
        {21, 0, e85033Short},
        {21, 1, v({49.433e-15, -310.13e-27, 23.168e-36, -0.15966e-45}, {}, 29.243e-12, 50, 2.3e9)},
        {21, 2, v({}, {}, 0, 50, 2.2e9)},
        {21, 3, v({}, {}, 0, 50, 2.2e9)},
        {22, 0, e85033Short},
        {22, 1, v({49.433e-15, -310.13e-27, 23.168e-36, -0.15966e-45}, {}, 29.243e-12, 50, 2.2e9)},
        {22, 2, v({}, {}, 0, 50, 2.2e9)},
        {22, 3, v({}, {}, 0, 50, 2.2e9)},
    };
    for (const TCase &c : cases) {
        // Names the kit and slot in every failure from ExpectValues, whose own messages do not say
        // which standard it was given.
        SCOPED_TRACE(testing::Message() << "kit " << c.Index << " slot " << c.Slot);
        ExpectValues(*Kit(c.Index).Std(c.Slot), c.Values);
    }

    // The waveguide kits: offset shorts of 1/8 and 3/8 wavelength.
    const struct {
        int Index;
        // Fmax is twice Fmin in each row. Delay38 is listed on its own because the rounded delays
        // are not exactly three times Delay18: for kit 18, three times 3.3537e-11 gives
        // 1.00611e-10, but the table has 1.0062e-10.
        double Fmin, Fmax, Delay18, Delay38;
    } guides[] = {{16, 2.077e9, 4.154e9, 5.0808e-11, 1.5242e-10},
                  {17, 2.576e9, 5.152e9, 4.0147e-11, 1.2044e-10},
                  {18, 3.151e9, 6.302e9, 3.3537e-11, 1.0062e-10},
                  {19, 3.71e9, 7.42e9, 2.8486e-11, 8.5457e-11},
                  {20, 4.3e9, 8.6e9, 2.4545e-11, 7.3631e-11},
                  {31, 6.56e9, 1.312e10, 1.6083e-11, 4.8049e-11}};
    for (const auto &g : guides) {
        SCOPED_TRACE(g.Index);
        for (int slot = 0; slot < 4; ++slot) {
            // Built anew for each slot, with a normalised offset impedance of 1, so no delay
            // carries over from the slot before.
            TStdValues w = v({}, {}, 0, 1, 0);
            w.Fmin = g.Fmin;
            w.Fmax = g.Fmax;
            w.Media = 1;
            // Only the two shorts have a delay. The load and the thru stay at 0.
            w.Delay = slot == ksShort ? g.Delay18 : slot == ksOpen ? g.Delay38 : 0;
            ExpectValues(*Kit(g.Index).Std(slot), w);
        }
    }

    // The kits without published coefficients: ideal standards with the
    // kit's offset impedances.
    const int idealKits[] = {2,  3,  5,  6,  7,  8,  9,  12, 13, 14, 15, 23, 24, 25, 26,
                             27, 28, 29, 30, 32, 33, 34, 35, 36, 37, 38, 40, 41, 42, 43};
    // Together with the two tables above this covers all 44 built-in kits, so a kit that gains
    // coefficients has to move from this list to the cases.
    for (int index : idealKits) {
        SCOPED_TRACE(index);
        // Holds for every kit that the pairs below do not name, since the search changes it only
        // on a match. Kit 7 gets 50.209, kit 12 keeps 50.
        double shortZ0 = 50;
        for (auto [k, z] : {std::pair{6, 49.992},
                            {23, 49.992},
                            {40, 49.992},
                            {24, 49.99},
                            {33, 49.99},
                            {7, 50.209},
                            {41, 50.209},
                            {8, 75.0},
                            {9, 75.0}})
            if (k == index)
                shortZ0 = z;
        // Apart from the two 75 Ohm kits, only the short departs from 50: kit 6 has 49.992 there
        // and 50 in its other three slots.
        const double otherZ0 = index == 8 || index == 9 ? 75 : 50;
        for (int slot = 0; slot < 4; ++slot)
            ExpectValues(*Kit(index).Std(slot),
                         v({}, {}, 0, slot == ksShort ? shortZ0 : otherZ0, 0));
    }
}
