// Tiling and shading patterns rendered by psrun (--cmyk-profile device) beside Ghostscript (png16m,
// -dUseFastColor: device colours by the formulas on both sides) on a
// 240 x 240 point page at 150 dpi: coloured and uncoloured cells, the three tiling types, steps past
// the box, negative and of no whole pixel, moved, turned, skewed and mirrored pattern matrices, cells
// drawing past their box, a stroked hatch, a pattern painting another, shapes, strokes and text in a
// pattern, curves in a cell, anti-aliasing, and shading patterns. Tiling patterns filling the page,
// aliased, may differ in at most 0.1 % of the pixels; shapes keep a PSNR of 30 dB; shading patterns at
// most 1 % of the pixels off by more than 8 levels.
//
// Not compared: turned lattices on anti-aliased pages (Ghostscript blends a coloured cell's edge
// pixels with white and lays them opaque, so white seams run between its cells, whatever lies under
// them: about 21-24 dB; ours composites the edges over the page), and the default flatness (ours
// 0.25, Ghostscript's 1: the curve rows set 1).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPsrun[] = MV_BINARY_DIR "/psrun";
constexpr char kGhostscript[] = "/usr/bin/gs";
constexpr int kPagePixels = 500;  // 240 points at 150 dpi

// Cells of 24 points (50 pixels): a coloured one of three rectangles, an uncoloured one of the same
// rectangles; /tile makes a pattern of one with the given PaintType, TilingType, steps and matrix.
constexpr char kProlog[] =
    "%!PS\n"
    "/coloured { pop 1 0 0 setrgbcolor 2.3 2.3 9.5 9.5 rectfill 0 0.5 1 setrgbcolor 11.3 11.3 10.2 10.2 rectfill\n"
    "  0 0 0 setrgbcolor 6.3 14.3 4.2 7.1 rectfill } def\n"
    "/shape { pop 2.3 2.3 9.5 9.5 rectfill 11.3 11.3 10.2 10.2 rectfill 6.3 14.3 4.2 7.1 rectfill } def\n"
    "/tile { /m exch def /ys exch def /xs exch def /tt exch def /pp exch def /pt exch def\n"
    "  << /PatternType 1 /PaintType pt /TilingType tt /BBox [0 0 24 24] /XStep xs /YStep ys /PaintProc /pp load >>\n"
    "  m makepattern } def\n"
    "/ground { 0 0 240 240 rectfill } def\n"
    "/full { pop 1 0.8 0 setrgbcolor 0 0 24 24 rectfill 0 0 1 setrgbcolor 4 4 10 10 rectfill } def\n"
    "/past { pop 0 0 1 setrgbcolor -5 -5 34 34 rectfill } def\n"
    "/hatch { pop 0 0 moveto 24 24 lineto 3 setlinewidth stroke } def\n"
    "/disc { pop 0 0.4 0.8 setrgbcolor 1 setflat 12 12 9.3 0 360 arc fill } def\n"
    "/zig { pop 0.8 0 0 setrgbcolor 2 setlinewidth 3 3 moveto 12 20 lineto 21 5 lineto stroke } def\n";

// Exact: at most 0.1 % of the pixels differ; Psnr: 30 dB; Shading: at most 1 % of the pixels off by
// more than 8 levels (the subdivision of smooth shadings differs).
enum class Check { Exact, Psnr, Shading };

struct SheetCase {
    const char* name;
    std::string body;  // drawn after the prolog, in a gsave
    Check check;
    int level = 0;  // psrun's anti-aliasing level; Ghostscript then uses GraphicsAlphaBits 4
};

std::string shadingPattern(const std::string& inShading) {
    return "<< /PatternType 2 /Shading " + inShading + " >> matrix makepattern setpattern ";
}

