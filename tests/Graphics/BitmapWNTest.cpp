/*
 * Runs a GDI-backed bitmap through creation, refusal, resizing, locking, blitting, wrapping of
 * outside handles and default colour tables. The tests write pixels between Lock and Unlock, call
 * an operation, then lock again and compare memory, return codes and the state of the GDI handles.
 * Misuse shows up in the fixture's event text, where a failed check appears as its expression in
 * parentheses; an empty text means nothing was reported. Shapes and refused sizes are tables of
 * cases, each run as a test of its own.
 */
#include "Graphics/BitmapWN.h"

#include "Utilities/Settings/Settings.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Win32Error.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>

namespace gdi = platform::gdi;

namespace {

class BitmapWNTest : public EventFileFixture {
protected:
    // The added parentheses make the search match a whole expression: "(mHDC) && (mHBM)" is looked
    // for as "((mHDC) && (mHBM))". A match anywhere in the text counts, so this tells neither how
    // often nor when the check failed.
    bool Reported(const char* inExpression) const {
        return Events().find(std::string("(").append(inExpression).append(")")) != std::string::npos;
    }
};

// rowBytes counts bytes and may be negative, so the row is found by byte arithmetic before the
// cast, and only then indexed in whole pixels. Valid for 32-bit pixels and only while the lock is
// held.
uint32_t& Pixel32(const LockedPixels& inPixels, int32_t inX, int32_t inY) {
    return reinterpret_cast<uint32_t*>(inPixels.base + inY * inPixels.rowBytes)[inX];
}

struct ShapeCase {
    const char* what;
    int32_t depth, width, height;
    int32_t infoDepth;  // what GetInfo answers
    uint32_t format;
    // Distance from one row to the next, padding included.
    ptrdiff_t rowBytes;
    int32_t pixelSize;
    // The expected answer of GetMasks; false where a pixel is a table index or a gray level, and
    // then the masks are 0 and the shifts -1.
    bool masks;
    uint32_t red, green, blue, alpha;
    // Position of each mask's lowest bit, in the order red, green, blue, alpha: 0x7C00 starts at
    // bit 10. A channel without a mask has -1.
    int32_t shifts[4];
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShapeCase; without it a failing case is printed as raw bytes.
void PrintTo(const ShapeCase& inCase, std::ostream* outStream) { *outStream << inCase.what; }

class BitmapWNShapeTest : public BitmapWNTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(BitmapWNShapeTest, DescribesItsPixels) {
    const ShapeCase& c = GetParam();
    BitmapWN theBM;
    ASSERT_EQ(0, theBM.Create(c.depth, c.width, c.height));
    int32_t theDepth, theWidth, theHeight;
    // GetInfo hands the height back twice, as its result and through the last argument.
    EXPECT_EQ(c.height, theBM.GetInfo(theDepth, theWidth, theHeight));
    EXPECT_EQ(c.infoDepth, theDepth);
    EXPECT_EQ(c.width, theWidth);
    EXPECT_EQ(c.format, theBM.GetPixelFormat());

    LockedPixels thePixels;
    ASSERT_TRUE(theBM.Lock(thePixels));
    EXPECT_EQ(c.rowBytes, thePixels.rowBytes);
    EXPECT_EQ(c.height, thePixels.rows);
    // A bitmap made by Create is expected to lock with its depth code as pixel type; the attached
    // one further down is expected to give kPixelFormatBGRA.
    EXPECT_EQ(uint32_t(c.depth), thePixels.pixelType);
    EXPECT_EQ(c.pixelSize, thePixels.pixelSize);
    // Covers the padding as well as the pixels: 12 bytes by 2 rows is 24 bytes for the first case.
    for (ptrdiff_t i = 0; i < thePixels.rowBytes * c.height; ++i) ASSERT_EQ(0, thePixels.base[i]);
    theBM.Unlock();

