// The DISPlay branch of the automation tree on the running program in demo:
// the main window, its channel windows, their traces and the look settings
// are the real ones.

#include "AutomationProgram.h"
#include "Colors.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "ViewPropertiesDM.h"

#include <QImage>
#include <QScreen>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// A one-dimensional array of doubles, or rows x columns with the first
// index running fastest.
TAutoValue Reals(std::vector<double> values, std::uint32_t rows = 0, std::uint32_t columns = 1)
{
    // With rows left at 0 the count is read from the moved-in vector and Dims keeps its default.
    // With rows given, nothing checks that rows x columns matches the number of values, so the
    // caller must pass a list that fits: Reals({1, 2, 3, 4, 5, 6}, 3, 2) gives Count 3 and 2 over
    // six values.
    auto a = std::make_shared<TAutoArray>();
    a->Reals = std::move(values);
    if (rows == 0) {
        a->Count[0] = static_cast<std::uint32_t>(a->Reals.size());
    } else {
        a->Dims = 2;
        a->Count[0] = rows;
        a->Count[1] = columns;
    }
    return TAutoValue::Array(std::move(a));
}

TAutoValue Variants(std::vector<TAutoValue> items)
{
    auto a = std::make_shared<TAutoArray>();
    // Reals leaves Element at its default. Here the type has to be named, because the values lie
    // in Items and not in Reals.
    a->Element = TAutoType::Variant;
    // The count is taken before the list is moved from; after the move, items no longer has a size
    // to rely on.
    a->Count[0] = static_cast<std::uint32_t>(items.size());
    a->Items = std::move(items);
    return TAutoValue::Array(std::move(a));
}

TAutoValue Text(const char *text)
{
    return TAutoValue::Text(QString::fromLatin1(text));
}

// The result expected when a colour or POSition put carries a value that cannot be turned into the
// numbers needed. Unknown keywords and missing indexes have codes of their own in the tests below.
const HRESULT ParameterError = AutoResult::FromCode(220);

// Holds a reference to the DISPlay node for the length of a test. The base class has to run first
// on the way in, since Root comes from it, and last on the way out.
class AutomationDisplay : public TAutomationProgramTest
{
protected:
    void SetUp() override
    {
        TAutomationProgramTest::SetUp();
        Display = Child(Root, "DISPlay");
        // A failed assertion in SetUp keeps the test body from running, so the tests may use
        // Display without checking it.
        ASSERT_TRUE(Display);
    }
    void TearDown() override
    {
        // The reference is dropped before the base class tears down, so this fixture does not hold
        // a node of the tree beyond that point.
        Display = TAutoRef();
        TAutomationProgramTest::TearDown();
    }

    // Walks down from Display one name at a time. An index above 0 is passed to both WINDow and
    // TRACe, and the other names go without arguments: {"WINDow", "TRACe", "Y", "SCALe"} with 1
    // means trace 1 of window 1. A path whose window and trace numbers differ must be built with
    // Child instead.
    TAutoRef Node(std::initializer_list<const char *> path, int index = 0)
    {
        TAutoRef node = Display;
        for (const char *name : path)
            node = Child(
                node, name,
                index > 0 && (std::strcmp(name, "WINDow") == 0 || std::strcmp(name, "TRACe") == 0)
                    ? std::vector<TAutoValue>{TAutoValue::I4(index)}
                    : std::vector<TAutoValue>{});
        return node;
    }
    // Channels count from 0 here while WINDow counts from 1, so Traces(0) holds the traces of
    // WINDow 1.
    TMeasureList &Traces(int channel) { return *Form->GetView(channel)->MeasureList; }

    TAutoRef Display;
};

} // namespace

