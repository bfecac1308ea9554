// The TIFF and DNG decoders: a matrix of TIFFs made by ImageMagick and tiffcp (depths, photometrics,
// compressions, strips and tiles, planes, alpha, pages) decoded to the pixels ImageMagick reads, within
// one level; then tags, alpha rules, DNG directory choice and the error texts on bad files.
#include "ImportExport/tiff/DNGDecoder.h"
#include "ImportExport/DecoderFactory.h"
#include "ImportExport/ImageInfo.h"
#include "ImportExport/tiff/TIFFDecoder.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "pssrc/pixel/ScanAl.h"
#include "tests/ImportExport/tiff/TiffFixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

using namespace tifftest;

struct MatrixCase {
    const char* name;
    std::vector<std::string> convert;  // options between rose: and the output file
    std::vector<std::string> tiffcp = {};  // when not empty, tiffcp turns the file into the one decoded
    int page = 1;                      // "image"
    Channels channels = Channels::kRGBA;
    int tolerance = 1;                 // colour levels; alpha within 1 (rows carry it at 0..128)
};

void PrintTo(const MatrixCase& inCase, std::ostream* outStream) { *outStream << inCase.name; }

const std::vector<std::string> kStrips = {"-define", "tiff:rows-per-strip=7"};

std::vector<std::string> With(std::vector<std::string> inOptions, bool inStrips = true) {
    if (inStrips) inOptions.insert(inOptions.end(), kStrips.begin(), kStrips.end());
    return inOptions;
}

const MatrixCase kMatrix[] = {
    {"RGB8None", With({"-compress", "None"})},
    {"RGB8LZW", With({"-compress", "LZW"})},
    {"RGB8Deflate", With({"-compress", "Zip"})},
    {"RGB8PackBits", With({"-compress", "RLE"})},
    {"RGB8JPEG", With({"-compress", "JPEG", "-quality", "90"})},
    {"YCbCrJPEG", With({"-compress", "None"}), {"-c", "jpeg:90", "-r", "16"}},
    {"Gray1", With({"-monochrome"})},
    {"Gray4", With({"-colorspace", "Gray", "-depth", "4"})},
    {"Gray8", With({"-colorspace", "Gray"})},
    {"Gray12", With({"-colorspace", "Gray", "-depth", "12"})},
    {"RGB4", With({"-depth", "4"})},
    {"RGB12", With({"-depth", "12"})},
    {"Gray16LZW", With({"-colorspace", "Gray", "-depth", "16", "-compress", "LZW"})},
    {"WhiteIsZero8", With({"-colorspace", "Gray", "-define", "tiff:photometric=min-is-white"})},
    {"FaxGroup4", With({"-monochrome", "-compress", "Group4"})},
    {"FaxGroup3", With({"-monochrome", "-compress", "Fax"})},
    {"Palette8", With({"-type", "Palette"})},
    {"Palette4", With({"-colors", "16", "-depth", "4", "-type", "Palette"})},
    {"RGB16Deflate", With({"-depth", "16", "-compress", "Zip"})},
    {"RGBA8Unassociated", With({"-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel"})},
    {"RGBA8Associated", With({"-alpha", "set", "-channel", "A", "-fx", "0.25+i/w", "+channel", "-define",
                              "tiff:alpha=associated"}), {}, 1, Channels::kRGBA, 1},
    {"RGBA16", With({"-depth", "16", "-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel"})},
    {"GrayAlpha8", With({"-colorspace", "Gray", "-depth", "8", "-alpha", "set", "-channel", "A", "-fx", "i/w",
                         "+channel"})},
    {"GrayAlpha16Associated", With({"-colorspace", "Gray", "-depth", "16", "-alpha", "set", "-channel", "A", "-fx",
                                    "0.25+i/w", "+channel", "-define", "tiff:alpha=associated"})},
    {"PlanarRGB8LZW", With({}), {"-p", "separate", "-c", "lzw:2"}},
    {"PlanarRGBA16", With({"-depth", "16", "-interlace", "Plane", "-alpha", "set", "-channel", "A", "-fx", "j/h",
                           "+channel"})},
    {"TilesRGB8", With({"-define", "tiff:tile-geometry=16x16", "-compress", "Zip"}, false)},
    {"TilesPlanarGray16", With({"-colorspace", "Gray", "-depth", "16"}), {"-t", "-w", "16", "-l", "32", "-c", "lzw"}},
    {"TilesPlanarRGB8", With({}), {"-t", "-w", "32", "-l", "16", "-p", "separate"}},
    {"CMYK8", With({"-colorspace", "CMYK"}), {}, 1, Channels::kCMYK},
    {"CMYK16PackBits", With({"-colorspace", "CMYK", "-depth", "16", "-compress", "RLE"}), {}, 1, Channels::kCMYK},
    // ImageMagick writes CIELab with a D65 white point; both sides convert with that white, each with
    // its own arithmetic: saturated colours differ by up to 8 levels (5 from 16-bit samples).
    {"Lab8", With({"-colorspace", "Lab"}), {}, 1, Channels::kRGBA, 8},
    {"Lab16", With({"-colorspace", "Lab", "-depth", "16"}), {}, 1, Channels::kRGBA, 5},
    {"SecondPage", With({"(", "rose:", "-negate", ")", "-compress", "LZW"}), {}, 2},
};

