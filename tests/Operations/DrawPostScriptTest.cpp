// PostScript, EPS and PDF drawn through Ghostscript (DrawFile, DrawData, DrawPS), with the setting
// APSImport 0 (the interpreter's own decoder off), compared with the same Ghostscript run directly at the
// same size and resolution: exact without anti-aliasing, exact after the same 2 x 2 averaging with it; a PDF page turned by /Rotate 90 drawn upright once; hostile file names;
// jobs that loop forever or try to write files; the CMYK look of PostScript.
#include "ESource/ECanvas.h"
#include "Graphics/BitmapLock.h"
#include "ImportExport/ghostscript/GSRenderer.h"
#include "ImportExport/ghostscript/ReadBMPResult.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Settings/Settings.h"
#include "tests/ImportExport/jpeg/JpegFixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/PDFWriter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using jpegtest::Picture;

namespace {

constexpr char kGs[] = "/usr/bin/gs";

// Shapes, a stroke and text: edges that anti-aliasing and resolution change.
constexpr char kPage[] =
    "1 0 0 setrgbcolor 10 10 80 40 rectfill\n"
    "0 0.5 1 setrgbcolor 4 setlinewidth 150 50 30 0 360 arc stroke\n"
    "0 0.6 0 setrgbcolor /Helvetica findfont 24 scalefont setfont 20 60 moveto (Gs) show\n";

// The bounding box gives the page its size, 200 x 100 points, which is 200 x 100 pixels at 72 dpi.
// The tests pass the same size to Ghostscript as -g200x100, so a change here must be made there
// too.
std::string PostScriptFile() {
    return std::string("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 200 100\n%%EndComments\n") + kPage + "showpage\n";
}

// The box starts at (50, 30) instead of the origin, and the translate moves kPage by the same
// amount. Once the box corner is placed at the origin, the picture is again 200 x 100 with the
// shapes at their usual places.
std::string EPSFile() {
    return std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 50 30 250 130\n%%EndComments\n") +
           "50 30 translate\n" + kPage + "showpage\n";
}

// One page of 200 x 100 points drawing the same page, and a second page of 100 x 100, landscape by
// /Rotate 90 when asked.
std::string PDFFile(int inRotate) {
    // Objects are referred to by their position counted from 1: the catalog is 1 0 R, the page 3 0
    // R, and the empty slot at index 3 is the content stream 4 0 R. Inserting an object means
    // renumbering the references.
    std::vector<std::string> theObjects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate " + std::to_string(inRotate) +
            " /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    // The blue stroke is a straight line here, not the circle of kPage, so a PDF rendering can
    // only be compared with another rendering of this PDF, never with the PostScript page.
    const std::string theContent =
        "1 0 0 rg 10 10 80 40 re f 0 0.5 1 RG 4 w 120 50 m 180 50 l S BT /F1 24 Tf 0 0.6 0 rg 20 60 Td (Gs) Tj ET";
    theObjects[3] = mvtest::PDFStream(theContent);
    return mvtest::WritePDF(theObjects, "/Root 1 0 R", "%PDF-1.6\n");
}

Picture CanvasPicture(ECanvas& inCanvas) { return jpegtest::BitmapPicture(inCanvas.GetBitmap()); }

// The 2 x 2 average that anti-aliased drawing applies to its double-resolution rendering.
Picture Halve(const Picture& inPicture) {
    // Integer division drops an odd last column or row, so the block reads below stay inside the
    // picture.
    Picture theHalf{inPicture.width / 2, inPicture.height / 2, 3, {}};
    // Assumes three bytes per pixel. The sum of four samples reaches 1020 and is shifted, not
    // rounded: 255, 255, 0, 0 add up to 510 and give 127, where rounding would give 128 and break
    // the exact comparison.
    auto at = [&](int32_t x, int32_t y, int c) { return int(inPicture.bytes[(size_t(y) * inPicture.width + x) * 3 + c]); };
    for (int32_t y = 0; y < theHalf.height; ++y)
        for (int32_t x = 0; x < theHalf.width; ++x)
            for (int c = 0; c < 3; ++c)
                theHalf.bytes.push_back(
                    uint8_t((at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) + at(2 * x + 1, 2 * y + 1, c)) >> 2));
    return theHalf;
}

