// Swatches of the CIE-based spaces, of colour rendering dictionaries and of ICCBased spaces rendered by
// psrun at 150 dpi beside Ghostscript given the same profiles (its default and output profiles are
// ours), on gray, RGB and CMYK devices. Ghostscript renders CIE spaces through its own profiles and
// ignores colour rendering dictionaries, so the dictionaries here stand for sRGB: each swatch's centre
// stays within 4 levels of Ghostscript's for CIE spaces and renderings, 3 for ICC spaces.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pssrc/colour/ProfileFolder.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The binary under test comes from the build tree, while Ghostscript is taken from a fixed system
// path, which is also the path handed to the oracle check at the start of the test.
constexpr char kPsrun[] = MV_BINARY_DIR "/psrun";
constexpr char kGhostscript[] = "/usr/bin/gs";
constexpr int kDpi = 150;
// Layout in points, shared by page(), which paints the swatches, and by the test, which samples
// their centres, so both must use these same constants. A pitch of 48 with a size of 36 leaves
// gaps of 12. On a page 842 points high, row 0 reaches 836 and row 16 would start at 800 - 16 * 48
// = 32; row 17 would fall off the bottom.
constexpr double kPitch = 48, kSize = 36, kTop = 800, kLeft = 24;

// One line of swatches. The setup is PostScript run inside gsave and grestore, so a space or
// rendering dictionary set by one row does not reach the next. The tolerance is in 8-bit levels
// per channel.
struct Row {
    std::string setup;  // the space (and rendering) set before the swatches
    std::vector<std::string> colours;
    int tolerance;
    // Rows with this flag are still painted on every device, but the comparison skips them unless
    // the device has three channels.
    bool rgbOnly = false;  // a rendering: its RGB goes on to other devices by the plain formulas
};

// sRGB's decoding and the matrix from its linear values to XYZ (D65).
const std::string kSRGBDecode = "{dup 0.04045 le {12.92 div} {0.055 add 1.055 div 2.4 exp} ifelse} bind";
// Exact inverse of the decoding above: the two branches meet where 0.0031308 * 12.92 gives
// 0.04045.
const std::string kSRGBEncode = "{dup 0.0031308 le {12.92 mul} {1 2.4 div exp 1.055 mul 0.055 sub} ifelse} bind";
// Listed as PostScript wants it, the X, Y and Z of the first component, then of the second and the
// third. The X values add up to 0.9505, Y to 1 and Z to 1.089, which is the white point below, so
// 1 1 1 is exactly white.
const std::string kSRGBMatrix = "[0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505]";
const std::string kD65 = "/WhitePoint [0.9505 1 1.089]";
// The two dups leave three copies of the one decoding procedure in the array, as DecodeABC needs
// one for each component. These strings are built from one another when the program starts, in the
// order they are written, so each must stay below those it uses.
const std::string kSRGBSpace = "[/CIEBasedABC << " + kD65 + " /DecodeABC [" + kSRGBDecode + " dup dup] /MatrixABC " +
                               kSRGBMatrix + " /RangeLMN [0 0.9505 0 1 0 1.089] >>] setcolorspace";
// A rendering to sRGB: von Kries adaptation in Bradford's cone space, XYZ to linear sRGB, sRGB's encoding.
const std::string kSRGBRendering =
    "<< /ColorRenderingType 1 " + kD65 +
    " /MatrixPQR [0.8951 -0.7502 0.0389 0.2664 1.7135 -0.0685 -0.1614 0.0367 1.0296] /RangePQR [-0.5 2 -0.5 2 -0.5 2]"
    " /TransformPQR [{pop exch pop 3 get exch 3 get div mul} bind {pop exch pop 4 get exch 4 get div mul} bind"
    " {pop exch pop 5 get exch 5 get div mul} bind]"
    " /MatrixLMN [3.2406 -0.9689 0.0557 -1.5372 1.8758 -0.2040 -0.4986 0.0415 1.0570] /EncodeABC [" +
    kSRGBEncode + " dup dup]";

const std::vector<std::string> kRGBColours = {"0.2 0.4 0.6 setcolor", "0.8 0.3 0.2 setcolor", "0.5 0.5 0.5 setcolor",
                                              "0.7 0.65 0.3 setcolor", "0.25 0.55 0.35 setcolor", "1 1 1 setcolor",
                                              "0.05 0.05 0.1 setcolor"};
const std::vector<std::string> kGrayColours = {"0 setcolor", "0.25 setcolor", "0.5 setcolor", "0.75 setcolor", "1 setcolor"};

