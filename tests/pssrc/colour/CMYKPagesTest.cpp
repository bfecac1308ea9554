// CMYK on RGB pages beside Ghostscript's default colour management (ppmraw, no -dUseFastColor): swatches
// of the pure inks, their mixes, tints and a rich black, and a photograph separated into CMYK, through
// psrun with its built-in profiles. The two renderers proof through different press profiles, so they
// agree within the measured spread: swatch channels within 48 levels (44 measured, at blue and at the
// three inks together), the photograph within 12 on average (9.5) and 36 at most (30). The plain
// formula is far off: 115, 28 and 97 (cyan 0, 255, 255 against 0, 174, 239).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pssrc/support/RgbPages.h"
#include "tests/support/Oracles.h"
#include "tests/support/PhotoLike.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr char kPsrun[] = MV_BINARY_DIR "/psrun";
constexpr char kGhostscript[] = "/usr/bin/gs";

// One swatch a colour, 10 points square, in a row at the top of the page.
const char* const kSwatches[] = {
    "1 0 0 0",   "0 1 0 0",     "0 0 1 0",     "0 0 0 1",         "1 1 0 0",       "0 1 1 0",       "1 0 1 0",
    "1 1 1 0",   "0.6 0.4 0.4 1", "1 1 1 1",   "0.5 0 0 0",       "0 0.5 0.5 0",   "0.5 0.5 0.5 0", "0.2 0.1 0.6 0.3",
    "0 0 0 0.5", "0 0 0 0",
};
constexpr int kSwatch = 10;
constexpr int kColumns = int(std::size(kSwatches));
constexpr int kPageWidth = kSwatch * kColumns;
// The photograph below them: samples of 4 x 4 points.
constexpr int kSample = 4, kPhotoWidth = kPageWidth / kSample, kPhotoHeight = 24;
constexpr int kPageHeight = kSwatch + kSample * kPhotoHeight;

using Page = pstest::RgbPage;
using pstest::readPpm;

// The photograph separated as a press would: grey component replaced by black, the rest in C, M, Y.
std::string photoHex() {
    const std::vector<uint8_t> theRGB = mvtest::PhotoLikeRGB(kPhotoWidth, kPhotoHeight);
    std::string theHex;
    char theByte[3];
    for (size_t i = 0; i < theRGB.size(); i += 3) {
        double c = 1 - theRGB[i] / 255.0, m = 1 - theRGB[i + 1] / 255.0, y = 1 - theRGB[i + 2] / 255.0;
        const double k = 0.8 * std::min({c, m, y});
        c = (c - k) / (1 - k), m = (m - k) / (1 - k), y = (y - k) / (1 - k);
        for (double theInk : {c, m, y, k}) {
            std::snprintf(theByte, sizeof theByte, "%02x", int(std::lround(std::clamp(theInk, 0.0, 1.0) * 255)));
            theHex += theByte;
        }
        if (i % 96 == 93) theHex += '\n';
    }
    return theHex + ">\n";
}

std::string pageProgram() {
    std::ostringstream thePage;
    thePage << "%!PS\n";
    for (int i = 0; i < kColumns; ++i)
        thePage << kSwatches[i] << " setcmykcolor " << i * kSwatch << ' ' << kPhotoHeight * kSample << ' ' << kSwatch
                << ' ' << kSwatch << " rectfill\n";
    thePage << "gsave " << kPageWidth << ' ' << kPhotoHeight * kSample << " scale /DeviceCMYK setcolorspace\n"
            << "<< /ImageType 1 /Width " << kPhotoWidth << " /Height " << kPhotoHeight
            << " /BitsPerComponent 8 /Decode [0 1 0 1 0 1 0 1] /ImageMatrix [" << kPhotoWidth << " 0 0 -"
            << kPhotoHeight << " 0 " << kPhotoHeight << "] /DataSource currentfile /ASCIIHexDecode filter >> image\n"
            << photoHex() << "grestore showpage\n";
    return thePage.str();
}

}  // namespace

TEST(CMYKPages, SwatchesAndAPhotographAreCloseToGhostscriptsColourManagement) {
    MV_REQUIRE_ORACLES(kGhostscript);
    mvtest::TempDir theFolder;
    const fs::path theProgram = theFolder / "cmyk.ps";
    mvtest::WriteFileBytes(theProgram, pageProgram());
    const std::string theSize = std::to_string(kPageWidth) + "x" + std::to_string(kPageHeight);
    const auto theOurs = mvtest::RunProgram(kPsrun, {"-r", "72", "-a", "0", "-f", "pnm", "-p", theSize, "-o",
                                                     (theFolder / "ours").string(), theProgram.string()},
                                            theFolder.path());
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
    const auto theTheirs = mvtest::RunProgram(
        kGhostscript,
        {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r72", "-dNOINTERPOLATE",
         "-dDEVICEWIDTHPOINTS=" + std::to_string(kPageWidth), "-dDEVICEHEIGHTPOINTS=" + std::to_string(kPageHeight),
         "-dFIXEDMEDIA", "-sOutputFile=" + (theFolder / "gs.ppm").string(), theProgram.string()},
        theFolder.path());
    ASSERT_EQ(theTheirs.exitCode, 0) << theTheirs.err;
    const Page theOur = readPpm(theFolder / "ours-1.ppm"), theGs = readPpm(theFolder / "gs.ppm");
    ASSERT_EQ(theOur.width, kPageWidth);
    ASSERT_EQ(theOur.height, kPageHeight);
    ASSERT_EQ(theGs.width, kPageWidth);
    ASSERT_EQ(theGs.height, kPageHeight);

    int theWorst = 0;
    for (int s = 0; s < kColumns; ++s) {
        const int x = s * kSwatch + kSwatch / 2, y = kSwatch / 2;
        for (int c = 0; c < 3; ++c) {
            const int theDifference = std::abs(theOur.at(x, y)[c] - theGs.at(x, y)[c]);
            theWorst = std::max(theWorst, theDifference);
            EXPECT_LE(theDifference, 48) << kSwatches[s] << " channel " << c << ": ours " << int(theOur.at(x, y)[c])
                                         << ", Ghostscript's " << int(theGs.at(x, y)[c]);
        }
    }
    // the photograph, at the middle of each sample
    double theSum = 0;
    int theCount = 0, thePhotoWorst = 0;
    for (int j = 0; j < kPhotoHeight; ++j) {
        for (int i = 0; i < kPhotoWidth; ++i) {
            const int x = i * kSample + kSample / 2, y = kSwatch + j * kSample + kSample / 2;
            for (int c = 0; c < 3; ++c) {
                const int theDifference = std::abs(theOur.at(x, y)[c] - theGs.at(x, y)[c]);
                theSum += theDifference;
                thePhotoWorst = std::max(thePhotoWorst, theDifference);
                ++theCount;
            }
        }
    }
    const double theMean = theSum / theCount;
    EXPECT_LE(theMean, 12) << "the photograph's mean difference";
    EXPECT_LE(thePhotoWorst, 36) << "the photograph's largest difference";
    RecordProperty("SwatchWorst", theWorst);
    RecordProperty("PhotoMean", std::to_string(theMean));
    RecordProperty("PhotoWorst", thePhotoWorst);
}
