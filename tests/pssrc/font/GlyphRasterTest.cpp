// Glyph rasters: a glyph shown again is painted from the raster its cache device made, and the page
// must be the one its outline gives (every delivery, anti-aliasing level, clip, orientation); the
// cache devices keep to the byte limit and rasters land at the raster matrix's position plus offset.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pssrc/api/QuennPSContext.h"
#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/BMDeviceOutput.h"
#include "pssrc/device/PMDeviceOutput.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/geom/SubPath.h"
#include "pssrc/pixel/ClrComp.h"
#include "pssrc/raster/AABuffer.h"
#include "tests/pssrc/support/EmbeddedResources.h"

namespace {

struct PageSetup {
    QPS_PicType type;
    int bits;
    int antiAlias;
    int turn;  // page orientation, quarter turns
};

using Rows = std::vector<std::vector<uint8_t>>;

// Every row of every page of the program, 200 x 150 pixels at 2 pixels per point.
std::vector<Rows> render(const std::string& inProgram, const PageSetup& inSetup) {
    const std::string theText = "%!PS\n" + inProgram;
    QuennPSContext theContext(nullptr, reinterpret_cast<const unsigned char*>(theText.data()), theText.size(),
                              QPS_BC_None, nullptr, 0);
    addEmbeddedResources(theContext);
    static constexpr int8_t kTurns[4][4] = {{1, 0, 0, -1}, {0, 1, 1, 0}, {-1, 0, 0, 1}, {0, -1, -1, 0}};
    const bool theTurned = inSetup.turn % 2 == 1;
    QuennPSDevSetup theSetup;
    theSetup.box[2] = 100 / 72.0;
    theSetup.box[3] = 75 / 72.0;
    theSetup.width = theTurned ? 150 : 200;
    theSetup.height = theTurned ? 200 : 150;
    std::memcpy(theSetup.orientation, kTurns[inSetup.turn], 4);
    theSetup.antiAliasLevel = inSetup.antiAlias;
    double theWhite[4] = {1, 1, 1, 0};
    std::vector<Rows> thePages;
    if (!theContext.setDelivery(inSetup.type, 0, inSetup.bits) || !theContext.setInitialBackdrop(1, theWhite) ||
        !theContext.setDeviceInfo(theSetup)) {
        ADD_FAILURE() << "set-up refused";
        return thePages;
    }
    const int theComponents = inSetup.type == QPS_PT_RGB ? 3 : 1;
    const size_t theBytes = inSetup.bits == 1 ? (size_t(theSetup.width) + 7) / 8
                                              : size_t(theSetup.width) * theComponents * (inSetup.bits / 8);
    for (int thePage = 1; thePage < 5; ++thePage) {
        const int theStatus = theContext.getPage(thePage);
        if (theStatus != QPS_PageDone) {
            EXPECT_EQ(theStatus, QPS_JobDone) << theContext.getErrText();
            break;
        }
        Rows theRows(theSetup.height, std::vector<uint8_t>(theBytes));
        for (int y = 0; y < theSetup.height; ++y)
            EXPECT_EQ(theContext.getScanLine(y, 0, theSetup.width - 1, theRows[y].data()), 1);
        thePages.push_back(std::move(theRows));
    }
    return thePages;
}

// Some byte differs from paper: 0xFF at eight and sixteen bits, 0 (no ink bit) at one.
bool inked(const std::vector<Rows>& inPages, int inBits) {
    const uint8_t thePaper = inBits == 1 ? 0 : 0xFF;
    for (const Rows& thePage : inPages) {
        for (const std::vector<uint8_t>& theRow : thePage) {
            for (const uint8_t b : theRow) {
                if (b != thePaper) return true;
            }
        }
    }
    return false;
}

TEST(GlyphRaster, CachedGlyphsPaintAsTheirOutlines) {
    const char* kText =
        "/Times-Roman findfont 11 scalefont setfont "
        "5 60 moveto (abracadabra cabbage) show 7.5 45 moveto (cabbage abracadabra) show "
        "0.3 setgray 3 30 moveto (a b c a b c aaa) show 0.5 0 0 setrgbcolor 4 18 moveto (cab cab cab) show ";
    struct Case {
        const char* what;
        std::string program;
    };
    const Case kCases[] = {
        {"text", std::string(kText) + "showpage"},
        {"clipped text", "20 20 40 35 rectclip " + std::string(kText) + "showpage"},
        {"turned and skewed text", "50 10 translate 30 rotate [1 0 0.3 1 0 0] concat -40 -10 translate " +
                                        std::string(kText) + "showpage"},
        {"text at the page edges", "/Helvetica findfont 14 scalefont setfont -4 70 moveto (www www) show "
                                   "90 -4 moveto (gg) show -3 -5 moveto (QQ QQ) show 88 66 moveto (MM) show showpage"},
        {"two pages", std::string(kText) + "showpage " + kText + "showpage"},
    };
    const PageSetup kSetups[] = {
        {QPS_PT_Gray, 8, 7, 0}, {QPS_PT_Gray, 8, 0, 0}, {QPS_PT_Gray, 8, 8, 0}, {QPS_PT_Mono, 1, 0, 0},
        {QPS_PT_RGB, 8, 7, 1},  {QPS_PT_Gray, 8, 7, 2}, {QPS_PT_Gray, 16, 7, 3},
    };
    for (const PageSetup& theSetup : kSetups) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.what) + ", bits " + std::to_string(theSetup.bits) + ", anti-aliasing " +
                         std::to_string(theSetup.antiAlias) + ", turn " + std::to_string(theSetup.turn));
            // No cache device can be made under a zero limit: every glyph is filled as its outline.
            const std::vector<Rows> theOutlines = render("0 setcachelimit " + c.program, theSetup);
            const std::vector<Rows> theCached = render(c.program, theSetup);
            ASSERT_TRUE(inked(theOutlines, theSetup.bits));
            ASSERT_EQ(theCached.size(), theOutlines.size());
            const size_t theWidth = theSetup.turn % 2 ? 150 : 200;
            for (size_t p = 0; p < theCached.size(); ++p) {
                const Rows& a = theCached[p];
                const Rows& b = theOutlines[p];
                for (size_t y = 0; y < a.size(); ++y) {
                    for (size_t x = 0; x < a[y].size(); ++x) {
                        // An outline cut at the page's edge is filled a trace differently from the
                        // whole glyph's raster: the outermost pixels are not compared.
                        const size_t theMargin = theSetup.bits == 1 ? 1 : 4 * a[y].size() / theWidth;
                        if (y < 4 || y + 4 >= a.size() || x < theMargin || x + theMargin >= a[y].size()) continue;
                        ASSERT_EQ(a[y][x], b[y][x])
                            << "page " << p + 1 << " row " << y << " byte " << x;
                    }
                }
            }
        }
    }
}