TEST_F(AutomationDisplay, LayoutMaximizeLabelsAndUpdateSwitch)
{
    // A split outside the range is not refused but moved to the nearest end. The member counts
    // from 1 and the layout from 0, so 9 becomes layout 5 and reads back as 6.
    EXPECT_EQ(Put(Display, "SPLit", TAutoValue::I4(9)).Hr, AutoResult::Ok);
    EXPECT_EQ(Form->GetChannelLayout(), 5);
    EXPECT_EQ(Get(Display, "SPLit").Value, TAutoValue::I4(6));
    // The lowest 32-bit value also tests the order of the conversion: taking 1 away before
    // limiting would overflow.
    Put(Display, "SPLit", TAutoValue::I4(std::numeric_limits<std::int32_t>::min()));
    EXPECT_EQ(Get(Display, "SPLit").Value, TAutoValue::I4(1));
    // Split 3 shows two windows, so the maximize below has a second window to hide.
    Put(Display, "SPLit", TAutoValue::I4(3));
    EXPECT_EQ(Form->GetChannelCount(), 2);

    Put(Display, "MAXimize", TAutoValue::Bool(true));
    EXPECT_TRUE(Form->IsViewMaximized());
    EXPECT_EQ(Get(Display, "MAXimize").Value, TAutoValue::Bool(true));

    // The switch has the opposite sense of the flag behind it: STATe false makes
    // DisableFrequencyLabel() true.
    const TAutoRef labels = Node({"ANNotation", "FREQuency"});
    EXPECT_EQ(Get(labels, "STATe").Value, TAutoValue::Bool(true));
    Put(labels, "STATe", TAutoValue::Bool(false));
    EXPECT_TRUE(Form->DisableFrequencyLabel());
    EXPECT_EQ(Get(labels, "STATe").Value, TAutoValue::Bool(false));

    EXPECT_EQ(Get(Display, "ENABle").Value, TAutoValue::Bool(true));
    Put(Display, "ENABle", TAutoValue::Bool(false));
    EXPECT_FALSE(ViewProperties->EnableUpdate);
    EXPECT_EQ(Get(Display, "ENABle").Value, TAutoValue::Bool(false));
}

