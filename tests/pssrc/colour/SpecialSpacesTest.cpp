// Indexed, Separation and DeviceN spaces: the colour a device of each model receives, against
// Ghostscript's pixels of the same swatches (within a level); their operands and components through
// setcolorspace, currentcolorspace, setcolor and currentcolor; the lookups and tint transforms that
// are wrong, short, fail or reach back into the job.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/colour/ClrChain.h"
#include "pssrc/colour/ClrSpaces.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/pixel/ScanAl16.h"
#include "tests/pssrc/support/RasterRender.h"
#include "tests/pssrc/support/RecordingDevice.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Literal concatenation builds the path, so MV_BINARY_DIR must expand to a string literal.
constexpr char kPsrun[] = MV_BINARY_DIR "/psrun";

// Turns a plain count of milliseconds into the limits a PSContext is built with. RecordedPage
// passes 0 unless a test gives a deadline, as the endless-loop cases do with 200.
PSJobLimits limitsOf(int inMilliseconds) {
    PSJobLimits theLimits;
    theLimits.timeLimit = std::chrono::milliseconds(inMilliseconds);
    return theLimits;
}

// One PostScript context with a page whose device records its calls instead of painting, so a test
// can read the exact colour that reached the device. The member order matters: job and page are
// built from context, and destruction runs in reverse, so context goes last.
struct RecordedPage {
    PSContext context;
    const JobEnvironment::Scope job{context.environment()};
    PageDevice page{&context};
    Ref<RecordingDevice> device;

    // Builds a page of the given colour model. The geometry, model, component count and options
    // are all set on page before install receives it with a device of the same model.
    // inProcessSpots sets kSeparations, which the tests of spots named after process colourants
    // depend on.
    explicit RecordedPage(ClrSpace inModel, bool inProcessSpots = false, int inMilliseconds = 0)
        : context(limitsOf(inMilliseconds)) {
        setDefaultPageGeometry(page);
        page.outputColorModel = inModel;
        page.componentCount = static_cast<uint16_t>(ClrDef::numcomp(inModel));
        if (inProcessSpots) page.options |= PageDevice::kSeparations;
        device = RecordingDevice::install(context, page, ClrDef(inModel));
    }
    // Runs the program, fills a square; the colour of the last fill, and what the program printed.
    std::vector<double> fillColour(const std::string& inProgram, std::string* outPrinted = nullptr) {
        Interpreter& theInterp = context.interpreter();
        theInterp.beginJob();
        // The leading space keeps the program's last token apart from the path. The path is a
        // triangle with 10-point legs, which fill closes by itself; only its colour is looked at.
        // A program may leave operands on the stack, since each path operator takes just the
        // numbers pushed in front of it.
        theInterp.runString((inProgram + " 0 0 moveto 10 0 lineto 0 10 lineto fill").c_str(), -1);
        // Taken after the run, so it holds what the program printed up to its end or to the point
        // where it stopped.
        if (outPrinted) *outPrinted = context.takeOutput();
        std::vector<double> theComps;
        const ClrComp theColour = lastFill();
        for (int c = 0; c < theColour.ncomp(); ++c) theComps.push_back(theColour[c]);
        return theComps;
    }
    // The colour of the last fill (no components without one).
    ClrComp lastFill() const {
        // Searches from the newest call backwards, because a program may have painted before the
        // closing fill, as those with rectfill do. Calls of other kinds are passed over.
        for (auto theCall = device->calls.rbegin(); theCall != device->calls.rend(); ++theCall) {
            if (theCall->kind == RecordingDevice::Kind::Fill) return theCall->colour;
        }
        return ClrComp();
    }
};

// The swatches: each sets a colour (and restores the state after); one 10-point square each.
const char* const kSwatches[] = {
    "0.3 setgray",
    "0.2 0.5 0.8 setrgbcolor",
    "0.1 0.2 0.3 0.4 setcmykcolor",
    "[/Indexed /DeviceRGB 2 <ff8000 00ff40 2040c0>] setcolorspace 2 setcolor",
    "[/Indexed /DeviceRGB 2 (\\377\\200\\000\\000\\377\\100\\040\\100\\300)] setcolorspace 1 setcolor",
    "[/Indexed /DeviceGray 3 <00 55 aa ff>] setcolorspace 1 setcolor",
    "[/Indexed /DeviceCMYK 1 {dup 0.5 mul exch 0.25 mul 0.1 0.2}] setcolorspace 1 setcolor",
    "[/Indexed /DeviceRGB 255 {255 div dup dup mul 1 index 0.5 mul}] setcolorspace 77 setcolor",
    "[/Indexed [/Separation /Spot /DeviceCMYK {dup 0.8 mul 0 exch 0.3 mul 0}] 1 <40 c0>] setcolorspace 1 setcolor",
    "[/Separation /Spot /DeviceRGB {1 exch sub dup 0.5 mul 1}] setcolorspace 0.37 setcolor",
    "[/Separation /Spot /DeviceCMYK {dup 0.9 mul exch dup mul 0 0}] setcolorspace 0.63 setcolor",
    "[/Separation /Spot /DeviceGray {1 exch sub}] setcolorspace 0.25 setcolor",
    "[/Separation /Spot /DeviceRGB {pop 0.2 0.4 0.6}] setcolorspace",
    "[/Separation (Spot) /DeviceCMYK {0 0 3 -1 roll 0}] setcolorspace 0.5 setcolor",
    "[/DeviceN [/A /B] /DeviceCMYK {0 0 4 2 roll}] setcolorspace 0.25 0.75 setcolor",
    "[/DeviceN [/A /B /C] /DeviceRGB {3 {1 exch sub 3 1 roll} repeat}] setcolorspace 0.1 0.5 0.9 setcolor",
    ("[/DeviceN [/A /B /C /D /E /F /G /H] /DeviceGray {7 {add} repeat 8 div 1 exch sub}] setcolorspace "
     "0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 setcolor"),
    "[/DeviceN [/Cyan /Magenta] /DeviceCMYK {0 0}] setcolorspace 0.3 0.6 setcolor",
    "[/DeviceN [/A] /DeviceRGB {dup dup}] setcolorspace",
};