class TIFFMatrixTest : public testing::TestWithParam<MatrixCase> {};

TEST_P(TIFFMatrixTest, DrawsWhatImageMagickReads) {
    MV_REQUIRE_ORACLES(mvtest::kConvert, kTiffcp);
    const MatrixCase& theCase = GetParam();
    mvtest::TempDir theDir;
    const std::string theFile = MakeTiff(theDir, theCase.convert, theCase.tiffcp);
    ASSERT_FALSE(theFile.empty());
    const Picture theExpected = ReadWithImageMagick(theDir, theFile, theCase.page, theCase.channels);
    Params theParams;
    theParams.mImage = theCase.page;
    ErrorList theErrors;
    const std::string theBytes = mvtest::ReadFileBytes(theFile);
    const Picture theDecoded = Decode(theBytes, theCase.page == 1 ? nullptr : &theParams, &theErrors, theCase.channels);
    ASSERT_EQ(theDecoded.width, theExpected.width) << theErrors.GetText();
    ASSERT_EQ(theDecoded.height, theExpected.height);
    const Difference theDifference = Compare(theDecoded, theExpected, theCase.channels);
    EXPECT_LE(theDifference.color, theCase.tolerance) << "at pixel " << theDifference.colorAt;
    EXPECT_LE(theDifference.alpha, 1) << "at pixel " << theDifference.alphaAt;
}

INSTANTIATE_TEST_SUITE_P(Generated, TIFFMatrixTest, testing::ValuesIn(kMatrix),
                         [](const auto& inInfo) { return std::string(inInfo.param.name); });

}  // namespace

