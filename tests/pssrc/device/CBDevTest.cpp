// The callback device: what a host sees of a page (the calls and the fields written before them), the
// clip handles it gets back, the glyph-cache devices, and hostile pages through a host that paints.
#include "pssrc/device/CBDev.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pssrc/api/QuennPSContext.h"
#include "tests/pssrc/support/EmbeddedResources.h"
#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/CachedItem.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/device/PolyDevice.h"
#include "pssrc/geom/CPoly.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/geom/SubPath.h"
#include "pssrc/host/QPSCachedItem.h"
#include "pssrc/host/QPSPixmap.h"
#include "pssrc/image/ImageReader.h"
#include "pssrc/pixel/ClrComp.h"
#include "pssrc/raster/ClipNode.h"
#include "tests/pssrc/ops/RunBoth.h"
#include "tests/pssrc/support/PaintingHost.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

using cbtest::PaintingHost;
using cbtest::RecordingHost;

// A page of width × height pixels at 72 dpi (one pixel a point) or another resolution, at an anti-alias
// level.
struct PageSize {
    int width, height, level = 0;
    bool topDown = false;  // row 0 at the top of the page (else at the bottom)
    double dpi = 72;
};

void setUp(PageSize inSize, QuennPSPageDevSetup& outSetup) {
    outSetup.width = inSize.width;
    outSetup.height = inSize.height;
    outSetup.box[2] = inSize.width / inSize.dpi;
    outSetup.box[3] = inSize.height / inSize.dpi;
    outSetup.antiAliasLevel = inSize.level;
    if (inSize.topDown) outSetup.orientation[3] = -1;
}

// Runs every page of inText on a host; the getPage answers, the last one QPS_JobDone or QPS_Fail; none
// when the set-up is refused.
std::vector<int> runPages(const std::string& inText, QPSDeviceCB& ioHost, PageSize inSize,
                          QPS_PicType inDelivery = QPS_PT_Gray, std::string* outError = nullptr) {
    QuennPSContext theContext(nullptr, reinterpret_cast<const unsigned char*>(inText.data()), inText.size(), QPS_BC_None,
                              nullptr, 0);
    addEmbeddedResources(theContext);
    theContext.setDelivery(inDelivery, 0, 8);
    QuennPSPageDevSetup theSetup;
    setUp(inSize, theSetup);
    std::vector<int> theAnswers;
    if (!theContext.setPageDeviceInfo(theSetup)) return theAnswers;
    theContext.setCBdev(&ioHost);
    for (int i = 0; i < 20; ++i) {
        theAnswers.push_back(theContext.getPage(0));
        if (theAnswers.back() != QPS_PageDone) break;
    }
    if (outError) *outError = theContext.getErrText();
    return theAnswers;
}

// Rows of a page through the context's own device (no host), first row first.
std::vector<uint8_t> deviceRows(const std::string& inText, PageSize inSize, QPS_PicType inDelivery, int inComponents) {
    QuennPSContext theContext(nullptr, reinterpret_cast<const unsigned char*>(inText.data()), inText.size(), QPS_BC_None,
                              nullptr, 0);
    addEmbeddedResources(theContext);
    theContext.setDelivery(inDelivery, 0, 8);
    QuennPSPageDevSetup theSetup;
    setUp(inSize, theSetup);
    std::vector<uint8_t> theRows;
    if (!theContext.setPageDeviceInfo(theSetup) || theContext.getPage(0) != QPS_PageDone) return theRows;
    theRows.resize(size_t(inSize.width) * inSize.height * inComponents);
    for (int y = 0; y < inSize.height; ++y) {
        theContext.getScanLine(y, 0, inSize.width - 1, theRows.data() + size_t(y) * inSize.width * inComponents);
    }
    return theRows;
}

TEST(CBDev, ARecordingHostSeesEachCallOfAPage) {
    const std::string thePage =
        "%!PS\n"
        "0.5 setgray 10 10 30 20 rectfill\n"
        "newpath 50 10 moveto 90 10 lineto 70 40 lineto closepath 0.25 setgray eofill\n"
        "newpath 0 0 moveto 0 0 lineto fill\n"  // a lone point: the path has elements, so it goes out
        "gsave 0 50 50 50 rectclip\n"
        "  3 setlinewidth 1 setlinecap 2 setlinejoin [4 2] 1 setdash 1 setgray\n"
        "  newpath 5 55 moveto 45 95 lineto stroke\n"
        "grestore\n"
        "newpath 60 60 moveto 90 90 lineto 0 setgray stroke\n"
        "clippath pathbbox pop pop pop pop\n"
        "showpage\n";
    RecordingHost theHost;
    std::string theError;
    EXPECT_EQ(runPages(thePage, theHost, PageSize{100, 100}, QPS_PT_Gray, &theError),
              (std::vector<int>{QPS_PageDone, QPS_JobDone}))
        << theError;
    const std::vector<std::string> theExpected = {
        "open",
        "initclip -> h1",  // the page device's starting clip
        "initclip -> h2",  // the graphics state's, made twice as the page device is set up
        "recycleclip h2",
        "initclip -> h3",
        "erasepage [1] shape 0 opacity 0",
        "paintpoly nz 5 points box 10 10 40 30 clip h3 width 1 cap 0 join 0 miter 10 colour [0.5] shape 1 opacity 1",
        "paintpoly eo 4 points box 50 10 90 40 clip h3 width 1 cap 0 join 0 miter 10 colour [0.25] shape 1 opacity 1",
        "paintpoly nz 2 points box 0 0 0 0 clip h3 width 1 cap 0 join 0 miter 10 colour [0.25] shape 1 opacity 1",
        "intersectclip nz 5 points box 0 50 50 100 with h3 -> h4",
        "paintstroke nz 2 points box 5 55 45 95 matrix 1 0 0 1 dash 1 [4 2] clip h4 width 3 cap 1 join 2 miter 10 "
        "colour [1] shape 1 opacity 1",
        "recycleclip h4",
        "paintstroke nz 2 points box 60 60 90 90 matrix 1 0 0 1 dash 0 [] clip h3 width 1 cap 0 join 0 miter 10 "
        "colour [0] shape 1 opacity 1",
        "getclippath h3",
        "initclip -> h5",  // showpage's initgraphics
        "recycleclip h3",
        "showpage",
        "erasepage [1] shape 0 opacity 0",
        "recycleclip h1",
        "recycleclip h5",
    };
    EXPECT_EQ(theHost.log, theExpected);
    EXPECT_EQ(theHost.handlesMade, theHost.handlesRecycled) << "every clip handle goes back to the host";
}

