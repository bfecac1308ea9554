/*
 * Checks a holder that is built from one GDI handle, a bitmap or a device context, and asked for
 * the other kind. For a bitmap it makes a memory context on demand; for a context it reports the
 * bitmap selected there. Release undoes what the holder changed, so the tests compare GDI state
 * before and after it. Each test puts the stock bitmap back before the Dib is destroyed, because a
 * selected bitmap can't be deleted.
 */
#include "Graphics/GDIHandle.h"

#include "platform/gdi/Gdi.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

namespace gdi = platform::gdi;

namespace {

// A 32-bit 2 x 1 DIB, its pixels and a memory context it may be selected into.
struct Dib {
    gdi::HBITMAP bitmap;
    uint32_t* pixels = nullptr;

    // The negative height makes the DIB top-down. It has one row of two 32-bit pixels, so
    // pixels[0] is the pixel at (0, 0).
    Dib() {
        gdi::BITMAPINFO theInfo{};
        theInfo.bmiHeader.biWidth = 2;
        theInfo.bmiHeader.biHeight = -1;
        theInfo.bmiHeader.biBitCount = 32;
        void* theBits = nullptr;
        bitmap = gdi::CreateDIBSection(theInfo, &theBits);
        pixels = static_cast<uint32_t*>(theBits);
    }
    // Deletion fails while a context still has the bitmap selected, so this also checks that the
    // test deselected it. A holder declared after the Dib is destroyed first and lets go in time.
    ~Dib() { EXPECT_TRUE(gdi::DeleteObject(bitmap)); }
};

// The pixel at (0, 0) as the context reads it.
gdi::COLORREF PixelOf(gdi::HDC inDC) { return gdi::GetPixel(inDC, 0, 0); }

class GDIHandleTest : public EventFileFixture {};

TEST_F(GDIHandleTest, ABitmapGetsAContextOfItsOwnUntilRelease) {
    Dib theDib;
    // In memory the pixel is 0x00RRGGBB, while a COLORREF keeps red in its low byte; hence the
    // comparison with RGB(0x10, 0x20, 0x30) below.
    theDib.pixels[0] = 0x00102030;
    GDIHandle theHolder(theDib.bitmap);
    EXPECT_EQ(gdi::OBJ_BITMAP, theHolder.GetType());
    EXPECT_EQ(theDib.bitmap, theHolder.GetHBM());
    gdi::HDC theDC = theHolder.GetHDC();
    ASSERT_TRUE(theDC);
    EXPECT_EQ(theDC, theHolder.GetHDC());
    EXPECT_EQ(gdi::RGB(0x10, 0x20, 0x30), PixelOf(theDC));
    EXPECT_FALSE(gdi::DeleteObject(theDib.bitmap));  // selected into the holder's context
    theHolder.Release();
    EXPECT_EQ(0u, gdi::GetObjectType(theDC));
    EXPECT_EQ(theDib.bitmap, theHolder.GetHBM());  // the handle stays held
}

TEST_F(GDIHandleTest, AContextKeepsItsBitmapSelected) {
    Dib theDib;
    gdi::HDC theDC = gdi::CreateCompatibleDC(gdi::HDC());
    gdi::HGDIOBJ theStock = gdi::SelectObject(theDC, theDib.bitmap);
    {
        GDIHandle theHolder(theDC);
        EXPECT_EQ(gdi::OBJ_MEMDC, theHolder.GetType());
        EXPECT_EQ(theDC, theHolder.GetHDC());
        EXPECT_EQ(theDib.bitmap, theHolder.GetHBM());
        // SelectObject returns the object it replaces, so selecting the same bitmap again names
        // the current one and changes nothing.
        EXPECT_EQ(gdi::HGDIOBJ(theDib.bitmap), gdi::SelectObject(theDC, theDib.bitmap));  // still selected
    }
    EXPECT_EQ(gdi::OBJ_MEMDC, gdi::GetObjectType(theDC));  // the holder never deletes a context it was given
    gdi::SelectObject(theDC, theStock);
    gdi::DeleteDC(theDC);
    EXPECT_EQ("", Events());
}

TEST_F(GDIHandleTest, CheckedTakesTheBitmapOutUntilRelease) {
    Dib theDib;
    gdi::HDC theDC = gdi::CreateCompatibleDC(gdi::HDC());
    gdi::HGDIOBJ theStock = gdi::SelectObject(theDC, theDib.bitmap);
    GDIHandle theHolder(theDC);
    EXPECT_EQ(theDib.bitmap, theHolder.GetHBMChecked());
    EXPECT_NE(std::string::npos, Events().find("(FALSE)"));
    // Out of the context: another context may take it meanwhile.
    gdi::HDC theOther = gdi::CreateCompatibleDC(gdi::HDC());
    // A bitmap can be in only one context at a time, so success here proves it has left theDC.
    gdi::HGDIOBJ theOtherStock = gdi::SelectObject(theOther, theDib.bitmap);
    EXPECT_TRUE(theOtherStock);
    gdi::SelectObject(theOther, theOtherStock);
    gdi::DeleteDC(theOther);
    theHolder.Release();
    EXPECT_EQ(gdi::HGDIOBJ(theDib.bitmap), gdi::SelectObject(theDC, theStock));  // back in place
    gdi::DeleteDC(theDC);
}

TEST_F(GDIHandleTest, ABitmapSelectedElsewhereGetsNoContext) {
    Dib theDib;
    gdi::HDC theDC = gdi::CreateCompatibleDC(gdi::HDC());
    gdi::HGDIOBJ theStock = gdi::SelectObject(theDC, theDib.bitmap);
    GDIHandle theHolder(theDib.bitmap);
    // The holder needs a context of its own for the bitmap, but theDC has it selected.
    EXPECT_FALSE(theHolder.GetHDC());
    EXPECT_NE(std::string::npos, Events().find("(mOldHBM)"));
    gdi::SelectObject(theDC, theStock);
    gdi::DeleteDC(theDC);
}

TEST_F(GDIHandleTest, AHandleOfAnotherKindGivesNothing) {
    gdi::HPALETTE thePalette = gdi::CreateHalftonePalette(gdi::HDC());
    GDIHandle theHolder(thePalette);
    EXPECT_EQ(0u, theHolder.GetType());
    EXPECT_FALSE(theHolder.GetHBM());
    EXPECT_FALSE(theHolder.GetHDC());
    gdi::DeleteObject(thePalette);
}

}  // namespace
