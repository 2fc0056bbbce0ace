// The DISPlay and HCOPy commands: layouts and window settings read back
// through the host, a trace's scale and data/memory switches, colours with
// the colour scheme, fail signs, print options and the plot-area size.

#include "Colors.h"
#include "Formats.h"
#include "TraceHost.h"
#include "ViewPropertiesDM.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// A trace host with a main window's display state: layouts and window
// settings kept as the main window keeps them (clamped), a plot area
// that follows the client size.
class TDisplayHost : public TTraceHost
{
public:
    TDisplayHost() : TTraceHost(11)
    {
        // The global pointer refers to this host's own Look, so only one such host can be in use
        // at a time.
        ViewProperties = &Look;
        Views.resize(4);
    }
    // Clears the global before Look is destroyed, so that it does not dangle.
    ~TDisplayHost() override { ViewProperties = nullptr; }
    // A copy's destructor would clear the global ViewProperties while the first host still needs
    // it.
    TDisplayHost(const TDisplayHost &) = delete;
    TDisplayHost &operator=(const TDisplayHost &) = delete;

    // Every window the main window has, shown or not.
    TMeasureList *GetMeasureList(int channel) const override
    {
        // A channel past the end of Lists gives null, so a test can remove a channel by shortening
        // Lists.
        return channel < static_cast<int>(Lists.size()) ? Lists[static_cast<std::size_t>(channel)] : nullptr;
    }
    int GetChannelLayout() const override { return Layout; }
    // Layouts count from 0 here and from 1 in the commands: DISP:SPL 9 arrives as 8, is clamped to
    // 5 and reads back as 6, while DISP:SPL 0 arrives as -1 and reads back as 1.
    void SetChannelLayout(int layout) override { Layout = std::clamp(layout, 0, 5); }
    bool IsViewMaximized() const override { return Maximized; }
    void SetViewMaximized(bool flag) override { Maximized = flag; }
    void SetActiveView(int channel) override { ActiveSet = channel; }
    bool GetViewDisplay(int channel, TViewDisplay &view) const override
    {
        view = Views.at(static_cast<std::size_t>(channel));
        return true;
    }
    void SetTraceLayout(int channel, int layout) override { V(channel).TraceLayout = std::max(layout, 0); }
    void SetSubViewMaximized(int channel, bool on) override { V(channel).SubViewMaximized = on; }
    // Clearing the lowest bit makes the number even before the clamp: 13 becomes 12, and 99
    // becomes 98 and then 20. Both limits are even, so the result stays even.
    void SetDivisions(int channel, int n) override { V(channel).Divisions = std::clamp(n & ~1, 4, 20); }
    void SetMeasCaption(int channel, const std::string &text) override { V(channel).Caption = text; }
    void SetShowCaption(int channel, bool on) override { V(channel).ShowCaption = on; }
    void SetMarkerAlignKeyword(int channel, const std::string &text) override
    {
        // Only the first letters count, four for VERT and three for HOR; any other text gives
        // NONE.
        V(channel).MarkerAlign = text.substr(0, 4) == "VERT" ? "VERT" : text.substr(0, 3) == "HOR" ? "HOR" : "NONE";
    }
    void SetOneMeasurementMarkers(int channel, bool on) override { V(channel).OneMeasurementMarkers = on; }
    void InvalidatePlot(int channel) override { Repainted.push_back(channel); }
    bool GetPrintTime() const override { return PrintTime; }
    void SetPrintTime(bool on) override { PrintTime = on; }
    bool GetPlotAreaSize(int &width, int &height) const override
    {
        // Fixed margins stand for the frame around the plot: a client area of 900 by 700 leaves a
        // plot of 800 by 620. The size test works back from these numbers.
        width = ClientWidth - 100;
        height = ClientHeight - 80;
        return true;
    }
    bool GetClientSize(int &width, int &height) const override
    {
        width = ClientWidth;
        height = ClientHeight;
        return true;
    }
    void SetClientSize(int width, int height) override
    {
        ClientWidth = width;
        ClientHeight = height;
    }

    TViewDisplay &V(int channel) { return Views.at(static_cast<std::size_t>(channel)); }

    TViewProperties Look{false};
    int Layout = 0;
    bool Maximized = false;
    int ActiveSet = -1;
    std::vector<TViewDisplay> Views;
    // The channels in the order their plots were invalidated, repeats included.
    std::vector<int> Repainted;
    bool PrintTime = false;
    int ClientWidth = 900;
    int ClientHeight = 700;
};

