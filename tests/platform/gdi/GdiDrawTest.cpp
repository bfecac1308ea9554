// Shapes, pens, brushes, paths, clipping and transforms of the drawing layer, pixel by pixel on small
// DIB sections.
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiDraw.h"
#include "tests/platform/gdi/GdiTestDib.h"

#include <gtest/gtest.h>

#include <string>

using namespace gditest;

// fontconfig keeps a little of its configuration past exit.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// The top byte of these constants is zero, so a pixel has to be masked with 0xFFFFFF before it is
// compared with them; drawing may leave another X byte in the bitmap.
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kBlack = 0x00000000;
constexpr uint32_t kRed = 0x00FF0000;  // raw 32-bit value: B, G, R, X bytes

// The picture as characters: '#' black, '.' white, 'r' red, '?' anything else; row 0 first.
std::string Picture(const TestDib& inDib, int32_t inWidth, int32_t inHeight) {
    std::string theText;
    for (int32_t y = 0; y < inHeight; ++y) {
        for (int32_t x = 0; x < inWidth; ++x) {
            uint32_t v = inDib.Get(x, y) & 0xFFFFFF;
            theText += v == kBlack ? '#' : v == kWhite ? '.' : v == kRed ? 'r' : '?';
        }
        theText += '\n';
    }
    return theText;
}

// Takes a colour without its X byte: the pixel is masked and inValue is not, so a value with a
// non-zero top byte would match nothing.
int32_t Count(const TestDib& inDib, int32_t inWidth, int32_t inHeight, uint32_t inValue) {
    int32_t n = 0;
    for (int32_t y = 0; y < inHeight; ++y)
        for (int32_t x = 0; x < inWidth; ++x) n += (inDib.Get(x, y) & 0xFFFFFF) == inValue;
    return n;
}

// An 8 x 8 white canvas whose X bytes hold 0x7F, a value that neither black nor white drawing
// would produce by itself, so a test can tell whether drawing preserved that byte.
struct Drawing {
    TestDib dib{32, 8, 8};
    Drawing() { dib.Fill(kWhite | 0x7F000000); }
};

// Right and bottom are exclusive: the box 1, 1, 7, 6 puts the outline on columns 1 to 6 and rows 1
// to 5, which leaves 4 x 3 pixels for the brush. The outline comes from the pen a new DC starts
// with.
TEST(GdiDrawTest, RectangleOutlinesPixelCentresAndFillsInside) {
    Drawing d;
    HBRUSH theRed = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ theOld = SelectObject(d.dib.dc(), theRed);
    ASSERT_TRUE(Rectangle(d.dib.dc(), 1, 1, 7, 6));
    EXPECT_EQ(Picture(d.dib, 8, 8),
              "........\n"
              ".######.\n"
              ".#rrrr#.\n"
              ".#rrrr#.\n"
              ".#rrrr#.\n"
              ".######.\n"
              "........\n"
              "........\n");
    EXPECT_EQ(d.dib.Get(0, 0) >> 24, 0x7Fu) << "the X byte is kept";
    EXPECT_EQ(d.dib.Get(1, 1) >> 24, 0x7Fu);
    // The old brush goes back first, because a GDI object should not be deleted while a DC still
    // has it selected.
    SelectObject(d.dib.dc(), theOld);
    DeleteObject(theRed);
}

