// The demo's steps end to end, as separate processes: `mvreg register` of the library into a private
// registry, then every example script through mvscript.
#include "tests/ImportExport/jpeg/JpegFixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>


#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every test runs the built programs as child processes through Execute, with a private temporary
// directory holding the registry, the event log and the pictures. Scripts can create the library's
// objects only once Register has run mvreg, so nearly every test calls it first. The example
// scripts that write pictures get the directory as their argument. A test compares the exit code
// and the exact printed text, then checks the files left in the directory, in some cases by
// reading them back with an independent tool.
class DemoScriptTest : public testing::Test {
protected:
    // Runs a program of the build with the arguments; standard input is empty.
    mvtest::ProgramRun Execute(const std::string& inProgram, const std::vector<std::string>& inArguments) {
        // inProgram is a bare program name: the path operator / would drop the build directory if
        // it were given an absolute path.
        return mvtest::RunProgram((fs::path(MV_BINARY_DIR) / inProgram).string(), inArguments, mDir.path());
    }

    // The picture the thumbnail example draws by default: a 1200 x 800 photo-like JPEG.
    void MakePhoto() {
        // The PPM is only the source for cjpeg; the JPEG made from it is the file the example
        // reads.
        jpegtest::WritePNM(mDir / "photo.ppm", jpegtest::PhotoPicture(1200, 800, 3));
        jpegtest::RunTool(jpegtest::kCJpeg,
                          {"-quality", "90", "-outfile", (mDir / "photo.jpg").string(), (mDir / "photo.ppm").string()},
                          mDir.path());
    }

    void Register() {
        const mvtest::ProgramRun theRun = Execute("mvreg", {"register", (fs::path(MV_BINARY_DIR) / "libMorvellan6.so").string()});
        // ASSERT_EQ returns from this helper only, so after a failed registration the calling test
        // still runs on and reports its own failures as well.
        ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
    }

    // Must stay the first member: members are initialised in the order of declaration, and the two
    // settings below take their paths from it. They are also destroyed before it.
    mvtest::TempDir mDir;
    mvtest::ScopedEnv mRegistry{"MORVELLAN_REGISTRY", (mDir / "registry").string()};
    mvtest::ScopedEnv mEvents{"MORVELLAN_EVENTLOG", (mDir / "events.txt").string()};
};

TEST_F(DemoScriptTest, TheValueExamplePrintsThePartsAndCatchesTheFailedCall) {
    Register();
    const mvtest::ProgramRun theRun = Execute("mvscript", {(fs::path(MV_SOURCE_DIR) / "examples" / "values.js").string()});
    EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
    // The script catches the failed call itself, so nothing may reach standard error and the exit
    // code stays 0.
    EXPECT_EQ(theRun.err, "");
    // The percentages show the rounding to byte values: 50 comes back as 50.2, which is 128/255,
    // and 75 as 75.3, which is 192/255. #336699 has the bytes 51, 102 and 153, exactly 20, 40 and
    // 60 percent of 255. 0x0000FF reads as pure red, so red is the low byte of an RGB number. The
    // last line shows that the refused text left the colour as it was.
    EXPECT_EQ(theRun.out,
              "A new colour: 0.0,0.0,0.0,100.0\n"
              "Red 100, green 50, alpha 75: 100.0,50.2,0.0,75.3 RGB 32767\n"
              "#336699 in percent: 20.00 40.00 60.00 100\n"
              "RGB 0x0000FF: 100.0,0.0,0.0,100.0\n"
              "The pattern colour: pattern\n"
              "A point: 120 45\n"
              "Moved: -3,45\n"
              "A rectangle: 10 20 110 70 size 100x50\n"
              "Corners: 10,20 200,150 text 10,20,200,150\n"
              "Failed call from Morvellan6.XColor.1 status 0x80004005:\n"
              "Unable to set property.\n"
              "\n"
              "Set XColor String  =  not a colour\n"
              "The colour is still pattern\n");
}

