// The band device: pages over the buffer limit recorded in a display list and rendered band by band.
// Pages rendered in bands (three or more) equal the same pages rendered whole in every delivery; band
// heights follow the limit and a band's own size; records share states and outlines that paint alike; rows read in order render each band once; records keep 32-bit rows; groups
// replay where their content is, soft-mask groups everywhere; a page that paints without end stops at
// the job's memory cap.
//
// A band's window is the page's moved by a whole number of rows, so a coordinate that needs every bit
// of a double rounds once more or once less in a band: where an edge meets a pixel's sample point
// within that rounding, the pixel can fall to the other side. Pages drawn on whole and quarter pixels
// never do; the others may differ in such pixels, kTiePixels a page at most (the dashed circle of the
// device pages and a glyph outline of the edge page touch a few).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pssrc/api/QuennPSContext.h"
#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/PSError.h"
#include "pssrc/device/DeviceFactory.h"
#include "pssrc/device/DisplayList.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/device/SSDeviceOutput.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/geom/SubPath.h"
#include "pssrc/pixel/ClrComp.h"
#include "tests/pssrc/support/EmbeddedResources.h"
#include "tests/pssrc/support/RecordingDevice.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPython[] = "/usr/bin/python3";
constexpr int kTiePixels = 8;

struct Delivery {
    const char* name;
    QPS_PicType type;
    int components;
    int bits;
    int antiAlias;
    bool turned = false;  // the page turned a quarter: page x runs down the rows
};

constexpr Delivery kDeliveries[] = {
    {"RGB aliased", QPS_PT_RGB, 3, 8, 0},
    {"RGB anti-aliased", QPS_PT_RGB, 3, 8, 7},
    {"CMYK anti-aliased", QPS_PT_CMYK, 4, 8, 7},
    {"one bit", QPS_PT_Mono, 1, 1, 0},
    {"gray supersampled (level 8)", QPS_PT_Gray, 1, 8, 8},
    {"RGB sixteen bits", QPS_PT_RGB, 3, 16, 7},
    {"RGB turned a quarter", QPS_PT_RGB, 3, 8, 7, true},
};

// The bytes of every page, rows top down; the context's error text when a page failed.
struct Rendered {
    std::vector<std::string> pages;
    std::string error;
};

Rendered render(const std::string& inDocument, const Delivery& inDelivery, int inWidth, int inHeight,
                int32_t inBufferBytes) {
    QuennPSContext theContext(nullptr, reinterpret_cast<const unsigned char*>(inDocument.data()), inDocument.size(),
                              QPS_BC_None, nullptr, 0);
    addEmbeddedResources(theContext);
    QuennPSDevSetup theSetup;
    theSetup.box[2] = inWidth / 72.0;
    theSetup.box[3] = inHeight / 72.0;
    theSetup.width = inDelivery.turned ? inHeight : inWidth;
    theSetup.height = inDelivery.turned ? inWidth : inHeight;
    const int8_t theDown[4] = {1, 0, 0, -1}, theTurned[4] = {0, 1, 1, 0};
    std::memcpy(theSetup.orientation, inDelivery.turned ? theTurned : theDown, 4);
    theSetup.antiAliasLevel = inDelivery.antiAlias;
    double theWhite[4] = {1, 1, 1, 0};
    if (inDelivery.type == QPS_PT_CMYK) theWhite[0] = theWhite[1] = theWhite[2] = 0;
    Rendered theResult;
    if (!theContext.setBufferMem(inBufferBytes) || !theContext.setDelivery(inDelivery.type, 0, inDelivery.bits) ||
        !theContext.setInitialBackdrop(1, theWhite) || !theContext.setDeviceInfo(theSetup)) {
        theResult.error = "set-up refused";
        return theResult;
    }
    const int w = theSetup.width, h = theSetup.height;
    const size_t theRowBytes =
        inDelivery.bits == 1 ? (size_t(w) + 7) / 8 : size_t(w) * inDelivery.components * (inDelivery.bits / 8);
    for (int thePage = 1; thePage < 40; ++thePage) {
        const int theStatus = theContext.getPage(thePage);
        if (theStatus != QPS_PageDone) {
            if (theStatus != QPS_JobDone) theResult.error = theContext.getErrText();
            break;
        }
        std::string theBytes(theRowBytes * size_t(h), '\0');
        for (int y = 0; y < h; ++y) {
            auto* theRow = reinterpret_cast<uint8_t*>(&theBytes[size_t(y) * theRowBytes]);
            EXPECT_EQ(theContext.getScanLine(y, 0, w - 1, theRow), 1) << "row " << y;
        }
        theResult.pages.push_back(std::move(theBytes));
    }
    return theResult;
}