// A DEF table of n^3 entries equal to their own position: the space is its RangeABC once interpolated.
std::string rampTable(int n, int inDims) {
    // The dimensions come first, then the strings, each holding n * n entries of three bytes. With
    // three inputs there is one string for each value of the first. With four there is an array of
    // n strings for each value of the first, and that first input has no effect on the entries: 1
    // 0.5 0.5 0.5 gives the colour 0.5 0.5 0.5.
    std::ostringstream theText;
    theText << "/Table [";
    for (int i = 0; i < inDims; ++i) theText << n << " ";
    theText << "[";
    auto theEntry = [&](int a, int b, int c) {
        // Six hex digits and the terminator take 7 bytes. The grid needs n of at least 2, because
        // positions are divided by n - 1. The division is on integers, so for n = 3 the steps are
        // 0, 127 and 255, the middle one half a level under the true 127.5.
        char theHex[8];
        std::snprintf(theHex, sizeof theHex, "%02X%02X%02X", a * 255 / (n - 1), b * 255 / (n - 1), c * 255 / (n - 1));
        theText << theHex;
    };
    for (int h = 0; h < n; ++h) {
        if (inDims == 4) theText << "[";
        for (int i = 0; i < (inDims == 4 ? n : 1); ++i) {
            theText << "<";
            for (int j = 0; j < n; ++j) {
                // The three innermost indices become the colour. With four inputs these are i, j
                // and k; with three, i stays at 0 and h takes its place.
                for (int k = 0; k < n; ++k) inDims == 4 ? theEntry(i, j, k) : theEntry(h, j, k);
            }
            theText << ">";
        }
        if (inDims == 4) theText << "]";
    }
    theText << "]]";
    return theText.str();
}

// The position in this list is the row's position on the page, and it is the number printed when a
// swatch differs.
std::vector<Row> rows(const fs::path& inProfiles) {
    // The path goes unescaped into a PostScript string, so the folder's name must hold no
    // backslash and no unbalanced parenthesis. The file is opened when the page runs, by both
    // renderers.
    const std::string theICC = [&](const char* inName, int inN) {
        return "[/ICCBased << /N " + std::to_string(inN) + " /DataSource (" + (inProfiles / inName).string() +
               ") (r) file >>] setcolorspace";
    }("srgb.icc", 3);
    // CIEBasedA with a 2.2 exponent and CalGray with Gamma 2.2 describe the same grays in two
    // ways. kSRGBRendering is left without its closing brackets, so that a row can close it at
    // once or first add a RenderTable. That table holds the eight corners of the RGB cube at their
    // own positions, so interpolating in it changes nothing and the row expects the same colours
    // as the one without it.
    return {
        {kSRGBSpace, kRGBColours, 4},
        {"[/CIEBasedA << " + kD65 + " /DecodeA {2.2 exp} bind /MatrixA [0.9505 1 1.089] /RangeLMN [0 0.9505 0 1 0 1.089] >>] "
         "setcolorspace",
         kGrayColours, 4},
        {"[/CalGray << " + kD65 + " /Gamma 2.2 >>] setcolorspace", kGrayColours, 4},
        {"[/CalRGB << " + kD65 + " /Gamma [2.2 2.2 2.2] /Matrix " + kSRGBMatrix + " >>] setcolorspace", kRGBColours, 4},
        {"[/Lab << " + kD65 + " /Range [-128 127 -128 127] >>] setcolorspace",
         {"100 0 0 setcolor", "50 0 0 setcolor", "50 40 30 setcolor", "70 -30 30 setcolor", "40 10 -40 setcolor",
          "85 5 60 setcolor"},
         4},
        {"[/Lab << /WhitePoint [0.9642 1 0.8249] >>] setcolorspace",
         {"100 0 0 setcolor", "40 0 0 setcolor", "60 30 -20 setcolor"}, 4},
        {"[/CIEBasedDEF << " + kD65 + " /DecodeABC [" + kSRGBDecode + " dup dup] /MatrixABC " + kSRGBMatrix +
             " /RangeLMN [0 0.9505 0 1 0 1.089] " + rampTable(3, 3) + " >>] setcolorspace",
         kRGBColours, 4},
        {"[/CIEBasedDEFG << " + kD65 + " /DecodeABC [" + kSRGBDecode + " dup dup] /MatrixABC " + kSRGBMatrix +
             " /RangeLMN [0 0.9505 0 1 0 1.089] " + rampTable(2, 4) + " >>] setcolorspace",
         {"0 0 0.2 0.4 setcolor", "1 0.5 0.5 0.5 setcolor", "0.3 1 1 0 setcolor"}, 4},
        {kSRGBRendering + " >> setcolorrendering " + kSRGBSpace, kRGBColours, 4, true},
        {kSRGBRendering + " /RenderTable [2 2 2 [<000000 0000FF 00FF00 00FFFF> <FF0000 FF00FF FFFF00 FFFFFF>] 3 {} {} {}] >> "
                          "setcolorrendering " + kSRGBSpace,
         kRGBColours, 4, true},
        {kSRGBRendering + " >> setcolorrendering [/CalGray << " + kD65 + " /Gamma 2.2 >>] setcolorspace", kGrayColours, 4,
         true},
        {theICC, kRGBColours, 3},
        {"[/ICCBased << /N 1 /DataSource (" + (inProfiles / "jqxgray.icc").string() + ") (r) file >>] setcolorspace",
         kGrayColours, 3},
        {"[/ICCBased << /N 4 /DataSource (" + (inProfiles / "jqxcmyk.icc").string() + ") (r) file >>] setcolorspace",
         {"0 0 0 0 setcolor", "1 0 0 0 setcolor", "0 1 0 0 setcolor", "0 0 1 0 setcolor", "0 0 0 1 setcolor",
          "0.2 0.4 0.6 0.1 setcolor", "0.5 0.5 0.5 0.5 setcolor"},
         3},
    };
}

