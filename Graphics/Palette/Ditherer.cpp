#include "Graphics/Palette/Ditherer.h"

#include "Graphics/PixelChannels.h"
#include "Utilities/Errors/Assertions.h"

#include <algorithm>
#include <memory>
#include <new>

namespace gdi = platform::gdi;

namespace {

// One row of carried-down errors per channel: width + 2 entries, with a guard before the first pixel
// and after the last. Errors are at most 255 in size, and an entry gathers at most 1/16, 5/16 and 3/16
// of one error each (once more at a row's first pixel, whose entry is read but not replaced) before it
// is read and replaced, so entries stay within a few hundred and int32 arithmetic cannot overflow.
struct ErrorRows {
    std::unique_ptr<int32_t[]> store;
    int32_t* channel[3] = {};  // each points at the entry of pixel 0

    bool Allocate(int32_t inWidth) {
        const size_t theRow = size_t(inWidth) + 2;
        store.reset(new (std::nothrow) int32_t[3 * theRow]());
        if (!store) return false;
        for (size_t c = 0; c < 3; ++c) channel[c] = store.get() + c * theRow + 1;
        return true;
    }
};

// Floyd-Steinberg with arithmetic shifts: errors of 2 or less in size are not spread, and only clear
// the entry ahead.
inline void Spread(int32_t* ioRow, int32_t inX, int32_t inStep, int32_t inError, int32_t& outCarried) {
    const int32_t theAhead = inX + inStep;
    if (inError < -2 || inError > 2) {
        outCarried = ioRow[theAhead] + (7 * inError >> 4);
        ioRow[inX - inStep] += 3 * inError >> 4;
        ioRow[inX] += 5 * inError >> 4;
        ioRow[theAhead] = inError >> 4;
    } else {
        outCarried = ioRow[theAhead];
        ioRow[theAhead] = 0;
    }
}

struct Picture {
    const uint8_t* srcBits;
    uint8_t* dstBits;
    size_t srcStride;
    size_t dstStride;
    int32_t width;
    int32_t height;
    PixelChannels channels;
};

template <Dither kDither, bool kGray>
void MapImage(const Picture& inPicture, const gdi::RGBQUAD* inColors, PaletteMatcher& ioMatcher, ErrorRows& ioErrors) {
    const ChannelMask theRed = inPicture.channels.red;
    const ChannelMask theGreen = inPicture.channels.green;
    const ChannelMask theBlue = inPicture.channels.blue;
    const int32_t W = inPicture.width;
    for (int32_t y = 0; y < inPicture.height; ++y) {
        const auto* theSrc = reinterpret_cast<const uint32_t*>(inPicture.srcBits + size_t(y) * inPicture.srcStride);
        uint8_t* theDst = inPicture.dstBits + size_t(y) * inPicture.dstStride;
        const bool theRightward = ((inPicture.height - y) & 1) != 0;
        const int32_t theStep = theRightward ? 1 : -1;
        int32_t x = theRightward ? 0 : W - 1;
        if constexpr (kDither == Dither::No) {
            for (int32_t n = 0; n < W; ++n, x += theStep) {
                const uint32_t p = theSrc[x];
                theDst[x] = uint8_t(ioMatcher.Lookup(theRed.Shifted(p), theGreen.Shifted(p), theBlue.Shifted(p)));
            }
        } else {
            int32_t* const theErrRed = ioErrors.channel[0];
            int32_t* const theErrGreen = ioErrors.channel[1];
            int32_t* const theErrBlue = ioErrors.channel[2];
            int32_t theCarriedRed = theErrRed[x];
            int32_t theCarriedGreen = theErrGreen[x];
            int32_t theCarriedBlue = theErrBlue[x];
            for (int32_t n = 0; n < W; ++n, x += theStep) {
                const uint32_t p = theSrc[x];
                const int32_t vr = std::clamp(theRed.Shifted(p) + theCarriedRed, 0, 255);
                const int32_t vg = std::clamp(theGreen.Shifted(p) + theCarriedGreen, 0, 255);
                const int32_t vb = std::clamp(theBlue.Shifted(p) + theCarriedBlue, 0, 255);
                const int32_t theIndex = ioMatcher.Lookup(uint8_t(vr), uint8_t(vg), uint8_t(vb));
                theDst[x] = uint8_t(theIndex);
                const gdi::RGBQUAD& c = inColors[theIndex];
                if constexpr (kGray) {
                    const int32_t e = ((150 * vg + 77 * vr + 29 * vb) >> 8) - c.rgbRed;
                    Spread(theErrRed, x, theStep, e, theCarriedRed);
                    Spread(theErrGreen, x, theStep, e, theCarriedGreen);
                    Spread(theErrBlue, x, theStep, e, theCarriedBlue);
                } else {
                    Spread(theErrRed, x, theStep, vr - c.rgbRed, theCarriedRed);
                    Spread(theErrGreen, x, theStep, vg - c.rgbGreen, theCarriedGreen);
                    Spread(theErrBlue, x, theStep, vb - c.rgbBlue, theCarriedBlue);
                }
            }
        }
    }
}

// Reports the expression when the condition fails; answers the condition.
bool Check(bool inCondition, int32_t inLine, const char* inExpression) {
    if (!inCondition) ReportAssertion(__FILE_NAME__, inLine, inExpression);
    return inCondition;
}

}  // namespace