int MaxDifference(const Picture& inA, const Picture& inB) {
    // Two bytes differ by at most 255, so 256 marks pictures of different size, and a test that
    // expects 0 fails on them without reading past the end of the shorter one.
    if (inA.width != inB.width || inA.height != inB.height || inA.bytes.size() != inB.bytes.size()) return 256;
    int theMax = 0;
    for (size_t i = 0; i < inA.bytes.size(); ++i) theMax = std::max(theMax, std::abs(int(inA.bytes[i]) - int(inB.bytes[i])));
    return theMax;
}

// Every test gets its own directory, registry path and canvas. The helpers write their files into
// mDir, and a test that draws several pictures makes local canvases, because a canvas without a
// size takes that of the first picture.
class DrawPostScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        MV_REQUIRE_ORACLES(kGs);
        // The fixture's members are built before SetUp runs, so MORVELLAN_REGISTRY already points
        // into mDir when the setting is written. A failed assertion here keeps the test body from
        // running.
        ASSERT_EQ(WritePrefLong("APSImport", 0), 0);
    }

    // The result is the directory joined with the name, so even a name that begins with a dash
    // gives a path that does not.
    fs::path Write(const std::string& inName, const std::string& inBytes) {
        mvtest::WriteFileBytes(mDir / inName, inBytes);
        return mDir / inName;
    }
    // Ghostscript run directly: aliased, at the resolution, optionally at a fixed pixel size.
    Picture Direct(const fs::path& inFile, int inResolution, std::vector<std::string> inExtra = {}) {
        // One alpha bit for text and graphics switches anti-aliasing off. NOPAUSE and BATCH let
        // Ghostscript run through the pages and exit without waiting for input.
        std::vector<std::string> theArguments = {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=ppmraw",
                                                 "-dTextAlphaBits=1", "-dGraphicsAlphaBits=1",
                                                 "-r" + std::to_string(inResolution)};
        theArguments.push_back("-sOutputFile=" + (mDir / "direct.ppm").string());
        // The extra arguments must come before the file: PostScript given with -c has to run
        // first, and the closing -f makes the next argument a file name again.
        theArguments.insert(theArguments.end(), inExtra.begin(), inExtra.end());
        theArguments.push_back(inFile.string());
        const mvtest::ProgramRun theRun = mvtest::RunProgram(kGs, theArguments, mDir.path());
        // An ASSERT cannot be used in a function that returns a value, so a failed run is recorded
        // and the reading goes on.
        EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
        std::string thePPM = mvtest::ReadFileBytes(mDir / "direct.ppm");
        // With the comment's newline at position n, the bytes 3 to n are n - 2 in number. In
        // "P6\n# ab\n" the newline is at 7, so five bytes go and the dimensions follow "P6\n"
        // directly.
        if (thePPM.starts_with("P6\n#")) thePPM.erase(3, thePPM.find('\n', 3) - 2);  // Ghostscript's comment line
        return jpegtest::ReadPNM(thePPM);
    }
    // Reads mCanvas only; tests with local canvases must ask those for their errors.
    std::string Errors() {
        ErrorList* theList = mCanvas.GetError();
        return theList ? theList->GetText() : "";
    }

    // Must stay declared before mRegistry, whose initializer uses it; members are built in the
    // order of declaration.
    mvtest::TempDir mDir;
    mvtest::ScopedEnv mRegistry{"MORVELLAN_REGISTRY", (mDir / "registry").string()};
    ECanvas mCanvas;
    std::string mRect;
};