TEST(CBDev, ImagesGoToTheHostAsPixmapsOfDeviceColours) {
    // Packed gray through its lookup, RGB samples converted to the gray page, a stencil's coverage in
    // the host's colour, a masked image with its mask.
    const std::string thePage =
        "%!PS\n"
        "gsave 10 10 translate 20 10 scale 2 1 8 [2 0 0 -1 0 1] <40c0> image grestore\n"
        "gsave 2 1 8 [1 0 0 1 0 0] <ff0000 0000ff> false 3 colorimage grestore\n"
        "gsave 0.5 setgray 8 1 true [1 0 0 1 0 0] <a0> imagemask grestore\n"
        "/DeviceGray setcolorspace << /ImageType 3 /InterleaveType 3 /MaskDict << /ImageType 1 /Width 2 /Height 1 "
        "/BitsPerComponent 1 /Decode [0 1] /ImageMatrix [2 0 0 1 0 0] /DataSource <40> >> /DataDict << /ImageType 1 "
        "/Width 2 /Height 1 /BitsPerComponent 8 /Decode [0 1] /ImageMatrix [2 0 0 1 0 0] /DataSource <1020> >> >> image\n"
        "showpage\n";
    RecordingHost theHost;
    std::string theError;
    EXPECT_EQ(runPages(thePage, theHost, PageSize{100, 100}, QPS_PT_Gray, &theError),
              (std::vector<int>{QPS_PageDone, QPS_JobDone}))
        << theError;
    std::vector<std::string> thePixmaps;
    for (const std::string& theLine : theHost.log) {
        if (theLine.rfind("paintpixmap", 0) == 0) thePixmaps.push_back(theLine.substr(0, theLine.find(" clip h")));
    }
    const std::vector<std::string> theExpected = {
        "paintpixmap 2x1 comps 1 row0 128/64 128/192 matrix 10 0 0 -10 10 20",
        "paintpixmap 2x1 comps 1 row0 128/76 128/28 matrix 1 0 0 1 0 0",
        "paintpixmap 8x1 comps 0 row0 128 0 128 0 0 0 0 0 matrix 1 0 0 1 0 0",
        "paintpixmap 2x1 comps 1 row0 128/16 128/32 mask 2x1 comps 0 row0 128 0 matrix 0.5 0 0 1 0 0",
    };
    EXPECT_EQ(thePixmaps, theExpected);
}

// A mask of a kind that cannot mask (colour samples) paints nothing: never the image unmasked.
TEST(CBDev, AnImageWhoseMaskCannotMaskIsNotPainted) {
    PSContext theContext;
    const JobEnvironment::Scope theJob(theContext.environment());
    DevGState theState(&theContext, 1, nullptr, ClrDef(CS_DeviceGray));
    theState.setDeviceSpace(theState.paint[DevGState::kFill], CS_DeviceGray);
    const auto theRaster = [&](int inFlags) {
        auto theImage = makeRef<ImageRaster>(2, 1, QPSMatrix(MATINIT_Ident), QPSMatrix(MATINIT_Ident), 1, 8, inFlags, 1, 8);
        ImageReader theReader(*theImage, theState.paint[DevGState::kFill].chain);
        theReader.init(nullptr, 0, nullptr, 0);
        EXPECT_EQ(theReader.readString(reinterpret_cast<const uint8_t*>("\x10\x20"), 2, &theState), PSError::noerror);
        return theImage;
    };
    RecordingHost theHost;
    const auto theDevice = makeRef<CBDev>(&theContext, ClrDef(CS_DeviceGray, 1), &theHost);
    theDevice->open(QPSMatrix(MATINIT_Ident));
    const auto theGState = makeRef<DevGState>(&theContext, 1, nullptr, ClrDef(CS_DeviceGray));
    theHost.log.clear();
    theDevice->paintMaskedImage(theRaster(0), theRaster(0), theGState);
    EXPECT_TRUE(theHost.log.empty());
    theDevice->paintMaskedImage(theRaster(0), theRaster(ImageRaster::kAlphaOnly), theGState);
    ASSERT_EQ(theHost.log.size(), 1u);
    EXPECT_EQ(theHost.log[0].rfind("paintpixmap 2x1 comps 1", 0), 0u) << theHost.log[0];
}

