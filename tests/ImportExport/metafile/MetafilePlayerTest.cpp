// The metafile player on hand-built Windows, placeable and enhanced metafiles: shapes with pens and
// brushes, clipping with save and restore, window and world transforms, text and a stretched DIB, each
// checked at pixels whose colour the records fix; damaged records end the playback without harm.
#include "ESource/ECanvas.h"
#include "Graphics/Bitmap.h"
#include "Graphics/BitmapLock.h"
#include "ImportExport/metafile/WMFPlayer.h"
#include "Utilities/Errors/ErrorList.h"
#include "tests/ImportExport/metafile/MetafileFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using metafiletest::EMF;
using metafiletest::WMF;

namespace {

// The channels are ints, which leaves room for the -1 that At answers when it cannot read a pixel;
// no real colour compares equal to that.
struct RGBColour {
    int r, g, b;
    friend bool operator==(const RGBColour&, const RGBColour&) = default;
};
// GoogleTest finds this operator for failed comparisons, so a wrong pixel is reported as "255,0,0"
// and not as raw bytes.
std::ostream& operator<<(std::ostream& o, const RGBColour& c) { return o << c.r << "," << c.g << "," << c.b; }

constexpr RGBColour kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

// Red goes in the lowest byte, so kBlue becomes 0x00FF0000. Enhanced records take the value whole;
// Windows records take it as two words, low word first, which for blue are 0 and 0x00FF.
uint32_t ColorRef(const RGBColour& c) { return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16; }

// Windows metafile functions and enhanced record types the fixtures use.
enum : uint16_t {
    kSaveDC = 0x001E, kRestoreDC = 0x0127, kSelectObject = 0x012D, kDeleteObject = 0x01F0, kSetTextColor = 0x0209,
    kSetBkMode = 0x0102, kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C, kCreatePen = 0x02FA,
    kCreateBrush = 0x02FC, kCreateFont = 0x02FB, kPolygon = 0x0324, kIntersectClip = 0x0416, kEllipse = 0x0418,
    kRectangle = 0x041B, kTextOut = 0x0521, kStretchDIB = 0x0F43,
};
enum : uint32_t {
    kEmrPolygon16 = 86, kEmrSetWorldTransform = 35, kEmrModifyWorldTransform = 36, kEmrSelectObject = 37,
    kEmrCreateBrush = 39, kEmrRectangle = 43, kEmrEllipse = 42, kEmrSetMapMode = 17, kEmrSetWindowExt = 9,
    kEmrSetViewportExt = 11, kEmrSaveDC = 33, kEmrRestoreDC = 34, kEmrIntersectClip = 30,
    kEmrStretchDIBits = 81,
};
// The high bit marks a stock object, which is selected without having been created in the file's
// object table.
constexpr uint32_t kStockNullPen = 0x80000008;

// GoogleTest builds a new fixture for each test, so every test starts with its own folder and an
// unused canvas.
class MetafilePlayerTest : public ::testing::Test {
protected:
    // Draws the metafile through DrawFile and answers the canvas.
    void Draw(const std::string& inName, const std::string& inBytes) {
        // The ASSERT below leaves this helper alone, not the test that called it; the caller
        // carries on with whatever the canvas then holds.
        mvtest::WriteFileBytes(mDir / inName, inBytes);
        std::string theRect;
        ASSERT_EQ(mCanvas.DrawFile((mDir / inName).string(), "", theRect), 0) << mCanvas.GetError()->GetText();
    }
    // Coordinates past the right or bottom edge give -1 in each channel, but negative ones are not
    // checked. Since -1 is also below 128, loops that count dark pixels must stay inside the
    // picture.
    RGBColour At(int32_t x, int32_t y) {
        Bitmap& theBitmap = mCanvas.GetBitmap();
        BitmapLock theLock(theBitmap);
        LockedPixels thePixels;
        if (!theLock.Lock(thePixels) || x >= thePixels.width || y >= thePixels.rows) return {-1, -1, -1};
        // Rows are rowBytes apart and pixels take four bytes stored blue, green, red, so this
        // holds for 32-bit bitmaps.
        const uint8_t* p = thePixels.base + y * thePixels.rowBytes + 4 * x;
        return {p[2], p[1], p[0]};
    }
    int32_t Width() { return mCanvas.GetBitmap().mWidth; }
    int32_t Height() { return mCanvas.GetBitmap().mHeight; }

