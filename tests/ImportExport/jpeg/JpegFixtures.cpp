/*
 * Makes test pictures, carries them through files, outside tools and bitmaps, and turns the
 * results back into pictures that can be compared. A picture usually starts in PhotoPicture, goes
 * to a tool by way of WritePNM and RunTool, and returns through ReadPNM; MakeCanvas and
 * BitmapPicture do the same round trip through a Bitmap. PSNR then measures what a lossy step
 * changed. The helpers share no state. A failed tool run or canvas step is recorded with EXPECT,
 * so the calling test carries on and still gets a value back.
 */
#include "tests/ImportExport/jpeg/JpegFixtures.h"

#include "tests/support/PhotoLike.h"

#include <gtest/gtest.h>

#include <sstream>

namespace jpegtest {

// Any channel count other than 3 is written under the gray header, so the picture must have 3 or
// 1, with width * height * channels bytes.
void WritePNM(const std::filesystem::path& inPath, const Picture& inPicture) {
    std::string theBytes = (inPicture.channels == 3 ? "P6\n" : "P5\n") + std::to_string(inPicture.width) + " " +
                           std::to_string(inPicture.height) + "\n255\n";
    theBytes.append(inPicture.bytes.begin(), inPicture.bytes.end());
    mvtest::WriteFileBytes(inPath, theBytes);
}

// The stream is used for the text header alone; the pixels are cut from the string at the offset
// where the header ends. For "P6\n90 70\n255\n" that is byte 13, with 90 * 70 * 3 = 18900 bytes to
// follow. Bytes after those are ignored, while too few give an empty picture.
Picture ReadPNM(const std::string& inBytes) {
    std::istringstream theStream(inBytes);
    std::string theMagic;
    Picture thePicture;
    int theMax = 0;
    theStream >> theMagic >> thePicture.width >> thePicture.height >> theMax;
    // A maximum of 255 means one byte per sample, which the size calculation below relies on.
    if ((theMagic != "P6" && theMagic != "P5") || theMax != 255) return {};
    // Skips exactly one separator. Skipping all white space would also swallow first pixels whose
    // value is 10 or 32.
    theStream.get();
    thePicture.channels = theMagic == "P6" ? 3 : 1;
    const size_t theCount = size_t(thePicture.width) * size_t(thePicture.height) * size_t(thePicture.channels);
    const size_t theStart = size_t(theStream.tellg());
    if (inBytes.size() < theStart + theCount) return {};
    thePicture.bytes.assign(inBytes.begin() + ptrdiff_t(theStart), inBytes.begin() + ptrdiff_t(theStart + theCount));
    return thePicture;
}

Picture PhotoPicture(int32_t inWidth, int32_t inHeight, int32_t inChannels) {
    Picture thePicture{inWidth, inHeight, inChannels, mvtest::PhotoLikeRGB(inWidth, inHeight)};
    if (inChannels == 1) {
        std::vector<uint8_t> theGray;
        // Starting at 1 in steps of 3 picks each pixel's green byte: 18900 RGB bytes become 6300
        // gray ones.
        for (size_t i = 1; i < thePicture.bytes.size(); i += 3) theGray.push_back(thePicture.bytes[i]);
        thePicture.bytes = std::move(theGray);
    }
    return thePicture;
}

std::string RunTool(const char* inProgram, const std::vector<std::string>& inArguments,
                const std::filesystem::path& inFolder) {
    const mvtest::ProgramRun theRun = mvtest::RunProgram(inProgram, inArguments, inFolder);
    EXPECT_EQ(0, theRun.exitCode) << inProgram << ": " << theRun.err;
    return theRun.out;
}

}  // namespace jpegtest

#include "Graphics/Bitmap.h"
#include "Graphics/BitmapLock.h"
#include "tests/Graphics/BitmapTestSupport.h"

#include <cmath>
#include <limits>

