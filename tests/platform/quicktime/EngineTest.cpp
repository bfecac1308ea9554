// The media engine through its table, as the graphics library reaches it: pictures written by
// ImageMagick and ffmpeg read back pixel for pixel, its own exports read back, movies drawn at a
// time beside ffmpeg's frame, and hostile bytes ending in errors.
#include "platform/quicktime/QTEngineLoader.h"
#include "platform/quicktime/QTErrors.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>
#include <time.h>
#include <vector>

namespace {

constexpr char kFFmpeg[] = "/usr/bin/ffmpeg";

// The engine built beside these tests.
const qt::Engine& Engine() {
    static const qt::Engine* theEngine = [] {
        mvtest::ScopedEnv theChoice("MORVELLAN_QUICKTIME", std::string(MV_BINARY_DIR) + "/libmvquicktime.so");
        platform::quicktime::UnloadEngine();
        return platform::quicktime::LoadEngine(nullptr);
    }();
    return *theEngine;
}

struct WorldFree {
    void operator()(qt::GWorldRec* inWorld) const { Engine().disposeGWorld(inWorld); }
};
using WorldPtr = std::unique_ptr<qt::GWorldRec, WorldFree>;
struct InstanceClose {
    void operator()(qt::InstanceRec* inInstance) const { Engine().closeComponent(inInstance); }
};
using InstancePtr = std::unique_ptr<qt::InstanceRec, InstanceClose>;
struct HandleFree {
    void operator()(qt::HandleRec* inHandle) const { Engine().disposeHandle(inHandle); }
};
using HandlePtr = std::unique_ptr<qt::HandleRec, HandleFree>;

WorldPtr NewWorld(int inWidth, int inHeight, int16_t inDepth = 32) {
    qt::GWorld theWorld = nullptr;
    const qt::QDRect theRect{0, 0, int16_t(inHeight), int16_t(inWidth)};
    EXPECT_EQ(0, Engine().newGWorld(&theWorld, inDepth, &theRect, nullptr, nullptr, 0));
    return WorldPtr(theWorld);
}

// The pixel (B, G, R, A) of a 32-bit world.
const uint8_t* PixelAt(qt::GWorld inWorld, int inX, int inY) {
    const qt::PixMap thePixMap = Engine().worldPixMap(inWorld);
    return static_cast<const uint8_t*>(Engine().pixBaseAddress(thePixMap)) + ptrdiff_t(inY) * Engine().pixRowBytes(thePixMap) +
           inX * 4;
}

// A handle holding a 'ptr ' record over the bytes.
HandlePtr PointerTo(const std::string& inBytes) {
    HandlePtr theHandle(Engine().newHandle(sizeof(qt::PointerRecord)));
    const qt::PointerRecord theRecord{inBytes.data(), inBytes.size()};
    std::memcpy(Engine().lockHandle(theHandle.get()), &theRecord, sizeof theRecord);
    Engine().unlockHandle(theHandle.get());
    return theHandle;
}

qt::Component FindComponent(qt::FourCC inType, const char* inSubtype) {
    const qt::ComponentDescription theWanted{inType, qt::MakeFourCC(*reinterpret_cast<const char(*)[5]>(inSubtype)), 0, 0, 0};
    return Engine().findNextComponent(nullptr, &theWanted);
}

// An importer of the subtype over the bytes.
InstancePtr ImporterFor(const char* inSubtype, const HandlePtr& inPointer) {
    InstancePtr theImporter(Engine().openComponent(FindComponent(qt::kGraphicsImporterType, inSubtype)));
    EXPECT_NE(nullptr, theImporter);
    if (theImporter) {
        EXPECT_EQ(0, Engine().importerSetDataReference(theImporter.get(), inPointer.get(), qt::kPointerDataRef));
    }
    return theImporter;
}

// The importer the engine finds for a file by its bytes, whatever its name.
InstancePtr ImporterForFile(const std::filesystem::path& inPath) {
    qt::FileRef theFile = nullptr;
    EXPECT_EQ(0, Engine().fileRefFromPath(inPath.c_str(), &theFile));
    qt::Instance theImporter = nullptr;
    EXPECT_EQ(0, Engine().importerForFile(theFile, &theImporter));
    Engine().disposeFileRef(theFile);
    return InstancePtr(theImporter);
}

// The picture drawn into a new world of its natural size.
WorldPtr DrawAll(qt::Instance inImporter) {
    qt::QDRect theBounds;
    EXPECT_EQ(0, Engine().importerNaturalBounds(inImporter, &theBounds));
    WorldPtr theWorld = NewWorld(theBounds.right, theBounds.bottom);
    Engine().importerSetGWorld(inImporter, theWorld.get(), nullptr);
    EXPECT_EQ(0, Engine().importerDraw(inImporter));
    return theWorld;
}

// A 24 x 16 picture of flat colour blocks (exact in every lossless format) as binary PPM.
std::string BlocksPPM() {
    std::string thePPM = "P6\n24 16\n255\n";
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            thePPM += char(x < 12 ? 200 : 30);
            thePPM += char(y < 8 ? 40 : 220);
            thePPM += char((x / 6) * 60);
        }
    return thePPM;
}

void ExpectBlocks(qt::GWorld inWorld, int inTolerance, const std::string& inWhat) {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            const uint8_t* p = PixelAt(inWorld, x, y);
            const int theWant[3] = {(x / 6) * 60, y < 8 ? 40 : 220, x < 12 ? 200 : 30};  // B, G, R
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(theWant[c], p[c], inTolerance) << inWhat << " at " << x << "," << y << " channel " << c;
        }
}

TEST(QuickTimeEngine, ReadsWhatImageMagickWrites) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    struct Case {
        const char* name;
        const char* subtype;
        const char* imageMagickType;
        int tolerance;
    };
    const Case kCases[] = {
        {"BMP", "BMPf", "bmp3:", 0}, {"GIF", "GIFf", "gif:", 0},       {"PNG", "PNGf", "png24:", 0},
        {"TIFF", "TIFF", "tiff:", 0}, {"SGI", "SGI ", "sgi:", 0},
        {"JPEG", "JPEG", "jpeg:", 12}, {"JPEG 2000", "jp2 ", "jp2:", 12}, {"Photoshop", "8BPS", "psd:", 0},
        {"PICT", "PICT", "pict:", 0},
    };
    // Targa is left to the export round trip: ImageMagick writes its rows top first while the file's
    // descriptor says bottom first, and reads them back its own way.
    mvtest::TempDir theDir;
    mvtest::WriteFileBytes(theDir / "blocks.ppm", BlocksPPM());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto thePath = theDir / "picture";
        const auto theRun = mvtest::RunProgram(mvtest::kConvert, {(theDir / "blocks.ppm").string(),
                                                                  "-quality", "95", std::string(c.imageMagickType) + thePath.string()},
                                               theDir.path());
        ASSERT_EQ(0, theRun.exitCode) << theRun.err;
        const std::string theBytes = mvtest::ReadFileBytes(thePath);
        HandlePtr thePointer = PointerTo(theBytes);
        InstancePtr theImporter = ImporterFor(c.subtype, thePointer);
        uint8_t theValid = 0;
        ASSERT_EQ(0, Engine().importerValidate(theImporter.get(), &theValid));
        ASSERT_EQ(1, theValid);
        WorldPtr theWorld = DrawAll(theImporter.get());
        ExpectBlocks(theWorld.get(), c.tolerance, c.name);
    }
}

TEST(QuickTimeEngine, ExportsReadBackThroughImporters) {
    struct Case {
        const char* subtype;
        int tolerance;
    };
    const Case kCases[] = {{"BMPf", 0}, {"PNGf", 0}, {"TIFF", 0}, {"TPIC", 0}, {"SGI ", 0}, {"JPEG", 16}, {"jp2 ", 24}};
    WorldPtr theSource = NewWorld(24, 16);
    {
        // The blocks drawn from a PPM-less source: pixels written straight into the world.
        const qt::PixMap thePixMap = Engine().worldPixMap(theSource.get());
        auto* theBase = static_cast<uint8_t*>(Engine().pixBaseAddress(thePixMap));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) {
                uint8_t* p = theBase + ptrdiff_t(y) * Engine().pixRowBytes(thePixMap) + x * 4;
                p[0] = uint8_t((x / 6) * 60), p[1] = y < 8 ? 40 : 220, p[2] = x < 12 ? 200 : 30, p[3] = 255;
            }
    }
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.subtype);
        InstancePtr theExporter(Engine().openComponent(FindComponent(qt::kGraphicsExporterType, c.subtype)));
        ASSERT_NE(nullptr, theExporter);
        HandlePtr theOutput(Engine().newHandle(0));
        ASSERT_EQ(0, Engine().exporterSetInputGWorld(theExporter.get(), theSource.get()));
        ASSERT_EQ(0, Engine().exporterSetOutputHandle(theExporter.get(), theOutput.get()));
        ASSERT_EQ(0, Engine().exporterSetDepth(theExporter.get(), 24));
        uint64_t theWritten = 0;
        ASSERT_EQ(0, Engine().exporterExport(theExporter.get(), &theWritten));
        ASSERT_EQ(int64_t(theWritten), Engine().handleSize(theOutput.get()));
        const std::string theBytes(static_cast<const char*>(Engine().lockHandle(theOutput.get())), theWritten);
        HandlePtr thePointer = PointerTo(theBytes);
        InstancePtr theImporter = ImporterFor(c.subtype, thePointer);
        WorldPtr theWorld = DrawAll(theImporter.get());
        ExpectBlocks(theWorld.get(), c.tolerance, c.subtype);
    }
}

TEST(QuickTimeEngine, EveryPageOfATIFF) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    mvtest::TempDir theDir;
    const auto theRun = mvtest::RunProgram(
        mvtest::kConvert, {"-size", "5x3", "xc:red", "-size", "7x2", "xc:lime", "-size", "4x9", "xc:blue",
                           (theDir / "pages.tif").string()},
        theDir.path());
    ASSERT_EQ(0, theRun.exitCode) << theRun.err;
    const std::string theBytes = mvtest::ReadFileBytes(theDir / "pages.tif");
    HandlePtr thePointer = PointerTo(theBytes);
    InstancePtr theImporter = ImporterFor("TIFF", thePointer);
    uint32_t theCount = 0;
    ASSERT_EQ(0, Engine().importerImageCount(theImporter.get(), &theCount));
    ASSERT_EQ(3u, theCount);
    const int kSizes[3][2] = {{5, 3}, {7, 2}, {4, 9}};
    const int kChannel[3] = {2, 1, 0};  // red, green, blue in B, G, R order
    for (uint32_t i = 1; i <= 3; ++i) {
        ASSERT_EQ(0, Engine().importerSetImageIndex(theImporter.get(), i));
        qt::QDRect theBounds;
        ASSERT_EQ(0, Engine().importerNaturalBounds(theImporter.get(), &theBounds));
        EXPECT_EQ(kSizes[i - 1][0], theBounds.right);
        EXPECT_EQ(kSizes[i - 1][1], theBounds.bottom);
        WorldPtr theWorld = DrawAll(theImporter.get());
        EXPECT_EQ(255, PixelAt(theWorld.get(), 1, 1)[kChannel[i - 1]]);
    }
    EXPECT_EQ(qt::kParamErr, Engine().importerSetImageIndex(theImporter.get(), 4));
}