TEST(CBDev, EdgeCasesOfTheDeviceItself) {
    PSContext theContext;
    const JobEnvironment::Scope theJob(theContext.environment());
    RecordingHost theHost;
    theHost.openAnswer = 1;
    const auto theDevice = makeRef<CBDev>(&theContext, ClrDef(CS_DeviceRGB, 3), &theHost);
    EXPECT_EQ(theDevice->open(QPSMatrix(MATINIT_Ident)), 3);
    EXPECT_EQ(theDevice->flags & (DeviceOutput::kCallbackOpen | DeviceOutput::kOutlineGlyphs),
              DeviceOutput::kCallbackOpen | DeviceOutput::kOutlineGlyphs);
    theHost.log.clear();

    // A path without elements: no call, the page stays unmarked.
    SubPath theEmpty(&theContext);
    const ClrComp theBlack;
    theDevice->fill(theEmpty, 0, theBlack, nullptr);
    theDevice->stroke(theEmpty, QPSMatrix(MATINIT_Ident), 0, theBlack, nullptr);
    EXPECT_TRUE(theHost.log.empty());
    EXPECT_FALSE(theDevice->markedOrShown());

    // A pattern paint is not rendered yet: no call, but the page is marked.
    SubPath theSquare(&theContext, QPSPnt(1, 1), QPSPnt(5, 5));
    DevGState thePattern(&theContext, 0.25, nullptr, ClrDef(CS_DeviceRGB, 3));
    thePattern.paint[DevGState::kFill].code = CS_Pattern;
    theDevice->fill(theSquare, 0, theBlack, &thePattern);
    EXPECT_TRUE(theHost.log.empty());
    EXPECT_TRUE(theDevice->markedOrShown());

    // erasepage() sends white, fully transparent, in the device's colours, and unmarks the page.
    theDevice->erasepage();
    EXPECT_FALSE(theDevice->markedOrShown());
    theHost.log.clear();
    theDevice->fill(theSquare, DeviceOutput::kEvenOdd, theBlack, nullptr);
    EXPECT_TRUE(theDevice->markedOrShown());
    theDevice->erasepage();
    EXPECT_FALSE(theDevice->markedOrShown());
    ASSERT_EQ(theHost.log.size(), 2u);
    EXPECT_EQ(theHost.log[0].rfind("paintpoly eo 5 points box 1 1 5 5", 0), 0u) << theHost.log[0];
    EXPECT_EQ(theHost.log[1], "erasepage [1 1 1] shape 0 opacity 0");

    // The host's clip path comes back as an interpreter path: its rectangle (1, 2) 10 × 20, closed.
    SubPath theClipPath(&theContext);
    const Ref<ClipNode> theHostClip = theDevice->initclip();
    EXPECT_EQ(theDevice->getclippath(theHostClip.get(), theClipPath), PSError::noerror);
    const PathBBox theClipBox = theClipPath.bbox();
    EXPECT_EQ(theClipPath.count(), 4);
    EXPECT_EQ(std::vector<double>({theClipBox.x0, theClipBox.y0, theClipBox.x1, theClipBox.y1}),
              std::vector<double>({1, 2, 11, 22}));

    // Colours that are not finite reach the host as they are; a host painting them with the engine's
    // buffers paints something, never undefined behaviour.
    PaintingHost thePainter(8, 8, ClrDef(CS_DeviceRGB, 3), 3);
    const auto thePainted = makeRef<CBDev>(&theContext, ClrDef(CS_DeviceRGB, 3), &thePainter);
    thePainted->open(QPSMatrix(MATINIT_Ident));
    const Ref<ClipNode> thePage = thePainted->initclip();
    ClrComp theOdd;
    const double theComps[3] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
    theOdd.set(theComps, ClrDef(CS_DeviceRGB, 3), ClrBlend());
    thePainted->fill(theSquare, 0, theOdd, nullptr);
    thePainted->showpage();
    EXPECT_EQ(thePainter.rows().size(), 8u * 8 * 3);

    // Outline glyphs are cached when the request asks for an outline; otherwise an eight-bit glyph raster
    // within the byte limit.
    CharMetrics theMetrics;
    const Ref<DeviceOutput> theRaster = theDevice->newCacheDevice(theMetrics, ClrDef(CS_DeviceGray), 0, INT64_MAX);
    ASSERT_TRUE(theRaster);
    EXPECT_STREQ(theRaster->name, "PMDeviceOutput");
    EXPECT_FALSE(theDevice->newCacheDevice(theMetrics, ClrDef(CS_DeviceGray), 0, 0));
    const Ref<DeviceOutput> theCache = theDevice->newCacheDevice(theMetrics, ClrDef(CS_DeviceGray), CBDev::kCacheOutline, 0);
    ASSERT_TRUE(theCache);
    EXPECT_STREQ(theCache->name, "PolyDevice");
    EXPECT_TRUE(theCache->flags & DeviceOutput::kOutlineGlyphs);
    // The polygon device keeps the path filled and hands the item over once.
    theCache->fill(theSquare, 0, theBlack, nullptr);
    EXPECT_TRUE(theCache->markedOrShown());
    Ref<CachedItem> theItem = theCache->detachRaster();
    ASSERT_TRUE(theItem);
    EXPECT_FALSE(theCache->detachRaster());
    auto& theOutline = static_cast<PathItem&>(*theItem);
    ASSERT_TRUE(theOutline.outline);
    EXPECT_EQ(theOutline.outline->count, 4);
    EXPECT_DOUBLE_EQ(theOutline.box.x1, 5);

    // A cached outline goes to the host at its truncated device position plus the item's offset; a
    // position that is not a number sends nothing.
    theItem->value = 65;
    theItem->metrics.points[CharMetrics::kDeviceOffset] = QPSPnt(0.5, -2);
    const QPSPnt thePlaces[] = {QPSPnt(10.7, 20.2), QPSPnt(1e300, -1e300), QPSPnt(std::nan(""), 0)};
    theHost.log.clear();
    for (const QPSPnt& thePlace : thePlaces) theDevice->paintcacheitem(*theItem, &thePlace, theBlack, nullptr);
    EXPECT_EQ(theHost.log, (std::vector<std::string>{"paintcacheitem outline value 65 at 11 18",
                                                     "paintcacheitem outline value 65 at 1073741824 -1073741824"}));
}

