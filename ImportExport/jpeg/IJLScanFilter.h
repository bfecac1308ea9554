// IJLScanFilter: the working half of the JPEG decoder. It vets the JPEG's marker structure, reads its
// parameters and then its pixels (at full size or 1/2, 1/4, 1/8) into one block of rows through the
// JPEG library, turns CMYK and YCCK pixels into RGB, applies an embedded ICC profile or a gray profile
// through a colour stage, and pushes the rows downstream.
//
// Owned by its IJLDecoder, whose error list, failure flag, parameters and known-bits it uses. The JPEG
// bytes are borrowed (the caller's block or the decoder's own mapped file). Sizes computed from the file
// are 64-bit and checked against the MaxSize setting before anything is allocated. One thread.
#pragma once

#include "Utilities/Rows/ScanFilter.h"
#include "platform/ijl/IJL.h"

#include <cstdint>
#include <memory>
#include <string>

class ICCFilter;
class IJLDecoder;
class Params;
class ScanAlClr8;

class IJLScanFilter : public ScanFilter {
public:
    IJLScanFilter(IJLDecoder& inOwner, const uint8_t* inData, uint64_t inLength);
    ~IJLScanFilter() override;

    // Below 2 gives 1, above 8 gives 8; 3 gives 4 and 5 to 7 give 8, the library reducing only by
    // powers of two. The size becomes the full size divided by the factor, rounded up.
    void SetReduction(int32_t inFactor);
    // Checks the marker structure once; 1 when the library may read the data.
    int Vet();
    // Once: the JPEG's size, component count and Adobe marker.
    int ReadParams();
    // Decodes the pixels and prepares their colour; without params only decodes (the colour stays as
    // the library delivered it).
    int LoadPixels(const Params* inParams);
    // Row y of the block into the row's planes, alpha opaque; 0 past the last row.
    int FillRow(ScanAlClr8& ioRow);
    // The ICC profile the file carries, joined from its chunks; null when none.
    std::unique_ptr<uint8_t[]> ReadColorProfile(uint32_t& outSize);
    RowFlow drawdownstream() override;

    int32_t mWidth = 0, mHeight = 0;
    int32_t mReduction = 1;

private:
    // Adds the text to the owner's errors and marks it failed; answers 0.
    int Fail(const char* inText);
    // The same for a profile the call names that cannot be used: no other module draws in its place.
    int FailParams(const std::string& inText);
    uint64_t RowBytes() const;

    std::string mPath;  // stays empty: the decoder always hands over memory
    const uint8_t* mData;
    uint64_t mDataLength;
    IJLDecoder& mOwner;
    uint8_t* mPixels = nullptr;  // MemAlloc
    uint64_t mPixelsSize = 0;
    bool mLibReady = false, mParamsRead = false, mPixelsRead = false;
    platform::ijl::Properties mProps;
    std::unique_ptr<ICCFilter> mColorStage;
};
