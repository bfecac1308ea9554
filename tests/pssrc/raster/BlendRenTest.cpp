// The fixed-point paint renderers on 8-bit and 16-bit pages: every kind of input, overprint, the
// knockout compositor and the cases where nothing may be painted.
#include "pssrc/raster/BlendRen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "pssrc/pixel/ScanAl.h"
#include "pssrc/raster/PageBuffer16.h"
#include "pssrc/raster/PageBuffer8.h"
#include "pssrc/raster/SpanBatch.h"

namespace {

// Paint goes to columns 1 to 4 by default, so columns 0 and 5 stay outside it and show paint that
// runs over.
constexpr int kW = 6;

// Components are stored as given, with no clamping, so out-of-range and NaN values reach the
// renderers. ClrBlend takes shape first and opacity second, the reverse of the parameters here.
// There must be no more values than the space has components.
ClrComp colour(ClrSpace inSpace, std::initializer_list<double> inValues, double inOpacity = 1, double inShape = 1) {
    ClrComp theColour;
    theColour.initonly(ClrDef(inSpace), ClrBlend(inShape, inOpacity));
    int i = 0;
    for (double v : inValues) theColour.mComp[i++] = v;
    return theColour;
}

// The cast is unchecked and rests on depth 8 producing a PageBuffer8. A null inErase leaves the
// page transparent, alpha 0; a colour erases it with that colour's opacity as the alpha. The
// caller owns the page and must keep it alive as long as a renderer points to it.
std::unique_ptr<PageBuffer8> page8(ClrSpace inSpace, const ClrComp* inErase) {
    const int theSize[2] = {kW, 2};
    std::unique_ptr<PageBuffer8> thePage(static_cast<PageBuffer8*>(makePageBuffer(ClrDef(inSpace), theSize, 8)));
    thePage->erase(inErase, nullptr, nullptr);
    return thePage;
}

// The 16-bit counterpart of page8, with the same meaning of a null colour; full alpha is 0x8000
// here instead of 128.
std::unique_ptr<PageBuffer16> page16(ClrSpace inSpace, const ClrComp* inErase) {
    const int theSize[2] = {kW, 2};
    std::unique_ptr<PageBuffer16> thePage(static_cast<PageBuffer16*>(makePageBuffer(ClrDef(inSpace), theSize, 16)));
    thePage->erase(inErase, nullptr, nullptr);
    return thePage;
}

// The kinds of input a renderer takes; each paints row 1, columns 1..4, with coverage (or the row's
// alpha) inCover and, for colour rows, the colour's components.
enum class Input { Spans, Bits, Al8, Clr8, Al16, Clr16, AlD, ClrD };
const Input kEveryInput[] = {Input::Spans, Input::Bits, Input::Al8, Input::Clr8, Input::Al16, Input::Clr16, Input::AlD, Input::ClrD};

const char* name(Input inInput) {
    // Indexed by the enum's value, so the strings must stay in the order of Input.
    static const char* const kNames[] = {"spans", "1-bit", "ScanAl8", "ScanAlClr8", "ScanAl16", "ScanAlClr16", "ScanAlD", "ScanAlClrD"};
    return kNames[static_cast<int>(inInput)];
}

// These two inputs say just which columns are painted and have no place for a coverage, so paint
// ignores inCover for them. A test that needs partial alpha must put it into the paint's opacity
// or skip them.
bool fullOnly(Input inInput) { return inInput == Input::Spans || inInput == Input::Bits; }

// Sends one row of the chosen kind to ioRen. Spans, bits and alpha rows carry no colour of their
// own and use what setcolor gave the renderer, while colour rows carry the components of inColour,
// so callers pass the same colour to both. The opacity of inColour is not written into the rows;
// it counts through setcolor.
void paint(RenProc& ioRen, Input inInput, const ClrComp& inColour, double inCover, int x0 = 1, int x1 = 4) {
    const int y = 1;
    const int n = inColour.ncomp();
    switch (inInput) {
        case Input::Spans: {
            SpanBatch theBatch;
            // The ends are real coordinates: columns 1 to 4 become 1.0 to 4.9, which reaches into
            // pixel 4 but not into pixel 5.
            theBatch.spans[theBatch.count++] = {y, kSpanBetweenCrossings, double(x0), x1 + 0.9};
            ioRen.renderspans(&theBatch);
            return;
        }
        case Input::Bits: {
            uint8_t theBits[1] = {0};
            // The leftmost column is the highest bit: columns 1 to 4 give 0x78. One byte is enough
            // because the page is just 6 wide; x1 must stay below 8.
            for (int x = x0; x <= x1; ++x) theBits[0] |= static_cast<uint8_t>(0x80 >> x);
            // The row spans the whole page width, unlike the other inputs, whose cover is x0 to
            // x1. Columns outside the paint therefore arrive as 0 bits, which matters on 16-bit
            // pages.
            ScanAlBW theRow(theBits, y, 0, kW - 1);
            theRow.init(kW);
            ioRen.renderbwal(&theRow);
            return;
        }
        case Input::Al8:
        case Input::Clr8: {
            ScanAlClr8 theRow(inColour.mDef, kW);
            theRow.manageMem();
            theRow.setcover(x0, x1, y);
            // Values are written to the columns outside the cover as well, so a renderer that
            // ignores the cover changes pixels it should not.
            for (int x = 0; x < kW; ++x) {
                // Coverage runs to 128 while components run to 255. The cast truncates: 0.5 gives
                // 64 and 0.01 gives 1. inCover must lie between 0 and 1 here, as converting a
                // negative or NaN double to an unsigned integer is undefined.
                theRow.mData[x] = static_cast<uint8_t>(inCover * 128);
                for (int p = 0; p < n; ++p) theRow.mPlane[p][x] = static_cast<uint8_t>(std::lround(inColour.mComp[p] * 255));
            }
            if (inInput == Input::Al8) {
                // The cast selects the overload for plain coverage, so the components filled in
                // above must have no effect and the renderer's own colour is painted.
                ioRen.renderalpha(static_cast<const ScanAl8*>(&theRow));
            } else {
                ioRen.rendercolor(&theRow);
            }
            return;
        }
        case Input::Al16:
        case Input::Clr16: {
            ScanAlClr16 theRow(inColour.mDef, kW);
            theRow.manageMem();
            theRow.setcover(x0, x1, y);
            for (int x = 0; x < kW; ++x) {
                // Full is 0x8000 here, and all three planes get the same value: 0.5 gives 0x4000
                // and 0.0001 gives 3.
                theRow.mShape[x] = theRow.mAlpha1[x] = theRow.mAlpha2[x] = static_cast<uint16_t>(inCover * 0x8000);
                for (int p = 0; p < n; ++p) theRow.mPlane[p][x] = static_cast<uint16_t>(std::lround(inColour.mComp[p] * 65535));
            }
            if (inInput == Input::Al16) {
                ioRen.renderalpha(static_cast<const ScanAl16*>(&theRow));
            } else {
                ioRen.rendercolor(&theRow);
            }
            return;
        }
        case Input::AlD:
        case Input::ClrD: {
            ScanAlClrD theRow(inColour.mDef, kW);
            theRow.manageMem();
            theRow.setcover(x0, x1, y);
            for (int x = 0; x < kW; ++x) {
                // Doubles pass through unchanged, so these two inputs can carry a negative or NaN
                // alpha to the renderer.
                theRow.mShape[x] = theRow.mAlpha1[x] = theRow.mAlpha2[x] = inCover;
                for (int p = 0; p < n; ++p) theRow.mPlane[p][x] = inColour.mComp[p];
            }
            if (inInput == Input::AlD) {
                ioRen.renderalpha(static_cast<const ScanAlD*>(&theRow));
            } else {
                ioRen.rendercolor(&theRow);
            }
            return;
        }
    }
}

TEST(BlendRen8, OpaquePaintGivesExactlyThePaintOnEveryInput) {
    const ClrComp theGrey = colour(CS_DeviceRGB, {0.2, 0.4, 0.6});
    const ClrComp theBackdrop = colour(CS_DeviceRGB, {1, 0.5, 0});
    for (Input theInput : kEveryInput) {
        auto thePage = page8(CS_DeviceRGB, &theBackdrop);
        BlendRen8 theRen(thePage.get());
        theRen.setcolor(&theGrey);
        paint(theRen, theInput, theGrey, 1.0);
        const ScanAlClr8* theRow = thePage->getclr8(1);
        for (int x = 0; x < kW; ++x) {
            const bool theIn = x >= 1 && x <= 4;
            EXPECT_EQ(theRow->mData[x], 128) << name(theInput) << " x " << x;
            EXPECT_EQ(theRow->mPlane[0][x], theIn ? 51 : 255) << name(theInput) << " x " << x;
            EXPECT_EQ(theRow->mPlane[1][x], theIn ? 102 : 128) << name(theInput) << " x " << x;
            EXPECT_EQ(theRow->mPlane[2][x], theIn ? 153 : 0) << name(theInput) << " x " << x;
        }
        // The dirty range must match the painted columns, not the width of the row handed in: the
        // 1-bit input covers columns 0 to 5 and still has to report 1 to 4.
        EXPECT_EQ(thePage->dirtyX0, 1) << name(theInput);
        EXPECT_EQ(thePage->dirtyX1, 4) << name(theInput);
    }
}

TEST(BlendRen8, HalfAlphaOverAnEmptyRowKeepsThePaintColour) {
    const ClrComp thePaint = colour(CS_DeviceGray, {0.6}, 0.5);
    auto thePage = page8(CS_DeviceGray, nullptr);
    BlendRen8 theRen(thePage.get());
    theRen.setcolor(&thePaint);
    paint(theRen, Input::Spans, thePaint, 1.0);
    // The row gives access to the page's own memory, so it also shows the second paint further
    // down without being fetched again.
    const ScanAlClr8* theRow = thePage->getclr8(1);
    EXPECT_EQ(theRow->mData[2], 64);
    // Colour is stored without being multiplied by alpha: 0.6 x 255 = 153 even though the pixel is
    // half transparent.
    EXPECT_EQ(theRow->mPlane[0][2], 153);
    // The same again over the half-covered pixels: alpha 64 + 64 x 64 / 128, the colour kept.
    paint(theRen, Input::Spans, thePaint, 1.0);
    EXPECT_EQ(theRow->mData[2], 96);
    EXPECT_EQ(theRow->mPlane[0][2], 153);
}

TEST(BlendRen8, OverprintLeavesZeroComponentsAlone) {
    const ClrComp theBackdrop = colour(CS_DeviceCMYK, {0.2, 0.2, 0.2, 0.2});
    const ClrComp theMagenta = colour(CS_DeviceCMYK, {0, 1, 0, 0});
    for (Input theInput : kEveryInput) {
        auto thePage = page8(CS_DeviceCMYK, &theBackdrop);
        // First and last row, both included, so just row 1 is erased again. The later erase wins
        // and leaves 51 in each ink.
        const int theRows[2] = {1, 1};
        thePage->erase(&theMagenta, theRows, nullptr);
        thePage->erase(&theBackdrop, theRows, nullptr);
        // The row starts transparent so that the paint's mark on the alpha shows.
        std::fill(thePage->alphaPlane() + kW, thePage->alphaPlane() + 2 * kW, 0);
        BlendRen8Overprint theRen(thePage.get());
        theRen.setcolor(&theMagenta);
        paint(theRen, theInput, theMagenta, 1.0);
        const ScanAlClr8* theRow = thePage->getclr8(1);
        // The zero inks keep the 51 of the backdrop although the alpha beneath was 0. A renderer
        // that replaced the colour outright over an empty pixel would lose them.
        for (int p = 0; p < 4; ++p) EXPECT_EQ(theRow->mPlane[p][2], p == 1 ? 255 : 51) << name(theInput) << " ink " << p;
        // The paint marks the pixel as opaque even though three of its inks were left alone.
        EXPECT_EQ(theRow->mData[2], 128) << name(theInput);
        EXPECT_EQ(theRow->mData[0], 0) << name(theInput);
    }
    // Without overprint the same paint clears the other inks.
    auto thePage = page8(CS_DeviceCMYK, &theBackdrop);
    BlendRen8 thePlain(thePage.get());
    thePlain.setcolor(&theMagenta);
    paint(thePlain, Input::Spans, theMagenta, 1.0);
    // Cyan falls from 51 to 0, so the inks kept above are due to overprint and not to the input.
    EXPECT_EQ(thePage->getclr8(1)->mPlane[0][2], 0);
}

// A coverage raster (a glyph's) painted whole, shifted partly off the page, gives what colour rows of
// the paint under the same coverage give, composited pixel by pixel: over opaque, empty and partly
// covered pixels, with and without overprint, opaque and half-transparent paint. Rows of 20 columns
// on the page, so that whole groups of columns and a last group that overlaps them are painted, and
// rows shorter than a group: within the page, ending the raster's last row, at the page's right edge,
// and on pages narrower than a group.
TEST(BlendRen8, CoverageRastersPaintAsTheirRowsDo) {
    constexpr int kPageRows = 5, kGlyph[2] = {22, 3};
    // The first six columns are set by hand to hold the telling values: nothing, the smallest
    // step, full, and some in between.
    uint8_t kCoverage[kGlyph[1]][kGlyph[0]] = {{0, 32, 128, 128, 64, 0}, {128, 0, 7, 128, 128, 96}, {0, 0, 0, 128, 0, 1}};
    for (int y = 0; y < kGlyph[1]; ++y) {
        for (int x = 6; x < kGlyph[0]; ++x) kCoverage[y][x] = static_cast<uint8_t>((x * 53 + y * 29) % 7 * 43);
    }
    // A default ClrDef gives a raster without colour planes; just its alpha plane is used, with
    // rows as long as the raster is wide.
    std::unique_ptr<PageBuffer8> theGlyph(static_cast<PageBuffer8*>(makePageBuffer(ClrDef(), kGlyph, 8)));
    for (int y = 0; y < kGlyph[1]; ++y) std::copy(kCoverage[y], kCoverage[y] + kGlyph[0], theGlyph->alphaPlane() + y * kGlyph[0]);
    const ClrComp theBackdrop = colour(CS_DeviceCMYK, {0.2, 0.1, 0, 0.3});
    const ClrComp thePaints[] = {colour(CS_DeviceCMYK, {0, 1, 0.5, 0}), colour(CS_DeviceCMYK, {0.9, 0, 0.4, 0.1}, 0.5)};
    struct Placement {
        int width;  // the page's
        // Page pixel (x, y) takes the raster's pixel (x - dx, y - dy), so a negative dx pushes the
        // first columns off the left edge.
        int dx, dy;
        // First and last column, then first and last row, all included and in page coordinates.
        // The range must lie both on the page and inside the shifted raster, since the coverage is
        // indexed straight from it below.
        int range[4];
    };
    // At (-2, 3) the raster's first two columns and its last row fall off the page.
    const Placement kPlacements[] = {{24, -2, 3, {0, 19, 3, 4}}, {24, -2, 2, {0, 6, 2, 4}}, {24, -2, 2, {17, 19, 2, 4}},
                                     {24, 2, 2, {20, 23, 2, 4}}, {7, -2, 2, {0, 6, 2, 4}},   {5, -1, 3, {1, 3, 3, 4}},
                                     {1, -3, 2, {0, 0, 2, 4}}};
    enum class Under { Opaque, Empty, Mixed };
    for (const Placement& thePlacement : kPlacements) {
        for (const Under theUnder : {Under::Opaque, Under::Empty, Under::Mixed}) {
            for (const bool theOverprint : {false, true}) {
                for (const ClrComp& thePaint : thePaints) {
                    const int theSize[2] = {thePlacement.width, kPageRows};
                    SCOPED_TRACE(testing::Message() << "page width " << theSize[0] << " at " << thePlacement.dx << ","
                                                    << thePlacement.dy << " columns " << thePlacement.range[0] << ".."
                                                    << thePlacement.range[1] << " under " << int(theUnder) << " overprint "
                                                    << theOverprint << " opacity " << thePaint.mBlend.mOpacity);
                    // Two pages are prepared identically: the first gets the raster in one call,
                    // the second the same paint row by row as the reference.
                    std::unique_ptr<PageBuffer8> thePages[2];
                    for (auto& thePage : thePages) {
                        thePage.reset(static_cast<PageBuffer8*>(makePageBuffer(ClrDef(CS_DeviceCMYK), theSize, 8)));
                        thePage->erase(theUnder == Under::Empty ? nullptr : &theBackdrop, nullptr, nullptr);
                        if (theUnder == Under::Mixed) {
                            // Spreads alphas within 0 to 128 over the page, starting 0, 37, 74,
                            // 111, 19, so neighbouring pixels in a group need different treatment.
                            for (int i = 0; i < theSize[0] * theSize[1]; ++i) thePage->alphaPlane()[i] = static_cast<uint8_t>(i * 37 % 129);
                        }
                    }
                    const int dx = thePlacement.dx, dy = thePlacement.dy;
                    const int* theRange = thePlacement.range;
                    std::unique_ptr<BlendRen8> theRens[2];
                    for (int i = 0; i < 2; ++i) {
                        // Both renderers of a pair are of the same kind, so a difference can come
                        // just from the way the coverage is handed over.
                        theRens[i].reset(theOverprint ? new BlendRen8Overprint(thePages[i].get()) : new BlendRen8(thePages[i].get()));
                        theRens[i]->setcolor(&thePaint);
                    }
                    theRens[0]->renderCoverage(*theGlyph, dx, dy, theRange);
                    // Colour rows of the paint's values composite pixel by pixel, the general way.
                    for (int y = theRange[2]; y <= theRange[3]; ++y) {
                        ScanAlClr8 theRow(thePaint.mDef, theSize[0]);
                        theRow.manageMem();
                        theRow.setcover(theRange[0], theRange[1], y);
                        for (int x = theRange[0]; x <= theRange[1]; ++x) {
                            // The row holds coverage alone. The paint's opacity reaches both
                            // renderers through setcolor, so multiplying it in here would apply it
                            // twice.
                            theRow.mData[x] = kCoverage[y - dy][x - dx];
                            for (int p = 0; p < 4; ++p) theRow.mPlane[p][x] = static_cast<uint8_t>(std::lround(thePaint.mComp[p] * 255));
                        }
                        theRens[1]->rendercolor(&theRow);
                    }
                    // The whole page is compared, not just the range, so a group of columns that
                    // writes beyond its end is caught.
                    for (int y = 0; y < theSize[1]; ++y) {
                        const ScanAlClr8* theBlock = thePages[0]->getclr8(y);
                        const ScanAlClr8* theRows = thePages[1]->getclr8(y);
                        for (int x = 0; x < theSize[0]; ++x) {
                            EXPECT_EQ(theBlock->mData[x], theRows->mData[x]) << x << "," << y;
                            for (int p = 0; p < 4; ++p) EXPECT_EQ(theBlock->mPlane[p][x], theRows->mPlane[p][x]) << x << "," << y;
                        }
                    }
                    // The dirty bounds must agree as well, since painting in one call could widen
                    // them beyond what the rows report.
                    EXPECT_EQ(thePages[0]->dirtyX0, thePages[1]->dirtyX0);
                    EXPECT_EQ(thePages[0]->dirtyX1, thePages[1]->dirtyX1);
                    EXPECT_EQ(thePages[0]->dirtyY0, thePages[1]->dirtyY0);
                    EXPECT_EQ(thePages[0]->dirtyY1, thePages[1]->dirtyY1);
                }
            }
        }
    }
}

TEST(BlendRen, OutOfRangeAndNonFiniteColoursAreClamped) {
    struct Case {
        double value;
        int v8;
        int v16;
    };
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    // 1e300 does not fit an integer and NaN compares false with everything, so the value has to be
    // limited while it is still a double; NaN ends up as 0.
    for (const Case& c : {Case{1.5, 255, 0xFFFF}, Case{-0.5, 0, 0}, Case{kNaN, 0, 0}, Case{1e300, 255, 0xFFFF}}) {
        const ClrComp thePaint = colour(CS_DeviceGray, {c.value});
        // Both inputs take the colour from setcolor, and paint does not round it to an integer on
        // the way, as it would for the 8-bit and 16-bit rows.
        for (Input theInput : {Input::Spans, Input::AlD}) {
            auto thePage8 = page8(CS_DeviceGray, nullptr);
            BlendRen8 theRen8(thePage8.get());
            theRen8.setcolor(&thePaint);
            paint(theRen8, theInput, thePaint, 1.0);
            // The page starts transparent, so the pixel holds the clamped colour itself with
            // nothing blended in.
            EXPECT_EQ(thePage8->getclr8(1)->mPlane[0][2], c.v8) << c.value << " " << name(theInput);
            auto thePage16 = page16(CS_DeviceGray, nullptr);
            BlendRen16 theRen16(thePage16.get());
            theRen16.setcolor(&thePaint);
            paint(theRen16, theInput, thePaint, 1.0);
            EXPECT_EQ(thePage16->getclr16(1)->mPlane[0][2], c.v16) << c.value << " " << name(theInput);
        }
    }
}

// The colour and the two alpha planes (group G, total T) of column 2 of row 1 on a 16-bit page.
struct Pixel16 {
    int c, g, t;
};

// Returns copies, so a result taken before a paint can be compared with one taken after. It reads
// just the first component, which is enough for gray pages.
Pixel16 pixel16(PageBuffer16& inPage, int x = 2) {
    const ScanAlClr16* theRow = inPage.getclr16(1);
    return {theRow->mPlane[0][x], theRow->mAlpha1[x], theRow->mAlpha2[x]};
}

TEST(BlendRen, EveryInputGivesOneAlphaOnEightAndSixteenBitPages) {
    // Full coverage: every input leaves the pixel opaque on both depths, in both 16-bit planes.
    const ClrComp thePaint = colour(CS_DeviceGray, {0.4});
    for (Input theInput : kEveryInput) {
        auto thePage8 = page8(CS_DeviceGray, nullptr);
        BlendRen8 theRen8(thePage8.get());
        theRen8.setcolor(&thePaint);
        paint(theRen8, theInput, thePaint, 1.0);
        EXPECT_EQ(thePage8->getclr8(1)->mData[2], 128) << name(theInput);
        EXPECT_EQ(thePage8->getclr8(1)->mPlane[0][2], 102) << name(theInput);

        auto thePage16 = page16(CS_DeviceGray, nullptr);
        BlendRen16 theRen16(thePage16.get());
        theRen16.setcolor(&thePaint);
        paint(theRen16, theInput, thePaint, 1.0);
        const Pixel16 thePixel = pixel16(*thePage16);
        EXPECT_EQ(thePixel.g, 0x8000) << name(theInput);
        EXPECT_EQ(thePixel.t, 0x8000) << name(theInput);
        // 0.4 x 65535 = 26214, the 16-bit counterpart of the 102 expected on the 8-bit page.
        EXPECT_EQ(thePixel.c, 26214) << name(theInput);
        // Reading the 16-bit page as an 8-bit row scales the alpha down, 0x8000 to 128.
        EXPECT_EQ(thePage16->getclr8(1)->mData[2], 128) << name(theInput);
    }
    // Half coverage: the 8-bit page holds alpha 64 whatever the input. On the 16-bit page the
    // coverage inputs put it into the group alpha (read with 8-bit rows) and make the total full;
    // 8-bit colour rows do the reverse, so their partly covered pixels read as opaque there.
    for (Input theInput : kEveryInput) {
        // Spans and bits would paint at full coverage here and fail the check for 64.
        if (fullOnly(theInput)) continue;
        auto thePage8 = page8(CS_DeviceGray, nullptr);
        BlendRen8 theRen8(thePage8.get());
        theRen8.setcolor(&thePaint);
        paint(theRen8, theInput, thePaint, 0.5);
        EXPECT_EQ(thePage8->getclr8(1)->mData[2], 64) << name(theInput);

        auto thePage16 = page16(CS_DeviceGray, nullptr);
        BlendRen16 theRen16(thePage16.get());
        theRen16.setcolor(&thePaint);
        paint(theRen16, theInput, thePaint, 0.5);
        const Pixel16 thePixel = pixel16(*thePage16);
        const bool theSwapped = theInput == Input::Clr8;
        EXPECT_EQ(thePixel.g, theSwapped ? 0x8000 : 0x4000) << name(theInput);
        EXPECT_EQ(thePixel.t, theSwapped ? 0x4000 : 0x8000) << name(theInput);
        // Coverage changes the alpha planes and not the colour, because the paint lies over an
        // empty pixel.
        EXPECT_EQ(thePixel.c, 26214) << name(theInput);
    }
    // On a page erased opaque (as devices erase theirs) every input at any coverage leaves one
    // alpha, full, in both planes: the swap then changes nothing.
    const ClrComp theWhite = colour(CS_DeviceGray, {1});
    for (Input theInput : kEveryInput) {
        for (double theCover : {0.25, 1.0}) {
            if (fullOnly(theInput) && theCover < 1) continue;
            auto thePage8 = page8(CS_DeviceGray, &theWhite);
            BlendRen8 theRen8(thePage8.get());
            theRen8.setcolor(&thePaint);
            paint(theRen8, theInput, thePaint, theCover);
            EXPECT_EQ(thePage8->getclr8(1)->mData[2], 128) << name(theInput) << " " << theCover;
            auto thePage16 = page16(CS_DeviceGray, &theWhite);
            BlendRen16 theRen16(thePage16.get());
            theRen16.setcolor(&thePaint);
            paint(theRen16, theInput, thePaint, theCover);
            const Pixel16 thePixel = pixel16(*thePage16);
            EXPECT_EQ(thePixel.g, 0x8000) << name(theInput) << " " << theCover;
            EXPECT_EQ(thePixel.t, 0x8000) << name(theInput) << " " << theCover;
        }
    }
}

TEST(BlendRen16, OneBitRowsMakeTheUncoveredColumnsOpaque) {
    const ClrComp thePaint = colour(CS_DeviceGray, {0.0});
    auto thePage = page16(CS_DeviceGray, nullptr);
    BlendRen16 theRen(thePage.get());
    theRen.setcolor(&thePaint);
    // Just columns 2 and 3 have their bits set, but the row reaches from 0 to 5.
    paint(theRen, Input::Bits, thePaint, 1.0, 2, 3);
    // All six columns are checked. The black paint makes the colour 0 throughout, so it is the two
    // alphas that show the uncovered columns were treated as well.
    for (int x = 0; x < kW; ++x) {
        const Pixel16 thePixel = pixel16(*thePage, x);
        EXPECT_EQ(thePixel.g, 0x8000) << x;
        EXPECT_EQ(thePixel.t, 0x8000) << x;
        EXPECT_EQ(thePixel.c, 0) << x;
    }
}

TEST(BlendRen16, CoverageTooSmallToPaintOverAnEmptyRowPaintsNothing) {
    // a x v >> 15 is 0 and the row's total alpha is 0: nothing to divide by.
    const ClrComp thePaint = colour(CS_DeviceGray, {0.5}, 0.0001);
    auto thePage = page16(CS_DeviceGray, nullptr);
    BlendRen16 theRen(thePage.get());
    theRen.setcolor(&thePaint);
    // An opacity and a coverage of 0.0001 are each about 3 of 0x8000, and 3 x 3 >> 15 is 0.
    paint(theRen, Input::Al16, thePaint, 0.0001);
    paint(theRen, Input::Clr16, thePaint, 0.0001);
    // The 8-bit coverage comes to 1 of 128, its smallest step, and is still lost once multiplied
    // by the tiny opacity.
    paint(theRen, Input::Al8, thePaint, 0.01);
    const Pixel16 thePixel = pixel16(*thePage);
    EXPECT_EQ(thePixel.g, 0);
    EXPECT_EQ(thePixel.t, 0);
}

TEST(BlendRen16, BlendsRoundToTheNearestLevel) {
    // Source X at alpha a over an opaque destination D: a X + (1 - a) D to the nearest level, so
    // an opaque source gives X, a transparent one D, and X over X stays X. The alpha comes from the
    // paint for the full-coverage inputs and from the row otherwise.
    struct Case {
        int source;
        double alpha;
        int destination;
        int expected;
    };
    // In the last two cases truncation and rounding can be told apart from the sums: 0.75 x 10000
    // + 0.25 x 20001 = 12500.25 gives 12500, while 0.25 x 3 = 0.75 gives 1. The halves, 32767.5,
    // go up to 32768.
    const Case kCases[] = {
        {65535, 1, 65535, 65535}, {65535, 1, 0, 65535},      {0, 1, 65535, 0},
        {65535, 0.5, 65535, 65535}, {30000, 0.75, 30000, 30000}, {0, 0, 12345, 12345},
        {65535, 0.5, 0, 32768},   {0, 0.5, 65535, 32768},    {65535, 0.25, 0, 16384},
        {10000, 0.75, 20001, 12500}, {3, 0.25, 0, 1},
    };
    for (const Case& c : kCases) {
        // Dividing by 65535 lets the page's conversion to 16 bits arrive at exactly the level in
        // the table.
        const ClrComp theDestination = colour(CS_DeviceGray, {c.destination / 65535.0});
        for (Input theInput : kEveryInput) {
            if (theInput == Input::Clr8) continue;  // 8-bit values
            const bool theFull = fullOnly(theInput);
            // The alpha goes in by one route alone, as opacity for spans and bits or as coverage
            // for the rest. Using both would square it.
            const ClrComp thePaint = colour(CS_DeviceGray, {c.source / 65535.0}, theFull ? c.alpha : 1);
            auto thePage = page16(CS_DeviceGray, &theDestination);
            BlendRen16 theRen(thePage.get());
            theRen.setcolor(&thePaint);
            paint(theRen, theInput, thePaint, theFull ? 1 : c.alpha);
            const Pixel16 thePixel = pixel16(*thePage);
            EXPECT_EQ(thePixel.c, c.expected) << name(theInput) << " " << c.source << " at " << c.alpha << " over " << c.destination;
            EXPECT_EQ(thePixel.t, 0x8000) << name(theInput) << " the pixel stays opaque";
        }
    }
}

TEST(BlendRen, DoubleRowsOfZeroAlphaLeaveTheColumnUntouched) {
    const ClrComp thePaint = colour(CS_DeviceGray, {0.3});
    // Erasing with opacity 0.5 gives alpha 64, and 0.9 x 255 = 229.5 is stored as 230; these are
    // the values that must survive on the 8-bit page.
    const ClrComp theBackdrop = colour(CS_DeviceGray, {0.9}, 0.5);
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    // NaN fails every ordered comparison, so a check for alpha <= 0 would let it through, whereas
    // one that asks for alpha > 0 before painting stops all three.
    for (double theAlpha : {0.0, -1.0, kNaN}) {
        for (Input theInput : {Input::AlD, Input::ClrD}) {
            auto thePage8 = page8(CS_DeviceGray, &theBackdrop);
            BlendRen8 theRen8(thePage8.get());
            BlendRen8Overprint theOver(thePage8.get());
            // The casts give the braced list a single element type. Both renderers work on the
            // same page in turn, and neither may leave a trace.
            for (RenProc* theRen : {static_cast<RenProc*>(&theRen8), static_cast<RenProc*>(&theOver)}) {
                theRen->setcolor(&thePaint);
                paint(*theRen, theInput, thePaint, theAlpha);
            }
            EXPECT_EQ(thePage8->getclr8(1)->mData[2], 64) << name(theInput);
            EXPECT_EQ(thePage8->getclr8(1)->mPlane[0][2], 230) << name(theInput);

            auto thePage16 = page16(CS_DeviceGray, nullptr);
            auto theSource = page16(CS_DeviceGray, nullptr);
            BlendRen16 theRen16(thePage16.get());
            BlendRen16Knock theKnock(thePage16.get(), theSource.get(), false);
            paint(theRen16, Input::Spans, theBackdrop, 1.0);
            // Taken after the span paint and before the zero-alpha rows, so the test needs no
            // fixed numbers for this page.
            const Pixel16 theBefore = pixel16(*thePage16);
            for (RenProc* theRen : {static_cast<RenProc*>(&theRen16), static_cast<RenProc*>(&theKnock)}) {
                theRen->setcolor(&thePaint);
                paint(*theRen, theInput, thePaint, theAlpha);
            }
            const Pixel16 theAfter = pixel16(*thePage16);
            EXPECT_EQ(theAfter.c, theBefore.c) << name(theInput);
            EXPECT_EQ(theAfter.g, theBefore.g) << name(theInput);
            EXPECT_EQ(theAfter.t, theBefore.t) << name(theInput);
        }
    }
}

TEST(BlendRen16Knock, AKnockoutGroupKnocksOutTheFirstPaint) {
    struct Case {
        bool knockout;
        // After an opaque first paint, a half-transparent second one leaves 0x4000 if it replaces
        // the first and 0x8000 if it is composited over it.
        int group;  // group alpha after the second paint
    };
    for (const Case& c : {Case{true, 0x4000}, Case{false, 0x8000}}) {
        for (Input theInput : {Input::Spans, Input::Al16, Input::AlD}) {
            auto theGroup = page16(CS_DeviceRGB, nullptr);
            auto theBackdrop = page16(CS_DeviceRGB, nullptr);
            // The group is the page painted on; the backdrop is a second page, here empty, so it
            // adds no colour to the result. The renderer gets plain pointers, so both pages must
            // outlive it.
            BlendRen16Knock theRen(theGroup.get(), theBackdrop.get(), c.knockout);
            const ClrComp theFirst = colour(CS_DeviceRGB, {1, 0, 0});
            const ClrComp theSecond = colour(CS_DeviceRGB, {0, 0, 1}, 0.5);
            theRen.setcolor(&theFirst);
            paint(theRen, Input::Spans, theFirst, 1.0);
            // The first paint gives the same result in both modes: there is nothing in the group
            // yet to knock out.
            EXPECT_EQ(pixel16(*theGroup).g, 0x8000);
            theRen.setcolor(&theSecond);
            paint(theRen, theInput, theSecond, 1.0);
            const ScanAlClr16* theRow = theGroup->getclr16(1);
            EXPECT_EQ(theRow->mAlpha1[2], c.group) << name(theInput) << (c.knockout ? " knockout" : "");
            // The shape stays full although the paint is half transparent: opacity lowers the
            // group alpha but not the shape, which is what lets a knockout remove the earlier
            // paint completely.
            EXPECT_EQ(theRow->mShape[2], 0x8000) << name(theInput);
            // Knocked out, the blue stands alone; else it lies half over the red.
            EXPECT_EQ(theRow->mPlane[0][2], c.knockout ? 0 : 32767) << name(theInput);
            // Half of 65535 is 32767.5, and this compositor gives 32767 for both the red and the
            // blue, while BlendRen16 is expected above to give 32768 for the same kind of blend.
            EXPECT_EQ(theRow->mPlane[2][2], c.knockout ? 65535 : 32767) << name(theInput);
        }
    }
}

TEST(BlendRen, NothingIsPaintedWithoutATargetRowOrCoverage) {
    const ClrComp thePaint = colour(CS_DeviceGray, {0.5});
    const ClrComp theClear = colour(CS_DeviceGray, {0.5}, 0);
    auto thePage = page8(CS_DeviceGray, nullptr);
    BlendRen8 theRen(thePage.get());
    theRen.setcolor(&theClear);
    for (Input theInput : kEveryInput) {
        if (theInput != Input::AlD && theInput != Input::ClrD) paint(theRen, theInput, theClear, 1.0);
    }
    SpanBatch theEmpty;
    theRen.setcolor(&thePaint);
    theRen.renderspans(&theEmpty);
    // The dirty rectangle stands in for a comparison of pixels: a renderer that marks it without
    // painting fails here too.
    EXPECT_TRUE(thePage->dirtyEmpty()) << "alpha 0 and empty batches paint nothing";
    // Rows outside the page, and spans far off it, reach no row.
    SpanBatch theBatch;
    // The page has rows 0 and 1, so -1 and 7 miss it on either side.
    theBatch.spans[theBatch.count++] = {-1, kSpanBetweenCrossings, 0, 3};
    theBatch.spans[theBatch.count++] = {7, kSpanBetweenCrossings, 0, 3};
    // The row is valid, but the coordinates are far beyond the range of a 32-bit int. They have to
    // be limited as doubles, because converting them first is undefined.
    theBatch.spans[theBatch.count++] = {1, kSpanBetweenCrossings, 1e12, 1e13};
    theBatch.spans[theBatch.count++] = {1, kSpanBetweenCrossings, -1e13, -1e12};
    theRen.renderspans(&theBatch);
    BlendRen16 theRen16(thePage.get());  // an 8-bit page has no 16-bit rows
    theRen16.setcolor(&thePaint);
    paint(theRen16, Input::Spans, thePaint, 1.0);
    // A renderer without a page has no row to paint on, and each kind of input must find that out
    // before it touches a pixel.
    BlendRen8 theLoose(nullptr);
    theLoose.setcolor(&thePaint);
    for (Input theInput : kEveryInput) paint(theLoose, theInput, thePaint, 1.0);
    // Checked once more at the end, since the spans off the page and the 16-bit renderer worked on
    // this same page.
    EXPECT_TRUE(thePage->dirtyEmpty());
}

}  // namespace

