// Bitmap: operations on the pixels themselves (alpha, inversion, reading one pixel, channel order).
#include "Graphics/Bitmap.h"

#include "Graphics/BitmapLock.h"
#include "Graphics/BitmapWN.h"
#include "Utilities/Errors/Assertions.h"
#include "platform/gdi/Gdi.h"

#include <cstring>

namespace gdi = platform::gdi;

#define MV_REPORT(inText) ReportAssertion(__FILE_NAME__, __LINE__, inText)

namespace {

// memcpy reads the four bytes without an aliasing or alignment problem. On a little-endian machine
// byte 0 lands in the low 8 bits, which the shifts of 8 times a byte offset below depend on.
inline uint32_t LoadPixel(const uint8_t* inPixel) {
    uint32_t theValue;
    std::memcpy(&theValue, inPixel, 4);
    return theValue;
}

inline void StorePixel(uint8_t* inPixel, uint32_t inValue) { std::memcpy(inPixel, &inValue, 4); }

// Applies inOp to every 32-bit pixel value of the rows.
template <class Op>
void ForEachPixel(const LockedPixels& inPixels, Op&& inOp) {
    for (int32_t y = 0; y < inPixels.rows; ++y) {
        // rowBytes may be negative; base is then still row 0 and the later rows lie at lower
        // addresses.
        uint8_t* theRow = inPixels.base + y * inPixels.rowBytes;
        for (int32_t x = 0; x < inPixels.width; ++x) StorePixel(theRow + 4 * x, inOp(LoadPixel(theRow + 4 * x)));
    }
}

// The byte offset of alpha in a pixel of a byte order other than the native one.
int32_t AlphaByte(ChannelOrder inOrder) { return inOrder == ChannelOrder::RGBA ? 3 : 0; }

}  // namespace

void Bitmap::FillAlpha(int32_t inAlpha) {
    BitmapLock theLock(*this);
    LockedPixels thePixels;
    if (!theLock.Lock(thePixels)) {
        MV_REPORT("FALSE");
        return;
    }
    if (thePixels.pixelSize != 32) return;
    // Only the low 8 bits count: 255 stays 255, while 256 would become 0.
    uint32_t theAlpha = uint32_t(inAlpha) & 0xFF;
    if (mChannelOrder != ChannelOrder::Native) {
        // The pixels hold the outside byte order: alpha is one known byte of each.
        uint32_t theShift = 8 * uint32_t(AlphaByte(mChannelOrder));
        // For RGBA the alpha byte is 3, so the shift is 24 and the mask 0xFF000000; for ARGB both
        // the offset and the shift are 0 and the mask is 0xFF.
        uint32_t theMask = 0xFFu << theShift;
        ForEachPixel(thePixels, [&](uint32_t p) { return (p & ~theMask) | theAlpha << theShift; });
        return;
    }
    uint32_t theMask = mMasks[kAlpha];
    // A 32-bit layout without an alpha channel is left alone; a negative shift must not reach the
    // line below, where it would be undefined.
    if (theMask == 0 || mShifts[kAlpha] < 0) return;
    uint32_t theBits = (theAlpha << mShifts[kAlpha]) & theMask;
    ForEachPixel(thePixels, [&](uint32_t p) { return (p & ~theMask) | theBits; });
}

// Takes one of three ways by depth: the colour table, the pixel memory, or GDI. An error from
// Focus is returned even when pixels exist and were inverted.
int32_t Bitmap::Invert() {
    int32_t theError = Focus();
    if (!HasPixels()) return theError;
    int32_t theDepth, theWidth, theHeight;
    mGNBM->GetInfo(theDepth, theWidth, theHeight);
    int32_t theBits = BitsPerPixel(theDepth);
    // Indexed pixels stay as they are and only their colours change. The complement is computed as
    // an int, so the cast back to 8 bits is needed: 0x30 becomes 0xCF.
    if (theBits <= 8) {
        RGBQUAD theEntries[256];
        int32_t theCount = GetColorTable(theEntries);
        for (int32_t i = 0; i < theCount; ++i) {
            theEntries[i].rgbRed = uint8_t(~theEntries[i].rgbRed);
            theEntries[i].rgbGreen = uint8_t(~theEntries[i].rgbGreen);
            theEntries[i].rgbBlue = uint8_t(~theEntries[i].rgbBlue);
        }
        SetColorTable(theEntries, theCount);
        return theError;
    }
    if (theBits == 32) {
        // Colours only: inverting alpha too would make an opaque picture transparent.
        BitmapLock theLock(*this);
        LockedPixels thePixels;
        if (!theLock.Lock(thePixels)) return theError;
        // The exclusive or flips just the bits set here, so a second Invert restores the picture.
        // In the outside orders the value is 0x00FFFFFF for RGBA and 0xFFFFFF00 for ARGB.
        uint32_t theColors = mChannelOrder == ChannelOrder::Native
                                 ? mMasks[kRed] | mMasks[kGreen] | mMasks[kBlue]
                                 : ~(0xFFu << 8 * AlphaByte(mChannelOrder));
        ForEachPixel(thePixels, [&](uint32_t p) { return p ^ theColors; });
        return theError;
    }
    // The remaining depths, such as 16 and 24 bits, are copied onto themselves, with GDI writing
    // the complement of each source pixel.
    HDC theDC = GetHDC();
    bool theNum = gdi::BitBlt(theDC, 0, 0, theWidth, theHeight, theDC, 0, 0, gdi::NOTSRCCOPY);
    MV_ASSERT(theNum);
    return theError;
}