TEST_F(DemoScriptTest, EveryExampleRuns) {
    MV_REQUIRE_ORACLES(jpegtest::kCJpeg);
    Register();
    // The thumbnail example needs photo.jpg in the directory, so it has to exist before the loop
    // starts.
    MakePhoto();
    int theExamples = 0;
    // The iterator promises no order and the scripts share one directory, so an example must not
    // need what another one wrote.
    for (const fs::directory_entry& theEntry : fs::directory_iterator(fs::path(MV_SOURCE_DIR) / "examples")) {
        if (theEntry.path().extension() != ".js") continue;
        SCOPED_TRACE(theEntry.path().string());
        const mvtest::ProgramRun theRun = Execute("mvscript", {theEntry.path().string(), mDir.path().string()});
        EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
        ++theExamples;
    }
    // Without this count an empty examples folder would pass, because the loop body would never
    // run.
    EXPECT_GE(theExamples, 2) << "the README's examples (values.js, canvas.js) were not found";
}

TEST_F(DemoScriptTest, TheShapesExampleDrawsMeasuresSelectsAndReduces) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    Register();
    const mvtest::ProgramRun theRun =
        Execute("mvscript", {(fs::path(MV_SOURCE_DIR) / "examples" / "shapes.js").string(), mDir.path().string()});
    ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
    EXPECT_EQ(theRun.out,
              "Title drawn at 0,150,320,180\n"
              "Area of a wrapped line: 156,66,22\n"
              "Selected 13,13,96,66\n"
              "Palette bytes: 768\n");
    // The selection confined the orange to the red rectangle; the GIF holds at most 16 colours.
    const mvtest::ProgramRun theColours = mvtest::RunProgram(
        mvtest::kConvert,
        {(mDir / "shapes.png").string(), "-format", "%[pixel:p{50,40}] %[pixel:p{5,5}]", "info:"}, mDir.path());
    // The point 50,40 lies inside the printed selection, which starts at 13,13, and shows the
    // fill; 5,5 lies outside it and must still be white.
    EXPECT_EQ(theColours.out, "srgb(255,128,0) srgb(255,255,255)");
    const mvtest::ProgramRun theCount = mvtest::RunProgram(
        mvtest::kConvert, {(mDir / "shapes.gif").string(), "-format", "%k", "info:"}, mDir.path());
    // When the tool prints nothing, 999 stands in: std::stoi would throw on an empty text, while
    // 999 simply fails the limit of 16.
    EXPECT_LE(std::stoi(theCount.out.empty() ? "999" : theCount.out), 16);
}

TEST_F(DemoScriptTest, TheCanvasExampleSavesEveryFormat) {
    Register();
    const mvtest::ProgramRun theRun =
        Execute("mvscript", {(fs::path(MV_SOURCE_DIR) / "examples" / "canvas.js").string(), mDir.path().string()});
    EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
    // Inverting takes each of the first three parts from 100, so 20, 40, 60 becomes 80, 60, 40,
    // while the fourth part stays 0. The two byte checks are the signatures with which PNG and
    // JPEG files begin.
    EXPECT_EQ(theRun.out,
              "Erased: 20.0,40.0,60.0,0.0\n"
              "Inverted: 80.0,60.0,40.0,0.0\n"
              "Badge placed at 60,40,100,60\n"
              "Saved canvas.png\n"
              "Saved canvas.jpg\n"
              "Saved canvas.tif\n"
              "Saved canvas.gif\n"
              "Saved canvas.eps\n"
              "Saved canvas.fpx\n"
              "Saved canvas.swf\n"
              "PNG bytes start 89 PNG\n"
              "JPEG bytes start ff d8\n"
              "Failed save: Unable to write image to file. No output written.\n");
    // The limit only tells a written picture from an empty or barely started file; the contents
    // are not compared here.
    for (const char* theName : {"canvas.png", "canvas.jpg", "canvas.tif", "canvas.gif", "canvas.eps", "canvas.fpx", "canvas.swf"})
        EXPECT_GT(fs::file_size(mDir / theName), 100u) << theName;
    // Goes with the last line of the output: after the failed save no file or folder of this name
    // may exist.
    EXPECT_FALSE(fs::exists(mDir / "no"));
}