TEST_F(AutomationDisplay, ColoursCrossAsThreeDoublesUnderEitherScheme)
{
    const TAutoRef colors = Child(Display, "COLor");
    ASSERT_EQ(Put(colors, "BACK", Reals({255, 0, 0})).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(colors, "BACK").Value, Reals({255, 0, 0}));
    // Keywords are matched without regard to case. The long form is taken too, and the read gives
    // the short form.
    ASSERT_EQ(Put(Display, "IMAGe", Text("invert")).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(Display, "IMAGe").Value, Text("INV"));
    // Under the inverted scheme a read gives 255 minus each component, so 255, 0, 0 comes back as
    // 0, 255, 255.
    EXPECT_EQ(Get(colors, "BACK").Value, Reals({0, 255, 255}));
    // The stored colour stays as written.
    EXPECT_EQ(ViewProperties->BackgroundColor, MakeColor(255, 0, 0));
    Put(Display, "IMAGe", Text("NORMal"));
    // A word that is no keyword, or only begins with one, changes nothing.
    for (const char *word : {"other", "inverse"})
        EXPECT_EQ(Put(Display, "IMAGe", Text(word)).Hr, AutoResult::FromCode(104)) << word;
    // Reading NORM here shows that neither refused word moved the scheme, although "inverse"
    // starts with the letters of INV.
    EXPECT_EQ(Get(Display, "IMAGe").Value, Text("NORM"));

    // Truncated toward zero, low eight bits; a 3 x 1 and a 1 x 3 matrix and
    // an array of values are three numbers too.
    const struct {
        const char *Member;
        TAutoValue Value;
        // The colour expected in the look settings. For example 300.7 is cut to 300 and its low
        // eight bits are 300 - 256 = 44; -1 gives 255, -0.5 gives 0 and -256 gives 0. The text "8"
        // in an array of values counts as the number 8.
        TColor Stored;
    } accepted[] = {
        {"BACK", Reals({300.7, -1, 0}), MakeColor(44, 255, 0)},
        {"BACK", Reals({1.9, 2, 3}, 3, 1), MakeColor(1, 2, 3)},
        {"GRATicule", Reals({4, 5, -0.5}, 1, 3), MakeColor(4, 5, 0)},
        {"GRATicule", Variants({TAutoValue::I4(7), Text("8"), TAutoValue::R8(-256)}),
         MakeColor(7, 8, 0)},
    };
    for (const auto &c : accepted) {
        SCOPED_TRACE(c.Member);
        ASSERT_EQ(Put(colors, c.Member, c.Value).Hr, AutoResult::Ok);
        // The stored field is compared, not a read through the tree, so an error made alike in
        // both directions cannot cancel out.
        const TColor stored = std::strcmp(c.Member, "BACK") == 0 ? ViewProperties->BackgroundColor
                                                                 : ViewProperties->GridColor;
        EXPECT_EQ(stored, c.Stored);
    }

    // Refused with nothing stored, on every colour member.
    const TAutoValue refused[] = {
        Reals({1, 2}),
        Reals({1, 2, 3, 4}),
        Reals({1, 2, 3, 4, 5, 6}, 3, 2),
        Reals({1, std::nan(""), 3}),
        Reals({1, 2, std::numeric_limits<double>::infinity()}),
        Reals({1, 3e9, 3}),
        Variants({TAutoValue::I4(1), Text("red"), TAutoValue::I4(3)}),
        TAutoValue::I4(255),
        Text("255,0,0"),
    };
    // Trace 8 is the last one, and its two colours are element 7 of MainColor and AuxColor.
    const TAutoRef trace8 = Child(colors, "TRACe", {TAutoValue::I4(8)});
    ASSERT_TRUE(trace8);
    // The colours as they stand before the refused puts. The values to come have the wrong count
    // (2, 4 or 3 x 2 = 6), a component that is not finite, one too large for a 32-bit integer
    // (3e9), a word that is no number, or are no array at all.
    const TColor back = ViewProperties->BackgroundColor, grid = ViewProperties->GridColor;
    const TColor data = ViewProperties->MainColor[7], memory = ViewProperties->AuxColor[7];
    // Nine values on four members make 36 puts. The trace number i and the member name tell which
    // one failed.
    for (std::size_t i = 0; i < std::size(refused); ++i) {
        SCOPED_TRACE(i);
        for (const auto &[node, member] :
             {std::pair{colors, "BACK"}, std::pair{colors, "GRATicule"}, std::pair{trace8, "DATA"},
              std::pair{trace8, "MEMory"}})
            EXPECT_EQ(Put(node, member, refused[i]).Hr, ParameterError) << member;
    }
    // Several refused lists begin with good numbers, such as 1 before the NaN. Unchanged colours
    // show that the whole list is checked before anything is stored.
    EXPECT_EQ(ViewProperties->BackgroundColor, back);
    EXPECT_EQ(ViewProperties->GridColor, grid);
    EXPECT_EQ(ViewProperties->MainColor[7], data);
    EXPECT_EQ(ViewProperties->AuxColor[7], memory);
}