// The error queue expected after one refusal. Comparing whole lists also catches a second,
// unexpected error.
std::vector<std::string> Error(const char *text)
{
    return {text};
}

} // namespace

TEST(DisplayCommands, WindowSettingsReadBack)
{
    TDisplayHost host;
    TScpiSession s(host);
    // Each row is a command, a query and its answer. The rows share one host, so settings add up:
    // HCOP:ABOR has nothing of its own to read back, and its row asks for the title switch that an
    // earlier row turned on.
    const TReadBack cases[] = {
        {"DISP:SPL 3", "DISP:SPL?", "3\n"},
        {"DISP:SPL 9", "DISP:SPL?", "6\n"},
        {"DISP:SPL 0", "DISP:SPL?", "1\n"},
        {"DISP:MAX ON", "DISP:MAX?", "1\n"},
        {"DISP:WIND2:SPL 3", "DISP:WIND2:SPL?", "3\n"},
        {"DISP:WIND1:MAX ON", "DISP:WIND1:MAX?", "1\n"},
        {"DISP:WIND1:Y:DIV 13", "DISP:WIND1:Y:DIV?", "12\n"},
        {"DISP:WIND1:Y:DIV 99", "DISP:WIND1:Y:DIV?", "20\n"},
        {"DISP:WIND1:X:SPAC OBAS", "DISP:WIND1:X:SPAC?", "LINear\n"},
        {"DISP:WIND1:TITL:DATA \"Filter A\"", "DISP:WIND1:TITL:DATA?", "Filter A\n"},
        {"DISP:WIND1:TITL ON", "DISP:WIND1:TITL?", "1\n"},
        {"DISP:WIND2:ANN:MARK:ALIG VERT", "DISP:WIND2:ANN:MARK:ALIG?", "VERT\n"},
        {"DISP:WIND2:ANN:MARK:SING ON", "DISP:WIND2:ANN:MARK:SING?", "1\n"},
        {"HCOP:DATE:STAM ON", "HCOP:DATE:STAM?", "1\n"},
        {"HCOP:ABOR", "DISP:WIND1:TITL?", "1\n"},
    };
    ExpectReadBack(s, cases);
    s.Send("DISP:WIND2:ACT");
    EXPECT_EQ(host.ActiveSet, 1);
    s.Send("DISP:UPD");
    // DISP:UPD names no window and repaints the plots of both channels.
    EXPECT_EQ(host.Repainted, (std::vector<int>{0, 1}));

    // Channels beyond those in use, parameters that cannot be read.
    const std::pair<const char *, const char *> refused[] = {
        {"DISP:WIND3:ACT", "201,\"Invalid channel index\""},
        {"DISP:WIND3:TITL:DATA?", "201,\"Invalid channel index\""},
        {"DISP:WIND1:TRAC2:Y:PDIV 1", "202,\"Invalid trace index\""},
        {"DISP:WIND2:TITL:DATA?", "403,\"Query ignored\""},
    };
    // Window 2 exists but its caption was never set; an empty text is no answer, hence 403 and not
    // an index error.
    for (const auto &[command, error] : refused) {
        s.Send(command);
        EXPECT_EQ(s.Errors(), Error(error)) << command;
    }
}

TEST(DisplayCommands, TraceScaleInRemoteUnits)
{
    TDisplayHost host;
    TScpiSession s(host);
    TMeasurement &t = host.Trace();
    s.Send("CALC1:FORM GDEL");
    s.Send("DISP:WIND1:TRAC1:Y:PDIV 1E-9");
    // The command's value and the displayed one differ by a factor of 1e9 in this format: 1E-9
    // sent is 1.0 on the display, and the query converts it back.
    EXPECT_DOUBLE_EQ(t.GetScaleDivDisplay(), 1.0);
    EXPECT_EQ(s.Send("DISP:WIND1:TRAC1:Y:PDIV?"), ScpiReal(1e-9) + "\n");
    // The format changes first in the same message, so MAX means the limit of the new format. The
    // colon after the semicolon starts again from the root of the command tree.
    s.Send("CALC1:FORM MLOG;:DISP:WIND1:TRAC1:Y:RLEV MAX");
    EXPECT_DOUBLE_EQ(t.GetRefValue(), t.GetRefValueMax());
    // Without a leading colon RPOS stays at the level of RLEV, under the same window and trace.
    s.Send("DISP:WIND1:TRAC1:Y:RLEV -12.5;RPOS 3");
    EXPECT_EQ(s.Send("DISP:WIND1:TRAC1:Y:RLEV?;RPOS?"), ScpiReal(-12.5) + ";3\n");
    EXPECT_EQ(s.Errors(), NoErrors);
}