// TrueType glyphs on a host that takes glyph bitmaps (its open answer without bit 1) arrive as FreeType
// renders them: one bit a pixel in rows a multiple of 32 pixels wide on a bi-level page (a 13-pixel
// glyph in a 32-pixel raster), coverage on a gray one; a glyph shown again comes from the cache. A host
// that asks for outlines, a stroked show and a Type 1 font send paths.
TEST(CBDev, TrueTypeGlyphsReachABitmapHostAsFreeTypeRasters) {
    // l of LiberationSerif is 13 pixels wide at 54 points (72 dpi).
    const std::string thePage = "/LiberationSerif findfont 54 scalefont setfont 10 20 moveto (ll) show\n"
                                "1 setlinewidth 10 60 moveto (l) true charpath stroke\n"
                                "/NimbusRoman-Regular findfont 48 scalefont setfont 60 20 moveto (l) show showpage\n";
    const auto rasters = [](const RecordingHost& inHost) {
        std::vector<std::string> theRasters;
        for (const std::string& theLine : inHost.log)
            if (theLine.rfind("paintcacheitem", 0) == 0) theRasters.push_back(theLine.substr(0, theLine.find(" value")));
        return theRasters;
    };
    const auto paths = [](const RecordingHost& inHost) {
        return std::count_if(inHost.log.begin(), inHost.log.end(), [](const std::string& inLine) {
            return inLine.rfind("paintpoly", 0) == 0 || inLine.rfind("paintstroke", 0) == 0;
        });
    };
    RecordingHost theMono;
    ASSERT_EQ(runPages(thePage, theMono, PageSize{120, 90}, QPS_PT_Mono), (std::vector<int>{QPS_PageDone, QPS_JobDone}));
    const std::vector<std::string> theMonoRasters = rasters(theMono);
    ASSERT_EQ(theMonoRasters.size(), 2u);
    EXPECT_EQ(theMonoRasters[0], theMonoRasters[1]);
    int theWidth = 0, theHeight = 0, theBits = 0, theInk[2] = {0, 0};
    ASSERT_EQ(std::sscanf(theMonoRasters[0].c_str(), "paintcacheitem raster %dx%d bits %d ink %d %d", &theWidth, &theHeight, &theBits,
                          &theInk[0], &theInk[1]), 5) << theMonoRasters[0];
    EXPECT_EQ(theWidth, 32);
    EXPECT_EQ(theBits, 1);
    EXPECT_EQ(theInk[1] - theInk[0] + 1, 13);
    EXPECT_GT(theHeight, 30);
    // The stroked outline and the Type 1 glyph are paths.
    EXPECT_GE(paths(theMono), 2);

    RecordingHost theGray;
    ASSERT_EQ(runPages(thePage, theGray, PageSize{120, 90}, QPS_PT_Gray), (std::vector<int>{QPS_PageDone, QPS_JobDone}));
    const std::vector<std::string> theGrayRasters = rasters(theGray);
    ASSERT_EQ(theGrayRasters.size(), 2u);
    ASSERT_EQ(std::sscanf(theGrayRasters[0].c_str(), "paintcacheitem raster %dx%d bits %d", &theWidth, &theHeight, &theBits), 3);
    EXPECT_EQ(theBits, 8);
    EXPECT_LT(theWidth, 32);

    RecordingHost theOutlines;
    theOutlines.openAnswer = 1;
    ASSERT_EQ(runPages(thePage, theOutlines, PageSize{120, 90}, QPS_PT_Mono), (std::vector<int>{QPS_PageDone, QPS_JobDone}));
    EXPECT_TRUE(rasters(theOutlines).empty());
    EXPECT_GE(paths(theOutlines), paths(theMono) + 2);
}

// Pages a host painting with the engine's own filler, stroker and clips turns into rows: fill rules,
// caps, joins, dashes, nested clips, colours in every delivery.
const char kPaintedPage[] =
    "%!PS\n"
    "0.8 setgray 0 0 120 90 rectfill\n"
    "0.2 0.4 0.6 setrgbcolor newpath 10 10 moveto 110 80 lineto 110 10 lineto 10 80 lineto closepath eofill\n"
    "gsave newpath 60 45 35 0 360 arc clip newpath 20 20 moveto 100 20 lineto 60 80 lineto closepath\n"
    "  0.1 0.9 0.3 0.05 setcmykcolor fill\n"
    "  gsave 40 0 30 90 rectclip 1 0 0 setrgbcolor 0 0 120 90 rectfill grestore\n"
    "grestore\n"
    "gsave 0 70 120 20 rectclip 0 1 0 setrgbcolor 100 0 20 90 rectfill grestore\n"
    "6 setlinewidth 1 setlinejoin 2 setlinecap [9 4] 0 setdash 0 0 1 setrgbcolor\n"
    "newpath 15 70 moveto 50 40 lineto 85 75 lineto 105 30 lineto stroke\n"
    "showpage\n";

