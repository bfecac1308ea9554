/*
 * Fills, compares and converts colour values held as doubles. The setters store the definition
 * before they copy components, because both the number copied and the spreading of a gray value
 * are read from it. The static functions work on bare arrays and know nothing of spaces; getrgb,
 * getgray and getcmyk look at the space and pick the conversion.
 */
#include "pssrc/pixel/ClrComp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pssrc/pixel/Clr16.h"
#include "pssrc/pixel/PixelScale.h"

using pixelscale::compCount;

namespace {

// How many components setcomp and set(Clr16) copy for a count: that many for 1..7, eight for 0
// and 8, the count itself (at most 32) above.
int copyCount(int inCount) { return inCount >= 1 && inCount <= 7 ? inCount : inCount == 0 ? 8 : compCount(inCount); }

}  // namespace

ClrComp::ClrComp() : mDef(), mComp(), mBlend(), mMask1(0), mMask2(0) {}

ClrComp::ClrComp(ClrDef inDef, const ClrBlend& inBlend, double inValue)
    : mDef(inDef), mComp(), mBlend(inBlend), mMask1(0), mMask2(0) {
    std::fill(mComp, mComp + 8, inValue);
}

void ClrComp::initonly(ClrDef inDef, const ClrBlend& inBlend) {
    mDef = inDef;
    mBlend = inBlend;
}

void ClrComp::init(ClrDef inDef, const ClrBlend& inBlend) {
    initonly(inDef, inBlend);
    if (mDef.mSpace == CS_Separation || mDef.mSpace == CS_DeviceN) {
        std::fill(mComp, mComp + kMaxClrComps, 1.0);
        return;
    }
    // Components not written here keep their earlier values: going from CMYK to RGB leaves
    // component 3 as it was.
    mComp[0] = mComp[1] = mComp[2] = 0;
    if (mDef.mSpace == CS_DeviceCMYK) mComp[3] = 1;
}

void ClrComp::transparent(double inValue, double inShape, double inOpacity) {
    mBlend.mShape = inShape;
    mBlend.mOpacity = inOpacity;
    std::fill(mComp, mComp + 8, inValue);
}

void ClrComp::setcomp(const double* inValues) {
    // The caller's array must be as long as copyCount says, not ncomp(): a count of 0 still reads
    // eight doubles.
    std::copy(inValues, inValues + copyCount(mDef.ncomp()), mComp);
    if (mDef.mSpace == CS_DeviceGray) mComp[1] = mComp[2] = mComp[3] = mComp[0];
}

void ClrComp::set(const double* inValues, ClrDef inDef, const ClrBlend& inBlend) {
    initonly(inDef, inBlend);
    setcomp(inValues);
}

void ClrComp::set(const Clr16& inColour) {
    mDef = inColour.mDef;
    // The source array has eight entries, so a DeviceN count of 32 must be cut to 8 before the
    // loop.
    const int theCount = std::min(copyCount(mDef.ncomp()), 8);
    for (int i = 0; i < theCount; ++i) mComp[i] = inColour.mComp[i] * (1.0 / 65535);
    if (mDef.mSpace == CS_DeviceGray) mComp[1] = mComp[2] = mComp[3] = mComp[0];
}

void ClrComp::getcomp(double* outValues) const {
    std::copy(mComp, mComp + compCount(mDef), outValues);
}

void ClrComp::set(double inValue, int inIndex) {
    if (inIndex >= 0 && inIndex < kMaxClrComps) mComp[inIndex] = inValue;
}

double ClrComp::operator[](int inIndex) const {
    return inIndex >= 0 && inIndex < kMaxClrComps ? mComp[inIndex] : 0;
}

bool ClrComp::operator==(const ClrComp& inOther) const {
    // Bytes are compared, not numbers: 0.0 and -0.0 differ, while a NaN equals the same NaN.
    return mDef.mSpace == inOther.mDef.mSpace &&
           std::memcmp(mComp, inOther.mComp, sizeof(double) * compCount(mDef)) == 0;
}

// The weights add up to 1, so a neutral colour keeps its level, apart from rounding.
double ClrComp::rgb2gray(const double* inRGB) { return 0.3 * inRGB[0] + 0.59 * inRGB[1] + 0.11 * inRGB[2]; }

void ClrComp::cmyk2rgb(const double* inCMYK, double* outRGB) {
    const double k = inCMYK[3];
    // Ink plus black is capped at full coverage: 0.7 with black 0.5 gives 0, not -0.2.
    outRGB[0] = 1 - std::min(1.0, inCMYK[0] + k);
    outRGB[1] = 1 - std::min(1.0, inCMYK[1] + k);
    outRGB[2] = 1 - std::min(1.0, inCMYK[2] + k);
}

double ClrComp::cmyk2gray(const double* inCMYK) {
    double theRGB[3];
    cmyk2rgb(inCMYK, theRGB);
    return rgb2gray(theRGB);
}

