// The raster devices as a host sees them through the exported context (deliveries, clips, page
// ends, the device operators, hostile set-ups and programs), and the device's own choices that no
// program can reach yet (the overprint renderer, clip objects of another raster).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "pssrc/api/QuennPSContext.h"
#include "tests/pssrc/support/EmbeddedResources.h"
#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/BMDeviceOutput.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/device/PMDeviceOutput.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/geom/SubPath.h"
#include "pssrc/pixel/ClrComp.h"

namespace {

// The same three values request the delivery and size the rows read back, so components and bits
// must match what the type really delivers.
struct Delivery {
    QPS_PicType type;
    int components;
    int bits;
};
constexpr Delivery kGray{QPS_PT_Gray, 1, 8};
constexpr Delivery kRGB{QPS_PT_RGB, 3, 8};
constexpr Delivery kLab{QPS_PT_Lab, 3, 8};
constexpr Delivery kBGR{QPS_PT_BGR, 3, 8};
constexpr Delivery kCMYK{QPS_PT_CMYK, 4, 8};
constexpr Delivery kMono{QPS_PT_Mono, 1, 1};
constexpr Delivery kGray16{QPS_PT_Gray, 1, 16};

// A page as the host reads it: rows top down, as delivered.
struct Page {
    int width = 0, height = 0, components = 0, bits = 8;
    std::vector<std::vector<uint8_t>> rows;

