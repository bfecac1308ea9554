// Stages that apply a LittleCMS colour transform to rows, into DeviceRGB rows of the same depth.
//
// ICCFilterBase holds the 8-bit and 16-bit DeviceRGB output rows; ICCFilter adds the input and output
// profiles and the transform, made by one of the Init operations. Rows are converted whole: their
// planes are gathered into planar scratch blocks, transformed in one call and scattered into the output
// row. Owned by the decoder that builds its chain; its downstream stage is borrowed. The profiles it
// takes from the calling thread's cache stay valid while that thread lives, so a filter is made, run and
// deleted on one thread.
#pragma once

#include "Graphics/Color/ICCProfile.h"
#include "ScanFilters/FilterRow.h"
#include "Utilities/Rows/ScanFilter.h"

#include <cstdint>
#include <string>
#include <vector>

class ICCFilterBase : public ScanFilter {
public:
    explicit ICCFilterBase(ScanFilter* inDownstream = nullptr);
    ~ICCFilterBase() override;

    // The 3-component DeviceRGB output row for 8-bit or for 16-bit rows; false when it cannot be made.
    bool SetWidth8(int32_t inWidth);
    bool SetWidth16(int32_t inWidth);

protected:
    FilterRow<ScanAlClr8> mOut8;
    FilterRow<ScanAlClr16> mOut16;
};

class ICCFilter : public ICCFilterBase {
public:
    explicit ICCFilter(ScanFilter* inDownstream = nullptr);
    ~ICCFilter() override;

    // Each set-up replaces an earlier transform. The output profile is GetRGBProfile (RGB name); the
    // transform (rendering intent, no flags) is made only when both profiles give a planar format for
    // the bits per sample (8 or 16), the output is RGB (the three planes of the output row) and the
    // input has the channels of the rows the set-up takes. True when a transform was made. A profile the
    // call names (the RGB or CMYK name) that cannot be read or is not of its kind makes none, and
    // GetErrorText names it.

    // Input: a gray profile of that gamma.
    bool InitGray(const char* inRGBName, int32_t inIntent, double inGamma, int inBits);
    // Input: the profile bytes, which must be of the kind's colour space: CS_DeviceGray, CS_DeviceCMYK,
    // CS_None (any space) or, for every other kind, RGB.
    bool InitEmbedded(const uint8_t* inProfile, size_t inProfileSize, ClrSpace inKind, const char* inRGBName,
                      int32_t inIntent, int inBits);
    // Input: GetCMYKProfileFromData (bytes, CMYK name).
    bool InitCMYK(const uint8_t* inProfile, size_t inProfileSize, const char* inRGBName, const char* inCMYKName,
                  int32_t inIntent, int inBits);
    // From 16-bit planar Lab (version 2 encoding, as LabWidenFilter makes it) to 16-bit planar RGB;
    // LittleCMS is given the samples in its planar Lab format 0xA101A and evaluates every pixel in full
    // (no precalculated table, which strays too far on Lab input).
    bool InitLab(const char* inRGBName, int32_t inIntent);

    bool HasTransform() const { return mTransform != nullptr; }
    // The message naming the profile the last set-up could not use; empty when it failed otherwise (an
    // embedded profile of another kind, no format for the depth) or did not fail.
    const std::string& GetErrorText() const { return mError; }

    // Stop without a transform of the row's depth, an output row, or the planes the transform reads.
    RowFlow PutRowClr8(ScanAlClr8* inRow) override;
    RowFlow PutRowClr16(ScanAlClr16* inRow) override;

private:
    // inChannels: the channels of the rows the transform takes (0: whatever the input profile has).
    bool MakeTransform(ICCProfileRef inInput, int32_t inInputFormat, int32_t inChannels, const char* inRGBName,
                       int32_t inIntent, int inBits, uint32_t inFlags = 0);
    void DropTransform();
    template <typename Sample, typename Row, typename OutRow>
    int32_t Convert(Row& inRow, FilterRow<OutRow>& ioOut);

    ICCProfileRef mInput;
    ICCProfileRef mOutput;
    cmsHTRANSFORM mTransform = nullptr;
    int32_t mInputChannels = 0;
    int mBits = 0;  // the sample depth the transform takes
    bool mVersion2Lab = false;  // rows carry version 2 Lab, re-encoded for LittleCMS
    std::vector<uint8_t> mInScratch;
    std::vector<uint8_t> mOutScratch;
    std::string mError;
};
