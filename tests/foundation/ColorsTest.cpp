/*
 * Checks how colours are packed, resolved, blended, scaled, inverted and greyed, with expected
 * channels that also fix the rounding and the limits.
 */
#include "Colors.h"

#include <gtest/gtest.h>

namespace {
struct Rgb
{
    int r, g, b;
    bool operator==(const Rgb &) const = default;
};
Rgb Channels(TColor c) { return {ColorRed(c), ColorGreen(c), ColorBlue(c)}; }
void PrintTo(const Rgb &c, std::ostream *os) { *os << c.r << "," << c.g << "," << c.b; }
} // namespace

TEST(Colors, MakeAndTakeApart)
{
    // Red is the lowest byte: 1, 2, 3 packs as 0x030201.
    EXPECT_EQ(MakeColor(1, 2, 3), 0x030201);
    EXPECT_EQ(Channels(MakeColor(10, 20, 30)), (Rgb{10, 20, 30}));
    // System colours are resolved first: the button face is light grey.
    EXPECT_EQ(Channels(SystemColor(15)), (Rgb{240, 240, 240}));
    EXPECT_EQ(ColorToRGB(SystemColor(5)), MakeColor(255, 255, 255));
}

TEST(Colors, DerivedColours)
{
    const TColor c1 = MakeColor(200, 100, 0);
    const TColor c2 = MakeColor(0, 50, 255);
    // The weight belongs to the first colour and is limited to 0..255; at 127.5 blue comes to
    // 127.5 and is cut to 127.
    EXPECT_EQ(BlendColors(c1, c2, 300), c1);
    EXPECT_EQ(BlendColors(c1, c2, -5), c2);
    EXPECT_EQ(Channels(BlendColors(c1, c2, 127.5)), (Rgb{100, 75, 127}));
    EXPECT_EQ(Channels(ScaleColor(MakeColor(100, 60, 10), 5)), (Rgb{255, 255, 50}));
    // Fractions are cut, not rounded: 10 * 0.67 = 6.7 gives 6.
    EXPECT_EQ(Channels(ScaleColor(MakeColor(100, 60, 10), 0.67)), (Rgb{67, 40, 6}));
    EXPECT_EQ(InvertColor(MakeColor(255, 255, 255)), MakeColor(0, 0, 0));
    EXPECT_EQ(Channels(GrayColor(MakeColor(255, 0, 1))), (Rgb{85, 85, 85}));
}
