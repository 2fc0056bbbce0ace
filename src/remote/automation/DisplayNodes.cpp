// The DISPlay branch of the automation tree: the display as a whole (channel
// layout, updating, fail signs, colour scheme and colours, frequency labels,
// the main window's placement and state), the channel windows below WINDow
// and the scale and read-out of their traces. Each member reaches the
// program function its SCPI command reaches: the main window and its channel
// windows through the host, the traces through their lists and the colours
// through the look settings.

#include "AutoDispatch.h"
#include "AutoHost.h"
#include "Colors.h"
#include "Exceptions.h"
#include "MarkersUnit.h"
#include "Matlabhelper.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "ScpiHost.h"
#include "T20LibClasses.h"
#include "ViewPropertiesDM.h"

#include <array>
#include <cmath>
#include <limits>
#include <memory>

namespace
{

TScpiHost *Host()
{
    return AutomationHost;
}

// A colour as the client sees it: three doubles, red, green, blue.
TAutoValue ColorValue(TColor color)
{
    return TAutoValue::Reals(
        {double(ColorRed(color)), double(ColorGreen(color)), double(ColorBlue(color))});
}

// A colour a client sends: exactly three finite numbers, each truncated
// toward zero and held to its low eight bits (300.7 gives 44, -1 gives 255).
// Anything else is "Parameter error" (220), raised before anything is
// stored; a number outside the 32-bit range cannot be truncated to an
// integer at all and is refused the same way.
TColor ReadColor(const TAutoValue &value)
{
    std::vector<double> parts;
    try {
        VariantToDoubleVector(value, parts);
    } catch (const EConvertError &) {
        RaiseAutoError(220);
    }
    if (parts.size() != 3)
        RaiseAutoError(220);
    std::array<std::uint8_t, 3> bytes{};
    for (std::size_t i = 0; i < 3; ++i) {
        const double whole = std::trunc(parts[i]);
        if (!std::isfinite(whole) || whole < std::numeric_limits<std::int32_t>::min() ||
            whole > std::numeric_limits<std::int32_t>::max())
            RaiseAutoError(220);
        bytes[i] = static_cast<std::uint8_t>(static_cast<std::int32_t>(whole) & 0xFF);
    }
    return MakeColor(bytes[0], bytes[1], bytes[2]);
}

// The look settings exist from start-up on; without them (a test host) the
// colour getters answer black and the setters have nothing to change.
TAutoValue LookColor(TColor (TViewProperties::*get)() const)
{
    return ViewProperties ? ColorValue((ViewProperties->*get)()) : ColorValue(0);
}

// The trace's display setting from the data switch, the memory switch kept.
int WithData(int display, bool on)
{
    const bool memory = display == DisplayMemory || display == DisplayDataMemory;
    return memory ? (on ? DisplayDataMemory : DisplayMemory) : (on ? DisplayData : DisplayOff);
}

// The trace's display setting from the memory switch, the data switch kept.
int WithMemory(int display, bool on)
{
    const bool data = display == DisplayData || display == DisplayDataMemory;
    return data ? (on ? DisplayDataMemory : DisplayData) : (on ? DisplayMemory : DisplayOff);
}

TMarkerList &MarkersOf(const TAutoObject &node)
{
    TMeasurement &trace = TraceAt(node.Channel(), node.Index(1));
    if (!trace.Markers)
        RaiseAutoError(202);
    return *trace.Markers;
}

enum TEdge : int { EdgeLeft, EdgeTop, EdgeWidth, EdgeHeight };

std::int32_t Bound(int edge)
{
    return Host() ? Host()->GetWindowBound(edge) : 0;
}

void SetBound(int edge, std::int32_t value)
{
    if (Host())
        Host()->SetWindowBound(edge, value);
}

} // namespace

// ---- DISPlay ----

std::int32_t TSCPI_DISPlayImpl::get_SPLit()
{
    return Host() ? Host()->GetChannelLayout() + 1 : 0;
}

void TSCPI_DISPlayImpl::put_SPLit(std::int32_t value)
{
    // The main window clamps the layout; value - 1 cannot overflow below.
    if (Host())
        Host()->SetChannelLayout(value == std::numeric_limits<std::int32_t>::min() ? value
                                                                                   : value - 1);
}

bool TSCPI_DISPlayImpl::get_ENABle()
{
    return ViewProperties && ViewProperties->IsUpdateEnabled();
}

void TSCPI_DISPlayImpl::put_ENABle(bool value)
{
    if (ViewProperties)
        ViewProperties->SetEnableUpdate(value);
}