    int32_t theShifts[4];
    uint32_t theMasks[4];
    EXPECT_EQ(c.masks, theBM.GetMasks(theShifts, theMasks));
    EXPECT_EQ((std::vector<uint32_t>{c.red, c.green, c.blue, c.alpha}),
              (std::vector<uint32_t>(theMasks, theMasks + 4)));
    EXPECT_EQ((std::vector<int32_t>(c.shifts, c.shifts + 4)), (std::vector<int32_t>(theShifts, theShifts + 4)));
    // 24-bit pixels have no pixel-format code of their own: asking for one is reported.
    EXPECT_EQ(c.depth == 24, Reported("FALSE"));
}

// The widths make the rounding of rows to 4 bytes visible: 3 pixels of 24 bits are 9 bytes, padded
// to 12; 3 of 16 bits are 6, padded to 8; 33 single bits need 5 bytes, padded to 8, where 32 would
// fit in 4.
INSTANTIATE_TEST_SUITE_P(
    Depths, BitmapWNShapeTest,
    ::testing::Values(
        ShapeCase{"32 bits", 32, 3, 2, 32, kPixelFormatBGRA, 12, 32, true, 0xFF0000, 0xFF00, 0xFF, 0xFF000000,
                  {16, 8, 0, 24}},
        ShapeCase{"24 bits", 24, 3, 2, 24, kPixelFormatUnknown, 12, 24, true, 0xFF0000, 0xFF00, 0xFF, 0,
                  {16, 8, 0, -1}},
        ShapeCase{"16 bits", 16, 3, 2, 16, kPixelFormatL555, 8, 16, true, 0x7C00, 0x3E0, 0x1F, 0, {10, 5, 0, -1}},
        ShapeCase{"gray keeps its code", kGrayDepth, 5, 2, kGrayDepth, 8, 8, 8, false, 0, 0, 0, 0, {-1, -1, -1, -1}},
        ShapeCase{"1 bit, 33 wide: 8 row bytes", 1, 33, 2, 1, 1, 8, 1, false, 0, 0, 0, 0, {-1, -1, -1, -1}}));

struct RefusalCase {
    const char* what;
    int32_t depth, width, height;
    int32_t error;
};

void PrintTo(const RefusalCase& inCase, std::ostream* outStream) { *outStream << inCase.what; }

class BitmapWNRefusalTest : public BitmapWNTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(BitmapWNRefusalTest, MakesNothing) {
    const RefusalCase& c = GetParam();
    ASSERT_EQ(0, WritePrefLong("MaxSize", 40000));  // 1.6e9 pixels: only the cases' own limits apply
    BitmapWN theBM;
    EXPECT_EQ(c.error, theBM.Create(c.depth, c.width, c.height));
    // Both handles must be null after a refusal, since Create insists on holding neither and a
    // leftover would block a second try on the same object.
    EXPECT_FALSE(theBM.GetHDC());
    EXPECT_FALSE(theBM.GetHBITMAP());
}

// Bad shapes give ERROR_INVALID_PARAMETER, unlike too many pixels, which gives
// ERROR_NOT_ENOUGH_MEMORY. The side-limit cases keep the other side at 1 so that the pixel count
// stays as low as it can.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BitmapWNRefusalTest,
    ::testing::Values(RefusalCase{"width 0", 32, 0, 10, ERROR_INVALID_PARAMETER},
                      RefusalCase{"negative height", 32, 10, -1, ERROR_INVALID_PARAMETER},
                      RefusalCase{"width above the side limit", 32, kMaxBitmapSide + 1, 1, ERROR_INVALID_PARAMETER},
                      RefusalCase{"height above the side limit", 8, 1, kMaxBitmapSide + 1, ERROR_INVALID_PARAMETER},
                      RefusalCase{"a depth GDI has no DIB for", 2, 4, 4, ERROR_INVALID_PARAMETER},
                      RefusalCase{"an unknown depth code", 12, 4, 4, ERROR_INVALID_PARAMETER}));

TEST_F(BitmapWNTest, RefusesMorePixelsThanMaxSizeSquared) {
    // The limit becomes 10 * 10 = 100 pixels: 11 x 10 is 110 and refused, 20 x 5 is exactly 100
    // and allowed, 20 x 6 is 120 and refused.
    ASSERT_EQ(0, WritePrefLong("MaxSize", 10));
    BitmapWN theBM;
    EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, theBM.Create(32, 11, 10));
    EXPECT_EQ(0, theBM.Create(32, 20, 5));  // the limit counts pixels, not sides
    EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, theBM.Resize(32, 20, 6));
    EXPECT_EQ(0, CheckBitmapSize(100, 1));
}