TEST_F(AutomationDisplay, TraceColoursAreTheEightOfTheLookSettings)
{
    const TAutoRef colors = Child(Display, "COLor");
    // The index is checked against the fixed range 1 to 8: 0 and 9 lie just outside it, and -1
    // covers negative numbers.
    for (int tr : {0, 9, -1})
        EXPECT_EQ(Get(colors, "TRACe", {TAutoValue::I4(tr)}).Hr, AutoResult::FromCode(202)) << tr;
    // Without an index TRACe means trace 1, which the put into MainColor[0] below confirms.
    const TAutoRef first = Child(colors, "TRACe"),
                   last = Child(colors, "TRACe", {TAutoValue::I4(8)});
    ASSERT_TRUE(first && last);
    // DATA goes to MainColor and MEMory to AuxColor. Both puts come before the change of scheme,
    // so the stored numbers equal the written ones.
    Put(first, "DATA", Reals({10, 20, 30}));
    Put(last, "MEMory", Reals({40, 50, 60}));
    EXPECT_EQ(ViewProperties->MainColor[0], MakeColor(10, 20, 30));
    EXPECT_EQ(ViewProperties->AuxColor[7], MakeColor(40, 50, 60));
    EXPECT_EQ(Get(first, "DATA").Value, Reals({10, 20, 30}));
    Put(Display, "IMAGe", Text("INV"));
    // Inverted on reading: 255 - 40 = 215, 255 - 50 = 205, 255 - 60 = 195.
    EXPECT_EQ(Get(last, "MEMory").Value, Reals({215, 205, 195}));

    // Reset brings back every default colour and the normal scheme.
    const TViewProperties defaults(false);
    EXPECT_EQ(Call(colors, "RESet").Hr, AutoResult::Ok);
    // Compared with freshly built settings rather than fixed numbers, so a changed default colour
    // needs no change here.
    EXPECT_EQ(ViewProperties->MainColor[0], defaults.MainColor[0]);
    EXPECT_EQ(ViewProperties->AuxColor[7], defaults.AuxColor[7]);
    EXPECT_FALSE(ViewProperties->InverseColor);
}