// The swatches side by side, 10 points square each, as one page.
std::string swatchPage() {
    // Puts swatch i at x = 10 * i, so the fourth one covers 30 to 40 points. The gsave and
    // grestore pair keeps a colour space from leaking into the next swatch. A swatch that ends at
    // setcolorspace paints with the initial colour of its space.
    std::ostringstream thePage;
    int i = 0;
    for (const char* theSwatch : kSwatches)
        thePage << "gsave " << theSwatch << " " << 10 * i++ << " 0 10 10 rectfill grestore\n";
    thePage << "showpage\n";
    return thePage.str();
}

// Side of a swatch in points. swatchPage writes the same 10 as a literal, so both have to change
// together, or swatchCentres samples the wrong places.
constexpr int kSwatchPoints = 10;
// The 19 swatches give "190". It is kept as text because it goes straight into the command lines
// of Ghostscript and psrun.
const std::string kPageWidth = std::to_string(kSwatchPoints * std::size(kSwatches));

// The sample at the middle of each swatch of a page of them at inDpi, from PNM (P5, P6 or P7).
std::vector<std::vector<int>> swatchCentres(const fs::path& inFile, int inChannels, int inDpi) {
    // Finds where the samples begin and how wide the image is, then picks one pixel per swatch.
    // The samples are taken as one byte per channel, interleaved and without row padding. The
    // height and the maximum value are read over but not used.
    const std::string theBytes = mvtest::ReadFileBytes(inFile);
    // The samples follow the header: P7's "ENDHDR\n", or P5/P6's width, height and maximum (comments
    // between) and one white-space byte.
    size_t theStart = theBytes.find("ENDHDR\n");
    // Width, height and maximum value, in the order a P5 or P6 header gives them. For P7 only the
    // width is filled in.
    int theNumbers[3] = {};
    if (theStart != std::string::npos) {
        // 7 is the length of "ENDHDR\n", so theStart lands on the first sample.
        theStart += 7;
        const size_t theWidth = theBytes.find("WIDTH ");
        // 6 is the length of "WIDTH ", and atoi stops at the end of the digits. Without the field
        // the width counts as 0.
        theNumbers[0] = theWidth == std::string::npos ? 0 : std::atoi(theBytes.c_str() + theWidth + 6);
    } else {
        // Steps over the two-byte magic, whose digit would otherwise be read as the width.
        theStart = 2;
        for (int theCount = 0; theCount < 3 && theStart < theBytes.size();) {
            if (theBytes[theStart] == '#') {
                // A header comment may contain digits, so it is skipped up to its newline. If
                // there is no newline, find returns npos and the loop ends.
                theStart = theBytes.find('\n', theStart);
            } else if (std::isdigit(static_cast<unsigned char>(theBytes[theStart]))) {
                theNumbers[theCount++] = std::atoi(theBytes.c_str() + theStart);
                // Moves past the whole number; otherwise 190 would be counted again as 90 and then
                // as 0.
                while (theStart < theBytes.size() && std::isdigit(static_cast<unsigned char>(theBytes[theStart])))
                    ++theStart;
            } else {
                ++theStart;
            }
        }
        // Skips exactly one byte. Skipping all white space would be wrong, since a first sample
        // may have the value of a space or a newline.
        ++theStart;
    }
    const size_t theRow = size_t(theNumbers[0]) * inChannels;
    // Row through the middle of the swatches, rounded down: 5 * 72 / 72 = 5 at 72 dpi, and 5 * 150
    // / 72 = 10 at 150 dpi. The multiplication comes first so that the integer division loses
    // less.
    const int y = kSwatchPoints / 2 * inDpi / 72;
    std::vector<std::vector<int>> theColours;
    for (size_t s = 0; s < std::size(kSwatches); ++s) {
        // Middle column of swatch s. For s = 1 this is 15 at 72 dpi and 15 * 150 / 72 = 31 at 150
        // dpi, well away from the swatch's edges, where two colours could share a pixel.
        const int x = int((kSwatchPoints * s + kSwatchPoints / 2) * inDpi / 72);
        std::vector<int> theColour;
        for (int c = 0; c < inChannels; ++c) {
            const size_t theAt = theStart + y * theRow + size_t(x) * inChannels + c;
            // The cast keeps samples above 127 from turning negative where char is signed. A
            // position past the end of the file yields -1 rather than a read out of bounds.
            theColour.push_back(theAt < theBytes.size() ? static_cast<uint8_t>(theBytes[theAt]) : -1);
        }
        theColours.push_back(theColour);
    }
    return theColours;
}

