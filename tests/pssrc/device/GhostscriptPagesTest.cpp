// Whole pages rendered by psrun (through the exported context) beside Ghostscript's at the same page
// size, for each delivery (gray, RGB, CMYK, one bit) and anti-aliasing level, at 72, 150 and 300
// dpi; the pages come from make_pages.py, scaled per resolution to pages of typical density. Aliased pages (level 0 against GraphicsAlphaBits 1, and one
// bit) may differ only along edges, within the filler's edge tolerance and 0.5% of the page;
// anti-aliased ones (levels 7 and 8 against GraphicsAlphaBits 4) keep a PSNR of 30 dB; pages that clip
// or show text differ only along edges at every level. Turned pages
// equal Ghostscript's page turned by ImageMagick, and sixteen-bit rows stay within 2 levels of the
// eight-bit ones.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pssrc/support/RasterRender.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kPsrun[] = MV_BINARY_DIR "/psrun";
// The tolerances.
constexpr double kEdgePixelsPerUnit = 1.0;
constexpr int kCornerAllowance = 12;
constexpr double kMaxDifferingShare = 0.005;
constexpr double kMinPsnr = 30.0;
// Samples further apart than this differ (colour conversions round differently by a level or two).
constexpr int kSampleTolerance = 3;

// A page as samples, 8 or 16 bits, rows top down, channels interleaved.
struct Image {
    int width = 0, height = 0, channels = 0, maxval = 255;
    std::vector<uint16_t> samples;
    int at(int x, int y, int c) const { return samples[(size_t(y) * width + x) * channels + c]; }
};

// PNG of any depth; one-bit samples come as 0 and 255.
bool readPng(const fs::path& inPath, Image& outImage) {
    FILE* theFile = std::fopen(inPath.c_str(), "rb");
    if (!theFile) return false;
    png_structp thePng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop theInfo = thePng ? png_create_info_struct(thePng) : nullptr;
    bool theRead = false;
    if (theInfo && !setjmp(png_jmpbuf(thePng))) {
        png_init_io(thePng, theFile);
        png_read_png(thePng, theInfo, PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_ALPHA, nullptr);
        outImage.width = int(png_get_image_width(thePng, theInfo));
        outImage.height = int(png_get_image_height(thePng, theInfo));
        outImage.channels = png_get_channels(thePng, theInfo);
        const int theDepth = png_get_bit_depth(thePng, theInfo);
        outImage.maxval = theDepth == 16 ? 65535 : 255;
        png_bytepp theRows = png_get_rows(thePng, theInfo);
        outImage.samples.clear();
        outImage.samples.reserve(size_t(outImage.width) * outImage.height * outImage.channels);
        for (int y = 0; y < outImage.height; ++y) {
            for (int i = 0; i < outImage.width * outImage.channels; ++i) {
                outImage.samples.push_back(theDepth == 16 ? theRows[y][2 * i] << 8 | theRows[y][2 * i + 1]
                                                          : theRows[y][i]);
            }
        }
        theRead = true;
    }
    png_destroy_read_struct(&thePng, &theInfo, nullptr);
    std::fclose(theFile);
    return theRead;
}

// PAM (P7) with 8-bit samples.
bool readPam(const fs::path& inPath, Image& outImage) {
    const std::string theBytes = mvtest::ReadFileBytes(inPath);
    const size_t theEnd = theBytes.find("ENDHDR\n");
    if (theBytes.compare(0, 3, "P7\n") != 0 || theEnd == std::string::npos) return false;
    std::istringstream theHeader(theBytes.substr(3, theEnd - 3));
    std::string theKey;
    while (theHeader >> theKey) {
        if (theKey == "WIDTH") theHeader >> outImage.width;
        else if (theKey == "HEIGHT") theHeader >> outImage.height;
        else if (theKey == "DEPTH") theHeader >> outImage.channels;
        else if (theKey == "MAXVAL") theHeader >> outImage.maxval;
        else theHeader >> theKey;
    }
    const size_t theCount = size_t(outImage.width) * outImage.height * outImage.channels;
    if (outImage.maxval != 255 || theBytes.size() - theEnd - 7 != theCount) return false;
    outImage.samples.assign(reinterpret_cast<const unsigned char*>(theBytes.data()) + theEnd + 7,
                            reinterpret_cast<const unsigned char*>(theBytes.data()) + theBytes.size());
    return true;
}

bool readImage(const fs::path& inPath, Image& outImage) {
    return inPath.extension() == ".pam" ? readPam(inPath, outImage) : readPng(inPath, outImage);
}

struct ManifestLine {
    int ours, theirs;
    bool bw;
    std::string name;
};

// A document's page size (points, "WxH" as psrun takes it) and pages.
struct Manifest {
    std::string width, height;
    std::vector<ManifestLine> lines;
};