TEST(GdiDrawTest, NullPenAndNullBrushPaintOnlyWhatRemains) {
    Drawing d;
    SelectObject(d.dib.dc(), GetStockObject(NULL_PEN));
    SelectObject(d.dib.dc(), GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(Rectangle(d.dib.dc(), 1, 1, 5, 5));
    // With a pen the box would cover 4 x 4 pixels. Without one it loses a column and a row, so 3 x
    // 3 = 9 remain.
    EXPECT_EQ(Count(d.dib, 8, 8, kBlack), 9) << "GDI fills one pixel less without a pen:\n" << Picture(d.dib, 8, 8);
    SelectObject(d.dib.dc(), GetStockObject(BLACK_PEN));
    SelectObject(d.dib.dc(), GetStockObject(NULL_BRUSH));
    d.dib.Fill(kWhite);
    ASSERT_TRUE(Rectangle(d.dib.dc(), 0, 0, 8, 8));
    // The outline of the whole canvas is four sides of 8 less the 4 corners counted twice, which
    // makes 28.
    EXPECT_EQ(Count(d.dib, 8, 8, kBlack), 28);
    EXPECT_EQ(d.dib.Get(4, 4) & 0xFFFFFF, kWhite);
}

// The first line paints x 1 to 5 of row 2 and stops short of (6, 2). The second starts there,
// because LineTo moved the current position, and paints that pixel and the rows down to 5.
TEST(GdiDrawTest, LinesLeaveTheirLastPixelAndTrackTheCurrentPosition) {
    Drawing d;
    POINT theOld;
    ASSERT_TRUE(MoveToEx(d.dib.dc(), 1, 2, &theOld));
    ASSERT_TRUE(LineTo(d.dib.dc(), 6, 2));
    ASSERT_TRUE(LineTo(d.dib.dc(), 6, 6));
    EXPECT_EQ(Picture(d.dib, 8, 8),
              "........\n"
              "........\n"
              ".######.\n"
              "......#.\n"
              "......#.\n"
              "......#.\n"
              "........\n"
              "........\n");
}

TEST(GdiDrawTest, PolygonFillModesDifferOnTheOverlap) {
    // A five-pointed star: ALTERNATE leaves the middle unfilled, WINDING fills it.
    const POINT theStar[] = {{50, 0}, {79, 90}, {2, 34}, {97, 34}, {20, 90}};
    // The star joins every second tip, so its edges run round the middle twice. The crossing count
    // there is even, which ALTERNATE treats as outside, while the winding number is 2, which
    // WINDING treats as inside. (50, 20) lies in the top tip, where the modes agree.
    for (int32_t theMode : {ALTERNATE, WINDING}) {
        TestDib theDib(32, 100, 100);
        theDib.Fill(kWhite);
        SelectObject(theDib.dc(), GetStockObject(NULL_PEN));
        SelectObject(theDib.dc(), GetStockObject(BLACK_BRUSH));
        SetPolyFillMode(theDib.dc(), theMode);
        ASSERT_TRUE(Polygon(theDib.dc(), theStar, 5));
        EXPECT_EQ(theDib.Get(50, 50) & 0xFFFFFF, theMode == WINDING ? kBlack : kWhite);
        EXPECT_EQ(theDib.Get(50, 20) & 0xFFFFFF, kBlack);
        EXPECT_EQ(theDib.Get(5, 80) & 0xFFFFFF, kWhite);
    }
}

TEST(GdiDrawTest, WidePensTakeCapsJoinsAndDashes) {
    TestDib theDib(32, 40, 20);
    theDib.Fill(kWhite);
    LOGBRUSH theBrush{BS_SOLID, RGB(0, 0, 0), 0};
    // The width is centred on the line: 6 pixels around y = 5 reach row 2 but not row 9.
    // PS_GEOMETRIC is what makes the cap styles count.
    HPEN theFlat = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT, 6, theBrush);
    HPEN theSquare = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_SQUARE, 6, theBrush);
    ASSERT_TRUE(theFlat && theSquare);
    HGDIOBJ theOld = SelectObject(theDib.dc(), theFlat);
    const POINT theLine[] = {{10, 5}, {30, 5}};
    ASSERT_TRUE(Polyline(theDib.dc(), theLine, 2));
    EXPECT_EQ(theDib.Get(9, 5) & 0xFFFFFF, kWhite) << "a flat cap ends at the point";
    EXPECT_EQ(theDib.Get(11, 5) & 0xFFFFFF, kBlack);
    EXPECT_EQ(theDib.Get(11, 2) & 0xFFFFFF, kBlack) << "6 pixels wide";
    EXPECT_EQ(theDib.Get(11, 9) & 0xFFFFFF, kWhite);
    theDib.Fill(kWhite);
    SelectObject(theDib.dc(), theSquare);
    ASSERT_TRUE(Polyline(theDib.dc(), theLine, 2));
    // Half the width is 3, so the square cap starts near x = 7 and covers x = 8, which lies beyond
    // the end of the flat one.
    EXPECT_EQ(theDib.Get(8, 5) & 0xFFFFFF, kBlack) << "a square cap runs on by half the width";
    SelectObject(theDib.dc(), theOld);
    DeleteObject(theFlat);
    DeleteObject(theSquare);

    theDib.Fill(kWhite);
    HPEN theDash = CreatePen(PS_DASH, 1, RGB(0, 0, 0));
    theOld = SelectObject(theDib.dc(), theDash);
    const POINT theLong[] = {{0, 10}, {40, 10}};
    ASSERT_TRUE(Polyline(theDib.dc(), theLong, 2));
    // Along 40 pixels the first dash takes x 0 to 17, the gap 18 to 23, and the second dash is cut
    // off by the end of the line after 16 pixels, 24 to 39. Pixel 20 is therefore in the gap.
    EXPECT_EQ(Count(theDib, 40, 20, kBlack), 18 + 16) << "dashes of 18 with gaps of 6";
    EXPECT_EQ(theDib.Get(20, 10) & 0xFFFFFF, kWhite);
    SelectObject(theDib.dc(), theOld);
    DeleteObject(theDash);
}