bool Ditherer::Run(const gdi::DIBSECTION* inSrc, const gdi::DIBSECTION* inDst, const gdi::RGBQUAD* inColors,
                   int32_t inNum, Dither inDither, UseCache inUseCache) {
    if (!Check(inSrc && inDst, __LINE__, "inSrc && inDst")) return false;
    const gdi::BITMAP& s = inSrc->dsBm;
    const gdi::BITMAP& d = inDst->dsBm;
    bool theFits = Check(s.bmHeight == d.bmHeight, __LINE__, "inSrc->dsBm.bmHeight == inDst->dsBm.bmHeight");
    theFits &= Check(s.bmWidth == d.bmWidth, __LINE__, "inSrc->dsBm.bmWidth == inDst->dsBm.bmWidth");
    theFits &= Check(s.bmBitsPixel == 32, __LINE__, "inSrc->dsBm.bmBitsPixel == 32");
    theFits &= Check(d.bmBitsPixel == 8, __LINE__, "inDst->dsBm.bmBitsPixel == 8");
    if (!theFits) return false;
    // Nothing is mapped that would read or write outside the two pictures or the table.
    const bool theRowsFit = s.bmWidth > 0 && s.bmHeight > 0 && int64_t(s.bmWidthBytes) >= 4 * int64_t(s.bmWidth) &&
                            d.bmWidthBytes >= d.bmWidth;
    if (!Check(s.bmBits && d.bmBits && theRowsFit, __LINE__, "inSrc->dsBm.bmBits && inDst->dsBm.bmBits")) return false;
    if (!Check(inColors && inNum > 0, __LINE__, "inColors && inNum > 0")) return false;

    ErrorRows theErrors;
    if (inDither == Dither::Yes && !Check(theErrors.Allocate(s.bmWidth), __LINE__, "error")) return false;
    mMatcher.SetPalette(inColors, inNum, mType, inUseCache);

    // Each row start advances by the row bytes raised to a multiple of 4.
    const Picture thePicture{static_cast<const uint8_t*>(s.bmBits), static_cast<uint8_t*>(d.bmBits),
                             (size_t(s.bmWidthBytes) + 3) & ~size_t(3), (size_t(d.bmWidthBytes) + 3) & ~size_t(3),
                             s.bmWidth, s.bmHeight, PixelChannels::Of(*inSrc, 32)};
    const bool theGray = IsGrayPalette(mType);
    if (inDither == Dither::No)
        MapImage<Dither::No, false>(thePicture, inColors, mMatcher, theErrors);
    else if (theGray)
        MapImage<Dither::Yes, true>(thePicture, inColors, mMatcher, theErrors);
    else
        MapImage<Dither::Yes, false>(thePicture, inColors, mMatcher, theErrors);
    mMatcher.Clear();
    return true;
}