namespace {

using Bytes = std::string;

// A little-endian TIFF made by hand: directories one after another from offset 8, each entry's value
// or data after all of them, and every strip after that. Entries are (tag, type, values); type 1 BYTE,
// 3 SHORT, 4 LONG, 5 RATIONAL (values in pairs), 13 IFD (sub-directory numbers, turned into offsets).
struct Entry {
    uint16_t tag, type;
    std::vector<uint32_t> values;
};
struct Directory {
    std::vector<Entry> entries;
    Bytes strip;  // one strip; StripOffsets and StripByteCounts are added
};

Bytes HandMadeTiff(std::vector<Directory> inDirectories) {
    auto thePut16 = [](Bytes& out, uint32_t v) { out.push_back(char(v & 0xFF)), out.push_back(char(v >> 8 & 0xFF)); };
    auto thePut32 = [&](Bytes& out, uint32_t v) { thePut16(out, v & 0xFFFF), thePut16(out, v >> 16); };
    auto theSize = [](uint16_t inType) { return inType == 1 ? 1u : inType == 3 ? 2u : inType == 5 ? 8u : 4u; };
    for (Directory& d : inDirectories) {
        d.entries.push_back({273, 4, {0}});
        d.entries.push_back({279, 4, {uint32_t(d.strip.size())}});
        std::sort(d.entries.begin(), d.entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    }
    std::vector<uint32_t> theIFD;
    uint32_t theAt = 8;
    for (const Directory& d : inDirectories) theIFD.push_back(theAt), theAt += 2 + 12 * uint32_t(d.entries.size()) + 4;
    Bytes theHeader = "II*";
    theHeader.push_back(0);
    thePut32(theHeader, 8);
    Bytes theDirs, theExtra;
    const uint32_t theExtraStart = theAt;
    uint32_t theDataSize = 0;
    for (const Directory& d : inDirectories)
        for (const Entry& e : d.entries) {
            const uint32_t n = e.type == 5 ? uint32_t(e.values.size() / 2) : uint32_t(e.values.size());
            if (n * theSize(e.type) > 4) theDataSize += (n * theSize(e.type) + 1) & ~1u;
        }
    uint32_t theStripAt = theExtraStart + theDataSize;
    for (size_t i = 0; i < inDirectories.size(); ++i) {
        Directory& d = inDirectories[i];
        thePut16(theDirs, uint32_t(d.entries.size()));
        for (Entry& e : d.entries) {
            if (e.tag == 273) e.values = {theStripAt};
            if (e.type == 13)
                for (uint32_t& v : e.values) v = theIFD[v];
            const uint16_t theType = e.type == 13 ? 4 : e.type;
            const uint32_t n = theType == 5 ? uint32_t(e.values.size() / 2) : uint32_t(e.values.size());
            Bytes theValue;
            for (uint32_t v : e.values)
                theType == 1 ? theValue.push_back(char(v)) : theType == 3 ? thePut16(theValue, v) : thePut32(theValue, v);
            thePut16(theDirs, e.tag), thePut16(theDirs, theType), thePut32(theDirs, n);
            if (theValue.size() <= 4) {
                theValue.resize(4, 0);
                theDirs += theValue;
            } else {
                thePut32(theDirs, theExtraStart + uint32_t(theExtra.size()));
                if (theValue.size() & 1) theValue.push_back(0);
                theExtra += theValue;
            }
        }
        theStripAt += uint32_t(d.strip.size());
        thePut32(theDirs, 0);  // sub-directories and pages alike are reached only through their tags
    }
    Bytes theFile = theHeader + theDirs + theExtra;
    for (const Directory& d : inDirectories) theFile += d.strip;
    return theFile;
}

// A gray 8-bit directory of w x h with the extra entries.
Directory Gray(uint32_t w, uint32_t h, std::vector<Entry> inExtra = {}, uint8_t inFirst = 0) {
    Directory d{{{256, 4, {w}}, {257, 4, {h}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}}, {277, 3, {1}},
                 {278, 4, {h}}},
                Bytes(size_t(w) * h, char(inFirst))};
    for (size_t i = 0; i < d.strip.size(); ++i) d.strip[i] = char(inFirst + i);
    d.entries.insert(d.entries.end(), inExtra.begin(), inExtra.end());
    return d;
}

std::unique_ptr<ImageDecoder> Open(const Bytes& inFile, ErrorList* inErrors, Params* inParams = nullptr,
                                   DecoderType inModule = DecoderType::kTIF) {
    return CreateModuleDecoderFromData(inModule, inFile.data(), int32_t(inFile.size()), "tif", 0xFFFF, inErrors,
                                       inParams);
}

TEST(TIFFDecoderTest, AssociatedAlphaIsDividedBackOut) {
    // Two RGBA pixels with associated alpha: (64, 32, 0) at alpha 128 is (128, 64, 0) at half
    // coverage; an opaque pixel keeps its colour. (The integer quotient 255 / a would leave the first
    // at 64, 32, 0.)
    Directory d{{{256, 4, {3}}, {257, 4, {1}}, {258, 3, {8, 8, 8, 8}}, {259, 3, {1}}, {262, 3, {2}}, {277, 3, {4}},
                 {278, 4, {1}}, {338, 3, {1}}},
                Bytes("\x40\x20\x00\x80\xC8\x64\x32\xFF\x00\x00\x00\x00", 12)};
    ErrorList theErrors;
    const Picture thePicture = Decode(HandMadeTiff({d}), nullptr, &theErrors);
    ASSERT_EQ(thePicture.width, 3) << theErrors.GetText();
    const std::vector<uint8_t> theExpected = {128, 64, 0, 127, 200, 100, 50, 255, 0, 0, 0, 0};
    EXPECT_EQ(thePicture.bytes, theExpected);
}

TEST(TIFFDecoderTest, TheChosenExtraSampleBecomesAlpha) {
    // Gray with two unspecified extra samples; "tiffalphachannel" = 2 takes the second as alpha.
    Directory d{{{256, 4, {1}}, {257, 4, {1}}, {258, 3, {8, 8, 8}}, {259, 3, {1}}, {262, 3, {1}}, {277, 3, {3}},
                 {278, 4, {1}}, {338, 3, {0, 0}}},
                Bytes("\x50\x00\xFF", 3)};
    Params theParams;
    theParams.mTiffAlphaChannel = 2;
    ErrorList theErrors;
    EXPECT_EQ(Decode(HandMadeTiff({d}), &theParams, &theErrors).bytes.at(3), 255);
    theParams.mTiffAlphaChannel = 1;
    EXPECT_EQ(Decode(HandMadeTiff({d}), &theParams, &theErrors).bytes.at(3), 0);
}

// Gray + alpha pictures made by hand (every pairing of a few grays and alphas in one row), straight and
// associated, 8 and 16 bits, beside ImageMagick's reading of the same file.
constexpr uint16_t kGrays16[] = {0, 5140, 5268, 32896, 60395, 65535};  // 20 x 257, 20.5 x 257, ...
constexpr uint16_t kAlphas16[] = {0, 257, 514, 19661, 19789, 32896, 58853, 59110, 65278, 65535};

enum class Extra { kOpaque, kAssociated, kStraight };

struct GrayAlphaCase {
    const char* name;
    int bits;
    Extra extra;
};

const GrayAlphaCase kGrayAlpha[] = {
    {"Straight8", 8, Extra::kStraight},   {"Associated8", 8, Extra::kAssociated}, {"Opaque8", 8, Extra::kOpaque},
    {"Straight16", 16, Extra::kStraight}, {"Associated16", 16, Extra::kAssociated}, {"Opaque16", 16, Extra::kOpaque},
};

void PrintTo(const GrayAlphaCase& inCase, std::ostream* outStream) { *outStream << inCase.name; }

constexpr uint32_t kGrayAlphaWidth = std::size(kGrays16) * std::size(kAlphas16);

// Pixel i holds gray i / alphas, alpha i % alphas (16-bit values; 8-bit files take them rounded).
Bytes GrayAlphaTiff(const GrayAlphaCase& inCase) {
    const uint32_t theMax = inCase.bits == 8 ? 255 : 65535;
    auto theSample = [&](uint32_t v) { return inCase.bits == 8 ? (v * 255 + 32767) / 65535 : v; };
    const bool theAlpha = inCase.extra != Extra::kOpaque;
    Bytes theStrip;
    auto thePut = [&](uint32_t v) {
        theStrip.push_back(char(v & 0xFF));
        if (inCase.bits == 16) theStrip.push_back(char(v >> 8));
    };
    for (uint32_t i = 0; i < kGrayAlphaWidth; ++i) {
        const uint32_t g = theSample(kGrays16[i / std::size(kAlphas16)]);
        const uint32_t a = theSample(kAlphas16[i % std::size(kAlphas16)]);
        thePut(inCase.extra == Extra::kAssociated ? (g * a + theMax / 2) / theMax : g);
        if (theAlpha) thePut(a);
    }
    const uint32_t b = uint32_t(inCase.bits);
    Directory d{{{256, 4, {kGrayAlphaWidth}}, {257, 4, {1}}, {259, 3, {1}}, {262, 3, {1}}, {278, 4, {1}},
                 {258, 3, theAlpha ? std::vector<uint32_t>{b, b} : std::vector<uint32_t>{b}},
                 {277, 3, {theAlpha ? 2u : 1u}}},
                theStrip};
    if (theAlpha) d.entries.push_back({338, 3, {inCase.extra == Extra::kAssociated ? 1u : 2u}});
    return HandMadeTiff({d});
}

class GrayAlphaTest : public testing::TestWithParam<GrayAlphaCase> {};

TEST_P(GrayAlphaTest, ReadsTheAlphaImageMagickReads) {
    // Without a colour stage the gray is the file's. Rows carry alpha at 0..128 and the canvas widens it
    // as v x 255 >> 7 (2v - 1): an odd alpha reads exactly, an even one one level below or above.
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const GrayAlphaCase& theCase = GetParam();
    mvtest::TempDir theDir;
    const Bytes theFile = GrayAlphaTiff(theCase);
    mvtest::WriteFileBytes(theDir / "gray.tif", theFile);
    const Picture theExpected = ReadWithImageMagick(theDir, (theDir / "gray.tif").string(), 1, Channels::kRGBA);
    ErrorList theErrors;
    const Picture theDecoded = Decode(theFile, nullptr, &theErrors);
    ASSERT_EQ(theDecoded.width, int32_t(kGrayAlphaWidth)) << theErrors.GetText();
    ASSERT_EQ(theDecoded.bytes.size(), theExpected.bytes.size());
    const Difference theDifference = Compare(theDecoded, theExpected, Channels::kRGBA);
    EXPECT_LE(theDifference.color, 1) << "at pixel " << theDifference.colorAt;
    EXPECT_LE(theDifference.alpha, 1) << "at pixel " << theDifference.alphaAt;
    for (size_t i = 0; i < kGrayAlphaWidth; ++i) {
        const int theAlpha = theExpected.bytes[4 * i + 3];
        if (theAlpha & 1) {
            EXPECT_EQ(theDecoded.bytes[4 * i + 3], theAlpha) << "pixel " << i;
        }
    }
    // Rows pulled from the decoder (as a subsampling stage pulls them) carry the same alpha.
    auto theDecoder = Open(theFile, &theErrors);
    ASSERT_TRUE(theDecoder);
    ScanAlClr8 theRow;
    theRow.init(ClrDef(CS_DeviceGray, 1), int32_t(kGrayAlphaWidth), RowAlloc::Yes);
    theRow.setcover(0, int32_t(kGrayAlphaWidth) - 1, 0);
    ASSERT_EQ(theDecoder->FillRowClr8(theRow), RowFlow::Continue);
    for (size_t i = 0; i < kGrayAlphaWidth; ++i)
        EXPECT_EQ(theRow.mData[i] * 255 >> 7, theDecoded.bytes[4 * i + 3]) << "pulled pixel " << i;
}

TEST_P(GrayAlphaTest, TheGrayProfileLeavesAlphaAndOpaqueGrayAlone) {
    // With parameters gray goes through its profile (gamma 2.2 to sRGB): the alpha is the one read
    // without that stage, and each gray is drawn as the opaque file of the same gray draws it.
    const GrayAlphaCase& theCase = GetParam();
    const Bytes theFile = GrayAlphaTiff(theCase);
    ErrorList theErrors;
    Params theParams;
    const Picture theRaw = Decode(theFile, nullptr, &theErrors);
    const Picture theDrawn = Decode(theFile, &theParams, &theErrors);
    const Picture theOpaque = Decode(GrayAlphaTiff({"", theCase.bits, Extra::kOpaque}), &theParams, &theErrors);
    ASSERT_EQ(theDrawn.width, int32_t(kGrayAlphaWidth)) << theErrors.GetText();
    ASSERT_EQ(theRaw.bytes.size(), theDrawn.bytes.size());
    ASSERT_EQ(theOpaque.bytes.size(), theDrawn.bytes.size());
    for (size_t i = 0; i < kGrayAlphaWidth; ++i) {
        EXPECT_EQ(theDrawn.bytes[4 * i + 3], theRaw.bytes[4 * i + 3]) << "alpha of pixel " << i;
        // Associated colour was rounded when it was premultiplied: divided back by alpha a, it is within
        // 255 / 2a of the gray, a level from half coverage up.
        const bool theAssociated = theCase.extra == Extra::kAssociated;
        if (theDrawn.bytes[4 * i + 3] < (theAssociated ? 127 : 1)) continue;
        const int theTolerance = theAssociated ? 1 : 0;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(theDrawn.bytes[4 * i + size_t(c)], theOpaque.bytes[4 * i + size_t(c)], theTolerance)
                << "pixel " << i << ", channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Generated, GrayAlphaTest, testing::ValuesIn(kGrayAlpha),
                         [](const auto& inInfo) { return std::string(inInfo.param.name); });

TEST(TIFFDecoderTest, GrayIsDrawnThroughItsProfileWhereRGBIsDrawnAsStored) {
    // Gray without a profile of its own is taken as gamma 2.2 (the "gamma" parameter) and converted to
    // sRGB, whose curve is steeper in the darks: gray 20 is light (20/255)^2.2 = 0.0037, which sRGB
    // encodes as 12; the middle moves by a level (128 is 129). RGB without a profile is sRGB already and
    // is drawn as stored.
    const uint8_t kGrays[] = {0, 10, 20, 40, 128, 200, 255};
    const uint32_t n = uint32_t(std::size(kGrays));
    Directory theGray{{{256, 4, {n}}, {257, 4, {1}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}}, {277, 3, {1}},
                       {278, 4, {1}}},
                      Bytes(reinterpret_cast<const char*>(kGrays), n)};
    Directory theRGB{{{256, 4, {n}}, {257, 4, {1}}, {258, 3, {8, 8, 8}}, {259, 3, {1}}, {262, 3, {2}}, {277, 3, {3}},
                      {278, 4, {1}}},
                     {}};
    for (uint8_t g : kGrays) theRGB.strip.append(3, char(g));
    Params theParams;
    ErrorList theErrors;
    const Picture theGrayDrawn = Decode(HandMadeTiff({theGray}), &theParams, &theErrors);
    const Picture theRGBDrawn = Decode(HandMadeTiff({theRGB}), &theParams, &theErrors);
    ASSERT_EQ(theGrayDrawn.width, int32_t(n)) << theErrors.GetText();
    ASSERT_EQ(theRGBDrawn.width, int32_t(n)) << theErrors.GetText();
    for (uint32_t i = 0; i < n; ++i) {
        const double theLinear = std::pow(kGrays[i] / 255.0, 2.2);
        const double theSRGB = theLinear <= 0.0031308 ? 12.92 * theLinear : 1.055 * std::pow(theLinear, 1 / 2.4) - 0.055;
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(theGrayDrawn.bytes[4 * i + c], theSRGB * 255, 1.0) << "gray " << int(kGrays[i]);
            EXPECT_EQ(theRGBDrawn.bytes[4 * i + c], kGrays[i]) << "RGB " << int(kGrays[i]);
        }
    }
}