// A TIFF's page count comes with its decoded picture and stays with the bytes it was read from: an importer
// that measured a page, and the next importers over the same bytes (given the pictures kept from it), refuse
// a page beyond the count; an importer over the file rewritten with fewer pages, or over another file,
// counts that file's pages.
TEST(QuickTimeEngine, ATIFFsPageCountIsOfTheBytesDecoded) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    mvtest::TempDir theDir;
    const std::filesystem::path thePath = theDir / "pages.tif", theOther = theDir / "other.tif";
    const auto Make = [&](const std::filesystem::path& inPath, std::vector<std::string> inPictures) {
        inPictures.push_back(inPath.string());
        const auto theRun = mvtest::RunProgram(mvtest::kConvert, inPictures, theDir.path());
        ASSERT_EQ(0, theRun.exitCode) << theRun.err;
    };
    const auto Expect = [&](const std::filesystem::path& inPath, uint32_t inPage, uint32_t inCount, int inWidth) {
        SCOPED_TRACE(inPath.filename().string() + " page " + std::to_string(inPage));
        InstancePtr theImporter = ImporterForFile(inPath);
        ASSERT_NE(nullptr, theImporter);
        qt::QDRect theBounds;
        ASSERT_EQ(0, Engine().importerNaturalBounds(theImporter.get(), &theBounds));  // the first page, counted
        ASSERT_EQ(0, Engine().importerSetImageIndex(theImporter.get(), inPage));
        ASSERT_EQ(0, Engine().importerNaturalBounds(theImporter.get(), &theBounds));
        EXPECT_EQ(inWidth, theBounds.right);
        for (const uint32_t theBeyond : {0u, inCount + 1, inCount + 2})
            EXPECT_EQ(qt::kParamErr, Engine().importerSetImageIndex(theImporter.get(), theBeyond)) << theBeyond;
        uint32_t theCount = 0;
        EXPECT_EQ(0, Engine().importerImageCount(theImporter.get(), &theCount));
        EXPECT_EQ(inCount, theCount);
    };
    Make(thePath, {"-size", "5x3", "xc:red", "-size", "7x2", "xc:lime", "-size", "4x9", "xc:blue"});
    Make(theOther, {"-size", "5x3", "xc:red"});
    Expect(thePath, 2, 3, 7);
    Expect(thePath, 2, 3, 7);  // from the pictures the first importer decoded
    Expect(theOther, 1, 1, 5);
    Expect(thePath, 3, 3, 4);
    // The same file rewritten with the same first page and one page fewer.
    Make(thePath, {"-size", "5x3", "xc:red", "-size", "8x2", "xc:lime"});
    Expect(thePath, 2, 2, 8);
}

// A TIFF of straight or premultiplied (associated) alpha reads straight colour, as ImageMagick reads it.
TEST(QuickTimeEngine, TIFFAlphaReadsStraight) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    mvtest::TempDir theDir;
    const std::vector<std::string> kWritten[] = {
        {"-compress", "lzw"},
        {"-define", "tiff:alpha=associated"},
        {"-depth", "16"},
        {"-define", "tiff:alpha=associated", "-depth", "16"},
    };
    for (const auto& theOptions : kWritten) {
        const std::string theName = (theDir / "alpha.tif").string();
        SCOPED_TRACE(::testing::PrintToString(theOptions));
        std::vector<std::string> theArguments = {"-size", "48x48", "xc:srgba(200,100,50,0.5)"};
        theArguments.insert(theArguments.end(), theOptions.begin(), theOptions.end());
        theArguments.push_back(theName);
        ASSERT_EQ(0, mvtest::RunProgram(mvtest::kConvert, theArguments, theDir.path()).exitCode);
        const auto theOracle = mvtest::RunProgram(
            mvtest::kConvert, {theName, "-format", "%[fx:round(255*p{10,10}.b)] %[fx:round(255*p{10,10}.g)] "
                                                   "%[fx:round(255*p{10,10}.r)] %[fx:round(255*p{10,10}.a)]", "info:"},
            theDir.path());
        ASSERT_EQ(0, theOracle.exitCode) << theOracle.err;
        int theWanted[4] = {};
        ASSERT_EQ(4, std::sscanf(theOracle.out.c_str(), "%d %d %d %d", &theWanted[0], &theWanted[1], &theWanted[2], &theWanted[3]));
        const std::string theBytes = mvtest::ReadFileBytes(theName);
        HandlePtr thePointer = PointerTo(theBytes);
        InstancePtr theImporter = ImporterFor("TIFF", thePointer);
        WorldPtr theWorld = DrawAll(theImporter.get());
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(theWanted[c], PixelAt(theWorld.get(), 10, 10)[c], 1) << "channel " << c;
    }
}

std::vector<std::string> Joined(std::vector<std::string> inFirst, const std::vector<std::string>& inThen) {
    inFirst.insert(inFirst.end(), inThen.begin(), inThen.end());
    return inFirst;
}

// ImageMagick's pixels of a file's first picture as R, G, B, A bytes, rounded from its 16 bits (its own
// 8-bit output truncates them).
std::string ImageMagickRGBA(const mvtest::TempDir& inDir, const std::string& inFile) {
    const auto theRun =
        mvtest::RunProgram(mvtest::kConvert, {inFile + "[0]", "-depth", "16", "-endian", "LSB", "rgba:-"}, inDir.path());
    EXPECT_EQ(0, theRun.exitCode) << theRun.err;
    std::string theBytes(theRun.out.size() / 2, '\0');
    for (size_t i = 0; i < theBytes.size(); ++i) {
        const uint32_t theValue = uint8_t(theRun.out[2 * i]) | uint32_t(uint8_t(theRun.out[2 * i + 1])) << 8;
        theBytes[i] = char((theValue * 255 + 32767) / 65535);
    }
    return theBytes;
}

// The largest difference of a channel between a world and R, G, B, A bytes of its size, colour left out
// where the bytes' alpha is below inOpaqueEnough (colour under little alpha is as good as unknown).
int WorstAgainst(qt::GWorld inWorld, int inWidth, int inHeight, const std::string& inRGBA, int inOpaqueEnough = 0) {
    if (inRGBA.size() != size_t(inWidth) * inHeight * 4) return 256;
    int theWorst = 0;
    for (int y = 0; y < inHeight; ++y)
        for (int x = 0; x < inWidth; ++x) {
            const uint8_t* p = PixelAt(inWorld, x, y);
            const auto* q = reinterpret_cast<const uint8_t*>(inRGBA.data()) + (size_t(y) * inWidth + x) * 4;
            theWorst = std::max(theWorst, std::abs(int(p[3]) - q[3]));
            if (q[3] >= inOpaqueEnough)
                for (int c = 0; c < 3; ++c) theWorst = std::max(theWorst, std::abs(int(p[2 - c]) - q[c]));
        }
    return theWorst;
}

// A photo-like picture of each format the engine's road is measured by, drawn as its decoder reads it: the
// lossless ones as ImageMagick reads them (a 16-bit TIFF's second page, an 8-bit TIFF of short strips, a
// 16-bit one of the other byte order and differenced samples), JPEGs as ffmpeg decodes them.
// Each is drawn at its natural size, again shifted by whole pixels into a larger world (the rows copied
// as they are: each pixel lands where the shift puts it and the pixels around are left as they were), by
// straight alpha (the same pixels, opaque), and by a second importer after a first one measured it (the
// picture kept from the first, drawn from what the worker sent).
TEST(QuickTimeEngine, PicturesDrawAsTheOraclesDecodeThem) {
    MV_REQUIRE_ORACLES(mvtest::kConvert, kFFmpeg);
    struct Case {
        const char* name;
        std::vector<std::string> made;
        uint32_t page;
        bool lossless;
    };
    const std::vector<std::string> kPhoto = {"-seed", "7", "-size", "97x61", "gradient:#204080-#e0a040", "-attenuate", "0.4",
                                             "+noise", "Gaussian"};
    const Case kCases[] = {
        {"photo.png", Joined(kPhoto, {"-depth", "8"}), 1, true},
        {"plasma.gif", {"-seed", "7", "-size", "83x47", "plasma:fractal", "-colors", "200"}, 1, true},
        {"pages.tif", Joined({"-size", "97x61", "xc:navy"}, Joined(kPhoto, {"xc:red", "-depth", "16", "-compress", "lzw"})), 2, true},
        {"strips.tif", Joined(kPhoto, {"-depth", "8", "-compress", "zip", "-define", "tiff:rows-per-strip=7"}), 1, true},
        {"msb.tif", Joined(kPhoto, {"-depth", "16", "-define", "tiff:endian=msb", "-compress", "lzw", "-define", "tiff:predictor=2"}), 1, true},
        {"photo.jpg", Joined(kPhoto, {"-quality", "90"}), 1, false},
        {"photo420.jpg", Joined(kPhoto, {"-quality", "80", "-sampling-factor", "2x2"}), 1, false},
    };
    mvtest::TempDir theDir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string thePath = (theDir / c.name).string();
        ASSERT_EQ(0, mvtest::RunProgram(mvtest::kConvert, Joined(c.made, {thePath}), theDir.path()).exitCode);
        std::string theRGBA;
        if (c.lossless) {
            // The page alone, at its 16 bits, for the oracle's first picture.
            const std::string thePage = (theDir / "page.miff").string();
            ASSERT_EQ(0, mvtest::RunProgram(mvtest::kConvert, {thePath + "[" + std::to_string(c.page - 1) + "]", thePage},
                                            theDir.path()).exitCode);
            theRGBA = ImageMagickRGBA(theDir, thePage);
        } else {
            const auto theRun = mvtest::RunProgram(kFFmpeg, {"-v", "error", "-i", thePath, "-sws_flags", "neighbor", "-f", "rawvideo", "-pix_fmt", "rgba", "-"},
                                                   theDir.path());
            ASSERT_EQ(0, theRun.exitCode) << theRun.err;
            theRGBA = theRun.out;
        }
        InstancePtr theMeasured = ImporterForFile(thePath);
        ASSERT_NE(nullptr, theMeasured);
        ASSERT_EQ(0, Engine().importerSetImageIndex(theMeasured.get(), c.page));
        qt::QDRect theBounds;
        ASSERT_EQ(0, Engine().importerNaturalBounds(theMeasured.get(), &theBounds));
        const int w = theBounds.right, h = theBounds.bottom;
        ASSERT_EQ(size_t(w) * h * 4, theRGBA.size());
        InstancePtr theImporter = ImporterForFile(thePath);
        ASSERT_EQ(0, Engine().importerSetImageIndex(theImporter.get(), c.page));
        WorldPtr theWorld = DrawAll(theImporter.get());
        EXPECT_LE(WorstAgainst(theWorld.get(), w, h, theRGBA), c.lossless ? 0 : 2);

        // Shifted by (3, 2) into a world of 0x11 bytes, in copy and straight-alpha modes.
        for (const int32_t theMode : {int32_t(qt::kModeDitherCopy), int32_t(qt::kModeStraightAlpha)}) {
            SCOPED_TRACE(theMode);
            WorldPtr theShifted = NewWorld(w + 5, h + 3);
            const qt::PixMap thePixMap = Engine().worldPixMap(theShifted.get());
            auto* theBase = static_cast<uint8_t*>(Engine().pixBaseAddress(thePixMap));
            const ptrdiff_t theRowBytes = Engine().pixRowBytes(thePixMap);
            std::memset(theBase, 0x11, size_t(theRowBytes) * (h + 3));
            qt::Matrix theShift;
            Engine().setIdentityMatrix(&theShift);
            theShift.m[2][0] = 3 << 16, theShift.m[2][1] = 2 << 16;
            Engine().importerSetGWorld(theImporter.get(), theShifted.get(), nullptr);
            ASSERT_EQ(0, Engine().importerSetMatrix(theImporter.get(), &theShift));
            ASSERT_EQ(0, Engine().importerSetGraphicsMode(theImporter.get(), theMode, nullptr));
            ASSERT_EQ(0, Engine().importerDraw(theImporter.get()));
            int theWrong = 0;
            for (int y = 0; y < h + 3; ++y)
                for (int x = 0; x < w + 5; ++x) {
                    const uint8_t* p = PixelAt(theShifted.get(), x, y);
                    const bool theInside = x >= 3 && x < w + 3 && y >= 2 && y < h + 2;
                    const uint8_t* q = theInside ? PixelAt(theWorld.get(), x - 3, y - 2) : nullptr;
                    for (int k = 0; k < 4; ++k) theWrong += p[k] != (theInside ? q[k] : 0x11);
                }
            EXPECT_EQ(0, theWrong);
            ASSERT_EQ(0, Engine().importerSetMatrix(theImporter.get(), nullptr));
        }
    }
}

