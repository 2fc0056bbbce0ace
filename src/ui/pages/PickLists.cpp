/*
 * Turns a class name into an open list, so the main window can ask for one by name alone.
 * CreatePickList looks the name up in a table of factories. InstallPickLists sets the hook that
 * shows the result, or tries the settings pages when the table has no such name.
 */
#include "PickLists.h"

#include "AllignListUnit.h"
#include "ConversionListUnit.h"
#include "DataMathListUnit.h"
#include "FormatListUnit.h"
#include "HoldTypeUnit.h"
#include "IFBWListUnit.h"
#include "LoadTouchstoneToUnit.h"
#include "Main.h"
#include "MainHooks.h"
#include "MeasModeListUnit.h"
#include "MethodListUnit.h"
#include "MetricListUnit.h"
#include "PointsListUnit.h"
#include "PrintColorListUnit.h"
#include "SaveTypeListUnit.h"
#include "SettingsPages.h"
#include "SweepTypeListUnit.h"
#include "TouchStoneListUnit.h"
#include "TraceDisplayListUnit.h"
#include "TriggerListUnit.h"
#include "TriggerSourceListUnit.h"
#include "UnitListUnit.h"
#include "WindowListUnit.h"

#include <functional>
#include <utility>

namespace
{

// A constructor has no address to store, so this wrapper gives each list a plain function of one
// common type.
template <class T> TPickListFrm *Make(QWidget *owner)
{
    return new T(owner);
}

// A new list needs its header above and a row here; without the row its name goes on to the
// settings pages.
const std::pair<const char *, TPickListFrm *(*)(QWidget *)> Factories[] = {
    {"TAllignListFrm", &Make<TAllignListFrm>},
    {"TConversionListFrm", &Make<TConversionListFrm>},
    {"TDataMathListFrm", &Make<TDataMathListFrm>},
    {"TFormatListFrm", &Make<TFormatListFrm>},
    {"THoldTypeListFrm", &Make<THoldTypeListFrm>},
    {"TIFBWListFrm", &Make<TIFBWListFrm>},
    {"TLoadTouchstoneToFrm", &Make<TLoadTouchstoneToFrm>},
    {"TMeasModeListFrm", &Make<TMeasModeListFrm>},
    {"TMethodListFrm", &Make<TMethodListFrm>},
    {"TMetricListFrm", &Make<TMetricListFrm>},
    {"TPointsListFrm", &Make<TPointsListFrm>},
    {"TPrintColorListFrm", &Make<TPrintColorListFrm>},
    {"TSaveTypeListFrm", &Make<TSaveTypeListFrm>},
    {"TSweepTypeListFrm", &Make<TSweepTypeListFrm>},
    {"TTouchStoneListFrm", &Make<TTouchStoneListFrm>},
    {"TTraceDisplayListFrm", &Make<TTraceDisplayListFrm>},
    {"TTriggerListFrm", &Make<TTriggerListFrm>},
    {"TTriggerSourceListFrm", &Make<TTriggerSourceListFrm>},
    {"TUnitListFrm", &Make<TUnitListFrm>},
    {"TWindowListFrm", &Make<TWindowListFrm>},
};

} // namespace

// The name must match exactly, including case. The list is returned hidden, and the caller shows
// it.
TPickListFrm *CreatePickList(const QString &className, QWidget *owner)
{
    for (const auto &[name, make] : Factories)
        if (className == QLatin1String(name))
            return make(owner);
    return nullptr;
}

void InstallPickLists()
{
    // MainFrm is read at each call, not when the hook is set. show() returns at once, so the
    // opener does not learn here how the list was closed.
    PickListOpenHook = [](const QString &className) {
        if (!MainFrm)
            return;
        if (TPickListFrm *list = CreatePickList(className, MainFrm))
            list->show();
        else if (TBaseForm *page = CreateSettingsPage(className, MainFrm))
            page->show();
    };
}