TEST(CBDev, HostilePagesEndWithBoundedWork) {
    struct Case {
        const char* what;
        std::string page;
        PageSize size;
    } theCases[] = {
        {"paths far off the page",
         "1e30 1e30 moveto 1e35 -1e35 lineto -1e35 0 lineto fill 1e30 setlinewidth 0 0 moveto 1e35 1e35 lineto stroke "
         "-1e9 -1e9 2e9 2e9 rectfill showpage",
         PageSize{60, 40}},
        {"a hundred thousand nested clips",
         "100000 { 0 0 60 40 rectclip } repeat 0 0 60 40 rectfill showpage", PageSize{60, 40}},
        {"colours out of range", "1e35 setgray 0 0 10 10 rectfill -1e35 1e35 0 setrgbcolor 0 0 5 5 rectfill "
                                 "1e35 -1e35 1e35 -1e35 setcmykcolor 0 0 1 1 rectfill showpage",
         PageSize{60, 40}},
        {"a page of 2^31 - 1 squared pixels", "0 0 100 100 rectfill 0 0 moveto 50 50 lineto stroke showpage",
         PageSize{INT_MAX, INT_MAX}},
    };
    const bool theRasterFits[] = {true, true, true, false};
    for (size_t i = 0; i < std::size(theCases); ++i) {
        const Case& c = theCases[i];
        SCOPED_TRACE(c.what);
        // The callback device keeps no raster: every page runs.
        RecordingHost theHost;
        std::string theError;
        const std::vector<int> theAnswers = runPages(c.page, theHost, c.size, QPS_PT_Gray, &theError);
        ASSERT_FALSE(theAnswers.empty());
        EXPECT_EQ(theAnswers.back(), QPS_JobDone) << theError;
        EXPECT_EQ(theHost.handlesMade, theHost.handlesRecycled);
        // The engine's own device paints the page, or refuses a raster it cannot hold, allocating nothing.
        EXPECT_EQ(deviceRows(c.page, c.size, QPS_PT_Gray, 1).empty(), !theRasterFits[i]);
    }
    // A page without pixels is refused at set-up.
    RecordingHost theHost;
    EXPECT_TRUE(runPages("showpage", theHost, PageSize{0, 40}).empty());
    EXPECT_TRUE(runPages("showpage", theHost, PageSize{60, -1}).empty());
}


TEST(CBDev, AHostPaintingWithTheEngineGetsTheDeviceRows) {
    struct Case {
        QPS_PicType delivery;
        ClrDef def;
        int level;
        bool topDown;
    } theCases[] = {{QPS_PT_Gray, ClrDef(CS_DeviceGray, 1), 0, false}, {QPS_PT_RGB, ClrDef(CS_DeviceRGB, 3), 0, false},
                    {QPS_PT_CMYK, ClrDef(CS_DeviceCMYK, 4), 0, false}, {QPS_PT_Gray, ClrDef(CS_DeviceGray, 1), 7, false},
                    {QPS_PT_RGB, ClrDef(CS_DeviceRGB, 3), 7, false},   {QPS_PT_RGB, ClrDef(CS_DeviceRGB, 3), 0, true},
                    {QPS_PT_Gray, ClrDef(CS_DeviceGray, 1), 7, true}};
    for (const Case& c : theCases) {
        SCOPED_TRACE(std::to_string(c.delivery) + " level " + std::to_string(c.level) + (c.topDown ? " top down" : ""));
        const PageSize theSize{120, 90, c.level, c.topDown};
        // The host turns the page as the set-up's orientation says.
        QPSMatrix theToRaster(MATINIT_Ident);
        if (c.topDown) theToRaster.set(1, 0, 0, -1, 0, 90);
        PaintingHost theHost(120, 90, c.def, c.level ? 3 : 0, theToRaster);
        ASSERT_EQ(runPages(kPaintedPage, theHost, theSize, c.delivery), (std::vector<int>{QPS_PageDone, QPS_JobDone}));
        const std::vector<uint8_t> theRows = deviceRows(kPaintedPage, theSize, c.delivery, c.def.ncomp());
        EXPECT_EQ(theHost.rows(), theRows);
        EXPECT_EQ(theHost.liveHandles(), 0);
        // The fill clipped to the top band is there, on the row the orientation puts it.
        if (c.delivery == QPS_PT_RGB && theRows.size() == 120u * 90 * 3) {
            const size_t thePixel = (size_t(c.topDown ? 90 - 80 : 80) * 120 + 110) * 3;
            EXPECT_EQ(std::vector<int>(theRows.begin() + thePixel, theRows.begin() + thePixel + 3),
                      (std::vector<int>{0, 255, 0}));
        }
    }
}