// Gray pictures hold full-range values in every format the engine reads them from: black is 0 and white
// 255, as ImageMagick reads them, not video luma squeezed into 16-235 (which drew gray JPEG 2000, SGI and
// Targa with stretched contrast).
TEST(QuickTimeEngine, GrayPicturesReadAtFullRange) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    mvtest::TempDir theDir;
    // 300 levels from white to black: 16 bits that 8 cannot hold. ImageMagick reads the first row of its
    // own 16-bit SGI as black: the same levels in a PNG stand for it there.
    const std::vector<std::string> kGradient = {"-size", "8x300", "gradient:", "-colorspace", "gray"};
    const std::string theReference = (theDir / "reference.png").string();
    ASSERT_EQ(0, mvtest::RunProgram(mvtest::kConvert, Joined(kGradient, {"-depth", "16", theReference}), theDir.path()).exitCode);
    const struct {
        const char* name;
        std::vector<std::string> options;
        bool ownReading;
        int tolerance;  // JPEG's decoders round their transforms apart
    } kCases[] = {
        {"gray.png", {"-depth", "8"}, true, 0},       {"gray.png", {"-depth", "16"}, true, 0},
        {"gray.jp2", {"-depth", "8"}, true, 0},       {"gray.jp2", {"-depth", "16"}, true, 0},
        {"gray.sgi", {"-depth", "8"}, true, 0},       {"gray.sgi", {"-depth", "16"}, false, 0},
        {"gray.tga", {"-orient", "TopLeft"}, true, 0}, {"gray.tif", {"-depth", "8"}, true, 0},
        {"gray.tif", {"-depth", "16"}, true, 0},      {"gray.psd", {"-depth", "8"}, true, 0},
        {"gray.psd", {"-depth", "16"}, true, 0},      {"gray.jpg", {"-quality", "95"}, true, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name + ::testing::PrintToString(c.options));
        const std::string thePath = (theDir / c.name).string();
        std::vector<std::string> theArguments = Joined(kGradient, c.options);
        theArguments.push_back(thePath);
        const auto theRun = mvtest::RunProgram(mvtest::kConvert, theArguments, theDir.path());
        ASSERT_EQ(0, theRun.exitCode) << theRun.err;
        InstancePtr theImporter = ImporterForFile(thePath);
        ASSERT_NE(nullptr, theImporter);
        WorldPtr theWorld = DrawAll(theImporter.get());
        EXPECT_LE(WorstAgainst(theWorld.get(), 8, 300, ImageMagickRGBA(theDir, c.ownReading ? thePath : theReference)),
                  c.tolerance);
    }
}

// Gray TIFFs with alpha of 8 and 16 bits, straight or premultiplied (associated), in one plane or two, in
// strips or tiles, keep their alpha and read straight gray, as ImageMagick reads them.
TEST(QuickTimeEngine, GrayTIFFsWithAlphaKeepIt) {
    constexpr char kTiffcp[] = "/usr/bin/tiffcp";
    MV_REQUIRE_ORACLES(mvtest::kConvert, kTiffcp);
    mvtest::TempDir theDir;
    const struct {
        std::vector<std::string> options;
        // Rewritten by tiffcp with each sample in a plane of its own (of 8 bits: it copies no more), and
        // compared with ImageMagick's reading of the file before (it reads the planes as one).
        bool planes;
    } kWritten[] = {
        {{"-depth", "8"}, false},
        {{"-depth", "8", "-define", "tiff:alpha=associated"}, false},
        {{"-depth", "8", "-compress", "lzw"}, true},
        {{"-depth", "16"}, false},
        {{"-depth", "16", "-define", "tiff:alpha=associated"}, false},
        {{"-depth", "16", "-define", "tiff:tile-geometry=16x16", "-define", "tiff:alpha=associated"}, false},
    };
    for (const auto& [theOptions, thePlanes] : kWritten) {
        SCOPED_TRACE(::testing::PrintToString(theOptions) + (thePlanes ? " in planes" : ""));
        const std::string theWritten = (theDir / "gray-alpha.tif").string();
        const std::string thePath = thePlanes ? (theDir / "planes.tif").string() : theWritten;
        // Gray from white at the top to black, alpha from opaque at the left to clear.
        std::vector<std::string> theArguments = {"-size", "40x300", "gradient:", "(", "-size", "300x40", "gradient:",
                                                 "-rotate", "90", ")", "-alpha", "off", "-compose", "CopyOpacity",
                                                 "-composite", "-colorspace", "gray"};
        theArguments.insert(theArguments.end(), theOptions.begin(), theOptions.end());
        theArguments.push_back(theWritten);
        const auto theRun = mvtest::RunProgram(mvtest::kConvert, theArguments, theDir.path());
        ASSERT_EQ(0, theRun.exitCode) << theRun.err;
        if (thePlanes) {
            const auto theCopy = mvtest::RunProgram(kTiffcp, {"-p", "separate", theWritten, thePath}, theDir.path());
            ASSERT_EQ(0, theCopy.exitCode) << theCopy.err;
        }
        const std::string theBytes = mvtest::ReadFileBytes(thePath);
        HandlePtr thePointer = PointerTo(theBytes);
        InstancePtr theImporter = ImporterFor("TIFF", thePointer);
        int16_t theAnswer = 0;
        ASSERT_EQ(0, Engine().importerDrawsAllPixels(theImporter.get(), &theAnswer));
        EXPECT_EQ(qt::kDoesNotDrawAllPixels, theAnswer);
        WorldPtr theWorld = DrawAll(theImporter.get());
        // Premultiplied gray made straight again is as exact as its alpha lets it be.
        const bool theAssociated = std::find(theOptions.begin(), theOptions.end(), "tiff:alpha=associated") != theOptions.end();
        EXPECT_LE(WorstAgainst(theWorld.get(), 40, 300, ImageMagickRGBA(theDir, theWritten), theAssociated ? 32 : 0),
                  theAssociated ? 1 : 0);
    }
}

// 16-bit BMPs whose masks hold alpha (ARGB4444 and ARGB1555, with a V5 header) keep it. ImageMagick reads
// each field of the pixels but scales a field of 4 bits or 1 bit by a shift (15 reads 240, 1 reads 128):
// its values give the fields, which the engine scales to the full 0-255.
TEST(QuickTimeEngine, SixteenBitBMPsKeepTheAlphaOfTheirMasks) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    mvtest::TempDir theDir;
    const struct {
        const char* subtype;
        int bits[4];  // of R, G, B, A
    } kCases[] = {{"ARGB4444", {4, 4, 4, 4}}, {"ARGB1555", {5, 5, 5, 1}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.subtype);
        const std::string thePath = (theDir / "masked.bmp").string();
        const auto theRun = mvtest::RunProgram(
            mvtest::kConvert, {"-size", "33x20", "gradient:orange-navy", "(", "-size", "20x33", "gradient:", "-rotate", "90", ")",
                               "-alpha", "off", "-compose", "CopyOpacity", "-composite", "-define",
                               std::string("bmp:subtype=") + c.subtype, thePath},
            theDir.path());
        ASSERT_EQ(0, theRun.exitCode) << theRun.err;
        ASSERT_EQ(124u, uint8_t(mvtest::ReadFileBytes(thePath)[14])) << "a V5 header";
        std::string theExpected = ImageMagickRGBA(theDir, thePath);
        for (size_t i = 0; i < theExpected.size(); ++i) {
            const int theBits = c.bits[i % 4];
            const int theField = uint8_t(theExpected[i]) >> (8 - theBits);
            theExpected[i] = char(std::lround(theField * 255.0 / ((1 << theBits) - 1)));
        }
        InstancePtr theImporter = ImporterForFile(thePath);
        ASSERT_NE(nullptr, theImporter);
        WorldPtr theWorld = DrawAll(theImporter.get());
        EXPECT_EQ(WorstAgainst(theWorld.get(), 33, 20, theExpected), 0);
        // Rows cut short, and a width of two billion: errors, before a pixel is read past the bytes.
        const std::string theBytes = mvtest::ReadFileBytes(thePath);
        std::string theWide = theBytes;
        theWide[21] = char(0x7F);
        for (const std::string& theDamaged : {theBytes.substr(0, theBytes.size() - 7), theWide}) {
            HandlePtr thePointer = PointerTo(theDamaged);
            InstancePtr theDamagedImporter = ImporterFor("BMPf", thePointer);
            qt::QDRect theBounds;
            EXPECT_NE(0, Engine().importerNaturalBounds(theDamagedImporter.get(), &theBounds));
        }
    }
}

