/*
 * Makes TIFF test files with external programs, decodes them through ImageMagick and through the
 * library's own decoders, and measures how far apart two decoded pictures are. Both readers
 * deliver the same layout, four bytes per pixel in rows without padding, so Compare can walk the
 * two byte arrays by one index. MakeTiff and Decode report failure as an empty path or an empty
 * picture, which callers have to check before comparing.
 */
#include "tests/ImportExport/tiff/TiffFixtures.h"

#include "ImportExport/DecoderFactory.h"
#include "ImportExport/ImageDecoder.h"
#include "Utilities/Rows/ScanFilter.h"
#include "pssrc/pixel/ScanAl.h"
#include "tests/support/Oracles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace tifftest {

namespace {

// Collects the rows a decoder pushes as RGBA.
class RGBASink : public ScanFilter {
public:
    RowFlow Begin(int inWidth, int inFirst, int inLast) override {
        // inLast is inclusive: rows 0 to 1 give a height of 2.
        mPicture = {inWidth, inLast - inFirst + 1, {}};
        if (int64_t(inWidth) * mPicture.height > 100'000'000) return RowFlow::Stop;  // no test picture is that large
        // The zero fill leaves pixels outside a row's mFirst..mLast, and rows that never arrive,
        // as transparent black.
        mPicture.bytes.assign(size_t(4) * size_t(inWidth) * size_t(mPicture.height), 0);
        return RowFlow::Continue;
    }
    RowFlow PutRowClr8(ScanAlClr8* inRow) override {
        const bool theGray = inRow->mDef.ncomp() == 1;
        uint8_t* theOut = mPicture.bytes.data() + size_t(4) * size_t(inRow->mY) * size_t(mPicture.width);
        for (int32_t x = inRow->mFirst; x <= inRow->mLast; ++x) {
            // A gray row has one plane, which is repeated into red, green and blue.
            for (int c = 0; c < 3; ++c) theOut[4 * x + c] = inRow->mPlane[theGray ? 0 : c][x];
            // Row alpha runs 0..128 and is scaled to 0..255: 128 gives 255, 64 gives 127. Without
            // the clamp, 129 would give 256 and wrap to 0 in the byte.
            theOut[4 * x + 3] = uint8_t(std::min<uint32_t>(inRow->mData[x], 128) * 255 >> 7);
        }
        return RowFlow::Continue;
    }
    Picture mPicture;
};

}  // namespace

std::string MakeTiff(const mvtest::TempDir& inDir, const std::vector<std::string>& inConvert,
                     const std::vector<std::string>& inTiffcp) {
    // The built-in image comes first because convert applies its operators to images already read.
    std::vector<std::string> theArguments = {"rose:"};
    theArguments.insert(theArguments.end(), inConvert.begin(), inConvert.end());
    const std::string theMade = (inDir / "made.tif").string();
    theArguments.push_back(theMade);
    if (mvtest::RunProgram(mvtest::kConvert, theArguments, inDir.path()).exitCode != 0) return {};
    if (inTiffcp.empty()) return theMade;
    std::vector<std::string> theCopy = inTiffcp;
    const std::string theCopied = (inDir / "copied.tif").string();
    theCopy.push_back(theMade);
    theCopy.push_back(theCopied);
    return mvtest::RunProgram(kTiffcp, theCopy, inDir.path()).exitCode == 0 ? theCopied : std::string();
}

Picture ReadWithImageMagick(const mvtest::TempDir& inDir, const std::string& inFile, int inPage, Channels inChannels) {
    // Pages count from 1 here but from 0 in ImageMagick, so page 1 becomes "[0]".
    const std::string theInput = inFile + "[" + std::to_string(inPage - 1) + "]";
    // The raw pixel output below has no header, so the size takes a run of its own.
    const mvtest::ProgramRun theSize =
        mvtest::RunProgram(mvtest::kConvert, {theInput, "-format", "%w %h", "info:"}, inDir.path());
    Picture thePicture;
    std::istringstream(theSize.out) >> thePicture.width >> thePicture.height;
    const mvtest::ProgramRun thePixels = mvtest::RunProgram(
        mvtest::kConvert, {theInput, "-depth", "8", inChannels == Channels::kCMYK ? "cmyk:-" : "rgba:-"}, inDir.path());
    EXPECT_EQ(thePixels.exitCode, 0) << thePixels.err;
    thePicture.bytes.assign(thePixels.out.begin(), thePixels.out.end());
    return thePicture;
}

Picture Decode(const std::string& inBytes, Params* inParams, ErrorList* inErrors, Channels inChannels,
               DecoderType inModule) {
    auto theDecoder = CreateModuleDecoderFromData(inModule, inBytes.data(), int32_t(inBytes.size()), "tif", 0xFFFF,
                                                  inErrors, inParams);
    if (!theDecoder) return {};
    if (inChannels == Channels::kRGBA) {
        RGBASink theSink;
        theDecoder->SetDownstream(&theSink);
        // A stopped pass yields an empty picture, so half-filled rows are never compared.
        if (theDecoder->drawdownstream() == RowFlow::Stop) return {};
        return theSink.mPicture;
    }
    // CMYK is pulled row by row instead of pushed into a sink; one row buffer serves the whole
    // picture, and setcover moves it to the next y.
    const int32_t w = RectWidth(theDecoder->mCropRect), h = RectHeight(theDecoder->mCropRect);
    Picture thePicture{w, h, std::vector<uint8_t>(size_t(4) * size_t(w) * size_t(h))};
    ScanAlClr8 theRow;
    theRow.init(ClrDef(CS_DeviceCMYK, 4), w, RowAlloc::Yes);
    for (int32_t y = 0; y < h; ++y) {
        theRow.setcover(0, w - 1, y);
        if (theDecoder->FillRowClr8(theRow) == RowFlow::Stop) return {};
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) thePicture.bytes[size_t(4) * (size_t(y) * size_t(w) + size_t(x)) + size_t(c)] = theRow.mPlane[c][x];
    }
    return thePicture;
}

Difference Compare(const Picture& inA, const Picture& inB, Channels inChannels) {
    Difference theDifference;
    const size_t thePixels = std::min(inA.bytes.size(), inB.bytes.size()) / 4;
    // Byte differences end at 255, so 256 marks a size mismatch that no pixel below can replace.
    if (inA.bytes.size() != inB.bytes.size()) theDifference.color = 256;
    for (size_t i = 0; i < thePixels; ++i) {
        const uint8_t* a = &inA.bytes[4 * i];
        const uint8_t* b = &inB.bytes[4 * i];
        const int theColors = inChannels == Channels::kCMYK ? 4 : 3;
        for (int c = 0; c < theColors; ++c) {
            // Colour under full transparency carries nothing.
            if (inChannels == Channels::kRGBA && a[3] == 0 && b[3] == 0) break;
            // A pixel transparent in just one picture still has its colours compared.
            const int d = std::abs(int(a[c]) - int(b[c]));
            // The strict test keeps the first pixel that shows the largest difference.
            if (d > theDifference.color) theDifference.color = d, theDifference.colorAt = int64_t(i);
        }
        if (inChannels == Channels::kRGBA) {
            const int d = std::abs(int(a[3]) - int(b[3]));
            if (d > theDifference.alpha) theDifference.alpha = d, theDifference.alphaAt = int64_t(i);
        }
    }
    return theDifference;
}

}  // namespace tifftest