Manifest readManifest(const fs::path& inPath) {
    Manifest theManifest;
    std::ifstream theFile(inPath);
    std::string theWord;
    if (!(theFile >> theWord >> theManifest.width >> theManifest.height) || theWord != "size") return {};
    ManifestLine l;
    int theBW = 0;
    while (theFile >> l.ours >> l.theirs >> theBW && std::getline(theFile, l.name)) {
        l.bw = theBW != 0;
        theManifest.lines.push_back(l);
    }
    return theManifest;
}

struct Delivery {
    const char* name;    // psrun's -d
    const char* device;  // Ghostscript's
    const char* extension;
};
constexpr Delivery kGray{"gray", "pnggray", ".png"};
constexpr Delivery kRGB{"rgb", "png16m", ".png"};
constexpr Delivery kCMYK{"cmyk", "pamcmyk32", ".pam"};
constexpr Delivery kMono{"mono", "pngmono", ".png"};

// The folder with the generated pages, made once for the whole program.
const fs::path& pagesFolder() {
    static mvtest::TempDir theFolder;
    static const bool theMade = [] {
        const auto theRun = mvtest::RunProgram(
            kPython, {MV_SOURCE_DIR "/tests/pssrc/device/make_pages.py", theFolder.path().string()}, theFolder.path());
        return theRun.exitCode == 0;
    }();
    EXPECT_TRUE(theMade) << "make_pages.py failed";
    return theFolder.path();
}

const Manifest& manifestOf(const std::string& inDocument) {
    static std::map<std::string, Manifest> theManifests;
    auto [theEntry, theNew] = theManifests.try_emplace(inDocument);
    if (theNew) theEntry->second = readManifest(pagesFolder() / (inDocument + ".txt"));
    return theEntry->second;
}

// Our pages: psrun with the options; page i is <prefix>-i.<extension>.
fs::path renderOurs(const std::string& inDocument, const Delivery& inDelivery, int inDpi, int inLevel,
                    const std::vector<std::string>& inMore = {}) {
    const fs::path& theFolder = pagesFolder();
    std::string theTag = std::string("ours-") + inDocument + "-" + inDelivery.name + "-" + std::to_string(inDpi) + "-" +
                         std::to_string(inLevel);
    for (const std::string& m : inMore) theTag += m;
    const Manifest& theManifest = manifestOf(inDocument);
    std::vector<std::string> theArguments = {"-r", std::to_string(inDpi), "-o", (theFolder / theTag).string(), "-d",
                                             inDelivery.name, "--cmyk-profile", "device", "-a", std::to_string(inLevel), "-p",
                                             theManifest.width + "x" + theManifest.height};
    theArguments.insert(theArguments.end(), inMore.begin(), inMore.end());
    theArguments.push_back((theFolder / (inDocument + ".ps")).string());
    const auto theRun = mvtest::RunProgram(kPsrun, theArguments, theFolder);
    EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
    return theFolder / theTag;
}

// Ghostscript's pages at our page size; page i is <prefix>-i.<extension>.
fs::path renderTheirs(const std::string& inDocument, const Delivery& inDelivery, int inDpi, int inAlphaBits) {
    const fs::path& theFolder = pagesFolder();
    const std::string theTag = "gs-" + inDocument + "-" + inDelivery.name + "-" + std::to_string(inDpi) + "-" +
                               std::to_string(inAlphaBits);
    const auto theRun = mvtest::RunProgram(
        rastertest::kGhostscript,
        {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", std::string("-sDEVICE=") + inDelivery.device,
         "-r" + std::to_string(inDpi), "-dDEVICEWIDTHPOINTS=" + manifestOf(inDocument).width,
         "-dDEVICEHEIGHTPOINTS=" + manifestOf(inDocument).height, "-dFIXEDMEDIA", "-dUseFastColor",
         "-dGraphicsAlphaBits=" + std::to_string(inAlphaBits),
         "-sOutputFile=" + (theFolder / theTag).string() + "-%d" + inDelivery.extension,
         (theFolder / (inDocument + ".ps")).string()},
        theFolder);
    EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
    return theFolder / theTag;
}

fs::path pageFile(const fs::path& inPrefix, int inPage, const char* inExtension) {
    return inPrefix.string() + "-" + std::to_string(inPage) + inExtension;
}

int sampleDistance(const Image& inA, const Image& inB, int x, int y) {
    int theMax = 0;
    for (int c = 0; c < inA.channels; ++c) theMax = std::max(theMax, std::abs(inA.at(x, y, c) - inB.at(x, y, c)));
    return theMax;
}

bool pixelsDiffer(const Image& inImage, int x0, int y0, int x1, int y1) {
    for (int c = 0; c < inImage.channels; ++c) {
        if (inImage.at(x0, y0, c) != inImage.at(x1, y1, c)) return true;
    }
    return false;
}