bool TSCPI_DISPlayImpl::get_FSIGn()
{
    if (!Host())
        return false;
    return ActiveTraceOf(Host()->ActiveChannel()).ShowFailSign;
}

// Every trace of every channel window, shown or not: a channel shown later
// shows its fail signs as the client asked.
void TSCPI_DISPlayImpl::put_FSIGn(bool value)
{
    if (!Host())
        return;
    for (int c = 0; c < 4; ++c) {
        TMeasureList *list = Host()->GetMeasureList(c);
        for (int t = 0; list && t < list->Count(); ++t) {
            list->GetItem(t)->SetShowFailSign(value);
            list->GetItem(t)->SetShowRippleFailSign(value);
        }
    }
}

QString TSCPI_DISPlayImpl::get_IMAGe()
{
    return ViewProperties ? ViewProperties->GetColorSchemeName() : QStringLiteral("NORM");
}

void TSCPI_DISPlayImpl::put_IMAGe(const QString &value)
{
    RequireKeyword(value, "NORMal|INVert");
    if (ViewProperties)
        ViewProperties->SetColorSchemeByName(value);
}

bool TSCPI_DISPlayImpl::get_MAXimize()
{
    return Host() && Host()->IsViewMaximized();
}

void TSCPI_DISPlayImpl::put_MAXimize(bool value)
{
    if (Host())
        Host()->SetViewMaximized(value);
}

QString TSCPI_DISPlayImpl::get_STATe()
{
    return QString::fromStdString(Host() ? Host()->GetWindowStateText() : std::string("NORM"));
}

void TSCPI_DISPlayImpl::put_STATe(const QString &value)
{
    if (Host())
        Host()->SetWindowStateText(value.toStdString());
}

std::int32_t TSCPI_DISPlayImpl::get_LEFT()
{
    return Bound(EdgeLeft);
}

void TSCPI_DISPlayImpl::put_LEFT(std::int32_t value)
{
    SetBound(EdgeLeft, value);
}

std::int32_t TSCPI_DISPlayImpl::get_TOP()
{
    return Bound(EdgeTop);
}

void TSCPI_DISPlayImpl::put_TOP(std::int32_t value)
{
    SetBound(EdgeTop, value);
}

std::int32_t TSCPI_DISPlayImpl::get_WIDTh()
{
    return Bound(EdgeWidth);
}

void TSCPI_DISPlayImpl::put_WIDTh(std::int32_t value)
{
    SetBound(EdgeWidth, value);
}

std::int32_t TSCPI_DISPlayImpl::get_HEIGht()
{
    return Bound(EdgeHeight);
}

void TSCPI_DISPlayImpl::put_HEIGht(std::int32_t value)
{
    SetBound(EdgeHeight, value);
}

void TSCPI_DISPlayImpl::PRESet()
{
    if (ViewProperties)
        ViewProperties->ResetToDefaults();
    if (Host())
        Host()->SetDefaultBounds();
}

TAutoValue TSCPI_DISPlayImpl::get_POSition()
{
    auto a = std::make_shared<TAutoArray>();
    a->Element = TAutoType::I4;
    a->Count[0] = 4;
    for (int edge = EdgeLeft; edge <= EdgeHeight; ++edge)
        a->Integers.push_back(Bound(edge));
    return TAutoValue::Array(std::move(a));
}

// The first four elements of the first dimension are left, top, width and
// height. All four are converted before the window moves: an element that is
// no number, or does not fit 32 bits, leaves the window where it was.
void TSCPI_DISPlayImpl::put_POSition(const TAutoValue &value)
{
    if (value.Type() != TAutoType::Array)
        RaiseAutoError(220);
    const TAutoArray &a = value.AsArray();
    if (a.Count[0] < 4 || a.Size() < 4)
        RaiseAutoError(220);
    std::array<std::int32_t, 4> edges{};
    for (std::size_t i = 0; i < edges.size(); ++i)
        if (ToI4(a.At(i), edges[i]) != AutoResult::Ok)
            RaiseAutoError(220);
    for (int edge = EdgeLeft; edge <= EdgeHeight; ++edge)
        SetBound(edge, edges[static_cast<std::size_t>(edge)]);
}

// ---- DISPlay:UPDate ----

void TSCPI_DISPlay_UPDateImpl::IMMediate()
{
    for (int c = 0; Host() && c < Host()->ChannelCount(); ++c)
        Host()->InvalidatePlot(c);
}

// ---- DISPlay:COLor ----

TAutoValue TSCPI_DISPlay_COLorImpl::get_BACK()
{
    return LookColor(&TViewProperties::GetBackgroundColor);
}

