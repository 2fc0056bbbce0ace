// Import of PX2ME/PX4ME kit files: class maps of both forms, candidates,
// sub-class sections, copying into a kit, and the import without dialog.

#include "CalKitFixture.h"

#include "CalKitConverter.h"
#include "FastIni.h"
#include "ProgramGlobals.h"

#include <QFile>

namespace
{

// Adds foreign kit text to the shared kit fixture. Each Write goes to the same path, so a test
// must be done with one file before it writes the next.
class TCalKitConverterTest : public TCalKitsTest
{
protected:
    QString Write(const QByteArray &bytes)
    {
        const QString path = Home.path() + QStringLiteral("/foreign.ckd");
        QFile f(path);
        // EXPECT rather than ASSERT: a fatal assertion returns void, which a function returning a
        // QString cannot do.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The bytes reach the disk when f is destroyed on return, before the caller opens the
        // path.
        f.write(bytes);
        return path;
    }
};

// Sections shared by the tests and appended to their class maps. The gaps in the numbering matter:
// a map can name 20 or 7 and find no section. STD11 lacks a type, and STD05 sets C1 but not C0.
const QByteArray SubClasses = "[STD02]\nStdType=0\nLabel=Open A\nC0=1e-15\nOffsetDelay=3e-11\n"
                              "OffsetZ0=0\n"
                              "[STD03]\nStdType=1\nLabel=Short B\nL1=2e-22\n"
                              "[STD05]\nStdType=0\nLabel=Open C\nC1=-2e-27\n"
                              "[STD10]\nStdType=2\nLabel=Load D\nOffsetZ0=75\n"
                              "[STD11]\nLabel=Thru E\nOffsetDelay=1e-10\n"
                              "[STD12]\nStdType=1\nLabel=Data F\n"
                              "[STD12\\Data]\n1e9 0.5 0.25\n2e9 0.4 0.2\n";

} // namespace

// The first index of a map key is the row, the second the column. Thru[5][0]=11 and Thru[0][1]=20
// give 10 before 19, while going row by row would turn them round. Open names 2 again in its
// second column, and the repeat adds no candidate.
TEST_F(TCalKitConverterTest, NewerFormBuildsCandidatesColumnByColumn)
{
    TFastIni ini(
        Write("[CalKit]\nLabel=PX kit\nDescription=from PX\n"
              "[CLSs]\nOpen[0][0]=2\nOpen[1][0]=5\nOpen[0][1]=2\nShort[3][7]=3\n"
              "Load[0][0]=10\nLoad[1][0]=31\nLoad[2][0]=-4\nThru[5][0]=11\nThru[0][1]=20\n" +
              SubClasses));
    TCalKitConverter c(ini);
    EXPECT_EQ(c.Label, QLatin1String("PX kit"));
    EXPECT_EQ(c.Description, QLatin1String("from PX"));
    // Expected values are zero-based: Open[1][0]=5 in the file becomes 4 here.
    const struct {
        int Cls;
        std::vector<int> Candidates;
    } cases[] = {{ccOpen, {1, 4}}, {ccShort, {2}}, {ccLoad, {9}}, {ccThru, {10, 19}}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.Cls);
        // Fatal, because the loop below indexes the expected list by the converter's count.
        ASSERT_EQ(c.CandidateCount(k.Cls), static_cast<int>(k.Candidates.size()));
        for (int i = 0; i < c.CandidateCount(k.Cls); ++i)
            EXPECT_EQ(c.Candidate(k.Cls, i), k.Candidates[static_cast<std::size_t>(i)]);
        EXPECT_EQ(c.Candidate(k.Cls, -1), -1);
        EXPECT_EQ(c.Candidate(k.Cls, c.CandidateCount(k.Cls)), -1);
        EXPECT_EQ(c.Selected(k.Cls), 0);
    }
    // Sub-class numbers outside 1..30 count as none.
    EXPECT_EQ(c.MapEntry(ccLoad, 1, 0), -1);
    EXPECT_EQ(c.MapEntry(ccLoad, 2, 0), -1);
    EXPECT_EQ(c.OpenCandidate(1), 4);
    EXPECT_EQ(c.ThruCandidate(0), 10);

    // Sections: sub-class 3 is STD03, 10 is STD10; a missing one has no name.
    EXPECT_EQ(c.SubClassName(2), QLatin1String("Short B"));
    EXPECT_EQ(c.SubClassName(9), QLatin1String("Load D"));
    // Thru still lists 19 as a candidate, so a candidate does not guarantee a section; callers
    // must expect null here.
    EXPECT_EQ(c.SubClass(19), nullptr);
    EXPECT_EQ(c.SubClassName(19), QString());
    EXPECT_EQ(c.SubClass(-1), nullptr);
    EXPECT_EQ(c.SubClass(30), nullptr);
    // Values without conversion; defaults where keys are missing.
    const TCalStd &open = *c.SubClass(1);
    EXPECT_EQ(open.StdType, stOpen);
    EXPECT_EQ(open.C0, 1e-15);
    EXPECT_EQ(open.OffsetDelay, 3e-11);
    EXPECT_EQ(open.OffsetZ0, MinOffsetZ0); // clamped: the model divides by it
    EXPECT_EQ(open.Fmax, 999e9);
    EXPECT_EQ(open.HWRatio, 0.5);
    EXPECT_EQ(c.SubClass(10)->StdType, stNone); // no "StdType"
    const TCalStd &data = *c.SubClass(11);
    // The data lines win over the StdType=1 of STD12, and its label also serves as the Touchstone
    // file name.
    EXPECT_EQ(data.StdType, stData);
    EXPECT_EQ(data.TouchstoneFile, QLatin1String("Data F"));
    EXPECT_EQ(data.Data.ValidCount(), 2);

    c.SelectOpen(1);
    // Selected is a position in the candidate list, SelectedSubClass the sub-class found there:
    // position 1 holds 4, which is STD05.
    EXPECT_EQ(c.SelectedSubClass(ccOpen), 4);
    // Two candidates allow positions 0 and 1, so 2 is the first one refused; a refused choice
    // keeps the previous one.
    for (int bad : {2, -1, 30}) {
        c.SelectOpen(bad);
        EXPECT_EQ(c.Selected(ccOpen), 1);
    }
}