// A TIFF tile is decoded whole: a picture of a few pixels in one tile larger than it and than the pixel
// limit is refused before the tile is read; tiles within the limit draw.
TEST(QuickTimeEngine, ATIFFTileBeyondThePictureAndTheLimitIsRefused) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    mvtest::TempDir theDir;
    const std::string theTiledName = (theDir / "tiled.tif").string();
    ASSERT_EQ(0, mvtest::RunProgram(mvtest::kConvert, {"-size", "64x48", "xc:red", "-define", "tiff:tile-geometry=32x32", theTiledName},
                                    theDir.path()).exitCode);
    const std::string theTiled = mvtest::ReadFileBytes(theTiledName);
    // 16 x 16 pixels in one deflated tile of 4096 x 4096.
    const std::string theHugeTile =
        mvtest::ReadFileBytes(MV_SOURCE_DIR "/fuzz/corpus/TIFFDecode/tiff-tile-larger-than-picture.tif");
    const qt::OperationLimits theLimits{2000 * 2000, 0};
    Engine().setOperationLimits(&theLimits);
    {
        HandlePtr thePointer = PointerTo(theTiled);
        InstancePtr theImporter = ImporterFor("TIFF", thePointer);
        qt::QDRect theBounds{};
        EXPECT_EQ(0, Engine().importerNaturalBounds(theImporter.get(), &theBounds));
        EXPECT_EQ(64, theBounds.right);
    }
    {
        HandlePtr thePointer = PointerTo(theHugeTile);
        InstancePtr theImporter = ImporterFor("TIFF", thePointer);
        qt::QDRect theBounds{};
        EXPECT_EQ(qt::kMemFull, Engine().importerNaturalBounds(theImporter.get(), &theBounds));
    }
    Engine().setOperationLimits(nullptr);
}

// A BMP's resolution (pixels per metre) as the image description gives it: 72 dpi where 16.16 cannot hold it.
TEST(QuickTimeEngine, ABMPResolutionBeyondFixedPointReadsAsUnknown) {
    WorldPtr theSource = NewWorld(4, 2);
    InstancePtr theExporter(Engine().openComponent(FindComponent(qt::kGraphicsExporterType, "BMPf")));
    HandlePtr theOutput(Engine().newHandle(0));
    ASSERT_EQ(0, Engine().exporterSetInputGWorld(theExporter.get(), theSource.get()));
    ASSERT_EQ(0, Engine().exporterSetOutputHandle(theExporter.get(), theOutput.get()));
    uint64_t theWritten = 0;
    ASSERT_EQ(0, Engine().exporterExport(theExporter.get(), &theWritten));
    const std::string theBMP(static_cast<const char*>(Engine().lockHandle(theOutput.get())), theWritten);
    ASSERT_GE(theBMP.size(), 46u);
    const struct {
        uint32_t pixelsPerMetre;
        qt::Fixed dpi;
    } kCases[] = {{11811, qt::Fixed(299.9994 * 65536)}, {1000000, qt::Fixed(25400.0 * 65536)}, {1500000, 72 << 16}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pixelsPerMetre);
        std::string theBytes = theBMP;
        for (int i = 0; i < 4; ++i) theBytes[38 + i] = theBytes[42 + i] = char((c.pixelsPerMetre >> (8 * i)) & 0xFF);
        HandlePtr thePointer = PointerTo(theBytes);
        InstancePtr theImporter = ImporterFor("BMPf", thePointer);
        qt::Handle theDescription = nullptr;
        ASSERT_EQ(0, Engine().importerImageDescription(theImporter.get(), &theDescription));
        HandlePtr theOwned(theDescription);
        qt::ImageDescription theRecord;
        std::memcpy(&theRecord, Engine().lockHandle(theDescription), sizeof theRecord);
        EXPECT_NEAR(theRecord.hRes, c.dpi, 2);
        EXPECT_NEAR(theRecord.vRes, c.dpi, 2);
    }
}

TEST(QuickTimeEngine, HostileBytesEndInErrors) {
    std::string thePNG;
    {
        // A valid PNG written by the engine, then damaged in the ways the table names.
        WorldPtr theSource = NewWorld(8, 8);
        InstancePtr theExporter(Engine().openComponent(FindComponent(qt::kGraphicsExporterType, "PNGf")));
        HandlePtr theOutput(Engine().newHandle(0));
        Engine().exporterSetInputGWorld(theExporter.get(), theSource.get());
        Engine().exporterSetOutputHandle(theExporter.get(), theOutput.get());
        ASSERT_EQ(0, Engine().exporterExport(theExporter.get(), nullptr));
        thePNG.assign(static_cast<const char*>(Engine().lockHandle(theOutput.get())),
                      size_t(Engine().handleSize(theOutput.get())));
    }
    std::string theHuge = thePNG;
    theHuge[16] = theHuge[20] = char(0x7F);  // 2 billion pixels a side (the header's checksum no longer fits)
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case kCases[] = {
        {"empty", ""},
        {"the signature only", thePNG.substr(0, 8)},
        {"truncated in the image data", thePNG.substr(0, thePNG.size() / 2)},
        {"huge dimensions", theHuge},
        {"no picture at all", std::string(300, 'x')},
    };
    const qt::OperationLimits theLimits{4000 * 4000, 0};
    Engine().setOperationLimits(&theLimits);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        HandlePtr thePointer = PointerTo(c.bytes);
        InstancePtr theImporter = ImporterFor("PNGf", thePointer);
        uint8_t theValid = 1;
        const qt::ComponentResult theResult = Engine().importerValidate(theImporter.get(), &theValid);
        EXPECT_TRUE(theResult != 0 || theValid == 0);
        qt::QDRect theBounds;
        EXPECT_NE(0, Engine().importerNaturalBounds(theImporter.get(), &theBounds));
    }
    Engine().setOperationLimits(nullptr);
}

// A PICT's frame is held to the bounds before it is decoded; damaged pictures end in errors, through the
// importer of the bytes and through a file's importer, found by the bytes whatever the name.
TEST(QuickTimeEngine, PICTFramesAndDamageEndInErrors) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    mvtest::TempDir theDir;
    mvtest::WriteFileBytes(theDir / "blocks.ppm", BlocksPPM());
    const auto theRun = mvtest::RunProgram(
        mvtest::kConvert, {(theDir / "blocks.ppm").string(), "pict:" + (theDir / "blocks.pct").string()}, theDir.path());
    ASSERT_EQ(0, theRun.exitCode) << theRun.err;
    const std::string thePICT = mvtest::ReadFileBytes(theDir / "blocks.pct");
    ASSERT_GT(thePICT.size(), 530u);
    {
        mvtest::WriteFileBytes(theDir / "named.bin", thePICT);
        InstancePtr theImporter = ImporterForFile(theDir / "named.bin");
        ASSERT_NE(nullptr, theImporter);
        WorldPtr theWorld = DrawAll(theImporter.get());
        ExpectBlocks(theWorld.get(), 0, "PICT file");
    }
    // The frame (top, left, bottom, right) follows the 512-byte header and the 2-byte size.
    std::string theHuge = thePICT;
    theHuge.replace(514, 8, std::string("\0\0\0\0\x7F\xFF\x7F\xFF", 8));
    std::string theEmpty = thePICT;
    theEmpty.replace(514, 8, std::string(8, '\0'));
    const std::pair<const char*, std::string> kCases[] = {
        {"the header only", thePICT.substr(0, 512)},
        {"cut in its pixels", thePICT.substr(0, thePICT.size() / 2)},
        {"a frame of 32767 x 32767", theHuge},
        {"an empty frame", theEmpty},
        {"no picture after the header", std::string(512, '\0') + std::string(300, 'x')},
    };
    const qt::OperationLimits theLimits{4000 * 4000, 0};
    Engine().setOperationLimits(&theLimits);
    for (const auto& [theWhat, theBytes] : kCases) {
        SCOPED_TRACE(theWhat);
        HandlePtr thePointer = PointerTo(theBytes);
        InstancePtr theImporter = ImporterFor("PICT", thePointer);
        qt::QDRect theBounds;
        EXPECT_NE(0, Engine().importerNaturalBounds(theImporter.get(), &theBounds));
    }
    HandlePtr thePointer = PointerTo(theHuge);
    InstancePtr theImporter = ImporterFor("PICT", thePointer);
    qt::QDRect theBounds;
    EXPECT_EQ(qt::kMemFull, Engine().importerNaturalBounds(theImporter.get(), &theBounds));
    Engine().setOperationLimits(nullptr);
}

// A PICT written by tests/platform/quicktime/make_pict.py with the arguments.
std::string MakePICT(const mvtest::TempDir& inDir, const std::string& inName, std::vector<std::string> inArguments) {
    inArguments.insert(inArguments.begin(), {MV_SOURCE_DIR "/tests/platform/quicktime/make_pict.py", (inDir / inName).string()});
    const auto theRun = mvtest::RunProgram("/usr/bin/python3", inArguments, inDir.path());
    EXPECT_EQ(0, theRun.exitCode) << theRun.err;
    return mvtest::ReadFileBytes(inDir / inName);
}

// The natural bounds of the bytes through the PICT importer (the picture decoded), or its error.
qt::ComponentResult PICTBounds(const std::string& inBytes, qt::QDRect& outBounds) {
    HandlePtr thePointer = PointerTo(inBytes);
    InstancePtr theImporter = ImporterFor("PICT", thePointer);
    return Engine().importerNaturalBounds(theImporter.get(), &outBounds);
}