TEST_F(DemoScriptTest, TheDocumentsExampleDrawsAPDFPageAndAnEPSFigureWithoutGhostscript) {
    Register();
    // The only gs on PATH notes that it ran and fails.
    const fs::path theBin = mDir / "bin";
    fs::create_directories(theBin);
    mvtest::WriteFileBytes(theBin / "gs", "#!/bin/sh\necho ran >> \"" + (mDir / "gs-ran").string() + "\"\nexit 1\n");
    // The stub needs its execute permission: a search of PATH passes over a file it cannot
    // execute, and a gs from a later folder could then run without leaving the mark.
    fs::permissions(theBin / "gs", fs::perms::owner_all);
    // The stub's folder comes first, so it hides a gs installed in /usr/bin; the system folders
    // stay for other programs.
    const mvtest::ScopedEnv thePath("PATH", theBin.string() + ":/usr/bin:/bin");
    const mvtest::ProgramRun theRun =
        Execute("mvscript", {(fs::path(MV_SOURCE_DIR) / "examples" / "documents.js").string(), mDir.path().string()});
    EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
    EXPECT_EQ(theRun.out,
              "Page 3 of manual.pdf drawn at 0,0,750,500\n"
              "Saved manual-3.png, 750 x 500\n"
              "figure.eps drawn at 0,0,500,250\n"
              "Saved figure.png, 500 x 250\n");
    // The mark is written before the stub fails, so its absence shows that gs was not even tried,
    // which correct output alone would not prove.
    EXPECT_FALSE(fs::exists(mDir / "gs-ran"));
}

TEST_F(DemoScriptTest, WithoutRegistrationOrAfterUnregistrationNoObjectIsMade) {
    mvtest::WriteFileBytes(mDir / "make.js", "new ActiveXObject(\"Morvellan6.XRect\");\n");
    mvtest::ProgramRun theRun = Execute("mvscript", {(mDir / "make.js").string()});
    EXPECT_EQ(theRun.exitCode, 1);
    // 0x800401F3 is COM's CO_E_CLASSSTRING, the status for a class name that cannot be resolved.
    EXPECT_NE(theRun.err.find("0x800401F3"), std::string::npos) << theRun.err;

    // The same script runs before registration, after it and after unregistration. Only the
    // registry changes in between, so the differing exit codes come from it alone.
    Register();
    EXPECT_EQ(Execute("mvscript", {(mDir / "make.js").string()}).exitCode, 0);
    ASSERT_EQ(Execute("mvreg", {"unregister", (fs::path(MV_BINARY_DIR) / "libMorvellan6.so").string()}).exitCode, 0);
    theRun = Execute("mvscript", {(mDir / "make.js").string()});
    EXPECT_EQ(theRun.exitCode, 1);
    EXPECT_NE(theRun.err.find("0x800401F3"), std::string::npos) << theRun.err;
}

TEST_F(DemoScriptTest, AnUncaughtFailureEndsTheScriptWithItsDescriptionAndSource) {
    Register();
    mvtest::WriteFileBytes(mDir / "fail.js", "var c = new ActiveXObject(\"Morvellan6.XColor\");\nc.String = \"mauve\";\n");
    const mvtest::ProgramRun theRun = Execute("mvscript", {(mDir / "fail.js").string()});
    EXPECT_EQ(theRun.exitCode, 1);
    // The script asks for the class without a version, yet the error's source carries the
    // versioned name. The status checked below, 0x80004005, is E_FAIL.
    EXPECT_NE(theRun.err.find("Morvellan6.XColor.1"), std::string::npos) << theRun.err;
    EXPECT_NE(theRun.err.find("Set XColor String  =  mauve"), std::string::npos) << theRun.err;
    EXPECT_NE(theRun.err.find("0x80004005"), std::string::npos) << theRun.err;
}

}  // namespace

