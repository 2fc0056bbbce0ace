// The host adapter's display part: the main window's layouts, bounds and
// plot area, and the display settings of its channel windows.

#include "RemoteControl.h"

#include "Exceptions.h"
#include "FastIni.h"
#include "Main.h"
#include "RangeViewFrame.h"
#include "ScpiErrors.h"

int TMainScpiHost::GetChannelLayout() const
{
    return F.GetChannelLayout();
}

void TMainScpiHost::SetChannelLayout(int layout)
{
    F.SetChannelLayout(layout);
}

bool TMainScpiHost::IsViewMaximized() const
{
    return F.IsViewMaximized();
}

void TMainScpiHost::SetViewMaximized(bool flag)
{
    F.SetViewMaximized(flag);
}

bool TMainScpiHost::DisableFrequencyLabel() const
{
    return F.DisableFrequencyLabel();
}

void TMainScpiHost::SetFrequencyLabelHidden(bool flag)
{
    F.SetFrequencyLabelHidden(flag);
}

void TMainScpiHost::SetDefaultBounds()
{
    F.SetDefaultBounds();
}

// These are the bounds of the client area without the window manager's frame, unlike
// GetWindowBound: with a left border of 8 and the frame at 100, Left is 108 here and edge 0
// answers 100 there.
TScpiHost::TBounds TMainScpiHost::GetBounds() const
{
    const QRect r = F.geometry();
    return {r.left(), r.top(), r.width(), r.height()};
}

void TMainScpiHost::SetBounds(const TBounds &bounds)
{
    // setGeometry also takes the client area, so bounds read with GetBounds can be given back
    // unchanged without the window creeping by its border.
    F.setGeometry(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
}

std::string TMainScpiHost::GetWindowStateText() const
{
    return F.GetWindowStateText().toStdString();
}

void TMainScpiHost::SetWindowStateText(const std::string &text)
{
    F.SetWindowStateText(QString::fromStdString(text));
}

// False means there is no graph area, and width and height then keep what the caller had in them.
bool TMainScpiHost::GetPlotAreaSize(int &width, int &height) const
{
    const QWidget *area = F.GraphArea();
    if (!area)
        return false;
    width = area->width();
    height = area->height();
    return true;
}

// The main window exists as long as this host is used, so there is no failing case and the result
// is true.
bool TMainScpiHost::GetClientSize(int &width, int &height) const
{
    width = F.width();
    height = F.height();
    return true;
}

void TMainScpiHost::SetClientSize(int width, int height)
{
    // Sizes the client area: 800 by 600 gives a frame larger than that by the borders, whereas
    // SetWindowBound takes the borders off first.
    F.resize(width, height);
}

// Copies the settings at the moment of the call; later changes in the window do not reach the
// copy. On false the structure is untouched.
bool TMainScpiHost::GetViewDisplay(int channel, TViewDisplay &view) const
{
    const TRangeView *v = ViewOf(channel);
    if (!v)
        return false;
    view.TraceLayout = v->TraceLayout;
    view.SubViewMaximized = v->SubViewMaximized;
    view.Divisions = v->Divisions();
    view.Caption = v->MeasCaption.toStdString();
    view.ShowCaption = v->ShowCaption;
    view.MarkerAlign = v->GetMarkerAlignKeyword().toStdString();
    view.OneMeasurementMarkers = v->OneMeasurementMarkers;
    return true;
}

// Like the other channel setters here, does nothing and reports nothing when the channel has no
// window; GetViewDisplay answers false for such a channel.
void TMainScpiHost::SetTraceLayout(int channel, int layout)
{
    if (TRangeView *v = ViewOf(channel))
        v->SetTraceLayout(layout);
}

void TMainScpiHost::SetSubViewMaximized(int channel, bool on)
{
    if (TRangeView *v = ViewOf(channel))
        v->SetSubViewMaximized(on);
}

void TMainScpiHost::SetDivisions(int channel, int n)
{
    if (TRangeView *v = ViewOf(channel))
        v->SetDivisions(n);
}

void TMainScpiHost::SetMeasCaption(int channel, const std::string &text)
{
    // A title is stored and answered on one line: one with a line end, or
    // any other control character but the tab, is refused as it is given.
    const QString title = QString::fromStdString(text);
    // Checked before the window is looked up, so an illegal title raises the error even for a
    // channel without a window, while a good title for such a channel is dropped silently.
    if (!IsOneLineText(title))
        throw EAbort(
            QStringLiteral("Illegal parameter value;a title that holds a control character"),
            ScpiCode::IllegalParameterValue);
    if (TRangeView *v = ViewOf(channel))
        v->SetMeasCaption(title);
}

void TMainScpiHost::SetShowCaption(int channel, bool on)
{
    if (TRangeView *v = ViewOf(channel))
        v->SetShowCaption(on);
}

void TMainScpiHost::SetMarkerAlignKeyword(int channel, const std::string &text)
{
    if (TRangeView *v = ViewOf(channel))
        v->SetMarkerAlignKeyword(QString::fromStdString(text));
}

void TMainScpiHost::SetOneMeasurementMarkers(int channel, bool on)
{
    if (TRangeView *v = ViewOf(channel))
        v->SetOneMeasurementMarkers(on);
}

void TMainScpiHost::InvalidatePlot(int channel)
{
    if (TRangeView *v = ViewOf(channel))
        v->InvalidatePlot();
}