TEST_F(BitmapWNTest, CreatingTwiceKeepsWhatIsHeld) {
    BitmapWN theBM;
    ASSERT_EQ(0, theBM.Create(32, 2, 2));
    gdi::HBITMAP theFirst = theBM.GetHBITMAP();
    // The second call asks for another size, so an unchanged handle below shows that the first
    // bitmap was not replaced.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, theBM.Create(32, 4, 4));
    EXPECT_TRUE(Reported("(!mHDC) && (!mHBM)"));
    EXPECT_EQ(theFirst, theBM.GetHBITMAP());
}

TEST_F(BitmapWNTest, FreeReleasesEverythingItMade) {
    BitmapWN theBM;
    ASSERT_EQ(0, theBM.Create(32, 2, 2));
    // The handles are copied now because the getters return null after Free, and GetObjectType
    // needs the old values to show that the objects are gone.
    gdi::HDC theDC = theBM.GetHDC();
    gdi::HBITMAP theDIB = theBM.GetHBITMAP();
    // Any nonzero value will do; it lets the check below see that Free resets the settings too.
    theBM.mSettings.dither = 1;
    EXPECT_EQ(0, theBM.Free());
    EXPECT_EQ(0u, gdi::GetObjectType(theDC));
    EXPECT_EQ(0u, gdi::GetObjectType(theDIB));
    EXPECT_FALSE(theBM.GetHDC());
    EXPECT_EQ(0u, theBM.mSettings.dither);
    int32_t d, w, h;
    EXPECT_EQ(0, theBM.GetInfo(d, w, h));
    LockedPixels thePixels;
    EXPECT_FALSE(theBM.Lock(thePixels));
    EXPECT_EQ(kPixelFormatUnknown, theBM.GetPixelFormat());
}

TEST_F(BitmapWNTest, FreeWithThisThreadsLockReportsIt) {
    BitmapWN theBM;
    ASSERT_EQ(0, theBM.Create(32, 2, 2));
    LockedPixels thePixels;
    ASSERT_TRUE(theBM.Lock(thePixels));
    theBM.Free();  // this thread's own lock cannot be given back while it waits: no wait
    EXPECT_TRUE(Reported("mLocks == 0"));
    // Free reports the open lock but still releases the context, so thePixels.base must not be
    // used from here on.
    EXPECT_FALSE(theBM.GetHDC());
}

TEST_F(BitmapWNTest, FreeWaitsForAnotherThreadsLock) {
    BitmapWN theBM;
    ASSERT_EQ(0, theBM.Create(32, 2, 2));
    LockedPixels thePixels;
    std::thread theOther([&] {
        ASSERT_TRUE(theBM.Lock(thePixels));
        // Long enough that Free on the main thread normally starts while this lock is still held.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        theBM.Unlock();
    });
    while (thePixels.base == nullptr) std::this_thread::yield();
    theBM.Free();
    theOther.join();
    EXPECT_FALSE(Reported("mLocks == 0"));
}

TEST_F(BitmapWNTest, UnlockingTooOftenIsReported) {
    BitmapWN theBM;
    ASSERT_EQ(0, theBM.Create(32, 1, 1));
    theBM.Unlock();
    EXPECT_TRUE(Reported("mLocks >= 0"));
}