TEST_F(AutomationDisplay, MainWindowPositionSizeAndState)
{
    // Starts from the default placement and keeps it in home, which the preset at the end must
    // restore.
    Form->SetDefaultBounds();
    const QRect home = Form->frameGeometry();
    // Builds the array a POSition read should give at this moment: left, top, width and height of
    // the outer frame. The last two are sizes, not the right and bottom edges.
    const auto position = [&] {
        const QRect r = Form->frameGeometry();
        auto a = std::make_shared<TAutoArray>();
        a->Element = TAutoType::I4;
        a->Count[0] = 4;
        a->Integers = {r.left(), r.top(), r.width(), r.height()};
        return TAutoValue::Array(std::move(a));
    };
    const TAutoCallResult now = Get(Display, "POSition");
    ASSERT_EQ(now.Hr, AutoResult::Ok);
    EXPECT_EQ(now.Value, position());
    // Reads come back as 32-bit integers, although the puts below pass doubles.
    EXPECT_EQ(now.Value.AsArray().Element, TAutoType::I4);

    // Five elements: the first four count (sizes above the window's least).
    ASSERT_EQ(Put(Display, "POSition", Reals({10, 20, 1000, 700, 99})).Hr, AutoResult::Ok);
    // The fifth element, 99, is ignored. Four is the least number of elements, as the list of
    // three further down is refused.
    EXPECT_EQ(Form->frameGeometry(), QRect(10, 20, 1000, 700));
    // The rows build on one another: each changes one value of the rectangle the row before left,
    // starting from 10, 20, 1000, 700. Reordering them means working out Expected anew. Setting
    // LEFT or TOP moves the window and leaves its size alone.
    const struct {
        const char *Member;
        int Value;
        QRect Expected;
    } edges[] = {
        {"LEFT", 30, QRect(30, 20, 1000, 700)},
        {"TOP", 40, QRect(30, 40, 1000, 700)},
        {"WIDTh", 960, QRect(30, 40, 960, 700)},
        {"HEIGht", 680, QRect(30, 40, 960, 680)},
    };
    for (const auto &e : edges) {
        ASSERT_EQ(Put(Display, e.Member, TAutoValue::I4(e.Value)).Hr, AutoResult::Ok);
        EXPECT_EQ(Form->frameGeometry(), e.Expected) << e.Member;
        EXPECT_EQ(Get(Display, e.Member).Value, TAutoValue::I4(e.Value)) << e.Member;
    }

    // Refused before any edge moves.
    const TAutoValue refused[] = {
        Reals({1, 2, 3}),
        Reals({1, 2, 3e10, 4}),
        Reals({1, 2, 3, std::nan("")}),
        Variants({TAutoValue::I4(1), TAutoValue::I4(2), TAutoValue::I4(3), Text("x")}),
        TAutoValue::I4(5),
    };
    // The bad values are too few elements, 3e10 that fits no 32-bit integer, a NaN, a word and a
    // plain number. In 1, 2, 3e10, 4 the left and top would be usable, so an unchanged rectangle
    // shows that the four are checked together first.
    for (std::size_t i = 0; i < std::size(refused); ++i) {
        EXPECT_EQ(Put(Display, "POSition", refused[i]).Hr, ParameterError) << i;
        EXPECT_EQ(Form->frameGeometry(), QRect(30, 40, 960, 680)) << i;
    }

    // Window states; an unknown word fails with its own text.
    ASSERT_EQ(Put(Display, "STATe", Text("MAX")).Hr, AutoResult::Ok);
    EXPECT_TRUE(Form->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(Get(Display, "STATe").Value, Text("MAX"));
    const TAutoCallResult full = Put(Display, "STATe", Text("FULL"));
    // This member has its own code and text for an unknown word, not the 104 that IMAGe gives.
    EXPECT_EQ(full.Hr, AutoResult::FromCode(200));
    EXPECT_EQ(full.Error().Description, QStringLiteral("Invalid Window State specifier"));
    EXPECT_EQ(Get(Display, "STATe").Value, Text("MAX"));
    // Back to a normal window before the placement checks that follow, as a maximized frame would
    // not show the position being set.
    Put(Display, "STATe", Text("NORM"));
    EXPECT_EQ(Get(Display, "STATe").Value, Text("NORM"));

    // Preset: default colours and the default placement.
    Put(Child(Display, "COLor"), "GRATicule", Reals({1, 2, 3}));
    // Moves the window away from home and, with the grid colour above, gives the preset something
    // to undo.
    Put(Display, "POSition", Reals({5, 6, 900, 650}));
    EXPECT_EQ(Call(Display, "PRESet").Hr, AutoResult::Ok);
    EXPECT_EQ(ViewProperties->GridColor, TViewProperties(false).GridColor);
    EXPECT_EQ(Form->frameGeometry(), home);
}

TEST_F(AutomationDisplay, FailSignsReachEveryTraceOfEveryWindow)
{
    Put(Display, "SPLit", TAutoValue::I4(1)); // three windows hidden
    // Channel 3 is the fourth window, hidden by the single layout, so a trace added there is
    // reached only if hidden windows are included.
    Traces(3).AddMeasurement(MeasS11, 0);
    ASSERT_EQ(Put(Display, "FSIGn", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    int traces = 0;
    // Runs to ViewCount and not to the number of windows shown, which is 1 at this point.
    for (int c = 0; c < TMainFrm::ViewCount; ++c)
        for (int t = 0; t < Traces(c).Count(); ++t, ++traces) {
            EXPECT_TRUE(Traces(c).GetItem(t)->ShowFailSign) << c << t;
            EXPECT_TRUE(Traces(c).GetItem(t)->ShowRippleFailSign) << c << t;
        }
    // Guards the loop above, which would pass without checking anything if the lists were empty.
    EXPECT_GE(traces, 5);
    EXPECT_EQ(Get(Display, "FSIGn").Value, TAutoValue::Bool(true));
    // Taking the sign from the active trace is enough to make the member read false.
    Form->GetActiveMeasurement()->SetShowFailSign(false);
    EXPECT_EQ(Get(Display, "FSIGn").Value, TAutoValue::Bool(false));
}

TEST_F(AutomationDisplay, ChannelWindowLayoutTitleAndReadOutAlignment)
{
    Put(Display, "SPLit", TAutoValue::I4(5)); // four windows
    // Split 5 shows four windows, so 5 is the first number past the end. A missing window gives
    // 201 where a missing trace gives 202.
    EXPECT_EQ(Get(Display, "WINDow", {TAutoValue::I4(5)}).Hr, AutoResult::FromCode(201));
    const TAutoRef window = Node({"WINDow"}, 3);
    ASSERT_TRUE(window);
    // The same window as WINDow 3, reached directly, so effects can be checked without going
    // through the tree.
    TRangeView *view = Form->GetView(2);

    EXPECT_EQ(Call(window, "ACTivate").Hr, AutoResult::Ok);
    EXPECT_EQ(Form->GetActiveViewIndex(), 2);
    // As with the main window, the split counts from 1 and the stored layout from 0.
    Put(window, "SPLit", TAutoValue::I4(2));
    EXPECT_EQ(view->TraceLayout, 1);
    EXPECT_EQ(Get(window, "SPLit").Value, TAutoValue::I4(2));
    Put(window, "MAXimize", TAutoValue::Bool(true));
    EXPECT_TRUE(view->SubViewMaximized);

    const TAutoRef scale = Node({"WINDow", "Y", "SCALe"}, 3);
    // Pairs of the value put and the value kept. The number of divisions is held between 4 and 20,
    // so 30 becomes 20 and 3 becomes 4, and an odd 7 goes down to 6. The view and the read must
    // agree on the adjusted number.
    for (const auto &[put, kept] :
         {std::pair{7, 6}, std::pair{30, 20}, std::pair{3, 4}, std::pair{12, 12}}) {
        Put(scale, "DIVisions", TAutoValue::I4(put));
        EXPECT_EQ(view->Divisions(), kept) << put;
        EXPECT_EQ(Get(scale, "DIVisions").Value, TAutoValue::I4(kept)) << put;
    }

    const TAutoRef title = Child(window, "TITLe");
    // The quotes inside the title must cross in both directions unchanged. DATA sets the words;
    // whether they are shown is left to STATe.
    Put(title, "DATA", Text("Filter \"A\""));
    Put(title, "STATe", TAutoValue::Bool(true));
    EXPECT_EQ(view->MeasCaption, QStringLiteral("Filter \"A\""));
    EXPECT_TRUE(view->ShowCaption);
    EXPECT_EQ(Get(title, "DATA").Value, Text("Filter \"A\""));

    const TAutoRef spacing = Child(window, "X");
    // The put reports success, yet the spacing still reads LINear. That answer is the long form,
    // unlike the short VERT of the alignment below.
    EXPECT_EQ(Put(spacing, "SPACing", Text("OBASe")).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(spacing, "SPACing").Value, Text("LINear"));

    const TAutoRef align = Node({"WINDow", "ANNotation", "MARKer", "ALIGn"}, 3);
    Put(align, "TYPE", Text("VERTical"));
    EXPECT_EQ(Get(align, "TYPE").Value, Text("VERT"));
    EXPECT_EQ(Put(align, "TYPE", Text("sideways")).Hr, AutoResult::FromCode(104));
    // The refused word leaves the earlier alignment in force.
    EXPECT_EQ(Get(align, "TYPE").Value, Text("VERT"));
    const TAutoRef single = Node({"WINDow", "ANNotation", "MARKer", "SINGle"}, 3);
    Put(single, "STATe", TAutoValue::Bool(true));
    EXPECT_TRUE(view->OneMeasurementMarkers);
    EXPECT_EQ(Get(single, "STATe").Value, TAutoValue::Bool(true));
}

TEST_F(AutomationDisplay, DataAndMemorySwitchesKeepEachOther)
{
    // Trace 2 is the one under test. The window must end up with exactly two traces, because the
    // next check uses 3 as the first missing index.
    while (Traces(0).Count() < 2)
        Traces(0).AddMeasurement(MeasS11, 0);
    const TAutoRef window = Node({"WINDow"}, 1);
    EXPECT_EQ(Get(window, "TRACe", {TAutoValue::I4(3)}).Hr, AutoResult::FromCode(202));
    const TAutoRef trace = Child(window, "TRACe", {TAutoValue::I4(2)});
    const TAutoRef memory = Child(trace, "MEMory");
    ASSERT_TRUE(trace && memory);
    // Element 1 of the list is trace 2 of the tree. The reference holds only while that trace
    // stays in the list.
    TMeasurement &m = *Traces(0).GetItem(1);

    // Without a memory trace the memory settings are refused by the trace.
    Put(memory, "STATe", TAutoValue::Bool(true));
    // The put's own result is not looked at; what counts is that the display still shows data
    // alone.
    EXPECT_EQ(m.TraceDisplay, DisplayData);
    // Stores a memory trace, without which the rows below that turn memory on could not take
    // effect.
    ASSERT_TRUE(m.Memories->DataToMemory());

    // Current setting, switch, value -> new setting.
    const struct {
        // Settings by number, as the rows show: 0 data, 1 memory, 2 both, 3 neither. A switch
        // changes its own half and keeps the other: from 2, data off leaves 1, and from 3, memory
        // on gives 1. The 16 rows are the four settings times two switches times on and off.
        int Now;
        bool Memory, On;
        int After;
    } cells[] = {
        {0, false, true, 0}, {0, false, false, 3}, {0, true, true, 2}, {0, true, false, 0},
        {1, false, true, 2}, {1, false, false, 1}, {1, true, true, 1}, {1, true, false, 3},
        {2, false, true, 2}, {2, false, false, 1}, {2, true, true, 2}, {2, true, false, 0},
        {3, false, true, 0}, {3, false, false, 3}, {3, true, true, 1}, {3, true, false, 3},
    };
    for (const auto &c : cells) {
        SCOPED_TRACE(testing::Message() << c.Now << (c.Memory ? " MEM " : " DATA ") << c.On);
        // Set directly before each put, so no row depends on the result of the one before.
        m.SetTraceDisplay(c.Now);
        ASSERT_EQ(Put(c.Memory ? memory : trace, "STATe", TAutoValue::Bool(c.On)).Hr,
                  AutoResult::Ok);
        EXPECT_EQ(m.TraceDisplay, c.After);
        // Both switches are read after each put, which also catches a change on the side that was
        // not written.
        EXPECT_EQ(Get(trace, "STATe").Value,
                  TAutoValue::Bool(c.After == DisplayData || c.After == DisplayDataMemory));
        EXPECT_EQ(Get(memory, "STATe").Value,
                  TAutoValue::Bool(c.After == DisplayMemory || c.After == DisplayDataMemory));
    }
}

TEST_F(AutomationDisplay, ScaleCrossesInSecondsForGroupDelayAndReadOutsStayOnThePlot)
{
    TMeasurement &m = *Traces(0).GetItem(0);
    const TAutoRef scale = Node({"WINDow", "TRACe", "Y", "SCALe"}, 1);
    ASSERT_TRUE(scale);

    m.SetFormatByKeyword(QStringLiteral("GDEL"));
    // The trace keeps group delay in nanoseconds while the tree speaks in seconds, so 1 reads as
    // 1e-9 and a put of 2e-9 is stored as 2. The reference level is converted the same way.
    m.SetScaleDivDisplay(1); // 1 ns per division
    EXPECT_DOUBLE_EQ(Get(scale, "PDIVision").Value.AsR8(), 1e-9);
    Put(scale, "PDIVision", TAutoValue::R8(2e-9));
    EXPECT_DOUBLE_EQ(m.GetScaleDivDisplay(), 2);
    Put(scale, "RLEVel", TAutoValue::R8(5e-9));
    EXPECT_DOUBLE_EQ(m.GetRefValue(), 5);
    EXPECT_DOUBLE_EQ(Get(scale, "RLEVel").Value.AsR8(), 5e-9);

    m.SetFormatByKeyword(QStringLiteral("MLOG"));
    // In the MLOG format there is no such factor: 5 goes in and 5 is stored.
    Put(scale, "PDIVision", TAutoValue::R8(5));
    EXPECT_DOUBLE_EQ(m.GetScaleDivDisplay(), 5);
    // A reference position past the top is limited to the number of divisions in the window.
    Put(scale, "RPOSition", TAutoValue::I4(99));
    EXPECT_EQ(m.GetRefPosition(), Form->GetView(0)->Divisions());
    EXPECT_EQ(Get(scale, "RPOSition").Value, TAutoValue::I4(m.GetRefPosition()));
    EXPECT_EQ(Call(scale, "AUTO").Hr, AutoResult::Ok);

    const TAutoRef marker = Node({"WINDow", "TRACe", "ANNotation", "MARKer"}, 1);
    const TAutoRef position = Child(marker, "POSition");
    ASSERT_TRUE(position);
    // Pairs of the value put and the value kept. Read-out positions are limited to 0 through 100,
    // and fractions such as 42.5 survive. X is checked in the marker object and Y through the
    // tree.
    for (const auto &[put, kept] :
         {std::pair{150.0, 100.0}, std::pair{-5.0, 0.0}, std::pair{42.5, 42.5}}) {
        Put(position, "X", TAutoValue::R8(put));
        Put(position, "Y", TAutoValue::R8(put));
        EXPECT_EQ(m.Markers->XPosition, kept) << put;
        EXPECT_EQ(Get(position, "Y").Value, TAutoValue::R8(kept)) << put;
    }
    Put(marker, "MEMory", TAutoValue::Bool(true));
    EXPECT_TRUE(m.Markers->EnableMemoryValue);
    EXPECT_EQ(Get(marker, "MEMory").Value, TAutoValue::Bool(true));

    // A node kept after its trace went away fails, as its index now points
    // past the list.
    while (Traces(0).Count() > 1)
        Traces(0).DeleteActive();
    // The deletions above may have taken the trace that m refers to, so m must not be used from
    // here on.
    const TAutoRef second = Node({"WINDow"}, 1);
    Traces(0).AddMeasurement(MeasS11, 0);
    // This node has to be fetched while trace 2 still exists, since asking for a missing trace
    // fails at once.
    const TAutoRef stale = Child(Child(second, "TRACe", {TAutoValue::I4(2)}), "Y");
    // DeleteActive removes the active trace, so the new one at index 1 is made active first. That
    // leaves one trace, and the kept node's index 2 lies past the end.
    Traces(0).SetActive(1);
    Traces(0).DeleteActive();
    EXPECT_EQ(Get(Child(stale, "SCALe"), "PDIVision").Hr, AutoResult::FromCode(202));
}

TEST_F(AutomationDisplay, ABackgroundWrittenRemotelyIsDrawnAfterAnUpdate)
{
    Put(Display, "SPLit", TAutoValue::I4(1));
    ASSERT_EQ(Put(Child(Display, "COLor"), "BACK", Reals({255, 0, 0})).Hr, AutoResult::Ok);
    ASSERT_EQ(Call(Child(Display, "UPDate_"), "IMMediate").Hr, AutoResult::Ok);
    QCoreApplication::processEvents();
    // The condition is never true, so this keeps handling events until the time limit and gives
    // the window time to repaint. The result is of no interest.
    PumpUntil([] { return false; }, 300);
    const QImage shot = Form->grab().toImage();
    // The picture is kept for looking at; the test does not depend on its being written.
    shot.save(QStringLiteral(VORM_PICTURE_DIR "/AutomationDisplayRedBackground.png"));
    // The plot of the one channel window shown: most of it is background.
    TRangeView *view = Form->GetView(0);
    // The picture covers the whole main window, so the view's rectangle is first mapped into its
    // coordinates.
    const QRect plot(view->mapTo(Form, QPoint(0, 0)), view->size());
    // One pixel in four is sampled in both directions, which is about one sixteenth of the plot,
    // and red counts exact matches.
    int red = 0, all = 0;
    for (int y = plot.top(); y < plot.bottom(); y += 4)
        for (int x = plot.left(); x < plot.right(); x += 4, ++all)
            red += shot.pixelColor(x, y) == QColor(255, 0, 0);
    // A third is enough, since grid, traces and labels cover part of the background and smoothed
    // edges do not match exactly.
    EXPECT_GT(red, all / 3) << red << " of " << all;
}
