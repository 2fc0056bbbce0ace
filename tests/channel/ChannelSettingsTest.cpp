// The channel's section of the state files: sparse writing, defaults on
// reading, and values from a damaged file pulled into the setters' limits.

#include "ChannelFixture.h"
#include "FastIni.h"
#include "Range.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <functional>

namespace
{

// Writing and reading must use the same section name, or a reader would find nothing and quietly
// take the defaults.
const QString Section = QStringLiteral("Chan1Range");

} // namespace

TEST(ChannelSettings, FreshChannelWritesNothingAndEmptyStoreGivesDefaults)
{
    TConnectedModel model(0); // 85 to 5400 MHz
    TRange *r = NewRange(model);
    TFastIni ini{QString()};
    r->WriteSettings(ini, Section);
    EXPECT_FALSE(ini.SectionExists(Section)) << "every value equals its default";

    // The values are spoiled first, so that finding the defaults afterwards proves that reading
    // sets every missing key and does not leave the old value in place.
    r->NPoints = 11;
    r->MinFrequency = 100;
    r->AverageFactor = 3;
    r->ZConvValue[1] = 75;
    r->ReadSettings(ini, Section);
    EXPECT_EQ(r->NPoints, 201);
    // The point count follows NPoints, so reading also rebuilds the points and does not just store
    // the number.
    EXPECT_EQ(r->PointCount(), 201);
    // The default frequency limits are those of the connected model, so another model index would
    // need other numbers here.
    EXPECT_EQ(r->MinFrequency, 85);
    EXPECT_EQ(r->MaxFrequency, 5400);
    EXPECT_EQ(r->CommonIFBW, 10000);
    EXPECT_EQ(r->SweepMode, SweepLin);
    EXPECT_EQ(r->SegmentCount(), 1);
    EXPECT_EQ(r->AverageFactor, 10);
    EXPECT_EQ(r->ZConvValue[1], 50);
    EXPECT_EQ(r->EmbData[0]->ValidCount(), 0);
}

