// The linear decode of raw samples (0 .. maximum) into a component range: the Decode array's pair
// mapped onto the colour space's range, scaled to a fixed output maximum.
#pragma once

#include <cstdint>

class SampleDecode {
public:
    static constexpr int kUnitRanges = 2;  // decode and range both 0 to 1
    static constexpr int kUnitRange = 4;   // the range is 0 to 1
    static constexpr int kUnitDecode = 8;  // the decode is 0 to 1

    double decodeLow = 0, decodeHigh = 1, rangeLow = 0, rangeHigh = 1;
    double step = 1;
    int maxSample = 1;
    int flags = kUnitRanges | kUnitRange | kUnitDecode;

    // inMaxSample at least 1.
    void init(double inDecodeLow, double inDecodeHigh, double inRangeLow, double inRangeHigh, int inMaxSample);
    // Raw samples in place into 0 .. inScale: with unit ranges inScale x s / maximum, else the
    // truncation of inScale / (range high - range low) x (decode low - range low + step x s), kept
    // within 0 .. inScale.
    void decode16(uint16_t* ioSamples, int inCount, int inScale) const;
    // The decoded value of every raw sample 0 .. maximum into outTable (maximum + 1 entries).
    void table(int inScale, uint16_t* outTable) const;
    // The value in the component's own units (decode low + step x s), for colour conversion.
    double value(int inSample) const { return decodeLow + step * inSample; }

private:
    uint16_t one(int inSample, int inScale) const;
};