// Here the maps sit in the kit section with one index, and Thru has none. They fill column 0
// alone, so the entry in column 1 stays -1.
TEST_F(TCalKitConverterTest, OlderFormReadsTheFirstEntriesFromTheKitSection)
{
    TFastIni ini(Write("[CalKit]\nLabel=Old\nOpen[0]=2\nOpen[1]=5\nShort[0]=3\nShort[1]=3\n"
                       "Load[1]=10\nThru=11\n" +
                       SubClasses));
    TCalKitConverter c(ini);
    EXPECT_EQ(c.CandidateCount(ccOpen), 2);
    EXPECT_EQ(c.OpenCandidate(1), 4);
    EXPECT_EQ(c.CandidateCount(ccShort), 1);
    // Load[0] is missing, yet Load[1] keeps its own row instead of moving up.
    EXPECT_EQ(c.MapEntry(ccLoad, 1, 0), 9);
    EXPECT_EQ(c.ThruCandidate(0), 10);
    EXPECT_EQ(c.MapEntry(ccOpen, 0, 1), -1);
}

TEST_F(TCalKitConverterTest, ApplyCopiesTheSelectedSubClassesThroughTheStore)
{
    TFastIni ini(Write("[CalKit]\nLabel=PX kit\nDescription=d\n"
                       "[CLSs]\nOpen[0][0]=2\nOpen[1][0]=5\nLoad[0][0]=12\nThru[0][0]=20\n" +
                       SubClasses));
    TCalKitConverter c(ini);
    // Picks STD05 over the default STD02, so the checks below can tell a selected sub-class from
    // the first one.
    c.SelectOpen(1);
    // Drops earlier notifications, so that the check at the end sees those of ApplyTo.
    Events.clear();
    // One usable class is enough for success, even though Short and Thru bring nothing.
    ASSERT_TRUE(c.ApplyTo(Kit(10)));
    EXPECT_EQ(Kit(10).Name, QLatin1String("PX kit"));
    EXPECT_EQ(Kit(10).Description, QLatin1String("d"));
    EXPECT_EQ(Kit(10).Std(ksOpen)->Name, QLatin1String("Open C"));
    EXPECT_EQ(Kit(10).Std(ksOpen)->C1, -2e-27);
    // STD05 has no C0, so 0 is copied; 1e-15 would mean that STD02 had been taken.
    EXPECT_EQ(Kit(10).Std(ksOpen)->C0, 0);
    EXPECT_EQ(Kit(10).Std(ksLoad)->StdType, stData);
    EXPECT_EQ(Kit(10).Std(ksLoad)->Data.ValidCount(), 2);
    EXPECT_EQ(Kit(10).Std(ksLoad)->TouchstoneFile, QLatin1String("Data F"));
    // Short has no candidate, Thru names a missing sub-class: both kept.
    EXPECT_TRUE(Kit(10).Std(ksShort)->EqualsDefaults());
    EXPECT_TRUE(Kit(10).Std(ksThru)->EqualsDefaults());
    ASSERT_FALSE(Events.empty());
    // The kit itself notifies last, after its standards.
    EXPECT_EQ(Events.back(), &Kit(10));

    // Nothing usable: the kit keeps even its name.
    TFastIni empty(Write("[CalKit]\nLabel=Nothing\n[CLSs]\nOpen[0][0]=7\n"));
    TCalKitConverter none(empty);
    EXPECT_FALSE(none.ApplyTo(Kit(11)));
    EXPECT_TRUE(Kit(11).EqualsBuiltIn());
}

