#include "ImportExport/gdiplus/GDIPlusInput.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>

#include <zlib.h>

// File-local names of their own: the module's sources are compiled together in batches.
namespace gdiplusinput {
namespace {

// BMP compressions.
constexpr uint32_t kBitFields = 3, kAlphaBitFields = 6;
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kIconHeaderSize = 6 + 16;  // the directory of one image
// The library takes an icon image's sides from the directory's bytes: at most 256.
constexpr int64_t kMostIconSide = 256;
// The most TIFF directories walked: enough for any page, and an end to a chain that loops.
constexpr uint32_t kMostDirectories = 65536;

bool Has(std::span<const uint8_t> inBytes, uint64_t inAt, uint64_t inCount) {
    return inAt <= inBytes.size() && inCount <= inBytes.size() - inAt;
}

uint32_t Get(std::span<const uint8_t> inBytes, size_t inAt, size_t inCount, bool inBigEndian = false) {
    uint32_t theValue = 0;
    for (size_t i = 0; i < inCount; ++i)
        theValue |= uint32_t(inBytes[inAt + i]) << (8 * (inBigEndian ? inCount - 1 - i : i));
    return theValue;
}

void Put(std::span<uint8_t> ioBytes, size_t inAt, uint32_t inValue, size_t inCount, bool inBigEndian = false) {
    for (size_t i = 0; i < inCount; ++i)
        ioBytes[inAt + i] = uint8_t(inValue >> (8 * (inBigEndian ? inCount - 1 - i : i)));
}

void Append(std::vector<uint8_t>& ioBytes, uint32_t inValue, size_t inCount) {
    ioBytes.resize(ioBytes.size() + inCount);
    Put(ioBytes, ioBytes.size() - inCount, inValue, inCount);
}

void Append(std::vector<uint8_t>& ioBytes, std::span<const uint8_t> inMore) {
    ioBytes.insert(ioBytes.end(), inMore.begin(), inMore.end());
}

bool StartsWith(std::span<const uint8_t> inBytes, std::initializer_list<uint8_t> inSignature) {
    return inBytes.size() >= inSignature.size() && std::equal(inSignature.begin(), inSignature.end(), inBytes.begin());
}

// The palette entries pixels of this depth index: 2, 4, 16 or 256; 0 for pixels without a palette.
uint32_t PaletteEntries(uint32_t inBits) {
    return inBits == 1 || inBits == 2 || inBits == 4 || inBits == 8 ? 1u << inBits : 0;
}

// The colour masks after an info header of 40 bytes.
size_t MaskBytes(uint32_t inHeaderSize, uint32_t inCompression) {
    if (inHeaderSize != kInfoHeaderSize) return 0;
    return inCompression == kBitFields ? 12 : inCompression == kAlphaBitFields ? 16 : 0;
}

// The palette of inEntries entries: those held, then the first colour (black without one) for the rest.
void AppendFullPalette(std::vector<uint8_t>& ioBytes, std::span<const uint8_t> inHeld, uint32_t inEntries) {
    const size_t theHeld = std::min<size_t>(inHeld.size() / 4, inEntries);
    Append(ioBytes, inHeld.first(theHeld * 4));
    const std::span<const uint8_t> theFirst = theHeld > 0 ? inHeld.first(4) : std::span<const uint8_t>();
    for (size_t i = theHeld; i < inEntries; ++i) theFirst.empty() ? Append(ioBytes, 0, 4) : Append(ioBytes, theFirst);
}

// An info header, its masks and a palette as the image declares them, padded to the full palette;
// the pixels are the caller's to append.
std::vector<uint8_t> DibWithFullPalette(std::span<const uint8_t> inHeader, std::span<const uint8_t> inMasks,
                                        std::span<const uint8_t> inPalette, uint32_t inEntries) {
    std::vector<uint8_t> theDib(inHeader.begin(), inHeader.end());
    Put(theDib, 32, 0, 4);  // colours used: all the depth gives
    Append(theDib, inMasks);
    AppendFullPalette(theDib, inPalette, inEntries);
    return theDib;
}

// An icon of the one image inDib (an info header with the height doubled, its palette, its pixels and
// their mask).
std::vector<uint8_t> OneImageIcon(std::span<const uint8_t> inDib, uint32_t inWidth, uint32_t inHeight,
                                  uint32_t inBits) {
    std::vector<uint8_t> theIcon;
    theIcon.reserve(kIconHeaderSize + inDib.size());
    for (const uint32_t theWord : {0u, 1u, 1u}) Append(theIcon, theWord, 2);  // reserved, icon, one image
    Append(theIcon, inWidth % 256, 1);
    Append(theIcon, inHeight % 256, 1);
    Append(theIcon, inBits < 8 ? 1u << inBits : 0, 1);
    Append(theIcon, 0, 1);
    Append(theIcon, 1, 2);  // planes
    Append(theIcon, inBits, 2);
    Append(theIcon, uint32_t(inDib.size()), 4);
    Append(theIcon, uint32_t(kIconHeaderSize), 4);
    Append(theIcon, inDib);
    return theIcon;
}

// One channel of a masked pixel, on the scale 0-255; 0 without a mask.
uint8_t Channel(uint32_t inPixel, uint32_t inMask) {
    if (inMask == 0) return 0;
    const uint32_t theMost = inMask >> std::countr_zero(inMask);
    return uint8_t((uint64_t((inPixel & inMask) >> std::countr_zero(inMask)) * 255 + theMost / 2) / theMost);
}

// A BMP of 16 or 32 bits with colour masks, as a one-image icon of its pixels in B, G, R, A (opaque
// without an alpha mask).
GDIPlusInput MaskedBMPAsIcon(std::span<const uint8_t> inBytes, uint32_t inHeaderSize, uint32_t inCompression,
                             uint32_t inBits) {
    GDIPlusInput theInput;
    const auto theWidth = int32_t(Get(inBytes, 18, 4));
    const auto theHeight = int32_t(Get(inBytes, 22, 4));
    const int64_t theRows = theHeight < 0 ? -int64_t(theHeight) : theHeight;
    if (theWidth <= 0 || theRows == 0) return theInput;  // no pixels: the library refuses it
    if (theWidth > kMostIconSide || theRows > kMostIconSide) {
        theInput.refusal = "GDI+ reads a BMP of 16 or 32 bits with colour masks of at most 256 x 256 pixels.";
        return theInput;
    }
    const size_t theMasksAt = kFileHeaderSize + kInfoHeaderSize;
    const size_t theMaskCount = inHeaderSize >= 56 || inCompression == kAlphaBitFields ? 4 : 3;
    const uint32_t theOffset = Get(inBytes, 10, 4);
    const size_t thePixelBytes = inBits / 8;
    const uint64_t theRowBytes = (uint64_t(theWidth) * inBits + 31) / 32 * 4;  // rows end on 4 bytes
    if (!Has(inBytes, theMasksAt, 4 * theMaskCount) || !Has(inBytes, theOffset, theRowBytes * uint64_t(theRows))) {
        theInput.refusal = "The BMP's pixels are cut short.";
        return theInput;
    }
    uint32_t theMasks[4] = {};
    for (size_t i = 0; i < theMaskCount; ++i) theMasks[i] = Get(inBytes, theMasksAt + 4 * i, 4);
    std::vector<uint8_t> theDib;
    for (const uint32_t theValue : {uint32_t(kInfoHeaderSize), uint32_t(theWidth), uint32_t(2 * theRows)})
        Append(theDib, theValue, 4);
    Append(theDib, 1, 2);
    Append(theDib, 32, 2);
    for (int i = 0; i < 6; ++i) Append(theDib, 0, 4);  // plain RGB, then sizes and colours left to the depth
    // The icon's rows go from the bottom up; a negative height stores them from the top down.
    for (int64_t y = 0; y < theRows; ++y) {
        const int64_t theSourceRow = theHeight < 0 ? theRows - 1 - y : y;
        const size_t theRowAt = theOffset + size_t(theSourceRow * int64_t(theRowBytes));
        for (int32_t x = 0; x < theWidth; ++x) {
            const uint32_t thePixel = Get(inBytes, theRowAt + thePixelBytes * size_t(x), thePixelBytes);
            theDib.push_back(Channel(thePixel, theMasks[2]));
            theDib.push_back(Channel(thePixel, theMasks[1]));
            theDib.push_back(Channel(thePixel, theMasks[0]));
            theDib.push_back(theMasks[3] ? Channel(thePixel, theMasks[3]) : 255);
        }
    }
    theDib.resize(theDib.size() + size_t((theWidth + 31) / 32) * 4 * size_t(theRows));  // no pixel masked out
    theInput.bytes = OneImageIcon(theDib, uint32_t(theWidth), uint32_t(theRows), 32);
    return theInput;
}

GDIPlusInput PrepareBMP(std::span<const uint8_t> inBytes) {
    if (!Has(inBytes, kFileHeaderSize, kInfoHeaderSize)) return {};
    const uint32_t theHeaderSize = Get(inBytes, 14, 4);
    // The old core header (implied palette), or a header cut short.
    if (theHeaderSize < kInfoHeaderSize || !Has(inBytes, kFileHeaderSize, theHeaderSize)) return {};
    const uint32_t theBits = Get(inBytes, 28, 2), theCompression = Get(inBytes, 30, 4), theUsed = Get(inBytes, 46, 4);
    if ((theBits == 16 || theBits == 32) && (theCompression == kBitFields || theCompression == kAlphaBitFields))
        return MaskedBMPAsIcon(inBytes, theHeaderSize, theCompression, theBits);
    const uint32_t theEntries = PaletteEntries(theBits);
    if (theEntries == 0 || theUsed == 0 || theUsed >= theEntries) return {};
    // A short palette: the pixels keep their place from the file header's offset.
    const size_t theMasksAt = kFileHeaderSize + theHeaderSize;
    const size_t thePaletteAt = std::min(theMasksAt + MaskBytes(theHeaderSize, theCompression), inBytes.size());
    const size_t thePixelsAt = std::min<size_t>(Get(inBytes, 10, 4), inBytes.size());
    const size_t thePaletteEnd =
        std::clamp(thePaletteAt + size_t(theUsed) * 4, thePaletteAt, std::max(thePaletteAt, thePixelsAt));
    std::vector<uint8_t> theDib =
        DibWithFullPalette(inBytes.subspan(kFileHeaderSize, theHeaderSize),
                           inBytes.subspan(theMasksAt, thePaletteAt - theMasksAt),
                           inBytes.subspan(thePaletteAt, thePaletteEnd - thePaletteAt), theEntries);
    GDIPlusInput theInput;
    std::vector<uint8_t>& theFile = theInput.bytes;
    Append(theFile, inBytes.first(kFileHeaderSize));
    Append(theFile, theDib);
    Put(theFile, 10, uint32_t(theFile.size()), 4);
    Append(theFile, inBytes.subspan(thePixelsAt));
    Put(theFile, 2, uint32_t(theFile.size()), 4);
    return theInput;
}

// A PNG of 8-bit R, G, B, A pixels, rows from the top, stored without filtering.
std::vector<uint8_t> PNGOfPixels(std::span<const uint8_t> inPixels, uint32_t inWidth, uint32_t inHeight) {
    std::vector<uint8_t> theRaw;
    const size_t theRowBytes = size_t(inWidth) * 4;
    theRaw.reserve((theRowBytes + 1) * inHeight);
    for (uint32_t y = 0; y < inHeight; ++y) {
        theRaw.push_back(0);  // no filter
        Append(theRaw, inPixels.subspan(y * theRowBytes, theRowBytes));
    }
    uLongf theSize = compressBound(uLong(theRaw.size()));
    std::vector<uint8_t> theDeflated(theSize);
    if (compress2(theDeflated.data(), &theSize, theRaw.data(), uLong(theRaw.size()), 1) != Z_OK) return {};
    theDeflated.resize(theSize);
    std::vector<uint8_t> thePNG = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto AppendChunk = [&thePNG](const char (&inKind)[5], std::span<const uint8_t> inData) {
        const size_t theStart = thePNG.size();
        thePNG.resize(theStart + 8);
        Put(thePNG, theStart, uint32_t(inData.size()), 4, true);
        std::memcpy(thePNG.data() + theStart + 4, inKind, 4);
        Append(thePNG, inData);
        const uLong theCRC = crc32(0, thePNG.data() + theStart + 4, uInt(inData.size() + 4));
        thePNG.resize(thePNG.size() + 4);
        Put(thePNG, thePNG.size() - 4, uint32_t(theCRC), 4, true);
    };
    std::vector<uint8_t> theHeader(13);
    Put(theHeader, 0, inWidth, 4, true);
    Put(theHeader, 4, inHeight, 4, true);
    theHeader[8] = 8;  // bits per sample
    theHeader[9] = 6;  // colour with alpha
    AppendChunk("IHDR", theHeader);
    AppendChunk("IDAT", theDeflated);
    AppendChunk("IEND", {});
    return thePNG;
}

// Where the plain pixels of an icon image of an info header (its height doubled) lie: its palette, its
// rows from the bottom up and, below 32 bits, its mask.
struct PlainIconImage {
    size_t paletteAt = 0, held = 0, pixelsAt = 0, rowBytes = 0, maskAt = 0, maskRowBytes = 0;
    bool masked = false;
};

// Empty for an image of another kind (compressed, 16 bits) or cut short.
std::optional<PlainIconImage> PlainIconImageOf(std::span<const uint8_t> inImage, uint32_t inWidth, uint32_t inHeight,
                                               uint32_t inBits) {
    constexpr uint32_t kPlainRGB = 0;
    if (Get(inImage, 16, 4) != kPlainRGB || (inBits != 24 && inBits != 32 && PaletteEntries(inBits) == 0))
        return std::nullopt;
    const uint32_t theEntries = PaletteEntries(inBits);
    const uint32_t theUsed = Get(inImage, 32, 4);
    PlainIconImage theImage;
    theImage.held = theEntries == 0 ? 0 : theUsed == 0 || theUsed > theEntries ? theEntries : theUsed;
    theImage.paletteAt = Get(inImage, 0, 4);  // after the header
    theImage.pixelsAt = theImage.paletteAt + theImage.held * 4;
    theImage.rowBytes = (size_t(inWidth) * inBits + 31) / 32 * 4;
    theImage.maskRowBytes = (size_t(inWidth) + 31) / 32 * 4;
    theImage.maskAt = theImage.pixelsAt + theImage.rowBytes * inHeight;
    theImage.masked = inBits != 32;
    if (!Has(inImage, theImage.paletteAt, theImage.pixelsAt - theImage.paletteAt) ||
        !Has(inImage, theImage.pixelsAt,
             theImage.maskAt - theImage.pixelsAt + (theImage.masked ? theImage.maskRowBytes * inHeight : 0)))
        return std::nullopt;
    return theImage;
}

// An icon image of plain pixels as a PNG of its pixels, R, G, B, A: 32-bit pixels keep their alpha, the
// others take it from the image's mask. Empty for an image of another kind or cut short.
std::vector<uint8_t> IconImageAsPNG(std::span<const uint8_t> inImage, uint32_t inWidth, uint32_t inHeight,
                                    uint32_t inBits) {
    const std::optional<PlainIconImage> theLayout = PlainIconImageOf(inImage, inWidth, inHeight, inBits);
    if (!theLayout) return {};
    const size_t thePaletteAt = theLayout->paletteAt, theHeld = theLayout->held, thePixelsAt = theLayout->pixelsAt;
    const size_t theRowBytes = theLayout->rowBytes, theMaskAt = theLayout->maskAt;
    const size_t theMaskRowBytes = theLayout->maskRowBytes;
    const bool theMasked = theLayout->masked;
    std::vector<uint8_t> thePixels(size_t(inWidth) * inHeight * 4);
    for (uint32_t y = 0; y < inHeight; ++y) {
        const size_t theRow = inHeight - 1 - y;  // stored from the bottom up
        const uint8_t* theIn = inImage.data() + thePixelsAt + theRow * theRowBytes;
        const uint8_t* theMask = inImage.data() + theMaskAt + theRow * theMaskRowBytes;
        uint8_t* theOut = thePixels.data() + size_t(y) * inWidth * 4;
        for (uint32_t x = 0; x < inWidth; ++x, theOut += 4) {
            const uint8_t* theColour = nullptr;  // B, G, R
            uint8_t theAlpha = 255;
            if (inBits >= 24) {
                theColour = theIn + size_t(x) * (inBits / 8);
                if (inBits == 32) theAlpha = theColour[3];
            } else {
                const uint32_t theBit = x * inBits;
                const uint32_t theIndex = (theIn[theBit / 8] >> (8 - inBits - theBit % 8)) & ((1u << inBits) - 1);
                // An index past the palette shows its first colour (black without one).
                static constexpr uint8_t kBlack[3] = {};
                theColour = theHeld == 0 ? kBlack
                                         : inImage.data() + thePaletteAt + 4 * size_t(theIndex < theHeld ? theIndex : 0);
            }
            if (theMasked && (theMask[x / 8] >> (7 - x % 8) & 1)) theAlpha = 0;
            theOut[0] = theColour[2];
            theOut[1] = theColour[1];
            theOut[2] = theColour[0];
            theOut[3] = theAlpha;
        }
    }
    return PNGOfPixels(thePixels, inWidth, inHeight);
}

// An icon image the library can be given, and how it ranks.
struct IconImage {
    std::span<const uint8_t> bytes;
    bool png = false;
    uint32_t width = 0, height = 0, bits = 0;
    bool asPNG = false;  // an image of an info header the library misreads, given as a PNG of its pixels
};

IconImage ReadIconImage(std::span<const uint8_t> inImage) {
    IconImage theImage;
    theImage.bytes = inImage;
    if (StartsWith(inImage, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) {
        if (!Has(inImage, 12, 14) || Get(inImage, 12, 4, true) != 0x49484452) return {};  // IHDR
        static constexpr uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
        const uint32_t theType = inImage[25];
        theImage.png = true;
        theImage.width = Get(inImage, 16, 4, true);
        theImage.height = Get(inImage, 20, 4, true);
        theImage.bits = theType < 7 ? inImage[24] * kChannels[theType] : 0;
    } else {
        if (!Has(inImage, 0, kInfoHeaderSize) || Get(inImage, 0, 4) < kInfoHeaderSize ||
            !Has(inImage, 0, Get(inImage, 0, 4)))
            return {};
        const auto theWidth = int32_t(Get(inImage, 4, 4)), theHeight = int32_t(Get(inImage, 8, 4)) / 2;
        if (theWidth <= 0 || theWidth > kMostIconSide || theHeight <= 0 || theHeight > kMostIconSide) return {};
        theImage.width = uint32_t(theWidth);
        theImage.height = uint32_t(theHeight);
        theImage.bits = Get(inImage, 14, 2);
        // The library takes the sides from the directory's bytes, where 256 is written 0: such an image
        // is given as a PNG of its pixels, or not at all.
        if (theWidth == kMostIconSide || theHeight == kMostIconSide) {
            theImage.asPNG = true;
            if (!PlainIconImageOf(inImage, theImage.width, theImage.height, theImage.bits)) return {};
        }
    }
    if (theImage.width == 0 || theImage.height == 0 || theImage.bits == 0) return {};
    return theImage;
}

// The image of an info header, with its palette made full.
std::vector<uint8_t> IconDib(std::span<const uint8_t> inImage, uint32_t inBits) {
    const uint32_t theHeaderSize = Get(inImage, 0, 4), theCompression = Get(inImage, 16, 4);
    const uint32_t theUsed = Get(inImage, 32, 4);
    const uint32_t theEntries = PaletteEntries(inBits);
    if (theEntries == 0 || theUsed == 0 || theUsed >= theEntries) return {inImage.begin(), inImage.end()};
    // The pixels follow the palette the header declares.
    const size_t thePaletteAt = std::min(theHeaderSize + MaskBytes(theHeaderSize, theCompression), inImage.size());
    const size_t thePixelsAt = std::min(thePaletteAt + size_t(theUsed) * 4, inImage.size());
    std::vector<uint8_t> theDib =
        DibWithFullPalette(inImage.first(theHeaderSize), inImage.subspan(theHeaderSize, thePaletteAt - theHeaderSize),
                           inImage.subspan(thePaletteAt, thePixelsAt - thePaletteAt), theEntries);
    Append(theDib, inImage.subspan(thePixelsAt));
    return theDib;
}

GDIPlusInput PrepareIcon(std::span<const uint8_t> inBytes) {
    GDIPlusInput theInput;
    const uint32_t theCount = Has(inBytes, 4, 2) ? Get(inBytes, 4, 2) : 0;
    IconImage theBest;
    for (uint32_t i = 0; i < theCount && Has(inBytes, 6 + 16 * size_t(i), 16); ++i) {
        const size_t theEntry = 6 + 16 * size_t(i);
        const uint32_t theSize = Get(inBytes, theEntry + 8, 4), theOffset = Get(inBytes, theEntry + 12, 4);
        if (!Has(inBytes, theOffset, theSize)) continue;
        const IconImage theImage = ReadIconImage(inBytes.subspan(theOffset, theSize));
        const auto Rank = [](const IconImage& inImage) {
            return std::pair(uint64_t(inImage.width) * inImage.height, inImage.bits);
        };
        if (theImage.bits > 0 && (theBest.bits == 0 || Rank(theImage) > Rank(theBest))) theBest = theImage;
    }
    if (theBest.bits == 0) {
        theInput.refusal = "The icon holds no image GDI+ reads.";
    } else if (theBest.png) {
        theInput.bytes.assign(theBest.bytes.begin(), theBest.bytes.end());
    } else if (theBest.asPNG) {
        // Made for the image drawn alone: an icon may repeat one large image many times.
        theInput.bytes = IconImageAsPNG(theBest.bytes, theBest.width, theBest.height, theBest.bits);
        if (theInput.bytes.empty()) theInput.refusal = "The icon's image could not be rewritten for GDI+.";
    } else {
        theInput.bytes =
            OneImageIcon(IconDib(theBest.bytes, theBest.bits), theBest.width, theBest.height, theBest.bits);
    }
    return theInput;
}

constexpr uint8_t kGIFTableFlag = 0x80, kGIFSizeBits = 7;
// A rewritten GIF may grow by its tables' padding up to this much beyond its own size again.
constexpr size_t kMostGIFGrowth = size_t(1) << 20;

// The colour table at inAt, whose size a packed field gives, padded with its first colour to the
// 2 << inSizeBits entries the packed field written beside it says; where the table ends.
size_t AppendWholeGIFTable(std::vector<uint8_t>& ioBytes, std::span<const uint8_t> inBytes, size_t inAt,
                           uint8_t inPacked, uint32_t inSizeBits) {
    const size_t theEntries = size_t(2) << (inPacked & kGIFSizeBits);
    const size_t theHeld = std::min(theEntries, (inBytes.size() - std::min(inAt, inBytes.size())) / 3);
    Append(ioBytes, inBytes.subspan(std::min(inAt, inBytes.size()), theHeld * 3));
    for (size_t i = theHeld; i < (size_t(2) << inSizeBits); ++i)
        theHeld > 0 ? Append(ioBytes, inBytes.subspan(inAt, 3)) : Append(ioBytes, 0, 3);
    return inAt + theEntries * 3;
}

// Copies the sub-blocks at inAt up to their terminator; where they end.
size_t AppendGIFBlocks(std::vector<uint8_t>& ioBytes, std::span<const uint8_t> inBytes, size_t inAt) {
    while (inAt < inBytes.size()) {
        const size_t theEnd = std::min(inAt + 1 + inBytes[inAt], inBytes.size());
        const bool theLast = inBytes[inAt] == 0;
        Append(ioBytes, inBytes.subspan(inAt, theEnd - inAt));
        inAt = theEnd;
        if (theLast) break;
    }
    return inAt;
}

// Every colour table made as large as the pixels' code size may index (the global one 256 entries): the
// library indexes a table by any pixel's value. The frames after inFrame are left out (the library decodes
// every frame it is given).
GDIPlusInput PrepareGIF(std::span<const uint8_t> inBytes, uint32_t inFrame) {
    constexpr size_t kScreenSize = 13, kImageSize = 10;
    constexpr uint8_t kExtension = 0x21, kImage = 0x2C, kTrailer = 0x3B;
    if (!Has(inBytes, 0, kScreenSize)) return {};
    GDIPlusInput theInput;
    std::vector<uint8_t>& theOut = theInput.bytes;
    uint32_t theFrames = 0;
    Append(theOut, inBytes.first(kScreenSize));
    size_t theAt = kScreenSize;
    if (inBytes[10] & kGIFTableFlag) {
        theOut[10] |= kGIFSizeBits;
        theAt = AppendWholeGIFTable(theOut, inBytes, theAt, inBytes[10], kGIFSizeBits);
    }
    while (theAt < inBytes.size()) {
        const uint8_t theKind = inBytes[theAt];
        if (theKind == kExtension && Has(inBytes, theAt, 2)) {
            Append(theOut, inBytes.subspan(theAt, 2));
            theAt = AppendGIFBlocks(theOut, inBytes, theAt + 2);
        } else if (theKind == kImage && Has(inBytes, theAt, kImageSize + 1)) {
            const uint8_t thePacked = inBytes[theAt + 9];
            Append(theOut, inBytes.subspan(theAt, kImageSize));
            theAt += kImageSize;
            if (thePacked & kGIFTableFlag) {
                // The code size after the table bounds the pixels' values.
                const size_t theCodeSizeAt = theAt + (size_t(6) << (thePacked & kGIFSizeBits));
                const uint32_t theCodeBits =
                    theCodeSizeAt < inBytes.size() ? std::clamp<uint32_t>(inBytes[theCodeSizeAt], 1, 8) : 8;
                const uint32_t theSizeBits = std::max<uint32_t>(thePacked & kGIFSizeBits, theCodeBits - 1);
                theOut.back() = uint8_t((thePacked & ~kGIFSizeBits) | theSizeBits);
                theAt = AppendWholeGIFTable(theOut, inBytes, theAt, thePacked, theSizeBits);
                if (theAt >= inBytes.size()) break;
            }
            Append(theOut, inBytes.subspan(theAt, 1));  // the code size
            theAt = AppendGIFBlocks(theOut, inBytes, theAt + 1);
            // The frame drawn ends the file (unless it was cut short: its bytes end it then).
            if (theFrames++ == inFrame && theAt < inBytes.size()) {
                theOut.push_back(kTrailer);
                theAt = inBytes.size();
            }
        } else {
            break;  // the trailer, or what the library stops at too
        }
        if (theOut.size() > 2 * inBytes.size() + kMostGIFGrowth) {
            theInput.bytes.clear();
            theInput.refusal = "The GIF has more colour tables than GDI+ is given.";
            return theInput;
        }
    }
    Append(theOut, inBytes.subspan(std::min(theAt, inBytes.size())));
    return theInput;
}

// Every directory's unassociated alpha marked associated; whether inPage's was stored associated. A file of
// several pages is cut to the page drawn: its directory made the first and the last.
GDIPlusInput PrepareTIFF(std::span<const uint8_t> inBytes, uint32_t inPage) {
    constexpr uint32_t kBitsPerSample = 258, kPhotometric = 262, kExtraSamples = 338;
    constexpr uint32_t kShort = 3, kAssociated = 1, kUnassociated = 2;
    constexpr uint32_t kWhiteIsZero = 0, kBlackIsZero = 1;
    GDIPlusInput theInput;
    const bool theBig = inBytes[0] == 'M';
    // Of the page drawn.
    uint32_t thePhotometric = UINT32_MAX, theBits = 0, theAlphaKind = 0;
    uint32_t thePageDirectory = 0;
    size_t thePageNext = 0;  // where the page's directory gives the next one
    uint32_t theDirectory = Get(inBytes, 4, 4, theBig);
    for (uint32_t thePage = 0; thePage < kMostDirectories && theDirectory != 0 && Has(inBytes, theDirectory, 2);
         ++thePage) {
        const uint32_t theEntries = Get(inBytes, theDirectory, 2, theBig);
        if (!Has(inBytes, uint64_t(theDirectory) + 2, uint64_t(theEntries) * 12 + 4)) break;
        for (uint32_t i = 0; i < theEntries; ++i) {
            const size_t theEntry = theDirectory + 2 + 12 * size_t(i);
            const uint32_t theTag = Get(inBytes, theEntry, 2, theBig);
            if (Get(inBytes, theEntry + 2, 2, theBig) != kShort) continue;
            const uint32_t theCount = Get(inBytes, theEntry + 4, 4, theBig);
            // The first value: in the entry, or where it points.
            const size_t theAt = theCount <= 2 ? theEntry + 8 : Get(inBytes, theEntry + 8, 4, theBig);
            if (theCount == 0 || !Has(inBytes, theAt, 2)) continue;
            const uint32_t theValue = Get(inBytes, theAt, 2, theBig);
            if (thePage == inPage && theTag == kPhotometric) thePhotometric = theValue;
            if (thePage == inPage && theTag == kBitsPerSample) theBits = theValue;
            // The first extra sample is the one read as alpha.
            if (theTag != kExtraSamples) continue;
            if (thePage == inPage) theAlphaKind = theValue;
            if (theValue == kAssociated && thePage == inPage) theInput.premultiplied = true;
            if (theValue != kUnassociated) continue;
            if (theInput.bytes.empty()) theInput.bytes.assign(inBytes.begin(), inBytes.end());
            Put(theInput.bytes, theAt, kAssociated, 2, theBig);
        }
        const size_t theNext = theDirectory + 2 + 12 * size_t(theEntries);
        if (thePage == inPage) thePageDirectory = theDirectory, thePageNext = theNext;
        theDirectory = Get(inBytes, theNext, 4, theBig);
    }
    // The library decodes every page it finds, whichever is drawn: it is given the one.
    if (thePageDirectory != 0 && (inPage > 0 || Get(inBytes, thePageNext, 4, theBig) != 0)) {
        if (theInput.bytes.empty()) theInput.bytes.assign(inBytes.begin(), inBytes.end());
        Put(theInput.bytes, 4, thePageDirectory, 4, theBig);
        Put(theInput.bytes, thePageNext, 0, 4, theBig);
        theInput.pageAlone = true;
    }
    // Gray with alpha: the library drops the alpha of 16-bit samples.
    const bool theGray = thePhotometric == kWhiteIsZero || thePhotometric == kBlackIsZero;
    theInput.alpha = theAlphaKind == kAssociated || theAlphaKind == kUnassociated;
    if (theGray && theInput.alpha && theBits != 8) {
        theInput = {};
        theInput.refusal = "GDI+ reads the alpha of a gray TIFF page of 8 bits only.";
    }
    return theInput;
}

GDIPlusInput Prepare(std::span<const uint8_t> inBytes, uint32_t inPage) {
    if (StartsWith(inBytes, {0, 0, 1, 0}) || StartsWith(inBytes, {0, 0, 2, 0})) return PrepareIcon(inBytes);
    if (StartsWith(inBytes, {'B', 'M'})) return PrepareBMP(inBytes);
    if (StartsWith(inBytes, {'G', 'I', 'F', '8'})) return PrepareGIF(inBytes, inPage);
    if (StartsWith(inBytes, {'I', 'I', 42, 0}) || StartsWith(inBytes, {'M', 'M', 0, 42})) {
        if (!Has(inBytes, 4, 4)) return {};
        return PrepareTIFF(inBytes, inPage);
    }
    return {};
}

}  // namespace
}  // namespace gdiplusinput

GDIPlusInput PrepareGDIPlusInput(std::span<const uint8_t> inBytes, uint32_t inPage) {
    return gdiplusinput::Prepare(inBytes, inPage);
}