// Whether the pixel's 3 x 3 neighbourhood holds more than one value: it lies along an edge.
bool nearEdge(const Image& inImage, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= inImage.width || ny >= inImage.height) continue;
            for (int c = 0; c < inImage.channels; ++c) {
                if (std::abs(inImage.at(nx, ny, c) - inImage.at(x, y, c)) > kSampleTolerance) return true;
            }
        }
    }
    return false;
}

// Aliased pages: pixels that differ lie along edges (of either page), at most one per pixel of
// outline (plus a few for corners) and, with inShare, at most 0.5% of the page.
void expectAliasedMatch(const Image& inOurs, const Image& inTheirs, const std::string& inWhat, bool inShare = true) {
    int theDiffering = 0, theOffEdges = 0, theOutline = 0;
    for (int y = 0; y < inTheirs.height; ++y) {
        for (int x = 0; x < inTheirs.width; ++x) {
            if ((x + 1 < inTheirs.width && pixelsDiffer(inTheirs, x, y, x + 1, y)) ||
                (y + 1 < inTheirs.height && pixelsDiffer(inTheirs, x, y, x, y + 1))) {
                ++theOutline;
            }
            if (sampleDistance(inOurs, inTheirs, x, y) <= kSampleTolerance) continue;
            ++theDiffering;
            if (!nearEdge(inTheirs, x, y) && !nearEdge(inOurs, x, y)) ++theOffEdges;
        }
    }
    const double thePixels = double(inTheirs.width) * inTheirs.height;
    std::printf("%-60s aliased: %6d px differ (%.3f%%), %d off edges, outline %d px\n", inWhat.c_str(), theDiffering,
                100.0 * theDiffering / thePixels, theOffEdges, theOutline);
    EXPECT_EQ(theOffEdges, 0) << inWhat;
    EXPECT_LE(theDiffering, kEdgePixelsPerUnit * theOutline + kCornerAllowance) << inWhat;
    if (inShare) {
        EXPECT_LE(theDiffering, kMaxDifferingShare * thePixels) << inWhat;
    }
}

double psnr(const Image& inA, const Image& inB) {
    double theSum = 0;
    for (size_t i = 0; i < inA.samples.size(); ++i) {
        const double d = double(inA.samples[i]) - inB.samples[i];
        theSum += d * d;
    }
    if (theSum == 0) return std::numeric_limits<double>::infinity();
    return 10 * std::log10(255.0 * 255.0 * double(inA.samples.size()) / theSum);
}

bool sameShape(const Image& inA, const Image& inB) {
    return inA.width == inB.width && inA.height == inB.height && inA.channels == inB.channels &&
           inA.maxval == inB.maxval;
}

// Compares every page of the manifest (the black and white ones only for one bit).
void comparePages(const std::string& inDocument, const Delivery& inDelivery, int inDpi, int inLevel,
                  const fs::path& inOurs, const fs::path& inTheirs) {
    const Manifest& theManifest = manifestOf(inDocument);
    ASSERT_FALSE(theManifest.lines.empty());
    const bool theOneBit = &inDelivery == &kMono;
    for (const ManifestLine& l : theManifest.lines) {
        if (theOneBit && !l.bw) continue;
        const std::string theWhat = std::string(inDelivery.name) + " " + std::to_string(inDpi) + " dpi level " +
                                    std::to_string(inLevel) + ": " + l.name;
        SCOPED_TRACE(theWhat);
        Image theOurs, theTheirs;
        ASSERT_TRUE(readImage(pageFile(inOurs, l.ours, inDelivery.extension), theOurs));
        ASSERT_TRUE(readImage(pageFile(inTheirs, l.theirs, inDelivery.extension), theTheirs));
        ASSERT_TRUE(sameShape(theOurs, theTheirs)) << theOurs.width << "x" << theOurs.height << " against "
                                                   << theTheirs.width << "x" << theTheirs.height;
        // Clip edges are whole pixels at every level (the clip is a region of pixels, as the filler
        // takes a pixel in or out), where Ghostscript smooths them: smoothed pages that clip differ
        // along edges alone, every smoothed edge pixel counting. Each renderer fits glyph outlines to
        // its pixels its own way: text differs along its edges alone too, wherever it stands.
        const bool theEdgesAlone = l.name.find("clips") != std::string::npos || l.name.find("text") != std::string::npos;
        if (inLevel == 0 || theEdgesAlone) {
            expectAliasedMatch(theOurs, theTheirs, theWhat, inLevel == 0 && !theEdgesAlone);
        } else {
            const double thePsnr = psnr(theOurs, theTheirs);
            std::printf("%-60s PSNR %5.1f dB\n", theWhat.c_str(), thePsnr);
            EXPECT_GE(thePsnr, kMinPsnr);
        }
    }
}