// One channel writes its section and a second one on the same model reads it, so whatever arrives
// in the second has passed through the store.
TEST(ChannelSettings, RoundTripRestoresEveryWrittenValue)
{
    TConnectedModel model(0);
    TRange *a = NewRange(model);
    // Values equal to their defaults are not written, so a setting tests something only if it
    // differs from its default. AverageFactor is 0 here against a default of 10.
    a->NPoints = 51;
    a->SweepMode = SweepLog;
    a->CommonIFBW = 1000;
    a->MinFrequency = 100;
    a->MaxFrequency = 2000;
    a->OutputPower = -7.5;
    a->PowerSlope = 0.25;
    a->MinPower = -20;
    a->MaxPower = -1;
    a->FixedFreq = 333.5;
    a->CommonDelay = 1.25;
    a->FOMState = true;
    // The two ports get different values in the per-port settings, so swapped indices would be
    // noticed.
    a->FOMOffset = {10, -20};
    a->FOMMultiplier = {2, -3};
    a->FOMDivider = {4, 5};
    a->SegmentListPower = a->SegmentListIFBW = a->SegmentListDelay = true;
    a->SegmentCenterPriority = true;
    a->ZConvEnabled = true;
    a->ZConvValue = {75, 25};
    a->DeembEnabled = {true, false};
    a->EmbEnabled = {false, true};
    a->AverageFactor = 0;
    a->AverageEnabled = true;
    a->PortExtensionsEnabled = true;
    a->Extension = {1e-9, 2e-9};
    a->ExtLoss1Enabled = {true, false};
    a->ExtLoss1 = {0.5, 0.25};
    a->ExtFreq1 = {500, 600};
    a->ExtLoss2Enabled = {false, true};
    a->ExtLoss2 = {1.5, 2.5};
    a->ExtFreq2 = {700, 800};
    a->ExtLossAtDC = {0.1, 0.2};
    a->ExtSelectPort = 1;
    a->FreqCenterPriority = true;
    TFastIni ini{QString()};
    a->WriteSettings(ini, Section);
    // The key spelling is part of the file format: some per-port keys end in the bare port number,
    // others put it in brackets. In ExtFreq2[0] the 2 belongs to the name and the 0 is the port.
    // Changing either form would make existing state files read as defaults.
    EXPECT_EQ(ini.ReadString(Section, QStringLiteral("FOMDivider1"), QString()), "5");
    EXPECT_EQ(ini.ReadString(Section, QStringLiteral("ExtFreq2[0]"), QString()), "700");

    TRange *b = NewRange(model);
    int changes = 0;
    // However many values the section holds, reading it must notify the listener once, so that the
    // listener does not react to a half-loaded channel.
    b->OnChange = [&](void *) { ++changes; };
    b->ReadSettings(ini, Section);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(b->NPoints, 51);
    EXPECT_EQ(b->PointCount(), 51);
    EXPECT_EQ(b->SweepMode, SweepLog);
    EXPECT_EQ(b->CommonIFBW, 1000);
    EXPECT_EQ(b->MinFrequency, 100);
    EXPECT_EQ(b->MaxFrequency, 2000);
    EXPECT_EQ(b->OutputPower, -7.5);
    EXPECT_EQ(b->PowerSlope, 0.25);
    // This model has no power control: the rebuild pulls the power sweep to
    // 0 dBm, so the section itself shows the values went out.
    EXPECT_EQ(ini.ReadFloat(Section, QStringLiteral("MinPower"), 0), -20);
    EXPECT_EQ(ini.ReadFloat(Section, QStringLiteral("MaxPower"), 0), -1);
    EXPECT_EQ(b->FixedFreq, 333.5);
    EXPECT_EQ(b->CommonDelay, 1.25);
    EXPECT_TRUE(b->FOMState);
    EXPECT_EQ(b->FOMOffset, (TRange::TPorts<double>{10, -20}));
    EXPECT_EQ(b->FOMMultiplier, (TRange::TPorts<std::int32_t>{2, -3}));
    EXPECT_EQ(b->FOMDivider, (TRange::TPorts<std::int32_t>{4, 5}));
    EXPECT_TRUE(b->SegmentListPower && b->SegmentListIFBW && b->SegmentListDelay);
    EXPECT_TRUE(b->SegmentCenterPriority);
    EXPECT_TRUE(b->ZConvEnabled);
    EXPECT_EQ(b->ZConvValue, (TRange::TPorts<double>{75, 25}));
    EXPECT_EQ(b->DeembEnabled, (TRange::TPorts<bool>{true, false}));
    EXPECT_EQ(b->EmbEnabled, (TRange::TPorts<bool>{false, true}));
    EXPECT_FALSE(b->IsEmbeddingActive()) << "a flag without a network does nothing";
    EXPECT_EQ(b->AverageFactor, 0) << "a factor of 0 is kept";
    EXPECT_TRUE(b->AverageEnabled);
    EXPECT_TRUE(b->PortExtensionsEnabled);
    EXPECT_EQ(b->Extension, (TRange::TPorts<double>{1e-9, 2e-9}));
    EXPECT_EQ(b->ExtLoss1Enabled, (TRange::TPorts<bool>{true, false}));
    EXPECT_EQ(b->ExtLoss1, (TRange::TPorts<double>{0.5, 0.25}));
    EXPECT_EQ(b->ExtFreq1, (TRange::TPorts<double>{500, 600}));
    EXPECT_EQ(b->ExtLoss2Enabled, (TRange::TPorts<bool>{false, true}));
    EXPECT_EQ(b->ExtLoss2, (TRange::TPorts<double>{1.5, 2.5}));
    EXPECT_EQ(b->ExtFreq2, (TRange::TPorts<double>{700, 800}));
    EXPECT_EQ(b->ExtLossAtDC, (TRange::TPorts<double>{0.1, 0.2}));
    EXPECT_EQ(b->ExtSelectPort, 1);
    EXPECT_TRUE(b->FreqCenterPriority);
}