// Every size a PICT states is held to the pixel limit and all its opcodes' pixels to twice the limit,
// before any is decoded: a pixel map or an embedded JPEG larger than a small frame, or one repeated,
// is refused; within the bounds the picture draws as ImageMagick draws it.
TEST(QuickTimeEngine, PICTSizesAndWorkAreBoundedBeforeDecoding) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    mvtest::TempDir theDir;
    for (const char* theSize : {"80x60", "120x90"})
        ASSERT_EQ(0, mvtest::RunProgram(mvtest::kConvert, {"-size", theSize, "xc:orange", (theDir / (std::string(theSize) + ".jpg")).string()}, theDir.path())
                         .exitCode);
    ASSERT_EQ(0, mvtest::RunProgram(mvtest::kConvert, {"-size", "120x90", "xc:orange", (theDir / "120x90.png").string()}, theDir.path()).exitCode);
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        qt::ComponentResult result;
        int width;
        size_t cut = 0;  // bytes cut off the file's end
    };
    const Case kCases[] = {
        {"one pixel map", {"--size", "90", "60"}, 0, 90},
        {"the same twice", {"--size", "90", "60", "--copies", "2"}, 0, 90},
        {"the same three times", {"--size", "90", "60", "--copies", "3"}, qt::kMemFull, 0},
        {"a pixel map larger than the frame", {"--size", "120", "90", "--frame", "20", "20"}, qt::kMemFull, 0},
        {"its rows cut short", {"--size", "120", "90", "--frame", "20", "20", "--rows", "2"}, qt::kMemFull, 0},
        {"an embedded JPEG within the limit", {"--size", "80", "60", "--jpeg", (theDir / "80x60.jpg").string()}, 0, 80},
        {"an embedded JPEG larger than the frame", {"--size", "20", "20", "--jpeg", (theDir / "120x90.jpg").string()}, qt::kMemFull, 0},
        {"the same cut short", {"--size", "20", "20", "--jpeg", (theDir / "120x90.jpg").string()}, qt::kMemFull, 0, 100},
        {"an empty frame", {"--size", "90", "60", "--frame", "0", "0"}, qt::kInvalidData, 0},
        // libjpeg passes over bytes before a marker and finds the frame after them: so does the walk.
        {"an embedded JPEG within the limit behind stray bytes", {"--size", "80", "60", "--jpeg", (theDir / "80x60.jpg").string(), "--jpeg-junk", "3"}, 0, 80},
        {"an embedded JPEG larger than the frame behind stray bytes", {"--size", "20", "20", "--jpeg", (theDir / "120x90.jpg").string(), "--jpeg-junk", "3"}, qt::kMemFull, 0},
        {"embedded data that is no JPEG", {"--size", "20", "20", "--jpeg", (theDir / "120x90.png").string()}, qt::kInvalidData, 0},
        // A comment's kind is no opcode: pixel maps after a comment of the end opcode's number still count.
        {"three pixel maps after a comment of kind 0x00FF", {"--size", "90", "60", "--copies", "3", "--comment", "255"}, qt::kMemFull, 0},
        {"two pixel maps after comments", {"--size", "90", "60", "--copies", "2", "--comment", "255", "--comment", "100:abc"}, 0, 90},
    };
    const qt::OperationLimits theLimits{90 * 60, 0};
    Engine().setOperationLimits(&theLimits);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string theBytes = MakePICT(theDir, "case.pct", c.arguments);
        theBytes.resize(theBytes.size() - c.cut);
        qt::QDRect theBounds{};
        EXPECT_EQ(c.result, PICTBounds(theBytes, theBounds));
        if (c.result == 0) {
            EXPECT_EQ(c.width, theBounds.right);
        }
    }
    Engine().setOperationLimits(nullptr);
}

// Comments are read as the decoder reads them, before and after the pixels: a ShortComment's kind, a
// LongComment's data (at least 4 bytes of it when it has any, as the decoder takes them). Each picture
// draws through the engine as ImageMagick draws it.
TEST(QuickTimeEngine, PICTCommentsAreWalkedAsTheDecoderReadsThem) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    mvtest::TempDir theDir;
    const char* kComments[] = {"0", "1", "130", "131", "142", "143", "150", "151", "152", "153", "154", "155",
                               "100:hello", "150:", "150:x", "150:xy", "150:xyz", "224:abcd", "498:abcdef"};
    const qt::OperationLimits theLimits{48 * 32, 0};
    for (const char* theComment : kComments)
        for (const bool theAfter : {false, true}) {
            SCOPED_TRACE(std::string(theComment) + (theAfter ? " after the pixels" : " before the pixels"));
            std::vector<std::string> theArguments = {"--comment", theComment, "--comment", "151"};
            if (theAfter) theArguments.push_back("--comments-after");
            const std::string theBytes = MakePICT(theDir, "note.pct", theArguments);
            const auto theRun = mvtest::RunProgram(mvtest::kConvert, {(theDir / "note.pct").string(), "-depth", "8", "rgb:" + (theDir / "note.rgb").string()}, theDir.path());
            ASSERT_EQ(0, theRun.exitCode) << theRun.err;
            const std::string theWant = mvtest::ReadFileBytes(theDir / "note.rgb");
            ASSERT_EQ(48u * 32 * 3, theWant.size());
            Engine().setOperationLimits(&theLimits);
            HandlePtr thePointer = PointerTo(theBytes);
            InstancePtr theImporter = ImporterFor("PICT", thePointer);
            WorldPtr theWorld = NewWorld(48, 32);
            Engine().importerSetGWorld(theImporter.get(), theWorld.get(), nullptr);
            ASSERT_EQ(0, Engine().importerDraw(theImporter.get()));
            Engine().setOperationLimits(nullptr);
            for (int y = 0; y < 32; y += 31)
                for (int x = 0; x < 48; x += 47) {
                    const uint8_t* p = PixelAt(theWorld.get(), x, y);
                    const size_t at = (size_t(y) * 48 + x) * 3;
                    EXPECT_EQ(uint8_t(theWant[at + 2]), p[0]) << x << "," << y;
                    EXPECT_EQ(uint8_t(theWant[at + 1]), p[1]) << x << "," << y;
                    EXPECT_EQ(uint8_t(theWant[at]), p[2]) << x << "," << y;
                }
        }
}

// A PICT whose 512-byte file header holds an application's data is told by its picture header: a file of
// any name reaches the PICT importer and draws.
TEST(QuickTimeEngine, APICTFileHeaderOfDataIsNoHindrance) {
    mvtest::TempDir theDir;
    MakePICT(theDir, "named.bin", {"--header-byte", "65"});
    InstancePtr theImporter = ImporterForFile(theDir / "named.bin");
    ASSERT_NE(nullptr, theImporter);
    WorldPtr theWorld = DrawAll(theImporter.get());
    const uint8_t* p = PixelAt(theWorld.get(), 1, 1);
    EXPECT_EQ(120, p[0]);
    EXPECT_EQ(40, p[1]);
    EXPECT_EQ(200, p[2]);
}

// A decode the deadline passes ends in a time-out at the deadline, not when the coder is done.
TEST(QuickTimeEngine, PICTDecodeEndsAtTheDeadline) {
    mvtest::TempDir theDir;
    const std::string theBytes = MakePICT(theDir, "large.pct", {"--size", "1990", "1990"});
    timespec theNow{};
    clock_gettime(CLOCK_MONOTONIC, &theNow);
    const int64_t theStart = int64_t(theNow.tv_sec) * 1000 + theNow.tv_nsec / 1000000;
    const qt::OperationLimits theLimits{2000 * 2000, theStart + 100};
    Engine().setOperationLimits(&theLimits);
    qt::QDRect theBounds{};
    EXPECT_EQ(qt::kTimedOut, PICTBounds(theBytes, theBounds));
    Engine().setOperationLimits(nullptr);
}

TEST(QuickTimeEngine, FileReferences) {
    mvtest::TempDir theDir;
    mvtest::WriteFileBytes(theDir / "there.txt", "x");
    qt::FileRef theRef = nullptr;
    EXPECT_EQ(0, Engine().fileRefFromPath((theDir / "there.txt").c_str(), &theRef));
    Engine().disposeFileRef(theRef);
    // A missing file still gives a reference (an exporter writes to it); a missing folder gives none.
    ASSERT_EQ(qt::kFileNotFound, Engine().fileRefFromPath((theDir / "new.png").c_str(), &theRef));
    ASSERT_NE(nullptr, theRef);
    int16_t theVolume = -1;
    int32_t theDirectory = 0;
    qt::Str255 theName = {};
    ASSERT_EQ(0, Engine().fileRefParts(theRef, &theVolume, &theDirectory, theName));
    qt::FileRef theAgain = nullptr;
    EXPECT_EQ(qt::kFileNotFound, Engine().makeFileRef(theVolume, theDirectory, theName, &theAgain));
    char thePath[4096];
    ASSERT_EQ(0, Engine().fileRefToPath(theAgain, thePath, sizeof thePath));
    EXPECT_EQ(std::filesystem::canonical(theDir.path()) / "new.png", std::filesystem::path(thePath));
    Engine().disposeFileRef(theAgain);
    Engine().disposeFileRef(theRef);
    EXPECT_EQ(qt::kFileNotFound, Engine().fileRefFromPath((theDir / "no" / "new.png").c_str(), &theRef));
    EXPECT_EQ(nullptr, theRef);
}

TEST(QuickTimeEngine, FixedNumbersAndMatrices) {
    struct Case {
        double value;
        qt::Fixed fixed;
        int32_t whole;
    };
    const Case kCases[] = {{1.0, 0x10000, 1},       {-1.5, -0x18000, -1},  {0.5, 0x8000, 1},
                           {1e9, INT32_MAX, 32768}, {-1e9, INT32_MIN, -32768}, {72.0, 72 << 16, 72}};
    for (const Case& c : kCases) {
        EXPECT_EQ(c.fixed, Engine().floatToFixed(c.value)) << c.value;
        EXPECT_EQ(c.whole, Engine().fixedToInt(c.fixed)) << c.value;
    }
    const qt::QDRect theFrom{10, 20, 30, 60}, theTo{0, 0, 40, 80};
    qt::Matrix theMatrix, theInverse;
    Engine().rectMatrix(&theFrom, &theTo, &theMatrix);
    qt::QDRect theMapped = theFrom;
    ASSERT_TRUE(Engine().transformRect(&theMatrix, &theMapped));
    EXPECT_EQ(0, std::memcmp(&theTo, &theMapped, sizeof theTo));
    ASSERT_TRUE(Engine().invertMatrix(&theMatrix, &theInverse));
    ASSERT_TRUE(Engine().transformRect(&theInverse, &theMapped));
    EXPECT_EQ(0, std::memcmp(&theFrom, &theMapped, sizeof theFrom));
    qt::Matrix theFlat{};
    EXPECT_FALSE(Engine().invertMatrix(&theFlat, &theInverse));
}

TEST(QuickTimeEngine, ComponentsAndTheirMIMELists) {
    int theImporters = 0;
    const qt::ComponentDescription theListed{qt::kGraphicsImporterType, 0, 0, qt::kHasMIMEList, qt::kHasMIMEList};
    for (qt::Component c = Engine().findNextComponent(nullptr, &theListed); c; c = Engine().findNextComponent(c, &theListed))
        ++theImporters;
    EXPECT_EQ(10, theImporters);
    // The base exporter is left out under the mask.
    int theExporters = 0, theAll = 0;
    const qt::ComponentDescription thePlain{qt::kGraphicsExporterType, 0, 0, 0, qt::kBaseExporter};
    const qt::ComponentDescription theAny{qt::kGraphicsExporterType, 0, 0, 0, 0};
    for (qt::Component c = Engine().findNextComponent(nullptr, &thePlain); c; c = Engine().findNextComponent(c, &thePlain))
        ++theExporters;
    for (qt::Component c = Engine().findNextComponent(nullptr, &theAny); c; c = Engine().findNextComponent(c, &theAny))
        ++theAll;
    EXPECT_EQ(7, theExporters);
    EXPECT_EQ(8, theAll);

    InstancePtr theExporter(Engine().openComponent(FindComponent(qt::kGraphicsExporterType, "TIFF")));
    qt::AtomContainer theList = nullptr;
    ASSERT_EQ(0, Engine().exporterMIMEList(theExporter.get(), &theList));
    std::string theTexts;
    for (qt::Atom a = 0; Engine().nextChildAtom(theList, a, &a) == 0 && a != 0;) {
        qt::FourCC theType = 0;
        char theText[64] = {};
        Engine().atomType(theList, a, &theType);
        Engine().atomData(theList, a, theText, 63, nullptr);
        theTexts += std::string(reinterpret_cast<const char*>(&theType), 4) + "=" + theText + ";";
    }
    Engine().disposeHandle(theList);
    EXPECT_EQ(" txe=tif,tiff;emim=image/tiff;csed=TIFF;", theTexts);  // types in native (little-endian) order
    qt::FourCC theExtension = 0;
    ASSERT_EQ(0, Engine().exporterDefaultExtension(theExporter.get(), &theExtension));
    EXPECT_EQ(qt::MakeFourCC("tif "), theExtension);
}

