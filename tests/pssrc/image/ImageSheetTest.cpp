// Sampled images rendered by psrun (--cmyk-profile device) beside Ghostscript (png16m, -dNOINTERPOLATE,
// -dUseFastColor: device colours by the formulas on both sides) on a
// 240 x 240 point page at 150 dpi: every depth in each device space, Decode inversions, colour keys,
// masked images, stencils both ways, several sources, clipping. Images drawn at whole pixels per
// sample, aliased, may differ in at most 0.1 % of the pixels; rotated, skewed or anti-aliased ones,
// and images the page device smooths, keep a PSNR of 30 dB. Ghostscript leaves a colour-keyed sample
// of the last row or column painted now and then: keyed images may differ by two whole samples.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Turns a table of PostScript snippets into pages, renders each page with two external
// interpreters and lets ImageMagick compare the results. The string builders assemble the bodies,
// sheetCases() pairs each with a tolerance, an anti-aliasing level and a delivery, and the single
// test wraps the body in the prolog before running both programs on the same page file. The bodies
// call mkdata and place, so they work only behind the prolog. Cases share nothing but the
// temporary folder, where a running index keeps their files apart.
constexpr char kPsrun[] = MV_BINARY_DIR "/psrun";
constexpr char kGhostscript[] = "/usr/bin/gs";
// 240 / 72 * 150 = 500. It must follow the resolution and page size handed to both programs,
// because the pixel tolerance is computed from it.
constexpr int kPagePixels = 500;  // 240 points at 150 dpi

// Pseudo-random sample bytes made by the page itself, the same in both interpreters: n mkdata string.
constexpr char kProlog[] =
    "%!PS\n"
    "/mkdata { /n exch def /s n string def /seed 12345 def\n"
    "  0 1 n 1 sub { s exch seed 75 mul 74 add 65537 mod dup /seed exch def 256 mod put } for s } def\n"
    "/place { 24 24 translate 192 192 scale } def\n";

// Keyed: as Exact, but up to two whole samples may differ (see above).
enum class Check { Exact, Psnr, Keyed };

// The cases are brace-initialised by position, so a new member belongs at the end with a default,
// or every entry of the table has to change.
struct SheetCase {
    const char* name;
    std::string body;  // drawn after the prolog, in a gsave
    Check check;
    int level = 0;      // psrun's anti-aliasing level; Ghostscript then uses GraphicsAlphaBits 4
    // Chooses psrun's -d value, the Ghostscript device and the file extension together; the three
    // have to agree for the comparison to find two files of one kind.
    const char* delivery = "rgb";
};

// Bytes of an image of 8 x 8 samples of inComps components at inBits.
int dataBytes(int inBits, int inComps, int inWidth = 8, int inHeight = 8) {
    // Rows are padded to whole bytes one by one, so the rounding comes before the multiplication
    // by the height: 8 samples of 12 bits take 96 bits, 12 bytes a row and 96 bytes in all.
    return (inWidth * inBits * inComps + 7) / 8 * inHeight;
}

// The matrix maps the unit square to 8 x 8 samples with the first row on top. place makes that
// square 192 points wide, so a sample is 24 points or exactly 50 pixels, and the 24 point offset
// is 50 pixels too: every sample edge lies on a pixel edge, which the exact comparison needs.
std::string grayImage(int inBits) {
    return "place 8 8 " + std::to_string(inBits) + " [8 0 0 -8 0 8] " + std::to_string(dataBytes(inBits, 1)) +
           " mkdata image";
}

// false announces a single data source with interleaved components; inComps goes both into the
// data size and to the operator, so the string holds exactly one image.
std::string colorImage(int inBits, int inComps) {
    return "place 8 8 " + std::to_string(inBits) + " [8 0 0 -8 0 8] " + std::to_string(dataBytes(inBits, inComps)) +
           " mkdata false " + std::to_string(inComps) + " colorimage";
}

