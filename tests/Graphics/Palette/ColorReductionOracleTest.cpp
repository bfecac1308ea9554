// A 256-colour reduction of a photo-like picture, compared with ImageMagick's on the same picture.
#include "Graphics/Palette/Ditherer.h"
#include "Graphics/Palette/Paleteer.h"

#include "tests/Graphics/Palette/PaletteTestSupport.h"
#include "tests/support/Oracles.h"
#include "tests/support/PhotoLike.h"
#include "tests/support/TestSupport.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace paltest;

namespace {


// Reduces pictures to a colour table and measures what is lost. A generated photo-like picture
// goes through ImageMagick by way of PPM files and through Reduce in memory, and each result is
// compared with the original by PSNR, not with the other. A second test needs no outside program:
// a picture of three colours must come back unchanged from the exact palette. The helpers report
// failure as an empty picture, so the tests check sizes before they compare pixels.
std::vector<Rgb> PhotoLike(int32_t inWidth, int32_t inHeight) {
    const std::vector<uint8_t> theBytes = mvtest::PhotoLikeRGB(inWidth, inHeight);
    std::vector<Rgb> thePixels(theBytes.size() / 3);
    for (size_t i = 0; i < thePixels.size(); ++i) thePixels[i] = {theBytes[3 * i], theBytes[3 * i + 1], theBytes[3 * i + 2]};
    return thePixels;
}

// Writes a binary PPM: a text header, then three bytes a pixel without row padding.
void WritePpm(const std::filesystem::path& inPath, int32_t inWidth, int32_t inHeight,
              const std::vector<Rgb>& inPixels) {
    std::string theBytes = "P6\n" + std::to_string(inWidth) + " " + std::to_string(inHeight) + "\n255\n";
    for (const Rgb& c : inPixels) theBytes += {char(c.r), char(c.g), char(c.b)};
    mvtest::WriteFileBytes(inPath, theBytes);
}

// An 8-bit binary PPM with single blanks between its header fields, as ImageMagick writes it.
std::vector<Rgb> ReadPpm(const std::filesystem::path& inPath, int32_t inWidth, int32_t inHeight) {
    std::string theBytes = mvtest::ReadFileBytes(inPath);
    std::istringstream theHeader(theBytes);
    std::string theMagic;
    int32_t w = 0, h = 0, theMax = 0;
    theHeader >> theMagic >> w >> h >> theMax;
    std::vector<Rgb> thePixels;
    if (theMagic != "P6" || w != inWidth || h != inHeight || theMax != 255) return thePixels;
    // Exactly one blank separates the header from the pixels. Skipping white space instead would
    // swallow a first sample of 10 or 32.
    size_t theStart = size_t(theHeader.tellg()) + 1;
    if (theBytes.size() < theStart + size_t(w) * size_t(h) * 3) return thePixels;
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
        const char* p = theBytes.data() + theStart + 3 * i;
        thePixels.push_back({uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2])});
    }
    return thePixels;
}

// Our reduction: the Paleteer's table and picture, filled by the Ditherer; the colours it stands for.
std::vector<Rgb> Reduce(const Dib& inSource, int32_t inType, int32_t inNumColors, Dither inDither, int32_t& outCount) {
    // The type, colour count and source have to be set before Reduce, which fills theTable and
    // prepares the 8-bit picture that the Ditherer then writes. thePaleteer stays in scope while
    // that picture's rows are read.
    Paleteer thePaleteer;
    thePaleteer.SetType(inType);
    thePaleteer.SetNumColors(inNumColors);
    thePaleteer.SetSource(inSource.handle());
    std::array<gdi::RGBQUAD, 256> theTable{};
    outCount = thePaleteer.Reduce(theTable);
    gdi::DIBSECTION theDest{};
    // GetObject gives the full structure size for a DIB section; with anything else bmBits could
    // not be relied on.
    if (outCount <= 0 || gdi::GetObject(thePaleteer.GetHBITMAP(), theDest) != int32_t(sizeof theDest)) return {};
    Ditherer theDitherer;
    theDitherer.SetPaletteType(inType);
    // The cache gives one answer to all colours of a bucket, so two close colours of an exact
    // table could merge. Exact tables are matched without it.
    UseCache theCache = inType == Kind(PaletteType::kExact) ? UseCache::No : UseCache::Yes;
    if (!theDitherer.Run(&inSource.record(), &theDest, theTable.data(), outCount, inDither, theCache)) return {};
    std::vector<Rgb> theColors;
    for (int32_t y = 0; y < inSource.height(); ++y) {  // memory rows of both pictures
        // Rows are stepped by bmWidthBytes because DIB rows are padded to 4 bytes: a 9-pixel row
        // takes 12.
        const uint8_t* theRow =
            static_cast<const uint8_t*>(theDest.dsBm.bmBits) + size_t(y) * size_t(theDest.dsBm.bmWidthBytes);
        // The table has 256 entries, so whatever index a byte holds is in range.
        for (int32_t x = 0; x < inSource.width(); ++x) theColors.push_back(ToRgb(theTable[theRow[x]]));
    }
    return theColors;
}