// Stored as it is, without the change notification: the next repaint
// draws it.
void TSCPI_DISPlay_COLorImpl::put_BACK(const TAutoValue &value)
{
    const TColor color = ReadColor(value);
    if (ViewProperties)
        ViewProperties->BackgroundColor = color;
}

TAutoValue TSCPI_DISPlay_COLorImpl::get_GRATicule()
{
    return LookColor(&TViewProperties::GetGridColor);
}

void TSCPI_DISPlay_COLorImpl::put_GRATicule(const TAutoValue &value)
{
    const TColor color = ReadColor(value);
    if (ViewProperties)
        ViewProperties->SetGridColor(color);
}

void TSCPI_DISPlay_COLorImpl::RESet()
{
    if (ViewProperties)
        ViewProperties->ResetToDefaults();
}

// ---- DISPlay:COLor:TRACe (the colour index was checked against the
// eight colours of each table when the node was made) ----

TAutoValue TSCPI_DISPlay_COLor_TRACeImpl::get_DATA()
{
    return ViewProperties ? ColorValue(ViewProperties->GetMainColor(Index(0))) : ColorValue(0);
}

void TSCPI_DISPlay_COLor_TRACeImpl::put_DATA(const TAutoValue &value)
{
    const TColor color = ReadColor(value);
    if (ViewProperties)
        ViewProperties->SetMainColor(Index(0), color);
}

TAutoValue TSCPI_DISPlay_COLor_TRACeImpl::get_MEMory()
{
    return ViewProperties ? ColorValue(ViewProperties->GetAuxColor(Index(0))) : ColorValue(0);
}

void TSCPI_DISPlay_COLor_TRACeImpl::put_MEMory(const TAutoValue &value)
{
    const TColor color = ReadColor(value);
    if (ViewProperties)
        ViewProperties->SetAuxColor(Index(0), color);
}

// ---- DISPlay:ANNotation:FREQuency ----

bool TSCPI_DISPlay_ANNotation_FREQuencyImpl::get_STATe()
{
    return Host() && !Host()->DisableFrequencyLabel();
}

void TSCPI_DISPlay_ANNotation_FREQuencyImpl::put_STATe(bool value)
{
    if (Host())
        Host()->SetFrequencyLabelHidden(!value);
}

// ---- DISPlay:WINDow ----

void TSCPI_DISPlay_WINDowImpl::ACTivate()
{
    if (Host())
        Host()->SetActiveView(Channel());
}

std::int32_t TSCPI_DISPlay_WINDowImpl::get_SPLit()
{
    return Host() ? Host()->GetTraceLayout(Channel()) + 1 : 0;
}

void TSCPI_DISPlay_WINDowImpl::put_SPLit(std::int32_t value)
{
    // The window ignores a layout it has no panes for.
    if (Host() && value != std::numeric_limits<std::int32_t>::min())
        Host()->SetTraceLayout(Channel(), value - 1);
}

bool TSCPI_DISPlay_WINDowImpl::get_MAXimize()
{
    return Host() && Host()->GetSubViewMaximized(Channel());
}

void TSCPI_DISPlay_WINDowImpl::put_MAXimize(bool value)
{
    if (Host())
        Host()->SetSubViewMaximized(Channel(), value);
}

std::int32_t TSCPI_DISPlay_WINDow_Y_SCALeImpl::get_DIVisions()
{
    return Host() ? Host()->GetDivisions(Channel()) : 0;
}

void TSCPI_DISPlay_WINDow_Y_SCALeImpl::put_DIVisions(std::int32_t value)
{
    if (Host())
        Host()->SetDivisions(Channel(), value);
}

QString TSCPI_DISPlay_WINDow_TITLeImpl::get_DATA()
{
    return Host() ? QString::fromStdString(Host()->GetMeasCaption(Channel())) : QString();
}

void TSCPI_DISPlay_WINDow_TITLeImpl::put_DATA(const QString &value)
{
    if (Host())
        Host()->SetMeasCaption(Channel(), value.toStdString());
}

bool TSCPI_DISPlay_WINDow_TITLeImpl::get_STATe()
{
    return Host() && Host()->GetShowCaption(Channel());
}

void TSCPI_DISPlay_WINDow_TITLeImpl::put_STATe(bool value)
{
    if (Host())
        Host()->SetShowCaption(Channel(), value);
}

QString TSCPI_DISPlay_WINDow_ANNotation_MARKer_ALIGnImpl::get_TYPE()
{
    return QString::fromStdString(Host() ? Host()->GetMarkerAlignKeyword(Channel())
                                         : std::string("NONE"));
}

