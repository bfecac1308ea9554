// shfill pages of every built shading type beside Ghostscript's at 150 dpi, aliased and anti-aliased
// (PSNR and the share of pixels off by more than 8 levels); the pixels the mended rules decide (the
// axial parameter over a Function's Domain, mesh values clamped to the Domain, function-based pixels
// outside the Domain left unpainted); and the dictionaries that are errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pssrc/support/RasterRender.h"
#include "tests/pssrc/support/RgbPages.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr char kPsrun[] = MV_BINARY_DIR "/psrun";
constexpr int kDpi = 150;
// 200 points at 150 dpi make 416.67 pixels, so the two renderers have to round the page size alike
// before their pixels can be compared.
constexpr int kPagePoints = 200;

using Page = pstest::RgbPage;
using pstest::readPpm;

// psrun's page of the program (anti-aliasing level 0 or 7), as a PPM.
Page oursOf(const std::string& inProgram, int inLevel, const mvtest::TempDir& inFolder) {
    // The file names are fixed, so each call overwrites the page before it and the folder holds
    // just the latest one.
    mvtest::WriteFileBytes(inFolder / "page.ps", inProgram + "\nshowpage\n");
    const std::string theSize = std::to_string(kPagePoints) + "x" + std::to_string(kPagePoints);
    const auto theRun = mvtest::RunProgram(kPsrun,
                                           {"-r", std::to_string(kDpi), "-o", (inFolder / "ours").string(), "-d", "rgb",
                                            "--cmyk-profile", "device", "-a", std::to_string(inLevel), "-p", theSize, (inFolder / "page.ps").string()},
                                           inFolder.path());
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and cannot stand
    // in a function that returns a Page.
    EXPECT_EQ(theRun.exitCode, 0) << theRun.out << theRun.err;
    // psrun adds the page number to the name it is given, hence ours-1.png. The ppm: prefix makes
    // convert write the raw format that readPpm takes.
    const auto theConverted = mvtest::RunProgram(
        mvtest::kConvert, {(inFolder / "ours-1.png").string(), "ppm:" + (inFolder / "ours.ppm").string()}, inFolder.path());
    EXPECT_EQ(theConverted.exitCode, 0) << theConverted.err;
    return readPpm(inFolder / "ours.ppm");
}

Page ghostscriptOf(const std::string& inProgram, int inAlphaBits, const mvtest::TempDir& inFolder) {
    mvtest::WriteFileBytes(inFolder / "page.ps", inProgram + "\nshowpage\n");
    // The resolution and the page size in points are the ones psrun gets. FIXEDMEDIA keeps a
    // program from changing that size.
    const auto theRun = mvtest::RunProgram(
        rastertest::kGhostscript,
        {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r" + std::to_string(kDpi),
         "-dDEVICEWIDTHPOINTS=" + std::to_string(kPagePoints), "-dDEVICEHEIGHTPOINTS=" + std::to_string(kPagePoints),
         "-dFIXEDMEDIA", "-dGraphicsAlphaBits=" + std::to_string(inAlphaBits), "-dUseFastColor",
         "-sOutputFile=" + (inFolder / "gs.ppm").string(), (inFolder / "page.ps").string()},
        inFolder.path());
    EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
    return readPpm(inFolder / "gs.ppm");
}

// The PSNR by ImageMagick's compare of the two pages as written last.
double psnrOf(const mvtest::TempDir& inFolder) {
    // compare prints the metric on its error stream, not on its output. Its exit code is left
    // unchecked because it is also nonzero when the images merely differ.
    const auto theRun = mvtest::RunProgram(
        mvtest::kCompare, {"-metric", "PSNR", (inFolder / "ours.ppm").string(), (inFolder / "gs.ppm").string(), "null:"},
        inFolder.path());
    // Equal pages have no error and so an infinite PSNR; 1000 lies above any limit asked of it
    // here.
    if (theRun.err.rfind("inf", 0) == 0) return 1000;
    // Text that is no number, such as a message from compare, gives 0 and so fails the caller's
    // lower limit.
    return std::atof(theRun.err.c_str());
}

// Gives the share of pixels in which at least one channel differs by more than inLevels. Both
// pages must have the same size, because the loop runs over inA's bytes and indexes inB with them.
double shareOff(const Page& inA, const Page& inB, int inLevels) {
    size_t theOff = 0;
    for (size_t i = 0; i < inA.rgb.size(); i += 3) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(int(inA.rgb[i + c]) - int(inB.rgb[i + c])) > inLevels) {
                ++theOff;
                // A pixel counts once: one that is off in red and in green adds 1, not 2.
                break;
            }
        }
    }
    return double(theOff) / double(inA.rgb.size() / 3);
}

