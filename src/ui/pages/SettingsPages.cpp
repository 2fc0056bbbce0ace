#include "SettingsPages.h"

#include "ChannelListUnit.h"
#include "PrintUnit.h"
#include "SaveFilesUnit.h"

#include <utility>

namespace
{

template <class T> TBaseForm *Make(QWidget *owner)
{
    return new T(owner);
}

const std::pair<const char *, TBaseForm *(*)(QWidget *)> Factories[] = {
    {"TChannelListFrm", &Make<TChannelListFrm>},
    {"TPrintFrm", &Make<TPrintFrm>},
    {"TSaveFilesFrm", &Make<TSaveFilesFrm>},
};

} // namespace

TBaseForm *CreateSettingsPage(const QString &className, QWidget *owner)
{
    for (const auto &[name, make] : Factories)
        if (className == QLatin1String(name))
            return make(owner);
    return nullptr;
}
