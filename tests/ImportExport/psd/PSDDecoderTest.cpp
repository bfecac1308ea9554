// The PSD decoder against ImageMagick: documents it writes (RGB, RGBA, gray, CMYK, 16 bits, layers) and
// public test documents (Lab, RGBA, 16-bit gray, layers) draw like "convert x.psd[n]", within one
// level; then the resource texts, the layer rules and damaged documents.
#include "Graphics/Color/ICCResources.h"
#include "ImportExport/DecoderFactory.h"
#include "ImportExport/ImageDecoder.h"
#include "ImportExport/ImageInfo.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "tests/ImportExport/tiff/TiffFixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

using namespace tifftest;

const std::filesystem::path kCorpus = std::filesystem::path(MV_SOURCE_DIR) / "tests/ImportExport/psd";

// Pages count from 1: page 1 is the composite and the layers follow from page 2. An oraclePage of
// 0 stands for "same as page".
struct PSDCase {
    const char* name;
    std::vector<std::string> convert;  // how ImageMagick makes the document from rose:; empty: the corpus file
    int page = 1;
    int tolerance = 1;
    int oraclePage = 0;  // the picture ImageMagick reads for comparison, when not the same page
};

// GoogleTest calls this to show a failing case by its name; without it the struct would be printed
// as bytes.
void PrintTo(const PSDCase& inCase, std::ostream* outStream) { *outStream << inCase.name; }

// A name containing ".psd" selects a corpus file; an empty convert list alone does not, as "RGB"
// shows, which is the plain rose. In the layer cases the first rose serves as the composite, its
// negated copy becomes page 2 and its flipped copy page 3.
const PSDCase kCases[] = {
    {"RGB", {}},
    // ImageMagick misreads the composite of its own documents with alpha (its first layer holds the
    // same picture and reads right).
    {"RGBA", {"-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel"}, 1, 1, 2},
    {"Gray", {"-colorspace", "Gray"}},
    {"RGB16", {"-depth", "16"}},
    {"Gray16", {"-colorspace", "Gray", "-depth", "16"}},
    {"FirstLayer", {"(", "rose:", "-negate", ")", "(", "rose:", "-flip", ")"}, 2},
    {"SecondLayer", {"(", "rose:", "-negate", ")", "(", "rose:", "-flip", ")"}, 3},
    {"Uncompressed", {"-compress", "None"}},
    {"colormodes_4x4_8bit_grayscale.psd", {}},
    {"colormodes_4x4_16bit_grayscale.psd", {}},
    {"2layers.psd", {}, 2},
    {"colormodes_4x4_8bit_lab.psd", {}, 1, 3},  // both convert Lab arithmetically, rounding apart
};

class PSDMatrixTest : public testing::TestWithParam<PSDCase> {};

TEST_P(PSDMatrixTest, DrawsLikeImageMagick) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const PSDCase& theCase = GetParam();
    mvtest::TempDir theDir;
    std::string theFile = (theDir / "made.psd").string();
    const std::string theName = theCase.name;
    if (theName.find(".psd") != std::string::npos) {
        theFile = (kCorpus / theName).string();
    } else {
        // The order matters to ImageMagick: the input first, then the operations on it, then the
        // output file.
        std::vector<std::string> theArguments = {"rose:"};
        theArguments.insert(theArguments.end(), theCase.convert.begin(), theCase.convert.end());
        theArguments.push_back(theFile);
        ASSERT_EQ(mvtest::RunProgram(mvtest::kConvert, theArguments, theDir.path()).exitCode, 0);
    }
    const Picture theExpected =
        ReadWithImageMagick(theDir, theFile, theCase.oraclePage ? theCase.oraclePage : theCase.page, Channels::kRGBA);
    Params theParams;
    theParams.mImage = theCase.page;
    ErrorList theErrors;
    const std::string theBytes = mvtest::ReadFileBytes(theFile);
    // Page 1 is decoded with null parameters, so these cases also cover the decoder's default
    // choice of picture; other pages are chosen through mImage.
    const Picture theDecoded = Decode(theBytes, theCase.page == 1 ? nullptr : &theParams, &theErrors, Channels::kRGBA,
                                      DecoderType::kPSD);
    // The sizes are asserted first because the comparison below goes pixel by pixel.
    ASSERT_EQ(theDecoded.width, theExpected.width) << theErrors.GetText();
    ASSERT_EQ(theDecoded.height, theExpected.height);
    const Difference theDifference = Compare(theDecoded, theExpected, Channels::kRGBA);
    EXPECT_LE(theDifference.color, theCase.tolerance) << "at pixel " << theDifference.colorAt;
    // The alpha limit is the same 3 for all cases; the case's own tolerance covers colour alone.
    EXPECT_LE(theDifference.alpha, 3) << "at pixel " << theDifference.alphaAt;
}

