/*
 * Connects the automation members to the running program through three pointers that stay null
 * until something is plugged in. The plain queries answer 0 without a host, while the functions
 * that return references raise a coded error instead. A trace is reached through its channel's
 * list, so a bad channel (201) is reported before a bad trace (202).
 */
#include "AutoHost.h"

#include "AutoDispatch.h"
#include "Exceptions.h"
#include "MeasureList.h"
#include "ScannerUnit.h"
#include "ScpiFileOps.h"
#include "ScpiHost.h"

TScpiHost *AutomationHost = nullptr;
TScanner *AutomationScanner = nullptr;
TGPIB *AutomationGpib = nullptr;

int AutomationChannelCount()
{
    return AutomationHost ? AutomationHost->ChannelCount() : 0;
}

int AutomationActiveChannel()
{
    return AutomationHost ? AutomationHost->ActiveChannel() : 0;
}

int AutomationTraceCount(int channel)
{
    if (!AutomationHost)
        return 0;
    TMeasureList *list = AutomationHost->GetMeasureList(channel);
    return list ? list->Count() : AutomationHost->TraceCount(channel);
}

TMeasureList &ChannelTraces(int channel)
{
    TMeasureList *list = AutomationHost ? AutomationHost->GetMeasureList(channel) : nullptr;
    if (!list)
        RaiseAutoError(201);
    return *list;
}

TMeasurement &TraceAt(int channel, int trace)
{
    TMeasureList &list = ChannelTraces(channel);
    // With three traces, indices 0 to 2 pass and 3 raises 202.
    if (trace < 0 || trace >= list.Count())
        RaiseAutoError(202);
    return *list.GetItem(trace);
}

TMeasurement &ActiveTraceOf(int channel)
{
    TMeasureList &list = ChannelTraces(channel);
    if (list.ActiveMeasurement < 0 || list.ActiveMeasurement >= list.Count())
        RaiseAutoError(202);
    return *list.GetItem(list.ActiveMeasurement);
}

TScanner &AutomationScannerRef()
{
    if (!AutomationScanner)
        RaiseAutoError(200);
    return *AutomationScanner;
}

void RefuseTriggerWithoutInstrument()
{
    // Only an engine that is plugged in but disconnected refuses; with no engine at all the call
    // returns quietly.
    if (AutomationScanner && !AutomationScanner->IsConnected())
        throw EAbort(QStringLiteral("Trigger system is not in the trigger wait state"), 211);
}

void CheckFileResult(const TFileResult &result)
{
    if (!result)
        return;
    if (result.Detail.empty())
        RaiseAutoError(result.Code);
    const QString text = AutoCodeMessage(result.Code);
    // The detailed text replaces the plain message, but the code stays the same.
    throw EAbort(QString::fromStdString(FileErrorText(result, text.toUtf8().constData())),
                 result.Code);
}
