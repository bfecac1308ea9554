// The FlashPix writer through the canvas export: the file opens as a structured storage with the
// FlashPix storages and streams (read by Python's olefile), and its highest-resolution tiles hold the
// canvas.
#include "tests/Operations/ExportTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace exporttest;

namespace {

class WriteFPXTest : public EventFileFixture {
protected:
    // The reader's report of the file; the tiles are written into the test folder.
    std::string Read(const std::string& inName) {
        mvtest::ProgramRun theRun = mvtest::RunProgram(
            kPython, {std::string(MV_SOURCE_DIR) + "/tests/ImportExport/fpx/fpx_tiles.py", (mDir / inName).string(), mDir.path().string()},
            mDir.path());
        EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
        return theRun.out;
    }
    static bool Contains(const std::string& inText, const std::string& inPart) {
        return inText.find(inPart) != std::string::npos;
    }
};

TEST_F(WriteFPXTest, AnUncompressedFileHoldsTheCanvasInItsHighestResolution) {
    MV_REQUIRE_ORACLES(kPython);
    auto theCanvas = MakeCanvas(150, 100);
    ASSERT_EQ(theCanvas->SaveAs((mDir / "a.fpx").string(), "quality=100"), 0) << ErrorText(*theCanvas);
    const std::string theReport = Read("a.fpx");
    for (const char* thePart :
         {"entry \\005SummaryInformation\n", "entry \\001CompObj\n", "entry \\005Global Info\n",
          "entry Data Object Store 000001\n", "entry Data Object Store 000001/\\005Image Contents\n",
          "entry Data Object Store 000001/Resolution 0000/Subimage 0000 Header\n",
          "entry Data Object Store 000001/Resolution 0002/Subimage 0000 Data\n",
          "resolutions 3 highest 150x100\n", "top 150x100 tiles 6 of 64x64 channels 3\n", "compression 0\n"})
        EXPECT_TRUE(Contains(theReport, thePart)) << thePart << "\n" << theReport;
    const Picture thePicture = ReadPPM(mDir / "top.ppm");
    ASSERT_EQ(thePicture.width, 150);
    ASSERT_EQ(thePicture.height, 100);
    EXPECT_EQ(MaxDifference(thePicture, 0), 0);
}

TEST_F(WriteFPXTest, JPEGTilesAndTheAlphaChannel) {
    MV_REQUIRE_ORACLES(kPython);
    MV_REQUIRE_ORACLES(kDJpeg);
    auto theCanvas = MakeCanvas(150, 100);
    ASSERT_EQ(theCanvas->SaveAs((mDir / "j.fpx").string(), ""), 0) << ErrorText(*theCanvas);
    const std::string theReport = Read("j.fpx");
    EXPECT_TRUE(Contains(theReport, "channels 3\n")) << theReport;
    EXPECT_TRUE(Contains(theReport, "compression 2\n")) << theReport;
    // The first tile lies in the red quadrant down to row 49.
    mvtest::ProgramRun theRun = mvtest::RunProgram(
        kDJpeg, {"-ppm", "-outfile", (mDir / "tile0.ppm").string(), (mDir / "tile0.jpg").string()}, mDir.path());
    ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
    Picture theTile = ReadPPM(mDir / "tile0.ppm");
    ASSERT_EQ(theTile.width, 64);
    ASSERT_EQ(theTile.height, 64);
    for (int32_t y : {0, 20, 40})
        for (int32_t x : {0, 30, 63}) EXPECT_NEAR(theTile.At(x, y)[0], 220, 12) << x << "," << y;

    ASSERT_EQ(theCanvas->SaveAs((mDir / "a.fpx").string(), "alpha=true quality=100"), 0) << ErrorText(*theCanvas);
    EXPECT_TRUE(Contains(Read("a.fpx"), "channels 4\n"));
}

}  // namespace
