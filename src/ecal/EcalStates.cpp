// The vocabulary of the switch states: display names, the standard each
// module port presents, and the remote selection of a port's standard or
// of a thru.

#include "Ecalunit.h"

namespace
{

const char *const StateNames[ECalStateCount] = {
    "Short All Ports",   "Open All Ports",    "Load All Ports",   "Thru A-B",
    "Short All Load A",  "Short All Load B",  "Confidence Check", "Load 2 All Ports",
    "Open 2 All Ports",  "Short All Load C",  "Short All Load D", "Thru A-C",
    "Thru A-D",          "Thru B-C",          "Thru B-D",         "Thru C-D",
    "Short All Open2 A", "Short All Open2 B", "Load All Open2 A", "Load All Open2 B",
    "Load1 B Open1 A",   "Load1 A Open1 B",   "Load1 A Load2 B",  "Load1 B Load2 A",
    "Load2 A Open1 B",   "Load2 B Open1 A"};

// What the states present: one standard at every port, or a special one
// at a single port (-1: none) and a common one at the others.
struct TStatePorts {
    int Port;
    const char *Special;
    const char *Others;
};

const TStatePorts StatePorts[ECalStateCount] = {
    {-1, nullptr, "SHOR"},  {-1, nullptr, "OPEN"}, {-1, nullptr, "LOAD"}, {-1, nullptr, "UNKN"},
    {0, "LOAD", "SHOR"},    {1, "LOAD", "SHOR"},   {-1, nullptr, "CHK"},  {-1, nullptr, "LOAD2"},
    {-1, nullptr, "OPEN2"}, {2, "LOAD", "SHOR"},   {3, "LOAD", "SHOR"},   {-1, nullptr, "UNKN"},
    {-1, nullptr, "UNKN"},  {-1, nullptr, "UNKN"}, {-1, nullptr, "UNKN"}, {-1, nullptr, "UNKN"},
    {0, "OPEN2", "SHOR"},   {1, "OPEN2", "SHOR"},  {-1, nullptr, "UNKN"}, {-1, nullptr, "UNKN"},
    {1, "LOAD", "OPEN"},    {0, "LOAD", "OPEN"},   {-1, nullptr, "UNKN"}, {-1, nullptr, "UNKN"},
    {0, "LOAD2", "OPEN"},   {1, "LOAD2", "OPEN"}};

// The thru state of each pair index.
constexpr int ThruStates[6] = {3, 11, 12, 13, 14, 15};

} // namespace

QString TECal::StateName(int code)
{
    if (code < 0 || code >= ECalStateCount)
        return {};
    return QString::fromLatin1(StateNames[code]);
}

QString TECal::GetStandardName(int modulePort) const
{
    CheckModulePort(modulePort);
    if (FState < 0 || FState >= ECalStateCount)
        return QStringLiteral("UNKN");
    const TStatePorts &s = StatePorts[FState];
    return QString::fromLatin1(modulePort == s.Port ? s.Special : s.Others);
}

void TECal::SetStandardByName(int modulePort, const QString &name)
{
    CheckModulePort(modulePort);
    const QString upper = name.toUpper();
    int state = 0;
    // Longer names first: "LOAD2..." is never a plain load.
    if (upper.startsWith(QLatin1String("LOAD2")))
        state = Load2State(modulePort);
    else if (upper.startsWith(QLatin1String("OPEN2")))
        state = Open2State(modulePort);
    else if (upper.startsWith(QLatin1String("SHOR")))
        state = 0;
    else if (upper.startsWith(QLatin1String("LOAD")))
        state = LoadState(modulePort);
    else if (upper.startsWith(QLatin1String("OPEN")))
        state = 1;
    else
        ParameterError();
    SelectState(state);
}

void TECal::SetSwitchState(int modulePortP, int modulePortQ)
{
    CheckModulePort(modulePortP);
    CheckModulePort(modulePortQ);
    SelectState(ThruStates[PairIndex(modulePortP, modulePortQ)]);
}
