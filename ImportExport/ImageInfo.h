// One picture's information record, as the information modules and the decoders' GetInfo fill it.
#pragma once

#include "Utilities/Geometry/IntRect.h"

#include <cstdint>

struct ImageInfo {
    double time = 0.0;        // movie position in seconds
    double resolution = 0.0;  // dots per inch
    IntRect rect;             // the picture's pixel rectangle
    int32_t colorSpace = 0;   // colour-space code (0 undefined, 1 RGB, 2 gray, 11 CMYK, 13 Lab)
    int32_t hasICC = 0;       // 1 when the picture carries an ICC profile
    int16_t depth = 0;        // bits per pixel
    int16_t rotation = 0;     // degrees
};