// Every delivery at the levels on the document ("pages" or "handful") at one resolution; one bit
// with level 0.
void compareAt(const std::string& inPages, int inDpi, std::initializer_list<int> inLevels) {
    MV_REQUIRE_ORACLES(rastertest::kGhostscript, kPython);
    const std::string theDocument = inPages + "-" + std::to_string(inDpi);
    for (const Delivery* d : {&kGray, &kRGB, &kCMYK}) {
        for (const int theLevel : inLevels) {
            comparePages(theDocument, *d, inDpi, theLevel, renderOurs(theDocument, *d, inDpi, theLevel),
                         renderTheirs(theDocument, *d, inDpi, theLevel == 0 ? 1 : 4));
        }
    }
    if (std::find(inLevels.begin(), inLevels.end(), 0) != inLevels.end()) {
        comparePages(theDocument, kMono, inDpi, 0, renderOurs(theDocument, kMono, inDpi, 0),
                     renderTheirs(theDocument, kMono, inDpi, 1));
    }
}

// Every page at 72 dpi; a handful supersampled, and at the higher resolutions.
TEST(GhostscriptPages, EveryPageAt72Dpi) { compareAt("pages", 72, {0, 7}); }
TEST(GhostscriptPages, AFewPagesSupersampledAt72Dpi) { compareAt("handful", 72, {8}); }
TEST(GhostscriptPages, AFewPagesAt150Dpi) { compareAt("handful", 150, {0, 7, 8}); }
TEST(GhostscriptPages, AFewPagesAt300Dpi) { compareAt("handful", 300, {0, 7, 8}); }

// Turned pages: ours turned by the set-up's orientation, Ghostscript's by ImageMagick afterwards.
TEST(GhostscriptPages, TurnedPagesEqualTheTurnedPage) {
    MV_REQUIRE_ORACLES(rastertest::kGhostscript, kPython, mvtest::kConvert);
    // A turned page moves Ghostscript's edge pixels to other sides than ours: at 150 dpi they stay
    // within the share of the page.
    const fs::path theTheirs = renderTheirs("handful-150", kRGB, 150, 1);
    for (const int theDegrees : {90, 180, 270}) {
        const fs::path theOurs = renderOurs("handful-150", kRGB, 150, 0, {"-R", std::to_string(theDegrees)});
        for (const ManifestLine& l : manifestOf("handful-150").lines) {
            const std::string theWhat = "turned " + std::to_string(theDegrees) + ": " + l.name;
            SCOPED_TRACE(theWhat);
            const fs::path theTurned = pagesFolder() / ("turned-" + std::to_string(theDegrees) + ".png");
            const auto theRun = mvtest::RunProgram(mvtest::kConvert,
                                                   {pageFile(theTheirs, l.theirs, ".png").string(), "-rotate",
                                                    std::to_string(theDegrees), "PNG24:" + theTurned.string()},
                                                   pagesFolder());
            ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
            Image a, b;
            ASSERT_TRUE(readImage(pageFile(theOurs, l.ours, ".png"), a));
            ASSERT_TRUE(readImage(theTurned, b));
            ASSERT_TRUE(sameShape(a, b)) << a.width << "x" << a.height << " against " << b.width << "x" << b.height;
            expectAliasedMatch(a, b, theWhat);
        }
    }
}

// Sixteen-bit rows are the eight-bit ones within 2 levels, for one and three components.
TEST(GhostscriptPages, SixteenBitRowsFollowTheEightBitOnes) {
    MV_REQUIRE_ORACLES(kPython);
    for (const Delivery* d : {&kGray, &kRGB}) {
        for (const int theLevel : {7, 8}) {
            // Whole pages: in bands of other heights an edge meeting a sample point within a rounding
            // error may fall otherwise (BandDeviceTest).
            const fs::path theEight = renderOurs("handful-72", *d, 72, theLevel, {"-B", "2047"});
            const fs::path theSixteen = renderOurs("handful-72", *d, 72, theLevel, {"-b", "16", "-B", "2047"});
            for (const ManifestLine& l : manifestOf("handful-72").lines) {
                SCOPED_TRACE(std::string(d->name) + " level " + std::to_string(theLevel) + ": " + l.name);
                Image a, b;
                ASSERT_TRUE(readImage(pageFile(theEight, l.ours, ".png"), a));
                ASSERT_TRUE(readImage(pageFile(theSixteen, l.ours, ".png"), b));
                ASSERT_EQ(b.maxval, 65535);
                ASSERT_EQ(a.samples.size(), b.samples.size());
                int theWorst = 0;
                for (size_t i = 0; i < a.samples.size(); ++i) {
                    theWorst = std::max(theWorst, int(std::abs(b.samples[i] / 257.0 - a.samples[i]) + 0.5));
                }
                EXPECT_LE(theWorst, 2);
            }
        }
    }
}

}  // namespace
