// Where the last saved picture stands in its frame. Sizes are in twips (1/1440 inch; 15 twips make a
// pixel on a 96-dpi screen); picture sizes come in HIMETRIC units (0.01 mm).
#pragma once

#include <cstdint>

struct TwipsRect {
    int64_t left, top, width, height;
};

constexpr int kTwipsPerPixel = 15;

// A picture of inWidth x inHeight HIMETRIC units sized in twips (x 567 / 1000), shrunk into the frame with
// its proportions kept (to the frame's width first, then to its height) and centred in it.
TwipsRect FitPicture(int64_t inWidth, int64_t inHeight, int64_t inFrameWidth, int64_t inFrameHeight);

// The HIMETRIC size of a picture of inPixels pixels as the screen shows it (96 pixels to the inch), and
// the pixels of a size in twips, both to the nearest unit.
constexpr int64_t PixelsToHimetric(int64_t inPixels) { return (inPixels * 2540 + 48) / 96; }
constexpr int64_t TwipsToPixels(int64_t inTwips) { return (inTwips + kTwipsPerPixel / 2) / kTwipsPerPixel; }