TEST(TIFFDecoderTest, TagsGiveSizeResolutionAndRotation) {
    ErrorList theErrors;
    const Bytes theFile =
        HandMadeTiff({Gray(1000, 1, {{274, 3, {8}}, {282, 5, {300, 1}}, {283, 5, {150, 1}}, {296, 3, {2}}})});
    auto theDecoder = Open(theFile, &theErrors);
    ASSERT_TRUE(theDecoder) << theErrors.GetText();
    EXPECT_EQ(theDecoder->mRect, (IntRect{0, 0, 500, 1}));
    EXPECT_EQ(theDecoder->mCropRect, (IntRect{0, 0, 1000, 1}));
    EXPECT_EQ(theDecoder->IsCropped(), 1);
    EXPECT_EQ(theDecoder->mRotation, 90);
    EXPECT_EQ(theDecoder->mResX, 300.0);
    EXPECT_EQ(theDecoder->mFormat, int32_t(FileFormat::kTIFF));
    const Bytes theCentimetres = HandMadeTiff({Gray(10, 1, {{282, 5, {100, 1}}, {283, 5, {100, 1}}, {296, 3, {3}}})});
    theDecoder = Open(theCentimetres, &theErrors);
    ASSERT_TRUE(theDecoder);
    EXPECT_DOUBLE_EQ(theDecoder->mResX, 254.0);
}