void TSCPI_DISPlay_WINDow_ANNotation_MARKer_ALIGnImpl::put_TYPE(const QString &value)
{
    RequireKeyword(value, "NONE|VERTical|HORizontal");
    if (Host())
        Host()->SetMarkerAlignKeyword(Channel(), value.toStdString());
}

bool TSCPI_DISPlay_WINDow_ANNotation_MARKer_SINGleImpl::get_STATe()
{
    return Host() && Host()->GetOneMeasurementMarkers(Channel());
}

void TSCPI_DISPlay_WINDow_ANNotation_MARKer_SINGleImpl::put_STATe(bool value)
{
    if (Host())
        Host()->SetOneMeasurementMarkers(Channel(), value);
}

// ---- DISPlay:WINDow:TRACe ----

bool TSCPI_DISPlay_WINDow_TRACeImpl::get_STATe()
{
    const int display = TraceAt(Channel(), Index(1)).TraceDisplay;
    return display == DisplayData || display == DisplayDataMemory;
}

void TSCPI_DISPlay_WINDow_TRACeImpl::put_STATe(bool value)
{
    TMeasurement &trace = TraceAt(Channel(), Index(1));
    trace.SetTraceDisplay(WithData(trace.TraceDisplay, value));
}

bool TSCPI_DISPlay_WINDow_TRACe_MEMoryImpl::get_STATe()
{
    const int display = TraceAt(Channel(), Index(1)).TraceDisplay;
    return display == DisplayMemory || display == DisplayDataMemory;
}

// Without a memory trace the trace refuses the memory settings itself.
void TSCPI_DISPlay_WINDow_TRACe_MEMoryImpl::put_STATe(bool value)
{
    TMeasurement &trace = TraceAt(Channel(), Index(1));
    trace.SetTraceDisplay(WithMemory(trace.TraceDisplay, value));
}

// Scale values cross in the trace's interface units (group delay in
// seconds, shown in nanoseconds).

void TSCPI_DISPlay_WINDow_TRACe_Y_SCALeImpl::AUTO()
{
    TraceAt(Channel(), Index(1)).AutoScale();
}

double TSCPI_DISPlay_WINDow_TRACe_Y_SCALeImpl::get_PDIVision()
{
    const TMeasurement &trace = TraceAt(Channel(), Index(1));
    return trace.DisplayToResponse(trace.GetScaleDivDisplay());
}

void TSCPI_DISPlay_WINDow_TRACe_Y_SCALeImpl::put_PDIVision(double value)
{
    TMeasurement &trace = TraceAt(Channel(), Index(1));
    trace.SetScaleDivDisplay(trace.ResponseToDisplay(value));
}

double TSCPI_DISPlay_WINDow_TRACe_Y_SCALeImpl::get_RLEVel()
{
    const TMeasurement &trace = TraceAt(Channel(), Index(1));
    return trace.DisplayToResponse(trace.GetRefValue());
}

void TSCPI_DISPlay_WINDow_TRACe_Y_SCALeImpl::put_RLEVel(double value)
{
    TMeasurement &trace = TraceAt(Channel(), Index(1));
    trace.SetRefValue(trace.ResponseToDisplay(value));
}

std::int32_t TSCPI_DISPlay_WINDow_TRACe_Y_SCALeImpl::get_RPOSition()
{
    return TraceAt(Channel(), Index(1)).GetRefPosition();
}

void TSCPI_DISPlay_WINDow_TRACe_Y_SCALeImpl::put_RPOSition(std::int32_t value)
{
    TraceAt(Channel(), Index(1)).SetRefPosition(value);
}

bool TSCPI_DISPlay_WINDow_TRACe_ANNotation_MARKerImpl::get_MEMory()
{
    return MarkersOf(*this).EnableMemoryValue;
}

void TSCPI_DISPlay_WINDow_TRACe_ANNotation_MARKerImpl::put_MEMory(bool value)
{
    MarkersOf(*this).SetEnableMemoryValue(value);
}

double TSCPI_DISPlay_WINDow_TRACe_ANNotation_MARKer_POSitionImpl::get_X()
{
    return MarkersOf(*this).XPosition;
}

void TSCPI_DISPlay_WINDow_TRACe_ANNotation_MARKer_POSitionImpl::put_X(double value)
{
    MarkersOf(*this).SetXPosition(value);
}

double TSCPI_DISPlay_WINDow_TRACe_ANNotation_MARKer_POSitionImpl::get_Y()
{
    return MarkersOf(*this).YPosition;
}

void TSCPI_DISPlay_WINDow_TRACe_ANNotation_MARKer_POSitionImpl::put_Y(double value)
{
    MarkersOf(*this).SetYPosition(value);
}
