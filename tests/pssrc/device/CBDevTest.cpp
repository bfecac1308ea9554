// The callback device: what a host sees of a page (the calls and the fields written before them), the
// clip handles it gets back, the glyph-cache devices, and hostile pages through a host that paints.
#include "pssrc/device/CBDev.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pssrc/api/QuennPSContext.h"
#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/CachedItem.h"
#include "pssrc/device/PolyDevice.h"
#include "pssrc/geom/CPoly.h"
#include "pssrc/geom/SubPath.h"
#include "pssrc/pixel/ClrComp.h"
#include "tests/pssrc/support/PaintingHost.h"

namespace {

using cbtest::PaintingHost;
using cbtest::RecordingHost;

// A page of width × height pixels at 72 dpi (one pixel a point), at an anti-alias level.
struct PageSize {
    int width, height, level = 0;
};

// Runs every page of inText on a host; the getPage answers, the last one QPS_JobDone or QPS_Fail; none
// when the set-up is refused.
std::vector<int> runPages(const std::string& inText, QPSDeviceCB& ioHost, PageSize inSize,
                          QPS_PicType inDelivery = QPS_PT_Gray, std::string* outError = nullptr) {
    QuennPSContext theContext(nullptr, reinterpret_cast<const unsigned char*>(inText.data()), inText.size(), QPS_BC_None,
                              nullptr, 0);
    theContext.setDelivery(inDelivery, 0, 8);
    QuennPSPageDevSetup theSetup;
    theSetup.width = inSize.width;
    theSetup.height = inSize.height;
    theSetup.box[2] = inSize.width / 72.0;
    theSetup.box[3] = inSize.height / 72.0;
    theSetup.antiAliasLevel = inSize.level;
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
        "initclip -> h1",
        "erasepage [1] shape 0 opacity 0",
        "initclip -> h2",
        "paintpoly nz 5 points box 10 10 40 30 clip h2 width 0 cap 0 join 0 miter 10 colour [0.5] shape 1 opacity 1",
        "paintpoly eo 4 points box 50 10 90 40 clip h2 width 0 cap 0 join 0 miter 10 colour [0.25] shape 1 opacity 1",
        "paintpoly nz 2 points box 0 0 0 0 clip h2 width 0 cap 0 join 0 miter 10 colour [0.25] shape 1 opacity 1",
        "intersectclip nz 5 points box 0 50 50 100 with h2 -> h3",
        "paintstroke nz 2 points box 5 55 45 95 matrix 1 0 0 1 dash 1 [4 2] clip h3 width 3 cap 1 join 2 miter 10 "
        "colour [1] shape 1 opacity 1",
        "recycleclip h3",
        "paintstroke nz 2 points box 60 60 90 90 matrix 1 0 0 1 dash 0 [] clip h2 width 0 cap 0 join 0 miter 10 "
        "colour [0] shape 1 opacity 1",
        "getclippath h2",
        "showpage",
        "erasepage [1] shape 0 opacity 0",
        "recycleclip h1",
        "recycleclip h2",
    };
    EXPECT_EQ(theHost.log, theExpected);
    EXPECT_EQ(theHost.handlesMade, theHost.handlesRecycled) << "every clip handle goes back to the host";
}