// A two-second movie of ffmpeg's test pattern in the container, with the frame ffmpeg shows at 1.5 s.
struct TestMovie {
    std::string movie;
    std::string frame;  // binary PPM, 64 x 48
};

TestMovie MakeMovie(const mvtest::TempDir& inDir, const char* inName) {
    const auto thePath = inDir / inName;
    const auto theRun = mvtest::RunProgram(kFFmpeg, {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=2",
                                                     "-c:v", "mjpeg", "-q:v", "2", "-y", thePath.string()},
                                           inDir.path());
    EXPECT_EQ(0, theRun.exitCode) << theRun.err;
    const auto theFrame = inDir / (std::string(inName) + ".ppm");
    const auto theShot = mvtest::RunProgram(kFFmpeg, {"-v", "error", "-i", thePath.string(), "-ss", "1.5", "-frames:v", "1",
                                                      "-pix_fmt", "rgb24", "-y", theFrame.string()},
                                            inDir.path());
    EXPECT_EQ(0, theShot.exitCode) << theShot.err;
    return {mvtest::ReadFileBytes(thePath), mvtest::ReadFileBytes(theFrame)};
}

struct MovieDispose {
    void operator()(qt::MovieRec* inMovie) const { Engine().disposeMovie(inMovie); }
};
using MoviePtr = std::unique_ptr<qt::MovieRec, MovieDispose>;

// The movie of the file opened as a movie file (the file closed again): newMovieFromFile's answer.
qt::OSErr NewMovieOf(const std::filesystem::path& inPath, qt::Movie& outMovie) {
    qt::FileRef theFile = nullptr;
    EXPECT_EQ(0, Engine().fileRefFromPath(inPath.c_str(), &theFile));
    int16_t theNumber = 0;
    EXPECT_EQ(0, Engine().openMovieFile(theFile, &theNumber));
    Engine().disposeFileRef(theFile);
    outMovie = nullptr;
    const qt::OSErr theError = Engine().newMovieFromFile(&outMovie, theNumber, qt::kMovieFromFileFlags);
    Engine().closeMovieFile(theNumber);
    return theError;
}

// The movie of the file, drawing into inWorld.
MoviePtr OpenMovieInto(const std::filesystem::path& inPath, qt::GWorld inWorld) {
    qt::Movie theMovie = nullptr;
    EXPECT_EQ(0, NewMovieOf(inPath, theMovie));
    if (theMovie != nullptr) Engine().setMovieGWorld(theMovie, inWorld, nullptr);
    return MoviePtr(theMovie);
}

TEST(QuickTimeEngine, MovieFrameAtATimeMatchesFFmpeg) {
    MV_REQUIRE_ORACLES(kFFmpeg);
    mvtest::TempDir theDir;
    for (const char* theName : {"clip.mov", "clip.avi", "clip.mp4"}) {
        SCOPED_TRACE(theName);
        const TestMovie theMovie = MakeMovie(theDir, theName);
        ASSERT_GT(theMovie.frame.size(), 64u * 48 * 3);
        WorldPtr theWorld = NewWorld(64, 48);
        const MoviePtr theOpened = OpenMovieInto(theDir / theName, theWorld.get());
        ASSERT_NE(nullptr, theOpened);
        qt::Movie theMoviePtr = theOpened.get();
        qt::QDRect theBox;
        Engine().movieBox(theMoviePtr, &theBox);
        EXPECT_EQ(64, theBox.right);
        EXPECT_EQ(48, theBox.bottom);
        const int32_t theScale = Engine().movieTimeScale(theMoviePtr);
        EXPECT_NEAR(2.0, double(Engine().movieDuration(theMoviePtr)) / theScale, 0.11);
        ASSERT_GE(Engine().movieTrackCount(theMoviePtr), 1);
        Engine().setMovieTime(theMoviePtr, int32_t(1.5 * theScale));
        Engine().moviesTask(theMoviePtr, 0);
        ASSERT_EQ(0, Engine().moviesError());
        const uint8_t* theExpected = reinterpret_cast<const uint8_t*>(theMovie.frame.data()) + theMovie.frame.size() - 64 * 48 * 3;
        int theWorst = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                for (int c = 0; c < 3; ++c)
                    theWorst = std::max(theWorst, std::abs(int(PixelAt(theWorld.get(), x, y)[2 - c]) - theExpected[(y * 64 + x) * 3 + c]));
        EXPECT_LE(theWorst, 6);
    }
}

// The peak signal-to-noise ratio (dB) of a 64 x 48 world against the last 64 x 48 x 3 bytes of a PPM.
double PSNRAgainst(qt::GWorld inWorld, const std::string& inPPM) {
    if (inPPM.size() < 64u * 48 * 3) return 0;
    const auto* theExpected = reinterpret_cast<const uint8_t*>(inPPM.data()) + inPPM.size() - 64 * 48 * 3;
    double theSum = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c) {
                const int theDiff = int(PixelAt(inWorld, x, y)[2 - c]) - theExpected[(y * 64 + x) * 3 + c];
                theSum += theDiff * theDiff;
            }
    const double theMean = theSum / (64 * 48 * 3);
    return theMean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / theMean);
}