    // Component c of pixel (x, y), y counted from the top; for one-bit rows 1 where inked.
    int at(int x, int y, int c = 0) const {
        const std::vector<uint8_t>& r = rows[y];
        // The leftmost pixel sits in the highest bit: x = 10 is byte 1, shifted right by 5.
        if (bits == 1) return (r[x / 8] >> (7 - x % 8)) & 1;
        if (bits == 16) {
            uint16_t v;
            // Copied rather than cast, because a byte buffer may not be read through a uint16_t
            // pointer. The sample is taken in the machine's own byte order.
            std::memcpy(&v, &r[(size_t(x) * components + c) * 2], 2);
            return v;
        }
        return r[size_t(x) * components + c];
    }
};

// Pages finished before a failure are kept, so a test can look at both. An empty error with too
// few pages means that the job ended normally.
struct Rendered {
    std::vector<Page> pages;
    std::string error;  // the context's text when a page failed
};

// One number serves as pixels and as points, because render asks for a box of width / 72 inches.
struct PageSetup {
    int width = 100, height = 100;
    int antiAlias = 0;
    int bufferBytes = 0;  // 0: the default limit
};

// Renders every page of the program on a white backdrop, one pixel per point, row 0 at the top.
Rendered render(const std::string& inProgram, const Delivery& inDelivery, const PageSetup& inSetup = {}) {
    // Runs set-up, then getPage page by page, then copies the rows out of each finished page. The
    // text is declared before the context and so outlives it, which matters because the context is
    // given a bare pointer and a length.
    const std::string theText = "%!PS\n" + inProgram;
    QuennPSContext theContext(nullptr, reinterpret_cast<const unsigned char*>(theText.data()), theText.size(),
                              QPS_BC_None, nullptr, 0);
    addEmbeddedResources(theContext);
    QuennPSDevSetup theSetup;
    // The box is in inches: 100 pixels become 100 / 72 inches, which gives 72 dpi. Program
    // coordinates can then be read as pixels, with y turned over: user point (5, 5) lies on the
    // upper edge of row 95.
    theSetup.box[2] = inSetup.width / 72.0;
    theSetup.box[3] = inSetup.height / 72.0;
    theSetup.width = inSetup.width;
    theSetup.height = inSetup.height;
    // The y axis is negated, so the first row delivered is the top of the page.
    const int8_t theDown[4] = {1, 0, 0, -1};
    std::memcpy(theSetup.orientation, theDown, 4);
    theSetup.antiAliasLevel = inSetup.antiAlias;
    // White has to be written in the delivery's own colour space: three ones for gray and RGB
    // orders, no ink for CMYK, and L* 100 with neutral a* and b* for Lab.
    double theWhite[4] = {1, 1, 1, 0};
    if (inDelivery.type == QPS_PT_CMYK) theWhite[0] = theWhite[1] = theWhite[2] = 0;
    if (inDelivery.type == QPS_PT_Lab) theWhite[0] = 100, theWhite[1] = theWhite[2] = 0;
    Rendered theResult;
    if (inSetup.bufferBytes) theContext.setBufferMem(inSetup.bufferBytes);
    // The calls run from left to right and stop at the first refusal. Tests tell such a refusal
    // from a failure while rendering by the fixed text below.
    if (!theContext.setDelivery(inDelivery.type, 0, inDelivery.bits) || !theContext.setInitialBackdrop(1, theWhite) ||
        !theContext.setDeviceInfo(theSetup)) {
        theResult.error = "set-up refused";
        return theResult;
    }
    // Pages count from 1. The bound ends the loop after 19 pages, even for a program that would go
    // on producing them.
    for (int thePage = 1; thePage < 20; ++thePage) {
        const int theStatus = theContext.getPage(thePage);
        if (theStatus != QPS_PageDone) {
            // QPS_JobDone is the ordinary end of the job, so it leaves the error empty; other
            // results bring the context's text with them.
            if (theStatus != QPS_JobDone) theResult.error = theContext.getErrText();
            break;
        }
        Page p{inSetup.width, inSetup.height, inDelivery.components, inDelivery.bits, {}};
        // One-bit rows round up to whole bytes, so 100 pixels take (100 + 7) / 8 = 13. A 16-bit
        // gray row of the same width takes 100 x 1 x 2 = 200.
        const size_t theBytes = inDelivery.bits == 1 ? (size_t(p.width) + 7) / 8
                                                     : size_t(p.width) * p.components * (inDelivery.bits / 8);
        for (int y = 0; y < p.height; ++y) {
            p.rows.emplace_back(theBytes);
            // The column range includes both ends, hence width - 1. EXPECT is used because ASSERT
            // returns without a value and cannot stand in a function that returns one.
            EXPECT_EQ(theContext.getScanLine(y, 0, p.width - 1, p.rows.back().data()), 1);
        }
        theResult.pages.push_back(std::move(p));
    }
    return theResult;
}

TEST(RasterDevice, EachDeliveryPaintsItsColours) {
    struct Case {
        const char* what;
        Delivery delivery;
        const char* program;
        std::vector<int> inside;  // the components at (5, 95), inside the square
        std::vector<int> outside; // at (50, 50)
    };
    // Added after the case's program, so the colour set last there paints the square. It covers
    // user points 0 to 10, which are rows 90 to 99 from the top.
    const char* kSquare = " 0 0 10 10 rectfill showpage";
    // Components are scaled by 255 and rounded: 0.25 gives 63.75, so 64, and pure red as gray
    // gives 0.3 x 255 = 76.5, so 77. The cases "gray above 1" and "half gray" paint black first,
    // since white on the white backdrop would look the same as no paint at all. The 16-bit value
    // is 64 x 257 = 16448.
    const Case kCases[] = {
        {"gray", kGray, "0.25 setgray", {64}, {255}},
        {"gray from RGB", kGray, "1 0 0 setrgbcolor", {77}, {255}},
        {"RGB", kRGB, "1 0.5 0 setrgbcolor", {255, 128, 0}, {255, 255, 255}},
        {"BGR swaps the order", kBGR, "1 0.5 0 setrgbcolor", {0, 128, 255}, {255, 255, 255}},
        {"CMYK", kCMYK, "0.1 0.2 0.3 0.4 setcmykcolor", {26, 51, 77, 102}, {0, 0, 0, 0}},
        {"gray on CMYK is black ink alone", kCMYK, "0.5 setgray", {0, 0, 0, 128}, {0, 0, 0, 0}},
        {"RGB on CMYK", kCMYK, "1 0 0 setrgbcolor", {0, 255, 255, 0}, {0, 0, 0, 0}},
        {"gray above 1 paints white", kGray, "0 setgray 0 0 20 20 rectfill 1.5 setgray", {255}, {255}},
        {"one bit: dark inks", kMono, "0.4 setgray", {1}, {0}},
        {"one bit: half gray does not", kMono, "0 setgray 0 0 20 20 rectfill 0.5 setgray", {0}, {0}},
        {"sixteen bits", kGray16, "0.25 setgray", {16448}, {65535}},
        {"Lab: black", kLab, "0 setgray", {0, 128, 128}, {255, 128, 128}},
        // sRGB red is L* 54.29, a* 80.81, b* 69.89 under D50: L* x 2.55, (a* + 128) x 255 / 256 ...
        {"Lab: sRGB red", kLab, "1 0 0 setrgbcolor", {138, 208, 197}, {255, 128, 128}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const Rendered r = render(std::string(c.program) + kSquare, c.delivery);
        ASSERT_EQ(r.pages.size(), 1u) << r.error;
        // Runs over the inside list, so the outside list must be at least as long.
        for (size_t i = 0; i < c.inside.size(); ++i) {
            // One level of slack for rounding. In 16 bits the same slack is 257, one 8-bit step,
            // which accepts both 16384 and 16448 for a quarter gray. The untouched backdrop below
            // is compared exactly.
            EXPECT_NEAR(r.pages[0].at(5, 95, int(i)), c.inside[i], c.delivery.bits == 16 ? 257 : 1) << "component " << i;
            EXPECT_EQ(r.pages[0].at(50, 50, int(i)), c.outside[i]) << "component " << i;
        }
    }
}

TEST(RasterDevice, ClipsNarrowEveryPaint) {
    struct Case {
        const char* what;
        const char* program;
        // The gray expected at x = 10, 30, 60 on the row 70 points below the top (y = 30 up).
        int expected[3];
    };
    // The columns are chosen to tell overlapping clips apart. With clips 0 to 50 and 20 to 100, x
    // = 10 is in the first only, 30 in both and 60 in the second only. So in the second case the
    // gray fill changes x = 30 alone. In the eoclip case x = 30 is inside two outlines, an even
    // count, and is left out.
    const Case kCases[] = {
        {"a clip narrows the fill", "0 0 50 100 rectclip 0 setgray 0 0 100 100 rectfill", {0, 0, 255}},
        {"a clip changed in place narrows the next fill",
         "0 0 50 100 rectclip 0 setgray 0 0 100 100 rectfill 20 0 80 100 rectclip 0.5 setgray 0 0 100 100 rectfill",
         {0, 128, 255}},
        {"grestore brings the wider clip back",
         "0 0 50 100 rectclip gsave 20 0 80 100 rectclip grestore 0 setgray 0 0 100 100 rectfill", {0, 0, 255}},
        {"a clip above the row leaves it", "0 40 100 60 rectclip 0 setgray 0 0 100 100 rectfill", {255, 255, 255}},
        {"a clip below the row keeps it", "0 0 100 40 rectclip 0 setgray 0 0 100 100 rectfill", {0, 0, 0}},
        {"initclip removes it", "0 0 50 100 rectclip initclip 0 setgray 0 0 100 100 rectfill", {0, 0, 0}},
        {"an empty path clips everything away", "newpath clip 0 setgray 0 0 100 100 rectfill", {255, 255, 255}},
        {"eoclip of nested squares leaves a ring",
         "0 0 moveto 100 0 lineto 100 100 lineto 0 100 lineto closepath 20 0 moveto 40 0 lineto 40 100 lineto "
         "20 100 lineto closepath eoclip 0 setgray 0 0 100 100 rectfill",
         {0, 255, 0}},
        {"strokes are clipped too", "0 0 50 100 rectclip 0 setgray 100 setlinewidth 0 50 moveto 100 50 lineto stroke",
         {0, 0, 255}},
        {"a clip path far off the page", "1e20 1e20 10 10 rectclip 0 setgray 0 0 100 100 rectfill", {255, 255, 255}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const Rendered r = render(std::string(c.program) + " showpage", kGray);
        ASSERT_EQ(r.pages.size(), 1u) << r.error;
        const int xs[3] = {10, 30, 60};
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.pages[0].at(xs[i], 70), c.expected[i], 1) << "x " << xs[i];
    }
}

// clippath without a clip is the page box, one closed four-point path; the operand count after
// pathforall tells moveto, three linetos and a closepath.
TEST(RasterDevice, ClippathWithoutAClipIsThePageBox) {
    // The counter starts at 0 and gains 1 for a moveto, 10 for each lineto and 100 for a
    // closepath: 1 + 3 x 10 + 100 = 131. A curve would leave its six coordinates on the stack and
    // upset the sum. The second half compares the bounding box with 0 0 100 100 from the top of
    // the stack down. Each result paints its own square, so a failure shows which half was wrong.
    const Rendered r = render(
        "0 clippath { pop pop 1 add } { pop pop 10 add } { } { 100 add } pathforall "
        "131 eq { 0 setgray 0 0 10 10 rectfill } if clippath pathbbox 100 eq exch 100 eq and exch 0 eq and exch 0 eq "
        "and { 0 setgray 90 90 10 10 rectfill } if showpage",
        kGray);
    ASSERT_EQ(r.pages.size(), 1u) << r.error;
    EXPECT_EQ(r.pages[0].at(5, 95), 0) << "one moveto, three linetos, one closepath";
    EXPECT_EQ(r.pages[0].at(95, 5), 0) << "the page box";
}

TEST(RasterDevice, PagesEndsAndPageProcedures) {
    struct Case {
        const char* what;
        const char* program;
        // Per page delivered: the gray at (5, 95) and at (50, 50).
        std::vector<std::pair<int, int>> pages;
    };
    // Positions (5, 95) and (50, 50) belong to the two squares the programs paint, so a pair tells
    // which of them reached the page. In the EndPage case the procedure drops the reason and
    // compares the page count with 1: counts 0 and 2 are delivered, the middle page is not, and
    // its centre square must not show on the page after it.
    const Case kCases[] = {
        {"several pages, each erased",
         "0 setgray 0 0 10 10 rectfill showpage 0 setgray 45 45 10 10 rectfill showpage", {{0, 255}, {255, 0}}},
        {"erasepage clears what was painted", "0 setgray 0 0 10 10 rectfill erasepage 45 45 10 10 rectfill showpage",
         {{255, 0}}},
        {"copypage delivers nothing and keeps the page",
         "0 setgray 0 0 10 10 rectfill copypage 45 45 10 10 rectfill showpage", {{0, 0}}},
        {"showpage resets the graphics state", "0.5 setgray showpage 0 0 10 10 rectfill showpage", {{255, 255}, {0, 255}}},
        {"a marked page without showpage is delivered at the end", "0 setgray 0 0 10 10 rectfill", {{0, 255}}},
        {"BeginPage paints at once and on every next page",
         "<< /BeginPage { pop 0 setgray 0 0 10 10 rectfill } >> setpagedevice showpage showpage", {{0, 255}, {0, 255}}},
        {"an EndPage answer of false drops the page, which is erased",
         "<< /EndPage { pop 1 ne } >> setpagedevice 0 setgray 0 0 10 10 rectfill showpage "
         "45 45 10 10 rectfill showpage 0 0 10 10 rectfill showpage",
         {{0, 255}, {0, 255}}},
        {"PageSize requests change nothing",
         "<< /PageSize [20 20] >> setpagedevice 0 setgray 45 45 10 10 rectfill showpage", {{255, 0}}},
        {"nulldevice paints nothing until setpagedevice",
         "nulldevice 0 setgray 0 0 10 10 rectfill << >> setpagedevice 0 setgray 45 45 10 10 rectfill showpage",
         {{255, 0}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const Rendered r = render(c.program, kGray);
        // The number of pages is part of the answer: copypage must not add one, and the BeginPage
        // case must give two pages for two showpages, with no extra page at the end. The loop
        // below also indexes both lists by it.
        ASSERT_EQ(r.pages.size(), c.pages.size()) << r.error;
        for (size_t i = 0; i < c.pages.size(); ++i) {
            EXPECT_EQ(r.pages[i].at(5, 95), c.pages[i].first) << "page " << i + 1;
            EXPECT_EQ(r.pages[i].at(50, 50), c.pages[i].second) << "page " << i + 1;
        }
    }
}

// The device operators' answers, told by painting a square when a check holds.
TEST(RasterDevice, DeviceOperatorsAnswer) {
    // Each program leaves one boolean on top of the stack for the "if" added below. Those ending
    // in stopped expect an error, as stopped pushes true only when the procedure failed: an
    // orientation of 4, a colour space of 3 and a string as a corner coordinate must be refused.
    const char* kChecks[] = {
        "currentpagedevice /ProcessColorModel get /DeviceRGB eq",
        "currentpagedevice /SeparationColorNames get length 3 eq",
        "currentpagedevice /SeparationOrder get length 0 eq",
        "<< /PageDevUL [10 20] >> setdeviceparams currentdevparams /PageDevUL get aload pop 20 eq exch 10 eq and",
        "{ << /Orientation 4 >> setdeviceparams } stopped",
        "{ << /OutputColorSpace 3 >> setdeviceparams } stopped",
        "{ << /PageDevLL [(a) 1] >> setdeviceparams } stopped",
        "<< /BeginPage { /count exch def } >> setpagedevice count 0 eq",
        // The default halftone follows DefaultHalftone: 0 error diffusion, else the ordered screen.
        "<< /DefaultHalftone 0 >> setdeviceparams /Default sethalftone currenthalftone /Subtype get 0 eq",
        ("<< /DefaultHalftone 0 >> setdeviceparams << /DefaultHalftone 2 >> setdeviceparams /Default sethalftone "
         "currenthalftone /Subtype get 1 eq"),
    };
    for (const char* theCheck : kChecks) {
        SCOPED_TRACE(theCheck);
        const Rendered r = render(std::string(theCheck) + " { 0 0 0 setrgbcolor 0 0 10 10 rectfill } if showpage", kRGB);
        ASSERT_EQ(r.pages.size(), 1u) << r.error;
        // The square is black, so a red component of 0 means that the check held; a false one
        // leaves the white backdrop at 255.
        EXPECT_EQ(r.pages[0].at(5, 95), 0);
    }
}

TEST(RasterDevice, SupersampledPagesAreReducedToPagePixels) {
    // The first rectangle reaches x = 10.5 and covers half of column 10. The second reaches y =
    // 10.25 and covers a quarter of row 89, which spans y 10 to 11. Whole pixels must still come
    // out fully black or white after the reduction.
    PageSetup theSetup;
    theSetup.antiAlias = 8;
    const Rendered r = render("0 setgray 0 0 10.5 10 rectfill 0 0 10 10.25 rectfill showpage 0 0 1 1 rectfill showpage",
                              kGray, theSetup);
    ASSERT_EQ(r.pages.size(), 2u) << r.error;
    EXPECT_EQ(r.pages[0].at(5, 95), 0);
    // Pixels partly covered come out between black and white.
    EXPECT_GT(r.pages[0].at(10, 95), 0);
    EXPECT_LT(r.pages[0].at(10, 95), 255);
    EXPECT_GT(r.pages[0].at(5, 89), 0);
    EXPECT_LT(r.pages[0].at(5, 89), 255);
    EXPECT_EQ(r.pages[0].at(50, 50), 255);
    // Row 99 is the bottom row, so the one-point square fills exactly this pixel. A scale left
    // over from reducing the first page would show here.
    EXPECT_EQ(r.pages[1].at(0, 99), 0) << "the next page is painted at full size again";
    EXPECT_EQ(r.pages[1].at(5, 95), 255);
}

// Hostile set-ups and programs end in a clear failure or a page, never a crash or a huge allocation.
TEST(RasterDevice, HostileSetupsAndProgramsFailCleanly) {
    // Four components make a row of 8e9 bytes, beyond 32 bits, and the page about 1.6e19 bytes in
    // all. The set-up itself is accepted; the error comes from getPage, before the helper
    // allocates any rows of its own.
    PageSetup theHuge;
    theHuge.width = theHuge.height = 2'000'000'000;
    const Rendered theTooLarge = render("showpage", kCMYK, theHuge);
    EXPECT_TRUE(theTooLarge.pages.empty());
    EXPECT_NE(theTooLarge.error.find("VMerror"), std::string::npos) << theTooLarge.error;
    PageSetup theZero;
    // A zero width is turned away during set-up, so the program never runs.
    theZero.width = 0;
    EXPECT_EQ(render("showpage", kGray, theZero).error, "set-up refused");
    // Fewer rows than a band needs.
    PageSetup theSmallLimit;
    // A gray row of this page takes 100 bytes, so the limit has room for five rows at most.
    theSmallLimit.bufferBytes = 500;
    EXPECT_NE(render("showpage", kGray, theSmallLimit).error.find("VMerror"), std::string::npos);
    EXPECT_NE(render("showpage", {QPS_PT_Lab, 3, 1}).error.find("VMerror"), std::string::npos) << "one-bit Lab";

    // The first two use coordinates far beyond the range of a 32-bit integer. The third narrows
    // the clip 100000 times in one graphics state, and the fourth nests 9001 gsaves that are never
    // restored. The loops pop their index so that the operand stack does not grow.
    const char* kPrograms[] = {
        "0 setgray -1e30 -1e30 moveto 1e30 -1e30 lineto 1e30 1e30 lineto closepath fill showpage",
        ("0 setgray 1e15 1e15 moveto 1e15 1e16 lineto 1e16 1e15 lineto fill 5 setlinewidth 1e18 0 moveto 0 1e18 lineto "
         "stroke showpage"),
        "0 1 99999 { 0 0 50 50 rectclip pop } for 0 setgray 0 0 100 100 rectfill showpage",
        "0 1 9000 { gsave 0 0 100 100 rectclip pop } for 0 setgray 0 0 10 10 rectfill showpage",
    };
    for (const char* theProgram : kPrograms) {
        SCOPED_TRACE(theProgram);
        const Rendered r = render(theProgram, kGray);
        EXPECT_EQ(r.pages.size(), 1u) << r.error;
    }
}

// Overprinting leaves the zero inks of a CMYK page under the non-zero overprint mode only; an RGB
// page paints plainly whatever the paint state says.
TEST(RasterDevice, OverprintKeepsZeroInksOnCMYKPagesUnderTheNonZeroMode) {
    // Magenta is painted first and cyan over it, so the magenta component of the result tells
    // whether the second fill replaced the zero inks or left them.
    struct Case {
        const char* what;
        int space;
        bool overprint, nonZeroMode;
        std::vector<int> expected;
    };
    // Cyan is (1, 0, 0, 0). Under mode 1 its zero magenta is skipped and the earlier 255 stays; in
    // the other CMYK cases it is written and becomes 0. On the RGB page cyan is (0, 255, 255),
    // with no trace of the magenta.
    const Case kCases[] = {
        {"CMYK, overprint, mode 1", CS_DeviceCMYK, true, true, {255, 255, 0, 0}},
        {"CMYK, overprint, mode 0", CS_DeviceCMYK, true, false, {255, 0, 0, 0}},
        {"CMYK, no overprint", CS_DeviceCMYK, false, true, {255, 0, 0, 0}},
        {"RGB, overprint, mode 1", CS_DeviceRGB, true, true, {0, 255, 255}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        PSContext theContext;
        const JobEnvironment::Scope theJob(theContext.environment());
        PageDevice thePage(&theContext);
        theContext.setPageDevice(&thePage);
        const ClrDef theDef(c.space);
        const int theSize[2] = {8, 8};
        auto theDevice = makeRef<PMDeviceOutput>(&theContext, theDef, theSize, nullptr);
        // A successful open returns the number of components, 4 for CMYK and 3 for RGB.
        ASSERT_EQ(theDevice->open(QPSMatrix(MATINIT_Ident)), theDef.ncomp());
        DevGState theState(&theContext, 0.25, nullptr, theDef);
        SubPath theSquare(&theContext, QPSPnt(0, 0), QPSPnt(8, 8));
        const double theMagenta[4] = {0, 1, 0, 0}, theCyan[4] = {1, 0, 0, 0};
        ClrComp theColour;
        theColour.set(theMagenta, ClrDef(CS_DeviceCMYK), ClrBlend());
        // Painted before the overprint settings change, so the ground colour is the same for the
        // four cases.
        theDevice->fill(theSquare, 0, theColour, &theState);
        // Overprint belongs to the fill paint, while the mode is a flag of the whole state. Both
        // have to be set for zero inks to be kept.
        theState.paint[DevGState::kFill].chain.setOverprint(c.overprint);
        theState.setFlag(DevGState::kOverprintMode, c.nonZeroMode);
        theColour.set(theCyan, ClrDef(CS_DeviceCMYK), ClrBlend());
        theDevice->fill(theSquare, 0, theColour, &theState);
        std::vector<uint8_t> theRow(8 * theDef.ncomp());
        const int32_t theColumns[2] = {0, 7};
        ASSERT_EQ(theDevice->getScanLine(4, theColumns, nullptr, theRow.data()), 1);
        // Looks at pixel 4 of row 4, in the middle of the square and away from its edges.
        // Components are interleaved, so its first byte is 4 times the component count.
        for (int i = 0; i < theDef.ncomp(); ++i) EXPECT_EQ(theRow[size_t(4 * theDef.ncomp() + i)], c.expected[i]);
    }
}

// A clip object made for an earlier raster is never read by the next one: painting goes on
// unclipped rather than through a window that is gone.
TEST(RasterDevice, ClipsOfAnotherRasterAreDropped) {
    PSContext theContext;
    const JobEnvironment::Scope theJob(theContext.environment());
    PageDevice thePage(&theContext);
    theContext.setPageDevice(&thePage);
    const int theSize[2] = {8, 8};
    auto theDevice = makeRef<PMDeviceOutput>(&theContext, ClrDef(CS_DeviceGray), theSize, nullptr);
    ASSERT_EQ(theDevice->open(QPSMatrix(MATINIT_Ident)), 1);
    DevGState theState(&theContext, 0.25, nullptr, ClrDef(CS_DeviceGray));
    SubPath theCorner(&theContext, QPSPnt(0, 0), QPSPnt(2, 2));
    // The clip is built for the raster that is open now and covers only the 2 x 2 corner.
    theState.setClip(theDevice.get(), &theCorner, false);
    // Opening the same device again replaces its raster while theState still holds the old clip.
    // The fill below has to notice the mismatch.
    ASSERT_EQ(theDevice->open(QPSMatrix(MATINIT_Ident)), 1);
    SubPath theSquare(&theContext, QPSPnt(0, 0), QPSPnt(8, 8));
    ClrComp theBlack;
    theBlack.initonly(ClrDef(CS_DeviceGray), ClrBlend());
    theDevice->fill(theSquare, 0, theBlack, &theState);
    uint8_t theAlpha[8] = {};
    const int32_t theColumns[2] = {0, 7};
    ASSERT_EQ(theDevice->getAlphaScanLine(6, theColumns, theAlpha), 1);
    // Pixel (6, 6) lies outside the old 2 x 2 clip. Had that clip been applied, the alpha here
    // would not be 255.
    EXPECT_EQ(theAlpha[6], 255);
}

// A one-bit page has an alpha plane only when asked for; its rows are read by copying.
TEST(RasterDevice, OneBitPagesAlphaOnlyWhenAsked) {
    for (const bool theAlpha : {false, true}) {
        PSContext theContext;
        const JobEnvironment::Scope theJob(theContext.environment());
        PageDevice thePage(&theContext);
        theContext.setPageDevice(&thePage);
        const int theSize[2] = {16, 4};
        auto theDevice = makeRef<BMDeviceOutput>(&theContext, ClrDef(CS_DeviceGray), theSize, nullptr);
        // The choice is made before open, because that is where the raster is created.
        theDevice->setAlphaPlane(theAlpha);
        ASSERT_EQ(theDevice->open(QPSMatrix(MATINIT_Ident)), 1);
        SubPath theSquare(&theContext, QPSPnt(0, 0), QPSPnt(9, 4));
        ClrComp theBlack;
        theBlack.initonly(ClrDef(CS_DeviceGray), ClrBlend());
        // Fills with no graphics state at all, so neither a clip nor overprint settings come into
        // play.
        theDevice->fill(theSquare, 0, theBlack, nullptr);
        // The form that returns a pointer to the row gives null for this device; the caller has to
        // use the copying form below.
        EXPECT_EQ(theDevice->getScanLine(1), nullptr);
        // The third byte is a guard: sixteen one-bit columns need two bytes, and a longer write
        // would change 0xAB.
        uint8_t theBytes[3] = {0, 0, 0xAB};
        const int32_t theColumns[2] = {0, 15};
        ASSERT_EQ(theDevice->getScanLine(1, theColumns, nullptr, theBytes), 1);
        EXPECT_EQ(theBytes[0], 0xFF);
        // 0xC0 is the top two bits, columns 8 and 9. The square ends at x = 9, so the column that
        // starts on its right edge is inked as well.
        EXPECT_EQ(theBytes[1], 0xC0) << "columns 0 to 9";
        EXPECT_EQ(theBytes[2], 0xAB) << "two bytes for sixteen columns";
        // The result tells whether there is an alpha plane: 1 when it was asked for, 0 when the
        // page has none.
        EXPECT_EQ(theDevice->getAlphaScanLine(1, theColumns, theBytes), theAlpha ? 1 : 0);
    }
}

// Colours that are not finite paint defined values: NaN as 0, infinities clamped.
TEST(RasterDevice, NonFiniteColoursPaintClampedValues) {
    struct Case {
        const char* what;
        int bits;
        double value;
        int expected;  // the gray delivered, at the delivery's depth
    };
    const double kNaN = std::numeric_limits<double>::quiet_NaN(), kInf = std::numeric_limits<double>::infinity();
    // NaN counts as gray 0, which is black. On the one-bit page black is an inked pixel, so NaN
    // expects 1 there and +inf, clamped to white, expects 0.
    const Case kCases[] = {
        {"NaN, 8 bits", 8, kNaN, 0},     {"+inf, 8 bits", 8, kInf, 255},       {"-inf, 8 bits", 8, -kInf, 0},
        {"NaN, 16 bits", 16, kNaN, 0},   {"+inf, 16 bits", 16, kInf, 65535},   {"NaN, one bit", 1, kNaN, 1},
        {"+inf, one bit", 1, kInf, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        PSContext theContext;
        const JobEnvironment::Scope theJob(theContext.environment());
        PageDevice thePage(&theContext);
        // The depth is set on the page before the device is made and opened.
        thePage.bitsPerComponent = static_cast<uint16_t>(c.bits);
        theContext.setPageDevice(&thePage);
        const int theSize[2] = {8, 2};
        const ClrDef theGray(CS_DeviceGray);
        Ref<RasDeviceOutput> theDevice;
        // makeRef is given the base type first and the class to build second, so both branches
        // yield the same Ref type.
        if (c.bits == 1) theDevice = makeRef<RasDeviceOutput, BMDeviceOutput>(&theContext, theGray, theSize, nullptr);
        else theDevice = makeRef<RasDeviceOutput, PMDeviceOutput>(&theContext, theGray, theSize, nullptr);
        ASSERT_EQ(theDevice->open(QPSMatrix(MATINIT_Ident)), 1);
        SubPath theSquare(&theContext, QPSPnt(0, 0), QPSPnt(8, 2));
        ClrComp theColour;
        const double theValue[1] = {c.value};
        theColour.set(theValue, theGray, ClrBlend());
        theDevice->fill(theSquare, 0, theColour, nullptr);
        // Large enough for the deepest case, eight columns of two bytes each.
        uint8_t theRow[16] = {};
        const int32_t theColumns[2] = {0, 7};
        ASSERT_EQ(theDevice->getScanLine(1, theColumns, nullptr, theRow), 1);
        if (c.bits == 1) {
            // Only the first pixel is compared, which is the highest bit of the byte.
            EXPECT_EQ(theRow[0] >> 7, c.expected);
        } else if (c.bits == 16) {
            uint16_t v;
            std::memcpy(&v, theRow, 2);
            EXPECT_EQ(v, c.expected);
        } else {
            EXPECT_EQ(theRow[0], c.expected);
        }
    }
}

}  // namespace

namespace {

// A page with an alpha plane on a clear backdrop goes over the composite colour the host set: where
// nothing was painted the colour shows, where the page is opaque the page does; without a composite
// colour the clear backdrop stays.
TEST(RasterDevice, APageGoesOverTheCompositeColour) {
    // The same page is rendered with and without a composite colour. The blue square must look the
    // same both times, and only the bare part of the row may differ.
    for (const bool theComposite : {true, false}) {
        const std::string theText = "%!PS\n0 0 1 setrgbcolor 0 0 10 10 rectfill showpage\n";
        QuennPSContext theContext(nullptr, reinterpret_cast<const unsigned char*>(theText.data()), theText.size(), QPS_BC_None,
                                  nullptr, 0);
        addEmbeddedResources(theContext);
        QuennPSDevSetup theSetup;
        // 20 / 72 inches for 20 pixels, so one point is one pixel and the square covers the
        // leftmost ten.
        theSetup.box[2] = theSetup.box[3] = 20 / 72.0;
        theSetup.width = theSetup.height = 20;
        const int8_t theDown[4] = {1, 0, 0, -1};  // row 0 at the top
        std::memcpy(theSetup.orientation, theDown, 4);
        double theClear[4] = {1, 1, 1, 0};
        double theRed[4] = {1, 0, 0, 0};
        // Unlike render above, this passes 1 as the second argument, which asks for the alpha
        // plane. The compositing needs it to tell painted pixels from bare ones.
        ASSERT_EQ(theContext.setDelivery(QPS_PT_RGB, 1, 8), 1);
        // The backdrop is white in colour but has no opacity. That white is what the bare pixels
        // show when no composite colour is set.
        ASSERT_EQ(theContext.setInitialBackdrop(0, theClear), 1);
        // Set after the delivery and backdrop but before the device information, in time for the
        // first page.
        if (theComposite) {
            ASSERT_EQ(theContext.setComposite(theRed), 1);
        }
        ASSERT_EQ(theContext.setDeviceInfo(theSetup), 1);
        ASSERT_EQ(theContext.getPage(1), QPS_PageDone) << theContext.getErrText();
        // Three bytes a pixel: the row arrives without alpha although the page has an alpha plane.
        uint8_t theRow[20 * 3];
        ASSERT_EQ(theContext.getScanLine(19, 0, 19, theRow), 1);  // the page's bottom row
        // Bytes 0 to 2 are pixel 0, inside the square. Offset 45 is pixel 15, beyond its edge at
        // 10. Copying into int makes a failure print numbers rather than characters.
        const std::vector<int> thePainted(theRow, theRow + 3), theBare(theRow + 45, theRow + 48);
        EXPECT_EQ(thePainted, (std::vector<int>{0, 0, 255})) << theComposite;
        const std::vector<int> theExpected = theComposite ? std::vector<int>{255, 0, 0} : std::vector<int>{255, 255, 255};
        EXPECT_EQ(theBare, theExpected) << theComposite;
    }
}

}  // namespace