// GoogleTest accepts letters, digits and underscores in these names, so "2layers.psd" becomes
// "2layers_psd". The cast is needed because isalnum is undefined for negative chars.
INSTANTIATE_TEST_SUITE_P(Documents, PSDMatrixTest, testing::ValuesIn(kCases), [](const auto& inInfo) {
    std::string theName = inInfo.param.name;
    for (char& c : theName)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return theName;
});

}  // namespace

namespace {

using Bytes = std::string;

// PSD numbers are stored high byte first. Bits above the low 16 are dropped, so callers can pass a
// negative value cast to unsigned: -2 is written as FF FE.
void Put16(Bytes& out, uint32_t v) { out.push_back(char(v >> 8)), out.push_back(char(v)); }
void Put32(Bytes& out, uint32_t v) { Put16(out, v >> 16), Put16(out, v & 0xFFFF); }

// The rectangle is in the order the file stores it, top before left, unlike IntRect. Channel ids
// from 0 up are colours, -1 is transparency and -2 the layer mask.
struct LayerSpec {
    int32_t top, left, bottom, right;
    std::vector<std::pair<int16_t, Bytes>> channels;  // id and raw rows (a compression code 0 is added)
};

// A hand-made 8-bit document: header, the sections given, and raw composite planes.
Bytes MakePSD(uint32_t inMode, uint32_t inChannels, uint32_t inWidth, uint32_t inHeight, const Bytes& inPlanes,
              const Bytes& inModeData = {}, const Bytes& inResources = {}, const std::vector<LayerSpec>& inLayers = {},
              int16_t inStoredCount = 0) {
    // The header is 26 bytes long, with the height before the width and 8 bits a channel. The mode
    // data, the resources and the layer section follow, each behind its own length, which is
    // written even when it is 0.
    Bytes d = "8BPS";
    Put16(d, 1);
    d.append(6, '\0');
    Put16(d, inChannels), Put32(d, inHeight), Put32(d, inWidth), Put16(d, 8), Put16(d, inMode);
    Put32(d, uint32_t(inModeData.size())), d += inModeData;
    Put32(d, uint32_t(inResources.size())), d += inResources;
    Bytes theInfo;
    if (!inLayers.empty()) {
        // A stored count of 0 stands for the real number of layers. A test can pass a negative
        // count, which the format allows: its absolute value is the number of layers.
        Put16(theInfo, uint16_t(inStoredCount ? inStoredCount : int16_t(inLayers.size())));
        for (const LayerSpec& l : inLayers) {
            Put32(theInfo, uint32_t(l.top)), Put32(theInfo, uint32_t(l.left));
            Put32(theInfo, uint32_t(l.bottom)), Put32(theInfo, uint32_t(l.right));
            Put16(theInfo, uint32_t(l.channels.size()));
            // The length includes the two bytes of the compression code, so 2 raw bytes are
            // announced as 4.
            for (const auto& c : l.channels) Put16(theInfo, uint16_t(c.first)), Put32(theInfo, uint32_t(c.second.size() + 2));
            theInfo += "8BIMnorm";
            // Opacity 255, then clipping, flags and a filler byte, all 0. The explicit length is
            // needed because the text would otherwise end at its first zero. The 0 written next
            // says that no extra layer data follow.
            theInfo += Bytes("\xFF\0\0\0", 4);
            Put32(theInfo, 0);
        }
        // The pixels come after the records of all layers, in the same order of layers and
        // channels; the reader finds each channel by adding up the lengths before it.
        for (const LayerSpec& l : inLayers)
            for (const auto& c : l.channels) Put16(theInfo, 0), theInfo += c.second;
    }
    Bytes theSection;
    // Two lengths are nested here: 100 bytes of layer information make a section of 104. Without
    // layers the section is empty and its length 0.
    if (!theInfo.empty()) Put32(theSection, uint32_t(theInfo.size())), theSection += theInfo;
    Put32(d, uint32_t(theSection.size())), d += theSection;
    // Compression code 0 for the composite: the planes follow raw, one whole channel after
    // another.
    Put16(d, 0);
    return d + inPlanes;
}

Bytes Resource(uint32_t inId, const Bytes& inData, const char* inSignature = "8BIM") {
    Bytes r = inSignature;
    Put16(r, inId);
    r += Bytes("\0\0", 2);  // an empty name, padded
    Put32(r, uint32_t(inData.size()));
    r += inData;
    // The stored size does not count this padding byte: five bytes of data are announced as 5 but
    // take up 6. Without it the next resource would start at the wrong place.
    if (inData.size() & 1) r.push_back('\0');
    return r;
}

// Answers null when the document is refused. The bytes go in as a bare pointer, so the tests keep
// each document in a variable for as long as its decoder is used.
std::unique_ptr<ImageDecoder> OpenPSD(const Bytes& inFile, ErrorList* inErrors, Params* inParams = nullptr) {
    return CreateModuleDecoderFromData(DecoderType::kPSD, inFile.data(), int32_t(inFile.size()), "psd", 0xFFFF,
                                       inErrors, inParams);
}

TEST(PSDDecoderTest, ResourcesGiveResolutionIPTCAndTheirTexts) {
    Bytes theResolution;
    // Resolutions are fixed-point numbers with 16 fraction bits, so 150 is stored as 0x00960000.
    // Each is followed by two 16-bit unit fields, written here in one go. Different values for x
    // and y would reveal a swap.
    Put32(theResolution, 150u << 16), Put32(theResolution, 0x00010001), Put32(theResolution, 300u << 16),
        Put32(theResolution, 0x00010001);
    const Bytes theFile = MakePSD(1, 1, 2, 1, Bytes("\x10\x20", 2), {},
                                  Resource(1005, theResolution) + Resource(1028, Bytes("\x1C\x02\x00\x00\x00", 5)));
    ErrorList theErrors;
    auto theDecoder = OpenPSD(theFile, &theErrors);
    ASSERT_TRUE(theDecoder);
    EXPECT_EQ(theDecoder->mResX, 150.0);
    EXPECT_EQ(theDecoder->mResY, 300.0);
    // The size is the resource's own 5 bytes, without the padding byte.
    EXPECT_EQ(theDecoder->mMetadata.size, 5u);
    EXPECT_EQ(theDecoder->mFormat, int32_t(FileFormat::kPSD));
    EXPECT_FALSE(theErrors.HasErrors());

    // A resource with a wrong signature is reported, but the document still opens, since its
    // pixels do not depend on it. A wrong signature at the start of the file, tested last, refuses
    // the document.
    const Bytes theBad = MakePSD(1, 1, 2, 1, Bytes("\x10\x20", 2), {}, Resource(1028, "x", "8BIX"));
    ErrorList theMore;
    EXPECT_TRUE(OpenPSD(theBad, &theMore));
    EXPECT_NE(std::string(theMore.GetText()).find("PSDDecoder: image resource block has unknown signature."),
              std::string::npos)
        << theMore.GetText();
    ErrorList theLast;
    const Bytes theNot = "8BPX" + theFile.substr(4);
    EXPECT_FALSE(OpenPSD(theNot, &theLast));
    EXPECT_NE(std::string(theLast.GetText()).find("Not .PSD format"), std::string::npos);
}

TEST(PSDDecoderTest, LayersAreChosenAndOnlyTransparencyBecomesAlpha) {
    // Two gray layers, the count stored as -2; the second has a transparency channel and a 1 x 1 mask.
    const std::vector<LayerSpec> theLayers = {
        {0, 0, 1, 2, {{0, Bytes("\x11\x22", 2)}}},
        {1, 1, 2, 3, {{0, Bytes("\x33\x44", 2)}, {-1, Bytes("\xFF\x00", 2)}, {-2, Bytes("\x00", 1)}}},
    };
    // The composite is 3 x 2 pixels of 0x55, a value neither layer uses, so drawing the wrong page
    // would show at once.
    const Bytes theFile = MakePSD(1, 1, 3, 2, Bytes(6, '\x55'), {}, {}, theLayers, -2);
    Params theParams;
    ErrorList theErrors;
    theParams.mImage = 3;
    auto theDecoder = OpenPSD(theFile, &theErrors, &theParams);
    ASSERT_TRUE(theDecoder) << theErrors.GetText();
    // The composite and two layers make three pages, although the count was stored as -2.
    EXPECT_EQ(theDecoder->mPageCount, 3);
    EXPECT_EQ(theDecoder->mRect, (IntRect{1, 1, 3, 2}));
    const Picture thePicture = Decode(theFile, &theParams, &theErrors, Channels::kRGBA, DecoderType::kPSD);
    // Gray is repeated in the three colours and alpha comes from channel -1. Had the mask, whose
    // value is 0, been taken for alpha, the first pixel would not be opaque.
    EXPECT_EQ(thePicture.bytes, (std::vector<uint8_t>{0x33, 0x33, 0x33, 255, 0x44, 0x44, 0x44, 0}));
    // One past the last page is refused, not replaced by another page.
    theParams.mImage = 4;
    EXPECT_FALSE(OpenPSD(theFile, &theErrors, &theParams));
    ImageInfo theInfo;
    // GetInfo counts from 0 where mImage counts from 1, so index 1 is the first layer, 2 x 1
    // pixels at the origin, and index 3 is past the end and gives 0.
    ASSERT_EQ(theDecoder->GetInfo(&theInfo, 1), 1);
    EXPECT_EQ(theInfo.rect, (IntRect{0, 0, 2, 1}));
    EXPECT_EQ(theDecoder->GetInfo(&theInfo, 3), 0);
}

TEST(PSDDecoderTest, WhatCannotBeDrawnAnswersZero) {
    ErrorList theErrors;
    // Indexed without its colour table, and bitmap mode: both load, neither draws.
    for (const uint32_t theMode : {2u, 0u}) {
        const Bytes theFile = MakePSD(theMode, 1, 2, 1, Bytes(2, '\x01'));
        auto theDecoder = OpenPSD(theFile, &theErrors);
        ASSERT_TRUE(theDecoder);
        // Opening and drawing fail separately: the decoder exists, but the decoded picture is
        // empty.
        EXPECT_TRUE(Decode(theFile, nullptr, &theErrors, Channels::kRGBA, DecoderType::kPSD).bytes.empty());
    }
    // An indexed document with its table draws through it.
    Bytes theTable(768, '\0');
    // The table holds 256 reds, then 256 greens, then 256 blues, so entry 1 sits at 1, 257 and
    // 513. The single pixel has index 1 and must come out as 200, 100, 50.
    theTable[1] = char(200), theTable[256 + 1] = char(100), theTable[512 + 1] = char(50);
    EXPECT_EQ(Decode(MakePSD(2, 1, 1, 1, Bytes(1, '\x01'), theTable), nullptr, &theErrors, Channels::kRGBA,
                     DecoderType::kPSD).bytes,
              (std::vector<uint8_t>{200, 100, 50, 255}));
}

TEST(PSDDecoderTest, DamagedDocumentsAreRefusedOrKeepWhatIsThere) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    mvtest::TempDir theDir;
    ASSERT_EQ(mvtest::RunProgram(mvtest::kConvert, {"rose:", (theDir / "rose.psd").string()}, theDir.path()).exitCode, 0);
    const Bytes theFile = mvtest::ReadFileBytes(theDir / "rose.psd");
    ErrorList theErrors;
    // Cut anywhere: never more rows than the picture, never a read outside the data.
    for (size_t theCut : {size_t(20), size_t(40), theFile.size() / 2, theFile.size() - 10}) {
        const Bytes thePart = theFile.substr(0, theCut);
        const Picture thePicture = Decode(thePart, nullptr, &theErrors, Channels::kRGBA, DecoderType::kPSD);
        // The rose is 70 x 46 pixels. A refused document passes as well, with an empty picture.
        EXPECT_LE(thePicture.bytes.size(), size_t(70 * 46 * 4));
    }
    // Sizes beyond what a document may have are refused before anything is allocated.
    Bytes theHuge = theFile;
    // The height starts at byte 14, after the signature, version, reserved bytes and channel
    // count. The document now claims more than two thousand million rows.
    theHuge[14] = '\x7F';  // the height's top byte
    EXPECT_FALSE(OpenPSD(theHuge, &theErrors));
}

}  // namespace

