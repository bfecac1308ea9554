/*
 * Checks the rules for GDI handles and for the state a memory context carries: its selected bitmap
 * and palette, colour table, graphics mode, world transform and stretch mode. Selecting an object
 * returns the previous one, and the tests use that value to put the stock object back, since an
 * object cannot be deleted while it is selected. Refused calls are followed by checks on the
 * return value and, in places, on the thread's last error, which is read straight after the call
 * that set it. The last test runs the same calls from several threads.
 */
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Win32Error.h"
#include "tests/platform/gdi/GdiTestDib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

using namespace gditest;

namespace {

// Makes a top-down DIB section without asking for its pixel pointer. The caller deletes it, after
// taking it out of any context.
HBITMAP MakeDib(uint32_t inBits, int32_t inWidth, int32_t inHeight) {
    return CreateDIBSection(MakeInfo(inBits, inWidth, inHeight, Rows::TopDown), nullptr);
}

TEST(DeviceContextTest, SelectingAnswersWhatWasSelectedBefore) {
    HDC theDC = CreateCompatibleDC(HDC());
    ASSERT_TRUE(theDC);
    EXPECT_EQ(OBJ_MEMDC, GetObjectType(theDC));
    HBITMAP theDib = MakeDib(32, 4, 3);

    // A new context holds a 1 x 1 black-and-white bitmap that is not a DIB section.
    HBITMAP theStock(SelectObject(theDC, theDib));
    ASSERT_TRUE(theStock);
    DIBSECTION ds;
    // The returned size tells the two kinds apart: for a bitmap that is no DIB section, just the
    // BITMAP part is filled in, so the checks below read dsBm alone.
    EXPECT_EQ(int32_t(sizeof(BITMAP)), GetObject(theStock, ds));
    EXPECT_EQ(1, ds.dsBm.bmWidth);
    EXPECT_EQ(1, ds.dsBm.bmHeight);
    EXPECT_EQ(1, ds.dsBm.bmBitsPixel);

    EXPECT_EQ(HGDIOBJ(theDib), SelectObject(theDC, theDib));  // already there
    EXPECT_EQ(HGDIOBJ(theDib), SelectObject(theDC, theStock));
    EXPECT_EQ(HGDIOBJ(theStock), SelectObject(theDC, theDib));
    // theDib is still selected here. Deleting the context releases it, and without that the next
    // call would be refused.
    EXPECT_TRUE(DeleteDC(theDC));
    EXPECT_TRUE(DeleteObject(theDib));
}

TEST(DeviceContextTest, ASelectedBitmapIsNotDeletedAndBelongsToOneContext) {
    HDC theFirst = CreateCompatibleDC(HDC());
    HDC theSecond = CreateCompatibleDC(theFirst);
    HBITMAP theDib = MakeDib(8, 2, 2);
    HGDIOBJ theStock = SelectObject(theFirst, theDib);

    // The refusal must leave the bitmap alive, as the next line checks, because theFirst still
    // draws on it.
    EXPECT_FALSE(DeleteObject(theDib));
    EXPECT_EQ(OBJ_BITMAP, GetObjectType(theDib));
    EXPECT_FALSE(SelectObject(theSecond, theDib));  // selected elsewhere
    // The stock bitmap may be in any number of contexts.
    EXPECT_TRUE(SelectObject(theSecond, theStock));

    // theSecond can take the bitmap once theFirst has let it go.
    SelectObject(theFirst, theStock);
    EXPECT_EQ(theStock, SelectObject(theSecond, theDib));
    EXPECT_TRUE(DeleteDC(theSecond));  // lets the bitmap go
    EXPECT_TRUE(DeleteObject(theDib));
    EXPECT_TRUE(DeleteDC(theFirst));

    // Deleting the stock bitmap does nothing: new contexts still get it.
    EXPECT_TRUE(DeleteObject(theStock));
    HDC theThird = CreateCompatibleDC(HDC());
    HBITMAP theOther = MakeDib(8, 1, 1);
    EXPECT_EQ(theStock, SelectObject(theThird, theOther));
    // Swap the stock bitmap back in so that theOther can be deleted.
    SelectObject(theThird, theStock);
    DeleteObject(theOther);
    DeleteDC(theThird);
}

TEST(DeviceContextTest, StaleHandlesAreRefused) {
    HDC theDC = CreateCompatibleDC(HDC());
    HBITMAP theDib = MakeDib(32, 2, 2);
    ASSERT_TRUE(DeleteObject(theDib));
    ASSERT_TRUE(DeleteDC(theDC));

    ::SetLastError(0);
    EXPECT_EQ(0u, GetObjectType(theDib));
    EXPECT_EQ(ERROR_INVALID_HANDLE, ::GetLastError());  // the thread's one last error
    BITMAP bm;
    EXPECT_EQ(0, GetObject(theDib, bm));
    EXPECT_FALSE(DeleteObject(theDib));
    EXPECT_FALSE(DeleteDC(theDC));
    EXPECT_EQ(0u, GetObjectType(theDC));
    EXPECT_FALSE(SelectObject(theDC, theDib));
    EXPECT_EQ(CLR_INVALID, GetPixel(theDC, 0, 0));
    // A null handle is a valid argument here, but a stale one must not be treated as null.
    EXPECT_FALSE(CreateCompatibleDC(theDC));

    // Pair a live handle with a stale one, on either side of the call, so that the stale one is
    // what causes the refusal.
    TestDib theLive(32, 2, 2);
    EXPECT_FALSE(SelectObject(theLive.dc(), theDib));
    EXPECT_FALSE(BitBlt(theLive.dc(), 0, 0, 2, 2, theDC, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(theDC, 0, 0, 2, 2, theLive.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(ERROR_INVALID_HANDLE, LastError());
    // Null and a value that no call in this test returned are refused like a deleted handle.
    EXPECT_EQ(0u, GetObjectType(HGDIOBJ(0)));
    EXPECT_EQ(0u, GetObjectType(HGDIOBJ(0xFFFFFFF0u)));
}

TEST(DeviceContextTest, HandlesOfTheWrongKindAreRefused) {
    TestDib theDib(8, 2, 2);
    HPALETTE thePalette = CreateHalftonePalette(HDC());
    // Rebuilding a handle from its raw value gets past the compiler's type check, so the calls
    // below must find the wrong kind at run time.
    HBITMAP theDCAsBitmap(theDib.dc().value);
    HDC theBitmapAsDC(theDib.bitmap().value);

    BITMAP bm;
    EXPECT_EQ(0, GetObject(theDCAsBitmap, bm));
    EXPECT_EQ(ERROR_INVALID_HANDLE, LastError());
    EXPECT_FALSE(SelectObject(theBitmapAsDC, theDib.bitmap()));
    EXPECT_FALSE(SelectObject(theDib.dc(), theDib.dc()));
    EXPECT_FALSE(SelectObject(theDib.dc(), thePalette));  // palettes go through SelectPalette
    EXPECT_FALSE(DeleteObject(theDib.dc()));               // contexts go through DeleteDC
    EXPECT_FALSE(DeleteDC(theBitmapAsDC));
    EXPECT_FALSE(SelectPalette(theDib.dc(), HPALETTE(theDib.bitmap().value), false));
    // On a real palette a null buffer asks for the number of entries, so 0 here means that the
    // handle was refused.
    EXPECT_EQ(0u, GetPaletteEntries(HPALETTE(theDib.bitmap().value), 0, 0, nullptr));
    // Neither refused delete may have harmed its object.
    EXPECT_EQ(OBJ_MEMDC, GetObjectType(theDib.dc()));
    EXPECT_EQ(OBJ_BITMAP, GetObjectType(theDib.bitmap()));
    EXPECT_TRUE(DeleteObject(thePalette));
}

TEST(DeviceContextTest, ColourTablesAreReadAndWrittenThroughTheContext) {
    TestDib theDib(4, 3, 1, Rows::TopDown, {Quad(1, 1, 1), Quad(2, 2, 2), Quad(3, 3, 3), Quad(4, 4, 4)});
    RGBQUAD theNew[5] = {Quad(200, 0, 0), Quad(0, 200, 0), Quad(0, 0, 200), Quad(9, 9, 9), Quad(9, 9, 9)};
    // Five entries are offered from index 1 but there is room for three, so theNew[0] to theNew[2]
    // land in entries 1 to 3 and entry 0 keeps its 1.
    EXPECT_EQ(3u, SetDIBColorTable(theDib.dc(), 1, 5, theNew));  // as far as the 4-entry table reaches
    EXPECT_EQ(0u, SetDIBColorTable(theDib.dc(), 4, 1, theNew));
    RGBQUAD theTable[16];
    ASSERT_EQ(4u, GetDIBColorTable(theDib.dc(), 0, 16, theTable));
    EXPECT_EQ(1, theTable[0].rgbRed);
    EXPECT_EQ(200, theTable[1].rgbRed);
    EXPECT_EQ(200, theTable[3].rgbBlue);
    // Entries are stored from the start of the buffer, so table entry 3 arrives in theTable[0].
    ASSERT_EQ(1u, GetDIBColorTable(theDib.dc(), 3, 16, theTable));
    EXPECT_EQ(200, theTable[0].rgbBlue);

    // SetAll writes raw indices. 1 and 3 show the entries changed above, while the index past the
    // table reads as black.
    theDib.SetAll({1, 3, 9});  // 9 lies beyond the table
    EXPECT_EQ(RGB(200, 0, 0), GetPixel(theDib.dc(), 0, 0));
    EXPECT_EQ(RGB(0, 0, 200), GetPixel(theDib.dc(), 1, 0));
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(theDib.dc(), 2, 0));

    // A 32-bit bitmap has no colour table, so both calls handle 0 entries.
    TestDib theDeep(32, 1, 1);
    EXPECT_EQ(0u, GetDIBColorTable(theDeep.dc(), 0, 16, theTable));
    EXPECT_EQ(0u, SetDIBColorTable(theDeep.dc(), 0, 1, theNew));
}

TEST(DeviceContextTest, GetPixelReadsEachDepthAndRefusesPointsOutside) {
    TestDib the32(32, 2, 2, Rows::BottomUp);
    // The first value is the top left pixel even though the rows are stored bottom-up, and the
    // 0xFF in its top byte does not reach the colour.
    the32.SetAll({0xFF112233, 0, 0, 0x00ABCDEF});
    EXPECT_EQ(RGB(0x11, 0x22, 0x33), GetPixel(the32.dc(), 0, 0));
    EXPECT_EQ(RGB(0xAB, 0xCD, 0xEF), GetPixel(the32.dc(), 1, 1));
    EXPECT_EQ(CLR_INVALID, GetPixel(the32.dc(), -1, 0));
    EXPECT_EQ(CLR_INVALID, GetPixel(the32.dc(), 2, 0));
    EXPECT_EQ(CLR_INVALID, GetPixel(the32.dc(), 0, 2));

    TestDib the16(16, 1, 1);
    // 0x0421 sets the lowest bit of each 5-bit channel. 1 of 31 widens to 8 of 255.
    the16.SetAll({0x0421});
    EXPECT_EQ(RGB(8, 8, 8), GetPixel(the16.dc(), 0, 0));
    TestDib the24(24, 1, 1);
    the24.SetAll({0x102030});
    EXPECT_EQ(RGB(0x10, 0x20, 0x30), GetPixel(the24.dc(), 0, 0));
}

TEST(DeviceContextTest, WorldTransformsNeedTheAdvancedMode) {
    TestDib theDib(32, 4, 4);
    HDC dc = theDib.dc();
    XFORM theScale{2, 0, 0, 2, 1, 0};
    EXPECT_EQ(GM_COMPATIBLE, GetGraphicsMode(dc));
    EXPECT_FALSE(SetWorldTransform(dc, theScale));
    // The setter returns the previous mode, so 0 is free to mean refusal, as further down.
    EXPECT_EQ(GM_COMPATIBLE, SetGraphicsMode(dc, GM_ADVANCED));
    ASSERT_TRUE(SetWorldTransform(dc, theScale));
    XFORM theRead;
    ASSERT_TRUE(GetWorldTransform(dc, theRead));
    EXPECT_EQ(2.0f, theRead.eM22);
    EXPECT_EQ(1.0f, theRead.eDx);
    EXPECT_EQ(0, SetGraphicsMode(dc, GM_COMPATIBLE));  // not while transformed
    // The determinant is 1 * 4 - 2 * 2 = 0. This refusal and the next must leave theScale in
    // force, because the GetPixel check below relies on it.
    EXPECT_FALSE(SetWorldTransform(dc, XFORM{1, 2, 2, 4, 0, 0}));  // cannot be inverted
    EXPECT_FALSE(SetWorldTransform(dc, XFORM{1, 0, 0, 1, std::numeric_limits<float>::infinity(), 0}));

    theDib.Set(3, 2, 0x00010203);
    // x becomes 2 * 1 + 1 = 3 and y becomes 2 * 1 = 2.
    EXPECT_EQ(RGB(1, 2, 3), GetPixel(dc, 1, 1));  // logical (1, 1) is device (3, 2)

    // Going back to the compatible mode needs the identity transform first.
    ASSERT_TRUE(SetWorldTransform(dc, XFORM{}));
    EXPECT_EQ(GM_ADVANCED, SetGraphicsMode(dc, GM_COMPATIBLE));
    EXPECT_EQ(BLACKONWHITE, SetStretchBltMode(dc, HALFTONE));
    EXPECT_EQ(HALFTONE, GetStretchBltMode(dc));
    EXPECT_EQ(0, SetStretchBltMode(dc, 9));
}

TEST(PaletteTest, TheHalftonePaletteHoldsTheStaticColoursAndACube) {
    HPALETTE thePalette = CreateHalftonePalette(HDC());
    ASSERT_TRUE(thePalette);
    EXPECT_EQ(OBJ_PAL, GetObjectType(thePalette));
    ASSERT_EQ(256u, GetPaletteEntries(thePalette, 0, 0, nullptr));
    PALETTEENTRY e[256];
    ASSERT_EQ(256u, GetPaletteEntries(thePalette, 0, 256, e));
    EXPECT_EQ(0, e[0].peRed);
    EXPECT_EQ(255, e[255].peRed);
    EXPECT_EQ(255, e[255].peBlue);
    EXPECT_EQ(192, e[7].peGreen);
    // The cube starts at entry 10 with blue running fastest.
    EXPECT_EQ(51, e[11].peBlue);
    EXPECT_EQ(0, e[11].peRed);
    EXPECT_EQ(51, e[10 + 36].peRed);
    EXPECT_EQ(255, e[10 + 215].peGreen);
    EXPECT_EQ(12, e[226].peRed);  // the first of the grays
    // A read that runs past the end is cut short: entries 254 and 255 are left. It overwrites e[0]
    // and e[1], so the checks on those come earlier.
    EXPECT_EQ(2u, GetPaletteEntries(thePalette, 254, 10, e));
    EXPECT_EQ(0u, GetPaletteEntries(thePalette, 256, 1, e));

    HDC theDC = CreateCompatibleDC(HDC());
    HPALETTE theDefault = SelectPalette(theDC, thePalette, false);
    ASSERT_TRUE(theDefault);
    EXPECT_EQ(20u, GetPaletteEntries(theDefault, 0, 0, nullptr));
    EXPECT_EQ(256u, RealizePalette(theDC));
    EXPECT_FALSE(DeleteObject(thePalette));  // selected
    // Selecting the default palette hands back thePalette, which may then be deleted.
    EXPECT_EQ(thePalette, SelectPalette(theDC, theDefault, false));
    EXPECT_TRUE(DeleteObject(thePalette));
    // Deleting a stock object reports success but changes nothing, as the next line shows.
    EXPECT_TRUE(DeleteObject(theDefault));  // the default palette is a stock object
    EXPECT_EQ(20u, GetPaletteEntries(theDefault, 0, 0, nullptr));
    EXPECT_TRUE(DeleteDC(theDC));
    EXPECT_EQ(GDI_ERROR, RealizePalette(theDC));
}

// Threads make, fill, copy and delete their own objects at once, all reading one shared source.
TEST(DeviceContextTest, ThreadsWorkOnTheirOwnObjectsAtOnce) {
    TestDib theSource(32, 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) theSource.Set(x, y, uint32_t(y * 8 + x));
    // Threads count failures here and the main thread checks the sum after joining them.
    std::atomic<int> theFaults{0};
    std::vector<std::thread> theThreads;
    for (int t = 0; t < 6; ++t) {
        // The lambda holds references to theSource and theFaults, so the threads must be joined
        // before this function returns.
        theThreads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                TestDib theCopy(32, 4, 4);
                if (!StretchBlt(theCopy.dc(), 0, 0, 4, 4, theSource.dc(), 0, 0, 8, 8, SRCCOPY)) ++theFaults;
                // Halving 8 x 8 puts the centre of pixel (1, 2) at source (3.0, 5.0), which holds
                // 5 * 8 + 3 = 43.
                if (theCopy.Get(1, 2) != 5 * 8 + 3) ++theFaults;
            }
        });
    }
    for (auto& theThread : theThreads) theThread.join();
    EXPECT_EQ(0, theFaults.load());
}

}  // namespace