TEST_F(BitmapWNTest, ResizeKeepsTheCommonPartInPlace) {
    BitmapWN theBM;
    ASSERT_EQ(0, theBM.Create(32, 3, 2));
    LockedPixels thePixels;
    ASSERT_TRUE(theBM.Lock(thePixels));
    // Every pixel gets its own nonzero value, (2, 1) for instance 0xA0000013, so a shifted row or
    // column cannot pass. The top byte shows that alpha is carried over as well.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) Pixel32(thePixels, x, y) = 0xA0000000u | uint32_t(y * 16 + x + 1);
    theBM.Unlock();

    ASSERT_EQ(0, theBM.Resize(32, 4, 3));
    int32_t d, w, h;
    EXPECT_EQ(3, theBM.GetInfo(d, w, h));
    EXPECT_EQ(4, w);
    // Locked afresh because Resize may have moved the pixels; the base and row length from before
    // no longer apply.
    ASSERT_TRUE(theBM.Lock(thePixels));
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            // Column 3 and row 2 are new and must be 0.
            uint32_t theExpected = x < 3 && y < 2 ? 0xA0000000u | uint32_t(y * 16 + x + 1) : 0;
            EXPECT_EQ(theExpected, Pixel32(thePixels, x, y)) << x << "," << y;
        }
    theBM.Unlock();

    ASSERT_EQ(0, theBM.Resize(32, 2, 1));  // shrinking keeps the top-left corner
    ASSERT_TRUE(theBM.Lock(thePixels));
    EXPECT_EQ(0xA0000001u, Pixel32(thePixels, 0, 0));
    EXPECT_EQ(0xA0000002u, Pixel32(thePixels, 1, 0));
    theBM.Unlock();
    EXPECT_EQ("", Events());
}

TEST_F(BitmapWNTest, ResizeToTheSameShapeChangesNothing) {
    BitmapWN theBM;
    ASSERT_EQ(0, theBM.Create(32, 2, 2));
    gdi::HBITMAP theDIB = theBM.GetHBITMAP();
    EXPECT_EQ(0, theBM.Resize(32, 2, 2));
    // Asking for the shape already held succeeds but is reported, and the handle below shows that
    // no new DIB was made.
    EXPECT_TRUE(Reported("FALSE"));
    EXPECT_EQ(theDIB, theBM.GetHBITMAP());
}

TEST_F(BitmapWNTest, ResizeToAnotherDepthConvertsThePixels) {
    BitmapWN theBM;
    ASSERT_EQ(0, theBM.Create(32, 2, 1));
    LockedPixels thePixels;
    ASSERT_TRUE(theBM.Lock(thePixels));
    Pixel32(thePixels, 0, 0) = 0xFF123456;
    Pixel32(thePixels, 1, 0) = 0xFFFFFFFF;
    theBM.Unlock();
    ASSERT_EQ(0, theBM.Resize(24, 2, 1));
    ASSERT_TRUE(theBM.Lock(thePixels));
    EXPECT_EQ(24, thePixels.pixelSize);
    // 0xFF123456 becomes the bytes 56 34 12: blue first, alpha dropped. Two pixels fill 6 bytes;
    // the rest of the row is padding and is not compared.
    EXPECT_EQ(0, std::memcmp(thePixels.base, "\x56\x34\x12\xFF\xFF\xFF", 6));
    theBM.Unlock();
}

TEST_F(BitmapWNTest, ResizeWithoutPixelsIsReported) {
    BitmapWN theBM;
    EXPECT_EQ(ERROR_INVALID_HANDLE, theBM.Resize(32, 2, 2));
    EXPECT_TRUE(Reported("(mHDC) && (mHBM)"));
}

