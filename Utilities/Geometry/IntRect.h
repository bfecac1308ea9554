// Integer rectangles and points of the placement geometry, and the routines that move, intersect and
// fit them. Coordinates are 32-bit; every result that would leave the 32-bit range is clamped to it,
// never wrapped. Plain values: safe on any thread.
#pragma once

#include <cstdint>

struct IntPoint {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const IntPoint&, const IntPoint&) = default;
};

struct IntSize {
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const IntSize&, const IntSize&) = default;
};

struct FloatPoint {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const FloatPoint&, const FloatPoint&) = default;
};

// left, top, right, bottom; right and bottom are exclusive.
struct IntRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const IntRect&, const IntRect&) = default;
};

// A value clamped to the 32-bit range (NaN gives 0).
int32_t ClampToInt32(double inValue);
int32_t ClampToInt32(int64_t inValue);

// Rounds half away from zero: 2.5 gives 3, -2.5 gives -3.
int32_t RoundHalfAway(double inValue);
IntPoint RoundPoint(double inX, double inY);

int64_t RectWidth(const IntRect& inRect);
int64_t RectHeight(const IntRect& inRect);
// Zero or negative width or height.
bool IsRectEmpty(const IntRect& inRect);

// (0, 0, width, height).
IntRect RectAtOrigin(const IntRect& inRect);
IntRect OffsetRectBy(const IntRect& inRect, int64_t inDX, int64_t inDY);
// (larger left, larger top, smaller right, smaller bottom); may be empty or inverted.
IntRect IntersectRectangles(const IntRect& inA, const IntRect& inB);
// A quarter turn: (-top, left, bottom - 2 top, right), width and height exchanged.
IntRect RotateRect90(const IntRect& inRect);

// Moves inner by (outer.left + e, outer.top + f), where e = (outer width - inner width) * inHFraction and
// f = (outer height - inner height) * inVFraction, each truncated toward zero.
IntRect LerpRect(const IntRect& inInner, const IntRect& inOuter, double inHFraction, double inVFraction);

// Scales the source (coordinates measured from the origin) down until it fits the box, never up, and
// places it in the box with LerpRect. A box narrower or lower than 1 gives the zero rectangle placed in
// the box. A source that must be scaled but has a zero right or bottom edge cannot be scaled: answers
// false with the zero rectangle; true otherwise.
bool FitRect(const IntRect& inSource, const IntRect& inBox, double inHFraction, double inVFraction,
             IntRect& outRect);