TEST(DisplayCommands, DataAndMemorySwitches)
{
    TDisplayHost host;
    TScpiSession s(host);
    TMeasurement &t = host.Trace();
    // Without a memory trace the memory cannot be shown.
    s.Send("DISP:WIND1:TRAC1:MEM ON");
    EXPECT_EQ(t.TraceDisplay, DisplayData);
    // Gives the trace a memory, so that the MEM ON refused above takes effect in the first step
    // below.
    s.Send("CALC1:MATH:MEM");
    struct TStep {
        const char *Command;
        int Display;
        const char *Answer; // data shown; memory shown
    };
    // The steps build on each other, starting from data alone. Each command changes one of the two
    // switches and must leave the other as it was, so the four display states are passed in turn:
    // both, memory only, none, data only.
    const TStep steps[] = {
        {"DISP:WIND1:TRAC1:MEM ON", DisplayDataMemory, "1;1\n"},
        {"DISP:WIND1:TRAC1:STAT OFF", DisplayMemory, "0;1\n"},
        {"DISP:WIND1:TRAC1:MEM OFF", DisplayOff, "0;0\n"},
        {"DISP:WIND1:TRAC1:STAT ON", DisplayData, "1;0\n"},
    };
    for (const TStep &k : steps) {
        s.Send(k.Command);
        EXPECT_EQ(t.TraceDisplay, k.Display) << k.Command;
        EXPECT_EQ(s.Send("DISP:WIND1:TRAC1:STAT?;MEM?"), k.Answer) << k.Command;
    }
    s.Send("DISP:WIND1:TRAC1:ANN:MARK:POS:X 140;Y 25.5;:DISP:WIND1:TRAC1:ANN:MARK:MEM ON");
    // The X position of 140 is limited to 100, while 25.5 is kept with its fraction.
    EXPECT_EQ(s.Send("DISP:WIND1:TRAC1:ANN:MARK:POS:X?;Y?;:DISP:WIND1:TRAC1:ANN:MARK:MEM?"),
              ScpiReal(100) + ";" + ScpiReal(25.5) + ";1\n");
    EXPECT_EQ(s.Errors(), NoErrors);
}

TEST(DisplayCommands, ColoursAndScheme)
{
    TDisplayHost host;
    TScpiSession s(host);
    s.Send("DISP:COL:TRAC1:DATA 255,0,0");
    EXPECT_EQ(host.Look.GetMainColor(0), MakeColor(255, 0, 0));
    EXPECT_EQ(s.Send("DISP:COL:TRAC1:DATA?"), "255,0,0\n");
    s.Send("DISP:IMAG INV");
    EXPECT_EQ(s.Send("DISP:IMAG?"), "INV\n");
    // With the inverted scheme the query answers the colour as drawn, so the expected text is
    // computed from Look and not from the 255,0,0 sent before.
    const TColor drawn = ColorToRGB(host.Look.GetMainColor(0));
    EXPECT_EQ(s.Send("DISP:COL:TRAC1:DATA?"), std::to_string(ColorRed(drawn)) + "," +
                                                   std::to_string(ColorGreen(drawn)) + "," +
                                                   std::to_string(ColorBlue(drawn)) + "\n");
    s.Send("DISP:IMAG NORM");
    s.Send("DISP:COL:GRAT 300,-1,12.9;:DISP:COL:BACK 1,2,3;:DISP:COL:TRAC1:MEM 7,8,9");
    // Each part is cut to an integer and then to its low eight bits, not clamped: 300 gives 44, -1
    // gives 255 and 12.9 gives 12.
    EXPECT_EQ(s.Send("DISP:COL:GRAT?;BACK?;TRAC1:MEM?"), "44,255,12;1,2,3;7,8,9\n");
    EXPECT_EQ(s.Errors(), NoErrors);

    // Wrong counts and values outside the int range change nothing; the
    // trace number is checked against the current channel's traces.
    const std::pair<const char *, const char *> refused[] = {
        {"DISP:COL:BACK 10,20", "-220,\"Parameter error\""},
        {"DISP:COL:BACK 10,20,30,40", "-220,\"Parameter error\""},
        {"DISP:COL:BACK 1E10,0,0", "-220,\"Parameter error\""},
        {"DISP:COL:TRAC2:DATA 1,2,3", "202,\"Invalid trace index\""},
        {"DISP:COL:TRAC3:MEM?", "202,\"Invalid trace index\""},
    };
    for (const auto &[command, error] : refused) {
        s.Send(command);
        EXPECT_EQ(s.Errors(), Error(error)) << command;
    }
    // The background set before the refusals is still there, so not even the leading good values
    // of a bad list were stored.
    EXPECT_EQ(s.Send("DISP:COL:BACK?"), "1,2,3\n");
    // The current channel was channel 2, which has gone.
    s.Send("DISP:WIND2:ACT");
    TFObject::Destroy(host.Lists.back());
    // The pointer must leave Lists together with the object, or GetMeasureList would hand out a
    // destroyed list. Channel 2 is still the current one, and the colour commands name no window,
    // so the next query looks for it and fails.
    host.Lists.pop_back();
    s.Send("DISP:COL:TRAC1:DATA?");
    EXPECT_EQ(s.Errors(), Error("201,\"Invalid channel index\""));
    s.Send("DISP:COL:RES");
    // A freshly built TViewProperties supplies the default colour, so the test does not fix its
    // value.
    EXPECT_EQ(host.Look.GetMainColor(0), TViewProperties(false).GetMainColor(0));
}

