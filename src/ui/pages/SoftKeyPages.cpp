#include "SoftKeyPages.h"

#include "AnalysisDialogUnit.h"
#include "ConversionUnit.h"
#include "FixtureSimUnit.h"
#include "GatingUnit.h"
#include "LimitTestUnit.h"
#include "MarkerListUnit.h"
#include "MeasViewDialogUnit.h"
#include "RippleTestUnit.h"
#include "TimeDomainUnit.h"
#include "TraceAllocationUnit.h"
#include "TraceListUnit.h"

#include <utility>

namespace
{

template <class T> TBaseForm *MakePage(QWidget *owner)
{
    return new T(owner);
}

const std::pair<const char *, TBaseForm *(*)(QWidget *)> PageFactories[] = {
    {"TAnalysisFrm", &MakePage<TAnalysisFrm>},
    {"TConversionFrm", &MakePage<TConversionFrm>},
    {"TFixtureSimFrm", &MakePage<TFixtureSimFrm>},
    {"TGatingFrm", &MakePage<TGatingFrm>},
    {"TLimitTestFrm", &MakePage<TLimitTestFrm>},
    {"TMarkerListFrm", &MakePage<TMarkerListFrm>},
    {"TRippleTestFrm", &MakePage<TRippleTestFrm>},
    {"TMeasViewFrm", &MakePage<TMeasViewFrm>},
    {"TTimeDomainFrm", &MakePage<TTimeDomainFrm>},
    {"TTraceAllocationFrm", &MakePage<TTraceAllocationFrm>},
    {"TTraceListFrm", &MakePage<TTraceListFrm>},
};

} // namespace

TBaseForm *CreateSettingsPage(const QString &className, QWidget *owner)
{
    for (const auto &[name, make] : PageFactories)
        if (className == QLatin1String(name))
            return make(owner);
    return nullptr;
}
