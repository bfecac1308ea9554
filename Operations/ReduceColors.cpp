/*
 * Reduces a canvas to few colours in one of two ways. The setters store and log the request, and
 * Do picks the way from the palette type, the dithering flag, the caller's bytes and the canvas
 * depth. Simple gray requests rewrite pixels or colour table in place. The rest go to
 * ReduceToPalette, which copies the picture, builds a table, makes the canvas again at 8 bits and
 * maps the copy onto it. Failures collect in the operation's ErrorList, from which Do derives its
 * 0 or 1.
 */
#include "Operations/ReduceColors.h"

#include "Graphics/Bitmap.h"
#include "Graphics/BitmapWN.h"
#include "Graphics/Palette/Ditherer.h"
#include "Graphics/LockedPixels.h"
#include "Graphics/Palette/Paleteer.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/ColorRec.h"
#include "Utilities/Params/Keywords.h"
#include "platform/com/Utf16.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Win32Error.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

namespace gdi = platform::gdi;

namespace {

constexpr size_t kMaxExtraColors = 32;

// Gives a code that is never 0, so a failure recorded with it cannot pass for success: the given
// error first, then the thread's last error, then ERROR_INVALID_PARAMETER.
int32_t FailureCode(int32_t inError) {
    if (inError) return inError;
    const int32_t theLast = GetLastError();
    return theLast ? theLast : ERROR_INVALID_PARAMETER;
}

}  // namespace

// Keeps the pointer without copying the bytes. A null pointer or a negative count gives a length
// of 0, and a non-null pointer also keeps Do off the in-place gray paths.
void ReduceColors::SetPaletteData(const uint8_t* inData, int32_t inCount) {
    MV_ASSERT(inData);
    mPaletteData = inData;
    mPaletteBytes = inData ? std::max(inCount, 0) : 0;
    char theText[64];
    // Two 4-byte words are read for the log, hence at least 8 bytes. They print as little-endian
    // numbers: bytes 01 02 03 04 show as 0x04030201.
    if (inData && mPaletteBytes > 7) {
        uint32_t a, b;
        std::memcpy(&a, inData, 4);
        std::memcpy(&b, inData + 4, 4);
        std::snprintf(theText, sizeof theText, "%" PRId32 " bytes, 0x%08" PRIx32 " 0x%08" PRIx32 " ...", mPaletteBytes, a, b);
    } else {
        std::snprintf(theText, sizeof theText, "%" PRId32 " bytes", mPaletteBytes);
    }
    LogParameter("Palette Data", theText);
}

void ReduceColors::SetPaletteType(const std::string& inType) {
    mPaletteType = inType;
    LogParameter("Palette Type", inType.c_str());
}

void ReduceColors::SetColors(int32_t inColors) {
    mColors = inColors;
    LogParameter("Colors", std::to_string(inColors).c_str());
}

void ReduceColors::SetDither(bool inDither) {
    mDither = inDither;
    LogParameter("Dither", inDither ? "True" : "False");
}

// Weighs the channels to a rounded luminance, then cuts it down to a multiple of the step 256 /
// levels. For (200, 100, 50) the luminance is 124; with 4 levels the step is 64 and the result 64.
// With 256 levels the step is 1 and the luminance stays.
int32_t ReduceColors::GrayLevel(int32_t inRed, int32_t inGreen, int32_t inBlue, int32_t inLevels) {
    const int32_t g = int32_t(0.587 * inGreen + 0.114 * inBlue + 0.299 * inRed + 0.5);
    const int32_t s = 256 / std::clamp(inLevels, 1, 256);
    return s * (g / s);
}

int32_t ReduceColors::Do(Bitmap& inCanvas) {
    if (inCanvas.Focus() != 0 || !inCanvas.GetHDC()) return 0;  // no pixels: nothing to reduce
    PaletteType theType = PaletteType::kAdaptive;
    // The whole string is parsed here, while ReduceToPalette parses only the piece before the
    // first separator. A string that does not parse counts as adaptive and so takes the palette
    // way.
    if (!ParsePaletteType(mPaletteType, theType)) theType = PaletteType::kAdaptive;
    int32_t theLevels = mColors;
    // Black and white is gray with two levels, whatever number of colours was set.
    if (theType == PaletteType::kBlackAndWhite) theType = PaletteType::kGrayscale, theLevels = 2;
    const int32_t theBits = BitsPerPixel(inCanvas.mDepth);
    // Depths between 8 and 32 bits have no in-place way and fall through to ReduceToPalette.
    if (theType == PaletteType::kGrayscale && !mDither && mPaletteData == nullptr) {
        if (theBits == 32) return GrayscalePixels(inCanvas, theLevels), GetError()->HasErrors() ? 1 : 0;
        if (theBits <= 8) return GrayscalePalette(inCanvas, theLevels), GetError()->HasErrors() ? 1 : 0;
    }
    ReduceToPalette(inCanvas);
    return GetError()->HasErrors() ? 1 : 0;
}