namespace {

TEST(PSDDecoderTest, CMYKDrawsAsImageMagickConvertsThroughTheSameProfiles) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    mvtest::TempDir theDir;
    for (const char* theName : {"CMYK", "SRGB"}) {
        // ImageMagick gets the decoder's own built-in profiles as files, so a difference in colour
        // cannot come from different profiles.
        const ICCResourceEntry* theProfile = FindICCResource(theName);
        ASSERT_TRUE(theProfile);
        mvtest::WriteFileBytes(theDir / (std::string(theName) + ".icc"),
                               std::string(reinterpret_cast<const char*>(theProfile->mData), theProfile->mSize));
    }
    const std::string theFile = (theDir / "cmyk.psd").string();
    ASSERT_EQ(mvtest::RunProgram(mvtest::kConvert, {"rose:", "-colorspace", "CMYK", theFile}, theDir.path()).exitCode, 0);
    // The order of the profiles matters: the first says what the CMYK numbers mean, the second
    // converts them to sRGB. "[0]" takes the composite, and the alpha is forced opaque to match a
    // document without transparency.
    const mvtest::ProgramRun theRun =
        mvtest::RunProgram(mvtest::kConvert,
                           {theFile + "[0]", "-profile", (theDir / "CMYK.icc").string(), "-profile",
                            (theDir / "SRGB.icc").string(), "-alpha", "opaque", "-depth", "8", "rgba:-"},
                           theDir.path());
    ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
    const Picture theExpected{70, 46, std::vector<uint8_t>(theRun.out.begin(), theRun.out.end())};
    ErrorList theErrors;
    const Picture theDecoded =
        Decode(mvtest::ReadFileBytes(theFile), nullptr, &theErrors, Channels::kRGBA, DecoderType::kPSD);
    ASSERT_EQ(theDecoded.width, 70) << theErrors.GetText();
    const Difference theDifference = Compare(theDecoded, theExpected, Channels::kRGBA);
    // Two levels are allowed for the rounding of two separate colour conversions; the alpha must
    // match exactly.
    EXPECT_LE(theDifference.color, 2) << "at pixel " << theDifference.colorAt;
    EXPECT_EQ(theDifference.alpha, 0);
}

}  // namespace