TEST_F(DrawPostScriptTest, FilesDrawAsGhostscriptDrawsThemWithoutAntialiasing) {
    // The direct arguments give PostScript its pixel size, since Ghostscript does not take it from
    // the bounding box comment by default. The PDF needs none, as its MediaBox sets the page.
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> direct;
    } theCases[] = {
        {"page.ps", PostScriptFile(), {"-g200x100"}},
        // An EPS file is placed as the EPSF inclusion procedures place it: box corner at the origin,
        // stroke adjustment off.
        {"figure.eps", EPSFile(), {"-g200x100", "-c", "-50 -30 translate false setstrokeadjust", "-f"}},
        {"page.pdf", PDFFile(0), {}},
    };
    for (const auto& theCase : theCases) {
        ECanvas theCanvas;
        const fs::path theFile = Write(theCase.name, theCase.bytes);
        // PostScript gets a CMYK look by default, which plain Ghostscript output does not have, so
        // colorspace=rgb is needed for an exact match.
        ASSERT_EQ(theCanvas.DrawFile(theFile.string(), "antialias=false colorspace=rgb", mRect), 0)
            << theCase.name << ": " << theCanvas.GetError()->GetText();
        EXPECT_EQ(mRect, "0,0,200,100") << theCase.name;
        const Picture theDirect = Direct(theFile, 72, theCase.direct);
        EXPECT_EQ(MaxDifference(CanvasPicture(theCanvas), theDirect), 0) << theCase.name;
    }
}

TEST_F(DrawPostScriptTest, AntialiasingAveragesADoubleResolutionRendering) {
    const fs::path theFile = Write("page.pdf", PDFFile(0));
    ASSERT_EQ(mCanvas.DrawFile(theFile.string(), "", mRect), 0) << Errors();
    // At 144 dpi the page is 400 x 200 pixels, and halving brings it to the 200 x 100 of the
    // canvas. No colour key is needed, because a PDF draws the same with and without
    // colorspace=rgb.
    EXPECT_EQ(MaxDifference(CanvasPicture(mCanvas), Halve(Direct(theFile, 144))), 0);
}

TEST_F(DrawPostScriptTest, PlacementKeysPlaceThePage) {
    const fs::path theFile = Write("page.ps", PostScriptFile());
    ASSERT_EQ(mCanvas.SetWidth(300), 0);
    ASSERT_EQ(mCanvas.SetHeight(200), 0);
    ASSERT_EQ(mCanvas.DrawFile(theFile.string(), "antialias=false colorspace=rgb x=40 y=60", mRect), 0) << Errors();
    // The page keeps its own size, so the right and bottom edges are 40 + 200 and 60 + 100.
    EXPECT_EQ(mRect, "40,60,240,160");
    const Picture theDirect = Direct(theFile, 72, {"-g200x100"});
    Picture thePlaced{200, 100, 3, {}};
    const Picture theCanvas = CanvasPicture(mCanvas);
    // Cuts the page out of the 300 pixel wide canvas. Its first pixel is number 60 * 300 + 40 =
    // 18040, at byte 54120.
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 200; ++x)
            for (int c = 0; c < 3; ++c) thePlaced.bytes.push_back(theCanvas.bytes[(size_t(y + 60) * 300 + x + 40) * 3 + c]);
    EXPECT_EQ(MaxDifference(thePlaced, theDirect), 0);
}

TEST_F(DrawPostScriptTest, APageTurnedByRotateIsDrawnUprightOnce) {
    const fs::path theFile = Write("turned.pdf", PDFFile(90));
    ASSERT_EQ(mCanvas.DrawFile(theFile.string(), "antialias=false", mRect), 0) << Errors();
    // The 200 x 100 page becomes 100 x 200 after one quarter turn; a second turn would swap the
    // sides back. The pixel comparison then shows a turn in the wrong direction, as Ghostscript
    // applies /Rotate itself.
    EXPECT_EQ(mRect, "0,0,100,200");
    EXPECT_EQ(MaxDifference(CanvasPicture(mCanvas), Direct(theFile, 72)), 0);
}

TEST_F(DrawPostScriptTest, DrawPSDrawsTheTextAsGhostscriptDoes) {
    ASSERT_EQ(mCanvas.DrawPS(PostScriptFile(), "antialias=false colorspace=rgb", mRect), 0) << Errors();
    // DrawPS takes the text itself, so the same text is written to a file only for the direct run.
    EXPECT_EQ(MaxDifference(CanvasPicture(mCanvas), Direct(Write("page.ps", PostScriptFile()), 72, {"-g200x100"})), 0);
}

