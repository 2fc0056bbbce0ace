#include "SettingsPages.h"

#include "AverageDialogUnit.h"
#include "PortExtensionDialogUnit.h"
#include "PowerModeListUnit.h"
#include "SegmentListUnit.h"
#include "StimulusDialogUnit.h"

#include <utility>

namespace
{

template <class T> TBaseForm *Make(QWidget *owner)
{
    return new T(owner);
}

const std::pair<const char *, TBaseForm *(*)(QWidget *)> Factories[] = {
    {"TAveragingFrm", &Make<TAveragingFrm>},
    {"TPortExtensionFrm", &Make<TPortExtensionFrm>},
    {"TPowerModeListFrm", &Make<TPowerModeListFrm>},
    {"TSegmentListFrm", &Make<TSegmentListFrm>},
    {"TStimulusFrm", &Make<TStimulusFrm>},
};

} // namespace

TBaseForm *CreateSettingsPage(const QString &className, QWidget *owner)
{
    for (const auto &[name, make] : Factories)
        if (className == QLatin1String(name))
            return make(owner);
    return nullptr;
}