// Ghostscript's page of the swatches at inDpi (PNM of its device).
std::vector<std::vector<int>> ghostscriptSwatches(const char* inDevice, int inChannels, int inDpi,
                                                  const mvtest::TempDir& inFolder) {
    // Both file names are fixed, so a later call with the same folder overwrites them. The samples
    // are therefore read before this function returns.
    mvtest::WriteFileBytes(inFolder / "swatches.ps", swatchPage());
    // The fixed media size makes the page exactly as large as the row of swatches, which the
    // positions in swatchCentres rely on. -dUseFastColor has Ghostscript convert between device
    // colour spaces by plain arithmetic instead of through ICC profiles.
    const auto theRun = mvtest::RunProgram(
        rastertest::kGhostscript,
        {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", std::string("-sDEVICE=") + inDevice, "-r" + std::to_string(inDpi),
         "-dDEVICEWIDTHPOINTS=" + kPageWidth, "-dDEVICEHEIGHTPOINTS=" + std::to_string(kSwatchPoints), "-dFIXEDMEDIA",
         "-dUseFastColor", "-sOutputFile=" + (inFolder / "swatches.pnm").string(), (inFolder / "swatches.ps").string()},
        inFolder.path());
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot be
    // used in a function that has a result.
    EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
    return swatchCentres(inFolder / "swatches.pnm", inChannels, inDpi);
}

// Ties one colour model to the names the two programs use for it. channels is the number of
// samples per pixel and must agree with the component count of space, since it bounds the loops
// over both sides' colours.
struct Model {
    ClrSpace space;
    const char* device;  // Ghostscript's
    const char* delivery;  // psrun's
    int channels;
};
// pgmraw writes P5, ppmraw P6 and pamcmyk32 P7, so the three rows together use both header
// branches of swatchCentres.
const Model kModels[] = {
    {CS_DeviceGray, "pgmraw", "gray", 1},
    {CS_DeviceRGB, "ppmraw", "rgb", 3},
    {CS_DeviceCMYK, "pamcmyk32", "cmyk", 4},
};

// What each device model receives for the swatches, against Ghostscript's pixels.
TEST(SpecialSpaces, SwatchesMatchGhostscriptWithinALevel) {
    // Compares colours as the device gets them, before any rasterizing on our side, so a failure
    // here points to the colour conversion and not to the painting or the file output.
    MV_REQUIRE_ORACLES(rastertest::kGhostscript);
    mvtest::TempDir theFolder;
    for (const Model& theModel : kModels) {
        // At 72 dpi one point is one pixel, and one Ghostscript run serves all the swatches of a
        // model.
        const std::vector<std::vector<int>> theTheirs =
            ghostscriptSwatches(theModel.device, theModel.channels, 72, theFolder);
        for (size_t s = 0; s < std::size(kSwatches); ++s) {
            SCOPED_TRACE(std::string(theModel.device) + ": " + kSwatches[s]);
            // A new page for each swatch, so that neither its colour space nor an error carries
            // over to the next one.
            RecordedPage thePage(theModel.space);
            const std::vector<double> theOurs = thePage.fillColour(kSwatches[s]);
            // Fatal, because the loop below indexes theOurs by channel. A swatch that never
            // reached its fill has no components and stops here.
            ASSERT_EQ(int(theOurs.size()), theModel.channels);
            for (int c = 0; c < theModel.channels; ++c) {
                // Components are fractions and Ghostscript's samples are bytes. The Separation
                // swatch at 0.37 on RGB gives 0.63, 0.315 and 1, thus 161, 80 and 255 after
                // rounding. One level of slack allows for a different rounding.
                EXPECT_LE(std::abs(std::lround(theOurs[c] * 255) - theTheirs[s][c]), 1) << "component " << c << ": "
                                                                                   << theOurs[c] * 255;
            }
        }
    }
}