TEST(GdiDrawTest, HatchAndPatternBrushesTileFromTheDeviceOrigin) {
    TestDib theDib(32, 16, 16);
    theDib.Fill(kWhite);
    HBRUSH theHatch = CreateHatchBrush(HS_CROSS, RGB(255, 0, 0));
    // In TRANSPARENT mode the gaps between the hatch lines keep what is under them, here white;
    // the OPAQUE fill below paints them too.
    SetBkMode(theDib.dc(), TRANSPARENT);
    RECT theAll{0, 0, 16, 16};
    ASSERT_TRUE(FillRect(theDib.dc(), theAll, theHatch));
    // Two rows and two columns of 16 pixels make 64, less the 4 crossings counted twice: 60. The
    // lines thus repeat every 8 pixels.
    EXPECT_EQ(Count(theDib, 16, 16, kRed), 2 * (16 + 16) - 4) << Picture(theDib, 16, 16);
    // (3, 3) in the same row is a gap, so the red here must come from a vertical line.
    EXPECT_EQ(theDib.Get(7, 3) & 0xFFFFFF, kRed);
    EXPECT_EQ(theDib.Get(3, 3) & 0xFFFFFF, kWhite);
    SetBkMode(theDib.dc(), OPAQUE);
    SetBkColor(theDib.dc(), RGB(0, 0, 0));
    ASSERT_TRUE(FillRect(theDib.dc(), theAll, theHatch));
    EXPECT_EQ(theDib.Get(3, 3) & 0xFFFFFF, kBlack) << "opaque gaps take the background colour";
    DeleteObject(theHatch);

    TestDib theTile(32, 2, 2);
    // The tile is a checkerboard, red where x + y is even. Repeated from (0, 0) it makes (4, 4)
    // red and (3, 4) black.
    theTile.SetAll({kRed, kBlack, kBlack, kRed});
    HBRUSH thePattern = CreatePatternBrush(theTile.bitmap());
    ASSERT_TRUE(thePattern);
    RECT thePart{3, 3, 9, 9};
    ASSERT_TRUE(FillRect(theDib.dc(), thePart, thePattern));
    EXPECT_EQ(theDib.Get(4, 4) & 0xFFFFFF, kRed);
    EXPECT_EQ(theDib.Get(3, 4) & 0xFFFFFF, kBlack);
    // The pattern would be red here, as 9 + 9 is even. The black is left from the opaque hatch
    // fill and shows that right and bottom are exclusive.
    EXPECT_EQ(theDib.Get(9, 9) & 0xFFFFFF, kBlack) << "outside the rectangle";
    DeleteObject(thePattern);
}