namespace jpegtest {

// Gray is repeated into all three colours. Pixels with alpha 0 keep their colour, so a test can
// tell whether hidden colour leaks into a result.
std::unique_ptr<Bitmap> MakeCanvas(const Picture& inPicture, bool inHalfTransparent) {
    auto theCanvas = std::make_unique<Bitmap>();
    EXPECT_EQ(0, theCanvas->SetSize(inPicture.width, inPicture.height, 32, nullptr));
    bmtest::Picture theRows{inPicture.width, inPicture.height, {}};
    for (int32_t y = 0; y < inPicture.height; ++y)
        for (int32_t x = 0; x < inPicture.width; ++x) {
            const uint8_t* p = &inPicture.bytes[size_t(y * inPicture.width + x) * size_t(inPicture.channels)];
            // The half is rounded down: at width 5 the columns 0 and 1 are transparent.
            const uint8_t theAlpha = inHalfTransparent && x < inPicture.width / 2 ? 0 : 128;
            theRows.pixels.push_back(inPicture.channels == 1 ? bmtest::RowPixel{p[0], p[0], p[0], theAlpha}
                                                             : bmtest::RowPixel{p[0], p[1], p[2], theAlpha});
        }
    EXPECT_EQ(RowFlow::Continue, bmtest::PushPicture(*theCanvas, theRows));
    return theCanvas;
}

// The shifts come from the bitmap itself, so the bytes come out in R, G, B order wherever the
// channels lie in the 32-bit word.
Picture BitmapPicture(Bitmap& inBitmap) {
    const uint32_t* theMasks;
    const int32_t* theShifts;
    inBitmap.GetMasks(theMasks, theShifts);
    BitmapLock theLock(inBitmap);
    LockedPixels thePixels;
    Picture thePicture;
    if (!theLock.Lock(thePixels)) return thePicture;
    thePicture = {thePixels.width, thePixels.rows, 3, {}};
    for (int32_t y = 0; y < thePixels.rows; ++y) {
        // Rows are stepped by rowBytes, since a row may take more than width * 4 bytes.
        const auto* theRow = reinterpret_cast<const uint32_t*>(thePixels.base + y * thePixels.rowBytes);
        for (int32_t x = 0; x < thePixels.width; ++x)
            for (int c = 0; c < 3; ++c) thePicture.bytes.push_back(uint8_t(theRow[x] >> theShifts[c]));
    }
    return thePicture;
}

double PSNR(const Picture& inA, const Picture& inB) {
    if (inA.bytes.size() != inB.bytes.size() || inA.bytes.empty()) return 0.0;
    double theSum = 0.0;
    for (size_t i = 0; i < inA.bytes.size(); ++i) {
        const double d = double(inA.bytes[i]) - double(inB.bytes[i]);
        theSum += d * d;
    }
    if (theSum == 0.0) return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(255.0 * 255.0 * double(inA.bytes.size()) / theSum);
}

std::string ManyScanJPEG(const std::string& inProgressive, int inScans) {
    // The marker segments up to each scan's header; a scan's coded data runs to the next marker that is
    // neither a stuffed byte nor a restart.
    size_t theAt = 2, theLastScan = std::string::npos, theScans = 0;
    while (theAt + 4 <= inProgressive.size() && uint8_t(inProgressive[theAt]) == 0xFF) {
        const auto theMarker = uint8_t(inProgressive[theAt + 1]);
        if (theMarker == 0xD9) break;  // the end
        // The length counts its own two bytes, so the next marker lies at theAt + 2 + theLength.
        const size_t theLength = size_t(uint8_t(inProgressive[theAt + 2])) << 8 | uint8_t(inProgressive[theAt + 3]);
        size_t theNext = theAt + 2 + theLength;
        if (theMarker == 0xDA) {
            theLastScan = theAt;
            ++theScans;
            while (theNext + 1 < inProgressive.size() &&
                   !(uint8_t(inProgressive[theNext]) == 0xFF && uint8_t(inProgressive[theNext + 1]) != 0 &&
                     (uint8_t(inProgressive[theNext + 1]) & 0xF8) != 0xD0))
                ++theNext;
        }
        theAt = theNext;
    }
    // The walk stops at the end marker, either by the break or because fewer than four bytes are
    // left. Without a scan, or with no end marker to stop at, there is nothing to repeat.
    if (theLastScan == std::string::npos || theAt >= inProgressive.size()) return {};
    const std::string theScan = inProgressive.substr(theLastScan, theAt - theLastScan);
    std::string theResult = inProgressive.substr(0, theAt);
    // Counting starts at the scans already present: 10 scans and a wish for 100 add 90 copies. A
    // wish for fewer adds none. The copies go in before the end marker.
    for (size_t i = theScans; i < size_t(inScans); ++i) theResult += theScan;
    return theResult + inProgressive.substr(theAt);
}

std::string ExifTag(const std::string& inTag, const std::filesystem::path& inFile, const std::filesystem::path& inFolder) {
    std::string theValue = RunTool(kExifTool, {"-s3", "-" + inTag, inFile.string()}, inFolder);
    while (!theValue.empty() && (theValue.back() == '\n' || theValue.back() == '\r')) theValue.pop_back();
    return theValue;
}

}  // namespace jpegtest
