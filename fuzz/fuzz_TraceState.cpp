// A channel window's trace sections come from the user's disk: whatever
// they hold, loading must leave every code inside its table and every
// number inside its setter's range, and the loaded traces must run their
// chain in every format.

#include "FastIni.h"
#include "Formats.h"
#include "FuzzTraceChannel.h"
#include "MeasureList.h"
#include "Measurement.h"

#include <cmath>
#include <cstdlib>

namespace
{

bool Within(double v, double lo, double hi)
{
    return v >= lo && v <= hi;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    static TFuzzChannel channel;
    TMeasureList *list = TFObject::Create<TMeasureList>(nullptr, &channel.Window);

    TFastIni ini{QString()};
    ini.Load(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    list->LoadFromIni(ini, QStringLiteral("V"));
    if (list->Count() < 1 || list->Count() > 4 || list->ActiveMeasurement < 0 ||
        list->ActiveMeasurement >= list->Count())
        std::abort();
    for (int t = 0; t < list->Count(); ++t) {
        TMeasurement *m = list->GetItem(t);
        if (!Within(m->TraceFormat, 0, 17) || !Within(m->Beta, 0, 13) ||
            !Within(m->SmoAperture, 0.01, 20) || !Within(m->ElectricalDelay, -10, 10) ||
            !Within(m->GatingShape, 0, 3) || !Within(m->DataMath, 0, 4) ||
            !Within(m->HoldType, 0, 2) || !std::isfinite(m->PhaseOffset) ||
            !std::isfinite(m->TransformStart) || !std::isfinite(m->GatingStop))
            std::abort();
        for (int f = 0; f < FormatCount; ++f) {
            const TFormat *format = m->Formats->GetItem(f);
            if (!Within(format->RefValue, format->LowerLimit, format->UpperLimit) ||
                !Within(format->ScaleDiv, 0.001, format->UpperLimit - format->LowerLimit) ||
                !Within(format->RefPosition, 0, 10))
                std::abort();
        }
        m->AdaptToRange();
        for (int f = 0; f < FormatCount; ++f) {
            m->SetFormat(f);
            m->AutoScale();
            (void)m->InterpolateValue(150);
        }
    }
    TFObject::Destroy(list);
    return 0;
}
