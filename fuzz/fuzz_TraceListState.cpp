// A whole trace-list state section from the user's disk: traces with their
// memories ("RawData" included), markers, limit and ripple lines. The input
// is spliced into a sound saved state (its first byte picks the section,
// the rest are lines added to it, which override that section's keys), so
// every reader is reached with mostly valid neighbours. Loading must keep
// counts and indexes inside their lists and values inside their ranges, and
// the loaded traces and memories must compute, read out and export.

#include "Exceptions.h"
#include "FastIni.h"
#include "Formats.h"
#include "FuzzTraceChannel.h"
#include "LimitLine.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"

#include <QList>
#include <cmath>
#include <cstdlib>

namespace
{

const QString Section = QStringLiteral("V");

bool Within(double v, double lo, double hi)
{
    return v >= lo && v <= hi;
}

// The sound state the inputs are spliced into, one line per entry.
QList<QByteArray> BaseLines(TFuzzChannel &channel)
{
    TMeasureList *list = TFObject::Create<TMeasureList>(nullptr, &channel.Window);
    list->AddMeasurement(MeasS11, FormatMlog);
    list->AddMeasurement(MeasS21, FormatPhase);
    for (int t = 0; t < list->Count(); ++t) {
        TMeasurement *trace = list->GetItem(t);
        trace->Memories->DataToMemory();
        trace->Markers->AddMarker();
        trace->Markers->AddMarker();
        trace->LimitLine->InsertSegment(0);
        trace->RippleLine->InsertSegment(0);
    }
    list->GetItem(0)->Memories->GetActive()->EnableGating = true;
    TFastIni ini{QString()};
    list->SaveToIni(ini, Section);
    TFObject::Destroy(list);
    return ini.Render().split('\n');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    static TFuzzChannel channel;
    static const QList<QByteArray> base = BaseLines(channel);
    if (size == 0)
        return 0;

    // Insert the input after the chosen section's header line.
    QList<qsizetype> headers;
    for (qsizetype i = 0; i < base.size(); ++i)
        if (base[i].startsWith('['))
            headers.push_back(i);
    const qsizetype at = headers.isEmpty() ? 0 : headers[data[0] % headers.size()] + 1;
    QByteArray text;
    for (qsizetype i = 0; i < base.size(); ++i) {
        if (i == at)
            text +=
                QByteArray(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1)) + '\n';
        text += base[i] + '\n';
    }

    TMeasureList *list = TFObject::Create<TMeasureList>(nullptr, &channel.Window);
    TFastIni ini{QString()};
    ini.Load(text);
    list->LoadFromIni(ini, Section);
    if (list->Count() < 1 || list->Count() > 4)
        std::abort();
    for (int t = 0; t < list->Count(); ++t) {
        TMeasurement *trace = list->GetItem(t);
        TMemoryList &memories = *trace->Memories;
        if (memories.Count() > TMemoryList::MaxStoredMemories ||
            (memories.Count() > 0 &&
             (memories.ActiveIndex < 0 || memories.ActiveIndex >= memories.Count())))
            std::abort();
        for (int k = 0; k < memories.Count(); ++k) {
            const TMemoryTrace *m = memories.GetItem(k);
            if (!Within(m->Beta, 0, 13) || !Within(m->SmoAperture, 0.01, 20) ||
                !Within(m->GatingShape, 0, 3) || !Within(m->GatingType, 0, 1) ||
                !std::isfinite(m->PhaseOffset) || !std::isfinite(m->ElectricalDelay) ||
                !std::isfinite(m->GatingStart) || !std::isfinite(m->GatingStop))
                std::abort();
            // Every stored point reads back finite.
            for (int i = 0; i < m->Range()->Count(); ++i) {
                const TComplex v = m->Range()->Point(i)->Value;
                if (!std::isfinite(v.Re) || !std::isfinite(v.Im))
                    std::abort();
            }
        }
        trace->AdaptToRange();
        for (int f : {FormatMlog, FormatUPhase, FormatGDelay, FormatSmith}) {
            trace->SetFormat(f);
            if (TMemoryTrace *m = memories.GetActive()) {
                (void)m->InterpolateValue(150);
                (void)m->InterpolateComplex(1e9);
                (void)m->GetStimulus(m->GetPointCount() - 1);
            }
        }
        if (TMemoryTrace *m = memories.GetActive()) {
            try {
                (void)m->TouchstoneText(0, 2, 3, true, QString(), QString());
            } catch (const EAbort &) {
                // Memories of other parameters are refused: that is the rule.
            }
        }
        (void)trace->TouchstoneText(1, 1, 0, true, QString(), QString());
    }
    TFObject::Destroy(list);
    return 0;
}