// A ramp from black to white over the Domain [lo hi].
std::string grayRamp(const char* inDomain, int inComps) {
    // With no Bounds the stitching function has a single piece, and Encode maps the whole Domain
    // onto that piece's [0 1]. Over [2 4] the input 3 becomes 0.5, which is mid gray.
    const std::string c0 = inComps == 1 ? "[0]" : "[0 0 0]", c1 = inComps == 1 ? "[1]" : "[1 1 1]";
    return std::string("<< /FunctionType 3 /Domain ") + inDomain + " /Bounds [] /Encode [0 1] /Functions [<< " +
           "/FunctionType 2 /Domain [0 1] /C0 " + c0 + " /C1 " + c1 + " /N 1 >>] >>";
}

// This text carries the /Function key with it, whereas grayRamp returns the bare dictionary and
// its users write the key themselves.
const char kRGBRamp[] = "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

// One shading to compare; the name goes into the trace of a failure. The program has no showpage,
// since oursOf and ghostscriptOf each add it.
struct SheetPage {
    const char* name;
    std::string program;
};

std::vector<SheetPage> sheetPages() {
    const std::string theRamp = kRGBRamp;
    // Left open on purpose: each axial page adds its own entries and then closes the dictionary
    // with >>.
    const std::string theAxial = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [40 60 160 140] ";
    const std::string theRadial = "<< /ShadingType 3 /ColorSpace /DeviceRGB " + theRamp;
    // A lattice of 3 x 3 vertices, RGB at each, 8-bit coordinates and components from a hex string.
    const std::string theLattice =
        "<< /ShadingType 5 /ColorSpace /DeviceRGB /VerticesPerRow 3 /BitsPerCoordinate 8 /BitsPerComponent 8 "
        "/Decode [0 200 0 200 0 1 0 1 0 1] /DataSource <"
        "1414ff0000 6414ffff00 b41e00ff00 1e64ff00ff 645a808080 b46e00ffff 14b40000ff 64aa000000 b4b4ffffff> >> shfill";
    // In the free-form meshes the first number of a vertex is its edge flag. Flag 0 starts a
    // triangle, flag 1 joins the new vertex to the last two of the triangle before, and flag 2
    // joins it to the first and the third. The array page's fourth vertex, flag 1 at 190 190, thus
    // makes a second triangle with the green and the blue vertex. In the stream page a vertex
    // takes 6 bytes: one for the flag, two for each coordinate and one for the Function's input.
    return {
        {"axial plain", theAxial + theRamp + " >> shfill"},
        {"axial extended", theAxial + "/Extend [true true] " + theRamp + " >> shfill"},
        {"axial Domain", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Domain [2 4] /Extend [true false] "
                         "/Function << /FunctionType 2 /Domain [2 4] /C0 [0 1 0] /C1 [1 0 1] /N 1 >> >> shfill"},
        {"axial rotated gray", "100 100 translate 30 rotate << /ShadingType 2 /ColorSpace /DeviceGray /Coords [-60 0 60 0] "
                               "/Extend [true true] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >> >> shfill"},
        {"radial nested", theRadial + " /Coords [100 100 90 110 110 10] /Extend [true true] >> shfill"},
        {"radial disc", theRadial + " /Coords [100 100 0 100 100 80] >> shfill"},
        {"radial offset", theRadial + " /Coords [80 90 0 100 100 80] /Extend [false true] >> shfill"},
        {"radial cone", theRadial + " /Coords [50 100 20 150 110 40] /Extend [true true] >> shfill"},
        {"radial cylinder", theRadial + " /Coords [50 100 25 150 100 25] >> shfill"},
        {"radial BBox", theRadial + " /Coords [100 100 0 100 100 90] /BBox [40 40 170 120] >> shfill"},
        {"radial clipped", "30 30 140 120 rectclip " + theRadial + " /Coords [100 100 5 100 100 100] >> shfill"},
        {"function-based", "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [150 0 0 150 25 25] "
                           "/Function << /FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [2 2] "
                           "/BitsPerSample 8 /DataSource <ff0000 00ff00 0000ff ffffff> >> >> shfill"},
        {"function-based rotated", "100 100 translate 20 rotate << /ShadingType 1 /ColorSpace /DeviceGray "
                                   "/Domain [-1 1 -1 1] /Matrix [60 0 0 40 0 0] /Function << /FunctionType 0 "
                                   "/Domain [-1 1 -1 1] /Range [0 1] /Size [2 2] /BitsPerSample 8 /DataSource <00ff8040> "
                                   ">> >> shfill"},
        {"free-form array", "<< /ShadingType 4 /ColorSpace /DeviceRGB /DataSource [0 20 20 1 0 0 0 180 40 0 1 0 0 90 180 0 0 1 "
                            "1 190 190 1 1 0] >> shfill"},
        {"free-form stream Function", "<< /ShadingType 4 /ColorSpace /DeviceRGB " + theRamp +
                                          " /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 "
                                          "/Decode [0 200 0 200 0 1] /DataSource <00 1000 1000 00  00 f000 2000 80  "
                                          "00 8000 f000 ff  02 f000 f000 40> >> shfill"},
        {"lattice", theLattice},
    };
}