// Contexts share nothing of a job: four rendering at once, two through the engine's device and two
// through painting hosts, give the rows one context gives alone.
TEST(CBDev, FourContextsOnFourThreadsPaintTheOneThreadRows) {
    struct Case {
        QPS_PicType delivery;
        ClrDef def;
        int level;
    } theCases[] = {{QPS_PT_RGB, ClrDef(CS_DeviceRGB, 3), 7}, {QPS_PT_CMYK, ClrDef(CS_DeviceCMYK, 4), 0}};
    for (const Case& c : theCases) {
        SCOPED_TRACE(c.delivery);
        const PageSize theSize{120, 90, c.level};
        const std::vector<uint8_t> theOne = deviceRows(kPaintedPage, theSize, c.delivery, c.def.ncomp());
        ASSERT_FALSE(theOne.empty());
        EXPECT_NE(theOne, deviceRows("%!PS\nshowpage\n", theSize, c.delivery, c.def.ncomp()));
        std::vector<std::vector<uint8_t>> theRows(4);
        std::vector<std::thread> theThreads;
        for (int i = 0; i < 4; ++i) {
            theThreads.emplace_back([&, i] {
                if (i < 2) {
                    theRows[i] = deviceRows(kPaintedPage, theSize, c.delivery, c.def.ncomp());
                    return;
                }
                PaintingHost theHost(theSize.width, theSize.height, c.def, c.level ? 3 : 0);
                runPages(kPaintedPage, theHost, theSize, c.delivery);
                theRows[i] = theHost.rows();
            });
        }
        for (std::thread& theThread : theThreads) theThread.join();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(theRows[i], theOne) << "thread " << i;
    }
}

}  // namespace

namespace {

// A host's device caches glyphs as the raster devices do: a Type 3 glyph procedure runs once, and every
// later show of the glyph reaches the host as a cached raster at its place.
TEST(CBDev, GlyphsReachTheHostFromTheCache) {
    const std::string thePage =
        "%!PS\n"
        "/runs 0 def\n"
        "/T3 << /FontType 3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 600 600] /Encoding 256 array "
        "dup 97 /a put /BuildChar { pop pop /runs runs 1 add store 600 0 0 0 500 500 setcachedevice "
        "50 50 400 400 rectfill } >> definefont pop\n"
        "/T3 findfont 20 scalefont setfont 10 10 moveto (aaa) show 10 50 moveto (a) show\n"
        "runs 1 ne { /glyphs-ran-more-than-once } if showpage\n";
    RecordingHost theHost;
    std::string theError;
    ASSERT_EQ(runPages(thePage, theHost, PageSize{100, 100}, QPS_PT_Gray, &theError),
              (std::vector<int>{QPS_PageDone, QPS_JobDone}))
        << theError;
    std::vector<std::string> theGlyphs;
    for (const std::string& theCall : theHost.log) {
        if (theCall.rfind("paintcacheitem", 0) == 0) theGlyphs.push_back(theCall.substr(0, theCall.find(" value")));
    }
    // The same eight-bit raster each time, its ink in the same columns.
    EXPECT_EQ(theGlyphs, std::vector<std::string>(4, "paintcacheitem raster 13x13 bits 8 ink 2 10"));
}

}  // namespace

namespace {

// A host that takes glyph bitmaps and sets the pixels their rasters cover on a page of its own: raster
// row r of a glyph at (x, y) is device row y + r, device row 0 the bottom of the page.
class BitmapHost : public QPSDeviceCB {
public:
    BitmapHost(int inWidth, int inHeight) : width(inWidth), height(inHeight), ink(size_t(inWidth) * inHeight, 0) {
        clip = nullptr;
        renderer = nullptr;
    }
    void paintcacheitem(const QPSCachedItem& inGlyph, const int inPos[2]) const override {
        if (!inGlyph.raster) return;
        cbtest::visitCoverage(*inGlyph.raster, [&](int x, int y) {
            const int thePage[2] = {inPos[0] + x, inPos[1] + y};
            if (thePage[0] >= 0 && thePage[0] < width && thePage[1] >= 0 && thePage[1] < height)
                ink[size_t(height - 1 - thePage[1]) * width + thePage[0]] = 1;
        });
    }

