// The JBIG2 file decoder: page choice by "image", rows as opaque black and white, the fault text, and
// its place in the decoder factory.
#include "ImportExport/DecoderFactory.h"
#include "ImportExport/ImageInfo.h"
#include "ImportExport/jbig2/JB2Decoder.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "pssrc/pixel/ScanAl8.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Annex H of the standard: three pages, the first 64 x 56.
std::string AnnexH() {
    return mvtest::ReadFileBytes(std::filesystem::path(MV_SOURCE_DIR) / "tests/SharedCodecs/jbig2/fixtures/annex-h.jbig2");
}

// The decoder holds the addresses of errors and params, so it is declared after them: members are
// destroyed in reverse order, and the decoder goes first.
struct Loaded {
    ErrorList errors;
    Params params;
    std::unique_ptr<JB2Decoder> decoder;
    DecodeStatus result = DecodeStatus::Failed;
};

// Runs one whole decode and keeps everything it touched. The result lives on the heap so that the
// addresses given to the decoder stay good when it is returned. The page number goes into the
// params before the decoder is built.
std::unique_ptr<Loaded> Load(const std::string& inBytes, int32_t inImage) {
    auto theLoaded = std::make_unique<Loaded>();
    theLoaded->params.mImage = inImage;
    theLoaded->decoder = std::make_unique<JB2Decoder>(&theLoaded->errors, &theLoaded->params, InfoOnly::No);
    theLoaded->decoder->OpenData(inBytes.data(), int32_t(inBytes.size()), "jb2");
    theLoaded->result = theLoaded->decoder->Load(0);
    return theLoaded;
}

TEST(JB2DecoderTest, ImageChoosesThePage) {
    const std::string theBytes = AnnexH();
    struct Case {
        int32_t image;
        DecodeStatus result;
    };
    constexpr DecodeStatus kOk = DecodeStatus::Ok, kFailed = DecodeStatus::Failed;
    // The file has three pages, so 1 and 3 are the ends of the valid range, and 0 and 4 lie just
    // outside it.
    for (const Case theCase : {Case{1, kOk}, Case{3, kOk}, Case{4, kFailed}, Case{0, kFailed}}) {
        SCOPED_TRACE(theCase.image);
        auto theLoaded = Load(theBytes, theCase.image);
        EXPECT_EQ(theLoaded->result, theCase.result);
        EXPECT_EQ(theLoaded->decoder->mPageCount, 3);
        // A page number out of range fails without an error text, and the page count is still
        // known.
        EXPECT_FALSE(theLoaded->errors.HasErrors());
        // This holds after a failed first call too, so only the first answer tells whether the
        // page exists.
        EXPECT_EQ(theLoaded->decoder->Load(0), DecodeStatus::Ok);  // decoded once; later calls answer Ok
    }
    auto theFirst = Load(theBytes, 1);
    EXPECT_EQ(theFirst->decoder->mRect, (IntRect{0, 0, 64, 56}));
    ImageInfo theInfo;
    theFirst->decoder->GetInfo(&theInfo, 0);
    EXPECT_EQ(theInfo.rect, (IntRect{0, 0, 64, 56}));
    EXPECT_EQ(theInfo.depth, 1);
}

TEST(JB2DecoderTest, RowsAreOpaqueBlackAndWhite) {
    // The input string is a temporary that is gone before the first row is asked for, so the rows
    // must come without the caller's bytes.
    auto theLoaded = Load(AnnexH(), 1);
    ASSERT_EQ(theLoaded->result, DecodeStatus::Ok);
    ScanAlClr8 theRow(ClrDef(CS_DeviceRGB, 3), 64);
    std::vector<uint8_t> theBlock(theRow.reqbytes());
    theRow.distmem(theBlock.data());
    int theBlack = 0;
    for (int32_t y = 0; y < 56; ++y) {
        // Both column bounds are inclusive: 0 to 63 covers the 64 pixels. The third argument
        // selects the row.
        theRow.setcover(0, 63, y);
        ASSERT_EQ(theLoaded->decoder->FillRowClr8(theRow), RowFlow::Continue);
        for (int32_t x = 0; x < 64; ++x) {
            // Full opacity is 128 in these rows, not 255.
            EXPECT_EQ(theRow.mData[x], 128);
            const uint8_t theValue = theRow.mPlane[0][x];
            EXPECT_TRUE(theValue == 0 || theValue == 255);
            EXPECT_EQ(theRow.mPlane[1][x], theValue);
            EXPECT_EQ(theRow.mPlane[2][x], theValue);
            theBlack += theValue == 0;
        }
    }
    // Without this an all-white page would pass the checks above.
    EXPECT_GT(theBlack, 0);
    // Rows run from 0 to 55, so row 56 is the first one past the picture.
    theRow.setcover(0, 63, 56);
    EXPECT_EQ(theLoaded->decoder->FillRowClr8(theRow), RowFlow::Stop);
}

TEST(JB2DecoderTest, DamageGivesTheFaultTextAndOtherDataIsSilent) {
    const std::string theBytes = AnnexH();
    // The first 40 bytes are enough to be recognised as JBIG2, so the failure comes from decoding
    // and leaves a text. The rfind at position 0 tests that the text starts with the message.
    auto theCut = Load(theBytes.substr(0, 40), 1);
    EXPECT_EQ(theCut->result, DecodeStatus::Failed);
    EXPECT_EQ(std::string(theCut->errors.GetText()).rfind("Error 1 while decoding JBIG2\n", 0), 0u);
    EXPECT_EQ(theCut->decoder->mFailed, 1);

    auto theOther = Load("GIF89a and more", 1);
    EXPECT_EQ(theOther->result, DecodeStatus::Failed);
    EXPECT_FALSE(theOther->errors.HasErrors());
}

TEST(JB2DecoderTest, TheFactoryChoosesItByExtensionAndByContent) {
    const std::string theBytes = AnnexH();
    Params theParams;
    theParams.mType = "jbig2";
    auto theByType = CreateDecoderFromData(theBytes.data(), int32_t(theBytes.size()), 1, nullptr, &theParams);
    ASSERT_TRUE(theByType);
    EXPECT_EQ(theByType->GetType(), DecoderType::kJB2);
    // With the type cleared, the choice has to come from the bytes themselves.
    theParams.mType.clear();
    auto theByContent = CreateDecoderFromData(theBytes.data(), int32_t(theBytes.size()), 1, nullptr, &theParams);
    ASSERT_TRUE(theByContent);
    EXPECT_EQ(theByContent->GetType(), DecoderType::kJB2);
}

}  // namespace
