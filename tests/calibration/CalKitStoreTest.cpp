// The kit store: setter tolerances and clamps, events, built-in comparison
// and restore, kit selection, the module pseudo-kit.

#include "CalKitFixture.h"

#include "Exceptions.h"

#include <functional>

namespace
{

// One row drives one numeric setter of a standard. Set and Get wrap a member function and a field
// read, so a single loop can run every row the same way: Start, then Unchanged, then Changed, all
// on the same standard.
struct TSetterCase {
    const char *Name;
    std::function<void(TCalStd &, double)> Set;
    std::function<double(const TCalStd &)> Get;
    // Written first and then expected back exactly, so the outcome of a row does not rest on what
    // the standard held before.
    double Start;
    double Unchanged; // a value that counts as the same
    double Changed;   // one that does not
};

} // namespace

TEST_F(TCalKitsTest, SettersIgnoreChangesWithinTheirToleranceAndFireOtherwise)
{
    // Unchanged and Changed lie on either side of each tolerance. C0 must ignore a step of 5e-19
    // and take one of 2e-18. The loss and Fmax rows use relative steps, so at 1e9 a step of 5e-4
    // is still no change, while Fmin at 0 must already take 5e-12. OffsetEpsilon has no such
    // margin: its Unchanged equals Start, and 2 + 1e-15 has to count as new.
    const TSetterCase cases[] = {
        {"C0", &TCalStd::SetC0, [](const TCalStd &s) { return s.C0; }, 1e-13, 1e-13 + 5e-19,
         1e-13 + 2e-18},
        {"C1", &TCalStd::SetC1, [](const TCalStd &s) { return s.C1; }, 0, 9e-31, 2e-30},
        {"C2", &TCalStd::SetC2, [](const TCalStd &s) { return s.C2; }, 0, 9e-40, 2e-39},
        {"C3", &TCalStd::SetC3, [](const TCalStd &s) { return s.C3; }, 0, 9e-49, 2e-48},
        {"L0", &TCalStd::SetL0, [](const TCalStd &s) { return s.L0; }, 0, 9e-16, 2e-15},
        {"L1", &TCalStd::SetL1, [](const TCalStd &s) { return s.L1; }, 0, 9e-28, 2e-27},
        {"L2", &TCalStd::SetL2, [](const TCalStd &s) { return s.L2; }, 0, 9e-37, 2e-36},
        {"L3", &TCalStd::SetL3, [](const TCalStd &s) { return s.L3; }, 0, 9e-46, 2e-45},
        {"OffsetDelay", &TCalStd::SetOffsetDelay, [](const TCalStd &s) { return s.OffsetDelay; },
         4e-11, 4e-11 + 9e-16, 4e-11 + 2e-15},
        {"OffsetZ0", &TCalStd::SetOffsetZ0, [](const TCalStd &s) { return s.OffsetZ0; }, 50,
         50.0009, 50.002},
        {"OffsetLoss", &TCalStd::SetOffsetLoss, [](const TCalStd &s) { return s.OffsetLoss; }, 1e9,
         1e9 * (1 + 5e-13), 1e9 * (1 + 5e-12)},
        {"Fmin", &TCalStd::SetFmin, [](const TCalStd &s) { return s.Fmin; }, 0, 5e-13, 5e-12},
        {"Fmax", &TCalStd::SetFmax, [](const TCalStd &s) { return s.Fmax; }, 9e9, 9e9 * (1 + 5e-13),
         9e9 * (1 + 5e-12)},
        {"HWRatio", &TCalStd::SetHWRatio, [](const TCalStd &s) { return s.HWRatio; }, 0.5,
         0.5 + 1e-13, 0.5 + 1e-11},
        {"OffsetEpsilon", &TCalStd::SetOffsetEpsilon,
         [](const TCalStd &s) { return s.OffsetEpsilon; }, 2, 2, 2 + 1e-15},
    };
    // All rows share this standard. That works because each row touches a different field.
    TCalStd &s = *Kit(44).Std(ksOpen);
    for (const TSetterCase &c : cases) {
        SCOPED_TRACE(c.Name);
        c.Set(s, c.Start);
        // Storing Start may or may not fire, depending on the earlier value, so its events are
        // dropped before counting.
        Events.clear();
        c.Set(s, c.Unchanged);
        // The ignored value must not be stored either. C0 stays at 1e-13 and does not move to
        // 1e-13 + 5e-19, so a run of tiny steps cannot shift a value without an event.
        EXPECT_EQ(c.Get(s), c.Start);
        EXPECT_TRUE(Events.empty());
        c.Set(s, c.Changed);
        EXPECT_EQ(c.Get(s), c.Changed);
        // This has to be an assertion that ends the test, since the next line reads the first
        // element.
        ASSERT_EQ(Events.size(), 1u);
        // The sender is the standard itself, not its kit or the module.
        EXPECT_EQ(Events[0], &s);
    }
}