    const int width, height;
    mutable std::vector<uint8_t> ink;  // first row the top of the page
};

// The inked pixels of a page, first row the top: their count and box {x0, y0, x1, y1}.
struct Ink {
    int count = 0;
    int box[4] = {INT_MAX, INT_MAX, -1, -1};
};

Ink inkOf(const std::vector<uint8_t>& inPixels, int inWidth) {
    Ink theInk;
    for (size_t i = 0; i < inPixels.size(); ++i) {
        if (!inPixels[i]) continue;
        const int x = static_cast<int>(i % inWidth), y = static_cast<int>(i / inWidth);
        ++theInk.count;
        theInk.box[0] = std::min(theInk.box[0], x), theInk.box[1] = std::min(theInk.box[1], y);
        theInk.box[2] = std::max(theInk.box[2], x), theInk.box[3] = std::max(theInk.box[3], y);
    }
    return theInk;
}

// The pixels of a binary PBM file (P4) of the size given, one byte each, or none.
std::vector<uint8_t> readPBM(const std::string& inBytes, int inWidth, int inHeight) {
    // The magic number, a comment line, the size.
    size_t theStart = 0;
    for (int theLine = 0; theLine < 3 && theStart != std::string::npos; ++theLine) {
        theStart = inBytes.find('\n', theStart);
        if (theStart != std::string::npos) ++theStart;
    }
    const std::string theSize = std::to_string(inWidth) + " " + std::to_string(inHeight) + "\n";
    const size_t theRowBytes = (size_t(inWidth) + 7) / 8;
    if (inBytes.rfind("P4\n#", 0) != 0 || theStart == std::string::npos || theStart < theSize.size() ||
        inBytes.compare(theStart - theSize.size(), theSize.size(), theSize) != 0 || inBytes.size() < theStart + theRowBytes * inHeight)
        return {};
    std::vector<uint8_t> thePixels(size_t(inWidth) * inHeight);
    for (int y = 0; y < inHeight; ++y) {
        for (int x = 0; x < inWidth; ++x) {
            const uint8_t theByte = static_cast<uint8_t>(inBytes[theStart + y * theRowBytes + (x >> 3)]);
            thePixels[size_t(y) * inWidth + x] = (theByte >> (7 - (x & 7))) & 1;
        }
    }
    return thePixels;
}

// Glyphs a host takes as bitmaps (TrueType glyphs as FreeType's one-bit rasters, a Type 3 glyph as the
// cache's raster) have the size and place Ghostscript's one-bit device gives them, at 72 and 150 dpi.
TEST(CBDev, BitmapGlyphsMatchGhostscriptsMonoPageAtEachResolution) {
    constexpr char kPython[] = "/usr/bin/python3";
    constexpr char kFont[] = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
    MV_REQUIRE_ORACLES(pstest::kGhostscript, kPython);
    ASSERT_TRUE(std::filesystem::exists(kFont));
    mvtest::TempDir theDir;
    const std::filesystem::path theFolder = theDir.path();
    const auto theFontRun = mvtest::RunProgram(kPython, {MV_SOURCE_DIR "/tests/pssrc/font/make_type42.py", "type42", kFont, "T42Serif",
                                                         (theFolder / "font.ps").string()},
                                               theFolder);
    ASSERT_EQ(theFontRun.exitCode, 0) << theFontRun.err;
    const std::string thePage = mvtest::ReadFileBytes(theFolder / "font.ps") +
                                "/T42Serif findfont 40 scalefont setfont 9 14 moveto (Hgl) show "
                                "/T42Serif findfont 18 scalefont setfont 80 50 moveto (ab) show "
                                "/T3 << /FontType 3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 500 500] /Encoding 256 array "
                                "dup 97 /a put /BuildChar { pop pop 600 0 0 0 500 500 setcachedevice 50 50 400 400 rectfill } >> "
                                "definefont 20 scalefont setfont 120 4 moveto (aa) show 120 30 moveto (a) show showpage\n";
    mvtest::WriteFileBytes(theFolder / "page.ps", thePage);
    // The page is 144 by 72 points.
    for (const int theDpi : {72, 150}) {
        SCOPED_TRACE(std::to_string(theDpi) + " dpi");
        const int theWidth = 144 * theDpi / 72, theHeight = 72 * theDpi / 72;
        BitmapHost theHost(theWidth, theHeight);
        ASSERT_EQ(runPages(thePage, theHost, PageSize{theWidth, theHeight, 0, false, double(theDpi)}, QPS_PT_Mono),
                  (std::vector<int>{QPS_PageDone, QPS_JobDone}));
        const std::string theOutput = (theFolder / ("gs-" + std::to_string(theDpi) + ".pbm")).string();
        const auto theGs = mvtest::RunProgram(pstest::kGhostscript, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pbmraw",
                                                                     "-r" + std::to_string(theDpi), "-dDEVICEWIDTHPOINTS=144",
                                                                     "-dDEVICEHEIGHTPOINTS=72", "-dFIXEDMEDIA", "-sOutputFile=" + theOutput,
                                                                     (theFolder / "page.ps").string()},
                                              theFolder);
        ASSERT_EQ(theGs.exitCode, 0) << theGs.err;
        const std::vector<uint8_t> theGsPixels = readPBM(mvtest::ReadFileBytes(theOutput), theWidth, theHeight);
        ASSERT_FALSE(theGsPixels.empty());
        const Ink theOurs = inkOf(theHost.ink, theWidth), theTheirs = inkOf(theGsPixels, theWidth);
        ASSERT_GT(theTheirs.count, 0);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(theOurs.box[i], theTheirs.box[i], 2) << "box edge " << i;
        EXPECT_NEAR(theOurs.count, theTheirs.count, theTheirs.count * 0.1);
    }
}

}  // namespace