// The shadings' pages beside Ghostscript's, aliased and anti-aliased.
TEST(Shading, SheetMatchesGhostscript) {
    MV_REQUIRE_ORACLES(rastertest::kGhostscript, mvtest::kConvert, mvtest::kCompare);
    // One folder serves all pages, which works because psnrOf reads the two files before the next
    // pass writes over them.
    mvtest::TempDir theFolder;
    for (const SheetPage& thePage : sheetPages()) {
        for (const int theLevel : {0, 7}) {
            SCOPED_TRACE(std::string(thePage.name) + (theLevel ? " anti-aliased" : " aliased"));
            // One alpha bit turns Ghostscript's anti-aliasing off and 4 bits are its finest
            // setting, so they stand beside psrun's levels 0 and 7.
            const Page theTheirs = ghostscriptOf(thePage.program, theLevel ? 4 : 1, theFolder);
            const Page theOurs = oursOf(thePage.program, theLevel, theFolder);
            // A difference in size has to end the test here, because shareOff would index past the
            // end of a smaller second page.
            ASSERT_EQ(theOurs.width, theTheirs.width);
            ASSERT_EQ(theOurs.height, theTheirs.height);
            // 30 dB is a root mean square error of about 8 levels out of 255, taken over the whole
            // page.
            EXPECT_GE(psnrOf(theFolder), 30.0);
            // The PSNR averages, so a few badly wrong pixels could hide in it. This limit counts
            // them: 1 percent of a page is roughly 1,730 pixels.
            EXPECT_LE(shareOff(theOurs, theTheirs, 8), 0.01);
        }
    }
}

// Pixels the parameter rules decide, on pages of 200 points at 150 dpi (a point is 150/72 pixels).
TEST(Shading, ParameterRulesPaintTheirPixels) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    mvtest::TempDir theFolder;
    // Takes a place in points with y up, while image rows run from the top, hence the flip. For x
    // = 100 the column is int(208.33) = 208. The place has to lie on the page, as nothing here
    // clamps it.
    const auto pixel = [](const Page& inPage, double inX, double inY) {
        const uint8_t* p = inPage.at(int(inX * kDpi / 72), inPage.height - 1 - int(inY * kDpi / 72));
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // The axis spans the Function's Domain [2 4]: its middle is t = 3, half way between the colours.
    const Page theAxial = oursOf("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Domain [2 4] "
                                 "/Function " + grayRamp("[2 4]", 3) + " >> shfill",
                                 0, theFolder);
    for (const int c : pixel(theAxial, 100, 100)) EXPECT_NEAR(c, 128, 3);
    // Two points from the start is 1 percent of the axis, which is between 2 and 3 levels above
    // black.
    for (const int c : pixel(theAxial, 2, 100)) EXPECT_LE(c, 4);
    // Vertex values beyond [0 1] keep their place in a Function whose Domain is [0 2]: the vertex of 2
    // is white, the one of 1 half gray.
    const Page theMesh = oursOf("<< /ShadingType 4 /ColorSpace /DeviceGray /Function " + grayRamp("[0 2]", 1) +
                                    " /DataSource [0 0 0 0  0 0 200 2  0 200 0 1] >> shfill",
                                0, theFolder);
    // The value at (2, 196) is 2 * 196 / 200 + 1 * 2 / 200 = 1.97, and over a Domain of [0 2] that
    // is level 251. Had the vertex value been cut to 1, the pixel would come out near mid gray.
    for (const int c : pixel(theMesh, 2, 196)) EXPECT_GE(c, 245);
    // Here the vertex of 1 dominates: 0.98 + 0.02 = 1, half of the Domain.
    for (const int c : pixel(theMesh, 196, 2)) EXPECT_NEAR(c, 128, 8);
    // A function-based shading paints its Domain only, aliased or not: outside stays the white page.
    const std::string theFunctionBased =
        "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0.25 0.75 0.25 0.75] /Matrix [200 0 0 200 0 0] "
        "/Function << /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] >> >> dup /Function get /DataSource ({pop pop 0}) put "
        "shfill";
    // The Matrix takes the Domain 0.25 to 0.75 to the square from 50 to 150 points. The Function
    // itself accepts 0 to 1 and gives black everywhere, so white outside the square can come only
    // from the shading's own Domain.
    for (const int theLevel : {0, 7}) {
        const Page theFunction = oursOf(theFunctionBased, theLevel, theFolder);
        for (const int c : pixel(theFunction, 100, 100)) EXPECT_EQ(c, 0);
        // The probes lie 30 points from the square's edges, where anti-aliasing has no part, so
        // the levels can be exact. This one is left of the square, the next above it.
        for (const int c : pixel(theFunction, 20, 100)) EXPECT_EQ(c, 255);
        for (const int c : pixel(theFunction, 100, 180)) EXPECT_EQ(c, 255);
    }
}

