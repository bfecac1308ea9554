/*
 * Does the integer rectangle arithmetic of placement: widths, offsets and sums are formed in 64
 * bits or in double, then brought back to 32 bits by ClampToInt32. FitRect scales a source into a
 * box and leaves the positioning to LerpRect, which in turn moves the rectangle with OffsetRectBy.
 * Two rounding rules coexist, RoundHalfAway for points and RoundScaled for scaled edges, and they
 * differ for negative values.
 */
#include "Utilities/Geometry/IntRect.h"

#include <cmath>
#include <limits>

int32_t ClampToInt32(double inValue) {
    // NaN fails both range comparisons below and would reach the cast, whose result is undefined
    // for it.
    if (std::isnan(inValue)) return 0;
    if (inValue <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (inValue >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(inValue);
}

int32_t ClampToInt32(int64_t inValue) {
    if (inValue < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (inValue > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(inValue);
}

// Negative values are mirrored, since floor(x + 0.5) alone would take -2.5 to -2.
int32_t RoundHalfAway(double inValue) {
    return ClampToInt32(inValue < 0.0 ? -std::floor(-inValue + 0.5) : std::floor(inValue + 0.5));
}

IntPoint RoundPoint(double inX, double inY) {
    return {RoundHalfAway(inX), RoundHalfAway(inY)};
}

// Widened before subtracting: a rectangle over the full 32-bit range is 4294967295 wide, which
// int32_t cannot hold.
int64_t RectWidth(const IntRect& inRect) {
    return int64_t{inRect.right} - inRect.left;
}

int64_t RectHeight(const IntRect& inRect) {
    return int64_t{inRect.bottom} - inRect.top;
}

bool IsRectEmpty(const IntRect& inRect) {
    return RectWidth(inRect) <= 0 || RectHeight(inRect) <= 0;
}

IntRect RectAtOrigin(const IntRect& inRect) {
    return {0, 0, ClampToInt32(RectWidth(inRect)), ClampToInt32(RectHeight(inRect))};
}

// Edges are clamped separately, so a rectangle pushed past the limit loses size: left 2147483600
// and right 2147483640 moved by 100 both become 2147483647.
IntRect OffsetRectBy(const IntRect& inRect, int64_t inDX, int64_t inDY) {
    return {ClampToInt32(inRect.left + inDX), ClampToInt32(inRect.top + inDY),
            ClampToInt32(inRect.right + inDX), ClampToInt32(inRect.bottom + inDY)};
}

IntRect IntersectRectangles(const IntRect& inA, const IntRect& inB) {
    return {inA.left > inB.left ? inA.left : inB.left, inA.top > inB.top ? inA.top : inB.top,
            inA.right < inB.right ? inA.right : inB.right, inA.bottom < inB.bottom ? inA.bottom : inB.bottom};
}

// For example (10, 20, 110, 70), 100 wide and 50 high, becomes (-20, 10, 30, 110), 50 wide and 100
// high. The 64-bit step matters because the lowest int32_t has no 32-bit negation.
IntRect RotateRect90(const IntRect& inRect) {
    return {ClampToInt32(-int64_t{inRect.top}), inRect.left,
            ClampToInt32(int64_t{inRect.bottom} - 2 * int64_t{inRect.top}), inRect.right};
}

// Fraction 0 aligns the near edges, 0.5 centres and 1 aligns the far edges, provided inner starts
// at the origin, because its own left and top are added too. Inner (0, 0, 50, 100) in outer (10,
// 10, 210, 110) at 0.5 moves by (10 + 75, 10 + 0) to (85, 10, 135, 110).
IntRect LerpRect(const IntRect& inInner, const IntRect& inOuter, double inHFraction, double inVFraction) {
    double theE = std::trunc(static_cast<double>(RectWidth(inOuter) - RectWidth(inInner)) * inHFraction);
    double theF = std::trunc(static_cast<double>(RectHeight(inOuter) - RectHeight(inInner)) * inVFraction);
    return OffsetRectBy(inInner, inOuter.left + int64_t{ClampToInt32(theE)},
                        inOuter.top + int64_t{ClampToInt32(theF)});
}

namespace {

// A scaled coordinate: 0.5 added, then truncated.
int32_t RoundScaled(double inValue) {
    // Negative values are pulled toward zero: -2.7 gives -2, where RoundHalfAway gives -3.
    return ClampToInt32(std::trunc(inValue + 0.5));
}

}  // namespace

// The right and bottom edges, not width and height, are compared with the box. Source (0, 0, 400,
// 200) in box (0, 0, 100, 100) shrinks to (0, 0, 100, 50), and vertical fraction 0.5 then places
// it at (0, 25, 100, 75).
bool FitRect(const IntRect& inSource, const IntRect& inBox, double inHFraction, double inVFraction,
             IntRect& outRect) {
    const int64_t theW = RectWidth(inBox);
    const int64_t theH = RectHeight(inBox);
    IntRect theRect = inSource;
    bool theScaled = true;
    if (theW < 1 || theH < 1) {
        theRect = {};
    } else {
        if (theW < theRect.right) {
            // right > W >= 1 here, so only the bottom can be a zero divisor.
            if (theRect.bottom == 0) {
                theScaled = false;
            } else {
                const double theBottom = static_cast<double>(theRect.bottom);
                const int32_t theNewBottom = RoundScaled(theBottom * theW / theRect.right);
                // Top and left are scaled while right and bottom still hold the old edges they are
                // divided by; right and bottom must be replaced last.
                theRect.top = RoundScaled(static_cast<double>(theNewBottom) * theRect.top / theBottom);
                theRect.left = RoundScaled(static_cast<double>(theRect.left) * theW / theRect.right);
                theRect.right = static_cast<int32_t>(theW);
                theRect.bottom = theNewBottom;
            }
        }
        // Tests the bottom left by the width step, so both steps can apply: (0, 0, 200, 400) in a
        // 100 by 100 box first becomes 100 by 200, then 50 by 100.
        if (theScaled && theRect.bottom > theH) {
            // bottom > H >= 1 here, so only the right can be a zero divisor.
            if (theRect.right == 0) {
                theScaled = false;
            } else {
                const double theBottom = static_cast<double>(theRect.bottom);
                const int32_t theNewRight = RoundScaled(static_cast<double>(theH) * theRect.right / theBottom);
                theRect.top = RoundScaled(static_cast<double>(theH) * theRect.top / theBottom);
                theRect.left = RoundScaled(static_cast<double>(theRect.left) * theNewRight / theRect.right);
                theRect.right = theNewRight;
                theRect.bottom = static_cast<int32_t>(theH);
            }
        }
    }
    if (!theScaled) {
        outRect = {};
        return false;
    }
    outRect = LerpRect(theRect, inBox, inHFraction, inVFraction);
    return true;
}