TEST(GdiDrawTest, EllipsesArcsAndPiesStayInTheirBox) {
    TestDib theDib(32, 40, 40);
    theDib.Fill(kWhite);
    SelectObject(theDib.dc(), GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(Ellipse(theDib.dc(), 10, 10, 30, 30));
    // Looks at the whole canvas, not just the border of the box, so a stray pixel anywhere is
    // reported with its position.
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            if ((theDib.Get(x, y) & 0xFFFFFF) == kBlack) {
                EXPECT_TRUE(x >= 10 && x < 30 && y >= 10 && y < 30) << x << "," << y;
            }
    EXPECT_EQ(theDib.Get(20, 20) & 0xFFFFFF, kBlack);
    // The centre of pixel (11, 11) is 8.5 from the middle both ways, about 12 in all, while the
    // radius is 10.
    EXPECT_EQ(theDib.Get(11, 11) & 0xFFFFFF, kWhite) << "the corner is outside the ellipse";

    theDib.Fill(kWhite);
    // A pie from 3 o'clock counter-clockwise to 12 o'clock: the top right quarter.
    ASSERT_TRUE(Pie(theDib.dc(), 0, 0, 40, 40, 40, 20, 20, 0));
    // The sample points lie 8 pixels from the centre (20, 20) both ways. That is about 11 away,
    // well inside the radius of 20, so only the angle decides whether they are filled.
    EXPECT_EQ(theDib.Get(28, 12) & 0xFFFFFF, kBlack);
    EXPECT_EQ(theDib.Get(12, 12) & 0xFFFFFF, kWhite);
    EXPECT_EQ(theDib.Get(28, 28) & 0xFFFFFF, kWhite);
    // The same two radial points now bound the rest of the circle: from 3 o'clock by way of 6 and
    // 9 to 12.
    SetArcDirection(theDib.dc(), AD_CLOCKWISE);
    theDib.Fill(kWhite);
    ASSERT_TRUE(Pie(theDib.dc(), 0, 0, 40, 40, 40, 20, 20, 0));
    EXPECT_EQ(theDib.Get(28, 12) & 0xFFFFFF, kWhite) << "clockwise takes the other three quarters";
    EXPECT_EQ(theDib.Get(12, 28) & 0xFFFFFF, kBlack);
}

TEST(GdiDrawTest, PathBracketCollectsFiguresThenStrokesOrFills) {
    Drawing d;
    HDC dc = d.dib.dc();
    ASSERT_FALSE(StrokePath(dc)) << "no path yet";
    ASSERT_TRUE(BeginPath(dc));
    ASSERT_TRUE(Rectangle(dc, 1, 1, 7, 7));
    // Between BeginPath and EndPath shapes are recorded, so Rectangle succeeds while the canvas
    // stays white.
    EXPECT_EQ(Count(d.dib, 8, 8, kBlack), 0) << "nothing is painted inside the bracket";
    ASSERT_TRUE(EndPath(dc));
    POINT thePoints[8];
    uint8_t theTypes[8];
    // A size of 0 asks only for the number of points, so null arrays are allowed. There are four:
    // the flag on the last one closes the figure, and the start is not repeated.
    ASSERT_EQ(GetPath(dc, nullptr, nullptr, 0), 4);
    ASSERT_EQ(GetPath(dc, thePoints, theTypes, 8), 4);
    EXPECT_EQ(thePoints[0], (POINT{1, 1}));
    // The recorded corner is 6 and not 7, since the right and bottom edges of the box are
    // exclusive.
    EXPECT_EQ(thePoints[2], (POINT{6, 6}));
    EXPECT_EQ(theTypes[0], PT_MOVETO);
    EXPECT_EQ(theTypes[3], PT_LINETO | PT_CLOSEFIGURE);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(FillPath(dc));
    // The path runs from 1 to 6 both ways. Filling covers 5 x 5 pixels and adds no outline.
    EXPECT_EQ(Count(d.dib, 8, 8, kBlack), 25);
    EXPECT_FALSE(FillPath(dc)) << "the path is used up";
    EXPECT_EQ(GetLastError(), ERROR_CAN_NOT_COMPLETE);
}

TEST(GdiDrawTest, TransformsAndMapModesScaleShapesAndPens) {
    TestDib theDib(32, 40, 40);
    theDib.Fill(kWhite);
    HDC dc = theDib.dc();
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    ASSERT_EQ(SetGraphicsMode(dc, GM_ADVANCED), GM_COMPATIBLE);
    XFORM theScale{4, 0, 0, 4, 0, 0};
    ASSERT_TRUE(SetWorldTransform(dc, theScale));
    ASSERT_TRUE(Rectangle(dc, 1, 1, 5, 5));
    EXPECT_EQ(theDib.Get(4, 4) & 0xFFFFFF, kBlack);
    // Scaled by 4 the box runs from 4 to 20. Samples at 18 and 21 keep clear of the edge, where
    // the null pen takes a pixel off.
    EXPECT_EQ(theDib.Get(18, 18) & 0xFFFFFF, kBlack);
    EXPECT_EQ(theDib.Get(3, 3) & 0xFFFFFF, kWhite);
    EXPECT_EQ(theDib.Get(21, 21) & 0xFFFFFF, kWhite);
    // The world transform has to go back to identity, or it would be combined with the mapping set
    // up next. MWT_IDENTITY ignores the matrix passed.
    ASSERT_TRUE(ModifyWorldTransform(dc, XFORM{}, MWT_IDENTITY));

    theDib.Fill(kWhite);
    // The mode comes first, because window and viewport extents have no effect in MM_TEXT.
    SetMapMode(dc, MM_ANISOTROPIC);
    ASSERT_TRUE(SetWindowExtEx(dc, 100, 100, nullptr));
    // 100 units become 40 pixels, and the minus sign turns y upward. With the origin at row 40,
    // the point (50, 50) lands on device (20, 20), so the box covers columns 0 to 20 and rows 20
    // to 40.
    ASSERT_TRUE(SetViewportExtEx(dc, 40, -40, nullptr));
    ASSERT_TRUE(SetViewportOrgEx(dc, 0, 40, nullptr));
    ASSERT_TRUE(Rectangle(dc, 0, 0, 50, 50));  // y upward: the bottom left quarter
    EXPECT_EQ(theDib.Get(5, 35) & 0xFFFFFF, kBlack);
    EXPECT_EQ(theDib.Get(5, 5) & 0xFFFFFF, kWhite);
    EXPECT_EQ(theDib.Get(35, 35) & 0xFFFFFF, kWhite);
}

TEST(GdiDrawTest, ClipAndSavedStatesConfineDrawing) {
    TestDib theDib(32, 20, 20);
    theDib.Fill(kWhite);
    HDC dc = theDib.dc();
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    // SaveDC returns the depth of the saved state, 1 for the first. The black brush was selected
    // before it and so outlives the restore; the clip and the null pen come after it and do not.
    ASSERT_EQ(SaveDC(dc), 1);
    ASSERT_TRUE(IntersectClipRect(dc, 5, 5, 15, 15));
    ASSERT_TRUE(ExcludeClipRect(dc, 8, 8, 12, 12));
    SelectObject(dc, GetStockObject(NULL_PEN));
    // 21 makes up for the pixel that the null pen takes off, so the box alone would cover the
    // whole canvas and the clip decides what is painted.
    ASSERT_TRUE(Rectangle(dc, 0, 0, 21, 21));
    // The clip is a 10 x 10 square less a 4 x 4 hole: 84 pixels.
    EXPECT_EQ(Count(theDib, 20, 20, kBlack), 100 - 16);
    ASSERT_TRUE(RestoreDC(dc, -1));
    EXPECT_FALSE(RestoreDC(dc, -1)) << "nothing left to restore";
    theDib.Fill(kWhite);
    ASSERT_TRUE(Rectangle(dc, 0, 0, 20, 20));
    // With the null pen still selected, 19 x 19 = 361 pixels would be black.
    EXPECT_EQ(Count(theDib, 20, 20, kBlack), 400) << "the clip and the null pen went with the saved state";
}

TEST(GdiDrawTest, ColourTableBitmapsTakeTheNearestEntryAndKeepOtherIndices) {
    // Entries 0 and 2 are the same white: untouched pixels keep index 2.
    TestDib theDib(8, 8, 8, Rows::BottomUp, {Quad(255, 255, 255), Quad(0, 0, 0), Quad(255, 255, 255), Quad(250, 0, 0)});
    theDib.Fill(2);
    SelectObject(theDib.dc(), GetStockObject(NULL_PEN));
    HBRUSH theRed = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(theDib.dc(), theRed);
    ASSERT_TRUE(Rectangle(theDib.dc(), 0, 0, 5, 5));
    // Red (255, 0, 0) is not in the table; (250, 0, 0) at index 3 is closest.
    EXPECT_EQ(theDib.Get(1, 1), 3u);
    // Matching this pixel's colour to the table again could turn its 2 into 0, since both entries
    // are white.
    EXPECT_EQ(theDib.Get(6, 6), 2u);
    SelectObject(theDib.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(theRed);
}

TEST(GdiDrawTest, BadArgumentsAreRefused) {
    Drawing d;
    const POINT p[2] = {{0, 0}, {1, 1}};
    EXPECT_FALSE(Polygon(d.dib.dc(), nullptr, 3));
    EXPECT_FALSE(Polygon(d.dib.dc(), p, 1));
    // p holds two points only, so the count has to be refused before any point is read.
    EXPECT_FALSE(Polyline(d.dib.dc(), p, kMaxPathPoints + 1));
    // A Bezier run needs a start and three points for each curve, that is 4, 7, 10 and so on.
    EXPECT_FALSE(PolyBezier(d.dib.dc(), p, 2));
    const int32_t theCounts[] = {2, -5};
    // The first count is valid, so the negative one is found only if each count is checked.
    EXPECT_FALSE(PolyPolygon(d.dib.dc(), p, theCounts, 2));
    EXPECT_FALSE(CreatePen(99, 1, 0));
    EXPECT_FALSE(CreateHatchBrush(17, 0));
    EXPECT_FALSE(Rectangle(HDC(12345), 0, 0, 4, 4));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetWindowExtEx(d.dib.dc(), 0, 1, nullptr) && GetMapMode(d.dib.dc()) != MM_TEXT);
}

}  // namespace
