// While the scanner measures a window's channel, new data moves the window's
// markers at the repaint pace: at once when the last paint is older than the
// repaint interval, otherwise when the repaint timer fires or the sweep ends.

#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "ViewFixture.h"

#include <QTest>
#include <cmath>

namespace
{

class TMarkerPaceTest : public TViewTest
{
protected:
    void SetUp() override
    {
        TViewTest::SetUp();
        Range = View->GetRange();
        Range->SetPointCount(101);
        Range->Active = true;
        Scanner->Connected = true;
        Scanner->RebuildScanList();
        ASSERT_EQ(Scanner->ScanList.size(), 1u);
        Trace = View->MeasureList->GetItem(0);
        Trace->AdaptToRange();
        Trace->Markers->AddMarker();
        Marker = Trace->Markers->FindMarker(0);
        Marker->SetMarkerSearch(SearchMax);
        Marker->SetTracking(true);
        Scanner->State = ScanMeas;
        Scanner->CurrentItem = 0;
    }

    // New data with its one peak at point peak, as a batch of a sweep.
    void Deliver(int peak)
    {
        for (int i = 0; i < Range->PointCount(); ++i)
            Range->SetPointCorrectedValue(0, 0, {i == peak ? 0.9 : 0.1, 0}, i);
        Range->NotifyPointsUpdated(0, Range->PointCount(), false);
    }

    // True when the marker stands on point i.
    bool MarkerAt(int i) const { return std::abs(Marker->Argument - Trace->GetStimulus(i)) < 1e-6; }

    TRange *Range = nullptr;
    TMeasurement *Trace = nullptr;
    TMarker *Marker = nullptr;
};

TEST_F(TMarkerPaceTest, MarkersWaitForTheRepaintWhileTheChannelIsSwept)
{
    Now += 1000;
    Deliver(30); // the last paint is long ago: the marker moves at once
    EXPECT_TRUE(MarkerAt(30));

    Deliver(70); // within the interval of that paint: it waits
    EXPECT_TRUE(MarkerAt(30));
    // The repaint timer serves the request, and the marker with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return MarkerAt(70); }, 2000));

    Deliver(50);
    Deliver(20);
    EXPECT_TRUE(MarkerAt(70));
    Range->SweepDone(); // the end of the sweep brings the markers up to date
    EXPECT_TRUE(MarkerAt(20));
}

TEST_F(TMarkerPaceTest, MarkersMoveAtOnceWhenAnotherChannelOrNoneIsSwept)
{
    MakeView(true);
    Scanner->RebuildScanList();
    ASSERT_EQ(Scanner->ScanList.size(), 2u);
    ASSERT_EQ(Scanner->ScanList[0].Range, Range);
    Now += 1000;
    Deliver(30);
    struct TCase {
        const char *Name;
        std::int32_t State;
        std::int32_t Item;
    };
    const TCase cases[] = {
        {"held", ScanHold, 0},
        {"waiting for a trigger", ScanWait, 0},
        {"another channel", ScanMeas, 1},
        {"no item", ScanMeas, -1},
        {"past the list", ScanMeas, 2},
    };
    int peak = 40;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Scanner->State = c.State;
        Scanner->CurrentItem = c.Item;
        Deliver(peak); // within the repaint interval every time
        EXPECT_TRUE(MarkerAt(peak));
        peak += 10;
    }
}

} // namespace