TEST_F(TCalKitsTest, ImpedancesAndPermittivitiesAreClamped)
{
    TCalStd &s = *Kit(44).Std(ksLoad);
    const struct {
        // The lambdas capture the standard or the fixture's module, so one table covers both
        // objects. Impedances are held to 0.001 to 10000, permittivity to 1 to 1e6.
        std::function<void(double)> Set;
        std::function<double()> Get;
        double Value, Stored;
    } cases[] = {
        {[&](double v) { s.SetOffsetZ0(v); }, [&] { return s.OffsetZ0; }, 0, 0.001},
        {[&](double v) { s.SetOffsetZ0(v); }, [&] { return s.OffsetZ0; }, 1e6, 10000},
        {[&](double v) { s.SetOffsetEpsilon(v); }, [&] { return s.OffsetEpsilon; }, 0.5, 1},
        {[&](double v) { s.SetOffsetEpsilon(v); }, [&] { return s.OffsetEpsilon; }, 1e9, 1e6},
        {[&](double v) { Module->SetSystemZ0(v); }, [&] { return Module->SystemZ0; }, -5, 0.001},
        {[&](double v) { Module->SetSystemZ0(v); }, [&] { return Module->SystemZ0; }, 2e4, 10000},
    };
    // Each setter is tried below and above its range, and the stored limit is compared exactly.
    for (const auto &c : cases) {
        c.Set(c.Value);
        EXPECT_EQ(c.Get(), c.Stored) << c.Value;
    }
    // The clamped value counts as unchanged on the next call.
    s.SetOffsetEpsilon(0.5);
    // The call above took the permittivity from 1e6 down to 1, which may fire. Only the repeat
    // counts: 0.5 is clamped to 1 and equals the stored 1. Comparing the raw 0.5 with 1 would fire
    // on every call.
    Events.clear();
    s.SetOffsetEpsilon(0.5);
    EXPECT_TRUE(Events.empty());
}

TEST_F(TCalKitsTest, TypeKeywordsAndNames)
{
    TCalStd &s = *Kit(44).Std(ksShort);
    // Input is accepted in any of these letter cases, while the keyword read back has one fixed
    // spelling: "short" comes back as "SHORt", and the longer "DATAbased" as "DATA".
    const struct {
        const char *Text;
        int Type;
        const char *Keyword, *Name;
    } cases[] = {{"short", stShort, "SHORt", "Short"},
                 {"OPEN", stOpen, "OPEN", "Open"},
                 {"Load", stLoad, "LOAD", "Load"},
                 {"thru", stThru, "THRU", "Thru"},
                 {"DATAbased", stData, "DATA", "Data-Based"}};
    for (const auto &c : cases) {
        s.SetTypeByKeyword(QString::fromLatin1(c.Text));
        EXPECT_EQ(s.StdType, c.Type);
        EXPECT_EQ(s.TypeKeyword(), QLatin1String(c.Keyword));
        EXPECT_EQ(s.TypeName(), QLatin1String(c.Name));
    }
    // Written straight to the field, because this checks only the two texts and not the parser.
    s.StdType = stNone;
    EXPECT_EQ(s.TypeKeyword(), QLatin1String("NONE"));
    EXPECT_EQ(s.TypeName(), QLatin1String("None"));
    // A known type is set first, so the last check can show that a rejected keyword leaves StdType
    // as it was.
    s.StdType = stShort;
    try {
        s.SetTypeByKeyword(QStringLiteral("SH"));
        FAIL() << "no abort";
    } catch (const EAbort &e) {
        EXPECT_EQ(e.Message(), QLatin1String("Invalid standard type specifier"));
        EXPECT_EQ(e.Code(), 216);
    }
    EXPECT_EQ(s.StdType, stShort);
}

