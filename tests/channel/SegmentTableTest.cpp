// The segment table: edits within their limits, and the ".seg" files,
// including files that hold what no editor would write.

#include "ChannelFixture.h"
#include "Exceptions.h"
#include "FastIni.h"
#include "FileFailure.h"
#include "Range.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <climits>
#include <vector>

namespace
{

// Compares exactly, without a tolerance, so a table read back from a file must have kept every
// digit. The tests compare segment by segment through EXPECT_TRUE.
bool operator==(const TSegment &a, const TSegment &b)
{
    return a.Start == b.Start && a.Stop == b.Stop && a.Points == b.Points && a.IFBW == b.IFBW &&
           a.Delay == b.Delay && a.Power == b.Power;
}

// A file with the given lines in section "SegmentSweepData".
void WriteSegFile(const QString &path, const QByteArray &body)
{
    // Opening for writing empties an existing file, so one path can serve a whole list of cases. A
    // failed ASSERT leaves only this function, not the test that called it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[SegmentSweepData]\r\n" + body);
}

// The folder is found through XDG_DATA_HOME, so that variable must be set before a test calls
// this.
QString SegmentFolder()
{
    return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/VORM/Segment/");
}

} // namespace

TEST(SegmentTable, FrequencyEditsStayWithinTheNeighbours)
{
    TConnectedModel model(0); // 85 to 5400 MHz
    TRange *r = NewRange(model);
    r->Segments = {TSegment{100, 200, 11, 10000, 0, 0}, TSegment{300, 400, 11, 10000, 0, 0},
                   TSegment{500, 500, 1, 10000, 0, 0}};

    // The segments must stay in order without overlapping. 900 is limited to 500, where the next
    // segment starts, and the stop, which was 400, is pushed along so that it does not lie below
    // the start.
    r->SetSegmentStart(1, 900);
    EXPECT_EQ(r->SegmentStart(1), 500) << "stops at the next segment's start";
    EXPECT_EQ(r->SegmentStop(1), 500) << "the stop follows";
    // The same downwards: 10 is limited to 200, the stop of the segment before, and the start
    // comes down with it.
    r->SetSegmentStop(1, 10);
    EXPECT_EQ(r->SegmentStart(1), 200);
    EXPECT_EQ(r->SegmentStop(1), 200);
    // The first segment has no neighbour below and the last none above, so the device's own range
    // limits them there.
    EXPECT_EQ(r->SegmentLowerLimit(0), 85);
    EXPECT_EQ(r->SegmentUpperLimit(2), 5400);

    r->SetSegmentStart(2, 700); // a one-point segment moves whole
    EXPECT_EQ(r->SegmentStart(2), 700);
    EXPECT_EQ(r->SegmentStop(2), 700);
    // One point has no width, so the span stays 0, but the edit still makes centre and span the
    // preferred pair.
    r->SetSegmentSpan(2, 50);
    EXPECT_EQ(r->SegmentSpan(2), 0);
    EXPECT_TRUE(r->SegmentCenterPriority);

    // Makes segment 1 run from 200 to 300 and so sets the room for segment 0, which now ends at
    // 200.
    r->SetSegmentStop(1, 300);
    // Only 5 MHz are free below a centre of 90, so the half span drops from 50 to 5 and the
    // segment becomes 85 to 95. The centre is kept and the span gives way.
    r->SetSegmentCenter(0, 90); // 5 MHz above the device minimum
    EXPECT_EQ(r->SegmentStart(0), 85);
    EXPECT_EQ(r->SegmentStop(0), 95) << "the span shrinks to fit";
    // Here the centre gives way: each end is limited on its own, to 85 and 200, which moves the
    // centre from 90 to 142.5.
    r->SetSegmentSpan(0, 1e6);
    EXPECT_EQ(r->SegmentStart(0), 85);
    EXPECT_EQ(r->SegmentStop(0), 200) << "as wide as the next segment allows";
    // A value that is not a number must not pass the limits, since comparisons with it are false.
    // The stored start stays.
    r->SetSegmentStart(0, NAN);
    EXPECT_EQ(r->SegmentStart(0), 85);
    EXPECT_FALSE(r->SegmentCenterPriority);
}