namespace {

TEST_F(DemoScriptTest, TheThumbnailExampleDrawsThePictureAt400PixelsWide) {
    MV_REQUIRE_ORACLES(jpegtest::kCJpeg, jpegtest::kIdentify, jpegtest::kConvert);
    Register();
    MakePhoto();
    const mvtest::ProgramRun theRun =
        Execute("mvscript", {(fs::path(MV_SOURCE_DIR) / "examples" / "thumbnail.js").string(), mDir.path().string()});
    EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
    // The 1200 x 800 photo drawn 400 wide would be 800 * 400 / 1200 = 266.67 high; the fraction is
    // dropped, which gives 266.
    EXPECT_EQ(theRun.out,
              "Drawn at 0,0,400,266\n"
              "Thumbnail 400 x 266\n"
              "Saved thumbnail.jpg\n"
              "Placed at 50,50,350,350\n"
              "Saved card.png\n"
              "Failed draw: Cannot read file.\n");
    EXPECT_EQ(jpegtest::RunTool(jpegtest::kIdentify, {"-format", "%m %wx%h", (mDir / "thumbnail.jpg").string()}, mDir.path()), "JPEG 400x266");

    // The card: its frame keeps the card's colour and its middle holds the thumbnail stretched to 300 x
    // 300 and turned a quarter clockwise. The card was drawn from the thumbnail's JPEG bytes at the
    // default quality, the oracle from thumbnail.jpg at high quality: about 43 dB against the quarter
    // turn, about 12 dB against the other turns.
    const jpegtest::Picture theCard = jpegtest::ReadPNM(
        jpegtest::RunTool(jpegtest::kConvert, {(mDir / "card.png").string(), "ppm:-"}, mDir.path()));
    // The size is asserted because the loops below index the bytes as 400 rows of 400 pixels.
    ASSERT_EQ(theCard.width, 400);
    ASSERT_EQ(theCard.height, 400);
    jpegtest::Picture theMiddle{300, 300, 3, {}};
    for (int32_t y = 0; y < 400; ++y) {
        for (int32_t x = 0; x < 400; ++x) {
            // Three bytes a pixel, row after row: the first pixel of the middle, at 50,50, starts
            // at byte (50 * 400 + 50) * 3 = 60150.
            const auto* thePixel = &theCard.bytes[(size_t(y) * 400 + size_t(x)) * 3];
            if (x >= 50 && x < 350 && y >= 50 && y < 350) {
                // Pixels are visited row by row, so appending them yields the 300 x 300 picture in
                // its own row order, 270000 bytes in the end.
                theMiddle.bytes.insert(theMiddle.bytes.end(), thePixel, thePixel + 3);
            } else if (x < 49 || x > 350 || y < 49 || y > 350) {  // the smoothed edge may blend one pixel more
                // ASSERT stops at the first wrong frame pixel instead of reporting thousands of
                // them.
                ASSERT_EQ(std::vector<uint8_t>(thePixel, thePixel + 3), (std::vector<uint8_t>{0x20, 0x30, 0x40}))
                    << x << "," << y;
            }
        }
    }
    for (const char* theTurn : {"0", "90", "180", "270"}) {
        // The exclamation mark makes convert ignore the proportions, so 400 x 266 is stretched to
        // a full square as on the card. Being square, all four turns have the same size and can be
        // compared with the middle.
        const jpegtest::Picture theTurned = jpegtest::ReadPNM(jpegtest::RunTool(
            jpegtest::kConvert,
            {(mDir / "thumbnail.jpg").string(), "-strip", "-resize", "300x300!", "-rotate", theTurn, "ppm:-"}, mDir.path()));
        const double thePSNR = jpegtest::PSNR(theMiddle, theTurned);
        if (std::string(theTurn) == "90") {
            // The limits sit well inside the gap between the two measured levels, so small
            // differences between encoders pass while a wrong turn cannot.
            EXPECT_GE(thePSNR, 36.0);
        } else {
            EXPECT_LT(thePSNR, 20.0) << theTurn;
        }
    }
}

}  // namespace