// A buffer limit that gives the page about inBands bands in the delivery, and the band count it gives.
int32_t limitForBands(const Delivery& inDelivery, int inWidth, int inHeight, int inBands, int& outBands) {
    if (inDelivery.turned) std::swap(inWidth, inHeight);
    DeviceRequest theRequest;
    theRequest.width = inWidth;
    theRequest.height = inHeight;
    theRequest.components = inDelivery.components;
    theRequest.bitsPerComponent = inDelivery.bits;
    theRequest.antiAliasLevel = inDelivery.antiAlias;
    const int64_t theRowBytes = chooseDevice(theRequest).rowBytes;
    const int64_t theLimit = theRowBytes * (inHeight / inBands + 2 * SSDeviceOutput::kMarginRows);
    const int32_t theRows =
        SSDeviceOutput::bandRows(theLimit, theRowBytes, inHeight, inDelivery.antiAlias == 8 && inDelivery.bits != 1);
    outBands = theRows > 0 ? (inHeight + theRows - 1) / theRows : 0;
    return static_cast<int32_t>(theLimit);
}

// Renders the document whole and in bands in every delivery and expects the same bytes but for at most
// inTies pixels a page.
void expectBandedEqualsWhole(const std::string& inDocument, int inWidth, int inHeight, int inTies = kTiePixels) {
    for (const Delivery& d : kDeliveries) {
        SCOPED_TRACE(d.name);
        int theBands = 0;
        const int32_t theLimit = limitForBands(d, inWidth, inHeight, 4, theBands);
        ASSERT_GE(theBands, 3);
        const Rendered theWhole = render(inDocument, d, inWidth, inHeight, INT32_MAX);
        const Rendered theBanded = render(inDocument, d, inWidth, inHeight, theLimit);
        ASSERT_EQ(theWhole.error, "");
        ASSERT_EQ(theBanded.error, "");
        ASSERT_EQ(theBanded.pages.size(), theWhole.pages.size());
        ASSERT_FALSE(theWhole.pages.empty());
        for (size_t p = 0; p < theWhole.pages.size(); ++p) {
            const std::string& a = theWhole.pages[p];
            const std::string& b = theBanded.pages[p];
            // Samples (bytes, eight pixels of a one-bit row) that differ.
            int theDiffering = 0, theLargest = 0;
            for (size_t i = 0; i < a.size(); ++i) {
                theDiffering += a[i] != b[i];
                theLargest = std::max(theLargest, std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))));
            }
            EXPECT_LE(theDiffering, inTies * d.components * std::max(1, d.bits / 8)) << "page " << p + 1 << ", by up to " << theLargest;
        }
    }
}

// Runs a fixture script of this folder, which writes its files into inFolder.
void writeFixtures(const std::string& inScript, const mvtest::TempDir& inFolder) {
    const auto theRun = mvtest::RunProgram(
        kPython, {MV_SOURCE_DIR "/tests/pssrc/device/" + inScript, inFolder.path().string()}, inFolder.path());
    ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
}

// The pages the raster devices are compared on against Ghostscript (make_pages.py), at 72 dpi.
TEST(BandDevice, DevicePagesRenderedInBandsEqualThemWhole) {
    MV_REQUIRE_ORACLES(kPython);
    mvtest::TempDir theFolder;
    ASSERT_NO_FATAL_FAILURE(writeFixtures("make_pages.py", theFolder));
    std::ifstream theManifest(theFolder.path() / "pages-72.txt");
    std::string theWord;
    int theWidth = 0, theHeight = 0;
    theManifest >> theWord >> theWidth >> theHeight;
    ASSERT_EQ(theWord, "size");
    expectBandedEqualsWhole(mvtest::ReadFileBytes(theFolder.path() / "pages-72.ps"), theWidth, theHeight);
}

// The halftone sheets (spot functions, threshold arrays of each type, the ordered cell, error
// diffusion, at 72 dpi): screens run on across band edges as down the whole page.
TEST(BandDevice, HalftoneSheetsRenderedInBandsEqualThemWhole) {
    MV_REQUIRE_ORACLES(kPython);
    mvtest::TempDir theFolder;
    ASSERT_NO_FATAL_FAILURE(writeFixtures("make_halftone_sheets.py", theFolder));
    std::ifstream theList(theFolder.path() / "sheets.txt");
    int theSheets = 0;
    for (std::string theLine; std::getline(theList, theLine); ++theSheets) {
        const std::string theName = theLine.substr(0, theLine.find(' '));
        SCOPED_TRACE(theName);
        expectBandedEqualsWhole(mvtest::ReadFileBytes(theFolder.path() / (theName + "-ours.ps")), 72, 144);
    }
    EXPECT_GT(theSheets, 0);
}