TEST(SegmentTable, PointsBandwidthPowerAndDelayLimits)
{
    {
        TConnectedModel model(4); // -15 to 0 dBm
        TRange *r = NewRange(model);
        r->Segments = {TSegment{100, 100, 2, 10000, 0, 0}, TSegment{200, 300, 2, 10000, 0, 0}};
        // One point is allowed only where start and stop are equal and the table has other
        // segments. Segment 1 is 100 wide and so needs at least two.
        r->SetSegmentPoints(0, 1);
        EXPECT_EQ(r->SegmentPoints(0), 1) << "zero span in a table of two";
        r->SetSegmentPoints(1, 1);
        EXPECT_EQ(r->SegmentPoints(1), 2);
        // The model allows 100001 points in the whole table. Segment 0 holds 1, which leaves
        // 100000 and then nothing for an insert.
        r->SetSegmentPoints(1, 1000000);
        EXPECT_EQ(r->SegmentPoints(1), 100000) << "what the other segment leaves free";
        EXPECT_EQ(r->TotalSegmentPoints(), 100001);
        EXPECT_FALSE(r->InsertSegment(1)) << "no point is free";
        EXPECT_EQ(r->SegmentCount(), 2);

        r->SetSegmentPower(0, -7.03);
        // Power is rounded to steps of 0.05: -7.03 is 140.6 steps below zero, which rounds to 141,
        // or -7.05.
        EXPECT_DOUBLE_EQ(r->SegmentPower(0), -7.05);
        r->SetSegmentPower(0, -50);
        EXPECT_EQ(r->SegmentPower(0), -15);
        r->SetSegmentDelay(0, 500);
        EXPECT_EQ(r->SegmentDelay(0), 320);
        r->SetSegmentDelay(0, 0.0123);
        EXPECT_DOUBLE_EQ(r->SegmentDelay(0), 0.01);
    }
    struct Case {
        int model, request, stored;
    };
    // Requests go to the nearest bandwidth of the form 1 or 3 times a power of ten. 20 lies midway
    // between 10 and 30 and takes the lower, while 25 is nearer to 30. Larger requests stop at the
    // model's own maximum.
    const Case cases[] = {{0, 20, 10},          {0, 25, 30},          {0, 0, 1},
                          {0, 1000000, 30000},  {4, 1000000, 100000}, {11, 1000000, 300000},
                          {10, 1000000, 30000}, {12, 200000, 100000}};
    for (const Case &c : cases) {
        TConnectedModel model(c.model);
        TRange *r = NewRange(model);
        r->SetSegmentIFBandwidth(0, c.request);
        EXPECT_EQ(r->SegmentIFBandwidth(0), c.stored) << c.model << " " << c.request;
    }
}

TEST(SegmentTable, InsertDeleteResetAndTheRebuild)
{
    TConnectedModel model(0);
    TRange *r = NewRange(model);
    int restarts = 0;
    r->OnRestart = [&](void *) { ++restarts; };
    int changes = 0;
    r->OnChange = [&](void *) { ++changes; };

    // The default sweep is not a segment sweep, so the points do not depend on the table and need
    // no rebuild.
    r->SetSegmentStop(0, 300);
    EXPECT_EQ(restarts, 0) << "outside a segment sweep an edit only stores";
    r->Segments[0].Points = 7;
    ASSERT_TRUE(r->InsertSegment(0));
    ASSERT_EQ(r->SegmentCount(), 2);
    // The new segment follows the one it was inserted at, begins and ends at that one's stop, and
    // takes over its points and other values.
    EXPECT_TRUE(r->Segments[1] == (TSegment{300, 300, 7, 10000, 0, 0}));

    r->SetSweepType(SweepSegm);
    // Clears what the change of sweep type fired, so the counts below come from segment edits
    // alone.
    changes = restarts = 0;
    ASSERT_EQ(r->PointCount(), 14);
    r->SetSegmentPoints(1, 3);
    // 7 points in the first segment and 3 in the second.
    EXPECT_EQ(r->PointCount(), 10);
    EXPECT_EQ(restarts, 1) << "a segment sweep rebuilds";
    r->SetSegmentPoints(1, 3);
    EXPECT_EQ(restarts, 1) << "nothing changed";

    // The segment has no width, so one point is allowed while the table holds two. Once it is
    // alone the rule for a lone segment applies, and the delete raises it to two.
    r->SetSegmentPoints(1, 1);
    r->DeleteSegment(0);
    ASSERT_EQ(r->SegmentCount(), 1);
    EXPECT_EQ(r->SegmentPoints(0), 2) << "a lone segment has two points";
    r->DeleteSegment(0);
    EXPECT_EQ(r->SegmentCount(), 1) << "the last segment stays";

    r->ResetSegments();
    EXPECT_TRUE(r->Segments[0] == (TSegment{85, 85, 2, 10000, 0, 0}));
    EXPECT_EQ(changes, 0) << "segment edits fire no change";

    // A table fuller than the model allows (an older file, another model)
    // never gains a segment without points.
    r->Segments = {TSegment{100, 200, 200000, 10000, 0, 0}};
    // The free points would come to 100001 - 200000, a negative number, which must count as none.
    EXPECT_FALSE(r->InsertSegment(0));
    EXPECT_EQ(r->SegmentCount(), 1);
}

