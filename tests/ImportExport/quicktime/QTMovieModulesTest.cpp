// The movie modules' own rules: bytes are measured through a temporary file named with the type's
// extension (letters and digits only) that goes with the module; a movie decoder loaded with 0 fails; a
// decoder measures the movie's box with the format code MOVIE.
#include "Graphics/QuickTimeAvailability.h"
#include "ImportExport/quicktime/QTMDecoder.h"
#include "ImportExport/quicktime/QTMovieLoader.h"
#include "Utilities/Params/Keywords.h"
#include "Utilities/Params/Params.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

constexpr char kFFmpeg[] = "/usr/bin/ffmpeg";

// Gives each test two seconds of 64 x 48 video in mBytes and a QuickTime reference. GoogleTest
// runs TearDown even when an assertion in SetUp fails, so the acquire and the release stay paired.
class QTMovieModulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        AcquireQuickTime(nullptr, nullptr);
        ASSERT_TRUE(IsQuickTimeAvailable());
        MV_REQUIRE_ORACLES(kFFmpeg);
        const std::string thePath = (mDir / "clip.mov").string();
        mvtest::RunProgram(kFFmpeg, {"-v", "error", "-f", "lavfi", "-i", "testsrc=duration=2:size=64x48:rate=10",
                                     "-pix_fmt", "yuv420p", "-c:v", "mpeg4", "-y", thePath},
                           mDir.path());
        mBytes = mvtest::ReadFileBytes(thePath);
        // The exit code of ffmpeg is not looked at; a failed run is noticed here, by the missing
        // or empty file.
        ASSERT_FALSE(mBytes.empty());
    }
    void TearDown() override { ReleaseQuickTime(); }

    mvtest::TempDir mDir;
    // Declared after mDir because its initialiser uses that directory, and members are built in
    // order of declaration. It is therefore set before SetUp acquires QuickTime.
    mvtest::ScopedEnv mRegistry{"MORVELLAN_REGISTRY", (mDir / "registry").string()};
    std::string mBytes;
};

TEST_F(QTMovieModulesTest, BytesGoThroughATemporaryFileThatGoesWithTheModule) {
    // Declared outside the block so that the path can still be checked once the loader is
    // destroyed.
    std::string thePath;
    {
        QTMovieLoader theLoader;
        // The part after the last dot is "m/o*v"; dropping the slash and the asterisk leaves
        // "mov".
        theLoader.SetBytes(mBytes.data(), int32_t(mBytes.size()), "../video/quicktime.m/o*v");
        ASSERT_TRUE(theLoader.LoadMovie(1.0)) << theLoader.GetQTErrorCode();
        thePath = theLoader.GetPath();
        EXPECT_EQ(std::filesystem::path(thePath).extension(), ".mov");
        EXPECT_TRUE(std::filesystem::exists(thePath));
        EXPECT_EQ(theLoader.GetMovieRect(), (IntRect{0, 0, 64, 48}));
    }
    EXPECT_FALSE(std::filesystem::exists(thePath));
}

TEST_F(QTMovieModulesTest, TheDecoderMeasuresTheMovieAndRefusesTheArgumentZero) {
    Params theParams;
    // The time lies inside the two-second clip.
    ASSERT_EQ(theParams.Parse("time=1.5"), 0);
    QTMDecoder theDecoder(nullptr, &theParams, InfoOnly::Yes);
    ASSERT_EQ(theDecoder.OpenData(mBytes.data(), int32_t(mBytes.size()), "mov"), DecodeStatus::Ok);
    ASSERT_EQ(theDecoder.Load(1), DecodeStatus::Ok);
    EXPECT_EQ(theDecoder.mRect, (IntRect{0, 0, 64, 48}));
    EXPECT_EQ(theDecoder.mFormat, int32_t(FileFormat::kMovie));
    EXPECT_EQ(theDecoder.CanDraw(), 0);

    // A fresh decoder over the same bytes and parameters, so the argument 0 is the only difference
    // from the load that succeeded.
    QTMDecoder theRefused(nullptr, &theParams, InfoOnly::Yes);
    ASSERT_EQ(theRefused.OpenData(mBytes.data(), int32_t(mBytes.size()), "mov"), DecodeStatus::Ok);
    EXPECT_EQ(theRefused.Load(0), DecodeStatus::Failed);
}

}  // namespace
