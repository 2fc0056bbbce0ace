// Colours as 32-bit values: red in the lowest byte, then green, then blue,
// the top byte 0. A negative value names a system colour by its low byte
// (as the look settings store them) and is turned into RGB before any
// channel is taken. All results are RGB colours.

#pragma once

#include <cstdint>

using TColor = std::int32_t;

// A system colour by index, as stored in settings (index 15 is the face of
// buttons and dialogs).
constexpr TColor SystemColor(int index) { return static_cast<TColor>(0xFF000000u | unsigned(index & 0xFF)); }

TColor ColorToRGB(TColor color);

int ColorRed(TColor color);
int ColorGreen(TColor color);
int ColorBlue(TColor color);

constexpr TColor MakeColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return red + green * 256 + blue * 65536;
}

// Per channel color1 * w/255 + color2 * (1 - w/255), w = weight limited to
// 0..255, truncated toward zero.
TColor BlendColors(TColor color1, TColor color2, double weight);

// Per channel channel * factor, truncated toward zero and limited to 0..255.
TColor ScaleColor(TColor color, double factor);

// Grey with the integer mean of the three channels.
TColor GrayColor(TColor color);

// Every channel c becomes 255 - c.
TColor InvertColor(TColor color);
