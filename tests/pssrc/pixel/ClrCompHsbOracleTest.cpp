// rgb2hsb against ImageMagick's HSB conversion, and hsb2rgb as its inverse.
#include "pssrc/pixel/ClrComp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

struct Rgb8 {
    int r, g, b;
};

std::vector<Rgb8> sampleColours() {
    // Picked by hand for the edges of the conversion: greys have no hue, the primaries and their
    // mixes lie on sector borders, and {255, 0, 128} has a hue that must wrap. {1, 0, 0} and {254,
    // 255, 255} differ from black and white by one step.
    std::vector<Rgb8> theColours = {{0, 0, 0},     {255, 255, 255}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
                                    {0, 0, 255},   {255, 255, 0},   {0, 255, 255},   {255, 0, 255}, {255, 64, 0},
                                    {255, 0, 128}, {10, 200, 100},  {1, 0, 0},       {254, 255, 255}};
    unsigned theSeed = 12345;
    for (int i = 0; i < 50; ++i) {
        Rgb8 c{};
        for (int* theChannel : {&c.r, &c.g, &c.b}) {
            // A fixed seed makes the 50 extra colours the same on each run. The unsigned product
            // wraps by definition, and bits 16 to 23 are used because the low bits of such a
            // generator repeat quickly.
            theSeed = theSeed * 1103515245 + 12345;
            *theChannel = static_cast<int>((theSeed >> 16) & 0xFF);
        }
        theColours.push_back(c);
    }
    return theColours;
}

// The HSB values ImageMagick gives for the colours, as 16-bit fractions.
std::vector<std::array<double, 3>> imageMagickHSB(const std::vector<Rgb8>& inColours) {
    mvtest::TempDir theDir;
    // A binary PPM one pixel high, so the order of the output lines is the order of the colours.
    std::string thePPM = "P6\n" + std::to_string(inColours.size()) + " 1\n255\n";
    for (const Rgb8& c : inColours) thePPM += {char(c.r), char(c.g), char(c.b)};
    mvtest::WriteFileBytes(theDir / "in.ppm", thePPM);
    const mvtest::ProgramRun theRun = mvtest::RunProgram(
        mvtest::kConvert, {(theDir / "in.ppm").string(), "-colorspace", "HSB", "-depth", "16", "txt:-"}, theDir.path());
    std::vector<std::array<double, 3>> theHSB;
    std::istringstream theLines(theRun.out);
    for (std::string theLine; std::getline(theLines, theLine);) {
        // A pixel line carries its value as # and three groups of four hexadecimal digits. The
        // header line starts with # itself and is skipped, as are lines that do not parse; the
        // caller's size check catches a colour lost that way.
        const size_t theHex = theLine.find('#');
        unsigned h, s, v;
        if (theLine[0] == '#' || theHex == std::string::npos ||
            std::sscanf(theLine.c_str() + theHex, "#%4x%4x%4x", &h, &s, &v) != 3)
            continue;
        theHSB.push_back({h / 65535.0, s / 65535.0, v / 65535.0});
    }
    return theHSB;
}

TEST(ClrCompOracle, RgbToHsbAgreesWithImageMagick) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const std::vector<Rgb8> theColours = sampleColours();
    const std::vector<std::array<double, 3>> theOracle = imageMagickHSB(theColours);
    ASSERT_EQ(theOracle.size(), theColours.size()) << "ImageMagick gave no HSB values";
    for (size_t i = 0; i < theColours.size(); ++i) {
        const Rgb8& c = theColours[i];
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        const double theRGB[3] = {c.r / 255.0, c.g / 255.0, c.b / 255.0};
        double theHSB[3];
        ClrComp::rgb2hsb(theRGB, theHSB);
        const double theHueGap = std::fabs(theHSB[0] - theOracle[i][0]);
        // Hues of 0.00001 and 0.99999 are close although their difference is almost 1, so the
        // shorter way round counts.
        EXPECT_LE(std::min(theHueGap, 1 - theHueGap), 2.0 / 65535);  // hues wrap at 1
        EXPECT_NEAR(theHSB[1], theOracle[i][1], 2.0 / 65535);
        EXPECT_NEAR(theHSB[2], theOracle[i][2], 2.0 / 65535);

        double theBack[3];
        ClrComp::hsb2rgb(theHSB, theBack);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(theBack[k], theRGB[k], 1e-9);
    }
}

}  // namespace