// The transparency sheet's PDFs (blend modes, groups, soft masks; RGB and CMYK pages) through the
// transparency devices of every delivery: whole pixels, so the same bytes.
TEST(BandDevice, TransparencySheetRenderedInBandsEqualsItWhole) {
    MV_REQUIRE_ORACLES(kPython);
    mvtest::TempDir theFolder;
    ASSERT_NO_FATAL_FAILURE(writeFixtures("make_transparency_sheet.py", theFolder));
    for (const char* theModel : {"rgb", "cmyk"}) {
        SCOPED_TRACE(theModel);
        expectBandedEqualsWhole(mvtest::ReadFileBytes(theFolder.path() / ("sheet-" + std::string(theModel) + ".pdf")),
                                384, 288, 0);
    }
}

// What crosses band edges: clips, long miters, images of each kind, shadings and glyphs.
TEST(BandDevice, PaintsAcrossBandEdgesRenderedInBandsEqualThemWhole) {
    const std::string kDocument = R"(%!PS
/hex8x8 <00204060 80a0c0e0 ff00ff00 10305070 90b0d0f0 0f1f2f3f 4f5f6f7f 8f9fafbf
         cfdfefff 00112233 44556677 8899aabb ccddeeff 7f3f1f0f 07030100 fedcba98> def
% clips and strokes
gsave 10 10 280 180 rectclip 150 100 90 0 360 arc clip 0.2 0.4 0.8 setrgbcolor 0 0 300 200 rectfill grestore
1 0 0 setrgbcolor 12 setlinewidth 30 setmiterlimit 20 20 moveto 150 195 lineto 280 20 lineto stroke
0 0.5 0 setrgbcolor 3 setlinewidth [9 4] 0 setdash 5 100 moveto 295 101.25 lineto 40 190.5 lineto closepath stroke
showpage
% images: gray, rotated colour, a stencil, and an image under a clip
gsave 20 10 translate 60 180 scale 8 8 8 [8 0 0 -8 0 8] hex8x8 image grestore
gsave 200 40 translate 30 rotate 80 80 scale 4 4 8 [4 0 0 -4 0 4] hex8x8 false 3 colorimage grestore
gsave 0 0 1 setrgbcolor 100 0 translate 90 200 scale 16 8 true [16 0 0 -8 0 8] hex8x8 imagemask grestore
gsave 150 100 60 0 360 arc clip 150 0 translate 150 200 scale 8 8 8 [8 0 0 -8 0 8] hex8x8 image grestore
showpage
% shadings, whole and clipped
<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 300 200]
   /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> shfill
gsave 150 100 80 0 360 arc clip
<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [150 100 0 150 100 80] /Extend [false true]
   /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> shfill grestore
showpage
% glyphs, filled and stroked
/Times-Roman findfont 90 scalefont setfont 0.3 0.1 0.6 setrgbcolor 8 60 moveto (Bands) show
/Helvetica-Bold findfont 70 scalefont setfont 1 setlinewidth 0 setgray 20 140 moveto (Edge) true charpath stroke
showpage
)";
    expectBandedEqualsWhole(kDocument, 300, 200);
}

// Lines of text whose glyphs are shown again and again across band edges: a glyph shown again paints
// from its raster in a band as on the whole page, so the bands give the page's pixels.
TEST(BandDevice, TextRenderedInBandsEqualsItWhole) {
    const std::string kDocument = R"(%!PS
/Times-Roman findfont 13 scalefont setfont
0 1 13 { /i exch def 0.07 i mul 0.5 0.2 0.1 setcmykcolor 4 190 i 13.7 mul sub moveto
  (The quick brown fox jumps over the lazy dog, again and again.) show } for
/Helvetica-Bold findfont 31 scalefont setfont 1 0 0 0 setcmykcolor 10 3.3 moveto (Bands of text) show
showpage
)";
    expectBandedEqualsWhole(kDocument, 300, 200);
}

// Shapes filled and stroked in many colours, some dashed, some thicker, some clipped, with rules and
// circles between them: the records share states and outlines, and each paints with its own.
TEST(BandDevice, ShapesOfManyStatesRenderedInBandsEqualThemWhole) {
    const std::string kDocument = R"(%!PS
/hex { moveto 6 0 rlineto 3 5 rlineto -3 5 rlineto -6 0 rlineto -3 -5 rlineto closepath } def
0 1 159 { /i exch def
  i 7 mod 0 eq { [2 1] 0 setdash } if
  i 11 mod 0 eq { gsave 0 0 150 200 rectclip } if
  i 13 mod 0 eq { 1.5 setlinewidth } { 0.4 setlinewidth } ifelse
  i 16 mod 18 mul 5 add i 16 idiv 19 mul 3 add hex
  i 0.006 mul 1 i 0.004 mul sub 0.5 setrgbcolor gsave fill grestore 0.2 setgray stroke
  i 11 mod 0 eq { grestore } if
  i 7 mod 0 eq { [] 0 setdash } if
} for
0 0 1 setrgbcolor [6 3] 0 setdash 0.5 setlinewidth 0 20 300 { dup 0 moveto 200 lineto stroke } for
showpage
)";
    expectBandedEqualsWhole(kDocument, 300, 200);
}