// The directory with the entries' tags replaced (or added).
Directory Replace(Directory inDirectory, const std::vector<Entry>& inEntries) {
    for (const Entry& theNew : inEntries) {
        auto theOld = std::find_if(inDirectory.entries.begin(), inDirectory.entries.end(),
                                   [&](const Entry& e) { return e.tag == theNew.tag; });
        if (theOld != inDirectory.entries.end())
            *theOld = theNew;
        else
            inDirectory.entries.push_back(theNew);
    }
    return inDirectory;
}

struct BadCase {
    const char* name;
    Directory directory;
    const char* error;
};

TEST(TIFFDecoderTest, UnsupportedDirectoriesGiveTheirTexts) {
    const BadCase kCases[] = {
        {"YCbCr without JPEG", Replace(Gray(2, 2), {{262, 3, {6}}, {277, 3, {3}}, {258, 3, {8, 8, 8}}}),
         "Tiff: YCBCR Colorspace not supported"},
        {"floating point", Replace(Gray(2, 1), {{339, 3, {3}}}), "Tiff: Unsupported sample format (3)"},
        {"ICCLab without a profile", Replace(Gray(2, 1), {{262, 3, {9}}, {277, 3, {3}}, {258, 3, {8, 8, 8}}}),
         "Tiff: ICCLAB Colorspace not supported"},
        {"LogLuv without a profile", Replace(Gray(2, 1), {{262, 3, {32845}}}), "Tiff: LOGLUV Colorspace not supported"},
        // 100000 x 100000 pixels in one strip: the planes alone would need 20 GB.
        {"a strip too large",
         Replace(Gray(4, 1), {{256, 4, {100000}}, {257, 4, {100000}}, {278, 4, {100000}}, {259, 3, {5}}}),
         "Tiff: Cannot allocate stripe"},
        {"no TIFF at all", Directory{}, "Tiff: Not a valid file"},
    };
    for (const BadCase& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        ErrorList theErrors;
        const Bytes theFile = theCase.directory.entries.empty() ? Bytes("II*\0\x08\0\0\0\0\0", 10)
                                                                : HandMadeTiff({theCase.directory});
        EXPECT_TRUE(Decode(theFile, nullptr, &theErrors).bytes.empty());
        EXPECT_NE(std::string(theErrors.GetText()).find(theCase.error), std::string::npos) << theErrors.GetText();
    }
}

