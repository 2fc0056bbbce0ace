// The correction state of a channel against its calibration's grid, and the
// texts and captions of both states in English and in the built-in Russian.

#include "TraceFixture.h"

#include "CalRanges.h"
#include "CorrectionState.h"
#include "LanguageDM.h"

#include <QTemporaryDir>
#include <memory>

namespace
{

// The literals below hold Cyrillic, so they are decoded explicitly as UTF-8 before being compared
// with a QString.
QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The channel's 11 points run 100 ... 200 MHz in steps of 10.
std::vector<double> ChannelGrid()
{
    std::vector<double> f;
    // The bound is inclusive: i = 10 gives the eleventh point, 100 + 10 * 10 = 200.
    for (int i = 0; i <= 10; ++i)
        f.push_back(100 + 10 * i);
    return f;
}

} // namespace

// The state object works on the fake channel's window: a test puts a calibration there, calls
// UpdateCorrectionState and reads the resulting state back. Channel is declared before State
// because State is constructed from the address of its window.
class CorrectionStateTest : public ::testing::Test
{
protected:
    void UseCalibration(const std::vector<double> &frequencies)
    {
        // Snapshot keeps ownership and the window only gets the pointer, so both are replaced
        // together; otherwise the window would still point at the previous snapshot.
        Snapshot.reset(TFObject::Create<TCalRange>(nullptr, 0, frequencies, 0));
        Channel.Window.Calibration = Snapshot.get();
    }

    TFakeChannelServices Services;
    TTraceChannel Channel{11, 100, 200};
    TCorrectionState State{&Channel.Window};
    TOwned<TCalRange> Snapshot;
};

// The expected numbers are 0 no calibration, 1 correction off, 2 same grid, 3 interpolation and 4
// extrapolation.
TEST_F(CorrectionStateTest, GridCases)
{
    // The cases that end at 200 or just short of it only mean something if the channel's last
    // point is exactly 200.
    ASSERT_EQ(Channel.Range->Point(10)->Frequency, 200);
    struct TCase {
        const char *What;
        bool Off;
        bool HasSnapshot;
        std::vector<double> Grid;
        int Expected;
    };
    std::vector<double> innerOff = ChannelGrid();
    // At 150 MHz an offset of 1e-9 must count as a different grid, while the factor 1 + 1e-13
    // below, a shift of about 1.5e-11, must still count as the same one.
    innerOff[5] += 1e-9;
    std::vector<double> innerClose = ChannelGrid();
    innerClose[5] *= 1 + 1e-13;
    std::vector<double> startAbove = ChannelGrid();
    // The start gets no such tolerance. An offset of 1e-12 is relatively smaller than the one
    // accepted at the inner point, yet above the channel's start it means extrapolation (4), and
    // below it, where the calibration still covers the channel, interpolation (3).
    startAbove[0] = 100 + 1e-12;
    std::vector<double> startBelow = ChannelGrid();
    startBelow[0] = 100 - 1e-12;
    const TCase cases[] = {
        {"correction off, no calibration", true, false, {}, 1},
        {"no calibration", false, false, {}, 0},
        {"snapshot without points", false, true, {}, 0},
        {"same grid", false, true, ChannelGrid(), 2},
        {"inner point off", false, true, innerOff, 3},
        {"inner point within tolerance", false, true, innerClose, 2},
        {"calibration starts above", false, true, startAbove, 4},
        {"calibration starts below", false, true, startBelow, 3},
        {"channel beyond both ends", false, true, {120, 150, 180}, 4},
        {"channel beyond the stop", false, true, {100, 150, 199}, 4},
        {"same ends, other count", false, true, {100, 150, 200}, 3},
        {"inside, wider calibration", false, true, {50, 250}, 3},
    };
    for (const TCase &c : cases) {
        Services.UserCorrectionOff = c.Off;
        // Each case starts without a calibration, so that none inherits the grid of the case
        // before it.
        Snapshot.reset();
        Channel.Window.Calibration = nullptr;
        if (c.HasSnapshot)
            UseCalibration(c.Grid);
        State.UpdateCorrectionState();
        EXPECT_EQ(State.GetCorrectionState(), c.Expected) << c.What;
        // The channel's interpolated calibration follows the snapshot unless
        // correction is off.
        if (!c.Off) {
            // States 2 to 4 have a calibration to interpolate; state 0 has none, even when a
            // snapshot exists but holds no points.
            EXPECT_EQ(Channel.Range->UserCalibration != nullptr, c.Expected >= 2) << c.What;
        }
    }
}

TEST_F(CorrectionStateTest, OffKeepsTheInterpolatedCalibrationAndClearingDropsIt)
{
    UseCalibration(ChannelGrid());
    State.UpdateCorrectionState();
    ASSERT_NE(Channel.Range->UserCalibration, nullptr);
    // The calibration is still in the window here, so this also shows that the off switch takes
    // precedence over a matching grid.
    Services.UserCorrectionOff = true;
    State.UpdateCorrectionState();
    EXPECT_EQ(State.GetCorrectionState(), CorrectionOff);
    EXPECT_NE(Channel.Range->UserCalibration, nullptr);
    Services.UserCorrectionOff = false;
    Channel.Window.Calibration = nullptr;
    State.UpdateCorrectionState();
    EXPECT_EQ(State.GetCorrectionState(), CorrectionNone);
    EXPECT_EQ(State.GetCorrectionShortText(), QStringLiteral("--"));
    EXPECT_EQ(Channel.Range->UserCalibration, nullptr);
}