struct Job {
    PSContext context;
    JobEnvironment::Scope scope{context.environment()};
    PageDevice page{&context};
    Job() { context.setPageDevice(&page); }
};

CharMetrics boxOf(double inX0, double inY0, double inX1, double inY1) {
    CharMetrics theMetrics;
    theMetrics.setDeviceBox(inX0, inY0, inX1, inY1);
    return theMetrics;
}

TEST(GlyphRaster, CacheDevicesKeepToTheByteLimit) {
    Job theJob;
    const int theSize[2] = {40, 40};
    ClrDef theCoverage(CS_DeviceGray);
    theCoverage.def(CS_DeviceGray, 0);
    auto theEight = makeRef<PMDeviceOutput>(&theJob.context, ClrDef(CS_DeviceGray), theSize, nullptr);
    auto theOne = makeRef<BMDeviceOutput>(&theJob.context, ClrDef(CS_DeviceGray), theSize, nullptr);
    ASSERT_EQ(theEight->open(QPSMatrix(MATINIT_Ident)), 1);
    ASSERT_EQ(theOne->open(QPSMatrix(MATINIT_Ident)), 1);
    // A 10 x 20 pixel box: 2 x 200 bytes at eight bits (coverage only), 2 x 20 at one bit with its alpha.
    const CharMetrics theBox = boxOf(0, 0, 10, 20);
    EXPECT_FALSE(theEight->newCacheDevice(theBox, theCoverage, 0, 399));
    EXPECT_TRUE(theEight->newCacheDevice(theBox, theCoverage, 0, 400));
    EXPECT_FALSE(theOne->newCacheDevice(theBox, theCoverage, 0, 39));
    EXPECT_TRUE(theOne->newCacheDevice(theBox, theCoverage, 0, 40));
    EXPECT_FALSE(theEight->newCacheDevice(boxOf(0, 0, 1e6, 1e6), theCoverage, 0, 26000));
}