// The same swatches through psrun's pages at 150 dpi (PNG read back through ImageMagick, CMYK as PAM).
TEST(SpecialSpaces, SwatchPagesMatchGhostscriptWithinALevel) {
    MV_REQUIRE_ORACLES(rastertest::kGhostscript, mvtest::kConvert);
    // At this resolution a swatch is 10 * 150 / 72, or about 20.8 pixels wide, so its edges fall
    // inside pixels; only the centres are compared.
    constexpr int kDpi = 150;
    mvtest::TempDir theFolder;
    mvtest::WriteFileBytes(theFolder / "page.ps", swatchPage());
    for (const Model& theModel : kModels) {
        SCOPED_TRACE(theModel.delivery);
        const std::vector<std::vector<int>> theTheirs =
            ghostscriptSwatches(theModel.device, theModel.channels, kDpi, theFolder);
        // The delivery name in the prefix keeps the output of the three models apart in the shared
        // folder.
        const fs::path thePrefix = theFolder / (std::string("ours-") + theModel.delivery);
        // "190x10", the same page size Ghostscript is given, so both images are sampled at the
        // same positions.
        const std::string theSize = kPageWidth + "x" + std::to_string(kSwatchPoints);
        const auto theRun = mvtest::RunProgram(kPsrun,
                                               {"-r", std::to_string(kDpi), "-o", thePrefix.string(), "-d",
                                                theModel.delivery, "--cmyk-profile", "device", "-p", theSize, (theFolder / "page.ps").string()},
                                               theFolder.path());
        ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
        fs::path theOursFile = thePrefix.string() + "-1.pam";
        // swatchCentres reads PNM only, so the PNG pages are converted first, while the CMYK page
        // is a PAM already. The explicit pgm: or ppm: prefix fixes the format, and with it the
        // number of channels per pixel that the reader is told to expect.
        if (theModel.space != CS_DeviceCMYK) {
            theOursFile = thePrefix.string() + "-1.pnm";
            const std::string theFormat = theModel.channels == 1 ? "pgm:" : "ppm:";
            const auto theConverted = mvtest::RunProgram(
                mvtest::kConvert, {thePrefix.string() + "-1.png", theFormat + theOursFile.string()}, theFolder.path());
            ASSERT_EQ(theConverted.exitCode, 0) << theConverted.err;
        }
        const std::vector<std::vector<int>> theOurs = swatchCentres(theOursFile, theModel.channels, kDpi);
        for (size_t s = 0; s < std::size(kSwatches); ++s) {
            for (int c = 0; c < theModel.channels; ++c) {
                EXPECT_LE(std::abs(theOurs[s][c] - theTheirs[s][c]), 1) << kSwatches[s] << " component " << c;
            }
        }
    }
}

// A page that maps spots onto its process colourants paints the named planes alone, whatever the tint
// transform says, as Ghostscript's ink devices do; other names take the tint transform.
TEST(SpecialSpaces, ProcessColourantsPaintTheirOwnPlanes) {
    // colour is what the last fill must carry. The two masks have one bit per plane, in the order
    // of the components, so in CMYK Cyan is 1, Magenta 2, Yellow 4 and Black 8.
    struct Case {
        ClrSpace model;
        const char* program;
        std::vector<double> colour;
        uint16_t named;      // the planes the colourants name (a device conversion: all of them)
        uint16_t knockedOut; // the device's other planes (a device conversion: all of them)
    };
    // The tint transforms deliberately give another colour than the named planes would, so the
    // result shows which route was taken. Black and Cyan at 0.2 and 0.6 give {0.6, 0, 0, 0.2} with
    // mask 8 + 1 = 9 and the remaining planes 6. On RGB and Gray pages a tint is ink taken from
    // white: Green at 0.25 leaves 1 - 0.25 = 0.75 in its plane and 1 in the others.
    const Case kCases[] = {
        {CS_DeviceCMYK, "[/Separation /Magenta /DeviceGray {pop 0.5}] setcolorspace 0.3 setcolor", {0, 0.3, 0, 0}, 2, 13},
        {CS_DeviceCMYK, "[/Separation /All /DeviceGray {pop 0.5}] setcolorspace 0.3 setcolor", {0.3, 0.3, 0.3, 0.3},
         255, 0},
        {CS_DeviceCMYK, "[/Separation /None /DeviceGray {pop 0.5}] setcolorspace 0.3 setcolor", {0, 0, 0, 0}, 0, 15},
        {CS_DeviceCMYK, "[/DeviceN [/Black /Cyan] /DeviceGray {pop pop 0.5}] setcolorspace 0.2 0.6 setcolor",
         {0.6, 0, 0, 0.2}, 9, 6},
        {CS_DeviceCMYK, "[/DeviceN [/Cyan /Orange] /DeviceGray {pop pop 0.5}] setcolorspace 0.2 0.6 setcolor",
         {0, 0, 0, 0.5}, 15, 15},  // Orange is no process colourant: the tint transform
        {CS_DeviceRGB, "[/Separation /Cyan /DeviceRGB {pop 0.1 0.2 0.3}] setcolorspace 0.3 setcolor", {0.1, 0.2, 0.3},
         7, 7},
        {CS_DeviceRGB, "[/Separation /Green /DeviceGray {pop 0.5}] setcolorspace 0.25 setcolor", {1, 0.75, 1}, 2, 5},
        {CS_DeviceGray, "[/Separation /Gray /DeviceRGB {pop 1 0 0}] setcolorspace 0.25 setcolor", {0.75}, 1, 0},
        {CS_DeviceGray, "[/DeviceN [/Gray /Gray] /DeviceGray {pop}] setcolorspace 0.25 0.5 setcolor",
         {0.25}, 1, 1},  // more colourants than planes: the tint transform
        {CS_DeviceCMYK,
         "[/DeviceN [/Cyan /Magenta /Yellow /Black /Cyan /Magenta /Yellow /Black] /DeviceGray {8 {pop} repeat 0.5}] "
         "setcolorspace",
         {0, 0, 0, 0.5}, 15, 15},  // more colourants than planes: the tint transform
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.program);
        // The second argument sets kSeparations, which turns on the mapping under test.
        RecordedPage thePage(theCase.model, true);
        const std::vector<double> theColour = thePage.fillColour(theCase.program);
        ASSERT_EQ(theColour.size(), theCase.colour.size());
        for (size_t c = 0; c < theColour.size(); ++c) EXPECT_NEAR(theColour[c], theCase.colour[c], 1e-6) << c;
        // The colour alone cannot tell a plane that is named with a tint of 0 from one that is not
        // named, so the masks are checked as well.
        EXPECT_EQ(thePage.lastFill().mMask1, theCase.named);
        EXPECT_EQ(thePage.lastFill().mMask2, theCase.knockedOut);
    }
    // The tint transform's route without the mapping: Magenta through DeviceGray.
    RecordedPage thePage(CS_DeviceCMYK);
    // The same program gave 0.3 of Magenta above. Here its tint transform yields gray 0.5, which
    // becomes 1 - 0.5 = 0.5 of Black. Exact comparison works because 0.5 has an exact binary form.
    EXPECT_EQ(thePage.fillColour("[/Separation /Magenta /DeviceGray {pop 0.5}] setcolorspace 0.3 setcolor"),
              (std::vector<double>{0, 0, 0, 0.5}));
}

