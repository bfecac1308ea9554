/*
 * Maps raw samples linearly through a Decode pair onto a component's range, scaled to an output
 * maximum. The step and flags are derived once in init, which must run first; row decoding and
 * table building then share one per-sample formula.
 */
#include "pssrc/image/SampleDecode.h"

#include <algorithm>
#include <cmath>


namespace {

bool differs(double inA, double inB) { return std::fabs(inA - inB) > 1e-6; }

}  // namespace

void SampleDecode::init(double inDecodeLow, double inDecodeHigh, double inRangeLow, double inRangeHigh,
                        int inMaxSample) {
    decodeLow = inDecodeLow;
    decodeHigh = inDecodeHigh;
    rangeLow = inRangeLow;
    rangeHigh = inRangeHigh;
    maxSample = std::max(inMaxSample, 1);
    step = (decodeHigh - decodeLow) / maxSample;
    flags = kUnitRanges | kUnitRange | kUnitDecode;
    if (differs(decodeLow, 0) || differs(decodeHigh, 1)) flags = kUnitRange;
    if (differs(rangeLow, 0) || differs(rangeHigh, 1)) flags &= ~(kUnitRanges | kUnitRange);
}

uint16_t SampleDecode::one(int inSample, int inScale) const {
    // The product is taken in 64 bits, as 65535 x 65535 overflows an int. Sample 128 of 255 at
    // scale 65535 gives 32896.
    if (flags & kUnitRanges) return static_cast<uint16_t>(int64_t{inScale} * inSample / maxSample);
    const double theSpan = rangeHigh - rangeLow;
    if (!(std::fabs(theSpan) > 0)) return 0;
    const double theValue = inScale / theSpan * (decodeLow - rangeLow + step * inSample);
    // Negated so that a NaN also ends as 0.
    if (!(theValue > 0)) return 0;
    return static_cast<uint16_t>(std::min(theValue, double(inScale)));
}

void SampleDecode::decode16(uint16_t* ioSamples, int inCount, int inScale) const {
    for (int i = 0; i < inCount; ++i) ioSamples[i] = one(std::min<int>(ioSamples[i], maxSample), inScale);
}

void SampleDecode::table(int inScale, uint16_t* outTable) const {
    for (int s = 0; s <= maxSample; ++s) outTable[s] = one(s, inScale);
}