void Bitmap::GetPixel(const IntPoint& inPoint, ColorRec& outColor) {
    Focus();
    // Set first, so that a point outside the pixels or a failed lock returns with the background
    // colour.
    outColor = mBackground;
    int32_t theDepth, theWidth, theHeight;
    mGNBM->GetInfo(theDepth, theWidth, theHeight);
    if (inPoint.x < 0 || inPoint.x >= theWidth || inPoint.y < 0 || inPoint.y >= theHeight) return;
    if (BitsPerPixel(theDepth) == 32) {
        BitmapLock theLock(*this);
        LockedPixels thePixels;
        if (!theLock.Lock(thePixels)) return;
        uint32_t p = LoadPixel(thePixels.base + inPoint.y * thePixels.rowBytes + 4 * inPoint.x);
        // Moves the 8-bit value into the high byte of 16: 0x80 becomes 0x8000 and 0xFF becomes
        // 0xFF00. A channel missing from the layout reads as 0.
        auto theChannel = [&](int c) {
            return mShifts[c] < 0 ? uint16_t(0) : uint16_t(((p & mMasks[c]) >> mShifts[c]) << 8);
        };
        outColor.red = theChannel(kRed);
        outColor.green = theChannel(kGreen);
        outColor.blue = theChannel(kBlue);
        outColor.alpha = theChannel(kAlpha);
    } else {
        // A COLORREF holds red in its low byte, then green, then blue. 0x00336699 gives red
        // 0x9900, green 0x6600 (already in the high byte, so only masked) and blue 0x3300.
        gdi::COLORREF c = gdi::GetPixel(GetHDC(), inPoint.x, inPoint.y);
        outColor.red = uint16_t((c & 0xFF) << 8);
        outColor.green = uint16_t(c & 0xFF00);
        outColor.blue = uint16_t(((c >> 16) & 0xFF) << 8);
        outColor.alpha = 0xFFFF;
    }
    // Drops the pattern that came with the copy of the background; the early returns above keep
    // it.
    outColor.pattern = 0;
}

void Bitmap::SetChannelOrder(ChannelOrder inOrder) {
    if (inOrder == mChannelOrder) return;
    if (mChannelOrder != ChannelOrder::Native) RestoreChannelOrder();  // each order is reached from the native one
    // The second test catches a restore that failed: the pixels are still in the old outside
    // order, and rewriting them as native would scramble the channels.
    if (inOrder == ChannelOrder::Native || mChannelOrder != ChannelOrder::Native) return;
    RewritePixels(ChannelOrder::Native, inOrder);
}

void Bitmap::RestoreChannelOrder() {
    if (mChannelOrder == ChannelOrder::Native) return;
    RewritePixels(mChannelOrder, ChannelOrder::Native);
}

// Records inTo once every pixel is rewritten; nothing changes when the pixels cannot be rewritten.
void Bitmap::RewritePixels(ChannelOrder inFrom, ChannelOrder inTo) {
    BitmapLock theLock(*this);
    LockedPixels thePixels;
    bool ok = true;
    // Reports each condition that fails and remembers it in ok, so several failures show up in one
    // call before the method gives up.
    auto theCheck = [&ok](bool inHolds, const char* inExpression) {
        if (!inHolds) ReportAssertion(__FILE_NAME__, __LINE__, inExpression);
        ok = ok && inHolds;
    };
    theCheck(theLock.Lock(thePixels), "theLock");
    if (!ok) return;
    ptrdiff_t theRowBytes = thePixels.rowBytes < 0 ? -thePixels.rowBytes : thePixels.rowBytes;
    theCheck(thePixels.pixelSize == 32, "thePixSize == 32");
    theCheck(theRowBytes % 4 == 0, "theWidth % 4 == 0");
    // Rows must be packed, with no padding, and as wide as the recorded size: 100 pixels need
    // exactly 400 bytes.
    theCheck(theRowBytes / 4 == mWidth && thePixels.width == mWidth, "theWidth == mWidth");
    if (!ok || mShifts[kRed] < 0 || mShifts[kGreen] < 0 || mShifts[kBlue] < 0 || mShifts[kAlpha] < 0) return;

    // One of the two orders is native, so the other one names the byte layout to write or to read.
    const ChannelOrder theOuter = inTo == ChannelOrder::Native ? inFrom : inTo;
    // Byte offsets of red, green, blue and alpha in the outside order.
    const int32_t theRGBA[4] = {0, 1, 2, 3}, theARGB[4] = {1, 2, 3, 0};
    const int32_t* theBytes = theOuter == ChannelOrder::RGBA ? theRGBA : theARGB;
    if (inTo != ChannelOrder::Native) {
        ForEachPixel(thePixels, [&](uint32_t p) {
            uint32_t theOut = 0;
            // With native bytes B, G, R, A, the pixel 0xFF112233 becomes 0xFF332211 for RGBA
            // (bytes 11 22 33 FF) and 0x332211FF for ARGB (bytes FF 11 22 33).
            for (int c = 0; c < 4; ++c) theOut |= (((p & mMasks[c]) >> mShifts[c]) & 0xFF) << 8 * theBytes[c];
            return theOut;
        });
    } else {
        ForEachPixel(thePixels, [&](uint32_t p) {
            uint32_t theOut = 0;
            // The inverse step: each byte is taken from its outside place and shifted to its
            // native one, so 0xFF332211 in RGBA gives 0xFF112233 again.
            for (int c = 0; c < 4; ++c) theOut |= ((p >> 8 * theBytes[c]) & 0xFF) << mShifts[c];
            return theOut;
        });
    }
    // Recorded last, so that the early returns above leave the order matching the untouched
    // pixels.
    mChannelOrder = inTo;
}