// Spots named after process colourants on a page that maps them: our inks against the process
// separations of Ghostscript's tiffsep (read back through ImageMagick; a separation holds 255 - ink).
TEST(SpecialSpaces, ProcessColourantsMatchGhostscriptsSeparations) {
    MV_REQUIRE_ORACLES(rastertest::kGhostscript, mvtest::kConvert);
    // As above, each tint transform but the second disagrees with its tints in an obvious way, and
    // the second turns /All into plain red, so taking the wrong route shows up as a large
    // difference.
    const char* const kSpots[] = {
        "[/Separation /Magenta /DeviceGray {pop 0.5}] setcolorspace 0.3 setcolor",
        "[/Separation /All /DeviceRGB {pop 1 0 0}] setcolorspace 0.45 setcolor",
        "[/Separation /Yellow /DeviceCMYK {pop 0 0 0 1}] setcolorspace 0.8 setcolor",
        "[/DeviceN [/Black /Cyan] /DeviceGray {pop pop 0.5}] setcolorspace 0.2 0.6 setcolor",
        ("[/DeviceN [/Cyan /Magenta /Yellow /Black] /DeviceGray {4 {pop} repeat 0}] setcolorspace "
         "0.1 0.3 0.5 0.7 setcolor"),
    };
    mvtest::TempDir theFolder;
    std::ostringstream thePage;
    for (size_t i = 0; i < std::size(kSpots); ++i)
        thePage << "gsave " << kSpots[i] << " " << kSwatchPoints * i << " 0 10 10 rectfill grestore\n";
    thePage << "showpage\n";
    mvtest::WriteFileBytes(theFolder / "spots.ps", thePage.str());
    // "50" for the five spots. It sets Ghostscript's page width and is later used as the row
    // length of the raw separations.
    const std::string theWidth = std::to_string(kSwatchPoints * std::size(kSpots));
    const auto theRun = mvtest::RunProgram(
        rastertest::kGhostscript,
        {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffsep", "-r72", "-dDEVICEWIDTHPOINTS=" + theWidth,
         "-dDEVICEHEIGHTPOINTS=" + std::to_string(kSwatchPoints), "-dFIXEDMEDIA",
         "-sOutputFile=" + (theFolder / "spots.tif").string(), (theFolder / "spots.ps").string()},
        theFolder.path());
    ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
    // In the order of the CMYK components, so that index c means the same ink in theSeparations
    // and in theColour.
    const char* const kInks[] = {"Cyan", "Magenta", "Yellow", "Black"};
    std::vector<std::string> theSeparations;
    for (const char* theInk : kInks) {
        const fs::path theRaw = theFolder / (std::string(theInk) + ".raw");
        // tiffsep writes one file per ink and puts the ink's name in parentheses after the base
        // name of the output file.
        const fs::path theTiff = theFolder / ("spots(" + std::string(theInk) + ").tif");
        // The gray: format writes bare samples without a header, and a depth of 8 makes each of
        // them one byte, so a pixel's offset is just row * width + column.
        const auto theConverted = mvtest::RunProgram(
            mvtest::kConvert, {theTiff.string(), "-depth", "8", "gray:" + theRaw.string()}, theFolder.path());
        ASSERT_EQ(theConverted.exitCode, 0) << theConverted.err;
        theSeparations.push_back(mvtest::ReadFileBytes(theRaw));
    }
    for (size_t i = 0; i < std::size(kSpots); ++i) {
        SCOPED_TRACE(kSpots[i]);
        RecordedPage theOurs(CS_DeviceCMYK, true);
        const std::vector<double> theColour = theOurs.fillColour(kSpots[i]);
        ASSERT_EQ(theColour.size(), 4u);
        // Centre of spot i at 72 dpi: row 5 times the width of 50, plus the column. For i = 2 that
        // is 250 + 20 + 5 = 275.
        const size_t theAt = size_t(kSwatchPoints / 2) * std::stoul(theWidth) + kSwatchPoints * i + kSwatchPoints / 2;
        for (int c = 0; c < 4; ++c) {
            ASSERT_LT(theAt, theSeparations[c].size());
            // Separations store full ink as 0. Yellow at 0.8 is 204 levels of ink, so the stored
            // sample is about 51.
            const int theInk = 255 - static_cast<uint8_t>(theSeparations[c][theAt]);
            EXPECT_LE(std::abs(std::lround(theColour[c] * 255) - theInk), 1) << kInks[c];
        }
    }
}

