// Point data from elsewhere: Touchstone import with the user's answers, the
// runs of the second-analyzer link, the new-data record and the blob.

#include "ChannelFixture.h"
#include "DialogSeams.h"
#include "Exceptions.h"
#include "Range.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cerrno>
#include <cmath>

namespace
{

// A two-port file in MHz, real/imaginary, with S11 = i / 1000 at point i.
QString WriteS2p(const QString &path, const std::vector<double> &mhz)
{
    // The file is closed and flushed when this local object goes out of scope, so the caller can
    // read the path at once. Opening for writing also empties an earlier file of the same name.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# MHZ S RI R 50\n");
    // A line is the frequency and four real/imaginary pairs. Seventeen digits bring a double back
    // unchanged, which the recognition of a narrow logarithmic grid depends on.
    for (std::size_t i = 0; i < mhz.size(); ++i)
        file.write(QStringLiteral("%1 %2 0 0 0 0 0 0 0\n")
                       .arg(mhz[i], 0, 'g', 17)
                       .arg(double(i) / 1000)
                       .toLatin1());
    return path;
}

std::vector<double> Grid(double f0, double fN, int n, bool log)
{
    // n must be at least 2, since both formulas divide by n - 1. From 100 to 1000 the middle point
    // is 550 on the linear grid and about 316 on the logarithmic one.
    std::vector<double> f(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        f[static_cast<std::size_t>(i)] =
            log ? f0 * std::pow(fN / f0, double(i) / (n - 1)) : f0 + (fN - f0) * i / (n - 1);
    return f;
}

// Answers message boxes for as long as it lives and records the requests. The handler holds a
// pointer to this object, and the destructor takes the handler away again. There is one handler at
// a time, so the tests keep these objects in scopes that do not overlap.
struct TAnswer {
    explicit TAnswer(TMessageAnswer a)
    {
        SetMessageBoxHandler([this, a](const TMessageBoxRequest &q) {
            Asked.push_back(q);
            return a;
        });
    }
    ~TAnswer() { SetMessageBoxHandler({}); }
    std::vector<TMessageBoxRequest> Asked;
};

} // namespace

TEST(TouchstoneImport, AdoptedGridKeepsSweepTypePointsAndNarrowSpan)
{
    TConnectedModel model(0); // 85 to 5400 MHz
    QTemporaryDir dir;
    struct TCase {
        double F0, FN;
        int N;
        bool Log;
    };
    // The last case is hard to tell from a linear sweep: halfway between 1000 and 1000.01 the two
    // grids differ by about 1.25e-8 MHz.
    for (const TCase c : {TCase{100, 1000, 201, true}, TCase{100, 1000, 201, false},
                          TCase{1000, 1000.01, 11, true}}) {
        TRange *r = NewRange(model);
        TFixtParam set;
        // The last argument asks for the file's grid to be adopted; the sweep type then follows
        // from the spacing of the frequencies.
        ASSERT_TRUE(r->ReadTouchstoneData(
            WriteS2p(dir.filePath(QStringLiteral("g.s2p")), Grid(c.F0, c.FN, c.N, c.Log)), set,
            true));
        EXPECT_EQ(r->SweepMode, c.Log ? SweepLog : SweepLin) << c.FN;
        EXPECT_EQ(r->NPoints, c.N) << c.FN;
        EXPECT_NEAR(r->MinFrequency, c.F0, 1e-9);
        EXPECT_NEAR(r->MaxFrequency, c.FN, 1e-9) << "a narrow file keeps its span";
        TFObject::Destroy(r);
    }
}

TEST(TouchstoneImport, BareNameComesFromTheTouchstoneFolder)
{
    TConnectedModel model(0);
    TRange *r = NewRange(model);
    // The folder must already exist, because opening a file for writing does not create
    // directories.
    const QString folder =
        QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/VORM/Touchstone");
    TFixtParam set;
    // The read fails while the folder has no such file, which ties the later success to the file
    // written there.
    EXPECT_FALSE(r->ReadTouchstoneData(QStringLiteral("dut.s2p"), set, false));
    WriteS2p(folder + QStringLiteral("/dut.s2p"), Grid(100, 200, 3, false));
    EXPECT_TRUE(r->ReadTouchstoneData(QStringLiteral("dut.s2p"), set, false));
    EXPECT_EQ(set.ValidCount(), 3);
    EXPECT_EQ(r->NPoints, 201) << "no grid adopted";
}

TEST(TouchstoneImport, InteractiveImportFollowsTheAnswer)
{
    TConnectedModel model(0);
    QTemporaryDir dir;
    const QString inside =
        WriteS2p(dir.filePath(QStringLiteral("in.s2p")), Grid(100, 1000, 21, false));
    const QString beyond =
        WriteS2p(dir.filePath(QStringLiteral("out.s2p")), Grid(10, 1000, 21, false));
    // The bounds message appears when the file leaves the instrument's range, as 10 MHz does below
    // 85. Yes adopts the grid, limited to that range, so the start is 85 there. No imports the
    // data and keeps the channel's grid. Cancel ends the import with false.
    struct TCase {
        QString File;
        TMessageAnswer Answer;
        bool Result;
        double Start;
        const char *FirstLine;
    };
    const TCase cases[] = {
        {inside, idYes, true, 100, "The frequency grid of the TouchStone file differ"},
        {inside, idNo, true, 85, "The frequency grid of the TouchStone file differ"},
        {inside, idCancel, false, 85, "The frequency grid of the TouchStone file differ"},
        {beyond, idYes, true, 85, "The frequency bounds of the TouchStone file exceeds"},
        {beyond, idNo, true, 85, "The frequency bounds of the TouchStone file exceeds"},
    };
    for (const TCase &c : cases) {
        TRange *r = NewRange(model);
        // Created anew for each case, so that exactly one request is expected in its list.
        TAnswer answer(c.Answer);
        TFixtParam set;
        EXPECT_EQ(r->ImportTouchstoneInteractive(c.File, set), c.Result);
        ASSERT_EQ(answer.Asked.size(), 1u);
        EXPECT_TRUE(answer.Asked[0].Text.startsWith(QLatin1String(c.FirstLine)));
        EXPECT_EQ(answer.Asked[0].Text.count(QStringLiteral("\n\r")), 3);
        EXPECT_EQ(answer.Asked[0].Buttons, mbYesNoCancel);
        EXPECT_EQ(answer.Asked[0].DefaultAnswer, idCancel);
        EXPECT_EQ(r->MinFrequency, c.Start);
        // Adopting the grid brings the file's 21 points; otherwise the default 201 stay.
        EXPECT_EQ(r->NPoints, c.Answer == idYes ? 21 : 201);
        TFObject::Destroy(r);
    }

    // The same grid again (point count aside): no question at all.
    TRange *r = NewRange(model);
    // Matching the count is not enough: the channel still spans the whole model range, so the
    // first import asks. The yes gives the channel the file's grid for the next step.
    r->SetPointCount(21);
    {
        TAnswer answer(idYes);
        TFixtParam set;
        ASSERT_TRUE(r->ImportTouchstoneInteractive(inside, set));
        EXPECT_EQ(answer.Asked.size(), 1u);
    }
    {
        // With cancel as the prepared answer, a question would make the import return false; true
        // and an empty list show that a differing point count alone raises none.
        TAnswer answer(idCancel);
        TFixtParam set;
        r->SetPointCount(51);
        EXPECT_TRUE(r->ImportTouchstoneInteractive(inside, set));
        EXPECT_TRUE(answer.Asked.empty());
    }
    TAnswer answer(idOk);
    TFixtParam set;
    const QString missing = dir.filePath(QStringLiteral("no.s2p"));
    EXPECT_FALSE(r->ImportTouchstoneInteractive(missing, set));
    ASSERT_EQ(answer.Asked.size(), 1u);
    // The system's own text for a missing file is fetched through Qt, so the expectation holds on
    // platforms that word it differently.
    EXPECT_EQ(
        answer.Asked[0].Text.toStdString(),
        (missing + QStringLiteral(": Invalid Touchstone File Format\n") + qt_error_string(ENOENT))
            .toStdString());
    EXPECT_EQ(answer.Asked[0].Caption, QStringLiteral("Error"));
}

// A file whose frequencies do not rise would, with its grid adopted, make
// the channel a few points at one frequency; it is refused instead.
TEST(TouchstoneImport, FallingFrequenciesAreRefusedAndChangeNothing)
{
    TConnectedModel model(0);
    QTemporaryDir dir;
    const QString good =
        WriteS2p(dir.filePath(QStringLiteral("good.s2p")), Grid(100, 1000, 21, false));
    // One list falls from its second line; the other rises first and falls at its third, so the
    // whole file has to be checked and not just its beginning.
    for (const std::vector<double> &mhz :
         {std::vector<double>{300, 200, 100}, std::vector<double>{100, 200, 100, 200}}) {
        const QString bad = WriteS2p(dir.filePath(QStringLiteral("bad.s2p")), mhz);
        TRange *r = NewRange(model);
        TFixtParam set;
        // Gives the range a valid data set that the refused files must leave in place. The
        // channel's own grid is not changed by this call.
        ASSERT_TRUE(r->ReadTouchstoneData(good, set, false));
        const int points = r->NPoints;
        const double start = r->MinFrequency, stop = r->MaxFrequency;

        EXPECT_FALSE(r->ReadTouchstoneData(bad, set, true));
        // The one request allowed is the error box. A question about the grid would be a second
        // one, and yes would have let the bad grid in.
        TAnswer answer(idYes);
        EXPECT_FALSE(r->ImportTouchstoneInteractive(bad, set));
        ASSERT_EQ(answer.Asked.size(), 1u);
        EXPECT_TRUE(answer.Asked[0].Text.startsWith(
            bad + QStringLiteral(": Invalid Touchstone File Format\nline ")))
            << answer.Asked[0].Text.toStdString();
        EXPECT_TRUE(
            answer.Asked[0].Text.contains(QStringLiteral(" MHz is not above the line before's (")))
            << answer.Asked[0].Text.toStdString();

        EXPECT_EQ(set.ValidCount(), 21) << "the previous data set stays";
        EXPECT_EQ(r->NPoints, points);
        EXPECT_EQ(r->MinFrequency, start);
        EXPECT_EQ(r->MaxFrequency, stop);
        TFObject::Destroy(r);
    }
}

TEST(TouchstoneImport, LinkRunsOutsideThePointsOrVectorsChangeNothing)
{
    TConnectedModel model(0);
    TRange *r = NewRange(model);
    r->SetPointCount(12);
    // The imaginary part 2 marks these values, so a point written by a refused call can be
    // recognised.
    const std::vector<TComplex> full(12, TComplex{1, 2}), shortV(11, TComplex{1, 2});
    struct TCase {
        int Start, Count;
        const std::vector<TComplex> *V;
    };
    // Points 10 to 14 run past the 12 there are. 0x7fffffff + 2 overflows an int, so the bounds
    // cannot be tested by simply adding start and count. The last run fits the points, but vectors
    // are indexed by point number: point 11 needs 12 elements, not 11.
    for (const TCase c : {TCase{10, 5, &full}, TCase{-1, 2, &full}, TCase{2, -1, &full},
                          TCase{0x7fffffff, 2, &full}, TCase{5, 7, &shortV}}) {
        for (int op = 0; op < 3; ++op) {
            try {
                if (op == 0)
                    r->StorePointReadings(*c.V, *c.V, c.Start, c.Count);
                else if (op == 1)
                    r->StorePointRatios(*c.V, *c.V, c.Start, c.Count);
                else if (c.V == &full)
                    r->NotifyPointsUpdated(c.Start, c.Count, true);
                else
                    continue;
                ADD_FAILURE() << "no error for " << c.Start << "," << c.Count << " op " << op;
            } catch (const EAbort &e) {
                EXPECT_EQ(e.Code(), 220);
                EXPECT_EQ(e.Message(), QStringLiteral("Parameter error"));
            }
        }
        // Checked after the refused calls, since a run that is partly valid must not store its
        // valid part first.
        for (int i = 0; i < 12; ++i)
            EXPECT_NE(r->Point(i)->ReceiverA.Im, 2);
    }
    // The first vector goes to ReceiverB and the second to ReceiverA. The run 5 to 11 ends exactly
    // at the last point, and point 4 just before it stays as it was.
    r->StorePointReadings(full, std::vector<TComplex>(12, TComplex{3, 4}), 5, 7);
    EXPECT_EQ(r->Point(11)->ReceiverB.Im, 2);
    EXPECT_EQ(r->Point(11)->ReceiverA.Im, 4);
    EXPECT_NE(r->Point(4)->ReceiverA.Im, 4);
    int updated = 0, done = 0, refreshed = 0;
    r->OnPointUpdated = [&](void *) { ++updated; };
    r->OnSweepComplete = [&](void *) { ++done; };
    r->OnDataRefreshed = [&](void *) { ++refreshed; };
    // Points 3 to 6 are reported: one update for each of the four, but a single completion and a
    // single refresh for the run.
    r->NotifyPointsUpdated(3, 4, true);
    EXPECT_EQ(r->LastPoint, 6);
    EXPECT_EQ(updated, 4);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(refreshed, 1);
}

TEST(TouchstoneImport, NewPointsInfoAdvancesPastWhatWasReported)
{
    TConnectedModel model(0);
    TRange *r = NewRange(model);
    struct TCase {
        TNewData Before, After;
    };
    // The next first point is the old one plus the count: 10 + 5 = 15. Reaching the 201 points of
    // the channel starts again at 0, as 195 + 6 does.
    for (const TCase c : {TCase{{195, 6, 0}, {0, 0, 0}}, TCase{{0, 201, 1}, {0, 0, 0}},
                          TCase{{10, 5, 0}, {15, 0, 0}}}) {
        r->NewData = c.Before;
        TNewData info;
        r->TakeNewPointsInfo(info);
        EXPECT_EQ(info.FirstNewPoint, c.Before.FirstNewPoint);
        EXPECT_EQ(info.NewPointCount, c.Before.NewPointCount);
        EXPECT_EQ(info.SweepComplete, c.Before.SweepComplete);
        EXPECT_EQ(r->NewData.FirstNewPoint, c.After.FirstNewPoint);
        EXPECT_EQ(r->NewData.NewPointCount, 0);
        EXPECT_EQ(r->NewData.SweepComplete, 0);
    }
}

TEST(TouchstoneImport, BlobRoundTripAndForeignSizes)
{
    TConnectedModel model(0);
    TRange *a = NewRange(model);
    for (int i = 0; i < a->PointCount(); ++i) {
        TFPoint &p = *a->Point(i);
        p.Corrected[0][0] = {0.1 * i, -0.5};
        p.Corrected[1][0] = {0.25, i * 1.0};
        p.Corrected[0][1] = {0.3, 0.4};
        p.Corrected[1][1] = {-1, 0.125};
        p.ReceiverA = {3, 4};
        p.ReceiverB = {0, 2};
        p.MeasuredPower = -3.5;
    }
    for (int version : {2, 1}) {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        a->WriteRangeData(buffer, version);
        // A record takes 48 bytes per point in version 2 and 32 in version 1, so 201 points make
        // 9648 or 6432 bytes.
        ASSERT_EQ(buffer.size(), 201 * (version == 2 ? 48 : 32));
        TRange *b = NewRange(model);
        // A marker that shows whether the read writes S22: version 2 replaces it, version 1 leaves
        // it.
        b->Point(7)->Corrected[1][1] = {9, 9};
        // The buffer still stands at its end after writing and is not rewound here, so the reader
        // has to go to the start itself.
        b->ReadRangeData(buffer, version);
        const TFPoint &p = *b->Point(7);
        // 0.1 * 7 is stored in single precision and compared as such; the other values checked
        // have exact binary forms.
        EXPECT_FLOAT_EQ(float(p.Corrected[0][0].Re), 0.7f);
        // The corrected values also fill Measured and Ratio when read back. The receivers come
        // back as magnitudes, so {3, 4} returns as 5 in the real part.
        EXPECT_EQ(p.Measured[1][0].Im, 7);
        EXPECT_EQ(p.Ratio.Im, -0.5);
        EXPECT_EQ(p.ReceiverA.Re, 5);
        EXPECT_EQ(p.ReceiverB.Re, 2);
        EXPECT_EQ(p.MeasuredPower, -3.5);
        if (version == 2)
            EXPECT_EQ(p.Corrected[1][1].Im, 0.125);
        else
            EXPECT_EQ(p.Corrected[1][1].Re, 9) << "the short record has no S22";

        TRange *c = NewRange(model);
        // A range of 101 points expects another size than the 201-point blob has, and it must then
        // keep its data.
        c->SetPointCount(101);
        const TComplex before = c->Point(0)->Corrected[0][0];
        c->ReadRangeData(buffer, version);
        EXPECT_EQ(c->Point(0)->Corrected[0][0].Re, before.Re) << "a foreign blob is ignored";
        TFObject::Destroy(b);
        TFObject::Destroy(c);
    }
}

TEST(TouchstoneImport, ArraysOfUnequalLengthAreRefused)
{
    TConnectedModel model(0);
    TRange *r = NewRange(model);
    const std::vector<double> f{100, 200};
    // The fourth parameter has one value for two frequencies, which makes the set unusable until
    // the second is added.
    std::array<std::vector<TComplex>, 4> v{
        {{{1, 0}, {3, 0}}, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, {{0, 0}}}};
    EXPECT_FALSE(r->LoadPointsFromArrays(v, f));
    EXPECT_FALSE(r->LoadPointsFromArrays(v, {}));
    v[3].push_back({0, 0});
    ASSERT_TRUE(r->LoadPointsFromArrays(v, f));
    // Outside the file's frequencies the nearest end value is held. Extending the line from 1 to 3
    // would give 0.7 at 85 MHz and 107 at 5400 MHz.
    EXPECT_EQ(r->Point(0)->Measured[0][0].Re, 1) << "below the first frequency";
    EXPECT_EQ(r->Point(200)->Measured[0][0].Re, 3) << "above the last";
}
