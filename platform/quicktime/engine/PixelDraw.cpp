// Drawing 32-bit BGRA pixels into a pixel map through a matrix: each destination pixel whose centre
// maps back into the source rectangle takes the source pixel there (nearest), combined by the mode.
#include "platform/quicktime/engine/EngineCalls.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qt::engine {

namespace {

struct Colour {
    int r, g, b, a;
};

int NearestIndex(const ColorTable& inTable, int inR, int inG, int inB) {
    int theBest = 0;
    int64_t theBestDistance = INT64_MAX;
    for (int i = 0; i < inTable.count; ++i) {
        const int dr = (inTable.entries[i].rgb.red >> 8) - inR, dg = (inTable.entries[i].rgb.green >> 8) - inG,
                  db = (inTable.entries[i].rgb.blue >> 8) - inB;
        const int64_t theDistance = int64_t(dr) * dr + int64_t(dg) * dg + int64_t(db) * db;
        if (theDistance < theBestDistance) theBest = i, theBestDistance = theDistance;
    }
    return theBest;
}

Colour ReadPixel(const PixMapRec& inPixMap, const uint8_t* inRow, int inX) {
    switch (inPixMap.pixelSize) {
        case 32: {
            const uint8_t* p = inRow + size_t(inX) * 4;
            if (inPixMap.format == MakeFourCC("cmyk"))
                return {255 - std::min(255, p[0] + p[3]), 255 - std::min(255, p[1] + p[3]),
                        255 - std::min(255, p[2] + p[3]), 255};
            return {p[2], p[1], p[0], 255};
        }
        case 24: {
            const uint8_t* p = inRow + size_t(inX) * 3;
            return {p[2], p[1], p[0], 255};
        }
        case 16: {
            const int v = inRow[size_t(inX) * 2] | inRow[size_t(inX) * 2 + 1] << 8;
            auto theWiden = [](int c) { return c << 3 | c >> 2; };
            return {theWiden(v >> 10 & 31), theWiden(v >> 5 & 31), theWiden(v & 31), 255};
        }
        default: {
            const int theBits = inPixMap.pixelSize;
            const int theBit = inX * theBits;
            const int theIndex = (inRow[theBit / 8] >> (8 - theBits - theBit % 8)) & ((1 << theBits) - 1);
            if (theIndex >= inPixMap.table.count) return {0, 0, 0, 255};
            const RGB16& c = inPixMap.table.entries[theIndex].rgb;
            return {c.red >> 8, c.green >> 8, c.blue >> 8, 255};
        }
    }
}

void WritePixel(PixMapRec& ioPixMap, uint8_t* ioRow, int inX, const Colour& inColour) {
    switch (ioPixMap.pixelSize) {
        case 32: {
            uint8_t* p = ioRow + size_t(inX) * 4;
            if (ioPixMap.format == MakeFourCC("cmyk")) {
                const int c = 255 - inColour.r, m = 255 - inColour.g, y = 255 - inColour.b;
                const int k = std::min({c, m, y});
                p[0] = uint8_t(c - k), p[1] = uint8_t(m - k), p[2] = uint8_t(y - k), p[3] = uint8_t(k);
            } else {
                p[0] = uint8_t(inColour.b), p[1] = uint8_t(inColour.g), p[2] = uint8_t(inColour.r);
                p[3] = uint8_t(inColour.a);
            }
            return;
        }
        case 24: {
            uint8_t* p = ioRow + size_t(inX) * 3;
            p[0] = uint8_t(inColour.b), p[1] = uint8_t(inColour.g), p[2] = uint8_t(inColour.r);
            return;
        }
        case 16: {
            const int v = (inColour.r >> 3) << 10 | (inColour.g >> 3) << 5 | (inColour.b >> 3);
            ioRow[size_t(inX) * 2] = uint8_t(v), ioRow[size_t(inX) * 2 + 1] = uint8_t(v >> 8);
            return;
        }
        default: {
            const int theBits = ioPixMap.pixelSize;
            const int theIndex = NearestIndex(ioPixMap.table, inColour.r, inColour.g, inColour.b);
            const int theBit = inX * theBits, theShift = 8 - theBits - theBit % 8;
            const int theMask = ((1 << theBits) - 1) << theShift;
            uint8_t& theByte = ioRow[theBit / 8];
            theByte = uint8_t((theByte & ~theMask) | (theIndex << theShift & theMask));
            return;
        }
    }
}

int Mix(int inBack, int inFront, int inWeight) { return (inBack * (255 - inWeight) + inFront * inWeight + 127) / 255; }

// Whether the inverse matrix only shifts by whole pixels: then each destination row takes one run of a
// source row, pixel for pixel.
bool IsWholeShift(const AffineValues& inInverse) {
    constexpr double kFar = 1 << 30;
    return inInverse.a == 1 && inInverse.b == 0 && inInverse.c == 0 && inInverse.d == 1 &&
           std::abs(inInverse.tx) < kFar && std::abs(inInverse.ty) < kFar && inInverse.tx == std::floor(inInverse.tx) &&
           inInverse.ty == std::floor(inInverse.ty);
}

}  // namespace

