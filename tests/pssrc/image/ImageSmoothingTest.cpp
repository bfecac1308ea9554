// Image smoothing by the page device: an image of two samples, black then white, whose boundary falls
// inside a device pixel. Where the page device smooths images (anti-aliasing level 7) and the delivery
// has levels, that pixel is the 4 x 4 supersampled mean of the two samples, the sub-columns weighted
// 1, 2, 2, 1; otherwise it takes one sample whole. The image's Interpolate entry does not decide it.
// (Ghostscript smooths by Interpolate instead, blending across whole samples: not the same kind, so
// the pixels are checked against the weights, and the page against Ghostscript without interpolation.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPsrun[] = MV_BINARY_DIR "/psrun";

// The mean of the sub-columns (centres at (i + 0.5) / 4) of a pixel whose part right of inBoundary
// (0..1) is white, with weights 1, 2, 2, 1, truncated as the sampler does.
int smoothedLevel(double inBoundary) {
    static constexpr int kWeight[4] = {1, 2, 2, 1};
    int theWhite = 0;
    for (int i = 0; i < 4; ++i) theWhite += (i + 0.5) / 4 > inBoundary ? kWeight[i] : 0;
    return 255 * theWhite / 6;
}

struct SmoothCase {
    const char* name;
    int level;
    const char* delivery;
    const char* image;  // two samples, black then white, as image operator operands
    bool smoothed;
    bool sixteenBitPage = false;  // delivered at 16 bits (-b 16)
};

const SmoothCase kCases[] = {
    {"aliased page", 0, "gray", "8 [2 0 0 -1 0 1] <00ff> image", false},
    {"8-bit gray", 7, "gray", "8 [2 0 0 -1 0 1] <00ff> image", true},
    {"Interpolate true on an aliased page",
     0, "gray", "<< /ImageType 1 /Width 2 /Height 1 /BitsPerComponent 8 /ImageMatrix [2 0 0 -1 0 1] "
                "/Decode [0 1] /DataSource <00ff> /Interpolate true >> image", false},
    {"Interpolate false on a smoothing page",
     7, "gray", "<< /ImageType 1 /Width 2 /Height 1 /BitsPerComponent 8 /ImageMatrix [2 0 0 -1 0 1] "
                "/Decode [0 1] /DataSource <00ff> /Interpolate false >> image", true},
    {"4-bit gray through its lookup", 7, "gray", "4 [2 0 0 -1 0 1] <0f> image", true},
    {"8-bit rgb", 7, "rgb", "8 [2 0 0 -1 0 1] <000000ffffff> false 3 colorimage", true},
    {"16-bit gray", 7, "gray", "16 [2 0 0 -1 0 1] <0000ffff> image", true},
    {"16-bit gray on a 16-bit page", 7, "gray", "16 [2 0 0 -1 0 1] <0000ffff> image", true, true},
    {"16-bit gray on an aliased 16-bit page", 0, "gray", "16 [2 0 0 -1 0 1] <0000ffff> image", false, true},
    {"1-bit gray", 7, "gray", "1 [2 0 0 -1 0 1] <40> image", true},
    {"1-bit indexed, looked up before the mean",
     7, "gray", "[/Indexed /DeviceRGB 1 <000000ffffff>] setcolorspace << /ImageType 1 /Width 2 /Height 1 "
                "/BitsPerComponent 1 /ImageMatrix [2 0 0 -1 0 1] /Decode [0 1] /DataSource <40> >> image", true},
    {"one-bit delivery", 7, "mono", "8 [2 0 0 -1 0 1] <00ff> image", false},
};

TEST(ImageSmoothing, PageDeviceBitChoosesTheSupersampledPainter) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    mvtest::TempDir theFolder;
    int theIndex = 0;
    // Boundaries at half a pixel and at 0.3 of one: the image spans x 10 .. 10 + 2w at 72 dpi.
    for (const double theBoundary : {0.5, 0.3}) {
        const double theWidth = 2 * (10 + theBoundary);
        for (const SmoothCase& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + " boundary " + std::to_string(theBoundary));
            const std::string theTag = "case" + std::to_string(theIndex++);
            const fs::path thePage = theFolder.path() / (theTag + ".ps");
            mvtest::WriteFileBytes(thePage, "%!PS\n10 10 translate " + std::to_string(theWidth) + " 10 scale 2 1 " +
                                                c.image + "\nshowpage\n");
            std::vector<std::string> theArguments = {"-r", "72", "-a", std::to_string(c.level), "-d", c.delivery,
                                                     "-p", "40x40", "-o", (theFolder.path() / theTag).string(), thePage.string()};
            if (c.sixteenBitPage) theArguments.insert(theArguments.begin(), {"-b", "16"});
            const auto theRun = mvtest::RunProgram(kPsrun, theArguments, theFolder.path());
            ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
            // The row through the image's middle as gray bytes.
            const auto theRow = mvtest::RunProgram(mvtest::kConvert,
                                                   {(theFolder.path() / (theTag + "-1.png")).string(), "-crop", "40x1+0+25",
                                                    "-colorspace", "gray", "-depth", "8", "gray:-"},
                                                   theFolder.path());
            ASSERT_EQ(theRow.exitCode, 0) << theRow.err;
            ASSERT_EQ(theRow.out.size(), 40u);
            const auto level = [&](int x) { return static_cast<unsigned char>(theRow.out[x]); };
            EXPECT_EQ(level(15), 0);    // inside the black sample
            EXPECT_EQ(level(25), 255);  // inside the white one
            const int theEdge = level(20);
            if (c.smoothed) {
                EXPECT_NEAR(theEdge, smoothedLevel(theBoundary), 1);
            } else {
                EXPECT_TRUE(theEdge == 0 || theEdge == 255) << theEdge;
            }
        }
    }
}

}  // namespace