// Each case writes a single key, so the rest of the channel stays at its defaults and the outcome
// can only come from that one value.
TEST(ChannelSettings, DamagedValuesArePulledIntoTheSettersLimits)
{
    struct TCase {
        const char *Key;
        const char *Value;
        std::function<bool(const TRange &)> Holds;
    };
    // A finite number out of range goes to the nearest limit: CommonDelay 400 becomes 320 and -1
    // becomes 0. NaN and infinity have no nearest limit and end at the default, as with 85 and
    // 5400. The two billion points still fit a 32-bit integer, so that row tests the limit of
    // 100001, which the fixture sets for this model, and not a failed conversion. AverageFactor -3
    // becomes 0, the lower limit, and not the default of 10.
    const TCase cases[] = {
        {"NPoints", "1", [](const TRange &r) { return r.NPoints == 2 && r.PointCount() == 2; }},
        {"NPoints", "-5", [](const TRange &r) { return r.NPoints == 2; }},
        {"NPoints", "2000000000", [](const TRange &r) { return r.NPoints == 100001; }},
        {"FOMDivider0", "0", [](const TRange &r) { return r.FOMDivider[0] == 1; }},
        {"FOMDivider1", "5000", [](const TRange &r) { return r.FOMDivider[1] == 1000; }},
        {"FOMMultiplier0", "-99999", [](const TRange &r) { return r.FOMMultiplier[0] == -1000; }},
        {"CommonDelay", "400", [](const TRange &r) { return r.CommonDelay == 320; }},
        {"CommonDelay", "-1", [](const TRange &r) { return r.CommonDelay == 0; }},
        {"CommonDelay", "nan", [](const TRange &r) { return r.CommonDelay == 0; }},
        {"MinFrequency", "nan", [](const TRange &r) { return r.MinFrequency == 85; }},
        {"MaxFrequency", "inf", [](const TRange &r) { return r.MaxFrequency == 5400; }},
        {"MinFrequency", "1", [](const TRange &r) { return r.MinFrequency == 85; }},
        {"OutputPower", "nan", [](const TRange &r) { return std::isfinite(r.OutputPower); }},
        {"AverageFactor", "-3", [](const TRange &r) { return r.AverageFactor == 0; }},
        {"AverageFactor", "0", [](const TRange &r) { return r.AverageFactor == 0; }},
    };
    TConnectedModel model(0);
    for (const TCase &c : cases) {
        // A new channel for every case keeps one damaged value from influencing the next.
        TRange *r = NewRange(model);
        TFastIni ini{QString()};
        ini.WriteString(Section, QString::fromLatin1(c.Key), QString::fromLatin1(c.Value));
        r->ReadSettings(ini, Section);
        EXPECT_TRUE(c.Holds(*r)) << c.Key << "=" << c.Value;
        // A bad number could pass the check of its own setting and still spoil the points
        // calculated from it, so all the frequencies are checked too. If this stops the test
        // early, the scanner still owns the channel and frees it with the model.
        for (int i = 0; i < r->PointCount(); ++i)
            ASSERT_TRUE(std::isfinite(r->Point(i)->Frequency)) << c.Key << "=" << c.Value;
        // The scanner would otherwise keep the channels of all cases, with their points, until the
        // model goes.
        TFObject::Destroy(r);
    }
}

TEST(ChannelSettings, MissingNetworkFileLeavesNoDataAndNoName)
{
    TConnectedModel model(0);
    QTemporaryDir dir;
    TRange *r = NewRange(model);
    TFastIni ini{QString()};
    // The directory exists but the file is never created, so loading the network has to fail.
    ini.WriteString(Section, QStringLiteral("EmbFile0"), dir.filePath(QStringLiteral("gone.s2p")));
    ini.WriteString(Section, QStringLiteral("EmbEnabled0"), QStringLiteral("1"));
    // The name of an earlier network must disappear as well, or the channel would name a file
    // whose data it does not hold.
    r->EmbFile[0] = QStringLiteral("old.s2p");
    r->ReadSettings(ini, Section);
    EXPECT_EQ(r->EmbData[0]->ValidCount(), 0);
    EXPECT_TRUE(r->EmbFile[0].isEmpty());
    // The switch is kept as the user's setting although the network is missing; embedding stays
    // inactive because it needs both the switch and the data.
    EXPECT_TRUE(r->EmbEnabled[0]);
    EXPECT_FALSE(r->IsEmbeddingActive());
}