// Paints whose states differ only in their colours share one kept state; any other difference keeps
// another. A shape stroked after it was filled shares the filled outline.
TEST(BandDevice, RecordsShareStatesAndOutlinesThatPaintAlike) {
    PSContext theContext;
    const JobEnvironment::Scope theJob(theContext.environment());
    DisplayList theList;
    DevGState theState(&theContext, 0.25, nullptr, ClrDef(CS_DeviceRGB, 3));
    const DevGStateRef theFirst = theList.colourlessState(theState);
    const double kRed[3] = {1, 0, 0};
    theState.setColor(kRed, DevGState::kBoth);
    EXPECT_EQ(theList.colourlessState(theState).get(), theFirst.get()) << "another colour";
    theState.lineWidth = 2;
    const DevGStateRef theWide = theList.colourlessState(theState);
    EXPECT_NE(theWide.get(), theFirst.get()) << "another line width";
    EXPECT_EQ(theWide->lineWidth, 2);
    const double kDash[2] = {3, 1};
    theState.dash.set(0, kDash, 2);
    const DevGStateRef theDashed = theList.colourlessState(theState);
    EXPECT_NE(theDashed.get(), theWide.get()) << "a dash";
    theState.dash.init();
    EXPECT_EQ(theList.colourlessState(theState).get(), theWide.get()) << "back to a recent state";
    theState.paint[DevGState::kFill].chain.setOverprint(true);
    EXPECT_NE(theList.colourlessState(theState).get(), theWide.get()) << "overprint";

    SubPath theSquare(&theContext, QPSPnt(0, 0), QPSPnt(4, 4));
    const std::shared_ptr<SubPath> theKept = theList.keptPath(theSquare);
    EXPECT_EQ(theList.keptPath(SubPath(theSquare)).get(), theKept.get());
    EXPECT_NE(theList.keptPath(SubPath(&theContext, QPSPnt(0, 0), QPSPnt(4, 5))).get(), theKept.get());
    theList.clear();
    EXPECT_NE(theList.keptPath(theSquare).get(), theKept.get()) << "a new page keeps its own";
}

