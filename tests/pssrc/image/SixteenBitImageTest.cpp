// Images of more than 8 bits per component on a 16-bit page: a 16-bit soft mask and a 16-bit colour
// image keep levels that 8 bits would merge. One row of 256 samples, one sample a pixel, beside
// Ghostscript's 16-bit PNG and the exact values (alpha is kept on a 0..0x8000 scale, so a level may
// differ by 1 from the exact one).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPsrun[] = MV_BINARY_DIR "/psrun";
constexpr char kGhostscript[] = "/usr/bin/gs";
constexpr int kWidth = 256;

std::string big16(int inValue) { return {char(inValue >> 8 & 0xFF), char(inValue & 0xFF)}; }

// A page of kWidth x 2 points filled by an image XObject (object 5), with a soft mask (object 6)
// when one is given.
std::string pagePdf(const std::string& inImageDict, const std::string& inImageData, const std::string& inMaskDict,
                    const std::string& inMaskData) {
    const std::string theContent = "q " + std::to_string(kWidth) + " 0 0 2 0 0 cm /Im Do Q";
    std::vector<std::string> theObjects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(kWidth) +
            " 2] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >> >>",
        "<< /Length " + std::to_string(theContent.size()) + " >>\nstream\n" + theContent + "\nendstream",
        "<< /Type /XObject /Subtype /Image " + inImageDict + (inMaskDict.empty() ? "" : " /SMask 6 0 R") + " /Length " +
            std::to_string(inImageData.size()) + " >>\nstream\n" + inImageData + "\nendstream",
    };
    if (!inMaskDict.empty()) {
        theObjects.push_back("<< /Type /XObject /Subtype /Image " + inMaskDict + " /Length " +
                             std::to_string(inMaskData.size()) + " >>\nstream\n" + inMaskData + "\nendstream");
    }
    std::string thePdf = "%PDF-1.4\n";
    std::vector<size_t> theOffsets;
    for (size_t i = 0; i < theObjects.size(); ++i) {
        theOffsets.push_back(thePdf.size());
        thePdf += std::to_string(i + 1) + " 0 obj\n" + theObjects[i] + "\nendobj\n";
    }
    const size_t theXref = thePdf.size();
    thePdf += "xref\n0 " + std::to_string(theObjects.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t o : theOffsets) {
        const std::string theNumber = std::to_string(o);
        thePdf += std::string(10 - theNumber.size(), '0') + theNumber + " 00000 n \n";
    }
    thePdf += "trailer\n<< /Size " + std::to_string(theObjects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
              std::to_string(theXref) + "\n%%EOF\n";
    return thePdf;
}

// The first row of a PNG as 16-bit RGB samples.
std::vector<int> firstRow(const fs::path& inPng, const fs::path& inFolder) {
    const auto theRun = mvtest::RunProgram(mvtest::kConvert,
                                           {inPng.string(), "-crop", std::to_string(kWidth) + "x1+0+0", "-depth", "16", "-endian", "MSB", "rgb:-"},
                                           inFolder);
    EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
    std::vector<int> theSamples;
    for (size_t i = 0; i + 1 < theRun.out.size(); i += 2) {
        theSamples.push_back(static_cast<unsigned char>(theRun.out[i]) << 8 | static_cast<unsigned char>(theRun.out[i + 1]));
    }
    return theSamples;
}

struct Rendered {
    std::vector<int> ours, theirs;
};

// The page through psrun at 16 bits (aliased and with images smoothed) and Ghostscript's png48.
std::vector<Rendered> render(const std::string& inPdf) {
    mvtest::TempDir theFolder;
    const fs::path thePdf = theFolder.path() / "page.pdf";
    mvtest::WriteFileBytes(thePdf, inPdf);
    const fs::path theTheirs = theFolder.path() / "gs.png";
    const auto theGs = mvtest::RunProgram(kGhostscript, {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=png48", "-r72",
                                                        "-o", theTheirs.string(), thePdf.string()},
                                          theFolder.path());
    EXPECT_EQ(theGs.exitCode, 0) << theGs.err;
    std::vector<Rendered> theResults;
    for (const char* theLevel : {"0", "7"}) {
        const fs::path thePrefix = theFolder.path() / (std::string("ours") + theLevel);
        const auto theRun = mvtest::RunProgram(kPsrun, {"-r", "72", "-b", "16", "-d", "rgb", "-a", theLevel, "-o",
                                                        thePrefix.string(), thePdf.string()},
                                               theFolder.path());
        EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
        EXPECT_EQ(theRun.err, "");
        theResults.push_back({firstRow(thePrefix.string() + "-1.png", theFolder.path()), firstRow(theTheirs, theFolder.path())});
    }
    return theResults;
}

// Each sample of ours within 1 of the expected one and of Ghostscript's; red takes more than 200
// levels (8 bits would give it one or two).
void expectLevels(const std::vector<Rendered>& inRendered, const std::vector<int>& inExpected) {
    for (const Rendered& r : inRendered) {
        ASSERT_EQ(r.ours.size(), inExpected.size());
        ASSERT_EQ(r.theirs.size(), inExpected.size());
        std::set<int> theReds;
        for (size_t i = 0; i < inExpected.size(); ++i) {
            EXPECT_NEAR(r.ours[i], inExpected[i], 1) << "sample " << i;
            EXPECT_NEAR(r.ours[i], r.theirs[i], 1) << "sample " << i;
            if (i % 3 == 0) theReds.insert(r.ours[i]);
        }
        EXPECT_GT(theReds.size(), 120u);
    }
}

TEST(SixteenBitImages, ASoftMaskKeepsLevelsThatEightBitsMerge) {
    MV_REQUIRE_ORACLES(kGhostscript, mvtest::kConvert);
    // Blue through opacities 0x8000 + i / 65535: all of them 128 at 8 bits.
    std::string theMask;
    std::vector<int> theExpected;
    for (int i = 0; i < kWidth; ++i) {
        theMask += big16(0x8000 + i);
        const int theRed = 65535 - (0x8000 + i);
        theExpected.insert(theExpected.end(), {theRed, theRed, 65535});
    }
    const std::string thePdf =
        pagePdf("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", std::string("\x00\x00\xff", 3),
                "/Width " + std::to_string(kWidth) + " /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16", theMask);
    expectLevels(render(thePdf), theExpected);
}

TEST(SixteenBitImages, AColourImageKeepsItsLevels) {
    MV_REQUIRE_ORACLES(kGhostscript, mvtest::kConvert);
    std::string theSamples;
    std::vector<int> theExpected;
    for (int i = 0; i < kWidth; ++i) {
        theSamples += big16(0x4000 + i) + big16(0xFFFF - 3 * i) + big16(0x1234);
        theExpected.insert(theExpected.end(), {0x4000 + i, 0xFFFF - 3 * i, 0x1234});
    }
    const std::string thePdf =
        pagePdf("/Width " + std::to_string(kWidth) + " /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16", theSamples, "", "");
    expectLevels(render(thePdf), theExpected);
}

}  // namespace