TEST_F(CorrectionStateTest, SettersRepaintOnlyOnAChange)
{
    // Repaints are counted relative to this value, so any made during set-up do not matter.
    const int before = Channel.Window.Repaints;
    State.SetCorrectionState(0);
    State.SetPowerCorrectionState(0);
    EXPECT_EQ(Channel.Window.Repaints, before);
    // Both states start at 0, so 0 to 3 and 0 to 4 give one repaint each, and the repeated 4 adds
    // none: two in total.
    State.SetCorrectionState(3);
    State.SetPowerCorrectionState(4);
    State.SetPowerCorrectionState(4);
    EXPECT_EQ(Channel.Window.Repaints, before + 2);
}

TEST_F(CorrectionStateTest, TextsAndCaptionsInEnglishAndRussian)
{
    Channel.Window.CalDate = QStringLiteral("14/03/2024 10:05");
    // The calibration's caption rounds this to one decimal, 23.5, after two spaces, whereas the
    // power table's -5.25 keeps both decimals after a single space.
    Channel.Window.CalTemperature = 23.46;
    TPowerAdjust table(nullptr);
    table.Date = QStringLiteral("01/02/2025 09:30");
    table.Temperature = -5.25;
    Channel.Window.PowerTable = &table;
    struct TCase {
        // One number drives both the correction and the power correction; in state 0 their texts
        // differ, "--" against an empty one.
        int State;
        const char *CorShort, *PowShort, *CorLong, *PowLong, *CorCaption, *PowCaption;
    };
    // "°С" is the degree sign and the Cyrillic Es.
    const TCase english[] = {
        {0, "--", "", "No Calibration", "", "No Calibration", "No Calibration"},
        {1, "Off", "Off", "Correction Off", "Correction Off", "Correction Off", "Correction Off"},
        {2, "Cor", "PC", "Correction", "Correction", "Correction 14/03/2024 10:05  23.5 °С",
         "Correction 01/02/2025 09:30 -5.25 °С"},
        {3, "C?", "P?", "Interpolation", "Interpolation", "Interpolation 14/03/2024 10:05  23.5 °С",
         "Interpolation 01/02/2025 09:30 -5.25 °С"},
        {4, "C!", "P!", "Extrapolation", "Extrapolation", "Extrapolation 14/03/2024 10:05  23.5 °С",
         "Extrapolation 01/02/2025 09:30 -5.25 °С"},
    };
    const TCase russian[] = {
        {0, "--", "", "Нет калибровки", "", "Нет калибровки", "Нет калибровки"},
        {1, "Выкл", "Выкл", "Коррекция выкл.", "Коррекция выкл.", "Коррекция выкл.",
         "Коррекция выкл."},
        {2, "Кор", "КМ", "Коррекция", "Коррекция", "Коррекция 14/03/2024 10:05  23.5 °С",
         "Коррекция 01/02/2025 09:30 -5.25 °С"},
        {3, "К?", "М?", "Интерполяция", "Интерполяция", "Интерполяция 14/03/2024 10:05  23.5 °С",
         "Интерполяция 01/02/2025 09:30 -5.25 °С"},
        {4, "К!", "М!", "Экстраполяция", "Экстраполяция", "Экстраполяция 14/03/2024 10:05  23.5 °С",
         "Экстраполяция 01/02/2025 09:30 -5.25 °С"},
    };
    // The Cyrillic Es looks just like a Latin C, so a mistyped letter would make the caption
    // comparisons fail with texts that look equal.
    ASSERT_EQ(U("°С"), QString(QChar(0x00B0)) + QChar(0x0421));
    // The states are set directly, so no grid is needed. Only EXPECT is used, so a mismatch does
    // not leave the test before the clean-up at its end.
    auto check = [&](const TCase(&table)[5], const char *language) {
        for (const TCase &c : table) {
            State.SetCorrectionState(c.State);
            State.SetPowerCorrectionState(c.State);
            EXPECT_EQ(State.GetCorrectionShortText(), U(c.CorShort)) << language << c.State;
            EXPECT_EQ(State.GetPowerCorrectionShortText(), U(c.PowShort)) << language << c.State;
            EXPECT_EQ(State.GetCorrectionText(), U(c.CorLong)) << language << c.State;
            EXPECT_EQ(State.GetPowerCorrectionText(), U(c.PowLong)) << language << c.State;
            EXPECT_EQ(State.GetCorrectionCaption(), U(c.CorCaption)) << language << c.State;
            EXPECT_EQ(State.GetPowerCorrectionCaption(), U(c.PowCaption)) << language << c.State;
        }
    };
    check(english, "en ");

    // The built-in table is Russian; its module saves its choice on the way
    // out, into a folder of the test's own.
    QTemporaryDir data;
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    {
        // The inner block makes the module save and go away while XDG_DATA_HOME still names the
        // temporary folder; the old value may only come back after it.
        auto lang = std::make_unique<TLangModule>();
        LangModule = lang.get();
        check(russian, "ru ");
        // Cleared before the block ends, since lang destroys the module there and the global
        // pointer would otherwise dangle.
        LangModule = nullptr;
    }
    qputenv("XDG_DATA_HOME", savedXdg);
}