    mvtest::TempDir mDir;
    ECanvas mCanvas;
};

// Red rectangle, blue ellipse (no outline), a black bar clipped to the top rows.
WMF ShapesWMF() {
    // Created objects take the lowest free slot of the object table, and the select records name
    // them by it: red brush 0, null pen 1, blue brush 2, black brush 3. Inserting another create
    // record shifts the numbers after it.
    WMF theFile;
    // Windows records store their parameters backwards: a rectangle is bottom, right, top, left,
    // so {40, 50, 10, 10} covers x 10 to 50 and y 10 to 40. Polygon points keep the order x, y.
    // After the restore the blue brush is current again, hence the explicit selection of brush 0
    // for the triangle; brush 3 is deleted once it is no longer selected.
    theFile.Record(kCreateBrush, {0, int32_t(ColorRef(kRed) & 0xFFFF), int32_t(ColorRef(kRed) >> 16), 0})
        .Record(kSelectObject, {0})
        .Record(kCreatePen, {5, 0, 0, 0, 0})
        .Record(kSelectObject, {1})
        .Record(kRectangle, {40, 50, 10, 10})
        .Record(kCreateBrush, {0, int32_t(ColorRef(kBlue) & 0xFFFF), int32_t(ColorRef(kBlue) >> 16), 0})
        .Record(kSelectObject, {2})
        .Record(kEllipse, {45, 95, 5, 55})
        .Record(kSaveDC, {})
        .Record(kIntersectClip, {5, 100, 0, 0})
        .Record(kCreateBrush, {0, 0, 0, 0})
        .Record(kSelectObject, {3})
        .Record(kRectangle, {50, 100, 0, 0})
        .Record(kRestoreDC, {-1})
        .Record(kSelectObject, {0})
        .Record(kDeleteObject, {3})
        .Record(kPolygon, {3, 10, 48, 30, 48, 20, 42});  // red triangle low on the left
    return theFile;
}

TEST_F(MetafilePlayerTest, PlaceableMetafileDrawsShapesPensBrushesAndClipping) {
    WMF theFile = ShapesWMF();
    // At 96 units to the inch the 100 x 50 box comes out as 100 x 50 pixels, so the record
    // coordinates can be used directly as pixel positions below.
    Draw("shapes.wmf", theFile.Finish(true, 100, 50, 96));
    ASSERT_EQ(Width(), 100);
    ASSERT_EQ(Height(), 50);
    EXPECT_EQ(At(30, 25), kRed);
    EXPECT_EQ(At(75, 25), kBlue);
    EXPECT_EQ(At(50, 2), kBlack) << "clipped bar";
    // The black bar is 50 rows high but the clip ends at row 5. Column 50 lies between the red
    // rectangle, which ends there, and the ellipse, which starts at 55, so nothing else can colour
    // this pixel.
    EXPECT_EQ(At(50, 7), kWhite) << "outside the clip restored away";
    EXPECT_EQ(At(2, 45), kWhite);
    EXPECT_EQ(At(20, 46), kRed) << "polygon";
}

TEST_F(MetafilePlayerTest, TheWindowMapsOntoTheTarget) {
    // The same picture at ten units a pixel, placed by the window the records set (no placeable box).
    WMF theFile;
    // The extent is given height first: 1000 wide and 500 high. The green rectangle covers x 100
    // to 500 and y 100 to 400.
    theFile.Record(kSetWindowOrg, {0, 0})
        .Record(kSetWindowExt, {500, 1000})
        .Record(kCreateBrush, {0, int32_t(ColorRef(kGreen) & 0xFFFF), int32_t(ColorRef(kGreen) >> 16), 0})
        .Record(kSelectObject, {0})
        .Record(kRectangle, {400, 500, 100, 100});
    Draw("window.wmf", theFile.Finish(false));
    ASSERT_EQ(Width(), 1000);  // the window's extent, one unit a pixel
    EXPECT_EQ(At(300, 250), kGreen);
    EXPECT_EQ(At(50, 250), kWhite);
    // With width=100 the same 1000-unit window is squeezed to ten units a pixel, so the requested
    // size must win over the window's own extent.
    ECanvas theSmall;
    mvtest::WriteFileBytes(mDir / "small.wmf", theFile.Finish(false));
    std::string theRect;
    ASSERT_EQ(theSmall.DrawFile((mDir / "small.wmf").string(), "width=100", theRect), 0);
    EXPECT_EQ(theSmall.GetBitmap().mWidth, 100);
}

TEST_F(MetafilePlayerTest, TextAndStretchedBitmapsDraw) {
    std::string theStretch;
    {
        metafiletest::Bytes theParameters;
        theParameters.U32(0x00CC0020).U16(0);                                  // SRCCOPY, RGB colours
        for (int v : {2, 2, 0, 0, 20, 20, 0, 0}) theParameters.U16(uint16_t(v));  // src h w y x, dest h w y x
        theStretch = theParameters.Get() + metafiletest::TwoByTwoDIB();
    }
    metafiletest::Bytes theText;
    // The text has an even length, so it fills whole words and needs no padding byte before y and
    // x.
    theText.U16(2).Raw("Hi").U16(30).U16(40);  // count, text, y, x
    WMF theFile;
    // The bitmap is drawn first, in the top left corner, and the text starts at x 40, y 30, so the
    // two never overlap. The font is the first object created and is therefore selected as 0.
    theFile.RecordBytes(kStretchDIB, theStretch)
        .Record(kSetBkMode, {1})
        .Record(kCreateFont, {-20, 0, 0, 0, 700, 0, 0, 0, 0x4444, 0x4444, 0x4444})
        .Record(kSelectObject, {0})
        .RecordBytes(kTextOut, theText.Get());
    Draw("text.wmf", theFile.Finish(true, 100, 50, 96));
    // Each source pixel becomes a 10 x 10 block, tested at its middle. The DIB stores its bottom
    // row first, so a player that ignored this would show blue here instead of red.
    EXPECT_EQ(At(5, 5), kRed);
    EXPECT_EQ(At(15, 5), kGreen);
    EXPECT_EQ(At(5, 15), kBlue);
    EXPECT_EQ(At(15, 15), kWhite);
    int theDark = 0;
    // Glyph shapes depend on the font found, so dark pixels are counted in the area right of and
    // below the text's origin instead of being compared one by one.
    for (int32_t y = 30; y < 50; ++y)
        for (int32_t x = 40; x < 70; ++x) theDark += At(x, y).r < 128;
    EXPECT_GT(theDark, 10) << "the text's glyphs";
}

TEST_F(MetafilePlayerTest, TextStaysUprightWhenTheWindowTurnsYUp) {
    // The same words at the same place, once with y down, once through a window whose y runs up.
    auto theWords = [](int16_t inY) {
        metafiletest::Bytes theText;
        theText.U16(4).Raw("Text").U16(uint16_t(inY)).U16(20);
        return theText.Get();
    };
    WMF theDown, theUp;
    for (WMF* theFile : {&theDown, &theUp})
        theFile->Record(kCreateFont, {-16, 0, 0, 0, 400, 0, 0, 0, 0, 0}).Record(kSelectObject, {0});
    theDown.Record(kSetWindowOrg, {0, 0}).Record(kSetWindowExt, {50, 100}).RecordBytes(kTextOut, theWords(10));
    // The window starts at y 50 and its extent is -50, so y 40 maps to (40 - 50) * 50 / -50 = 10,
    // the row the first file uses. The glyphs themselves must not be mirrored by the negative
    // extent.
    theUp.Record(kSetWindowOrg, {50, 0}).Record(kSetWindowExt, {-50, 100}).RecordBytes(kTextOut, theWords(40));
    Draw("down.wmf", theDown.Finish(false));
    // The first picture is copied out pixel by pixel because the same canvas is cleared and reused
    // for the second file.
    std::vector<RGBColour> theExpected;
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 100; ++x) theExpected.push_back(At(x, y));
    mCanvas.Clear();
    mvtest::WriteFileBytes(mDir / "up.wmf", theUp.Finish(false));
    std::string theRect;
    ASSERT_EQ(mCanvas.DrawFile((mDir / "up.wmf").string(), "", theRect), 0);
    std::vector<RGBColour> theActual;
    int theInk = 0;
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 100; ++x) theActual.push_back(At(x, y)), theInk += At(x, y).r < 128;
    // Two blank white pictures would also be equal, so this makes sure that words were drawn at
    // all.
    EXPECT_GT(theInk, 20);
    EXPECT_EQ(theActual, theExpected);
}