TEST(SegmentFile, RoundTripThroughTheSegmentFolder)
{
    TConnectedModel model(4);
    TRange *r = NewRange(model);
    r->Segments = {TSegment{100, 200, 3, 1000, 0.5, -10}, TSegment{300, 300, 1, 30, 1.5, -12.25},
                   TSegment{400.123456789, 800, 5, 100, 0, 0}};
    r->SegmentListPower = true;
    r->SegmentListDelay = true;
    r->SaveSegmentFile(QStringLiteral("test"));
    const QString path = SegmentFolder() + QStringLiteral("test.seg");
    ASSERT_TRUE(QFileInfo::exists(path));

    TRange *other = NewRange(model);
    int changes = 0;
    other->OnChange = [&](void *) { ++changes; };
    other->LoadSegmentFile(QStringLiteral("test")); // a bare name finds it again
    ASSERT_EQ(other->SegmentCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(other->Segments[i] == r->Segments[i]) << i;
    // The switches are stored with the table: the two set above return, and the bandwidth switch
    // stays off.
    EXPECT_TRUE(other->SegmentListPower);
    EXPECT_FALSE(other->SegmentListIFBW);
    EXPECT_TRUE(other->SegmentListDelay);
    // However many segments are read, a load fires one change, unlike single edits, which fire
    // none.
    EXPECT_EQ(changes, 1);

    // A name with a folder and an extension is used as it is.
    QTemporaryDir dir;
    const QString elsewhere = dir.path() + QStringLiteral("/table.dat");
    r->SaveSegmentFile(elsewhere);
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
    EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral(".seg")));

    // A default table writes no keys, yet the file is there and loads back.
    TRange *plain = NewRange(model);
    plain->SaveSegmentFile(QStringLiteral("plain"));
    QFile file(SegmentFolder() + QStringLiteral("plain.seg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Values equal to their defaults are left out of the file, so a table of one default segment
    // has no key for its count or its start.
    EXPECT_FALSE(text.contains("SegmentCount"));
    EXPECT_FALSE(text.contains("SegmentStart0"));
    other->LoadSegmentFile(file.fileName());
    ASSERT_EQ(other->SegmentCount(), 1);
    EXPECT_TRUE(other->Segments[0] == TRange::DefaultSegment());
    // The earlier load had set this switch. A key that is absent means the default, not the value
    // the channel had before.
    EXPECT_FALSE(other->SegmentListPower);
}

TEST(SegmentFile, BadFilesAreBroughtIntoShape)
{
    TConnectedModel model(0); // up to 100001 points
    // Taken after the model is connected, because the default start and stop are the connected
    // model's minimum, 85 here.
    const TSegment d = TRange::DefaultSegment();
    struct Case {
        const char *body;
        std::vector<TSegment> table;
    };
    // Numbers outside their range are corrected, not refused. A count below 1 gives the default
    // table and ignores the segment keys. Points are used up in order: after 99999 only 2 of the
    // 100001 are left, so the second segment gets 2 instead of 5 and the third is dropped. A
    // bandwidth too large for an int becomes INT_MAX and a negative one 0; the model's bandwidth
    // limit is not applied here.
    const Case cases[] = {
        {"SegmentCount=0\r\n", {d}},
        {"SegmentCount=-5\r\nSegmentPoints0=7\r\n", {d}},
        {"SegmentPoints0=0\r\n", {d}},
        {"SegmentPoints0=-9\r\n", {d}},
        {"SegmentPoints0=1\r\n", {d}}, // a lone segment has two points
        {"SegmentCount=2\r\nSegmentStart0=100\r\nSegmentStop0=100\r\nSegmentPoints0=1\r\n"
         "SegmentStart1=200\r\nSegmentStop1=300\r\nSegmentPoints1=1\r\n",
         {TSegment{100, 100, 1, 10000, 0, 0}, TSegment{200, 300, 2, 10000, 0, 0}}},
        {"SegmentStart0=100\r\nSegmentStop0=200\r\nSegmentPoints0=2000000000\r\n",
         {TSegment{100, 200, 100001, 10000, 0, 0}}},
        {"SegmentCount=3\r\nSegmentPoints0=99999\r\nSegmentPoints1=5\r\nSegmentPoints2=5\r\n",
         {TSegment{85, 85, 99999, 10000, 0, 0}, TSegment{85, 85, 2, 10000, 0, 0}}},
        {"SegmentIFBW0=1e300\r\n", {TSegment{85, 85, 2, INT_MAX, 0, 0}}},
        {"SegmentIFBW0=-30.7\r\nSegmentDelay0=2.5\r\n", {TSegment{85, 85, 2, 0, 2.5, 0}}},
    };
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/bad.seg");
    for (const Case &c : cases) {
        TRange *r = NewRange(model);
        WriteSegFile(path, c.body);
        r->LoadSegmentFile(path);
        ASSERT_EQ(r->Segments.size(), c.table.size()) << c.body;
        for (std::size_t i = 0; i < c.table.size(); ++i)
            EXPECT_TRUE(r->Segments[i] == c.table[i]) << c.body << " segment " << i;
        // Freed in each round so that the scanner does not collect a channel per case.
        TFObject::Destroy(r);
    }

    // A count far beyond the model, read as the model's maximum, with a key
    // for each of those: as many segments as points allow.
    TRange *r = NewRange(model);
    QByteArray many = "SegmentCount=2000000000\r\n";
    // Each segment up to the limit needs a key, since a counted segment without one makes the load
    // fail. 50000 segments take 100000 points and the next takes the last one; being without
    // width, it may have a single point.
    for (int n = 0; n < 100001; ++n)
        many += "SegmentPoints" + QByteArray::number(n) + "=2\r\n";
    WriteSegFile(path, many);
    r->LoadSegmentFile(path);
    EXPECT_EQ(r->SegmentCount(), 50001) << "two points each, one left for the last";
    EXPECT_EQ(r->TotalSegmentPoints(), 100001);
}

TEST(SegmentFile, AFileThatCannotBeReadChangesNothing)
{
    TConnectedModel model(0);
    TRange *r = NewRange(model);
    // Values unlike the defaults, so that a load which resets the table before it fails would be
    // noticed.
    r->Segments = {TSegment{100, 200, 3, 1000, 0, 0}};
    r->SegmentListIFBW = true;
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/folder.seg");
    ASSERT_TRUE(QDir().mkpath(path)); // exists, but no file to read
    EXPECT_THROW(r->LoadSegmentFile(path), EFOpenError);
    ASSERT_EQ(r->SegmentCount(), 1);
    EXPECT_TRUE(r->Segments[0] == (TSegment{100, 200, 3, 1000, 0, 0}));
    EXPECT_TRUE(r->SegmentListIFBW);

    // Nor does a missing file, an empty one or one of another kind: each is
    // refused, naming the file.
    const QString other = dir.path() + QStringLiteral("/other.seg");
    QFile text(other);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("[CalKit]\r\nLabel=x\r\n");
    text.close();
    const QString empty = dir.path() + QStringLiteral("/empty.seg");
    // Opening the file for writing is enough to create it with no content.
    ASSERT_TRUE(QFile(empty).open(QIODevice::WriteOnly));
    for (const QString &name : {dir.path() + QStringLiteral("/missing.seg"), other, empty}) {
        try {
            r->LoadSegmentFile(name);
            // Reached only if the load did not throw; without this line a file that loads would
            // pass unnoticed.
            ADD_FAILURE() << name.toStdString() << " loaded";
        } catch (const EAbort &e) {
            const TFileFailure *failure = FileFailureOf(e);
            ASSERT_NE(failure, nullptr);
            EXPECT_EQ(failure->FileName(), name);
        }
        EXPECT_TRUE(r->Segments[0] == (TSegment{100, 200, 3, 1000, 0, 0}));
        EXPECT_TRUE(r->SegmentListIFBW);
    }

    // Nor does a table with a value that is no number of its kind: it is
    // refused naming the file and the key, never read as the default. Nor
    // one whose count promises a segment of which no key is there (a file
    // cut short after a segment's keys); a segment with some of its keys,
    // the others at their defaults, is the control below.
    const QString unread = dir.path() + QStringLiteral("/unread.seg");
    const QString notANumber = QStringLiteral("a segment table value that is not a number: ");
    // Each reason quotes the key and its text as they stand in the file, so a count of 2000000000
    // is shown uncut although the model's limit is far lower. With several bad values the first
    // one read is named and the others are counted: the bandwidth is named although the delay
    // comes earlier in the file. A gap is reported at the first segment without keys, even if a
    // later one has some.
    const struct {
        const char *Body;
        QString Reason;
    } cases[] = {
        {"SegmentStart0=nan\r\n", notANumber + QStringLiteral("SegmentStart0=nan")},
        {"SegmentStop0=inf\r\n", notANumber + QStringLiteral("SegmentStop0=inf")},
        {"SegmentOutPower0=1e999\r\n", notANumber + QStringLiteral("SegmentOutPower0=1e999")},
        {"SegmentDelay0=-inf\r\nSegmentIFBW0=1e3OO\r\n",
         notANumber + QStringLiteral("SegmentIFBW0=1e3OO and 1 more")},
        {"SegmentCenterPriority=on\r\n", notANumber + QStringLiteral("SegmentCenterPriority=on")},
        {"SegmentCount=2\r\nSegmentStart0=100\r\nSegmentStop0=200\r\nSegmentPoints0=11\r\n",
         QStringLiteral("SegmentCount=2 promises SegmentStart1, which is missing")},
        {"SegmentCount=3\r\nSegmentPoints0=5\r\nSegmentPoints2=5\r\n",
         QStringLiteral("SegmentCount=3 promises SegmentStart1, which is missing")},
        {"SegmentCount=2000000000\r\n",
         QStringLiteral("SegmentCount=2000000000 promises SegmentStart0, which is missing")},
    };
    for (const auto &c : cases) {
        WriteSegFile(unread, c.Body);
        try {
            r->LoadSegmentFile(unread);
            ADD_FAILURE() << c.Body << " loaded";
        } catch (const EAbort &e) {
            const TFileFailure *failure = FileFailureOf(e);
            ASSERT_NE(failure, nullptr);
            EXPECT_EQ(failure->FileName(), unread);
            EXPECT_EQ(failure->Reason(), c.Reason);
        }
        EXPECT_TRUE(r->Segments[0] == (TSegment{100, 200, 3, 1000, 0, 0}));
        EXPECT_TRUE(r->SegmentListIFBW);
    }
    // The control: a single key, here the number of points, is enough for segment 1 to count as
    // present.
    WriteSegFile(unread, "SegmentCount=2\r\nSegmentStart0=100\r\nSegmentStop0=200\r\n"
                         "SegmentPoints0=11\r\nSegmentPoints1=3\r\n");
    r->LoadSegmentFile(unread);
    ASSERT_EQ(r->SegmentCount(), 2);
    EXPECT_EQ(r->Segments[0].Points, 11);
}

// A table of several whose second segment holds nothing but default values
// is written with its frequencies, so that it reads back as the table, not
// as one whose file lost that segment.
TEST(SegmentFile, ASegmentOfDefaultValuesReadsBack)
{
    TConnectedModel model(0);
    TRange *r = NewRange(model);
    // The second segment starts at 85, below the first. It must come back in its place, so loading
    // neither sorts the table nor applies the limits that edits keep between neighbours.
    r->Segments = {TSegment{100, 200, 3, 1000, 0, 0}, TRange::DefaultSegment()};
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/two.seg");
    r->SaveSegmentFile(path);
    TRange *other = NewRange(model);
    other->LoadSegmentFile(path);
    ASSERT_EQ(other->SegmentCount(), 2);
    EXPECT_TRUE(other->Segments[1] == TRange::DefaultSegment());
    TFObject::Destroy(other);
    TFObject::Destroy(r);
}