std::vector<SheetCase> sheetCases() {
    const std::string theAxial =
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 20 220 200] /Extend [true true] /Function << "
        "/FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
    const std::string theRadial =
        "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 120 10 130 120 100] /Extend [true true] /Function << "
        "/FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0.5 0] /N 1 >> >>";
    const std::string theTriangles =
        "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
        "/Decode [0 240 0 240 0 1 0 1 0 1] /DataSource <00 1010 ff0000 00 e020 00ff00 00 80e0 0000ff> >>";
    const std::string theText = "/Helvetica-Bold findfont 90 scalefont setfont 10 80 moveto (Ab) show";
    std::vector<SheetCase> c;
    c.push_back({"coloured", "1 /coloured load 1 24 24 matrix tile setpattern ground", Check::Exact});
    c.push_back({"tiling type 2", "1 /coloured load 2 24 24 matrix tile setpattern ground", Check::Exact});
    c.push_back({"tiling type 3", "1 /coloured load 3 24 24 matrix tile setpattern ground", Check::Exact});
    c.push_back({"steps past the box", "1 /coloured load 1 36 48 matrix tile setpattern ground", Check::Exact});
    c.push_back({"negative steps", "1 /coloured load 1 -36 -24 matrix tile setpattern ground", Check::Exact});
    c.push_back({"moved pattern", "1 /coloured load 1 24 24 [1 0 0 1 7.2 4.8] tile setpattern ground", Check::Exact});
    c.push_back({"steps of no whole pixel", "1 /coloured load 1 26 22 matrix tile setpattern ground", Check::Exact});
    c.push_back({"quarter turn", "1 /coloured load 1 24 24 90 matrix rotate tile setpattern ground", Check::Exact});
    c.push_back({"mirrored", "1 /coloured load 1 24 24 [-1 0 0 1 0 0] tile setpattern ground", Check::Exact});
    c.push_back({"space changed after makepattern",
                 "40 40 translate 1 /coloured load 1 24 24 matrix tile 0.5 0.5 scale setpattern ground", Check::Exact});
    c.push_back({"uncoloured gray", "/DeviceGray setcolorspace 0.3 2 /shape load 1 24 24 matrix tile setpattern ground",
                 Check::Exact});
    c.push_back({"uncoloured rgb",
                 "[/Pattern /DeviceRGB] setcolorspace 0 0.6 0 2 /shape load 1 24 24 matrix tile setcolor ground", Check::Exact});
    c.push_back({"uncoloured cmyk",
                 "[/Pattern /DeviceCMYK] setcolorspace 0 0.6 0 0.2 2 /shape load 1 24 24 matrix tile setcolor ground",
                 Check::Exact});
    c.push_back({"pattern in a cell",
                 "/inner 2 /shape load 1 6 6 [0.25 0 0 0.25 0 0] tile def "
                 "1 { pop 0 0 1 setrgbcolor 2 2 20 20 rectfill 1 0 0 inner setpattern 4 4 16 16 rectfill } 1 24 24 matrix tile "
                 "setpattern ground",
                 Check::Exact});
    c.push_back({"shape in a pattern", "1 /coloured load 1 24 24 matrix tile setpattern 120 120 100 0 360 arc fill", Check::Psnr});
    c.push_back({"stroked", "1 /coloured load 1 24 24 matrix tile setpattern 12 setlinewidth 30 30 moveto 210 120 lineto "
                            "40 210 lineto stroke",
                 Check::Psnr});
    c.push_back({"text", "1 /coloured load 1 24 24 matrix tile setpattern " + theText, Check::Psnr});
    c.push_back({"anti-aliased", "1 /coloured load 1 24 24 matrix tile setpattern 120 120 100 0 360 arc fill", Check::Psnr, 8});
    // Anti-aliased, a coloured cell keeps the coverage of what it paints; an uncoloured one takes
    // every pixel its figures reach into, as on an aliased page.
    c.push_back({"anti-aliased cells", "1 /coloured load 1 24 24 matrix tile setpattern ground", Check::Psnr, 7});
    c.push_back({"anti-aliased curves in a cell", "1 /disc load 1 24 24 matrix tile setpattern ground", Check::Psnr, 7});
    c.push_back({"anti-aliased strokes in a cell", "1 /zig load 1 24 24 matrix tile setpattern ground", Check::Psnr, 7});
    c.push_back({"anti-aliased turned cells apart",
                 "1 /full load 1 60 60 [0.866025 0.5 -0.5 0.866025 30.3 20.7] tile setpattern ground", Check::Psnr, 7});
    c.push_back({"anti-aliased uncoloured hatch",
                 "[/Pattern /DeviceRGB] setcolorspace 0 0.6 0 2 /hatch load 1 24 24 matrix tile setcolor ground", Check::Psnr, 7});
    for (const char* theMatrix : {"15 matrix rotate", "30 matrix rotate", "45 matrix rotate", "60 matrix rotate",
                                  "[1 0.3 0.4 1 0 0]", "[0.8 0.6 -0.6 0.8 3 5]"}) {
        c.push_back({"turned lattice", std::string("1 /full load 1 24 24 ") + theMatrix + " tile setpattern ground", Check::Exact});
    }
    // What a cell draws past its box is cut away along the turned box.
    c.push_back({"turned cell drawing past its box", "1 /past load 1 40 40 30 matrix rotate tile setpattern ground", Check::Exact});
    c.push_back({"uncoloured hatch",
                 "[/Pattern /DeviceRGB] setcolorspace 0 0.6 0 2 /hatch load 1 24 24 matrix tile setcolor ground", Check::Exact});
    c.push_back({"turned uncoloured hatch",
                 "[/Pattern /DeviceRGB] setcolorspace 0 0.6 0 2 /hatch load 1 24 24 20 matrix rotate tile setcolor ground",
                 Check::Exact});
    // Curves in a cell are cut into chords within the flatness before the cell's pixels are taken.
    c.push_back({"curves in a cell", "1 /disc load 1 24 24 matrix tile setpattern ground", Check::Psnr});
    c.push_back({"curves in a turned cell", "1 /disc load 1 24 24 30 matrix rotate tile setpattern ground", Check::Exact});
    c.push_back({"axial shading pattern", shadingPattern(theAxial) + "ground", Check::Shading});
    // Background fills what the shading leaves for a shading pattern; sh ignores it.
    c.push_back({"shading pattern background",
                 shadingPattern("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [80 0 160 0] /Background [0 0.6 0.2] "
                                "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>") +
                     "20 20 200 100 rectfill << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [120 180 0 120 180 40] "
                     "/Background [0 0.6 0.2] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0 1] /N 1 >> >> shfill",
                 Check::Shading});
    c.push_back({"rotated shading pattern",
                 "<< /PatternType 2 /Shading " + theAxial + " >> 20 matrix rotate makepattern setpattern ground", Check::Shading});
    c.push_back({"radial shading pattern in a shape", shadingPattern(theRadial) + "120 120 100 0 360 arc fill", Check::Shading});
    c.push_back({"triangle shading pattern", shadingPattern(theTriangles) + "ground", Check::Shading});
    c.push_back({"shading pattern in text", shadingPattern(theAxial) + theText, Check::Shading});
    c.push_back({"anti-aliased shading pattern", shadingPattern(theRadial) + "120 120 100 0 360 arc fill", Check::Shading, 8});
    return c;
}