void ReduceColors::GrayscalePixels(Bitmap& inCanvas, int32_t inLevels) {
    MV_ASSERT(inCanvas.mDepth == 32);
    MV_ASSERT(inLevels > 0);
    const uint32_t* theMasks;
    const int32_t* theShifts;
    inCanvas.GetMasks(theMasks, theShifts);
    LockedPixels p;
    if (!inCanvas.Lock(p)) return;
    const int32_t r = theShifts[0], g = theShifts[1], b = theShifts[2];
    // Pixels change only if the locked buffer really has 32 bits and each colour channel has a
    // shift; otherwise they stay as they are, but the lock is still released below.
    if (p.pixelSize == 32 && r >= 0 && g >= 0 && b >= 0) {
        for (int32_t y = 0; y < p.rows; ++y) {
            auto* theRow = reinterpret_cast<uint32_t*>(p.base + y * p.rowBytes);
            for (int32_t x = 0; x < p.width; ++x) {
                const uint32_t v = theRow[x];
                const uint32_t theGray =
                    uint32_t(GrayLevel(int32_t(v >> r & 0xFF), int32_t(v >> g & 0xFF), int32_t(v >> b & 0xFF), inLevels));
                // Bits outside the three colour channels, such as alpha, are kept. With shifts 16,
                // 8 and 0, 0x80C86432 at 4 levels becomes 0x80404040.
                const uint32_t theColorBits = 0xFFu << r | 0xFFu << g | 0xFFu << b;
                theRow[x] = (v & ~theColorBits) | theGray << r | theGray << g | theGray << b;
            }
        }
    }
    inCanvas.Unlock();
}

// Only the colour table changes; the pixels keep their indices, so several entries may end up with
// the same gray.
void ReduceColors::GrayscalePalette(Bitmap& inCanvas, int32_t inLevels) {
    MV_ASSERT(BitsPerPixel(inCanvas.mDepth) <= 8);
    MV_ASSERT(inLevels > 0);
    Bitmap::RGBQUAD theTable[256];
    const int32_t theCount = inCanvas.GetColorTable(theTable);
    for (int32_t i = 0; i < theCount; ++i) {
        const uint8_t theGray = uint8_t(GrayLevel(theTable[i].rgbRed, theTable[i].rgbGreen, theTable[i].rgbBlue, inLevels));
        theTable[i].rgbRed = theTable[i].rgbGreen = theTable[i].rgbBlue = theGray;
    }
    inCanvas.SetColorTable(theTable, theCount);
}