// setcolorspace takes the operand (a name or array) and sets the space's initial colour; currentcolor
// answers the components as set; errors leave the space as it was.
TEST(SpecialSpaces, OperatorsAnswerTheSpaceAndItsComponents) {
    // printed is the complete output of the program, newlines included; nothing else may be
    // printed.
    struct Case {
        const char* program;
        const char* printed;
    };
    // Indexed spaces start at index 0, Separation and DeviceN at a tint of 1.0. In "31.0" the 3 is
    // the count, printed without a newline, followed by the top component. The three RGB values
    // come out in reverse, since each is taken from the top of the stack. When setcolor finds one
    // operand instead of two, it fails and leaves the 0.5 in place, hence the count of 1.
    const Case kCases[] = {
        {"[/Indexed /DeviceRGB 1 <ff0000 00ff00>] setcolorspace currentcolor count =only ( ) print =", "1 0\n"},
        {"[/Indexed /DeviceRGB 1 <ff0000 00ff00>] setcolorspace 1 setcolor currentcolor =", "1\n"},
        {"[/Separation /S /DeviceGray {}] setcolorspace currentcolor =", "1.0\n"},
        {"[/DeviceN [/A /B /C] /DeviceRGB {}] setcolorspace currentcolor count =only pop pop =", "31.0\n"},
        {"/s [/Separation /S /DeviceGray {}] def s setcolorspace currentcolorspace s eq =", "true\n"},
        {"[/Separation /S /DeviceRGB {pop 1 0.5 0}] setcolorspace 0.5 setcolor currentrgbcolor 3 {=only ( ) print} "
         "repeat",
         "0.0 0.5 1.0 "},
        {"[/DeviceN [/A /B] /DeviceGray {add 2 div}] setcolorspace 0.2 0.4 setcolor currentgray =", "0.3\n"},
        {"[/DeviceN [/A /B] /DeviceGray {add}] setcolorspace {0.5 setcolor} stopped = count =", "true\n1\n"},
        // what fails leaves the space as it was
        {"0.5 setgray {[/Indexed /DeviceRGB 4097 <>] setcolorspace} stopped = currentgray =", "true\n0.5\n"},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.program);
        RecordedPage thePage(CS_DeviceRGB);
        std::string thePrinted;
        // Only the printed text matters here, so the returned colour is dropped.
        thePage.fillColour(theCase.program, &thePrinted);
        EXPECT_EQ(thePrinted, theCase.printed);
    }
}