// Dictionaries that cannot be painted: the error each gives, the job going on.
TEST(Shading, BadDictionariesAreErrors) {
    // dict is the inside of the dictionary without its brackets. An empty error means that shfill
    // has to succeed.
    struct Case {
        std::string dict;
        const char* error;
    };
    const std::string theRGB = "/ColorSpace /DeviceRGB ";
    const std::string theRamp = kRGBRamp;
    // The mesh cases turn on the length of a vertex. With RGB an array vertex is 6 numbers, so 11
    // numbers are a typecheck, while 12 are two whole vertices that make no triangle and paint
    // nothing without an error. In the 8-bit streams a free-form vertex is 6 bytes and a lattice
    // vertex, which has no flag, is 5, so 7 and 8 bytes end in the middle of one. Decode needs a
    // pair for x, for y and for each component: 10 numbers, not 4.
    const Case kCases[] = {
        {"/ShadingType 8", "rangecheck"},
        {"/ShadingType 0", "rangecheck"},
        {"/ShadingType (2)", "typecheck"},
        {"", "undefined"},
        {"/ShadingType 6 " + theRGB, "undefined"},  // no DataSource
        {"/ShadingType 2 /Coords [0 0 1 1]", "undefined"},  // neither ColorSpace nor Function
        {"/ShadingType 2 /ColorSpace /Pattern " + theRamp + " /Coords [0 0 1 1]", "typecheck"},
        {"/ShadingType 2 " + theRGB + theRamp, "undefined"},
        {"/ShadingType 2 " + theRGB + theRamp + " /Coords [0 0 1]", "typecheck"},
        {"/ShadingType 2 " + theRGB + theRamp + " /Coords [0 0 1 1] /Extend [true]", "typecheck"},
        {"/ShadingType 2 " + theRGB + theRamp + " /Coords [0 0 1 1] /Domain [0]", "typecheck"},
        {"/ShadingType 2 /ColorSpace /DeviceGray " + theRamp + " /Coords [0 0 1 1]", "rangecheck"},
        {"/ShadingType 2 " + theRGB + theRamp + " /Coords [0 0 1 1] /BBox [0 0 1]", "rangecheck"},
        {"/ShadingType 2 " + theRGB + theRamp + " /Coords [0 0 1 1] /Background [1]", "rangecheck"},
        {"/ShadingType 2 " + theRGB + theRamp + " /Coords [0 0 1 1] /Background [1 0 0]", ""},
        {"/ShadingType 3 " + theRGB + theRamp + " /Coords [0 0 1 1 1 -1]", "rangecheck"},
        {"/ShadingType 2 " + theRGB + "/Coords [0 0 1 1]", "typecheck"},  // colours need the Function
        {"/ShadingType 3 " + theRGB + "/Coords [0 0 0 1 1 1]", "typecheck"},
        {"/ShadingType 1 " + theRGB, "typecheck"},
        {"/ShadingType 1 " + theRGB + theRamp, "rangecheck"},  // one input, not two
        {"/ShadingType 1 /ColorSpace /DeviceGray /Function << /FunctionType 2 /Domain [0 1 0 1] /C0 [0] /C1 [1] /N 1 >> "
         "/Matrix [1 0 0 1]",
         "rangecheck"},
        {"/ShadingType 4 " + theRGB, "undefined"},
        {"/ShadingType 4 " + theRGB + "/DataSource [0 0 0 1 0 0 0 1 0 1 0]", "typecheck"},
        {"/ShadingType 4 " + theRGB + "/DataSource [1 0 0 1 0 0 0 1 0 1 0 0 0 0 1 0 0 0]", "typecheck"},
        {"/ShadingType 4 " + theRGB + "/DataSource [0 0 0 1 0 0 0 1 0 1 0 0 0 0 1 0 0 0 3 1 1 0 0 0]", "typecheck"},
        {"/ShadingType 4 " + theRGB + "/DataSource [0 0 0 1 0 0 0 1 0 1 0 0]", ""},  // incomplete: nothing
        {"/ShadingType 4 " + theRGB + "/DataSource [0 0 0 1 0 0 0 1 1 1 0 0 0 2 2 0 0 1]", ""},  // degenerate
        {"/ShadingType 4 " + theRGB + "/DataSource [0 0 0 (x) 0 0]", "typecheck"},
        {"/ShadingType 4 " + theRGB + "/BitsPerCoordinate 33 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0 1 0 1 0 1] /DataSource <00>",
         "rangecheck"},
        {"/ShadingType 4 " + theRGB + "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 3 "
         "/Decode [0 1 0 1 0 1 0 1 0 1] /DataSource <00>",
         "rangecheck"},
        {"/ShadingType 4 " + theRGB + "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0 1 0 1 0 1] /DataSource <>",
         "rangecheck"},
        {"/ShadingType 4 " + theRGB + "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0 1 0 1 0 1] /DataSource <00010203040506>",
         "typecheck"},
        {"/ShadingType 4 " + theRGB + "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1] /DataSource <0001020304050>",
         "rangecheck"},
        {"/ShadingType 4 " + theRGB + "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0 1 0 1 0 1] /DataSource 5",
         "typecheck"},
        {"/ShadingType 5 " + theRGB + "/VerticesPerRow 1 /DataSource []", "rangecheck"},
        {"/ShadingType 5 " + theRGB + "/DataSource []", "undefined"},
        {"/ShadingType 5 " + theRGB + "/VerticesPerRow 2 /BitsPerCoordinate 8 /BitsPerComponent 8 "
         "/Decode [0 1 0 1 0 1 0 1 0 1] /DataSource <0001020304050607>",
         "typecheck"},
    };
    mvtest::TempDir theFolder;
    std::string theProgram;
    for (const Case& theCase : kCases) {
        // Each case runs inside stopped, so its error is caught and the next case still runs. The
        // bar is printed whether or not there was an error, which keeps the answers in step with
        // the cases; a success leaves nothing before its bar.
        theProgram += "{<< " + theCase.dict + " >> shfill} stopped {$error /errorname get =only} if (|) print\n";
    }
    mvtest::WriteFileBytes(theFolder / "errors.ps", theProgram);
    // All cases share one run, so a case that ended the job would also leave the later answers
    // empty and fail those that expect a name.
    const auto theRun = mvtest::RunProgram(kPsrun, {"-m", "64", (theFolder / "errors.ps").string()}, theFolder.path());
    ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
    std::istringstream theAnswers(theRun.out);
    for (const Case& theCase : kCases) {
        // A new string for each case: once the output has run out, getline leaves it empty and no
        // earlier answer is compared again.
        std::string theAnswer;
        std::getline(theAnswers, theAnswer, '|');
        EXPECT_EQ(theAnswer, theCase.error) << theCase.dict.substr(0, 160);
    }
}