// The order matters: the extra colours are counted before the palette is generated, and the copy
// is taken before the canvas is freed. Until that Free, an early return leaves the canvas picture
// as it was.
void ReduceColors::ReduceToPalette(Bitmap& inCanvas) {
    ErrorList& theList = *GetError();
    // Extra colours after the first piece of the kind, up to the first piece that is no colour.
    const size_t theCut = mPaletteType.find_first_of(";:");
    const std::string theFirst = mPaletteType.substr(0, theCut);
    std::vector<ColorRec> theExtras;
    if (theCut != std::string::npos) {
        size_t i = theCut;
        // Each pass skips a run of separators and takes the text up to the next one, so
        // "kind;red;;blue" offers "red" and "blue". An empty piece can only mean the end of the
        // string.
        while (i < mPaletteType.size() && theExtras.size() < kMaxExtraColors) {
            while (i < mPaletteType.size() && (mPaletteType[i] == ';' || mPaletteType[i] == ':')) ++i;
            const size_t theEnd = std::min(mPaletteType.find_first_of(";:", i), mPaletteType.size());
            if (theEnd == i) break;
            ColorRec theColor;
            if (!ParseColor(std::string_view(mPaletteType).substr(i, theEnd - i), theColor) || theColor.pattern) break;
            theExtras.push_back(theColor);
            i = theEnd;
        }
    }
    const int32_t theColors = std::clamp(mColors, 1, 256);
    // The extras come out of the requested number, but at least one colour is generated: 16
    // colours with 3 extras leave 13.
    const int32_t theWanted = std::max(1, theColors - int32_t(theExtras.size()));

    // The picture as 32 bits, the source of the adaptive kinds and of the mapping.
    Bitmap theCopy(AllowQuickTime::No);
    theCopy.mWidth = inCanvas.mWidth;
    theCopy.mHeight = inCanvas.mHeight;
    if (int32_t theError = theCopy.CopyFromDC(inCanvas.GetHDC()); theError != 0) {
        theList.mWinError = theError;
        return;
    }

    std::array<gdi::RGBQUAD, 256> theTable{};
    int32_t theGenerated = 0;
    PaletteType theType = PaletteType::kAdaptive;
    bool theExact = false;
    if (mPaletteData != nullptr) {
        // Guesses the entry size from the length, 3 bytes before 4: 768 bytes are 256 triples,
        // 1024 bytes are 256 quads, and 12 bytes are read as 4 triples. A remainder is ignored.
        const int32_t theSize = mPaletteBytes % 3 == 0 ? 3 : mPaletteBytes % 4 == 0 ? 4 : 3;
        theGenerated = std::min(mPaletteBytes / theSize, 256);
        for (int32_t i = 0; i < theGenerated; ++i) {
            // The caller's entries start red, green, blue, while RGBQUAD starts with blue; a
            // fourth byte is skipped.
            const uint8_t* e = mPaletteData + size_t(i) * size_t(theSize);
            theTable[size_t(i)] = {e[2], e[1], e[0], 0};
        }
    } else {
        Paleteer thePaleteer;
        if (ParsePaletteType(theFirst, theType)) {
            thePaleteer.SetType(int32_t(theType));
        } else {
            // An unknown kind is taken as a palette file. The full string is passed, not theFirst,
            // because the colon after a drive letter would cut the path.
            theType = PaletteType::kFile;
            thePaleteer.SetType(int32_t(PaletteType::kFile));
            thePaleteer.SetPaletteFile(platform::com::Utf8ToUtf16(mPaletteType).c_str());
        }
        theExact = theType == PaletteType::kExact;
        thePaleteer.SetNumColors(theWanted);
        thePaleteer.SetSource(theCopy.GetHBITMAP());
        theGenerated = std::min(thePaleteer.GetColorTable(theTable), 256);
        if (theGenerated <= 0) {
            theList.mWinError = FailureCode(0);
            return;
        }
    }
    int32_t theUsed = theGenerated;
    // Extras that no longer fit into the 256 entries are dropped.
    for (const ColorRec& c : theExtras) {
        if (theUsed >= 256) break;
        theTable[size_t(theUsed++)] = {uint8_t(c.blue >> 8), uint8_t(c.green >> 8), uint8_t(c.red >> 8), 0};
    }
    for (int32_t i = theUsed; i < 256; ++i) theTable[size_t(i)] = theTable[0];

    // The canvas made again as an 8-bit picture of its size.
    const int32_t theWidth = inCanvas.mWidth, theHeight = inCanvas.mHeight;
    // Size and background are saved and put back around Free, so the new canvas does not depend on
    // what Free leaves in them.
    const ColorRec theBackground = inCanvas.mBackground;
    inCanvas.Free();
    inCanvas.mBackground = theBackground;
    inCanvas.mWidth = theWidth;
    inCanvas.mHeight = theHeight;
    inCanvas.mDepth = 8;
    // A missing device context is a failure even when Focus reports no error.
    if (int32_t theError = inCanvas.Focus(); theError != 0 || !inCanvas.GetHDC()) {
        theList.mWinError = FailureCode(theError);
        return;
    }
    inCanvas.SetColorTable(theTable.data(), 256);

    gdi::DIBSECTION theSource{}, theDest{};
    if (gdi::GetObject(theCopy.GetHBITMAP(), theSource) == 0 || gdi::GetObject(inCanvas.GetHBITMAP(), theDest) == 0) {
        theList.mWinError = FailureCode(0);
        return;
    }
    Ditherer theDitherer;
    // With the caller's palette bytes the type is still kAdaptive here, since no kind was parsed.
    theDitherer.SetPaletteType(int32_t(theType));
    // Only theUsed entries are offered for mapping, not the filler behind them. The exact kind
    // runs without the cache.
    if (!theDitherer.Run(&theSource, &theDest, theTable.data(), theUsed, mDither ? Dither::Yes : Dither::No,
                         theExact ? UseCache::No : UseCache::Yes))
        theList.mWinError = ERROR_INVALID_PARAMETER;
}