TEST_F(BitmapWNTest, BlitFromCopiesOrStretches) {
    BitmapWN theSource, theDest;
    ASSERT_EQ(0, theSource.Create(32, 2, 2));
    ASSERT_EQ(0, theDest.Create(32, 4, 4));
    LockedPixels thePixels;
    ASSERT_TRUE(theSource.Lock(thePixels));
    Pixel32(thePixels, 0, 0) = 1, Pixel32(thePixels, 1, 0) = 2, Pixel32(thePixels, 0, 1) = 3,
                          Pixel32(thePixels, 1, 1) = 4;
    theSource.Unlock();

    // The source rectangle comes first, the destination second, both with right and bottom
    // exclusive: source pixel (1, 1), value 4, lands at (0, 0).
    ASSERT_EQ(0, theDest.BlitFrom(theSource.GetHDC(), {1, 1, 2, 2}, {0, 0, 1, 1}));
    // Width goes from 2 to 4 while height stays 2, so each pixel is doubled across only: 1 2
    // becomes 1 1 2 2.
    ASSERT_EQ(0, theDest.BlitFrom(theSource.GetHDC(), {0, 0, 2, 2}, {0, 2, 4, 4}));  // twice as large
    ASSERT_TRUE(theDest.Lock(thePixels));
    std::vector<uint32_t> theAll;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) theAll.push_back(Pixel32(thePixels, x, y));
    theDest.Unlock();
    // Comparing all 16 pixels also proves that nothing outside the two destination rectangles was
    // touched.
    EXPECT_EQ((std::vector<uint32_t>{4, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4}), theAll);
}