// Streams whose demuxers may land after the asked time when they seek back (MPEG program and transport
// streams, and H.264 with one key frame in four seconds): each time shows the frame ffmpeg shows when it
// decodes the stream from its start, not the next key frame.
TEST(QuickTimeEngine, MovieFramesAfterSeekingBackMatchDecodingFromTheStart) {
    MV_REQUIRE_ORACLES(kFFmpeg);
    mvtest::TempDir theDir;
    const std::vector<std::string> kSource = {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=4"};
    const std::pair<const char*, std::vector<std::string>> kMovies[] = {
        {"mpeg1.mpg", {"-c:v", "mpeg1video", "-g", "25", "-bf", "2", "-q:v", "3", "-f", "mpeg"}},
        {"mpeg2.ts", {"-c:v", "mpeg2video", "-g", "25", "-bf", "2", "-q:v", "3", "-f", "mpegts"}},
        {"h264.ts", {"-c:v", "libx264", "-g", "100", "-sc_threshold", "0", "-bf", "2", "-pix_fmt", "yuv420p", "-f", "mpegts"}},
    };
    // Frame n starts at n / 25 s: 3.3 s shows frame 82 (<name>-3.ppm below), 2.5 s frame 62 (-2), 0.5 s
    // frame 12 (-1). Asked later first, so that every time after the first seeks back.
    const std::pair<double, int> kTimes[] = {{3.3, 3}, {2.5, 2}, {0.5, 1}, {2.5, 2}};
    for (const auto& [theName, theCodec] : kMovies) {
        SCOPED_TRACE(theName);
        std::vector<std::string> theArguments = kSource;
        theArguments.insert(theArguments.end(), theCodec.begin(), theCodec.end());
        theArguments.insert(theArguments.end(), {"-y", (theDir / theName).string()});
        const auto theMade = mvtest::RunProgram(kFFmpeg, theArguments, theDir.path());
        ASSERT_EQ(0, theMade.exitCode) << theMade.err;
        // Decoded from the start, frames 12, 62 and 82 written as <name>-1.ppm, -2.ppm and -3.ppm.
        const std::string thePattern = (theDir / theName).string() + "-%d.ppm";
        const auto theFrames = mvtest::RunProgram(
            kFFmpeg, {"-v", "error", "-i", (theDir / theName).string(), "-vf", "select=eq(n\\,12)+eq(n\\,62)+eq(n\\,82)",
                      "-vsync", "passthrough", "-pix_fmt", "rgb24", "-y", thePattern},
            theDir.path());
        ASSERT_EQ(0, theFrames.exitCode) << theFrames.err;
        WorldPtr theWorld = NewWorld(64, 48);
        const MoviePtr theMovie = OpenMovieInto(theDir / theName, theWorld.get());
        ASSERT_NE(nullptr, theMovie);
        const int32_t theScale = Engine().movieTimeScale(theMovie.get());
        for (const auto& [theTime, theFile] : kTimes) {
            const std::string theExpected =
                mvtest::ReadFileBytes((theDir / theName).string() + "-" + std::to_string(theFile) + ".ppm");
            Engine().setMovieTime(theMovie.get(), int32_t(std::lround(theTime * theScale)));
            Engine().moviesTask(theMovie.get(), 0);
            ASSERT_EQ(0, Engine().moviesError());
            EXPECT_GE(PSNRAgainst(theWorld.get(), theExpected), 35.0) << "at " << theTime << " s";
        }
    }
}

TEST(QuickTimeEngine, MoviesReadOnlyTheirOwnBytes) {
    MV_REQUIRE_ORACLES(kFFmpeg);
    mvtest::TempDir theDir;
    MakeMovie(theDir, "target.mov");
    // Containers that name other files or URLs: a playlist, a concat list, an image sequence pattern.
    const std::string theTarget = (theDir / "target.mov").string();
    const std::pair<const char*, std::string> kCases[] = {
        {"playlist.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n" + theTarget + "\n#EXT-X-ENDLIST\n"},
        {"list.ffconcat", "ffconcat version 1.0\nfile '" + theTarget + "'\n"},
        {"pointer.mov", "file:" + theTarget},
        {"empty.mov", ""},
    };
    for (const auto& [theName, theText] : kCases) {
        SCOPED_TRACE(theName);
        mvtest::WriteFileBytes(theDir / theName, theText);
        qt::FileRef theFile = nullptr;
        ASSERT_EQ(0, Engine().fileRefFromPath((theDir / theName).c_str(), &theFile));
        int16_t theNumber = 0;
        ASSERT_EQ(0, Engine().openMovieFile(theFile, &theNumber));
        Engine().disposeFileRef(theFile);
        qt::Movie theMovie = nullptr;
        EXPECT_NE(0, Engine().newMovieFromFile(&theMovie, theNumber, qt::kMovieFromFileFlags));
        EXPECT_EQ(nullptr, theMovie);
        Engine().closeMovieFile(theNumber);
    }
    // A 'url ' reference reaches only the network schemes, never a file.
    const std::string theURL = "file://" + theTarget;
    HandlePtr theReference(Engine().newHandle(int64_t(theURL.size() + 1)));
    std::memcpy(Engine().lockHandle(theReference.get()), theURL.c_str(), theURL.size() + 1);
    qt::Movie theMovie = nullptr;
    EXPECT_EQ(qt::kCouldNotGetData, Engine().newMovieFromDataRef(&theMovie, qt::kMovieFromURLFlags, theReference.get(), qt::kURLDataRef));
    EXPECT_EQ(nullptr, theMovie);
}

// The movie at the path opened as a movie file and drawn: the first error, the movie closed again.
qt::OSErr OpenMovieAt(const std::filesystem::path& inPath) {
    qt::Movie theMovie = nullptr;
    qt::OSErr theError = NewMovieOf(inPath, theMovie);
    if (theMovie != nullptr) {
        WorldPtr theWorld = NewWorld(16, 16);
        Engine().setMovieGWorld(theMovie, theWorld.get(), nullptr);
        Engine().moviesTask(theMovie, 0);
        theError = Engine().moviesError();
        Engine().disposeMovie(theMovie);
    }
    return theError;
}

// The width and height fields of an MPEG-4 file's first visual sample description and track header.
void StateSize(std::string& ioMovie, uint16_t inWidth, uint16_t inHeight) {
    const size_t theEntry = ioMovie.find("avc1", ioMovie.find("stsd"));
    const size_t theHeader = ioMovie.find("tkhd");
    ASSERT_NE(std::string::npos, theEntry);
    ASSERT_NE(std::string::npos, theHeader);
    const auto thePut = [&](size_t inAt, uint32_t inValue, int inBytes) {
        for (int i = 0; i < inBytes; ++i) ioMovie[inAt + size_t(i)] = char(inValue >> (8 * (inBytes - 1 - i)));
    };
    thePut(theEntry + 28, inWidth, 2);
    thePut(theEntry + 30, inHeight, 2);
    thePut(theHeader + 80, uint32_t(inWidth) << 16, 4);
    thePut(theHeader + 84, uint32_t(inHeight) << 16, 4);
}

TEST(QuickTimeEngine, MoviesBeyondTheBoundsEndBeforeTheyDecode) {
    MV_REQUIRE_ORACLES(kFFmpeg);
    mvtest::TempDir theDir;
    const auto theMake = [&](const char* inName, std::vector<std::string> inArguments) {
        inArguments.insert(inArguments.begin(), {"-v", "error"});
        inArguments.insert(inArguments.end(), {"-y", (theDir / inName).string()});
        const auto theRun = mvtest::RunProgram(kFFmpeg, inArguments, theDir.path());
        EXPECT_EQ(0, theRun.exitCode) << inName << ": " << theRun.err;
    };
    const std::vector<std::string> kOneBlackFrame = {"-f", "lavfi", "-i", "color=black:s=640x480:d=0.04", "-frames:v", "1"};
    const std::vector<std::string> kPattern = {"-f", "lavfi", "-i", "testsrc=s=64x48:d=0.2"};
    const std::vector<std::string> kTone = {"-f", "lavfi", "-i", "sine=d=0.2"};
    const auto theWith = [](std::vector<std::string> inSource, std::initializer_list<std::string> inMore) {
        inSource.insert(inSource.end(), inMore);
        return inSource;
    };
    theMake("big.mp4", theWith(kOneBlackFrame, {"-c:v", "libx264", "-pix_fmt", "yuv420p"}));
    theMake("big.ts", {"-i", (theDir / "big.mp4").string(), "-c", "copy"});
    std::string theUnderstated = mvtest::ReadFileBytes(theDir / "big.mp4");
    StateSize(theUnderstated, 160, 120);
    mvtest::WriteFileBytes(theDir / "says-160x120.mp4", theUnderstated);
    theMake("big-png48.mov", theWith(kOneBlackFrame, {"-c:v", "png", "-pix_fmt", "rgb48be"}));
    theMake("ffv1.mov", theWith(kPattern, {"-c:v", "ffv1"}));
    theMake("huffyuv.avi", theWith(kPattern, {"-c:v", "huffyuv"}));
    theMake("jpeg2000.mov", theWith(kPattern, {"-c:v", "jpeg2000"}));
    theMake("flac.mp4", theWith(kTone, {"-c:a", "flac", "-strict", "-2"}));
    theMake("pcm.mov", theWith(kTone, {"-c:a", "pcm_s16le"}));
    theMake("small.mp4", theWith(kPattern, {"-c:v", "libx264", "-pix_fmt", "yuv420p"}));

    struct Case {
        const char* name;
        qt::OSErr error;  // 1: any error
    };
    const Case kCases[] = {
        {"big.mp4", qt::kMemFull},          // the container states the size
        {"big-png48.mov", qt::kMemFull},
        {"big.ts", 1},                      // only the stream states it
        {"says-160x120.mp4", qt::kMemFull},  // the stream's headers overrule the container
        {"ffv1.mov", qt::kCantFindHandler},  // decoders outside the allow-list
        {"huffyuv.avi", qt::kCantFindHandler},
        {"jpeg2000.mov", qt::kCantFindHandler},
        {"flac.mp4", qt::kNoVideoTrack},
        {"pcm.mov", qt::kNoVideoTrack},
        {"small.mp4", qt::kNoErr},
    };
    const qt::OperationLimits theLimits{320 * 240, 0};
    Engine().setOperationLimits(&theLimits);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const qt::OSErr theError = OpenMovieAt(theDir / c.name);
        if (c.error == 1) {
            EXPECT_NE(0, theError);
        } else {
            EXPECT_EQ(c.error, theError);
        }
    }
    // Past its deadline a movie opens to the time-out, not to a damaged file.
    const qt::OperationLimits theLate{0, 1};
    Engine().setOperationLimits(&theLate);
    EXPECT_EQ(qt::kTimedOut, OpenMovieAt(theDir / "small.mp4"));
    Engine().setOperationLimits(nullptr);
}

// Movies that state far more than they hold (tests/platform/quicktime/make_hostile_movies.py) end with
// their refusal before the demuxer or a decoder works on what they state, well within a deadline they
// once ran past by seconds and gigabytes; movies with sound, whose streams the engine passes over, long
// PCM sound, and a fragmented movie still open.
TEST(QuickTimeEngine, MoviesStatingMoreThanTheyHoldAreRefusedBeforeTheyAreRead) {
    MV_REQUIRE_ORACLES(kFFmpeg);
    mvtest::TempDir theDir;
    const auto theMade = mvtest::RunProgram(
        "/usr/bin/python3", {std::string(MV_SOURCE_DIR) + "/tests/platform/quicktime/make_hostile_movies.py", theDir.path().string()},
        theDir.path());
    ASSERT_EQ(0, theMade.exitCode) << theMade.err;
    const auto theMake = [&](const char* inName, std::vector<std::string> inArguments) {
        inArguments.insert(inArguments.begin(), {"-v", "error", "-f", "lavfi", "-i", "testsrc=s=64x48:d=1", "-f", "lavfi",
                                                 "-i", "sine=d=1"});
        inArguments.insert(inArguments.end(), {"-y", (theDir / inName).string()});
        const auto theRun = mvtest::RunProgram(kFFmpeg, inArguments, theDir.path());
        EXPECT_EQ(0, theRun.exitCode) << inName << ": " << theRun.err;
    };
    theMake("aac.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"});
    theMake("pcm.mov", {"-c:v", "mjpeg", "-c:a", "pcm_s16le"});
    theMake("flac.mp4", {"-c:v", "mjpeg", "-c:a", "flac", "-strict", "-2"});
    theMake("mp2.mpg", {"-c:v", "mpeg1video", "-c:a", "mp2", "-f", "mpeg"});
    theMake("fragments.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "frag_keyframe+empty_moov"});

    const struct {
        const char* name;
        qt::OSErr error;
    } kCases[] = {
        {"samples-80m.mp4", qt::kInvalidData},     // 80,000,000 samples of 2 KB in a 3 KB file
        {"samples-80m-x3.mp4", qt::kInvalidData},  // three such tracks
        {"tracks-1000.mp4", qt::kMemFull},         // more tracks than a movie may have
        {"h264-16000.mpg", qt::kMemFull},          // a size only the stream states, found after the probe
        {"pcm-3h.mov", qt::kNoErr},                // three hours of PCM, indexed by pieces of samples
        {"cmov.mov", qt::kNoErr},                  // a compressed header, inflated and checked
        {"cmov-80m.mov", qt::kInvalidData},        // 80,000,000 samples inside a compressed header
        {"cmov-1g.mov", qt::kInvalidData},         // a compressed header stating 1 GB from 1.5 KB
        {"cmov-100m.mov", qt::kMemFull},           // one stating 100 MB, past the 64 MB it may inflate to
        {"aac.mp4", qt::kNoErr},
        {"pcm.mov", qt::kNoErr},
        {"flac.mp4", qt::kNoErr},
        {"mp2.mpg", qt::kNoErr},
        {"fragments.mp4", qt::kNoErr},
    };
    timespec theNow;
    clock_gettime(CLOCK_MONOTONIC, &theNow);
    // Generous: a did-not-hang bound for the sanitizer build on a loaded machine.
    const qt::OperationLimits theLimits{4000 * 4000, int64_t(theNow.tv_sec) * 1000 + theNow.tv_nsec / 1000000 + 120000};
    Engine().setOperationLimits(&theLimits);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error, OpenMovieAt(theDir / c.name));
    }
    Engine().setOperationLimits(nullptr);
}