TEST_F(TCalKitConverterTest, LoadingWithoutDialogTakesTheFirstSubClassOfEachClass)
{
    // An installed reader would take over the load, and the direct import would not be tested.
    ASSERT_FALSE(ForeignKitReader);
    // Open lists 5 before 2 in both forms, so getting Open C shows that map order decides, not
    // section order.
    const struct {
        const char *Map;
    } forms[] = {
        {"[CalKit]\nLabel=PX "
         "kit\n[CLSs]\nOpen[0][0]=5\nOpen[1][0]=2\nShort[0][0]=3\nLoad[0][0]=11\n"
         "Thru[0][0]=40\n"},
        {"[CalKit]\nLabel=PX kit\nOpen[0]=5\nOpen[1]=2\nShort[0]=3\nLoad[0]=11\nThru=40\n"}};
    for (const auto &form : forms) {
        SCOPED_TRACE(form.Map);
        // Without this the second form could pass on values left by the first.
        Kit(10).RestoreBuiltIn();
        const QString path = Write(QByteArray(form.Map) + SubClasses);
        Kit(10).LoadFromFile(path);
        EXPECT_EQ(Kit(10).Name, QLatin1String("PX kit"));
        EXPECT_EQ(Kit(10).Std(ksOpen)->Name, QLatin1String("Open C"));
        EXPECT_EQ(Kit(10).Std(ksShort)->L1, 2e-22);
        // STD11 has no "StdType": skipped; 40 is no sub-class number.
        EXPECT_TRUE(Kit(10).Std(ksLoad)->EqualsDefaults());
        EXPECT_TRUE(Kit(10).Std(ksThru)->EqualsDefaults());
    }
}

TEST_F(TCalKitConverterTest, TheInstalledImportRunsUnlessInvisible)
{
    const QString path = Write("[CalKit]\nLabel=PX kit\n[CLSs]\nShort[0][0]=3\n" + SubClasses);
    int asked = 0;
    ForeignKitReader = [&](TCalKit &, TCustomIniFile &) { ++asked; };
    Kit(10).LoadFromFile(path);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Kit(10).EqualsBuiltIn());
    // The reader stays installed; invisible mode alone must bypass it and take the first
    // sub-classes directly.
    InvisibleMode = true;
    Kit(10).LoadFromFile(path);
    InvisibleMode = false;
    // The lambda refers to the local counter, so it must be removed before the test returns.
    ForeignKitReader = nullptr;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Kit(10).Std(ksShort)->Name, QLatin1String("Short B"));
}