namespace {

// The outline cache device gathers a glyph's fills and its strokes (as their outlines), kept relative to
// the glyph's origin; a glyph that paints what one outline under the winding rule cannot hold is refused.
TEST(CBDev, TheOutlineCacheDeviceGathersWhatOneOutlineHolds) {
    PSContext theContext;
    const JobEnvironment::Scope theJob(theContext.environment());
    const ClrComp theBlack;
    DevGState theState(&theContext, 0.25, nullptr, ClrDef(CS_DeviceGray, 1));
    theState.lineWidth = 2;
    SubPath theLeft(&theContext, QPSPnt(11, 21), QPSPnt(15, 25)), theRight(&theContext, QPSPnt(16, 21), QPSPnt(18, 25));
    SubPath theOver(&theContext, QPSPnt(14, 24), QPSPnt(18, 28));
    PSPath theLine(&theContext);
    const double theEnds[2][2] = {{10, 30}, {20, 30}};
    theLine.moveto(theEnds[0]);
    theLine.lineto(theEnds[1]);
    struct Case {
        const char* what;
        std::function<void(PolyDevice&)> paint;
        bool kept;
        double box[4];  // of the outline, from the origin (10, 20)
    };
    const Case kCases[] = {
        {"nothing", [](PolyDevice&) {}, true, {0, 0, 0, 0}},
        {"two fills apart",
         [&](PolyDevice& ioDevice) {
             ioDevice.fill(theLeft, 0, theBlack, &theState);
             ioDevice.fill(theRight, 0, theBlack, &theState);
         },
         true,
         {1, 1, 8, 5}},
        {"a stroke, as its outline",
         [&](PolyDevice& ioDevice) { ioDevice.stroke(*theLine.root, QPSMatrix(MATINIT_Ident), 0, theBlack, &theState); },
         true,
         {0, 9, 10, 11}},
        {"fills that overlap",
         [&](PolyDevice& ioDevice) {
             ioDevice.fill(theLeft, 0, theBlack, &theState);
             ioDevice.fill(theOver, 0, theBlack, &theState);
         },
         false,
         {}},
        {"an even-odd fill", [&](PolyDevice& ioDevice) { ioDevice.fill(theLeft, DeviceOutput::kEvenOdd, theBlack, &theState); }, false, {}},
        {"a clip", [&](PolyDevice& ioDevice) { ioDevice.clip(theLeft, nullptr, &theState, false); }, false, {}},
        {"an image", [&](PolyDevice& ioDevice) { ioDevice.paintImage(ImageRef(), theBlack, DevGStateRef()); }, false, {}},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        CharMetrics theMetrics;
        theMetrics.points[CharMetrics::kOrigin] = QPSPnt(10, 20);
        PolyDevice theDevice(&theContext, ClrDef(CS_DeviceGray, 1), makeRef<PathItem>(&theContext, theMetrics, QPSMatrix(MATINIT_Ident)));
        theCase.paint(theDevice);
        const Ref<CachedItem> theItem = theDevice.detachRaster();
        ASSERT_EQ(theItem.get() != nullptr, theCase.kept);
        if (!theItem) continue;
        const auto& theOutline = static_cast<const PathItem&>(*theItem);
        if (theCase.box[2] == 0) {
            EXPECT_FALSE(theOutline.outline);
            continue;
        }
        ASSERT_TRUE(theOutline.outline);
        double theBox[2][2];
        theOutline.outline->bbox(theBox);
        EXPECT_NEAR(theBox[0][0], theCase.box[0], 1e-4);
        EXPECT_NEAR(theBox[0][1], theCase.box[1], 1e-4);
        EXPECT_NEAR(theBox[1][0], theCase.box[2], 1e-4);
        EXPECT_NEAR(theBox[1][1], theCase.box[3], 1e-4);
    }
}

// A Type 3 font of a glyph of fills and a stroke (a) and one of an image mask (b); each procedure counts
// its runs.
const char kType3Font[] =
    "%!PS\n"
    "/aruns 0 def /bruns 0 def\n"
    "/T3 << /FontType 3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 600 600] /Encoding 256 array "
    "dup 97 /a put dup 98 /b put /BuildChar { exch pop 97 eq "
    "{ /aruns aruns 1 add store 600 0 0 0 500 500 setcachedevice 50 50 400 150 rectfill "
    "100 setlinewidth 100 350 moveto 400 350 lineto stroke } "
    "{ /bruns bruns 1 add store 600 0 0 0 500 500 setcachedevice 500 500 scale 2 2 true [2 0 0 2 0 0] {<40>} imagemask } "
    "ifelse } >> definefont pop /T3 findfont 20 scalefont setfont\n";

// A host that takes outlines gets a Type 3 glyph from the cache: its procedure runs once and each show
// reaches the host as the cached outline at its place, painted where the device paints the glyph. A glyph
// whose procedure paints an image is no outline: it is drawn as its procedure runs at each show, once
// the refusal is known (its first show runs it twice: with the cache device that refuses it, then
// without), once at every later show.
TEST(CBDev, AnOutlineHostGetsType3GlyphsFromTheCache) {
    const std::string thePage = std::string(kType3Font) +
                                "10 10 moveto (aab) show 10 50 moveto (ab) show\n"
                                "aruns 1 ne { a-ran-more-than-once } if bruns 3 ne { b-ran-other-than-once-a-later-show } if showpage\n";
    RecordingHost theHost;
    theHost.openAnswer = 1;
    std::string theError;
    ASSERT_EQ(runPages(thePage, theHost, PageSize{100, 100}, QPS_PT_Gray, &theError),
              (std::vector<int>{QPS_PageDone, QPS_JobDone}))
        << theError;
    std::vector<std::string> theGlyphs;
    int theImages = 0;
    for (const std::string& theCall : theHost.log) {
        if (theCall.rfind("paintcacheitem", 0) == 0) theGlyphs.push_back(theCall.substr(0, theCall.find(" value")));
        if (theCall.rfind("paintpixmap", 0) == 0) ++theImages;
    }
    EXPECT_EQ(theGlyphs, std::vector<std::string>(3, "paintcacheitem outline"));
    EXPECT_EQ(theImages, 2);

    // The host that paints draws no images: the glyph of fills and a stroke alone.
    const std::string theOutlines =
        std::string(kType3Font) + "1 setgray 0 0 100 100 rectfill 0 setgray 10 10 moveto (aa) show 33 50 moveto (a) show showpage\n";
    PaintingHost thePainter(100, 100, ClrDef(CS_DeviceGray, 1), 0);
    ASSERT_EQ(runPages(theOutlines, thePainter, PageSize{100, 100}, QPS_PT_Gray), (std::vector<int>{QPS_PageDone, QPS_JobDone}));
    const std::vector<uint8_t> theRows = deviceRows(theOutlines, PageSize{100, 100}, QPS_PT_Gray, 1);
    ASSERT_EQ(thePainter.rows().size(), theRows.size());
    EXPECT_EQ(thePainter.rows(), theRows);
}

}  // namespace