std::string page(const std::vector<Row>& inRows) {
    std::ostringstream thePage;
    thePage << "%!PS\n";
    for (size_t r = 0; r < inRows.size(); ++r) {
        // The setup runs once and the colours that follow are set in its space. Colour 2 of row 1,
        // for example, is painted at x = 24 + 2 * 48 = 120 and y = 800 - 48 = 752, its lower left
        // corner.
        thePage << "gsave " << inRows[r].setup << "\n";
        for (size_t i = 0; i < inRows[r].colours.size(); ++i)
            thePage << inRows[r].colours[i] << " " << kLeft + i * kPitch << " " << kTop - r * kPitch << " " << kSize << " "
                    << kSize << " rectfill\n";
        thePage << "grestore\n";
    }
    thePage << "showpage\n";
    return thePage.str();
}

// Samples are one byte each, interleaved by pixel, with the top row first and no padding between
// rows. at() checks no bounds, so callers must keep x, y and c inside the image.
struct Image {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> samples;
    int at(int x, int y, int c) const { return samples[(size_t(y) * width + x) * channels + c]; }
};

// Reads a .pam by hand and leaves other files to libpng. The caller states the channel count;
// false means a file that could not be read or, for a .pam, one whose size does not fit that
// count.
bool readImage(const fs::path& inPath, int inChannels, Image& outImage) {
    outImage.channels = inChannels;
    if (inPath.extension() == ".pam") {
        const std::string theBytes = mvtest::ReadFileBytes(inPath);
        const size_t theEnd = theBytes.find("ENDHDR\n");
        if (theEnd == std::string::npos) return false;
        std::istringstream theHeader(theBytes.substr(0, theEnd));
        std::string theKey;
        // Words other than the two keys, such as the magic number or the depth and its value, are
        // read and passed over.
        while (theHeader >> theKey) {
            if (theKey == "WIDTH") theHeader >> outImage.width;
            else if (theKey == "HEIGHT") theHeader >> outImage.height;
        }
        // The pixels start right after the marker, whose seven characters include the newline.
        outImage.samples.assign(theBytes.begin() + theEnd + 7, theBytes.end());
        // The header's depth is not read, so this comparison is what catches a wrong channel
        // count, as well as a truncated file.
        return outImage.samples.size() == size_t(outImage.width) * outImage.height * inChannels;
    }
    png_image theImage{};
    // libpng's simplified reader wants the structure zeroed and the version set before the first
    // call.
    theImage.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&theImage, inPath.c_str())) return false;
    // The format asked for must be set after the header is read, which fills in the file's own,
    // and before PNG_IMAGE_SIZE, which depends on it.
    theImage.format = inChannels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    outImage.width = int(theImage.width);
    outImage.height = int(theImage.height);
    outImage.samples.resize(PNG_IMAGE_SIZE(theImage));
    return png_image_finish_read(&theImage, nullptr, outImage.samples.data(), 0, nullptr) != 0;
}

struct Device {
    const char* ours;
    const char* gs;
    const char* extension;
    const char* profile;
    int channels;
};