// Bad operands, short lookups and more colourants than a colour holds: errors (and the messages of the
// Indexed checks), the job going on.
TEST(SpecialSpaces, BadSpacesAreErrors) {
    // An empty error means the space must be accepted. An empty message means that the message is
    // not looked at, not that there must be none.
    struct Case {
        std::string space;
        const char* error;
        const char* message;
    };
    // The procedure pops 39 of the 40 tints and leaves one gray value, so it is correct for its
    // space; only the number of names can cause the error.
    std::string theFortyNames = "[/DeviceN [";
    for (int i = 0; i < 40; ++i) theFortyNames += "/N" + std::to_string(i) + " ";
    theFortyNames += "] /DeviceGray {39 {pop} repeat}]";
    // A lookup string needs (hival + 1) * components bytes: hival 1 over RGB needs 2 * 3 = 6, so 5
    // bytes are too few, and the largest hival of 4096 gets 4097 * 3. The Function with one output
    // is refused over DeviceRGB, which needs three, and accepted over DeviceGray.
    const Case kCases[] = {
        {"[/Indexed /DeviceRGB 4096 " + std::string("4097 3 mul string") + "]", "", ""},
        {"[/Indexed /DeviceRGB 4097 <>]", "rangecheck", "IndexedColor: hival is to big (4097) s/b <= 4096"},
        {"[/Indexed /DeviceRGB 1 <ff00ff00ff>]", "rangecheck", "IndexedColor: stringsize is to small (5) s/b == 6"},
        {"[/Indexed /DeviceRGB (x) <ff>]", "typecheck", "IndexedColor: hival is wrong format"},
        {"[/Indexed 5 1 <ff>]", "typecheck", "IndexedColor: base color array is wrong format"},
        {"[/Indexed /DeviceRGB -1 <>]", "rangecheck", ""},
        {"[/Indexed /DeviceRGB 1 5]", "typecheck", ""},
        {"[/Indexed /DeviceRGB 1]", "rangecheck", ""},
        {"[/Indexed [/Indexed /DeviceRGB 0 <000000>] 0 <00>]", "typecheck", ""},
        {"[/Indexed /Pattern 0 <00>]", "typecheck", ""},
        {"[/Indexed /Nothing 0 <00>]", "undefined", ""},
        {"[/Separation /S /DeviceRGB]", "rangecheck", ""},
        {"[/Separation 5 /DeviceRGB {}]", "typecheck", ""},
        {"[/Separation /S /DeviceRGB 5]", "typecheck", ""},
        {"[/Separation /S [/Separation /T /DeviceRGB {}] {}]", "rangecheck", ""},
        {"[/Separation /S /DeviceRGB << /FunctionType 2 /Domain [0 1] /N 1 >>]", "rangecheck", ""},
        {"[/Separation /S /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>]", "", ""},
        {"[/Separation /S /DeviceGray << /FunctionType 7 >>]", "undefined", ""},
        {"[/Separation /S /DeviceGray {pop}]", "stackunderflow", ""},  // the initial colour converts at once
        {"[/DeviceN [] /DeviceGray {}]", "rangecheck", ""},
        {"[/DeviceN /A /DeviceGray {}]", "typecheck", ""},
        {"[/DeviceN [/A 5] /DeviceGray {}]", "typecheck", ""},
        {theFortyNames, "limitcheck", ""},
        {"[/DeviceN [/A /B] /DeviceGray {} << >>]", "", ""},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.space.substr(0, 120));
        RecordedPage thePage(CS_DeviceRGB);
        std::string thePrinted;
        // stopped catches the error and the name is printed from $error. If setcolorspace
        // succeeds, the if body is skipped and the output stays empty, which matches an empty
        // error.
        thePage.fillColour("{" + theCase.space + " setcolorspace} stopped {$error /errorname get =only} if",
                           &thePrinted);
        EXPECT_EQ(thePrinted, theCase.error);
        // lastMessage is compared only where the case gives a text.
        if (*theCase.message) {
            EXPECT_EQ(thePage.context.lastMessage(), theCase.message);
        }
    }
}

// Lookup and tint procedures run once per index or table entry; those that fail, loop, show a page or
// restore end with a PostScript error within the job's caps, never a crash.
TEST(SpecialSpaces, ProceduresRunOnceAndFailSafely) {
    RecordedPage thePage(CS_DeviceRGB);
    std::string thePrinted;
    // Counts the calls in PostScript itself. Setting the space looks up index 0 and makes runs 1,
    // the first 2 setcolor makes it 2, and the repeated setcolor and rectfill calls must find the
    // stored entry.
    thePage.fillColour(
        "/runs 0 def [/Indexed /DeviceRGB 3 {/runs runs 1 add def 3 div dup dup}] setcolorspace "
        "2 setcolor 0 0 1 1 rectfill 2 setcolor 0 0 1 1 rectfill 2 setcolor runs =",
        &thePrinted);
    EXPECT_EQ(thePrinted, "2\n") << "index 0 (the initial colour) and index 2, once each";
    // Besides plain failures, such as a division by zero, missing results or a string as a
    // component, these procedures change the state they are called from: they restore an earlier
    // save, set a colour or space again, reset the graphics state or collect memory in the middle
    // of a conversion.
    const char* const kPrograms[] = {
        "[/Indexed /DeviceRGB 3 {pop 1 0 div}] setcolorspace 1 setcolor",
        "[/Indexed /DeviceRGB 3 {pop}] setcolorspace 1 setcolor",
        "save /s exch def [/Indexed /DeviceRGB 3 {pop s restore 0 0 0}] setcolorspace 1 setcolor",
        "[/Indexed /DeviceRGB 3 {pop 1 setcolor 0 0 0}] setcolorspace 1 setcolor",
        "[/Separation /S /DeviceRGB {pop (x) 0 0}] setcolorspace",
        "[/Separation /S /DeviceRGB {pop 1 0 div}] setcolorspace",
        "save /s exch def [/DeviceN [/A /B] /DeviceRGB {pop pop s restore 0 0 0}] setcolorspace 0.5 0.5 setcolor",
        "[/DeviceN [/A /B] /DeviceRGB {pop pop currentcolorspace setcolorspace 0 0 0}] setcolorspace 0.5 0.5 setcolor",
        "[/Indexed /DeviceRGB 3 {pop vmreclaim 1 0 0}] setcolorspace 1 setcolor 0 0 5 5 rectfill",
        "[/Separation /S /DeviceRGB {pop vmreclaim 1 0 0}] setcolorspace 0.5 setcolor 0 0 5 5 rectfill",
        "[/Separation /S /DeviceRGB {pop initgraphics 1 0 0}] setcolorspace 0.5 setcolor 0 0 5 5 rectfill",
    };
    for (const char* theProgram : kPrograms) {
        SCOPED_TRACE(theProgram);
        RecordedPage theFailing(CS_DeviceRGB);
        std::string theOutput;
        // pop drops the result of stopped whatever it was, so a program may fail or succeed; the
        // job only has to get as far as printing "done".
        theFailing.fillColour(std::string("{") + theProgram + "} stopped pop (done) print", &theOutput);
        EXPECT_NE(theOutput.find("done"), std::string::npos) << theOutput;
    }
    // A procedure that never ends ends the job at its deadline; one that shows a page pauses the job
    // there, as a page does.
    for (const char* theProgram : {"[/Separation /S /DeviceRGB {{} loop}] setcolorspace",
                                   "[/Indexed /DeviceRGB 3 {{} loop}] setcolorspace 1 setcolor",
                                   "[/Indexed /DeviceRGB 3 {pop showpage 0 0 0}] setcolorspace 1 setcolor",
                                   "[/DeviceN [/A /B] /DeviceRGB {pop pop showpage 0 0 0}] setcolorspace 0.5 0.5 "
                                   "setcolor"}) {
        SCOPED_TRACE(theProgram);
        // The 200 ms limit is what ends the loop cases; without a deadline the test itself would
        // hang.
        RecordedPage theLooping(CS_DeviceRGB, false, 200);
        std::string theOutput;
        theLooping.fillColour(std::string(theProgram) + " (not reached) print", &theOutput);
        EXPECT_EQ(theOutput.find("not reached"), std::string::npos) << theOutput;
    }
}