TEST(TIFFDecoderTest, DamagedDataIsRefusedWithAnError) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    mvtest::TempDir theDir;
    const Bytes theFile = mvtest::ReadFileBytes(MakeTiff(theDir, {"-compress", "LZW", "-define", "tiff:rows-per-strip=7"}));
    ASSERT_GT(theFile.size(), 2000u);
    ErrorList theErrors;
    const Bytes theStart = theFile.substr(0, 1500);  // the directory lies at the end: gone
    EXPECT_FALSE(Open(theStart, &theErrors));
    EXPECT_NE(std::string(theErrors.GetText()).find("Tiff: Not a valid file"), std::string::npos);
    Bytes theDamaged = theFile;
    std::fill(theDamaged.begin() + 8, theDamaged.begin() + 1500, '\xFF');  // the first strips' codes
    ErrorList theMore;
    EXPECT_TRUE(Decode(theDamaged, nullptr, &theMore).bytes.empty());
    EXPECT_TRUE(theMore.HasErrors());
}

TEST(TIFFDecoderTest, InformationReportsTheDirectory) {
    ErrorList theErrors;
    const Bytes theFile = HandMadeTiff({Gray(4, 2)});
    auto theDecoder = Open(theFile, &theErrors);
    ASSERT_TRUE(theDecoder);
    ImageInfo theInfo;
    ASSERT_EQ(theDecoder->GetInfo(&theInfo, 0), 1);
    EXPECT_EQ(theInfo.rect, (IntRect{0, 0, 4, 2}));
    EXPECT_EQ(theInfo.depth, 8);
    EXPECT_EQ(theInfo.colorSpace, 2);
    EXPECT_EQ(theDecoder->GetInfo(&theInfo, 1), 0);
}