TEST(CIESwatches, AgreeWithGhostscriptGivenOurProfiles) {
    MV_REQUIRE_ORACLES(kGhostscript);
    const fs::path& theProfiles = colourtest::profileFolder();
    ASSERT_FALSE(theProfiles.empty());
    const mvtest::TempDir theDir;
    const std::vector<Row> theRows = rows(theProfiles);
    mvtest::WriteFileBytes(theDir / "swatches.ps", page(theRows));
    if (const char* theKeep = std::getenv("MV_KEEP_SWATCHES")) mvtest::WriteFileBytes(theKeep, page(theRows));
    // The object has a name so that the setting lasts through the psrun runs below; a temporary
    // would be gone at the end of this statement.
    const mvtest::ScopedEnv theOptions("QUENNPSRC", "iccfolder=" + theProfiles.string());
    for (const Device& theDevice : {Device{"rgb", "png16m", ".png", "srgb.icc", 3},
                                    Device{"gray", "pnggray", ".png", "jqxgray.icc", 1},
                                    Device{"cmyk", "pamcmyk32", ".pam", "jqxcmyk.icc", 4}}) {
        SCOPED_TRACE(theDevice.ours);
        const std::string theOurs = (theDir / (std::string("ours-") + theDevice.ours)).string();
        const std::string theTheirs = (theDir / (std::string("gs-") + theDevice.ours)).string();
        auto theRun = mvtest::RunProgram(kPsrun, {"-r", std::to_string(kDpi), "-o", theOurs, "-d", theDevice.ours, "-p",
                                                  "595x842", (theDir / "swatches.ps").string()},
                                         theDir.path());
        ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
        // The resolution and page size match those given to psrun, since pixels are compared at
        // equal positions. NOSAFER lets the page open the profiles with the file operator.
        theRun = mvtest::RunProgram(
            kGhostscript,
            {"-q", "-dNOSAFER", "-dBATCH", "-dNOPAUSE", std::string("-sDEVICE=") + theDevice.gs, "-r" + std::to_string(kDpi),
             "-dDEVICEWIDTHPOINTS=595", "-dDEVICEHEIGHTPOINTS=842", "-dFIXEDMEDIA",
             "-sDefaultRGBProfile=" + (theProfiles / "srgb.icc").string(),
             "-sDefaultGrayProfile=" + (theProfiles / "jqxgray.icc").string(),
             "-sDefaultCMYKProfile=" + (theProfiles / "jqxcmyk.icc").string(),
             "-sOutputICCProfile=" + (theProfiles / theDevice.profile).string(), "-sOutputFile=" + theTheirs + "-%d" + theDevice.extension,
             (theDir / "swatches.ps").string()},
            theDir.path());
        ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
        Image theOurImage, theirImage;
        ASSERT_TRUE(readImage(theOurs + "-1" + theDevice.extension, theDevice.channels, theOurImage));
        ASSERT_TRUE(readImage(theTheirs + "-1" + theDevice.extension, theDevice.channels, theirImage));
        // Equal sizes are required before sampling, because the same x and y index both images.
        ASSERT_EQ(theOurImage.width, theirImage.width);
        ASSERT_EQ(theOurImage.height, theirImage.height);
        for (size_t r = 0; r < theRows.size(); ++r) {
            if (theRows[r].rgbOnly && theDevice.channels != 3) continue;
            for (size_t i = 0; i < theRows[r].colours.size(); ++i) {
                const double thePoints = kDpi / 72.0;
                const int x = int((kLeft + i * kPitch + kSize / 2) * thePoints);
                // PostScript's y grows upwards and image rows grow downwards, hence the flip. For
                // the first swatch the centre is at 42, 818 points, which gives x = int(87.5) = 87
                // and a row 1704 above the last one. The centre is about 37 pixels from each edge,
                // so the smoothing or rounding of edges does not matter.
                const int y = theOurImage.height - 1 - int((kTop - r * kPitch + kSize / 2) * thePoints);
                for (int c = 0; c < theDevice.channels; ++c) {
                    // A mismatch does not stop the loop, so one run reports each swatch and
                    // channel that differs. The setup is cut to 60 characters because some hold
                    // whole tables.
                    EXPECT_NEAR(theOurImage.at(x, y, c), theirImage.at(x, y, c), theRows[r].tolerance)
                        << "row " << r << " (" << theRows[r].setup.substr(0, 60) << ") " << theRows[r].colours[i]
                        << " channel " << c;
                }
            }
        }
    }
}

}  // namespace
