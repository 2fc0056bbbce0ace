// A channel window's section of a state file comes from the user's disk:
// whatever it holds, loading it in the fullest save mode must leave every
// display and cable setting inside its setter's range and every trace in a
// pane of a layout that exists.

#include "DeviceDM.h"
#include "FastIni.h"
#include "MeasureList.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "SynthBoards.h"

#include <QApplication>
#include <cstdlib>

namespace
{

bool Within(double v, double lo, double hi)
{
    return v >= lo && v <= hi;
}

struct TFuzzWindow {
    TFuzzWindow()
    {
        Dev.ModelIndex = 12;
        Dev.MaxPoints = 2001;
        Device = &Dev;
        CreateSynthBoards();
        View = new TRangeView();
    }

    // No screen: the platform is chosen before the application exists.
    bool Offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    int Argc = 1;
    char Name[8] = "fuzz";
    char *Argv[2] = {Name, nullptr};
    QApplication App{Argc, Argv};
    TDevice Dev;
    TRangeView *View = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    static TFuzzWindow window;
    TRangeView &view = *window.View;

    TFastIni ini{QString()};
    ini.Load(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    view.LoadState(ini, QStringLiteral("V"), 3);
    if (view.Divisions() % 2 != 0 || !Within(view.Divisions(), 4, 20) ||
        !Within(view.MarkerAlign(), 0, 2) || !Within(view.TraceLayout, 0, 5) ||
        !Within(view.ActiveSubView, 0, 3) || !Within(view.VelocityFactor(), 0.01, 1.0) ||
        !Within(view.CableLoss(), 0, 1000) || !Within(view.CableLossFrequency(), 0.001, 10000))
        std::abort();
    int shown = 0;
    for (int i = 0; i < TRangeView::SubViewCount; ++i)
        shown += view.GetSubView(i).Count();
    if (shown != (view.SubViewMaximized ? 1 : view.MeasureList->Count()))
        std::abort();
    view.RecalculateTraces();
    return 0;
}