// Image rows: Indexed samples decoded over the ranges the space gives (0 .. 2^bits - 1) come as
// fractions of them; a one-colourant tint procedure serves rows through 256 entries, each run once.
TEST(SpecialSpaces, RowsConvertThroughTheLookupAndTheTint) {
    // samples are the 16-bit values of three pixels in the single source component, and bits is
    // the depth they are said to come from.
    struct Case {
        const char* space;
        int bits;
        uint16_t samples[3];
        uint16_t expected[3][3];  // per column, the RGB components
    };
    // An index i of 2^bits - 1 arrives scaled to 65535. With 2 bits that is i * 21845, so 43690 is
    // index 2; with 8 bits it is i * 257, so 257 is index 1. The 0x8000 is half of 65535, rounded
    // up.
    const Case kCases[] = {
        {"[/Indexed /DeviceRGB 2 <ff0000 00ff00 0000ff>]", 2, {0, 21845, 43690},
         {{0xFFFF, 0, 0}, {0, 0xFFFF, 0}, {0, 0, 0xFFFF}}},
        {"[/Indexed /DeviceRGB 2 <ff0000 00ff00 0000ff>]", 8, {0, 257, 65535},  // index 255: the last, 2
         {{0xFFFF, 0, 0}, {0, 0xFFFF, 0}, {0, 0, 0xFFFF}}},
        {"/runs 0 def [/Separation /S /DeviceRGB {/runs runs 1 add def dup 0.5 mul 0}]", 8, {0, 65535, 65535},
         {{0, 0, 0}, {0xFFFF, 0x8000, 0}, {0xFFFF, 0x8000, 0}}},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.space);
        RecordedPage thePage(CS_DeviceRGB);
        // The program only leaves the space array on the operand stack; setcolorspace is not run,
        // because the test builds the chain itself.
        thePage.context.interpreter().runString(theCase.space, -1);
        const PSObject theOperand = thePage.context.operands().top(0);
        ClrChain theChain;
        // Builds the conversion to DeviceRGB directly, without a device or a fill. It is fatal on
        // an error, as the row below cannot be converted with a chain that was not set up.
        ASSERT_EQ(setClrSpaceObj(thePage.context, clrDefOfObj(thePage.context, theOperand), theOperand,
                                 ClrDef(CS_DeviceRGB), PSObject(), 1, theChain),
                  PSError::noerror);
        double theRanges[2];
        theChain.defaultRanges(theCase.bits, 1, theRanges);
        ScanAlClr16 theRow(theChain.colour.mDef, 3);
        // Room for three planes of three samples, plane c starting at 3 * c. The row holds bare
        // pointers into this vector, so it must stay alive and keep its size while the row is in
        // use.
        std::vector<uint16_t> thePlanes(3 * 3);
        for (int c = 0; c < 3; ++c) theRow.mPlane[c] = &thePlanes[3 * c];
        // The source has one component, so only plane 0 is filled. The conversion works in place
        // and writes red, green and blue over planes 0 to 2, which is why all three exist
        // beforehand.
        for (int x = 0; x < 3; ++x) theRow.mPlane[0][x] = theCase.samples[x];
        theChain.convertLine16(theRow);
        for (int x = 0; x < 3; ++x) {
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(theRow.mPlane[c][x], theCase.expected[x][c], 1) << x << " " << c;
        }
        // Only the Separation case defines runs. Its three samples hold two different values, so
        // the procedure must have run twice and not once per pixel.
        if (std::string(theCase.space).find("runs") != std::string::npos) {
            thePage.context.interpreter().runString("runs", -1);
            EXPECT_EQ(thePage.context.operands().top(0).numberValue(), 2) << "entries 0 and 255, once each";
        }
    }
}

}  // namespace