TEST_F(DrawPostScriptTest, PostScriptTakesTheCMYKLookUnlessRGBIsAsked) {
    const std::string thePDF = PDFFile(0);
    const fs::path thePS = Write("page.ps", PostScriptFile());
    ECanvas theRGB, theCMYK;
    ASSERT_EQ(theRGB.DrawFile(thePS.string(), "antialias=false colorspace=rgb", mRect), 0);
    ASSERT_EQ(theCMYK.DrawFile(thePS.string(), "antialias=false", mRect), 0);
    // MaxDifference reports the largest difference of a single channel, so one clearly changed
    // pixel is enough to pass.
    EXPECT_GT(MaxDifference(CanvasPicture(theRGB), CanvasPicture(theCMYK)), 8) << "inverted, then through the profiles";
    const fs::path theFile = Write("page.pdf", thePDF);
    ECanvas thePDFDefault, thePDFRGB;
    ASSERT_EQ(thePDFDefault.DrawFile(theFile.string(), "antialias=false", mRect), 0);
    ASSERT_EQ(thePDFRGB.DrawFile(theFile.string(), "antialias=false colorspace=rgb", mRect), 0);
    EXPECT_EQ(MaxDifference(CanvasPicture(thePDFDefault), CanvasPicture(thePDFRGB)), 0);
}

TEST_F(DrawPostScriptTest, HostileFileNamesStayFileNames) {
    // A single file name, as it holds no slash. Split at its spaces or read as options, it would
    // lift the file restrictions, quit early or send the output to evil.pdf.
    const std::string theName = "-dNOSAFER \"it's\" -c quit -sOutputFile=evil.pdf";
    const fs::path theFile = Write(theName, PDFFile(0));
    const Picture theExpected = Direct(theFile, 72);
    const fs::path theHere = fs::current_path();
    // The bare name resolves only from inside mDir. A relative evil.pdf would also land here,
    // which is why the last check looks in this directory.
    fs::current_path(mDir.path());
    for (const std::string& thePath : {theFile.string(), theName}) {
        // Straight from the file: the renderer is handed the name the caller gave.
        const std::string theBytes = mvtest::ReadFileBytes(theFile);
        GSRenderer theRenderer;
        ErrorList theErrors;
        theRenderer.SetErrorList(&theErrors);
        // Open gets a view of theBytes together with the path, and theBytes lives until the end of
        // the iteration, longer than the renderer.
        ASSERT_TRUE(theRenderer.Open({reinterpret_cast<const uint8_t*>(theBytes.data()), theBytes.size()}, thePath));
        std::string theBMP;
        EXPECT_TRUE(theRenderer.RenderSource(theBMP)) << thePath << ": " << theErrors.GetText();
        Bitmap theBitmap;
        // Without halving, the bitmap keeps the rendered size, so a width of 200 means one pixel
        // per point.
        ReadBMPResult(theErrors, HalveBMP::No, theBMP, theBitmap);
        EXPECT_FALSE(theErrors.HasErrors()) << theErrors.GetText();
        EXPECT_EQ(theBitmap.mWidth, 200);
    }
    ECanvas theCanvas;
    // The same name through the whole drawing route. It is relative, so this has to come before
    // the working directory is restored.
    EXPECT_EQ(theCanvas.DrawFile(theName, "antialias=false", mRect), 0) << theCanvas.GetError()->GetText();
    fs::current_path(theHere);
    EXPECT_EQ(MaxDifference(CanvasPicture(theCanvas), theExpected), 0);
    EXPECT_FALSE(fs::exists(mDir / "evil.pdf"));
}

TEST_F(DrawPostScriptTest, AJobThatNeverEndsIsStoppedAtTheTimeOut) {
    const auto theStart = std::chrono::steady_clock::now();
    // An empty procedure repeated by loop never finishes, so only the one second time-out can end
    // the call. The limit of four seconds leaves room for starting and stopping the process.
    EXPECT_NE(mCanvas.DrawPS("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 50 50\n{} loop\n", "timeout=1", mRect), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - theStart, std::chrono::seconds(4));
    const std::string theText = Errors();
    EXPECT_NE(theText.find("Could not render PostScript or PDF file."), std::string::npos) << theText;
    EXPECT_NE(theText.find("1460"), std::string::npos) << theText;
    EXPECT_EQ(mRect, "0,0,0,0");
}

