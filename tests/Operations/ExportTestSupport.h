// Helpers of the export tests: a canvas holding a known picture, the oracle programs that read the
// written files back, and the pictures they give.
#pragma once

#include "ESource/ECanvas.h"
#include "Graphics/BitmapLock.h"
#include "Utilities/Errors/ErrorList.h"
#include "tests/Utilities/Errors/EventFileFixture.h"
#include "tests/support/Oracles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace exporttest {

// An RGB picture, rows from the top.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int32_t x, int32_t y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

// The colour of pixel (x, y) of the test picture: four quadrants (red, green, blue, yellow), opaque.
inline void Expected(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t out[3]) {
    static constexpr uint8_t kQuadrants[4][3] = {{220, 30, 30}, {30, 160, 60}, {40, 60, 200}, {240, 220, 40}};
    const uint8_t* c = kQuadrants[(x >= w / 2 ? 1 : 0) + (y >= h / 2 ? 2 : 0)];
    out[0] = c[0], out[1] = c[1], out[2] = c[2];
}

// A canvas of the size holding the test picture (alpha 255).
inline std::unique_ptr<ECanvas> MakeCanvas(int32_t inWidth, int32_t inHeight) {
    auto theCanvas = std::make_unique<ECanvas>();
    EXPECT_EQ(theCanvas->SetWidth(inWidth), 0);
    EXPECT_EQ(theCanvas->SetHeight(inHeight), 0);
    EXPECT_EQ(theCanvas->Erase(), 0);
    Bitmap& theBitmap = theCanvas->GetBitmap();
    const uint32_t* theMasks;
    const int32_t* theShifts;
    theBitmap.GetMasks(theMasks, theShifts);
    BitmapLock theLock(theBitmap);
    LockedPixels thePixels;
    EXPECT_TRUE(theLock.Lock(thePixels));
    for (int32_t y = 0; y < thePixels.rows; ++y) {
        auto* theRow = reinterpret_cast<uint32_t*>(thePixels.base + y * thePixels.rowBytes);
        for (int32_t x = 0; x < thePixels.width; ++x) {
            uint8_t c[3];
            Expected(x, y, inWidth, inHeight, c);
            theRow[x] = uint32_t(c[0]) << theShifts[0] | uint32_t(c[1]) << theShifts[1] |
                        uint32_t(c[2]) << theShifts[2] | 255u << theShifts[3];
        }
    }
    return theCanvas;
}

// The largest channel difference between the picture and the test picture, away from the quadrant
// edges by inMargin pixels (lossy formats blur them).
inline int MaxDifference(const Picture& inPicture, int32_t inMargin) {
    int theMax = 0;
    for (int32_t y = 0; y < inPicture.height; ++y) {
        for (int32_t x = 0; x < inPicture.width; ++x) {
            if (std::abs(x - inPicture.width / 2) < inMargin || std::abs(y - inPicture.height / 2) < inMargin) continue;
            uint8_t c[3];
            Expected(x, y, inPicture.width, inPicture.height, c);
            for (int i = 0; i < 3; ++i) theMax = std::max(theMax, std::abs(int(inPicture.At(x, y)[i]) - int(c[i])));
        }
    }
    return theMax;
}

// A binary PPM (P6, maxval 255) as written by the oracles.
inline Picture ReadPPM(const std::filesystem::path& inPath) {
    Picture thePicture;
    const std::string theBytes = mvtest::ReadFileBytes(inPath);
    size_t thePos = 0;
    auto Token = [&]() {
        while (thePos < theBytes.size()) {
            if (theBytes[thePos] == '#') {
                while (thePos < theBytes.size() && theBytes[thePos] != '\n') ++thePos;
            } else if (isspace(static_cast<unsigned char>(theBytes[thePos]))) {
                ++thePos;
            } else {
                break;
            }
        }
        size_t theStart = thePos;
        while (thePos < theBytes.size() && !isspace(static_cast<unsigned char>(theBytes[thePos]))) ++thePos;
        return theBytes.substr(theStart, thePos - theStart);
    };
    if (Token() != "P6") return thePicture;
    thePicture.width = std::atoi(Token().c_str());
    thePicture.height = std::atoi(Token().c_str());
    if (Token() != "255") return {};
    ++thePos;
    const size_t theSize = size_t(thePicture.width) * size_t(thePicture.height) * 3;
    if (theBytes.size() < thePos + theSize) return {};
    thePicture.rgb.assign(theBytes.begin() + ptrdiff_t(thePos), theBytes.begin() + ptrdiff_t(thePos + theSize));
    return thePicture;
}

using mvtest::kConvert;
constexpr const char* kIdentify = "/usr/bin/identify-im6.q16";
constexpr const char* kTiffInfo = "/usr/bin/tiffinfo";
constexpr const char* kDJpeg = "/usr/bin/djpeg";
constexpr const char* kRdJpgCom = "/usr/bin/rdjpgcom";
constexpr const char* kGhostscript = "/usr/bin/gs";
constexpr const char* kPython = "/usr/bin/python3";

// The file as a picture through ImageMagick; empty when it cannot read it.
inline Picture ReadWithImageMagick(const std::filesystem::path& inFile, const std::filesystem::path& inFolder) {
    const std::filesystem::path theOut = inFolder / "magick.ppm";
    mvtest::ProgramRun theRun = mvtest::RunProgram(kConvert, {inFile.string() + "[0]", "-depth", "8", ("ppm:" + theOut.string())}, inFolder);
    EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
    return ReadPPM(theOut);
}

// The error text of the engine's last failed call ("" when it holds none).
inline std::string ErrorText(ECanvas& inCanvas) {
    ErrorList* theList = inCanvas.GetError();
    return theList ? theList->GetText() : "";
}

}  // namespace exporttest
