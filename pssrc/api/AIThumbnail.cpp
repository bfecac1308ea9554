/*
 * Finds and decodes a thumbnail stored as hex text in a document's comments. parseHeader notes the
 * size and the position of the data, and must have succeeded before getSize or read can. read then
 * seeks there, turns the hex digits into bytes, and expands palette indexes and runs into RGB
 * pixels.
 */
#include "pssrc/api/AIThumbnail.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "pssrc/base/TextLines.h"

namespace {

// 256 entries of 3 bytes, so whatever value an index byte has, it lies inside the palette.
constexpr size_t kPaletteBytes = 768;
// Starts a three-byte run of code, count and index: 253 4 7 paints four pixels of entry 7.
constexpr uint8_t kRunCode = 253;
// Thumbnails are small pictures; anything larger is refused rather than allocated.
constexpr int64_t kMaxDataBytes = int64_t{16} << 20;

int hexValue(char inChar) {
    if (inChar >= '0' && inChar <= '9') return inChar - '0';
    if (inChar >= 'a' && inChar <= 'f') return inChar - 'a' + 10;
    if (inChar >= 'A' && inChar <= 'F') return inChar - 'A' + 10;
    return -1;
}

}  // namespace

void AIThumbnail::parseHeader(const std::string& inLine, size_t inNextPosition) {
    const size_t theKey = inLine.find("AI7_Thumbnail: ");
    if (theKey == std::string::npos) return;
    int theWidth = 0, theHeight = 0, theBits = 0;
    // Unless all three numbers are read, the fields keep what an earlier line gave them.
    if (std::sscanf(inLine.c_str() + theKey + 15, "%d %d %d", &theWidth, &theHeight, &theBits) != 3) return;
    mWidth = theWidth;
    mHeight = theHeight;
    mBits = theBits;
    mPosition = static_cast<int64_t>(inNextPosition);
    mFound = true;
}

bool AIThumbnail::getSize(int32_t& outWidth, int32_t& outHeight) const {
    if (!mFound || mBits != 8 || mWidth <= 0 || mHeight <= 0) return false;
    outWidth = mWidth;
    outHeight = mHeight;
    return true;
}

bool AIThumbnail::read(TextLines& ioLines, uint8_t* outPixels, size_t inCapacity) const {
    int32_t theWidth = 0, theHeight = 0;
    if (!getSize(theWidth, theHeight)) return false;
    const int64_t thePixels = int64_t{theWidth} * theHeight;
    if (thePixels * 3 > static_cast<int64_t>(inCapacity)) return false;
    ioLines.seek(static_cast<size_t>(mPosition));
    std::string theLine;
    if (!ioLines.next(theLine, 400)) return false;
    const size_t theKey = theLine.find("BeginData: ");
    int theCount = 0;
    if (theKey == std::string::npos || std::sscanf(theLine.c_str() + theKey + 11, "%d", &theCount) != 1 || theCount <= 0)
        return false;
    // The count is in hex digits, two to a byte: 1600 digits give 800 bytes.
    const int64_t theWanted = theCount / 2;
    if (theWanted > kMaxDataBytes) return false;
    std::vector<uint8_t> theData;
    theData.reserve(static_cast<size_t>(theWanted));
    // Kept outside the line loop, so a byte may have its two digits on different lines.
    int theHigh = -1;
    while (static_cast<int64_t>(theData.size()) < theWanted && ioLines.next(theLine, 100)) {
        // Must come before the digit loop, which would take the E, d, D and a of this line for
        // data.
        if (theLine.find("EndData") != std::string::npos) break;
        for (char theChar : theLine) {
            const int theValue = hexValue(theChar);
            if (theValue < 0) continue;
            if (theHigh < 0) {
                theHigh = theValue;
            } else {
                theData.push_back(static_cast<uint8_t>(theHigh * 16 + theValue));
                theHigh = -1;
                if (static_cast<int64_t>(theData.size()) == theWanted) break;
            }
        }
    }
    if (theData.size() < kPaletteBytes + 3) return false;
    if (std::memcmp(theData.data() + kPaletteBytes, "RLE", 3) != 0) return true;
    const uint8_t* thePalette = theData.data();
    int64_t theDone = 0;
    const auto thePut = [&](uint8_t inIndex) {
        // Bounds the output, so a run longer than the pixels left is cut off.
        if (theDone >= thePixels) return;
        std::memcpy(outPixels + 3 * theDone, thePalette + 3 * inIndex, 3);
        ++theDone;
    };
    for (size_t i = kPaletteBytes + 3; i < theData.size() && theDone < thePixels; ++i) {
        if (theData[i] == kRunCode) {
            if (i + 2 >= theData.size()) break;
            const uint8_t theRun = theData[i + 1];
            const uint8_t theIndex = theData[i + 2];
            for (int k = 0; k < theRun; ++k) thePut(theIndex);
            // With the loop's own step this passes all three bytes of the run.
            i += 2;
        } else {
            thePut(theData[i]);
        }
    }
    return true;
}