TEST(TIFFDecoderTest, DNGChoosesTheFirstDirectoryOrASubDirectory) {
    // IFD0 (a 4 x 2 preview) at offset 8 with two sub-directories: the raw image and a 2 x 1 preview.
    const Entry theVersion{50706, 1, {1, 4, 0, 0}};
    const Bytes theFile =
        HandMadeTiff({Gray(4, 2, {theVersion, {330, 13, {1, 2}}}, 100), Gray(6, 6, {}, 0), Gray(2, 1, {}, 200)});
    Params theParams;
    ErrorList theErrors;
    for (const auto& [theImage, theFirst, theWidth] : {std::tuple{1, 100, 4}, std::tuple{2, 200, 2}}) {
        theParams.mImage = theImage;
        auto theDecoder = Open(theFile, &theErrors, &theParams, DecoderType::kDNG);
        ASSERT_TRUE(theDecoder) << theErrors.GetText();
        EXPECT_EQ(theDecoder->mFormat, int32_t(FileFormat::kDNG));
        EXPECT_EQ(theDecoder->mPageCount, 2);
        const Picture thePicture = Decode(theFile, &theParams, &theErrors, Channels::kRGBA, DecoderType::kDNG);
        ASSERT_EQ(thePicture.width, theWidth);
        EXPECT_NEAR(thePicture.bytes[0], theFirst, 2);  // through the gray profile of gamma 2.2
    }
    theParams.mImage = 3;
    EXPECT_FALSE(Open(theFile, &theErrors, &theParams, DecoderType::kDNG));
    EXPECT_NE(std::string(theErrors.GetText()).find("DNG: SubIFD Image 2 not available"), std::string::npos);
    // A plain TIFF is no DNG, silently.
    ErrorList theQuiet;
    const Bytes thePlain = HandMadeTiff({Gray(2, 1)});
    EXPECT_FALSE(Open(thePlain, &theQuiet, nullptr, DecoderType::kDNG));
    EXPECT_FALSE(theQuiet.HasErrors());
}

}  // namespace