OSErr DrawPixels(const SourcePixels& inSource, const QDRect& inSourceRect, const Matrix* inMatrix, int32_t inMode,
                 const RGB16& inOpColor, PixMapRec& ioDestination, const QDRect* inClip) {
    if (ioDestination.base == nullptr) return kParamErr;
    const int16_t theSize = ioDestination.pixelSize;
    if (theSize != 1 && theSize != 2 && theSize != 4 && theSize != 8 && theSize != 16 && theSize != 24 && theSize != 32)
        return kFeatureUnsupported;
    // The part of the picture that draws.
    const int sx0 = std::max<int>(0, inSourceRect.left), sy0 = std::max<int>(0, inSourceRect.top);
    const int sx1 = std::min<int>(inSource.width, inSourceRect.right), sy1 = std::min<int>(inSource.height, inSourceRect.bottom);
    if (sx0 >= sx1 || sy0 >= sy1) return kNoErr;

    Matrix theMatrix;
    if (inMatrix != nullptr) theMatrix = *inMatrix;
    else SetIdentityMatrix(&theMatrix);
    Matrix theInverse;
    if (!InvertMatrix(&theMatrix, &theInverse)) return kNoErr;  // a flat matrix draws nothing
    const AffineValues w = MatrixValues(theInverse);

    QDRect theArea{int16_t(sy0), int16_t(sx0), int16_t(sy1), int16_t(sx1)};
    TransformRect(&theMatrix, &theArea);
    int x0 = std::max<int>(theArea.left - 1, ioDestination.bounds.left);
    int y0 = std::max<int>(theArea.top - 1, ioDestination.bounds.top);
    int x1 = std::min<int>(theArea.right + 1, ioDestination.bounds.right);
    int y1 = std::min<int>(theArea.bottom + 1, ioDestination.bounds.bottom);
    if (inClip != nullptr) {
        x0 = std::max<int>(x0, inClip->left), y0 = std::max<int>(y0, inClip->top);
        x1 = std::min<int>(x1, inClip->right), y1 = std::min<int>(y1, inClip->bottom);
    }
    const int theBaseMode = inMode & ~kModeDitherCopy;
    // A shift by whole pixels into 32-bit pixels, where each pixel drawn is the source's own (a copy, the
    // samples of a CMYK picture, or straight alpha over a picture without alpha, made opaque): each row's
    // run copied at once, as the loop below would write it pixel by pixel.
    const bool theBGRAWorld = theSize == 32 && ioDestination.format != MakeFourCC("cmyk");
    const bool theOpaque = theBaseMode == kModeStraightAlpha && !inSource.hasAlpha && !inSource.inks;
    if (IsWholeShift(w) && theSize == 32 &&
        (inSource.inks || (theBGRAWorld && (theOpaque || (theBaseMode != kModeStraightAlpha &&
                                                           theBaseMode != kModeBlend && theBaseMode != kModeTransparent))))) {
        const int dx = int(w.tx), dy = int(w.ty);  // the source pixel of destination pixel (x, y): (x + dx, y + dy)
        const int theLeft = std::max(x0, sx0 - dx), theRight = std::min(x1, sx1 - dx);
        for (int y = std::max(y0, sy0 - dy); theLeft < theRight && y < std::min(y1, sy1 - dy); ++y) {
            if ((y & 63) == 0 && PastDeadline()) return kTimedOut;
            uint8_t* theOut = ioDestination.base + ptrdiff_t(y) * ioDestination.rowBytes + ptrdiff_t(theLeft) * 4;
            const uint8_t* s = inSource.bgra + ptrdiff_t(y + dy) * inSource.stride + ptrdiff_t(theLeft + dx) * 4;
            std::memcpy(theOut, s, size_t(theRight - theLeft) * 4);
            if (theOpaque)
                for (int x = theLeft; x < theRight; ++x) theOut[ptrdiff_t(x - theLeft) * 4 + 3] = 255;
        }
        return kNoErr;
    }
    const Colour theOp{inOpColor.red >> 8, inOpColor.green >> 8, inOpColor.blue >> 8, 255};
    for (int y = y0; y < y1; ++y) {
        if ((y & 63) == 0 && PastDeadline()) return kTimedOut;
        uint8_t* theRow = ioDestination.base + ptrdiff_t(y) * ioDestination.rowBytes;
        const double cy = y + 0.5;
        for (int x = x0; x < x1; ++x) {
            const double cx = x + 0.5;
            const double px = cx * w.a + cy * w.c + w.tx, py = cx * w.b + cy * w.d + w.ty;
            if (!(px >= sx0 && px < sx1 && py >= sy0 && py < sy1)) continue;
            const uint8_t* s = inSource.bgra + ptrdiff_t(int(py)) * inSource.stride + ptrdiff_t(int(px)) * 4;
            if (inSource.inks) {
                std::memcpy(theRow + ptrdiff_t(x) * 4, s, 4);
                continue;
            }
            Colour theColour{s[2], s[1], s[0], inSource.hasAlpha ? s[3] : 255};
            switch (theBaseMode) {
                case kModeStraightAlpha: {
                    if (theColour.a == 255) break;
                    const Colour theBack = ReadPixel(ioDestination, theRow, x);
                    theColour = {Mix(theBack.r, theColour.r, theColour.a), Mix(theBack.g, theColour.g, theColour.a),
                                 Mix(theBack.b, theColour.b, theColour.a), std::max(theBack.a, theColour.a)};
                    break;
                }
                case kModeBlend: {
                    const Colour theBack = ReadPixel(ioDestination, theRow, x);
                    theColour = {Mix(theBack.r, theColour.r, theOp.r), Mix(theBack.g, theColour.g, theOp.g),
                                 Mix(theBack.b, theColour.b, theOp.b), 255};
                    break;
                }
                case kModeTransparent:
                    if (theColour.r == theOp.r && theColour.g == theOp.g && theColour.b == theOp.b) continue;
                    theColour.a = 255;
                    break;
                default:
                    theColour.a = s[3];  // a copy keeps the fourth byte, as a copy between 32-bit pixels does
                    break;
            }
            WritePixel(ioDestination, theRow, x, theColour);
        }
    }
    return kNoErr;
}

