// The pages the plot's status line opens on the running program: in a
// segment sweep the stimulus fields lead to the segment table, run modally
// on the main window; the power field otherwise leads to the power page,
// which stays open beside the plot.

#include "PageFixture.h"

#include "DrawingPlaneFrame.h"
#include "PageScript.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "SegmentListUnit.h"

#include <QPointer>
#include <QTest>

namespace
{

using TZone = TDrawingPlane::TStatusZone TDrawingPlane::*;

class PlotPages : public TPageTest
{
protected:
    void SetUp() override
    {
        TPageTest::SetUp();
        // Room for every item of the status line.
        Form->setGeometry(0, 0, 1600, 900);
        ASSERT_TRUE(PumpUntil([this] { return Plane().width() > 1200; }, 5000));
        ASSERT_TRUE(WaitForSweeps());
        Scanner->SetTriggerMode(TriggerHold);
    }

    TDrawingPlane &Plane() { return *Form->GetActiveView()->GetDrawingPlane(); }
    TRange &Range() { return *Form->GetActiveRange(); }

    // Paints the status line afresh and clicks the middle of the field.
    void ClickField(TZone zone)
    {
        Plane().PaintPlot();
        const TPlotRect r = (Plane().*zone).Rect;
        ASSERT_GT(r.Right, r.Left);
        const QPoint p((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(Plane().mapToGlobal(p)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&Plane(), &move);
        QTest::mousePress(&Plane(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(&Plane(), Qt::LeftButton, {}, p);
    }

    // The pages of that class still open beside the plot.
    static int OpenPages(const char *className)
    {
        int n = 0;
        for (TBaseForm *page : FindPages(QLatin1String(className)))
            n += page->isVisible() && !page->IsReleased();
        return n;
    }
};

} // namespace

TEST_F(PlotPages, StatusLineFieldsOpenTheSegmentTableOrTheirPage)
{
    struct TCase {
        const char *Name;
        int Sweep;
        bool ListIFBW, ListPower;
        TZone Field; // clicked; none: the field is blank and Action runs as its click would
        void (TDrawingPlane::*Action)();
        const char *Modal;    // run modally and freed, or none
        const char *Modeless; // left open beside the plot, or none
    };
    const TCase cases[] = {
        {"start", SweepSegm, false, false, &TDrawingPlane::StartValueRect, nullptr,
         "TSegmentListFrm", ""},
        {"stop", SweepSegm, false, false, &TDrawingPlane::StopValueRect, nullptr, "TSegmentListFrm",
         ""},
        {"points", SweepSegm, false, false, &TDrawingPlane::PointsRect, nullptr, "TSegmentListFrm",
         ""},
        {"own IF bandwidths", SweepSegm, true, false, nullptr, &TDrawingPlane::ShowIFBWList,
         "TSegmentListFrm", ""},
        {"own powers", SweepSegm, false, true, nullptr, &TDrawingPlane::ShowPowerList,
         "TSegmentListFrm", ""},
        {"one IF bandwidth", SweepSegm, false, false, &TDrawingPlane::IFBWRect, nullptr, "",
         "TIFBWListFrm"},
        {"one power", SweepSegm, false, false, &TDrawingPlane::PowerRect, nullptr, "",
         "TPowerModeListFrm"},
        {"linear sweep power", SweepLin, false, false, &TDrawingPlane::PowerRect, nullptr, "",
         "TPowerModeListFrm"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Range().SetSweepType(c.Sweep);
        Range().SetSegmentListIFBW(c.ListIFBW);
        Range().SetSegmentListPower(c.ListPower);
        QWidget *owner = nullptr;
        TModalScript script([&](QDialog &dialog) {
            owner = dialog.parentWidget();
            return 1;
        });
        if (c.Field)
            ClickField(c.Field);
        else
            (Plane().*c.Action)();
        QCoreApplication::processEvents();
        if (*c.Modal) {
            EXPECT_EQ(script.Runs, QStringList{QLatin1String(c.Modal)});
            EXPECT_EQ(owner, Form);
        } else {
            EXPECT_TRUE(script.Runs.isEmpty()) << script.Runs.join(' ').toStdString();
        }
        // Freed once closed: nothing of the table stays behind.
        EXPECT_EQ(OpenPages("TSegmentListFrm"), 0);
        if (*c.Modeless) {
            const QList<TBaseForm *> open = FindPages(QLatin1String(c.Modeless));
            ASSERT_EQ(open.size(), 1);
            EXPECT_EQ(open[0]->parentWidget(), Form);
            EXPECT_TRUE(open[0]->isVisible());
            delete open[0];
        }
    }
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(PlotPages, SegmentTableFromThePlotEditsTheActiveChannel)
{
    Range().SetSweepType(SweepSegm);
    const int segments = Range().SegmentCount();
    QPointer<TSegmentListFrm> shown;
    TModalScript script([&](QDialog &dialog) {
        shown = qobject_cast<TSegmentListFrm *>(&dialog);
        if (!shown)
            return 2;
        shown->btAddMouseDown();
        Save(*shown, "SegmentTableFromPlot");
        shown->btOkMouseDown();
        return dialog.result();
    });
    ClickField(&TDrawingPlane::PointsRect);
    EXPECT_EQ(script.Runs, QStringList{QStringLiteral("TSegmentListFrm")});
    EXPECT_EQ(Range().SegmentCount(), segments + 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.isNull());
}
