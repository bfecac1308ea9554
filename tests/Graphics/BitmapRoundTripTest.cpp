// A picture pushed through the pipeline into a Bitmap at each rotation and pulled out again, against
// ImageMagick's own rotation of the same picture written as a PAM file.
#include "Graphics/Bitmap.h"

#include "tests/Graphics/BitmapTestSupport.h"
#include "tests/Utilities/Errors/EventFileFixture.h"
#include "tests/support/Oracles.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace bmtest;

namespace {


// A PAM file of RGB_ALPHA tuples (the rows' alpha, 0..128, as it stands: a pixel's alpha comes back
// out as the row alpha that wrote it).
std::string PamFile(int32_t inWidth, int32_t inHeight, const std::vector<RowPixel>& inPixels) {
    std::string theFile = "P7\nWIDTH " + std::to_string(inWidth) + "\nHEIGHT " + std::to_string(inHeight) +
                          "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (const RowPixel& p : inPixels) theFile += {char(p.r), char(p.g), char(p.b), char(p.a)};
    return theFile;
}


class BitmapRoundTripTest : public EventFileFixture, public ::testing::WithParamInterface<int32_t> {};

TEST_P(BitmapRoundTripTest, MatchesImageMagicksRotation) {
    MV_REQUIRE_ORACLES(mvtest::kConvert, mvtest::kCompare);
    const int32_t theRotation = GetParam();
    Picture thePicture{13, 7, {}};
    std::mt19937 theRandom(uint32_t(theRotation + 1));
    for (int32_t i = 0; i < thePicture.width * thePicture.height; ++i) {
        uint32_t v = theRandom();
        thePicture.pixels.push_back({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t((v >> 24) % 129)});
    }
    bool theTurned = theRotation % 180 != 0;
    Bitmap theBM;
    ASSERT_EQ(0, theBM.SetSize(theTurned ? 7 : 13, theTurned ? 13 : 7, 32, nullptr));
    theBM.SetRotation(theRotation);
    ASSERT_EQ(RowFlow::Continue, PushPicture(theBM, thePicture));

    RowSink theSink;
    theBM.SetDownstream(&theSink);
    ASSERT_EQ(RowFlow::Continue, theBM.drawdownstream());
    std::vector<RowPixel> theOut;
    for (const auto& theRow : theSink.rows) theOut.insert(theOut.end(), theRow.begin(), theRow.end());

    mvtest::TempDir theDir;
    mvtest::WriteFileBytes(theDir / "in.pam", PamFile(13, 7, thePicture.pixels));
    mvtest::WriteFileBytes(theDir / "out.pam", PamFile(theBM.mWidth, theBM.mHeight, theOut));
    const mvtest::ProgramRun theRotate =
        mvtest::RunProgram(mvtest::kConvert, {(theDir / "in.pam").string(), "-rotate", std::to_string(theRotation),
                                              (theDir / "expected.pam").string()}, theDir.path());
    ASSERT_EQ(0, theRotate.exitCode) << theRotate.err;
    const mvtest::ProgramRun theCompare = mvtest::RunProgram(
        mvtest::kCompare, {"-metric", "AE", (theDir / "expected.pam").string(), (theDir / "out.pam").string(), "null:"},
        theDir.path());
    EXPECT_EQ("0", theCompare.err) << "differing pixels";
    EXPECT_EQ(0, theCompare.exitCode);
}

INSTANTIATE_TEST_SUITE_P(Rotations, BitmapRoundTripTest, ::testing::Values(0, 90, 180, 270));

}  // namespace