TEST_F(DrawPostScriptTest, AnEnormousPageIsRefusedBeforeGhostscriptRuns) {
    ASSERT_EQ(mCanvas.SetWidth(50), 0);
    ASSERT_EQ(mCanvas.SetHeight(50), 0);
    const auto theStart = std::chrono::steady_clock::now();
    // At one pixel per point this page would have 100000 x 100000 = 10^10 pixels. The size is
    // known from the bounding box comment alone, so the refusal needs no rendering.
    EXPECT_NE(mCanvas.DrawPS("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 100000 100000\nshowpage\n", "", mRect), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - theStart, std::chrono::seconds(2));
    EXPECT_NE(Errors().find("Image is bigger than the maximum we allow."), std::string::npos) << Errors();
}

TEST_F(DrawPostScriptTest, AJobCannotWriteFiles) {
    const fs::path theTarget = mDir / "written.txt";
    // The dup keeps a second reference to the file, because writestring consumes one and closefile
    // needs the other. The call has to fail and the file must not exist, so neither opening nor
    // creating it may succeed.
    const std::string theJob = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 50 50\n(" + theTarget.string() +
                               ") (w) file dup (x) writestring closefile showpage\n";
    EXPECT_NE(mCanvas.DrawPS(theJob, "", mRect), 0);
    EXPECT_NE(Errors().find("Could not render PostScript or PDF file."), std::string::npos) << Errors();
    EXPECT_FALSE(fs::exists(theTarget));
}

TEST_F(DrawPostScriptTest, HostileJobsFailAndTouchNothingOutside) {
    const fs::path theMarker = mDir / "marker.txt";
    mvtest::WriteFileBytes(theMarker, "kept");
    const fs::path thePiped = mDir / "piped.txt";
    const std::string kHeader = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 50 50\n";
    // The jobs cover reading, starting a command, deleting, renaming and memory. In the last one
    // the strings stay on the operand stack, so their memory cannot be reclaimed while the loop
    // runs.
    const std::pair<const char*, std::string> kJobs[] = {
        {"reads /etc/passwd", "(/etc/passwd) (r) file 100 string readstring pop 10 10 moveto show showpage\n"},
        {"opens a pipe", "(%pipe%touch " + thePiped.string() + ") (w) file closefile showpage\n"},
        {"deletes a file", std::string("(").append(theMarker.string()).append(") deletefile showpage\n")},
        {"renames a file", std::string("(").append(theMarker.string()).append(") (").append((mDir / "moved.txt").string()).append(") renamefile showpage\n")},
        {"allocates without end", "[ { 100000 string } loop ] showpage\n"},
    };
    for (const auto& [theName, theJob] : kJobs) {
        // The time-out bounds the job that allocates without end, should no memory or stack limit
        // stop it first.
        EXPECT_NE(mCanvas.DrawPS(kHeader + theJob, "timeout=2", mRect), 0) << theName;
        EXPECT_NE(Errors().find("Could not render PostScript or PDF file."), std::string::npos) << theName << ": " << Errors();
    }
    // Checked after all the jobs, since an error text alone does not show that a job had no effect
    // before it failed.
    EXPECT_FALSE(fs::exists(thePiped));
    EXPECT_EQ(mvtest::ReadFileBytes(theMarker), "kept");
    EXPECT_FALSE(fs::exists(mDir / "moved.txt"));
    // The next request draws.
    EXPECT_EQ(mCanvas.DrawPS(PostScriptFile(), "antialias=false colorspace=rgb", mRect), 0) << Errors();
}

// The explicit length of 54 counts 22 characters, the zero byte and 31 more. Without it the string
// would end at the zero byte and become plain text, which is drawn and not refused.
TEST_F(DrawPostScriptTest, DataThatIsNoPageIsNotAValidImage) {
    // Binary: plain text that is no PostScript would be drawn as text.
    const std::string theData("not PostScript at all,\0but long enough to be looked at", 54);
    EXPECT_NE(mCanvas.DrawPS(theData, "", mRect), 0);
    EXPECT_NE(Errors().find("Not a valid image"), std::string::npos) << Errors();
}

}  // namespace
