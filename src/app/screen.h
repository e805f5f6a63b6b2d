#pragma once
#include <cstdint>
#include <optional>

namespace vornic::app {

// One axis of the screen in pixels: both figures rounded half to even, then
// divided as whole numbers; nullopt when the quotient does not fit 16 bits.
std::optional<std::int16_t> measureScreenAxis(double twips, double twipsPerPixel);

inline constexpr double kTwipsPerInch = 1440.0;

struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The primary screen in device pixels, the ones the pointer calls use: the
// toolkit's (logical) size times its device pixel ratio. Logical sizes are
// rounded, so the product can miss by a pixel; where the display server's own
// figure lies within that error, the screen is all of the server's screen and
// its exact size is taken.
PixelSize devicePixelSize(PixelSize logical, double devicePixelRatio,
                          std::optional<PixelSize> serverScreen);

// Twips per device pixel as a whole number (a half to the even neighbour), from
// the logical dots per inch and the device pixel ratio; 0 when there is none.
int twipsPerDevicePixel(double logicalDotsPerInch, double devicePixelRatio);

// The size the window's font was designed at: its layout is drawn for it.
inline constexpr double kDesignFontPoints = 8.25;

// How much larger than designed the window is drawn, beside the screen's own
// scale (which the toolkit applies): the desktop's font size against the
// design's, taken down to a quarter step so that a font a point larger does
// not stretch the whole window, never below the design; then reduced, in
// proportion, to what fits `available` (the screen's area less its panels)
// with `frame` kept free for the window manager's title bar and borders.
double windowScale(double desktopFontPoints, PixelSize designed, PixelSize available, PixelSize frame);

}  // namespace vornic::app