// Three sources cut from one run of data: red, green and blue rows of their own.
std::string multiSource(int inBits) {
    // At 8 bits n is 64: the page makes 192 bytes and cuts them at 0, 64 and 128. Each dup and
    // exch keeps the whole string on top for the next cut, so the sources end up on the stack in
    // the order red, green, blue before true and the 3.
    const int n = dataBytes(inBits, 1);
    const std::string a = std::to_string(n), b = std::to_string(2 * n);
    return "place 8 8 " + std::to_string(inBits) + " [8 0 0 -8 0 8] " + std::to_string(3 * n) + " mkdata dup 0 " + a +
           " getinterval exch dup " + a + " " + a + " getinterval exch " + b + " " + a + " getinterval true 3 colorimage";
}

// inComps only sizes the data and must match inSpace by hand. The callers bring their Decode array
// in inExtra, as an image dictionary requires one.
std::string dictImage(const std::string& inSpace, int inBits, int inComps, const std::string& inExtra) {
    return inSpace + " setcolorspace place << /ImageType 1 /Width 8 /Height 8 /BitsPerComponent " + std::to_string(inBits) +
           " /ImageMatrix [8 0 0 -8 0 8] /DataSource " + std::to_string(dataBytes(inBits, inComps)) + " mkdata " + inExtra +
           " >> image";
}