TEST_F(BitmapWNTest, BlitFromTransformedRestoresTheContext) {
    BitmapWN theSource, theDest;
    ASSERT_EQ(0, theSource.Create(32, 2, 1));
    ASSERT_EQ(0, theDest.Create(32, 4, 2));
    LockedPixels thePixels;
    ASSERT_TRUE(theSource.Lock(thePixels));
    Pixel32(thePixels, 0, 0) = 7, Pixel32(thePixels, 1, 0) = 9;
    theSource.Unlock();
    // The matrix is the identity with a shift of 2 right and 1 down, so source pixel (0, 0) lands
    // at (2, 1).
    ASSERT_EQ(0, theDest.BlitFromTransformed(theSource.GetHDC(), {0, 0, 2, 1}, gdi::XFORM{1, 0, 0, 1, 2, 1}));
    ASSERT_TRUE(theDest.Lock(thePixels));
    EXPECT_EQ(7u, Pixel32(thePixels, 2, 1));
    EXPECT_EQ(9u, Pixel32(thePixels, 3, 1));
    EXPECT_EQ(0u, Pixel32(thePixels, 0, 0));
    theDest.Unlock();
    // GDI takes a world transform only in advanced graphics mode, so the blit has both a mode and
    // a transform to put back; a leftover of either would displace later drawing.
    EXPECT_EQ(gdi::GM_COMPATIBLE, gdi::GetGraphicsMode(theDest.GetHDC()));
    gdi::XFORM theForm;
    ASSERT_TRUE(gdi::GetWorldTransform(theDest.GetHDC(), theForm));
    EXPECT_EQ(0.0f, theForm.eDx);

    // A transform GDI refuses is answered with its error and leaves the context as it was.
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              theDest.BlitFromTransformed(theSource.GetHDC(), {0, 0, 2, 1}, gdi::XFORM{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(gdi::GM_COMPATIBLE, gdi::GetGraphicsMode(theDest.GetHDC()));
}

// A DIB made outside the back end, selected into its own context.
struct OutsideDib {
    gdi::HBITMAP bitmap;
    gdi::HDC dc;
    // Not set by the constructor: a test that selects the bitmap stores here what SelectObject
    // displaced, to select it back before deleting.
    gdi::HGDIOBJ stock;
    uint8_t* bits = nullptr;

    // A negative height makes a top-down DIB, a positive one bottom-up; either way a row is 2 * 4
    // = 8 bytes. The constructor selects nothing and there is no destructor, so each test decides
    // who frees the two handles.
    explicit OutsideDib(int32_t inHeight) {
        gdi::BITMAPINFO theInfo{};
        theInfo.bmiHeader.biWidth = 2;
        theInfo.bmiHeader.biHeight = inHeight;
        theInfo.bmiHeader.biBitCount = 32;
        void* theBits = nullptr;
        bitmap = gdi::CreateDIBSection(theInfo, &theBits);
        bits = static_cast<uint8_t*>(theBits);
        dc = gdi::CreateCompatibleDC(gdi::HDC());
    }
};

TEST_F(BitmapWNTest, AttachDCWrapsWithoutOwning) {
    OutsideDib theDib(-3);
    theDib.stock = gdi::SelectObject(theDib.dc, theDib.bitmap);
    {
        BitmapWN theBM;
        theBM.AttachDC(theDib.dc);
        EXPECT_EQ(theDib.dc, theBM.GetHDC());
        EXPECT_EQ(theDib.bitmap, theBM.GetHBITMAP());
        EXPECT_EQ(kPixelFormatBGRA, theBM.GetPixelFormat());
        int32_t d, w, h;
        EXPECT_EQ(3, theBM.GetInfo(d, w, h));
        EXPECT_EQ(32, d);
        EXPECT_EQ(0, theBM.Resize(32, 8, 8));  // a wrapped context is never replaced
        // Still 3 rows although Resize answered 0, so the return value alone does not tell a
        // caller that the size changed.
        EXPECT_EQ(3, theBM.GetInfo(d, w, h));
    }
    EXPECT_EQ(gdi::OBJ_MEMDC, gdi::GetObjectType(theDib.dc));
    // SelectObject returns what was selected before, which proves the DIB was still in place after
    // the wrapper's end. It also has to come before DeleteObject, since GDI does not delete a
    // bitmap that is selected into a context.
    EXPECT_EQ(gdi::HGDIOBJ(theDib.bitmap), gdi::SelectObject(theDib.dc, theDib.stock));
    gdi::DeleteDC(theDib.dc);
    gdi::DeleteObject(theDib.bitmap);
    EXPECT_EQ("", Events());
}

TEST_F(BitmapWNTest, AttachHBITMAPTakesTheBitmapOverAndLocksBottomUpRowsTopFirst) {
    OutsideDib theDib(3);  // bottom-up: the top row is the last in memory
    // AttachHBITMAP provides a context of its own, so the one made here is not needed.
    gdi::DeleteDC(theDib.dc);
    {
        BitmapWN theBM;
        theBM.AttachHBITMAP(theDib.bitmap);
        ASSERT_EQ(theDib.bitmap, theBM.GetHBITMAP());
        LockedPixels thePixels;
        ASSERT_TRUE(theBM.Lock(thePixels));
        // With 3 rows of 8 bytes the top row starts at offset 16, and the step of -8 leads down to
        // row 2 at offset 0. Callers can use base + y * rowBytes for either orientation.
        EXPECT_EQ(theDib.bits + 2 * 8, thePixels.base);
        EXPECT_EQ(-8, thePixels.rowBytes);
        EXPECT_EQ(kPixelFormatBGRA, thePixels.pixelType);
        theBM.Unlock();
    }
    // The wrapper took ownership and deleted the bitmap at the end of its scope, which is why the
    // test does not delete it.
    EXPECT_EQ(0u, gdi::GetObjectType(theDib.bitmap));
}

TEST_F(BitmapWNTest, ABitmapWithoutPixelMemoryCannotBeLocked) {
    BitmapWN theBM;
    // CreateBitmap makes a device-dependent bitmap, which has no memory to point at: it still gets
    // a context for drawing, but Lock must answer false.
    theBM.AttachHBITMAP(gdi::CreateBitmap(4, 4, 1, 32, nullptr));
    ASSERT_TRUE(theBM.GetHDC());
    LockedPixels thePixels;
    EXPECT_FALSE(theBM.Lock(thePixels));
}

TEST_F(BitmapWNTest, AttachHBITMAPOfNothingIsReported) {
    BitmapWN theBM;
    theBM.AttachHBITMAP(gdi::HBITMAP());
    EXPECT_TRUE(Reported("inHBITMAP"));
    EXPECT_FALSE(theBM.GetHDC());
}

// The default colour table of each depth of 8 bits or fewer, as (red, green, blue) triples.
std::vector<std::array<int, 3>> DefaultTable(int32_t inDepth) {
    BitmapWN theBM;
    EXPECT_EQ(0, theBM.Create(inDepth, 2, 2));
    gdi::RGBQUAD theEntries[256];
    // Asks for the maximum of 256 but gets the number of entries the table really has, so the size
    // of the result is itself something to test.
    uint32_t theCount = gdi::GetDIBColorTable(theBM.GetHDC(), 0, 256, theEntries);
    std::vector<std::array<int, 3>> theTable;
    for (uint32_t i = 0; i < theCount; ++i)
        theTable.push_back({theEntries[i].rgbRed, theEntries[i].rgbGreen, theEntries[i].rgbBlue});
    return theTable;
}

TEST_F(BitmapWNTest, GrayGetsARampOf256Levels) {
    std::vector<std::array<int, 3>> theTable = DefaultTable(kGrayDepth);
    ASSERT_EQ(256u, theTable.size());
    // Entry i is gray level i, so a stored byte is shown at its own brightness.
    for (int i = 0; i < 256; ++i) EXPECT_EQ((std::array<int, 3>{i, i, i}), theTable[size_t(i)]) << i;
}

TEST_F(BitmapWNTest, OneBitGetsBlackAndWhite) {
    EXPECT_EQ((std::vector<std::array<int, 3>>{{0, 0, 0}, {255, 255, 255}}), DefaultTable(1));
}

TEST_F(BitmapWNTest, FourBitsGetTheTwoLevelCubeAndBlackAfterIt) {
    // A uniform cube for 16 colours has 2 levels: 8 entries, red slowest, white first.
    std::vector<std::array<int, 3>> theWanted = {{255, 255, 255}, {255, 255, 0}, {255, 0, 255}, {255, 0, 0},
                                                 {0, 255, 255},   {0, 255, 0},   {0, 0, 255},   {0, 0, 0}};
    // The cube fills 2 * 2 * 2 = 8 of the 16 entries; the other 8 stay black.
    theWanted.resize(16, {0, 0, 0});
    EXPECT_EQ(theWanted, DefaultTable(4));
}

TEST_F(BitmapWNTest, EightBitsGetTheSixLevelCube) {
    std::vector<std::array<int, 3>> theTable = DefaultTable(8);
    ASSERT_EQ(256u, theTable.size());
    const int theLevels[6] = {255, 204, 153, 102, 51, 0};
    // The cube has 6 * 6 * 6 = 216 entries with blue changing fastest: i = 43 gives 43 / 36 = 1,
    // 43 / 6 % 6 = 1 and 43 % 6 = 1, so (204, 204, 204).
    for (int i = 0; i < 216; ++i)
        ASSERT_EQ((std::array<int, 3>{theLevels[i / 36], theLevels[i / 6 % 6], theLevels[i % 6]}),
                  theTable[size_t(i)]) << i;
    for (int i = 216; i < 256; ++i) EXPECT_EQ((std::array<int, 3>{0, 0, 0}), theTable[size_t(i)]) << i;
}

TEST_F(BitmapWNTest, SetColorTableReportsEntriesNotSet) {
    BitmapWN theBM;
    ASSERT_EQ(0, theBM.Create(1, 8, 1));
    // RGBQUAD stores blue, green, red, reserved, so the red of the second entry is 6.
    gdi::RGBQUAD theEntries[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
    theBM.SetColorTable(theEntries, 2);
    EXPECT_EQ("", Events());
    gdi::RGBQUAD theRead[2];
    ASSERT_EQ(2u, gdi::GetDIBColorTable(theBM.GetHDC(), 0, 2, theRead));
    EXPECT_EQ(6, theRead[1].rgbRed);
    // Only 2 of the 3 entries can be set, and the shortfall is seen in the events alone.
    theBM.SetColorTable(theEntries, 3);  // a 1-bit table holds 2
    EXPECT_TRUE(Reported("theNum == inNum"));
}

}  // namespace