namespace {

// A table of 16-bit alphas (every 8-bit level widened, the levels where halving down and halving to the
// nearest part, and scattered values) written by ImageMagick as a 16-bit PSD and a 16-bit TIFF: the PSD
// draws the alpha its TIFF twin draws, and within one level of ImageMagick's 8-bit reading.
TEST(PSDDecoderTest, SixteenBitAlphaDrawsAsItsTIFFTwin) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    mvtest::TempDir theDir;
    std::vector<uint32_t> theAlphas;
    // Multiplying by 257 repeats the byte in both halves, so 0 stays 0 and 255 becomes 65535.
    for (uint32_t a = 0; a < 256; ++a) theAlphas.push_back(a * 257);
    for (uint32_t k = 0; k < 128; ++k) theAlphas.push_back(514 * k + 1);
    // A fixed start value makes the scattered numbers the same in each run. The shift binds before
    // the mask, so bits 8 to 23 are kept, and each result feeds the next step. The unsigned
    // product may wrap, which is well defined.
    for (uint32_t i = 0, v = 12345; i < 128; ++i) theAlphas.push_back(v = (v * 1103515245u + 12345u) >> 8 & 0xFFFF);
    const int32_t w = int32_t(theAlphas.size());
    std::string thePam = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT 1\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    // Samples of 16 bits are stored high byte first in a PAM file. The colour is the same in all
    // 512 pixels, so only the alpha varies.
    for (const uint32_t v : theAlphas) thePam += {'\x80', '\x00', '\x40', '\x00', '\x20', '\x00', char(v >> 8), char(v)};
    mvtest::WriteFileBytes(theDir / "table.pam", thePam);
    for (const char* theName : {"table.psd", "table.tif"})
        ASSERT_EQ(mvtest::RunProgram(mvtest::kConvert, {(theDir / "table.pam").string(), "-depth", "16", (theDir / theName).string()},
                                     theDir.path()).exitCode, 0);
    const mvtest::ProgramRun theEight = mvtest::RunProgram(
        mvtest::kConvert, {(theDir / "table.pam").string(), "-alpha", "extract", "-depth", "8", "gray:-"}, theDir.path());
    ASSERT_EQ(theEight.exitCode, 0) << theEight.err;
    // One gray byte for each alpha; the loop below indexes this output by column and relies on it.
    ASSERT_EQ(theEight.out.size(), theAlphas.size());