TEST(GlyphRaster, RastersLandAtTheMatrixPositionPlusTheirOffset) {
    Job theJob;
    const int theSize[2] = {40, 40};
    ClrDef theCoverage(CS_DeviceGray);
    theCoverage.def(CS_DeviceGray, 0);
    // Row 0 at the top: y up in device space.
    const QPSMatrix theDown(1.0, 0.0, 0.0, -1.0, 0.0, 40.0, 0);
    const auto makePage = [&](bool inOneBit) -> RasDeviceOutput* {
        if (inOneBit) return new BMDeviceOutput(&theJob.context, ClrDef(CS_DeviceGray), theSize, nullptr);
        return new PMDeviceOutput(&theJob.context, ClrDef(CS_DeviceGray), theSize, nullptr);
    };
    for (const bool theOneBit : {false, true}) {
        SCOPED_TRACE(theOneBit ? "one bit" : "eight bits");
        Ref<RasDeviceOutput> thePage(makePage(theOneBit));
        thePage->setAlphaPlane(1);
        ASSERT_EQ(thePage->open(theDown), 1);
        // A glyph square from (2, 3) to (6, 5) off its origin, painted with its origin at (10, 20).
        Ref<DeviceOutput> theCache = thePage->newCacheDevice(boxOf(1, 2, 7, 6), theCoverage, 0, 26000);
        ASSERT_TRUE(theCache);
        SubPath theSquare(&theJob.context, QPSPnt(2, 3), QPSPnt(6, 5));
        ClrComp theInk;
        theInk.initonly(theCoverage, ClrBlend());
        theCache->fill(theSquare, 0, theInk, nullptr);
        Ref<CachedItem> theItem = theCache->detachRaster();
        ASSERT_TRUE(theItem);
        ASSERT_TRUE(thePage->paintsRaster(*theItem));
        ClrComp theBlack;
        theBlack.initonly(ClrDef(CS_DeviceGray), ClrBlend());
        const QPSPnt theOrigin(10, 20);
        thePage->paintcacheitem(*theItem, &theOrigin, theBlack, nullptr);
        // The square filled straight onto a page at (12, 23) to (16, 25) paints the same pixels.
        Ref<RasDeviceOutput> theFilled(makePage(theOneBit));
        theFilled->setAlphaPlane(1);
        ASSERT_EQ(theFilled->open(theDown), 1);
        SubPath thePlaced(&theJob.context, QPSPnt(12, 23), QPSPnt(16, 25));
        theFilled->fill(thePlaced, 0, theBlack, nullptr);
        int theInked = 0;
        for (int theRow = 0; theRow < 40; ++theRow) {
            uint8_t theCached[40] = {}, theDirect[40] = {};
            const int32_t theColumns[2] = {0, 39};
            ASSERT_EQ(thePage->getAlphaScanLine(theRow, theColumns, theCached), 1);
            ASSERT_EQ(theFilled->getAlphaScanLine(theRow, theColumns, theDirect), 1);
            const size_t theBytes = theOneBit ? 5 : 40;
            for (size_t x = 0; x < theBytes; ++x) {
                EXPECT_EQ(theCached[x], theDirect[x]) << "row " << theRow << " byte " << x;
                theInked += theDirect[x] != 0;
            }
        }
        EXPECT_GT(theInked, 0);
        // A raster of the other depth is not this page's to paint.
        Ref<RasDeviceOutput> theOther(makePage(!theOneBit));
        ASSERT_EQ(theOther->open(theDown), 1);
        EXPECT_FALSE(theOther->paintsRaster(*theItem));
    }
}

}  // namespace
