#include "Colors.h"

#include <iterator>

namespace {

// The stock desktop colours by system colour index.
constexpr TColor SystemColors[] = {
    MakeColor(200, 200, 200), // 0 scroll bar
    MakeColor(0, 0, 0),       // 1 desktop
    MakeColor(153, 180, 209), // 2 active caption
    MakeColor(191, 205, 219), // 3 inactive caption
    MakeColor(240, 240, 240), // 4 menu
    MakeColor(255, 255, 255), // 5 window
    MakeColor(100, 100, 100), // 6 window frame
    MakeColor(0, 0, 0),       // 7 menu text
    MakeColor(0, 0, 0),       // 8 window text
    MakeColor(0, 0, 0),       // 9 caption text
    MakeColor(180, 180, 180), // 10 active border
    MakeColor(244, 247, 252), // 11 inactive border
    MakeColor(171, 171, 171), // 12 application workspace
    MakeColor(0, 120, 215),   // 13 highlight
    MakeColor(255, 255, 255), // 14 highlighted text
    MakeColor(240, 240, 240), // 15 button face
    MakeColor(160, 160, 160), // 16 button shadow
    MakeColor(109, 109, 109), // 17 grey text
    MakeColor(0, 0, 0),       // 18 button text
    MakeColor(0, 0, 0),       // 19 inactive caption text
    MakeColor(255, 255, 255), // 20 button highlight
    MakeColor(105, 105, 105), // 21 3-D dark shadow
    MakeColor(227, 227, 227), // 22 3-D light
    MakeColor(0, 0, 0),       // 23 tooltip text
    MakeColor(255, 255, 225), // 24 tooltip background
    MakeColor(0, 0, 0),       // 25 unused
    MakeColor(0, 102, 204),   // 26 hot-tracked item
    MakeColor(185, 209, 234), // 27 active caption gradient
    MakeColor(215, 228, 242), // 28 inactive caption gradient
    MakeColor(0, 120, 215),   // 29 menu highlight
    MakeColor(240, 240, 240), // 30 menu bar
};

int Channel(TColor color, int shift) { return (ColorToRGB(color) >> shift) & 0xFF; }

int Limit(double v)
{
    // Written so that NaN ends up 0 rather than in an undefined conversion.
    if (v > 255)
        return 255;
    return v > 0 ? static_cast<int>(v) : 0;
}

} // namespace

TColor ColorToRGB(TColor color)
{
    if (color >= 0)
        return color;
    const unsigned index = static_cast<unsigned>(color) & 0xFFu;
    return index < std::size(SystemColors) ? SystemColors[index] : 0;
}

int ColorRed(TColor color) { return Channel(color, 0); }
int ColorGreen(TColor color) { return Channel(color, 8); }
int ColorBlue(TColor color) { return Channel(color, 16); }

TColor BlendColors(TColor color1, TColor color2, double weight)
{
    const double w = (weight > 255 ? 255 : (weight > 0 ? weight : 0)) / 255;
    auto mix = [w](int a, int b) { return Limit(a * w + b * (1 - w)); };
    return MakeColor(mix(ColorRed(color1), ColorRed(color2)),
                     mix(ColorGreen(color1), ColorGreen(color2)),
                     mix(ColorBlue(color1), ColorBlue(color2)));
}

TColor ScaleColor(TColor color, double factor)
{
    return MakeColor(Limit(ColorRed(color) * factor), Limit(ColorGreen(color) * factor),
                     Limit(ColorBlue(color) * factor));
}

TColor GrayColor(TColor color)
{
    const int mean = (ColorRed(color) + ColorGreen(color) + ColorBlue(color)) / 3;
    return MakeColor(mean, mean, mean);
}

TColor InvertColor(TColor color)
{
    return MakeColor(255 - ColorRed(color), 255 - ColorGreen(color), 255 - ColorBlue(color));
}