    ErrorList theErrors;
    const Picture thePSD =
        Decode(mvtest::ReadFileBytes(theDir / "table.psd"), nullptr, &theErrors, Channels::kRGBA, DecoderType::kPSD);
    const Picture theTIFF = Decode(mvtest::ReadFileBytes(theDir / "table.tif"), nullptr, &theErrors);
    ASSERT_EQ(thePSD.width, w) << theErrors.GetText();
    ASSERT_EQ(theTIFF.width, w) << theErrors.GetText();
    for (int32_t x = 0; x < w; ++x) {
        const int theDrawn = thePSD.bytes[size_t(4 * x + 3)];
        EXPECT_EQ(theDrawn, theTIFF.bytes[size_t(4 * x + 3)]) << "16-bit alpha " << theAlphas[size_t(x)];
        // The program's output is a string of chars, so the cast to uint8_t keeps levels above 127
        // from turning negative.
        EXPECT_LE(std::abs(theDrawn - int(uint8_t(theEight.out[size_t(x)]))), 1) << "16-bit alpha " << theAlphas[size_t(x)];
    }
}

// Every 8-bit alpha, written by ImageMagick as a PSD without compression and with PackBits: both draw the
// same alpha, the alpha their rows can carry nearest to the stored level.
TEST(PSDDecoderTest, EightBitAlphaDrawsAlikeRawAndPacked) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    mvtest::TempDir theDir;
    std::string thePam = "P7\nWIDTH 256\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (int a = 0; a < 256; ++a) thePam += {'\x80', '\x40', '\x20', char(a)};
    mvtest::WriteFileBytes(theDir / "table.pam", thePam);
    // The two files differ in compression alone, so the pair checks the raw and the PackBits row
    // readers against each other.
    for (const auto& [theName, theCompression] : {std::pair{"raw.psd", "None"}, std::pair{"packed.psd", "RLE"}})
        ASSERT_EQ(mvtest::RunProgram(mvtest::kConvert, {(theDir / "table.pam").string(), "-compress", theCompression,
                                                        (theDir / theName).string()},
                                     theDir.path()).exitCode, 0);
    ErrorList theErrors;
    const Picture theRaw = Decode(mvtest::ReadFileBytes(theDir / "raw.psd"), nullptr, &theErrors, Channels::kRGBA, DecoderType::kPSD);
    const Picture thePacked =
        Decode(mvtest::ReadFileBytes(theDir / "packed.psd"), nullptr, &theErrors, Channels::kRGBA, DecoderType::kPSD);
    ASSERT_EQ(theRaw.width, 256) << theErrors.GetText();
    ASSERT_EQ(thePacked.width, 256) << theErrors.GetText();
    for (int a = 0; a < 256; ++a) {
        const int theDrawn = theRaw.bytes[size_t(4 * a + 3)];
        EXPECT_EQ(theDrawn, thePacked.bytes[size_t(4 * a + 3)]) << "alpha " << a;
        EXPECT_LE(std::abs(theDrawn - a), 1) << "alpha " << a;
        // Even levels may be off by one, odd ones may not: a stored 128 may draw as 127, 128 or
        // 129, but 129 must draw as 129.
        if (a % 2 == 1) {
            EXPECT_EQ(theDrawn, a) << "an odd alpha is carried exactly";
        }
    }
}

}  // namespace
