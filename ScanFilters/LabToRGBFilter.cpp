/*
 * Converts Lab rows to sRGB pixel by pixel. Each row method rescales its samples to Lab units,
 * takes them through XYZ to companded sRGB in LabToSRGB and quantizes the result into an output
 * row of its own depth. The width call for that depth must have made the row first, or the method
 * stops the chain.
 */
#include "ScanFilters/LabToRGBFilter.h"

#include <cmath>
#include <cstring>

namespace {

// Inverts the Lab curve: a cube above the threshold, a straight line below it. The two meet near f
// = 0.2069, and f below 16/116 gives a negative result.
double FromLabF(double inF) {
    const double theCube = inF * inF * inF;
    return theCube > 0.008856 ? theCube : (inF - 16.0 / 116.0) * 0.1284191601386927;
}

// Negative light from out-of-gamut colours takes the straight branch, so pow never gets a negative
// base.
double Companded(double inLinear) {
    return inLinear > 0.0031308 ? 1.055 * std::pow(inLinear, 1 / 2.4) - 0.055 : 12.92 * inLinear;
}

// value x inScale truncated: below 1 gives 0, at or above inTop gives inTop.
template <typename Sample>
Sample Quantize(double inValue, double inScale, double inTop) {
    const double theScaled = inValue * inScale;
    // Written as a negation so that NaN also gives 0; casting it to an integer sample would be
    // undefined.
    if (!(theScaled >= 1)) return 0;
    return theScaled >= inTop ? static_cast<Sample>(inTop) : static_cast<Sample>(theScaled);
}

}  // namespace

LabToRGBFilter::LabToRGBFilter(ScanFilter* inDownstream) : ScanFilter(inDownstream) {}

LabToRGBFilter::~LabToRGBFilter() = default;

bool LabToRGBFilter::SetWidth8(int32_t inWidth) { return mOut8.Make(ClrDef(CS_DeviceRGB, 3), inWidth); }

bool LabToRGBFilter::SetWidth16(int32_t inWidth) { return mOut16.Make(ClrDef(CS_DeviceRGB, 3), inWidth); }

void LabToRGBFilter::LabToSRGB(double inL, double inA, double inB, double outRGB[3]) {
    const double fy = (inL + 16) / 116, fx = fy + inA * 0.002, fz = fy - inB * 0.005;
    const double X = 0.95047 * FromLabF(fx), Y = FromLabF(fy), Z = 1.08883 * FromLabF(fz);
    outRGB[0] = Companded(3.2406 * X - 1.5372 * Y - 0.4986 * Z);
    outRGB[1] = Companded(-0.9689 * X + 1.8758 * Y + 0.0415 * Z);
    outRGB[2] = Companded(0.0557 * X - 0.2040 * Y + 1.0570 * Z);
}

RowFlow LabToRGBFilter::PutRowClr8(ScanAlClr8* inRow) {
    if (!inRow || !mOut8 || !HasPlanes(*inRow, 3) || !mOut8.TakeCover(*inRow)) return RowFlow::Stop;
    ScanAlClr8& theOut = *mOut8.get();
    const int32_t theFirst = inRow->mFirst, theEnd = theFirst + CoveredColumns(*inRow);
    for (int32_t x = theFirst; x < theEnd; ++x) {
        double theRGB[3];
        // Zero a* and b* lie between bytes 127 and 128, which read as about -0.5 and 0.5.
        LabToSRGB(inRow->mPlane[0][x] * 100.0 / 255, inRow->mPlane[1][x] * 256.0 / 255 - 128,
                  inRow->mPlane[2][x] * 256.0 / 255 - 128, theRGB);
        // Scaling by 256 gives each of the 256 levels an equal share of 0..1: 0.5 becomes 128, and
        // 1.0 reaches 256 but is held at 255.
        for (int c = 0; c < 3; ++c) theOut.mPlane[c][x] = Quantize<uint8_t>(theRGB[c], 256, 255);
    }
    if (theEnd > theFirst) std::memcpy(theOut.mData + theFirst, inRow->mData + theFirst, size_t(theEnd - theFirst));
    return GetDownstream() ? GetDownstream()->PutRowClr8(&theOut) : RowFlow::Stop;
}

RowFlow LabToRGBFilter::PutRowClr16(ScanAlClr16* inRow) {
    if (!inRow || !mOut16 || !HasPlanes(*inRow, 3) || !mOut16.TakeCover(*inRow)) return RowFlow::Stop;
    ScanAlClr16& theOut = *mOut16.get();
    const int32_t theFirst = inRow->mFirst, theEnd = theFirst + CoveredColumns(*inRow);
    for (int32_t x = theFirst; x < theEnd; ++x) {
        double theRGB[3];
        LabToSRGB(inRow->mPlane[0][x] * 100.0 / 65535, inRow->mPlane[1][x] * 256.0 / 65535 - 128,
                  inRow->mPlane[2][x] * 256.0 / 65535 - 128, theRGB);
        for (int c = 0; c < 3; ++c) theOut.mPlane[c][x] = Quantize<uint16_t>(theRGB[c], 65536, 65535);
        SetAlpha16(theOut, x, inRow->mAlpha2[x]);
    }
    return GetDownstream() ? GetDownstream()->PutRowClr16(&theOut) : RowFlow::Stop;
}