TEST(BandDevice, BandHeightsFollowTheLimit) {
    struct Case {
        const char* what;
        int64_t limit, rowBytes;
        int32_t pageHeight;
        bool supersampled;
        int32_t rows;
    };
    const Case kCases[] = {
        {"every row fits: one band", 1'000'000, 100, 500, false, 500},
        {"exactly the page fits", 50'000, 100, 500, false, 500},
        {"A4 CMYK at 600 dpi in 24 MiB", 25'165'824, 4958 * 4, 7017, false, 1264},
        {"rows less the margins, to a multiple of 4", 1000, 100, 500, false, 8},
        {"supersampled rows need no rounding", 1900, 100, 500, true, 17},
        {"fewer rows than margins and four", 500, 100, 500, false, 0},
        {"no memory", 0, 100, 500, false, 0},
        {"a row beyond the limit", 99, 100, 500, false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SSDeviceOutput::bandRows(c.limit, c.rowBytes, c.pageHeight, c.supersampled), c.rows);
    }
    struct Budget {
        const char* what;
        int64_t limit, rowBytes, bytes;
    };
    constexpr int64_t kRowsOfMinimum = SSDeviceOutput::kMinBandRows + 2 * SSDeviceOutput::kMarginRows;
    const Budget kBudgets[] = {
        {"A4 CMYK at 600 dpi in 24 MiB: the band's own size", 25'165'824, 4958 * 4, SSDeviceOutput::kBandBytes},
        {"a limit under that size", 1000, 100, 1000},
        {"rows too wide for the minimum rows in that size", 25'165'824, 200'000, 200'000 * kRowsOfMinimum},
        {"and the limit under those rows", 4'000'000, 200'000, 4'000'000},
        {"rows past 64 bits", INT64_MAX, INT64_MAX / 2, INT64_MAX},
    };
    for (const Budget& b : kBudgets) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(SSDeviceOutput::bandBytes(b.limit, b.rowBytes), b.bytes);
    }
    struct Choice {
        const char* what;
        int width, height, components, bits, level;
        DeviceKind band;
        int64_t rowBytes;
    };
    const Choice kChoices[] = {
        {"A4 CMYK at 600 dpi", 4958, 7017, 4, 8, 7, DeviceKind::Pixmap, 4958 * 4},
        {"one bit rounds up to bytes", 8201, 30000, 1, 1, 0, DeviceKind::Bitmap, 1026},
        {"supersampled rows cost 16 raster rows' bytes", 5000, 7000, 3, 8, 8, DeviceKind::AAPixmap, 5000 * 3 * 16},
        {"sixteen bits", 5000, 7000, 3, 16, 7, DeviceKind::Pixmap, 5000 * 3 * 2},
    };
    for (const Choice& c : kChoices) {
        SCOPED_TRACE(c.what);
        DeviceRequest r;
        r.width = c.width;
        r.height = c.height;
        r.components = c.components;
        r.bitsPerComponent = c.bits;
        r.antiAliasLevel = c.level;
        const DeviceChoice theChoice = chooseDevice(r);
        EXPECT_EQ(theChoice.kind, DeviceKind::Band);
        EXPECT_EQ(theChoice.bandKind, c.band);
        EXPECT_EQ(theChoice.rowBytes, c.rowBytes);
    }
}

// A band device for a gray page of inSize under the identity matrix (row y is page y), opened.
struct BandPage {
    PSContext context;
    JobEnvironment::Scope job{context.environment()};
    PageDevice page{&context};
    Ref<SSDeviceOutput> device;
    ClrComp black;

    BandPage(const int inSize[2], int64_t inLimit) {
        context.setPageDevice(&page);
        DeviceRequest r;
        r.width = inSize[0];
        r.height = inSize[1];
        r.antiAliasLevel = 0;
        r.memoryLimit = inLimit;
        DeviceChoice theChoice = chooseDevice(r);
        theChoice.kind = DeviceKind::Band;
        device = Ref<SSDeviceOutput>(static_cast<SSDeviceOutput*>(
            makeDevice(theChoice, &context, ClrDef(CS_DeviceGray), inSize, nullptr).get()));
        black.initonly(ClrDef(CS_DeviceGray), ClrBlend());
        ClrComp theWhite;
        const double theOne = 1;
        theWhite.set(&theOne, ClrDef(CS_DeviceGray), ClrBlend());
        device->setBackdrop(theWhite);
    }
    void fillRect(double x0, double y0, double x1, double y1) {
        SubPath theRect(&context, QPSPnt(x0, y0), QPSPnt(x1, y1));
        device->fill(theRect, 0, black, nullptr);
    }
    int gray(int32_t inRow, int32_t inColumn) {
        uint8_t theRow[64] = {};
        const int32_t theColumns[2] = {0, 15};
        EXPECT_EQ(device->getScanLine(inRow, theColumns, nullptr, theRow), 1);
        return theRow[inColumn];
    }
};

TEST(BandDevice, ReadingRowsInOrderRendersEachBandOnce) {
    const int theSize[2] = {16, 100};
    BandPage p(theSize, 16 * 20);
    ASSERT_EQ(p.device->open(QPSMatrix(MATINIT_Ident)), 1);
    ASSERT_EQ(p.device->bandHeight(), 16);
    ASSERT_EQ(p.device->bandCount(), 7);
    p.device->erasepage();
    p.fillRect(2, 10, 6, 90);
    p.fillRect(8, 47, 12, 49);
    p.device->showpage();
    for (int32_t y = 99; y >= 0; --y) {
        // Rows whose sample line the rectangle reaches, its edges included.
        EXPECT_EQ(p.gray(y, 4), y >= 10 && y <= 90 ? 0 : 255) << "row " << y;
        EXPECT_EQ(p.gray(y, 10), y >= 47 && y <= 49 ? 0 : 255) << "row " << y;
    }
    EXPECT_EQ(p.device->bandsRendered(), 7) << "bottom up, a band at a time";
    for (int32_t y = 0; y < 16; ++y) p.gray(y, 0);
    EXPECT_EQ(p.device->bandsRendered(), 7) << "the band held last is read again";
    for (int i = 0; i < 2; ++i) {
        p.gray(99, 0);
        p.gray(0, 0);
    }
    EXPECT_EQ(p.device->bandsRendered(), 11) << "alternating between two bands renders them each time";

    // A page that fits renders once, whatever is read.
    BandPage theOne(theSize, 1'000'000);
    ASSERT_EQ(theOne.device->open(QPSMatrix(MATINIT_Ident)), 1);
    EXPECT_EQ(theOne.device->bandCount(), 1);
    theOne.fillRect(0, 0, 8, 8);
    for (int32_t y : {99, 0, 50, 3}) theOne.gray(y, 0);
    EXPECT_EQ(theOne.device->bandsRendered(), 1);
}

// Rows past 65535 keep their own rows: a paint near the foot of a tall page is replayed in its band.
TEST(BandDevice, TallPagesKeepRecordsPastRow65535) {
    const int theSize[2] = {16, 80000};
    BandPage p(theSize, 16 * 1000);
    ASSERT_EQ(p.device->open(QPSMatrix(MATINIT_Ident)), 1);
    p.fillRect(0, 70000, 8, 70010);
    p.fillRect(8, 100, 16, 110);
    EXPECT_EQ(p.gray(70005, 2), 0);
    EXPECT_EQ(p.gray(70005, 12), 255);
    EXPECT_EQ(p.gray(65535, 2), 255);
    EXPECT_EQ(p.gray(105, 12), 0);
}

TEST(BandDevice, NoBandWithinTheLimitIsVMerror) {
    const int theSize[2] = {16, 100};
    BandPage p(theSize, 0);
    EXPECT_EQ(p.device->open(QPSMatrix(MATINIT_Ident)), -1);
    EXPECT_EQ(p.context.lastMessage(), "Not enough memory for one real scanline");
}

// The list replays a group only in the bands its content touches, but a soft-mask group in every band:
// a paint anywhere may go through the mask it makes.
TEST(BandDevice, GroupsReplayWhereTheirContentIsAndSoftMasksEverywhere) {
    PSContext theContext;
    const JobEnvironment::Scope theJob(theContext.environment());
    DisplayList theList;
    const auto fill = [&](int32_t inFirst, int32_t inLast) {
        DisplayRecord& r = theList.newRecord(RecordKind::Fill);
        r.path = std::make_unique<SubPath>(&theContext, QPSPnt(0, inFirst), QPSPnt(1, inLast));
        r.firstRow = inFirst;
        r.lastRow = inLast;
        theList.widenGroup(inFirst, inLast);
    };
    DisplayRecord& thePlain = theList.newRecord(RecordKind::PushGroup);
    theList.openGroup(thePlain);
    fill(200, 210);
    theList.closeGroup(theList.newRecord(RecordKind::PopGroup));
    DisplayRecord& theMask = theList.newRecord(RecordKind::PushGroup);
    theMask.argument = 0x20;
    theList.openGroup(theMask);
    fill(5, 6);
    DisplayRecord& theMaskPop = theList.newRecord(RecordKind::PopGroup);
    theMaskPop.argument = 0;
    theList.closeGroup(theMaskPop);
    fill(150, 150);

    auto theDevice = makeRef<RecordingDevice>(&theContext);
    using K = RecordingDevice::Kind;
    struct Band {
        int32_t first, last;
        std::vector<K> calls;
    };
    const Band kBands[] = {
        {0, 99, {K::PushGroup, K::Fill, K::PopGroup}},
        {100, 199, {K::PushGroup, K::PopGroup, K::Fill}},
        {200, 299, {K::PushGroup, K::Fill, K::PopGroup, K::PushGroup, K::PopGroup}},
        // Past 16 bits.
        {70000, 70100, {K::PushGroup, K::PopGroup}},
    };
    for (const Band& b : kBands) {
        SCOPED_TRACE(b.first);
        theDevice->calls.clear();
        theList.replayRange(b.first, b.last, *theDevice);
        std::vector<K> theKinds;
        for (const auto& c : theDevice->calls) theKinds.push_back(c.kind);
        EXPECT_EQ(theKinds, b.calls);
    }

    // Cleared records are taken again from the first block.
    EXPECT_EQ(theList.recordCount(), 7);
    theList.clear();
    EXPECT_EQ(theList.recordCount(), 0);
    theDevice->calls.clear();
    EXPECT_EQ(theList.replayRange(INT32_MIN, INT32_MAX, *theDevice), 0);
    fill(0, 1);
    EXPECT_EQ(theList.recordCount(), 1);
}

// Transparency through device calls, on the transparency devices (plain and supersampled) whole and
// in bands: groups of every kind, soft masks made in one band and used in others (one from a group not
// isolated), a paint naming a mask before the mask is made (a band must not find the mask the band
// before made), a mask recycled and made again, nesting past the level limit, and a square-capped dot
// stroked before a line (a band strokes the line first). Whole pixels: the rows are the same bytes.
TEST(BandDevice, TransparencyRenderedInBandsEqualsItWhole) {
    constexpr int kW = 24, kH = 60;
    struct Kind {
        const char* name;
        DeviceKind device;
        ClrSpace space;
        int level;
        int bits = 8;
    };
    const Kind kKinds[] = {
        {"RGB", DeviceKind::Transparency, CS_DeviceRGB, 0},
        {"CMYK", DeviceKind::Transparency, CS_DeviceCMYK, 0},
        {"gray supersampled", DeviceKind::AATransparency, CS_DeviceGray, 8},
        {"RGB supersampled", DeviceKind::AATransparency, CS_DeviceRGB, 8},
        {"gray one bit", DeviceKind::TransparencyBitmap, CS_DeviceGray, 0, 1},
        {"CMYK one bit", DeviceKind::TransparencyBitmap, CS_DeviceCMYK, 0, 1},
    };
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        const ClrSpace theSpace = k.space;
        PSContext theContext;
        const JobEnvironment::Scope theJob(theContext.environment());
        PageDevice thePage(&theContext);
        theContext.setPageDevice(&thePage);
        const ClrDef theDef(theSpace);
        const int theSize[2] = {kW, kH};
        DeviceRequest r;
        r.width = kW;
        r.height = kH;
        r.components = theDef.ncomp();
        r.antiAliasLevel = k.level;
        r.bitsPerComponent = k.bits;
        r.transparency = true;
        DeviceChoice theBands = chooseDevice(r);
        theBands.kind = DeviceKind::Band;
        theBands.memoryLimit = theBands.rowBytes * (12 + 2 * SSDeviceOutput::kMarginRows);
        Ref<DeviceOutput> theDevices[2] = {makeDevice({k.device, 0}, &theContext, theDef, theSize, nullptr),
                                           makeDevice(theBands, &theContext, theDef, theSize, nullptr)};
        const auto colour = [&](std::vector<double> inValues, double inOpacity = 1, BM_ inMode = BM_Normal) {
            inValues.resize(4, 0);
            ClrComp theColour;
            theColour.set(inValues.data(), theDef, ClrBlend(1, inOpacity, inMode));
            return theColour;
        };
        const double theWhiteValue = theSpace == CS_DeviceCMYK ? 0 : 1;
        std::vector<std::vector<uint8_t>> theRows[2];
        for (int i = 0; i < 2; ++i) {
            DeviceOutput& d = *theDevices[i];
            ASSERT_EQ(d.open(QPSMatrix(1, 0, 0, -1, 0, kH)), theDef.ncomp());
            d.setBackdrop(colour({theWhiteValue, theWhiteValue, theWhiteValue, 0}));
            d.erasepage();
            DevGState theState(&theContext, 0.25, nullptr, theDef);
            const auto fill = [&](double x0, double y0, double x1, double y1, const ClrComp& inColour) {
                SubPath theRect(&theContext, QPSPnt(x0, y0), QPSPnt(x1, y1));
                d.fill(theRect, 0, inColour, &theState);
            };
            const auto stroke = [&](std::vector<std::array<double, 2>> inPoints, const ClrComp& inColour) {
                PSPath theBuilder(&theContext);
                theBuilder.moveto(inPoints[0].data());
                for (size_t p = 1; p < inPoints.size(); ++p) theBuilder.lineto(inPoints[p].data());
                d.stroke(*theBuilder.root, QPSMatrix(MATINIT_Ident), 0, inColour, &theState);
            };
            // Mask 0 does not exist yet: these paint unmasked in every band.
            theState.softMaskId = 0;
            fill(0, 0, kW, kH, colour({0.6, 0.9, 0.3, 0.1}, 0.3, BM_Darken));
            theState.softMaskId = -1;
            // A luminosity mask with black BC made from content in the top band only.
            const ClrComp theBlackBC = colour({0, 0, 0, theSpace == CS_DeviceCMYK ? 1.0 : 0.0});
            const int theMask = d.pushTrStack(0x20 | 0x4, &theBlackBC);
            fill(2, 50, 12, 58, colour({0.5, 0.5, 0.5, 0.5}));
            d.popTrStack(&theBlackBC, &theState, nullptr, nullptr, theMask);
            EXPECT_EQ(theMask, 0);
            theState.softMaskId = theMask;
            fill(0, 0, kW, kH, colour({0.9, 0.2, 0.1, 0}, 0.8, BM_Multiply));
            theState.softMaskId = -1;
            // An alpha mask reused after a recycle, across every band.
            d.recycleSMask(theMask);
            const int theAlpha = d.pushTrStack(0x40 | 0x4, nullptr);
            fill(4, 5, 20, 55, colour({0.2, 0.7, 0.3, 0.1}, 0.5));
            d.popTrStack(nullptr, &theState, nullptr, nullptr, theAlpha);
            theState.softMaskId = theAlpha;
            fill(0, 20, kW, 40, colour({0.1, 0.1, 0.8, 0}, 1, BM_Screen));
            theState.softMaskId = -1;
            // A mask group that is not isolated, its content in the top and bottom bands only: the
            // bands between see none of it, as the page does.
            const int theOpen = d.pushTrStack(0x20 | 0x1, &theBlackBC);
            fill(1, 2, 3, 4, colour({1, 1, 1, 0}));
            fill(20, 55, 22, 58, colour({0.7, 0.7, 0.7, 0}, 0.5));
            d.popTrStack(&theBlackBC, &theState, nullptr, nullptr, theOpen);
            theState.softMaskId = theOpen;
            fill(0, 0, kW, kH, colour({0.2, 0.5, 0.1, 0.6}));
            theState.softMaskId = -1;
            // Plain, isolated and knockout groups; a group under an opacity.
            for (const int theFlags : {0x1, 0x1 | 0x4, 0x1 | 0x2, 0x1 | 0x4 | 0x2}) {
                d.pushTrStack(theFlags, nullptr);
                fill(1 + theFlags, 10, 14 + theFlags, 45, colour({0.3, 0.6, 0.9, 0.2}, 0.6, BM_Difference));
                fill(8, 30 - theFlags, 22, 52, colour({0.8, 0.4, 0.2, 0}, 0.7, BM_Overlay));
                d.popTrStack(nullptr, &theState, nullptr, nullptr, -1);
            }
            const ClrComp theHalf = colour({0, 0, 0, 0}, 0.5);
            d.pushTrStack(0x1, nullptr);
            fill(3, 3, 9, 57, colour({1, 0, 0, 0}));
            d.popTrStack(&theHalf, &theState, nullptr, nullptr, -1);
            // Nesting past the level limit: the refused pushes' pops do nothing.
            for (int n = 0; n < 200; ++n) d.pushTrStack(0x1, nullptr);
            fill(10, 25, 16, 35, colour({0, 1, 0, 0}, 0.5));
            for (int n = 0; n < 200; ++n) d.popTrStack(nullptr, &theState, nullptr, nullptr, -1);
            // A dot with square caps has no direction and paints nothing, whatever was stroked before.
            theState.lineWidth = 3;
            theState.lineCap = 2;
            stroke({{6, 4}, {6, 4}}, colour({0, 0, 0, 1}));
            stroke({{2, 56}, {20, 56}, {20, 50}}, colour({0.2, 0.2, 0.9, 0}, 0.7));
            d.showpage();
            const size_t theRowBytes = k.bits == 1 ? size_t(kW + 7) / 8 * theDef.ncomp() : size_t(kW) * theDef.ncomp();
            const int32_t theColumns[2] = {0, kW - 1};
            for (int y = 0; y < kH; ++y) {
                theRows[i].emplace_back(theRowBytes);
                ASSERT_EQ(d.getScanLine(y, theColumns, nullptr, theRows[i].back().data()), 1);
            }
        }
        EXPECT_GE(static_cast<SSDeviceOutput&>(*theDevices[1]).bandCount(), 3);
        for (int y = 0; y < kH; ++y) EXPECT_EQ(theRows[0][size_t(y)], theRows[1][size_t(y)]) << "row " << y;
    }
}

