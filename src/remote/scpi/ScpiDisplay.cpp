// The DISPlay and HCOPy commands: the layout of the channel windows and of
// the traces inside a window, a trace's vertical scale and what it shows,
// titles, marker read-out placement, fail signs, colours and the colour
// scheme, display updating, the plot area's size and printing.
//
// The main window and its channel windows are reached through the host;
// traces and marker lists directly; colours through the look settings.

#include "ScpiHandlers.h"

#include "Colors.h"
#include "Exceptions.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "ViewPropertiesDM.h"

#include <algorithm>
#include <climits>
#include <cmath>

using namespace ScpiHandlers;

namespace
{

using TH = TScpiHandler;

// Hands out the global look settings by reference, so that handlers can chain calls without
// testing the pointer themselves. While the settings do not exist it throws the execution error,
// which abandons the rest of the command. The setters read their parameter before calling this, so
// a bad parameter is dealt with first.
TViewProperties &Look()
{
    if (!ViewProperties)
        throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
    return *ViewProperties;
}

// The channel window's display settings; the execution error where the
// host has no window.
TScpiHost::TViewDisplay ViewOf(const TDeviceFunctions &c)
{
    TScpiHost::TViewDisplay view;
    if (!c.Host().GetViewDisplay(c.Channel(), view))
        throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
    return view;
}

// A number list of exactly count values, each a whole number of the int
// range after truncation toward zero; 220 otherwise, with nothing changed.
bool ReadIntList(TDeviceFunctions &c, const ScpiParam &p, std::size_t count,
                 std::vector<int> &values)
{
    std::vector<double> list;
    // When the list itself cannot be read, no error is reported from here; the 220 below covers
    // only a wrong count or a value outside the int range.
    if (!c.ReadRealList(p, list))
        return false;
    values.clear();
    if (list.size() == count) {
        for (double v : list) {
            // The limits lie one beyond the int range because the fraction is cut off afterwards:
            // 2147483647.9 passes and becomes 2147483647, while 2147483648 is refused. The test
            // must come before the cast, since converting a NaN or an out-of-range double to int
            // is undefined.
            if (!std::isfinite(v) || v <= double(INT_MIN) - 1.0 || v >= double(INT_MAX) + 1.0)
                break;
            values.push_back(static_cast<int>(std::trunc(v)));
        }
    }
    // One test catches both failures. A wrong count leaves the vector empty, and a bad number ends
    // the loop early: "1,NaN,3" leaves a single value where 3 are wanted. After false the vector
    // may therefore be partly filled and must not be used.
    if (values.size() != count) {
        c.ReportError(ScpiCode::ParameterError);
        return false;
    }
    return true;
}

// Reads red, green and blue as three whole numbers. Each is reduced to its low 8 bits instead of
// being refused, so 300 becomes 44 and -1 becomes 255. On failure the caller's colour is left
// untouched.
bool ReadColor(TDeviceFunctions &c, const ScpiParam &p, TColor &color)
{
    std::vector<int> rgb;
    if (!ReadIntList(c, p, 3, rgb))
        return false;
    color = MakeColor(static_cast<std::uint8_t>(rgb[0] & 0xFF), static_cast<std::uint8_t>(rgb[1] & 0xFF),
                      static_cast<std::uint8_t>(rgb[2] & 0xFF));
    return true;
}

// Converts the colour with ColorToRGB before splitting it, then sends red, green and blue in the
// order in which ReadColor takes them, so an answer can be sent back as a setting.
void AnswerColor(TDeviceFunctions &c, TColor color)
{
    const TColor rgb = ColorToRGB(color);
    c.AppendByteList({static_cast<std::uint8_t>(ColorRed(rgb)),
                      static_cast<std::uint8_t>(ColorGreen(rgb)),
                      static_cast<std::uint8_t>(ColorBlue(rgb))});
}

// The colour commands' trace number: checked against the connection's
// current channel (which may have gone since it was selected), then used
// as the colour index of the look settings.
bool SelectColorIndex(TDeviceFunctions &c, const TScpiCommand &command, int &index)
{
    if (c.Channel() < 0 || c.Channel() >= c.Host().ChannelCount()) {
        c.ReportError(ScpiCode::InvalidChannel);
        return false;
    }
    // SelectTrace returns zero on success and otherwise the error code, which is passed on
    // unchanged.
    if (const int code = c.SelectTrace(command.Suffixes[0])) {
        c.ReportError(code);
        return false;
    }
    // The wire number counts from 1 and the colour index from 0, within 0..7: trace 1 uses index 0
    // and trace 8 index 7. Any higher trace number that got through the selection shares index 7.
    index = std::clamp(static_cast<int>(command.Suffixes[0]) - 1, 0, 7);
    return true;
}

// The new display value of a trace showing d when one of its two parts is
// switched: the other part's state is kept.
int SwitchedDisplay(int d, bool memorySwitch, bool on)
{
    // Memory is being switched, so only the data part of the old value matters. From DisplayData,
    // on gives DisplayDataMemory and off gives DisplayData again; with no data shown the result is
    // DisplayMemory or DisplayOff.
    if (memorySwitch) {
        const bool data = d == DisplayData || d == DisplayDataMemory;
        if (data)
            return on ? DisplayDataMemory : DisplayData;
        return on ? DisplayMemory : DisplayOff;
    }
    // The mirror case: data is being switched and memory is kept. Switching data off in
    // DisplayDataMemory leaves DisplayMemory, not DisplayOff.
    const bool memory = d == DisplayMemory || d == DisplayDataMemory;
    if (memory)
        return on ? DisplayDataMemory : DisplayMemory;
    return on ? DisplayData : DisplayOff;
}

// The active trace of the active channel window; null when there is none.
TMeasurement *ActiveMeasurement(const TScpiHost &host)
{
    const int channel = host.ActiveChannel();
    TMeasureList *list = host.GetMeasureList(channel);
    // The empty list has to be ruled out before the clamp below, whose upper bound would otherwise
    // be -1, under its lower bound of 0.
    if (!list || list->Count() == 0)
        return nullptr;
    // An active trace number beyond the list falls back to the last trace: number 5 in a list of 3
    // gives index 2.
    const int trace = std::clamp(host.ActiveTrace(channel), 0, list->Count() - 1);
    return list->GetItem(trace);
}

QString PrefixWord(const char *const *words, int count, int index)
{
    return ChoiceKeyword(words, count, index);
}

// These words are picked by position from the index of a choice parameter, so their order must
// agree with the choices that the index was read from.
constexpr const char *ImageWords[] = {"NORM", "INV"};
constexpr const char *PaintWords[] = {"COL", "GRAY", "BW"};
constexpr const char *AlignWords[] = {"NONE", "VERT", "HOR"};

} // namespace