// The hue circle is cut into six sectors; the whole part of hue x 6 picks a row of theSectors and
// the fraction f blends within it. Hue 0.5 with s and v 1 gives i 3, f 0, p 0, q 1, so row 3
// yields (0, 1, 1), cyan.
void ClrComp::hsb2rgb(const double* inHSB, double* outRGB) {
    const double s = inHSB[1];
    const double v = inHSB[2];
    if (s == 0) {
        outRGB[0] = outRGB[1] = outRGB[2] = v;
        return;
    }
    double theHue = std::isfinite(inHSB[0]) ? inHSB[0] - std::floor(inHSB[0]) : 0;  // a hue of 1 is 0
    theHue *= 6;
    int i = static_cast<int>(std::floor(theHue));
    double f = theHue - i;
    // A tiny negative hue such as -1e-20 also lands here, as subtracting its floor rounds to
    // exactly 1. Without the reset, row 6 would be read past the table.
    if (i >= 6) i = 0, f = 0;  // a hue just below 1 can round up to 6
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    const double theSectors[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    std::copy(theSectors[i], theSectors[i] + 3, outRGB);
}

void ClrComp::rgb2hsb(const double* inRGB, double* outHSB) {
    const double r = inRGB[0], g = inRGB[1], b = inRGB[2];
    const double theMax = std::max({r, g, b});
    const double theMin = std::min({r, g, b});
    outHSB[2] = theMax;
    outHSB[0] = outHSB[1] = 0;
    // Black leaves before the division by theMax, with hue and saturation 0.
    if (theMax == 0) return;
    outHSB[1] = (theMax - theMin) / theMax;
    // A gray has no spread between its components, and the hue below divides by that spread.
    if (outHSB[1] == 0) return;
    const double theDelta = theMax - theMin;
    // The largest component sets the base (0, 2 or 4 sixths) and the other two the offset. For (1,
    // 0, 0.5) this is -0.5, then -0.083, wrapped to about 0.917.
    double theHue = r == theMax ? (g - b) / theDelta : g == theMax ? 2 + (b - r) / theDelta : 4 + (r - g) / theDelta;
    theHue /= 6;
    if (theHue < 0) theHue += 1;
    outHSB[0] = theHue;
}

// Component 3 still holds the black and the space still says CMYK, so getrgb called afterwards
// would convert a second time.
void ClrComp::cmyk2rgb() {
    double theRGB[3];
    cmyk2rgb(mComp, theRGB);
    std::copy(theRGB, theRGB + 3, mComp);
}

void ClrComp::rgb2cmyk() { rgb2cmyk(*this); }

void ClrComp::rgb2cmyk(const ClrComp& inSource) {
    // The source is read before anything is written, so it may be this same object, as the form
    // without arguments passes it.
    const double r = inSource.mComp[0], g = inSource.mComp[1], b = inSource.mComp[2];
    mComp[0] = 1 - r;
    mComp[1] = 1 - g;
    mComp[2] = 1 - b;
    mComp[3] = 0;
    mBlend = inSource.mBlend;
    mDef.def(CS_DeviceCMYK, 4);
    mMask1 = mMask2 = 15;
}

void ClrComp::getrgb(double* outRGB) const {
    if (mDef.mSpace == CS_DeviceCMYK) {
        cmyk2rgb(mComp, outRGB);
    } else if (mDef.mSpace == CS_DeviceGray) {
        outRGB[0] = outRGB[1] = outRGB[2] = mComp[0];
    } else {
        // Other spaces are not converted: their first three components are passed on as RGB.
        std::copy(mComp, mComp + 3, outRGB);
    }
}

void ClrComp::getgray(double* outGray) const {
    *outGray = mDef.mSpace == CS_DeviceGray ? mComp[0]
               : mDef.mSpace == CS_DeviceCMYK ? cmyk2gray(mComp)
                                              : rgb2gray(mComp);
}

void ClrComp::getcmyk(double* outCMYK) const {
    if (mDef.mSpace == CS_DeviceGray) {
        outCMYK[0] = outCMYK[1] = outCMYK[2] = 0;
        // Gray becomes black ink alone: 0.25 gives k 0.75.
        outCMYK[3] = 1 - mComp[0];
    } else if (mDef.mSpace == CS_DeviceRGB) {
        for (int i = 0; i < 3; ++i) outCMYK[i] = 1 - mComp[i];
        outCMYK[3] = 0;
    } else {
        std::copy(mComp, mComp + 4, outCMYK);
    }
}

void ClrComp::invert(ClrComp* outColour) const {
    outColour->mDef = mDef;
    if (mDef.mSpace != CS_DeviceCMYK) return;
    double theRGB[3];
    cmyk2rgb(mComp, theRGB);
    // The plain RGB form of a CMYK colour equals the CMY of its complement; the part common to all
    // three moves into black. From (0.2, 0.5, 0, 0.1) come 0.7, 0.4, 0.9, hence k 0.4 and the
    // result (0.3, 0, 0.5, 0.4).
    const double k = std::min({theRGB[0], theRGB[1], theRGB[2]});
    for (int i = 0; i < 3; ++i) outColour->mComp[i] = theRGB[i] - k;
    outColour->mComp[3] = k;
}