TEST(ColorReductionOracleTest, DitheredAdaptiveReductionIsWithinAFewDecibelsOfImageMagick) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const int32_t W = 240, H = 180;
    const std::vector<Rgb> thePhoto = PhotoLike(W, H);
    mvtest::TempDir theDir;
    WritePpm(theDir / "in.ppm", W, H, thePhoto);
    // The dither setting has to stand before -colors, since ImageMagick applies settings to the
    // operators after them.
    const mvtest::ProgramRun theRun =
        mvtest::RunProgram(mvtest::kConvert, {(theDir / "in.ppm").string(), "-dither", "FloydSteinberg", "-colors", "256",
                                              (theDir / "out.ppm").string()}, theDir.path());
    ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
    const std::vector<Rgb> theirs = ReadPpm(theDir / "out.ppm", W, H);
    // ReadPpm returns no pixels for a wrong header or a short file, so this stops the test before
    // Psnr meets pictures of different sizes.
    ASSERT_EQ(theirs.size(), thePhoto.size());

    Dib theSource = Dib::Of(W, H, thePhoto);  // top-down, as the canvas is
    int32_t theCount = 0;
    const std::vector<Rgb> ours = Reduce(theSource, Kind(PaletteType::kAdaptive), 256, Dither::Yes, theCount);
    ASSERT_EQ(ours.size(), thePhoto.size());
    // The table should be nearly full, yet its indices must fit a byte.
    EXPECT_GT(theCount, 200);
    EXPECT_LE(theCount, 256);

    const double theirPsnr = Psnr(thePhoto, theirs), ourPsnr = Psnr(thePhoto, ours);
    RecordProperty("OurPsnr", std::to_string(ourPsnr));
    RecordProperty("ImageMagickPsnr", std::to_string(theirPsnr));
    std::printf("PSNR: ours %.2f dB, ImageMagick %.2f dB\n", ourPsnr, theirPsnr);
    // The 5-bit octree and the matcher's 4-5-4-bit buckets are coarser than ImageMagick's quantiser:
    // about 3 dB less on this picture (about 2 dB of it the table, the rest the buckets).
    EXPECT_GT(ourPsnr, theirPsnr - 4.0);
    // A floor that does not depend on ImageMagick: were its result 28 dB, the check above would
    // pass anything over 24.
    EXPECT_GT(ourPsnr, 26.0);
}

TEST(ColorReductionOracleTest, ExactReductionOfAFewColoursGivesThePictureBack) {
    const std::vector<Rgb> kColors = {{12, 200, 77}, {250, 250, 0}, {3, 4, 5}};
    std::vector<Rgb> thePixels;
    // As 7 % 3 is 1, the colour moves on by one with each pixel and by one more with each row: row
    // 0 starts with colour 0, row 1 with colour 1.
    for (int i = 0; i < 9 * 6; ++i) thePixels.push_back(kColors[size_t((i * 7 + i / 9) % 3)]);
    Dib theSource = Dib::Of(9, 6, thePixels);
    // Dithering must change nothing here: each pixel has its own colour in the table, so there is
    // no error to spread.
    for (Dither theDither : {Dither::No, Dither::Yes}) {
        int32_t theCount = 0;
        EXPECT_EQ(Reduce(theSource, Kind(PaletteType::kExact), 256, theDither, theCount), thePixels);
        // 256 colours are allowed, but the count is that of the colours found.
        EXPECT_EQ(theCount, 3);
    }
}

}  // namespace