TEST_F(TCalKitsTest, EqualsBuiltInAndRestoreBuiltIn)
{
    // This kit has non-zero built-in coefficients, so a restore that only reset to defaults would
    // show.
    TCalKit &kit = Kit(10);
    EXPECT_TRUE(kit.EqualsBuiltIn());
    // The display unit of the delay is no change of the kit.
    kit.Std(ksOpen)->SetOffsetUnit(1);
    kit.Std(ksOpen)->SetOffsetEpsilon(2.2);
    EXPECT_FALSE(kit.EqualsBuiltIn());
    // Putting the old number back is enough to be equal again, although the display unit is still
    // 1. The comparison is by value and not by a flag that remembers edits.
    kit.Std(ksOpen)->SetOffsetEpsilon(1.000649);
    EXPECT_TRUE(kit.EqualsBuiltIn());
    // Each kind of change counts.
    const std::function<void(TCalKit &)> changes[] = {
        [](TCalKit &k) { k.SetName(QStringLiteral("Mine")); },
        [](TCalKit &k) { k.SetDescription(QStringLiteral("d")); },
        [](TCalKit &k) { k.Std(ksThru)->Name = QStringLiteral("thru"); },
        [](TCalKit &k) { k.Std(ksShort)->SetL3(0); },
        [](TCalKit &k) { k.Std(ksLoad)->SetStdType(stOpen); },
        [](TCalKit &k) { k.Std(ksLoad)->SetStdMedia(smWaveguide); },
        [](TCalKit &k) { k.Std(ksShort)->SetOffsetZ0(50); },
    };
    // The changes run one after another on the same kit. The restore at the end of each pass makes
    // sure that the next inequality comes from one change alone.
    for (const auto &change : changes) {
        change(kit);
        EXPECT_FALSE(kit.EqualsBuiltIn());
        // Drops whatever the change itself fired, so the check below covers the restore only.
        // RestoreBuiltIn is silent, and code that calls it directly gets no event to refresh from.
        Events.clear();
        kit.RestoreBuiltIn();
        EXPECT_TRUE(Events.empty());
        EXPECT_TRUE(kit.EqualsBuiltIn());
        EXPECT_EQ(kit.Std(ksShort)->L3, -7.847e-43);
        EXPECT_EQ(kit.Std(ksOpen)->OffsetUnit, 0); // restore brings the unit back too
    }
    // Loaded data go with the restore.
    kit.Std(ksLoad)->SetOnePortData({1e9, 2e9}, false, {{0, 0}, {0, 0}});
    kit.RestoreBuiltIn();
    EXPECT_EQ(kit.Std(ksLoad)->StdType, stLoad);
    EXPECT_EQ(kit.Std(ksLoad)->Data.ValidCount(), 0);
}

TEST_F(TCalKitsTest, SetNameFiresAlsoWithoutChange)
{
    // The numeric setters keep quiet about an equal value, but this one must not.
    Kit(3).SetName(Kit(3).Name);
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_EQ(Events[0], &Kit(3));
}

TEST_F(TCalKitsTest, SelectKitSetsTheSystemImpedanceFromTheLoad)
{
    const struct {
        int Index;
        // The impedance the module must take over, which is the offset impedance of the kit's
        // load. The last row also leaves kit 10 active, and the loop over rejected indexes depends
        // on that.
        double Z0;
    } cases[] = {{16, 1}, {1, 75}, {8, 75}, {9, 75}, {39, 75}, {31, 1}, {10, 50}};
    for (const auto &c : cases) {
        Events.clear();
        Kits().SelectKit(c.Index);
        EXPECT_EQ(Kits().ActiveKitIndex, c.Index);
        EXPECT_EQ(Module->SystemZ0, c.Z0) << c.Index;
        // Other events may come before, so only the last sender is fixed. Going from kit 1 to kit
        // 8 keeps 75 Ohm and must still report.
        ASSERT_FALSE(Events.empty());
        EXPECT_EQ(Events.back(), &Kits());
    }
    // Invalid indexes and unnamed user slots are ignored.
    for (int index : {-1, 50, 44}) {
        // -1 and 50 lie just outside the list of 0 to 49. 44 is inside it but has no name yet.
        Events.clear();
        Kits().SelectKit(index);
        EXPECT_EQ(Kits().ActiveKitIndex, 10);
        EXPECT_TRUE(Events.empty());
    }
    // Giving the slot a name is all it takes to make it selectable.
    Kit(44).SetName(QStringLiteral("My kit"));
    Kits().SelectKit(44);
    EXPECT_EQ(Kits().ActiveKitIndex, 44);
}

