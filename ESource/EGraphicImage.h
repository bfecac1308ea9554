// EGraphicImage: the record a GraphicImage describes one image by: duration, resolution, rectangle (after
// auto-rotation), depth, colour space, ICC flag and the rotation needed to view it. Filled once.
#pragma once

#include "Utilities/Geometry/IntRect.h"

#include <cstdint>

struct EGraphicImage {
    double time = 0.0;
    double resolution = 0.0;
    IntRect rect;
    int32_t depth = 0;
    int32_t colorSpace = 0;
    int32_t profile = 0;
    int32_t rotation = 0;

    // Stores the values; with inAutoRotate, a rotation that comes to 90 or 270 degrees (a negative one
    // brought into 0..359 first) swaps the rectangle's width and height. The rotation is kept as given.
    void Set(int32_t inDepth, double inResolution, int32_t inColorSpace, int32_t inProfile, const IntRect& inRect,
             double inTime, int32_t inRotation, bool inAutoRotate);
};