TEST_F(MetafilePlayerTest, EnhancedMetafileDrawsWithWorldAndPageTransforms) {
    EMF theFile(100, 50);
    // Enhanced records differ from the Windows ones: the create record names its own handle,
    // counted from 1 because 0 belongs to the metafile itself, and a rectangle is left, top,
    // right, bottom.
    theFile.Record(kEmrCreateBrush, {1, 0, ColorRef(kRed), 0})
        .Record(kEmrSelectObject, {1})
        .Record(kEmrSelectObject, {kStockNullPen})
        .Record(kEmrRectangle, {10, 10, 40, 40});
    metafiletest::Bytes theShift;
    // The six numbers are the 2 x 2 matrix followed by the x and y shift. This one moves
    // everything 50 to the right and leaves the red rectangle, already drawn, where it is.
    theShift.F32(1).F32(0).F32(0).F32(1).F32(50).F32(0);
    theFile.RecordBytes(kEmrSetWorldTransform, theShift.Get())
        .Record(kEmrCreateBrush, {2, 0, ColorRef(kBlue), 0})
        .Record(kEmrSelectObject, {2})
        .Record(kEmrRectangle, {10, 10, 40, 40});  // lands at 60..90
    metafiletest::Bytes theIdentity;
    // The last number is the mode; 1 resets the world transform to identity. Without the reset the
    // shift of 50 would still apply to the shapes that follow.
    theIdentity.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U32(1);
    // Map mode 8 is the one that lets window and viewport extents scale freely, so it comes before
    // them: 100 / 10 gives ten pixels a unit. The restore drops both the scale and the green
    // brush, so the polygon's points are plain pixels again. They are packed with x in the low and
    // y in the high half: 8 | 49u << 16 is (8, 49).
    theFile.RecordBytes(kEmrModifyWorldTransform, theIdentity.Get())
        .Record(kEmrSaveDC, {})
        .Record(kEmrSetMapMode, {8})
        .Record(kEmrSetWindowExt, {10, 10})
        .Record(kEmrSetViewportExt, {100, 100})  // ten pixels a unit
        .Record(kEmrCreateBrush, {3, 0, ColorRef(kGreen), 0})
        .Record(kEmrSelectObject, {3})
        .Record(kEmrRectangle, {4, 4, 6, 5})  // 40..60 x 40..50
        .Record(kEmrRestoreDC, {uint32_t(-1)})
        .Record(kEmrPolygon16, {0, 0, 100, 50, 3, 0 | 45u << 16, 8 | 49u << 16, 0 | 49u << 16});  // bounds, count, points
    Draw("shapes.emf", theFile.Finish());
    ASSERT_EQ(Width(), 100);
    ASSERT_EQ(Height(), 50);
    EXPECT_EQ(At(25, 25), kRed);
    EXPECT_EQ(At(75, 25), kBlue);
    EXPECT_EQ(At(50, 45), kGreen) << "page transform";
    EXPECT_EQ(At(50, 35), kWhite);
    EXPECT_EQ(At(2, 48), kBlue) << "polygon after restore: the brush selected before the save";
}