namespace {

TEST(BlendRen, PartlyCoveredPixelsBlendIntoAnOpaquePageAlikeAtBothDepths) {
    // Edges of anti-aliased paint over a white page: the 16-bit page blends them into the white
    // as the 8-bit page does, so both deliver the same colour within rounding.
    const ClrComp theWhite = colour(CS_DeviceRGB, {1, 1, 1});
    const ClrComp thePaint = colour(CS_DeviceRGB, {0.2, 0.4, 0.8});
    for (Input theInput : {Input::Al8, Input::Al16, Input::AlD, Input::Clr16}) {
        for (double theCover : {0.25, 0.5, 0.75}) {
            auto thePage8 = page8(CS_DeviceRGB, &theWhite);
            auto thePage16 = page16(CS_DeviceRGB, &theWhite);
            BlendRen8 theRen8(thePage8.get());
            BlendRen16 theRen16(thePage16.get());
            theRen8.setcolor(&thePaint);
            theRen16.setcolor(&thePaint);
            paint(theRen8, theInput, thePaint, theCover);
            paint(theRen16, theInput, thePaint, theCover);
            // First and last column, both included, so the whole row of 6 pixels is delivered.
            const int theRange[2] = {0, kW - 1};
            // Components are delivered in their own order, three bytes together for each pixel.
            const int theOrder[3] = {0, 1, 2};
            uint8_t theRow8[3 * kW], theRow16[3 * kW];
            // An ASSERT, because the buffers start uninitialised and must not be compared unless
            // the page has filled the row.
            ASSERT_EQ(thePage8->getScanLine(1, theRange, theOrder, theRow8), 1);
            ASSERT_EQ(thePage16->getScanLine(1, theRange, theOrder, theRow16), 1);
            for (int i = 0; i < 3 * kW; ++i) {
                // Two levels of 255 are allowed, since the depths round coverage and colour at
                // different steps.
                EXPECT_NEAR(theRow8[i], theRow16[i], 2) << name(theInput) << " cover " << theCover << " value " << i;
            }
            // Byte 6 is the red of pixel 2. White is 255 and the paint 51, so coverages of 0.25,
            // 0.5 and 0.75 give about 204, 153 and 102, all strictly between the two limits.
            EXPECT_LT(theRow16[6], 250) << "the edge is not white";
            EXPECT_GT(theRow16[6], 51) << "nor the paint colour";
        }
    }
}

}  // namespace
