/*
 * Turns a page's class name into a new instance of that page. A table pairs names with function
 * pointers, and CreateSettingsPage searches it and calls the match. The header and the table row
 * are all this code needs for a further page.
 */
#include "SoftKeyPages.h"

#include "AnalysisDialogUnit.h"
#include "AverageDialogUnit.h"
#include "CableEditUnit.h"
#include "CableLossUnit.h"
#include "CalDialogUnit.h"
#include "ChannelListUnit.h"
#include "ConversionUnit.h"
#include "DisplayDialogUnit.h"
#include "FixtureSimUnit.h"
#include "GatingUnit.h"
#include "LimitTestUnit.h"
#include "MarkerListUnit.h"
#include "MeasViewDialogUnit.h"
#include "PortExtensionDialogUnit.h"
#include "PowerModeListUnit.h"
#include "PrintUnit.h"
#include "RippleTestUnit.h"
#include "SaveFilesUnit.h"
#include "SegmentListUnit.h"
#include "StimulusDialogUnit.h"
#include "TimeDomainUnit.h"
#include "TraceAllocationUnit.h"
#include "TraceListUnit.h"
#include "TriggerDialogUnit.h"

#include <utility>

namespace
{

// Gives the constructors one common signature, since the address of a constructor cannot be taken.
// The class must be constructible from a QWidget pointer alone and derive from TBaseForm.
template <class T> TBaseForm *MakePage(QWidget *owner)
{
    return new T(owner);
}

// The names are plain text that the compiler does not check against the class beside them; a
// misspelt one just makes the lookup fail.
const std::pair<const char *, TBaseForm *(*)(QWidget *)> PageFactories[] = {
    {"TAnalysisFrm", &MakePage<TAnalysisFrm>},
    {"TAveragingFrm", &MakePage<TAveragingFrm>},
    {"TCableEditFrm", &MakePage<TCableEditFrm>},
    {"TCableLossFrm", &MakePage<TCableLossFrm>},
    {"TCalibrationFrm", &MakePage<TCalibrationFrm>},
    {"TChannelListFrm", &MakePage<TChannelListFrm>},
    {"TConversionFrm", &MakePage<TConversionFrm>},
    {"TDisplayFrm", &MakePage<TDisplayFrm>},
    {"TFixtureSimFrm", &MakePage<TFixtureSimFrm>},
    {"TGatingFrm", &MakePage<TGatingFrm>},
    {"TLimitTestFrm", &MakePage<TLimitTestFrm>},
    {"TMarkerListFrm", &MakePage<TMarkerListFrm>},
    {"TMeasViewFrm", &MakePage<TMeasViewFrm>},
    {"TPortExtensionFrm", &MakePage<TPortExtensionFrm>},
    {"TPowerModeListFrm", &MakePage<TPowerModeListFrm>},
    {"TPrintFrm", &MakePage<TPrintFrm>},
    {"TRippleTestFrm", &MakePage<TRippleTestFrm>},
    {"TSaveFilesFrm", &MakePage<TSaveFilesFrm>},
    {"TSegmentListFrm", &MakePage<TSegmentListFrm>},
    {"TStimulusFrm", &MakePage<TStimulusFrm>},
    {"TTimeDomainFrm", &MakePage<TTimeDomainFrm>},
    {"TTraceAllocationFrm", &MakePage<TTraceAllocationFrm>},
    {"TTraceListFrm", &MakePage<TTraceListFrm>},
    {"TTriggerFrm", &MakePage<TTriggerFrm>},
};

} // namespace

// The comparison is exact and case-sensitive, and the first match wins. Callers must handle the
// null returned for an unknown name.
TBaseForm *CreateSettingsPage(const QString &className, QWidget *owner)
{
    for (const auto &[name, make] : PageFactories)
        if (className == QLatin1String(name))
            return make(owner);
    return nullptr;
}