std::vector<SheetCase> sheetCases() {
    std::vector<SheetCase> theCases;
    for (int b : {1, 2, 4, 8, 12, 16}) theCases.push_back({"gray" , grayImage(b), Check::Exact});
    for (int b : {1, 2, 4, 8, 12, 16}) theCases.push_back({"rgb", colorImage(b, 3), Check::Exact});
    for (int b : {1, 4, 8, 16}) theCases.push_back({"cmyk", colorImage(b, 4), Check::Exact});
    // The three loops above add 6 + 6 + 4 = 16 cases. The 16 must change with their depth lists:
    // with fewer cases the unsigned subtraction would wrap round. The shared name loses nothing,
    // as the trace also prints the body with its depth.
    for (size_t i = theCases.size() - 16; i < theCases.size(); ++i) theCases[i].name = "depth";
    theCases.push_back({"gray on a gray page", grayImage(8), Check::Exact, 0, "gray"});
    theCases.push_back({"rgb on a gray page", colorImage(8, 3), Check::Exact, 0, "gray"});
    theCases.push_back({"rgb on a cmyk page", colorImage(8, 3), Check::Exact, 0, "cmyk"});
    theCases.push_back({"cmyk on a cmyk page", colorImage(4, 4), Check::Exact, 0, "cmyk"});
    theCases.push_back({"gray on a cmyk page", grayImage(8), Check::Exact, 0, "cmyk"});
    theCases.push_back({"several sources 8 bits", multiSource(8), Check::Exact});
    theCases.push_back({"several sources 4 bits", multiSource(4), Check::Exact});
    theCases.push_back({"decode inverted rgb", dictImage("/DeviceRGB", 8, 3, "/Decode [1 0 1 0 1 0]"), Check::Exact});
    theCases.push_back({"decode inverted gray 4 bits", dictImage("/DeviceGray", 4, 1, "/Decode [1 0]"), Check::Exact});
    // Each component gets another range: cyan stops at 0.5, magenta runs backwards, yellow goes
    // from 0.2 to 0.8 and black keeps its full range. A mix-up of components or of the two ends
    // would therefore show.
    theCases.push_back({"decode narrowed cmyk", dictImage("/DeviceCMYK", 8, 4, "/Decode [0 0.5 1 0 0.2 0.8 0 1]"), Check::Exact});
    // The key is one exact value per component, compared with the raw 2-bit samples 0 to 3. The
    // page is filled with red first, so that unpainted samples show the backdrop and not white
    // paper.
    theCases.push_back({"colour key values rgb",
                        "1 0 0 setrgbcolor 0 0 240 240 rectfill " +
                            dictImage("/DeviceRGB", 2, 3, "/Decode [0 1 0 1 0 1] /ImageType 4 /MaskColor [1 2 3]"),
                        Check::Keyed});
    theCases.push_back({"colour key value gray",
                        "0 0 1 setrgbcolor 0 0 240 240 rectfill " +
                            dictImage("/DeviceGray", 4, 1, "/Decode [0 1] /ImageType 4 /MaskColor [7]"),
                        Check::Keyed});
    // Sixteen entries of three bytes, 48 in all, to match the highest index 15.
    const std::string theIndexed = "[/Indexed /DeviceRGB 15 <ff0000 00ff00 0000ff ffff00 00ffff ff00ff 808080 000000 "
                                   "ffffff 400000 004000 000040 804000 008040 400080 c0c0c0>]";
    for (int b : {1, 2, 4, 8}) {
        // The upper Decode end equals the highest sample, 15 at 4 bits, so samples serve as
        // indices unchanged. At 8 bits samples can exceed 15, and the language then holds them to
        // the last entry, c0c0c0.
        theCases.push_back({"indexed", dictImage(theIndexed, b, 1, "/Decode [0 " + std::to_string((1 << b) - 1) + "]"),
                            Check::Exact});
    }
    // Sample 3 becomes index 15 - 3 = 12, so Decode has to apply before the lookup.
    theCases.push_back({"indexed decode inverted", dictImage(theIndexed, 4, 1, "/Decode [15 0]"), Check::Exact});
    // The procedure turns a tint t into red 0.5 t, green t and blue 0: full tint gives (0.5, 1,
    // 0).
    theCases.push_back({"separation", dictImage("[/Separation /Spot /DeviceRGB {dup 0.5 mul exch 0}]", 8, 1, "/Decode [0 1]"),
                        Check::Exact});
    // The two tints stay on the stack as cyan and magenta, and the procedure adds zero yellow and
    // black.
    theCases.push_back({"devicen", dictImage("[/DeviceN [/A /B] /DeviceCMYK {0 0}]", 4, 2, "/Decode [0 1 0 1]"),
                        Check::Exact});
    theCases.push_back({"imagemask paints zeros", "0 0.5 0 setrgbcolor place 8 8 false [8 0 0 -8 0 8] 8 mkdata imagemask",
                        Check::Exact});
    theCases.push_back({"imagemask paints ones", "0 0 1 setrgbcolor place 8 8 true [8 0 0 -8 0 8] 8 mkdata imagemask",
                        Check::Exact});
    // Decode [1 0] is the dictionary's way to say true: ones paint. Sixteen samples across make 2
    // bytes a row, 32 in all, and cells of 25 whole pixels.
    theCases.push_back({"imagemask dictionary decode",
                        "1 0 0 setrgbcolor place << /ImageType 1 /Width 16 /Height 16 /BitsPerComponent 1 /ImageMatrix "
                        "[16 0 0 -16 0 16] /Decode [1 0] /DataSource 32 mkdata >> imagemask",
                        Check::Exact});
    // The blanks at both ends matter, since the text is spliced between other tokens. With Decode
    // [0 1] a mask sample of 0 paints and 1 leaves the backdrop.
    const std::string theMaskData = " /DataSource 8 mkdata /ImageMatrix [8 0 0 -8 0 8] /Width 8 /Height 8 /BitsPerComponent 1 /Decode [0 1] ";
    // Mask and image have their own sizes: each of the 4 x 4 image samples lies under 2 x 2 mask
    // samples. The image needs 4 x 4 x 3 = 48 bytes.
    theCases.push_back({"masked image separate sources",
                        "0 1 0 setrgbcolor 0 0 240 240 rectfill /DeviceRGB setcolorspace place << /ImageType 3 /InterleaveType 3 "
                        "/MaskDict << /ImageType 1" + theMaskData + ">> /DataDict << /ImageType 1 /Width 4 /Height 4 "
                        "/BitsPerComponent 8 /ImageMatrix [4 0 0 -4 0 4] /Decode [0 1 0 1 0 1] /DataSource 48 mkdata >> >> image",
                        Check::Exact});
    // Every pixel carries its mask sample ahead of red, green and blue, 4 bytes in all, hence 8 x
    // 8 x 4 = 256. The mask must have the depth of the image here.
    theCases.push_back({"masked image interleaved samples",
                        "0 1 0 setrgbcolor 0 0 240 240 rectfill /DeviceRGB setcolorspace place << /ImageType 3 /InterleaveType 1 "
                        "/MaskDict << /ImageType 1 /Width 8 /Height 8 /BitsPerComponent 8 /Decode [0 1] /ImageMatrix [8 0 0 -8 0 8] >> "
                        "/DataDict << /ImageType 1 /Width 8 /Height 8 /BitsPerComponent 8 /ImageMatrix [8 0 0 -8 0 8] "
                        "/Decode [0 1 0 1 0 1] /DataSource 256 mkdata >> >> image",
                        Check::Exact});
    // The mask has twice the rows of the image, so two mask rows come before each image row. Both
    // matrices still cover the same unit square.
    theCases.push_back({"masked image interleaved rows",
                        "0 1 0 setrgbcolor 0 0 240 240 rectfill /DeviceGray setcolorspace place << /ImageType 3 /InterleaveType 2 "
                        "/MaskDict << /ImageType 1 /Width 8 /Height 8 /BitsPerComponent 1 /Decode [0 1] /ImageMatrix [8 0 0 -8 0 8] >> "
                        "/DataDict << /ImageType 1 /Width 8 /Height 4 /BitsPerComponent 8 /ImageMatrix [8 0 0 -4 0 4] "
                        "/Decode [0 1] /DataSource 48 mkdata >> >> image",
                        Check::Exact});
    theCases.push_back({"clipped to a circle", "120 120 90 0 360 arc clip " + colorImage(8, 3), Check::Psnr});
    // Moving the page centre to the origin and back makes the turn happen about the centre.
    theCases.push_back({"rotated rgb", "120 120 translate 33 rotate -120 -120 translate " + colorImage(8, 3), Check::Psnr});
    // x becomes x + 0.4 y - 40, so the square reaches from -6.4 to 262.4 points and the page edge
    // cuts it on both sides.
    theCases.push_back({"skewed gray", "[1 0 0.4 1 -40 0] concat " + grayImage(4), Check::Psnr});
    theCases.push_back({"rotated imagemask", "120 120 translate 20 rotate -120 -120 translate 1 0 0 setrgbcolor "
                                             "place 8 8 true [8 0 0 -8 0 8] 8 mkdata imagemask",
                        Check::Psnr});
    theCases.push_back({"anti-aliased rotated rgb", "120 120 translate 33 rotate -120 -120 translate " + colorImage(8, 3),
                        Check::Psnr, 8});
    theCases.push_back({"anti-aliased rotated imagemask", "120 120 translate 20 rotate -120 -120 translate 0 0 1 setrgbcolor "
                                                          "place 8 8 false [8 0 0 -8 0 8] 8 mkdata imagemask",
                        Check::Psnr, 8});
    // Smoothed by the page device (level 7): sample edges are blended over one pixel, where Ghostscript
    // without interpolation keeps them hard.
    const std::string theInterpolated = dictImage("/DeviceRGB", 8, 3, "/Decode [0 1 0 1 0 1] /Interpolate true");
    // The scale makes a sample 46.5 pixels wide, so sample edges fall inside pixels and there is
    // something to smooth.
    theCases.push_back({"smoothed rgb", "[0.93 0 0 0.93 7 5] concat " + theInterpolated, Check::Psnr, 7});
    theCases.push_back({"smoothed rotated rgb", "120 120 translate 33 rotate -120 -120 translate " + theInterpolated,
                        Check::Psnr, 7});
    return theCases;
}

