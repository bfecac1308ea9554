/*
 * Checks the BMP's header and size before touching a pixel, then sizes and locks the destination
 * and fills it from the top row down. Each failure adds its text to the error list and returns, so
 * a caller learns of it from that list.
 */
#include "ImportExport/ghostscript/ReadBMPResult.h"

#include "Graphics/Bitmap.h"
#include "Graphics/BitmapLock.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Files/FileSource.h"

#include <cstring>

namespace {

// The 14-byte file header and the 40-byte information header; every field read below lies inside
// them.
constexpr uint64_t kHeaderSize = 54;

// Built byte by byte, lowest first, so neither alignment nor the machine's byte order matters.
uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

void ReadBMPResult(ErrorList& ioErrors, HalveBMP inHalve, const std::string& inPath, Bitmap& ioDestination) {
    FileSource theFile;
    if (theFile.Open(inPath.c_str()) != 0 || !theFile.IsOpen()) {
        ioErrors.AddError("Unable to render temporary file '");
        ioErrors.AddError(inPath.c_str());
        ioErrors.AddError("'.");
        ioErrors.AddError(theFile.GetErrorText());
        return;
    }
    const uint8_t* theBytes = theFile.GetData();
    const uint64_t theSize = theFile.GetSize();
    if (theSize < kHeaderSize) return ioErrors.AddError("BMP header too small.");
    const uint64_t theOffset = Read32(theBytes + 10);
    const auto theWidth = int32_t(Read32(theBytes + 18));
    const auto theHeight = int32_t(Read32(theBytes + 22));
    // A negative height marks a top-down BMP, which the row order below does not handle.
    if (Read16(theBytes + 28) != 24 || Read32(theBytes + 30) != 0 || theWidth <= 0 || theHeight <= 0)
        return ioErrors.AddError("Unsupported BMP format.");
    // File rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, stored as 16.
    const uint64_t theStride = (uint64_t(theWidth) * 3 + 3) & ~uint64_t(3);
    // Both sides are below 2^31, so the product plus the offset fits in 64 bits.
    if (theSize < uint64_t(theHeight) * theStride + theOffset) return ioErrors.AddError("BMP data too small.");

    const int32_t theFactor = inHalve == HalveBMP::Yes ? 2 : 1;
    const int32_t theOutWidth = theWidth / theFactor, theOutHeight = theHeight / theFactor;
    if (int32_t theError = ioDestination.SetSize(theOutWidth, theOutHeight, 32, nullptr)) {
        ioErrors.AddError("Unable to focus bitmap.");
        ioErrors.mWinError = theError;
        return;
    }
    // Halving a picture one pixel wide or high leaves nothing to copy, which is no error.
    if (theOutWidth == 0 || theOutHeight == 0) return;
    LockedPixels thePixels;
    BitmapLock theLock(ioDestination);
    if (!theLock.Lock(thePixels) || thePixels.pixelSize != 32) {
        ioErrors.AddError("Unable to focus bitmap.");
        return;
    }
    const uint8_t* thePixelData = theBytes + theOffset;
    // Row y of the picture is row (height - 1 - y) of the file.
    auto theRow = [&](int32_t y) { return thePixelData + uint64_t(theHeight - 1 - y) * theStride; };
    for (int32_t y = 0; y < theOutHeight; ++y) {
        uint8_t* theOut = thePixels.base + y * thePixels.rowBytes;
        if (theFactor == 1) {
            const uint8_t* theIn = theRow(y);
            for (int32_t x = 0; x < theOutWidth; ++x, theIn += 3, theOut += 4)
                theOut[0] = theIn[0], theOut[1] = theIn[1], theOut[2] = theIn[2], theOut[3] = 0;
            continue;
        }
        // With a height of 5, two rows come out, from picture rows 0 to 3.
        const uint8_t* theTop = theRow(2 * y);
        const uint8_t* theBottom = theRow(2 * y + 1);
        for (int32_t x = 0; x < theOutWidth; ++x, theTop += 6, theBottom += 6, theOut += 4) {
            // The sum is at most 1020 and is computed as int; the shift rounds down, so 10, 11,
            // 11, 11 give 10.
            for (int c = 0; c < 3; ++c)
                theOut[c] = uint8_t((theTop[c] + theTop[c + 3] + theBottom[c] + theBottom[c + 3]) >> 2);
            theOut[3] = 0;
        }
    }
}