// A page that paints without end stops with VMerror at the job's memory cap; the records go with the
// next page.
TEST(BandDevice, AMillionPaintsStopAtTheMemoryCap) {
    PSJobLimits theLimits;
    theLimits.memoryCap = int64_t{48} << 20;
    PSContext theContext(theLimits);
    const JobEnvironment::Scope theJob(theContext.environment());
    PageDevice thePage(&theContext);
    theContext.setPageDevice(&thePage);
    const int theSize[2] = {600, 800};
    DeviceRequest r;
    r.width = theSize[0];
    r.height = theSize[1];
    r.memoryLimit = 600 * 100;
    const DeviceChoice theChoice = chooseDevice(r);
    ASSERT_EQ(theChoice.kind, DeviceKind::Band);
    Ref<DeviceOutput> theDevice = makeDevice(theChoice, &theContext, ClrDef(CS_DeviceGray), theSize, nullptr);
    ASSERT_EQ(theDevice->open(QPSMatrix(MATINIT_Ident)), 1);
    ClrComp theWhite;
    const double theOne = 1;
    theWhite.set(&theOne, ClrDef(CS_DeviceGray), ClrBlend());
    theDevice->setBackdrop(theWhite);
    ClrComp theBlack;
    theBlack.initonly(ClrDef(CS_DeviceGray), ClrBlend());
    int thePainted = 0;
    PSError theError = PSError::noerror;
    try {
        for (; thePainted < 1'000'000; ++thePainted) {
            const double x = thePainted % 590, y = thePainted % 790;
            SubPath theRect(&theContext, QPSPnt(x, y), QPSPnt(x + 10, y + 10));
            theDevice->fill(theRect, 0, theBlack, nullptr);
        }
    } catch (const PSException& e) {
        theError = e.code;
    }
    EXPECT_EQ(theError, PSError::VMerror);
    EXPECT_GT(thePainted, 1000);
    EXPECT_LE(theContext.memory().used(), theLimits.memoryCap);
    theDevice->erasepage();
    SubPath theRect(&theContext, QPSPnt(0, 0), QPSPnt(10, 10));
    theDevice->fill(theRect, 0, theBlack, nullptr);
    uint8_t theRow[600];
    const int32_t theColumns[2] = {0, 599};
    ASSERT_EQ(theDevice->getScanLine(5, theColumns, nullptr, theRow), 1);
    EXPECT_EQ(theRow[5], 0);
    EXPECT_EQ(theRow[50], 255);
}

}  // namespace