// The number ImageMagick's compare prints for the metric.
// AE counts the pixels off by more than inFuzz.
double compareMetric(const fs::path& inA, const fs::path& inB, const char* inMetric, const fs::path& inFolder,
                     const char* inFuzz = "1%") {
    const char* theFuzz = std::string(inMetric) == "PSNR" ? "1%" : inFuzz;
    const auto theRun =
        mvtest::RunProgram(mvtest::kCompare, {"-metric", inMetric, "-fuzz", theFuzz, inA.string(), inB.string(), "null:"}, inFolder);
    if (theRun.err.rfind("inf", 0) == 0) return 1e9;
    return std::atof(theRun.err.c_str());
}

TEST(PatternSheet, MatchesGhostscript) {
    MV_REQUIRE_ORACLES(kGhostscript, mvtest::kCompare);
    mvtest::TempDir theFolder;
    int theIndex = 0;
    for (const SheetCase& c : sheetCases()) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.body);
        const std::string theTag = "case" + std::to_string(theIndex++);
        const fs::path thePage = theFolder.path() / (theTag + ".ps");
        mvtest::WriteFileBytes(thePage, std::string(kProlog) + "gsave " + c.body + " grestore showpage\n");
        const auto theOurs = mvtest::RunProgram(kPsrun, {"-r", "150", "-o", (theFolder.path() / ("ours-" + theTag)).string(), "--cmyk-profile", "device", "-a",
                                                         std::to_string(c.level), "-p", "240x240", thePage.string()},
                                                theFolder.path());
        ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
        const auto theTheirs = mvtest::RunProgram(
            kGhostscript,
            {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r150", "-dDEVICEWIDTHPOINTS=240",
             "-dDEVICEHEIGHTPOINTS=240", "-dFIXEDMEDIA", "-dUseFastColor", "-dGraphicsAlphaBits=" + std::string(c.level ? "4" : "1"),
             "-dTextAlphaBits=" + std::string(c.level ? "4" : "1"),
             "-sOutputFile=" + (theFolder.path() / ("gs-" + theTag + ".png")).string(), thePage.string()},
            theFolder.path());
        ASSERT_EQ(theTheirs.exitCode, 0) << theTheirs.err;
        const fs::path theOursPng = theFolder.path() / ("ours-" + theTag + "-1.png");
        const fs::path theTheirsPng = theFolder.path() / ("gs-" + theTag + ".png");
        if (c.check == Check::Exact) {
            EXPECT_LE(compareMetric(theOursPng, theTheirsPng, "AE", theFolder.path()), 0.001 * kPagePixels * kPagePixels);
        } else if (c.check == Check::Shading) {
            EXPECT_LE(compareMetric(theOursPng, theTheirsPng, "AE", theFolder.path(), "3.2%"), 0.01 * kPagePixels * kPagePixels);
        } else {
            EXPECT_GE(compareMetric(theOursPng, theTheirsPng, "PSNR", theFolder.path()), 30.0);
        }
    }
}

}  // namespace