// A movie of more index entries than a small file may state (six hours of 48 kHz AAC beside one frame a
// second: some 2.2 million with its edits) holds the bytes for them, and draws the frame ffmpeg draws.
// Made cheaply: a minute of it, repeated by ffmpeg's stream copy.
TEST(QuickTimeEngine, ALongMovieIsIndexedByWhatItsFileHolds) {
    MV_REQUIRE_ORACLES(kFFmpeg);
    mvtest::TempDir theDir;
    const auto theRun = [&](std::vector<std::string> inArguments) {
        inArguments.insert(inArguments.begin(), {"-v", "error", "-y"});
        const auto theDone = mvtest::RunProgram(kFFmpeg, inArguments, theDir.path());
        EXPECT_EQ(0, theDone.exitCode) << theDone.err;
    };
    theRun({"-f", "lavfi", "-i", "testsrc=s=64x48:r=1:d=60", "-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono:d=60", "-c:v",
            "libx264", "-g", "1", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", (theDir / "minute.mp4").string()});
    theRun({"-stream_loop", "373", "-i", (theDir / "minute.mp4").string(), "-c", "copy", (theDir / "long.mp4").string()});
    // The first frame from 22000 s on, by its own time: ffmpeg decodes it from there, the engine shows it
    // half a second (half a frame) later.
    const auto theProbe = mvtest::RunProgram("/usr/bin/ffprobe", {"-v", "error", "-read_intervals", "22000%+3", "-select_streams", "v",
                                                                 "-show_entries", "packet=pts_time", "-of", "csv=p=0", (theDir / "long.mp4").string()},
                                             theDir.path());
    ASSERT_EQ(0, theProbe.exitCode) << theProbe.err;
    double theFrameTime = 0;
    for (size_t at = 0; at < theProbe.out.size() && theFrameTime < 22000;) {
        theFrameTime = std::atof(theProbe.out.c_str() + at);
        at = theProbe.out.find('\n', at);
        at = at == std::string::npos ? theProbe.out.size() : at + 1;
    }
    ASSERT_GE(theFrameTime, 22000.0);
    const double kTime = theFrameTime + 0.5;
    char theSeek[32];
    std::snprintf(theSeek, sizeof theSeek, "%.6f", theFrameTime - 0.001);
    theRun({"-ss", theSeek, "-i", (theDir / "long.mp4").string(), "-frames:v", "1", "-pix_fmt", "rgb24", (theDir / "frame.ppm").string()});
    WorldPtr theWorld = NewWorld(64, 48);
    const MoviePtr theMovie = OpenMovieInto(theDir / "long.mp4", theWorld.get());
    ASSERT_NE(nullptr, theMovie);
    const int32_t theScale = Engine().movieTimeScale(theMovie.get());
    EXPECT_NEAR(373 * 60 + 60, double(Engine().movieDuration(theMovie.get())) / theScale, 10.0);
    Engine().setMovieTime(theMovie.get(), int32_t(kTime * theScale));
    Engine().moviesTask(theMovie.get(), 0);
    ASSERT_EQ(0, Engine().moviesError());
    EXPECT_GT(PSNRAgainst(theWorld.get(), mvtest::ReadFileBytes(theDir / "frame.ppm")), 35.0);
}

qt::OSErr OpenMovieFromURL(const std::string& inURL) {
    HandlePtr theReference(Engine().newHandle(int64_t(inURL.size() + 1)));
    std::memcpy(Engine().lockHandle(theReference.get()), inURL.c_str(), inURL.size() + 1);
    qt::Movie theMovie = nullptr;
    const qt::OSErr theError = Engine().newMovieFromDataRef(&theMovie, qt::kMovieFromURLFlags, theReference.get(), qt::kURLDataRef);
    if (theMovie != nullptr) Engine().disposeMovie(theMovie);
    return theError;
}

// A movie from a URL is fetched whole and checked as a file is: one whose tables claim 80,000,000 samples
// is refused before the demuxer indexes them (it once took 15 s and 1.9 GB); a sound one (of a compressed
// header) opens.
TEST(QuickTimeEngine, AURLMovieIsCheckedAsAFileIs) {
    MV_REQUIRE_ORACLES(kFFmpeg);
    mvtest::TempDir theDir;
    const auto theMade = mvtest::RunProgram(
        "/usr/bin/python3", {std::string(MV_SOURCE_DIR) + "/tests/platform/quicktime/make_hostile_movies.py", theDir.path().string(), "samples-80m.mp4", "cmov.mov"},
        theDir.path());
    ASSERT_EQ(0, theMade.exitCode) << theMade.err;
    const mvtest::LoopbackServer theHostile(mvtest::ReadFileBytes(theDir / "samples-80m.mp4"));
    const mvtest::LoopbackServer theSound(mvtest::ReadFileBytes(theDir / "cmov.mov"));
    timespec theNow;
    clock_gettime(CLOCK_MONOTONIC, &theNow);
    const qt::OperationLimits theLimits{4000 * 4000, int64_t(theNow.tv_sec) * 1000 + theNow.tv_nsec / 1000000 + 60000};
    Engine().setOperationLimits(&theLimits);
    EXPECT_EQ(qt::kInvalidData, OpenMovieFromURL(theHostile.URL("movie.mp4")));
    EXPECT_EQ(qt::kNoErr, OpenMovieFromURL(theSound.URL("movie.mov")));
    Engine().setOperationLimits(nullptr);
}

int64_t MonotonicMs() {
    timespec theNow{};
    clock_gettime(CLOCK_MONOTONIC, &theNow);
    return int64_t(theNow.tv_sec) * 1000 + theNow.tv_nsec / 1000000;
}

// A JPEG whose one baseline scan is repeated inScans times: the decoder decodes every one.
std::string JPEGOfManyScans(const mvtest::TempDir& inDir, int inSide, int inScans) {
    const auto thePath = inDir / "scan.jpg";
    const auto theRun = mvtest::RunProgram(
        kFFmpeg, {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=" + std::to_string(inSide) + "x" + std::to_string(inSide),
                  "-frames:v", "1", "-q:v", "31", "-y", thePath.string()},
        inDir.path());
    EXPECT_EQ(0, theRun.exitCode) << theRun.err;
    const std::string theJPEG = mvtest::ReadFileBytes(thePath);
    const size_t theScan = theJPEG.find("\xFF\xDA"), theEnd = theJPEG.rfind("\xFF\xD9");
    EXPECT_NE(theScan, std::string::npos);
    EXPECT_NE(theEnd, std::string::npos);
    std::string theBytes = theJPEG.substr(0, theScan);
    for (int i = 0; i < inScans; ++i) theBytes += theJPEG.substr(theScan, theEnd - theScan);
    return theBytes + "\xFF\xD9";
}

// The processes of the engine's codec workers (a worker, and its job's process) under this one.
std::vector<pid_t> CodecWorkerProcesses() {
    std::vector<pid_t> theFound;
    for (const auto& theEntry : std::filesystem::directory_iterator("/proc")) {
        const std::string theName = theEntry.path().filename().string();
        if (theName.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string theStat = mvtest::ReadFileBytes(theEntry.path() / "stat");
        const size_t theClose = theStat.rfind(')');
        if (theClose == std::string::npos || theStat.find("(mvqtcodecs)") == std::string::npos) continue;
        if (theStat[theClose + 2] == 'Z') continue;
        theFound.push_back(pid_t(std::stoi(theName)));
    }
    return theFound;
}

// A PNG of the flat colour blocks drawn through the engine within a generous deadline.
void ExpectOrdinaryPicture(const mvtest::TempDir& inDir, const char* inWhen) {
    const std::string theBytes = mvtest::ReadFileBytes(inDir / "blocks.png");
    HandlePtr thePointer = PointerTo(theBytes);
    InstancePtr theImporter = ImporterFor("PNGf", thePointer);
    const qt::OperationLimits theLimits{4000 * 4000, MonotonicMs() + 20000};
    Engine().setOperationLimits(&theLimits);
    WorldPtr theWorld = DrawAll(theImporter.get());
    Engine().setOperationLimits(nullptr);
    ExpectBlocks(theWorld.get(), 0, inWhen);
}

// Decodes that cannot be interrupted run in the codec workers: four that outlast their deadline (pictures
// and a movie frame at once) each end at it, and an ordinary picture after them decodes as before: no
// place is held by work nobody waits for.
TEST(QuickTimeEngine, DecodesPastTheirDeadlineEndThereAndHoldNothing) {
    MV_REQUIRE_ORACLES(kFFmpeg, mvtest::kConvert);
    mvtest::TempDir theDir;
    mvtest::WriteFileBytes(theDir / "blocks.ppm", BlocksPPM());
    const auto theOrdinary = mvtest::RunProgram(
        mvtest::kConvert, {(theDir / "blocks.ppm").string(), "png24:" + (theDir / "blocks.png").string()}, theDir.path());
    ASSERT_EQ(0, theOrdinary.exitCode) << theOrdinary.err;
    ExpectOrdinaryPicture(theDir, "an ordinary PNG before them");  // the workers have started

    const std::string theSlow = JPEGOfManyScans(theDir, 512, 1500);
    mvtest::WriteFileBytes(theDir / "slow.jpg", theSlow);
    const auto theMovie = theDir / "slow.avi";
    const auto theRun = mvtest::RunProgram(
        kFFmpeg, {"-v", "error", "-f", "mjpeg", "-i", (theDir / "slow.jpg").string(), "-c:v", "copy", "-y", theMovie.string()},
        theDir.path());
    ASSERT_EQ(0, theRun.exitCode) << theRun.err;
    constexpr int64_t kDeadline = 400, kGrace = 500;
    const auto Slow = [&](int inWhich) {
        const int64_t theStart = MonotonicMs();
        const qt::OperationLimits theLimits{4000 * 4000, theStart + kDeadline};
        Engine().setOperationLimits(&theLimits);
        qt::OSErr theError = 0;
        if (inWhich == 3) {
            theError = OpenMovieAt(theMovie);
        } else {
            HandlePtr thePointer = PointerTo(theSlow);
            InstancePtr theImporter = ImporterFor("JPEG", thePointer);
            qt::QDRect theBounds{};
            theError = Engine().importerNaturalBounds(theImporter.get(), &theBounds);
            if (theError == 0) theError = Engine().importerDraw(theImporter.get());
        }
        Engine().setOperationLimits(nullptr);
        EXPECT_EQ(qt::kTimedOut, theError) << "decode " << inWhich;
        EXPECT_LE(MonotonicMs() - theStart, kDeadline + kGrace) << "decode " << inWhich;
    };
    std::vector<std::thread> theDecodes;
    for (int i = 0; i < 4; ++i) theDecodes.emplace_back(Slow, i);
    for (std::thread& theDecode : theDecodes) theDecode.join();
    ExpectOrdinaryPicture(theDir, "an ordinary PNG after them");
    // At most the bound of workers remain, each with at most its job's process.
    EXPECT_LE(CodecWorkerProcesses().size(), 16u);
}

TEST(QuickTimeEngine, ClientStartsAreCounted) {
    EXPECT_EQ(qt::kNotStarted, Engine().enterMovies());
    ASSERT_EQ(0, Engine().startClient());
    ASSERT_EQ(0, Engine().startClient());
    Engine().stopClient();
    EXPECT_EQ(0, Engine().enterMovies());  // one start is still held
    Engine().exitMovies();
    Engine().stopClient();
    EXPECT_EQ(qt::kNotStarted, Engine().enterMovies());
    int32_t theVersion = 0;
    ASSERT_EQ(0, Engine().systemQuery(qt::kVersionSelector, &theVersion));
    EXPECT_GE((theVersion >> 24) & 0xFF, 5);
    EXPECT_EQ(qt::kParamErr, Engine().systemQuery(qt::MakeFourCC("sysv"), &theVersion));
}

}  // namespace