TEST(DisplayCommands, FailSignsAndUpdating)
{
    TDisplayHost host;
    TScpiSession s(host);
    s.Send("DISP:FSIG ON");
    // The command has no channel suffix: one message sets both the limit and the ripple sign on
    // both channels.
    for (int channel = 0; channel < 2; ++channel) {
        EXPECT_TRUE(host.Trace(0, channel).ShowFailSign);
        EXPECT_TRUE(host.Trace(0, channel).ShowRippleFailSign);
    }
    EXPECT_EQ(s.Send("DISP:FSIG?"), "1\n");
    s.Send("DISP:FSIG OFF");
    EXPECT_EQ(s.Send("DISP:FSIG?"), "0\n");
    s.Send("DISP:ENAB OFF");
    EXPECT_EQ(s.Send("DISP:ENAB?"), "0\n");
    EXPECT_EQ(s.Errors(), NoErrors);
}

TEST(DisplayCommands, PlotAreaSizeAndPrintOptions)
{
    TDisplayHost host;
    TScpiSession s(host);
    s.Send("HCOP:RECT 800,600");
    EXPECT_EQ(s.Send("HCOP:RECT?"), "800,600\n");
    EXPECT_EQ(host.ClientWidth, 900);
    // To get a plot 600 high the client must be 600 + 80 = 680; the width of 800 + 100 = 900 was
    // already right.
    EXPECT_EQ(host.ClientHeight, 680);
    // The date line belongs to the captured area.
    host.Look.ButtonHeight = 40;
    s.Send("HCOP:DATE:STAM ON;:HCOP:RECT 640,480");
    // With the time stamp on, 18 of the 480 rows go to the date line. The plot gets 462 and the
    // client 462 + 80 = 542, yet the query below still answers the full 480.
    EXPECT_EQ(host.ClientHeight, 480 - 18 + 80);
    EXPECT_EQ(s.Send("HCOP:RECT?"), "640,480\n");
    EXPECT_EQ(s.Errors(), NoErrors);
    const std::pair<const char *, const char *> refused[] = {
        {"HCOP:RECT 800", "-220,\"Parameter error\""},
        {"HCOP:RECT 0,600", "-222,\"Data out of range\""},
        {"HCOP:RECT 800,16385", "-222,\"Data out of range\""},
        {"HCOP:RECT 800,1E12", "-220,\"Parameter error\""},
    };
    // A missing number, or one too large for an int such as 1E12, fails while the parameters are
    // read and gives -220. 0 and 16385 can be read but lie outside the permitted sizes, which
    // gives -222. Asking for the size after each refusal shows that the last good one stays.
    for (const auto &[command, error] : refused) {
        s.Send(command);
        EXPECT_EQ(s.Errors(), Error(error)) << command;
        EXPECT_EQ(s.Send("HCOP:RECT?"), "640,480\n") << command;
    }
}
