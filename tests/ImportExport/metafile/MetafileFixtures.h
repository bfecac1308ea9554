// Hand-built Windows and enhanced metafiles for the player's tests and fuzz seeds: records appended one
// by one, the header's sizes filled in at the end.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace metafiletest {

class Bytes {
public:
    Bytes& U8(uint8_t v) { return mBytes.push_back(char(v)), *this; }
    Bytes& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    Bytes& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
    Bytes& F32(float v);
    Bytes& Raw(const std::string& v) { return mBytes += v, *this; }
    size_t Size() const { return mBytes.size(); }
    void Put32(size_t inAt, uint32_t v);
    const std::string& Get() const { return mBytes; }

private:
    std::string mBytes;
};

// A Windows metafile: records of 16-bit parameters; Finish adds the end record and, with a box, the
// placeable header in front.
class WMF {
public:
    WMF& Record(uint16_t inFunction, std::initializer_list<int32_t> inWords);
    // A record whose parameters are given as bytes (text, bitmaps).
    WMF& RecordBytes(uint16_t inFunction, const std::string& inParameters);
    std::string Finish(bool inPlaceable, int16_t inRight = 0, int16_t inBottom = 0, uint16_t inInch = 96);

private:
    Bytes mRecords;
    uint32_t mLargest = 3;
};

// An enhanced metafile of width x height pixels of a reference device of one pixel a millimetre.
class EMF {
public:
    EMF(int32_t inWidth, int32_t inHeight) : mWidth(inWidth), mHeight(inHeight) {}
    EMF& Record(uint32_t inType, std::initializer_list<uint32_t> inWords);
    EMF& RecordBytes(uint32_t inType, const std::string& inParameters);
    std::string Finish();

private:
    int32_t mWidth, mHeight;
    Bytes mRecords;
    uint32_t mCount = 1;
};

// A bottom-up 24-bit DIB (BITMAPINFOHEADER, then rows) of 2 x 2 pixels: top row red, green; bottom row
// blue, white.
std::string TwoByTwoDIB();

}  // namespace metafiletest