TEST_F(MetafilePlayerTest, DamagedRecordsEndThePlaybackSafely) {
    // Lengths past the end, huge counts, zero lengths, objects beyond the table: each file plays what
    // comes before the damage, or is refused, and nothing is read outside the bytes.
    std::string theWMF = ShapesWMF().Finish(true, 100, 50, 96);
    const std::string theEMF = EMF(100, 50).Record(kEmrRectangle, {10, 10, 40, 40}).Finish();
    std::vector<std::string> theFiles;
    // The cuts fall on the header borders: 21 is one byte short of the 22-byte placeable header,
    // 22 leaves that header alone, and 40 adds the 18-byte standard header without a record.
    // Taking off 7 bytes removes the 6-byte end record and the last byte of the polygon.
    for (size_t theCut : {size_t(0), size_t(10), size_t(21), size_t(22), size_t(40), theWMF.size() - 7})
        theFiles.push_back(theWMF.substr(0, theCut));
    // The polygon claims 32767 points but carries the coordinates of one.
    std::string theHugeCount = WMF().Record(kPolygon, {0x7FFF, 1, 1}).Finish(true, 10, 10);
    theFiles.push_back(theHugeCount);
    std::string theLongRecord = theWMF;
    // Bytes 40 and 41 are the low word of the first record's size, right behind both headers.
    theLongRecord[22 + 18] = '\xFF', theLongRecord[22 + 19] = '\xFF';  // first record claims 64 K words
    theFiles.push_back(theLongRecord);
    std::string theZero = theEMF;
    // The first record follows the 88-byte header, with its length four bytes in. The length is
    // 24, so clearing its low byte makes it 0, and a player stepping by it would never move on.
    theZero[88 + 4] = 0;  // a record of length 0
    theFiles.push_back(theZero);
    theFiles.push_back(EMF(100, 50).Record(kEmrSelectObject, {0x7FFFFFFF}).Record(kEmrCreateBrush, {0xFFFFFF, 0, 0, 0}).Finish());
    // 100 bytes hold the header and 12 of the rectangle record's 24: its type, its length and the
    // left edge.
    theFiles.push_back(theEMF.substr(0, 100));
    for (const std::string& theFile : theFiles) {
        Bitmap theBitmap;
        ASSERT_EQ(theBitmap.SetSize(20, 20, 32, nullptr), 0);
        // Neither the pixels nor a result is checked here, since some files play in part and
        // others not at all; what counts is that playback returns.
        PlayMetafile(theBitmap.GetHDC(), {reinterpret_cast<const uint8_t*>(theFile.data()), theFile.size()},
                     IntRect{0, 0, 20, 20});
    }
    EXPECT_EQ(IdentifyMetafile({reinterpret_cast<const uint8_t*>(theWMF.data()), 21}), MetafileKind::kNone)
        << "21 bytes with the placeable key are no placeable metafile";
}

}  // namespace