// Carries out one display or hard copy command, chosen by h. The small lambdas fix the usual
// order: read the parameter, select the channel, make sure its window exists, then act. A step
// that returns false ends the command with nothing changed in the display, and a missing window or
// missing look settings end it by the exception from ViewOf or Look.
void RunDisplay(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row,
                const TScpiCommand &command)
{
    // Bound for queries as well, although they do not read it, so Params must have an element 0
    // whatever the command.
    const ScpiParam &p0 = command.Params[0];
    TScpiHost &host = c.Host();
    auto select = [&] { return c.SelectSuffixes(row, command.Suffixes); };
    // This helper and the two after it call apply only when the parameter was read successfully,
    // so the code inside a handler's lambda can rely on a valid value.
    auto boolean = [&](auto apply) {
        bool on = false;
        if (ReadBool(c, p0, on))
            apply(on);
    };
    auto unsignedValue = [&](auto apply) {
        std::uint32_t n = 0;
        if (ReadUnsigned(c, p0, n))
            apply(n);
    };
    auto choice = [&](auto apply) {
        int index = 0;
        if (ReadChoice(c, p0, index))
            apply(index);
    };
    // A channel window setter: parameter, channel, then the window.
    auto windowBool = [&](void (TScpiHost::*set)(int, bool)) {
        boolean([&](bool on) {
            if (select()) {
                // The settings returned here are dropped. The call is made for its exception,
                // which keeps the setter from being reached for a channel without a window. The
                // other window setters below do the same.
                ViewOf(c);
                (host.*set)(c.Channel(), on);
            }
        });
    };
    // The query counterpart: the settings are fetched anew for each answer. ViewOf asks for the
    // connection's current channel, so the selection has to come before it.
    auto window = [&](auto answer) {
        if (select())
            answer(ViewOf(c));
    };
    const TTraceCommand trace(c, row, command);
    // Used by the plot refresh only, which covers four channel windows at most.
    const int n = std::min(c.Host().ChannelCount(), 4);

    switch (h) {
    // ---- windows and layout ----
    case TH::Split:
        unsignedValue([&](std::uint32_t v) {
            // The wire value is one higher than the host's layout number, so 1 is sent on as 0.
            // Values above 7 are cut to 7 and give layout 6. Cutting before the cast also keeps a
            // huge unsigned value from turning negative.
            host.SetChannelLayout(static_cast<int>(std::min<std::uint32_t>(v, 7)) - 1);
        });
        break;
    case TH::SplitQ:
        c.AppendUnsigned(static_cast<std::uint32_t>(host.GetChannelLayout() + 1));
        break;
    case TH::Activate:
        if (select())
            host.SetActiveView(c.Channel());
        break;
    case TH::Maximize:
        // Works on the host as a whole, with no channel selection, unlike WinMaximize, which acts
        // inside the window of the selected channel.
        boolean([&](bool on) { host.SetViewMaximized(on); });
        break;
    case TH::MaximizeQ:
        c.AppendBool(host.IsViewMaximized());
        break;
    case TH::WinSplit:
        unsignedValue([&](std::uint32_t v) {
            if (select()) {
                ViewOf(c);
                // Same offset as for the channel layout, with a limit of 64: a value of 100 is
                // stored as trace layout 63, and the query adds the one back.
                host.SetTraceLayout(c.Channel(), static_cast<int>(std::min<std::uint32_t>(v, 64)) - 1);
            }
        });
        break;
    case TH::WinSplitQ:
        window([&](const TScpiHost::TViewDisplay &v) {
            c.AppendUnsigned(static_cast<std::uint32_t>(v.TraceLayout + 1));
        });
        break;
    case TH::WinMaximize:
        windowBool(&TScpiHost::SetSubViewMaximized);
        break;
    case TH::WinMaximizeQ:
        window([&](const TScpiHost::TViewDisplay &v) { c.AppendBool(v.SubViewMaximized); });
        break;
    case TH::Divisions:
        unsignedValue([&](std::uint32_t v) {
            if (select()) {
                ViewOf(c);
                // Divisions go out without an offset; values above 1000 are cut to 1000 and not
                // reported.
                host.SetDivisions(c.Channel(), static_cast<int>(std::min<std::uint32_t>(v, 1000)));
            }
        });
        break;
    case TH::DivisionsQ:
        window([&](const TScpiHost::TViewDisplay &v) { c.AppendInt(v.Divisions); });
        break;
    case TH::XSpacing:
        // Only the parameter and the channel are checked here. No spacing is kept, which is why
        // the query below answers with a fixed word.
        choice([&](int) { select(); });
        break;
    case TH::XSpacingQ:
        if (select())
            c.AppendText("LINear");
        break;
    case TH::Title: {
        std::string text;
        // The string is read first, so an unreadable title never gets as far as selecting the
        // channel.
        if (c.ReadString(p0, text) && select()) {
            ViewOf(c);
            host.SetMeasCaption(c.Channel(), text);
        }
        break;
    }
    case TH::TitleQ:
        window([&](const TScpiHost::TViewDisplay &v) { c.AppendString(v.Caption); });
        break;
    case TH::TitleState:
        windowBool(&TScpiHost::SetShowCaption);
        break;
    case TH::TitleStateQ:
        window([&](const TScpiHost::TViewDisplay &v) { c.AppendBool(v.ShowCaption); });
        break;

    // ---- trace scale and display ----
    case TH::AutoScale:
        // Query carries an action here and not an answer: it hands the addressed trace to the
        // lambda. The reference position and marker position setters use it in the same way, after
        // reading their parameter themselves.
        trace.Query([](TMeasurement &t) { t.AutoScale(); });
        break;
    case TH::ScaleDiv:
        // The number arrives in response units and is kept in display units. The setter and its
        // query must use the opposite conversions, ResponseToDisplay here and DisplayToResponse
        // there, or a value would not read back as it was sent. The reference level follows the
        // same rule.
        trace.Number([](TMeasurement &t, double v) { t.SetScaleDivDisplay(t.ResponseToDisplay(v)); });
        break;
    case TH::ScaleDivQ:
        trace.Query([&](TMeasurement &t) { c.AppendReal(t.DisplayToResponse(t.GetScaleDivDisplay())); });
        break;
    case TH::RefLevel:
        trace.Number([](TMeasurement &t, double v) { t.SetRefValue(t.ResponseToDisplay(v)); });
        break;
    case TH::RefLevelQ:
        trace.Query([&](TMeasurement &t) { c.AppendReal(t.DisplayToResponse(t.GetRefValue())); });
        break;
    case TH::RefPosition:
        unsignedValue([&](std::uint32_t v) {
            trace.Query([&](TMeasurement &t) {
                // The limit of 1000 is applied while the value is still unsigned, so the cast to
                // int cannot overflow.
                t.SetRefPosition(static_cast<int>(std::min<std::uint32_t>(v, 1000)));
            });
        });
        break;
    case TH::RefPositionQ:
        trace.Query([&](TMeasurement &t) { c.AppendInt(t.GetRefPosition()); });
        break;
    case TH::DataShown:
    case TH::MemoryShown:
        trace.Bool([&](TMeasurement &t, bool on) {
            // The current TraceDisplay is passed in so that the part not named by the command
            // survives. If the trace shows memory only, switching data on gives DisplayDataMemory.
            t.SetTraceDisplay(SwitchedDisplay(t.TraceDisplay, h == TH::MemoryShown, on));
        });
        break;
    case TH::DataShownQ:
        trace.Query([&](TMeasurement &t) {
            // The combined value counts as showing data, and for the memory query also as showing
            // memory, so both queries can answer true for the same trace.
            c.AppendBool(t.TraceDisplay == DisplayData || t.TraceDisplay == DisplayDataMemory);
        });
        break;
    case TH::MemoryShownQ:
        trace.Query([&](TMeasurement &t) {
            c.AppendBool(t.TraceDisplay == DisplayMemory || t.TraceDisplay == DisplayDataMemory);
        });
        break;

    // ---- marker read-out ----
    case TH::MarkerPosX:
    case TH::MarkerPosY: {
        double v = 0;
        if (ReadPlainReal(c, p0, v))
            trace.Query([&](TMeasurement &t) {
                // A trace without a marker list ignores the position and reports no error; the
                // query then answers 0.0, so it still sends a number.
                if (!t.Markers)
                    return;
                if (h == TH::MarkerPosX)
                    t.Markers->SetXPosition(v);
                else
                    t.Markers->SetYPosition(v);
            });
        break;
    }
    case TH::MarkerPosXQ:
    case TH::MarkerPosYQ:
        trace.Query([&](TMeasurement &t) {
            c.AppendReal(!t.Markers ? 0.0
                         : h == TH::MarkerPosXQ ? t.Markers->XPosition
                                                : t.Markers->YPosition);
        });
        break;
    case TH::MarkerMemory:
        trace.Bool([](TMeasurement &t, bool on) {
            if (t.Markers)
                t.Markers->SetEnableMemoryValue(on);
        });
        break;
    case TH::MarkerMemoryQ:
        // The null test comes first in the condition, so a trace without a marker list answers
        // false.
        trace.Query([&](TMeasurement &t) { c.AppendBool(t.Markers && t.Markers->EnableMemoryValue); });
        break;
    case TH::MarkerAlign:
        choice([&](int index) {
            if (select()) {
                ViewOf(c);
                // The host takes the keyword and not the index: index 1 selects VERT from the
                // table.
                host.SetMarkerAlignKeyword(c.Channel(), ChoiceKeyword(AlignWords, 3, index).toStdString());
            }
        });
        break;
    case TH::MarkerAlignQ:
        window([&](const TScpiHost::TViewDisplay &v) { c.AppendString(v.MarkerAlign); });
        break;
    case TH::MarkerSingle:
        windowBool(&TScpiHost::SetOneMeasurementMarkers);
        break;
    case TH::MarkerSingleQ:
        window([&](const TScpiHost::TViewDisplay &v) { c.AppendBool(v.OneMeasurementMarkers); });
        break;

    // ---- the display as a whole ----
    case TH::DispEnable:
        boolean([&](bool on) { Look().SetEnableUpdate(on); });
        break;
    case TH::DispEnableQ:
        c.AppendBool(Look().IsUpdateEnabled());
        break;
    case TH::DispUpdate:
        for (int k = 0; k < n; ++k)
            host.InvalidatePlot(k);
        break;
    case TH::FailSign:
        boolean([&](bool on) {
            // Goes through all four channel slots, not just the n in use, and skips those without
            // a trace list. Every trace found gets both the ordinary and the ripple fail sign set
            // to the same value.
            for (int k = 0; k < 4; ++k) {
                TMeasureList *list = host.GetMeasureList(k);
                if (!list)
                    continue;
                for (int t = 0; t < list->Count(); ++t) {
                    list->GetItem(t)->SetShowFailSign(on);
                    list->GetItem(t)->SetShowRippleFailSign(on);
                }
            }
        });
        break;
    case TH::FailSignQ: {
        // The setter gives all the traces it reaches one value, so the active trace of the active
        // channel answers for them. With no such trace there is nothing to read and the command
        // ends in the execution error.
        const TMeasurement *t = ActiveMeasurement(host);
        if (!t)
            throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
        c.AppendBool(t->ShowFailSign);
        break;
    }
    case TH::DispImage:
        choice([&](int index) { Look().SetColorSchemeByName(PrefixWord(ImageWords, 2, index)); });
        break;
    case TH::DispImageQ:
        AnswerText(c, Look().GetColorSchemeName());
        break;

    // ---- colours ----
    case TH::ColorBack: {
        TColor color = 0;
        if (ReadColor(c, p0, color))
            Look().BackgroundColor = color;
        break;
    }
    case TH::ColorBackQ:
        AnswerColor(c, Look().GetBackgroundColor());
        break;
    case TH::ColorGrid: {
        TColor color = 0;
        if (ReadColor(c, p0, color))
            Look().SetGridColor(color);
        break;
    }
    case TH::ColorGridQ:
        AnswerColor(c, Look().GetGridColor());
        break;
    case TH::ColorData:
    case TH::ColorMemory: {
        TColor color = 0;
        int index = 0;
        // The colour is read before the trace is selected, so a malformed colour list leaves the
        // selection alone. The same index then addresses the main colour for data or the auxiliary
        // colour for memory.
        if (ReadColor(c, p0, color) && SelectColorIndex(c, command, index)) {
            if (h == TH::ColorData)
                Look().SetMainColor(index, color);
            else
                Look().SetAuxColor(index, color);
        }
        break;
    }
    case TH::ColorDataQ:
    case TH::ColorMemoryQ: {
        int index = 0;
        if (SelectColorIndex(c, command, index))
            AnswerColor(c, h == TH::ColorDataQ ? Look().GetMainColor(index)
                                                : Look().GetAuxColor(index));
        break;
    }
    case TH::ColorReset:
        Look().ResetToDefaults();
        break;

    // ---- hard copy ----
    case TH::Print:
        host.PrintScreen();
        break;
    case TH::PrintAbort:
        break;
    case TH::PrintDate:
        boolean([&](bool on) { host.SetPrintTime(on); });
        break;
    case TH::PrintDateQ:
        c.AppendBool(host.GetPrintTime());
        break;
    case TH::PrintImage:
        // The table is indexed directly here, without the count that ChoiceKeyword is given, so
        // the clamp is what keeps the index within its two words. PrintColor does likewise with
        // three.
        choice([&](int index) { host.SetPrintImage(ImageWords[std::clamp(index, 0, 1)]); });
        break;
    case TH::PrintImageQ:
        c.AppendString(host.GetPrintImage());
        break;
    case TH::PrintColor:
        choice([&](int index) { host.SetPrintColor(PaintWords[std::clamp(index, 0, 2)]); });
        break;
    case TH::PrintColorQ:
        c.AppendString(host.GetPrintColor());
        break;
    case TH::PrintRect: {
        std::vector<int> size;
        if (!ReadIntList(c, p0, 2, size))
            break;
        // Width and height must each lie in 1..16384. The check comes before the window is
        // touched, so a refused size changes nothing.
        if (size[0] < 1 || size[0] > 16384 || size[1] < 1 || size[1] > 16384) {
            c.ReportError(ScpiCode::DataOutOfRange);
            break;
        }
        int plotWidth = 0, plotHeight = 0, clientWidth = 0, clientHeight = 0;
        if (!host.GetPlotAreaSize(plotWidth, plotHeight) ||
            !host.GetClientSize(clientWidth, clientHeight))
            throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
        // With the print time switched on, a date line takes part of the requested height. Its
        // height follows from the button height: 24 gives 24 / 2 - 2 = 10.
        const int dateLine = host.GetPrintTime() ? Look().ButtonHeight / 2 - 2 : 0;
        // The client area keeps its margins around the plot. With a client of 1000 x 700, a plot
        // of 900 x 600, a request for 800 x 500 and a date line of 10, the client becomes 900 x
        // 590. That leaves 800 x 490 for the plot, and the date line makes up the 500.
        host.SetClientSize(clientWidth - plotWidth + size[0],
                           clientHeight - plotHeight + size[1] - dateLine);
        break;
    }
    case TH::PrintRectQ: {
        int plotWidth = 0, plotHeight = 0;
        if (!host.GetPlotAreaSize(plotWidth, plotHeight))
            throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
        // Adds back the date line that the setter took off, so a plot 490 high with a line of 10
        // answers 500. Both places must compute the line alike.
        const int dateLine = host.GetPrintTime() ? Look().ButtonHeight / 2 - 2 : 0;
        c.AppendString(std::to_string(plotWidth) + "," + std::to_string(plotHeight + dateLine));
        break;
    }
    default:
        c.ReportError(ScpiCode::Execution);
        break;
    }
}