// The number ImageMagick's compare prints for the metric.
double compareMetric(const fs::path& inA, const fs::path& inB, const char* inMetric, const fs::path& inFolder) {
    // compare prints the metric on its error stream and exits with 1 when the images merely
    // differ, so the text is read and not the exit code. The 1 % fuzz keeps rounding differences
    // out of the AE count.
    const auto theRun = mvtest::RunProgram(mvtest::kCompare, {"-metric", inMetric, "-fuzz", "1%", inA.string(), inB.string(), "null:"},
                                           inFolder);
    // Identical images have an infinite PSNR; a huge number stands for it and passes the lower
    // bound.
    if (theRun.err.rfind("inf", 0) == 0) return 1e9;
    return std::atof(theRun.err.c_str());
}

const char* gsDevice(const std::string& inDelivery) {
    return inDelivery == "gray" ? "pnggray" : inDelivery == "cmyk" ? "pamcmyk32" : "png16m";
}

TEST(ImageSheet, MatchesGhostscript) {
    MV_REQUIRE_ORACLES(kGhostscript, mvtest::kCompare);
    mvtest::TempDir theFolder;
    int theIndex = 0;
    for (const SheetCase& c : sheetCases()) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.body);
        // Names repeat in the table ("depth", "indexed"), so files are named by number.
        const std::string theTag = "case" + std::to_string(theIndex++);
        const fs::path thePage = theFolder.path() / (theTag + ".ps");
        mvtest::WriteFileBytes(thePage, std::string(kProlog) + "gsave " + c.body + " grestore showpage\n");
        // A CMYK page is compared as PAM, the others as PNG.
        const std::string theDelivery = c.delivery;
        const std::string theExtension = theDelivery == "cmyk" ? ".pam" : ".png";
        const auto theOurs = mvtest::RunProgram(kPsrun, {"-r", "150", "-o", (theFolder.path() / ("ours-" + theTag)).string(),
                                                         "-d", theDelivery, "--cmyk-profile", "device", "-a",
                                                         std::to_string(c.level), "-p", "240x240", thePage.string()},
                                                theFolder.path());
        // A failed run ends the whole test and the later cases are not tried, whereas a failed
        // comparison below lets the loop go on.
        ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
        const auto theTheirs = mvtest::RunProgram(
            kGhostscript,
            {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", std::string("-sDEVICE=") + gsDevice(theDelivery), "-r150",
             "-dDEVICEWIDTHPOINTS=240", "-dDEVICEHEIGHTPOINTS=240", "-dFIXEDMEDIA", "-dUseFastColor", "-dNOINTERPOLATE",
             "-dGraphicsAlphaBits=" + std::string(c.level ? "4" : "1"),
             "-sOutputFile=" + (theFolder.path() / ("gs-" + theTag + theExtension)).string(), thePage.string()},
            theFolder.path());
        ASSERT_EQ(theTheirs.exitCode, 0) << theTheirs.err;
        // psrun was given only a prefix and adds the page number and extension itself; Ghostscript
        // got the full name.
        const fs::path theOursPng = theFolder.path() / ("ours-" + theTag + "-1" + theExtension);
        const fs::path theTheirsPng = theFolder.path() / ("gs-" + theTag + theExtension);
        if (c.check != Check::Psnr) {
            const double theCount = compareMetric(theOursPng, theTheirsPng, "AE", theFolder.path());
            // 0.1 % of 500 x 500 is 250 pixels; keyed cases add two samples of 50 x 50, which
            // makes 5250.
            EXPECT_LE(theCount, 0.001 * kPagePixels * kPagePixels + (c.check == Check::Keyed ? 2 * 50 * 50 : 0));
        } else {
            EXPECT_GE(compareMetric(theOursPng, theTheirsPng, "PSNR", theFolder.path()), 30.0);
        }
    }
}

}  // namespace