OSErr PixelsToBGRA(const PixMapRec& inPixMap, std::vector<uint8_t>& outBGRA) {
    const int theWidth = inPixMap.bounds.right - inPixMap.bounds.left;
    const int theHeight = inPixMap.bounds.bottom - inPixMap.bounds.top;
    if (inPixMap.base == nullptr || theWidth < 1 || theHeight < 1) return kParamErr;
    try {
        outBGRA.resize(size_t(theWidth) * size_t(theHeight) * 4);
    } catch (const std::bad_alloc&) {
        return kMemFull;
    }
    for (int y = 0; y < theHeight; ++y) {
        const uint8_t* theRow = inPixMap.base + ptrdiff_t(y) * inPixMap.rowBytes;
        uint8_t* theOut = outBGRA.data() + size_t(y) * size_t(theWidth) * 4;
        for (int x = 0; x < theWidth; ++x, theOut += 4) {
            const Colour c = ReadPixel(inPixMap, theRow, x);
            theOut[0] = uint8_t(c.b), theOut[1] = uint8_t(c.g), theOut[2] = uint8_t(c.r);
            theOut[3] = inPixMap.pixelSize == 32 && inPixMap.format == 0 ? theRow[size_t(x) * 4 + 3] : 255;
        }
    }
    return kNoErr;
}

}  // namespace qt::engine