TEST(CBDev, EdgeCasesOfTheDeviceItself) {
    PSContext theContext;
    const JobEnvironment::Scope theJob(theContext.environment());
    RecordingHost theHost;
    theHost.openAnswer = 1;
    const Ref<CBDev> theDevice(new CBDev(&theContext, ClrDef(CS_DeviceRGB, 3), &theHost));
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

    // erasepage() sends white, fully transparent, in the device's colours, and unmarks the page.
    SubPath theSquare(&theContext, QPSPnt(1, 1), QPSPnt(5, 5));
    theDevice->fill(theSquare, DeviceOutput::kEvenOdd, theBlack, nullptr);
    EXPECT_TRUE(theDevice->markedOrShown());
    theDevice->erasepage();
    EXPECT_FALSE(theDevice->markedOrShown());
    ASSERT_EQ(theHost.log.size(), 2u);
    EXPECT_EQ(theHost.log[0].rfind("paintpoly eo 5 points box 1 1 5 5", 0), 0u) << theHost.log[0];
    EXPECT_EQ(theHost.log[1], "erasepage [1 1 1] shape 0 opacity 0");

    // Outline glyphs are cached only when the request asks for an outline.
    CharMetrics theMetrics;
    EXPECT_FALSE(theDevice->newCacheDevice(theMetrics, ClrDef(CS_DeviceGray), 0, INT64_MAX));
    const Ref<DeviceOutput> theCache = theDevice->newCacheDevice(theMetrics, ClrDef(CS_DeviceGray), CBDev::kCacheOutline, 0);
    ASSERT_TRUE(theCache);
    EXPECT_STREQ(theCache->name, "PolyDevice");
    EXPECT_TRUE(theCache->flags & DeviceOutput::kOutlineGlyphs);
    // The polygon device keeps the path painted (a stroke its centre line) and hands the item over once.
    theCache->stroke(theSquare, QPSMatrix(MATINIT_Ident), 0, theBlack, nullptr);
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
    "6 setlinewidth 1 setlinejoin 2 setlinecap [9 4] 0 setdash 0 0 1 setrgbcolor\n"
    "newpath 15 70 moveto 50 40 lineto 85 75 lineto 105 30 lineto stroke\n"
    "showpage\n";

TEST(CBDev, FourContextsOnFourThreadsPaintTheOneThreadRows) {
    struct Case {
        QPS_PicType delivery;
        ClrDef def;
        int level;
    } theCases[] = {{QPS_PT_Gray, ClrDef(CS_DeviceGray, 1), 0},
                    {QPS_PT_RGB, ClrDef(CS_DeviceRGB, 3), 7},
                    {QPS_PT_CMYK, ClrDef(CS_DeviceCMYK, 4), 0}};
    for (const Case& c : theCases) {
        SCOPED_TRACE(c.delivery);
        const int theMode = c.level ? 3 : 0;
        PaintingHost theOne(120, 90, c.def, theMode);
        ASSERT_EQ(runPages(kPaintedPage, theOne, PageSize{120, 90, c.level}, c.delivery),
                  (std::vector<int>{QPS_PageDone, QPS_JobDone}));
        const std::vector<uint8_t>& theRows = theOne.rows();
        EXPECT_EQ(theOne.liveHandles(), 0);
        // Something of every paint is there: not one flat colour.
        EXPECT_GT(std::count(theRows.begin(), theRows.end(), theRows.front()), 0);
        EXPECT_NE(std::count(theRows.begin(), theRows.end(), theRows.front()), static_cast<long>(theRows.size()));

        std::vector<std::unique_ptr<PaintingHost>> theHosts;
        for (int i = 0; i < 4; ++i) theHosts.push_back(std::make_unique<PaintingHost>(120, 90, c.def, theMode));
        std::vector<std::thread> theThreads;
        for (int i = 0; i < 4; ++i) {
            theThreads.emplace_back([&, i] { runPages(kPaintedPage, *theHosts[i], PageSize{120, 90, c.level}, c.delivery); });
        }
        for (std::thread& theThread : theThreads) theThread.join();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(theHosts[i]->rows(), theRows) << "thread " << i;
    }
}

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
    for (const Case& c : theCases) {
        SCOPED_TRACE(c.what);
        RecordingHost theHost;
        std::string theError;
        const std::vector<int> theAnswers = runPages(c.page, theHost, c.size, QPS_PT_Gray, &theError);
        ASSERT_FALSE(theAnswers.empty());
        EXPECT_EQ(theAnswers.back(), QPS_JobDone) << theError;
        EXPECT_EQ(theHost.handlesMade, theHost.handlesRecycled);
    }
    // A page without pixels is refused at set-up.
    RecordingHost theHost;
    EXPECT_TRUE(runPages("showpage", theHost, PageSize{0, 40}).empty());
    EXPECT_TRUE(runPages("showpage", theHost, PageSize{60, -1}).empty());
}

}  // namespace