TEST_F(TCalKitsTest, ModulePseudoKitComesAndGoes)
{
    TCalKit *kit = Kits().AddModuleKit(QStringLiteral("ACM"), 75);
    // A second call hands back the existing kit and drops its own arguments: the impedance below
    // is still 75, not 50.
    EXPECT_EQ(Kits().AddModuleKit(QStringLiteral("other"), 50), kit);
    ASSERT_EQ(Kits().Count(), 51);
    EXPECT_EQ(Kits().ActiveKitIndex, 50);
    // Kit 0 was active, but it is a 50 Ohm kit and the module has 75. The index to return to is
    // therefore 1, the undefined 75 Ohm kit, so that removing the module keeps the system
    // impedance.
    EXPECT_EQ(Kits().SavedKitIndex, 1);
    EXPECT_EQ(Module->SystemZ0, 75);
    EXPECT_EQ(kit->Description, QLatin1String("Automatic Calibration Module"));
    ASSERT_EQ(kit->Count(), 6);
    const char *labels[] = {"Short", "Open", "Load", "Thru", "Open2", "Load2"};
    const int types[] = {stShort, stOpen, stLoad, stThru, stOpen, stLoad};
    // The first four standards keep the slot order of an ordinary kit, and the second open and
    // load follow at 4 and 5.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(kit->Std(i)->Name, QLatin1String(labels[i]));
        EXPECT_EQ(kit->Std(i)->StdType, types[i]);
        EXPECT_EQ(kit->Std(i)->OffsetZ0, 75);
    }
    Kits().RemoveModuleKit();
    EXPECT_EQ(Kits().Count(), 50);
    EXPECT_EQ(Kits().ModuleKit, nullptr);
    EXPECT_EQ(Kits().ActiveKitIndex, 1);
    // The saved index goes back to 0 once it has been used.
    EXPECT_EQ(Kits().SavedKitIndex, 0);
    EXPECT_EQ(Module->SystemZ0, 75);

    // A module of the system impedance returns to the kit that was active.
    Kits().SelectKit(10);
    Kits().AddModuleKit(QStringLiteral("ACM"), 50);
    // Kit 10 is a 50 Ohm kit like the module, so no substitute is needed.
    EXPECT_EQ(Kits().SavedKitIndex, 10);
    Kits().RemoveModuleKit();
    EXPECT_EQ(Kits().ActiveKitIndex, 10);
}

TEST_F(TCalKitsTest, RestoreActiveKitOnTheLastBuiltInAndAUserSlot)
{
    // 43 is the highest built-in index and 44 the first user slot, so the two halves of this test
    // sit on either side of that border.
    Kits().SelectKit(43);
    Kit(43).Std(ksShort)->SetL0(1e-12);
    Module->RestoreActiveKit();
    EXPECT_EQ(Kits().ActiveKitIndex, 43);
    EXPECT_TRUE(Kit(43).EqualsBuiltIn());
    // Unlike the silent restore of a single kit, this one reports, with the module as the last
    // sender.
    EXPECT_EQ(Events.back(), Module.get());

    Kit(44).SetName(QStringLiteral("Mine"));
    Kits().SelectKit(44);
    Kit(44).Std(ksLoad)->SetOffsetZ0(75);
    Module->RestoreActiveKit();
    // A user slot has no built-in kit behind it, so restoring empties it. Without a name it can no
    // longer be the active kit, and the selection falls back to kit 0.
    EXPECT_TRUE(Kit(44).Name.isEmpty());
    EXPECT_EQ(Kit(44).Std(ksLoad)->OffsetZ0, 50);
    EXPECT_EQ(Kits().ActiveKitIndex, 0);
    EXPECT_EQ(Module->SystemZ0, 50);
}