// A mesh bigger than the job's memory ends in VMerror, the job going on; a mesh of a million vertices
// read from a string paints.
TEST(Shading, HugeMeshesStayWithinTheMemoryCap) {
    mvtest::TempDir theFolder;
    // A vertex is 4 bytes: flag, x, y and gray. Each call of the procedure hands out 40,000 bytes,
    // or 10,000 vertices, and 10,000 calls make 10^8. After that the empty string signals the end
    // of the data. The string is all zeros, so every flag is 0 and the data is well formed; size
    // alone has to stop it.
    const std::string theProgram =
        "/m << /ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
        "/Decode [0 1 0 1 0 1] >> def\n"
        // 10^8 vertices of 4 bytes from a procedure that hands out the same string again.
        "/s 40000 string def /n 10000 def\n"
        "{m /DataSource {n 0 gt {/n n 1 sub def s} {()} ifelse} put m shfill} stopped {$error /errorname get =only} if "
        "(|) print\n";
    mvtest::WriteFileBytes(theFolder / "huge.ps", theProgram);
    const auto theRun = mvtest::RunProgram(kPsrun, {"-m", "64", (theFolder / "huge.ps").string()}, theFolder.path());
    ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
    // The bar after the name shows that the program went on past the error.
    EXPECT_EQ(theRun.out, "VMerror|");
}

}  // namespace
