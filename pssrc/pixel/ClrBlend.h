// Shape, opacity and blend mode of a colour. A value type; its layout is shared with the graphics
// library (inside ClrComp).
#pragma once

#include <cstdint>

#include "pssrc/base/PSCEExport.h"

// Blend modes, stored as a 32-bit integer.
enum BM_ : int32_t {
    BM_Normal = 0,
    BM_Multiply = 1,
    BM_Screen = 2,
    BM_Overlay = 3,
    BM_Darken = 4,
    BM_Lighten = 5,
    BM_ColorDodge = 6,
    BM_ColorBurn = 7,
    BM_HardLight = 8,
    BM_SoftLight = 9,
    BM_Difference = 10,
    BM_Exclusion = 11,
    BM_Hue = 12,
    BM_Saturation = 13,
    BM_Color = 14,
    BM_Luminosity = 15,
};

// Alpha is shape x opacity (both 0..1); its 8-bit form runs 0..128 and its 16-bit forms 0..0x8000.
class QPS_EXPORT ClrBlend {
public:
    double mShape;
    double mOpacity;
    BM_ mMode;

    ClrBlend(double inShape = 1, double inOpacity = 1, BM_ inMode = BM_Normal)
        : mShape(inShape), mOpacity(inOpacity), mMode(inMode) {}

    void set(double inShape, double inOpacity, BM_ inMode) {
        mShape = inShape;
        mOpacity = inOpacity;
        mMode = inMode;
    }
    void setShape(double inShape) { mShape = inShape; }
    void setOpacity(double inOpacity) { mOpacity = inOpacity; }
    void setBlendMode(BM_ inMode) { mMode = inMode; }

    double shape() const { return mShape; }
    double opacity() const { return mOpacity; }
    BM_ blendMode() const { return mMode; }
    double alpha() const { return mOpacity * mShape; }

    // alpha x 128 + 0.5 truncated, 0 when below 1, at most 128.
    int alpha8() const;
    // shape or alpha x 32768 + 0.5 truncated, 0 when below 1, at most 0x8000.
    int shape16() const;
    int alpha16() const;
    // 1 when alpha16 is below 0x8000.
    int hasAlpha() const;
    // 1 when the mode is not Normal or alpha16 is below 0x8000.
    int hasBlend() const;
};
