/*
 * Checks how a Bitmap gets, changes and gives up its pixels, and what its operations on whole
 * pictures do to colour and alpha. The sides in mWidth and mHeight are a request until Focus makes
 * pixels to match, and SetSize works out the sides, records them and focuses in one call. Most
 * tests therefore size a bitmap first, put known words into its memory under a lock, run one
 * operation and read the words back. Failures show in two ways, as a returned error code or as an
 * entry in the event log that the fixture provides, and some tests look at the log because the
 * returned code stays 0.
 */
#include "Graphics/Bitmap.h"

#include "Graphics/QuickTimeAvailability.h"
#include "Utilities/Geometry/AffineMatrix.h"
#include "Utilities/Settings/Settings.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Win32Error.h"
#include "tests/Graphics/BitmapTestSupport.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

namespace gdi = platform::gdi;
using bmtest::BGRA;
using bmtest::PixelAt;

namespace {

// Fixture for these tests and base of the parameterised ones; it adds a search of the event log
// and direct access to 32-bit pixels.
class BitmapTest : public EventFileFixture {
protected:
    // The log holds a failed condition in brackets. Searching for the brackets too keeps a short
    // expression such as FALSE from matching inside a longer word or condition.
    bool Reported(const char* inExpression) const {
        return Events().find(std::string("(").append(inExpression).append(")")) != std::string::npos;
    }

    // Sets the 32-bit pixel at (x, y) in memory order (bytes B, G, R, A).
    static void SetPixel(Bitmap& inBitmap, int32_t inX, int32_t inY, uint32_t inValue) {
        LockedPixels thePixels;
        ASSERT_TRUE(inBitmap.Lock(thePixels));
        // The word is copied as it lies in memory, lowest byte first, so 0xAARRGGBB gives the
        // bytes B, G, R, A. The factor 4 holds for 32-bit pixels alone, and x and y are not
        // checked.
        std::memcpy(thePixels.base + inY * thePixels.rowBytes + 4 * inX, &inValue, 4);
        inBitmap.Unlock();
    }
};

TEST_F(BitmapTest, HasNoPixelsUntilASizeIsFocused) {
    Bitmap theBM;
    EXPECT_EQ(32, theBM.mDepth);
    // Focusing with both sides 0 is a success that makes nothing.
    EXPECT_EQ(0, theBM.Focus());
    EXPECT_FALSE(theBM.GetHDC());
    EXPECT_EQ(0u, theBM.GetByteSize());
    theBM.mWidth = 3;
    theBM.mHeight = 2;
    EXPECT_FALSE(theBM.GetHDC());  // recorded only
    EXPECT_EQ(0, theBM.Focus());
    EXPECT_TRUE(theBM.GetHDC());
    EXPECT_EQ((IntRect{0, 0, 3, 2}), theBM.GetBounds());
    // 3 pixels of 4 bytes in each of 2 rows.
    EXPECT_EQ(24u, theBM.GetByteSize());
}

TEST_F(BitmapTest, TakesAndGivesBackOneQuickTimeReference) {
    // The test compares with the count it finds, so references held elsewhere do not disturb it.
    int32_t theBefore = QuickTimeReferenceCount();
    {
        Bitmap theBM;
        EXPECT_EQ(theBefore + 1, QuickTimeReferenceCount());
    }
    EXPECT_EQ(theBefore, QuickTimeReferenceCount());
}

// The recorded sides are put into the bitmap beforehand, where 0 means not recorded; width and
// height are the source's size handed to ComputeSize.
struct ComputeCase {
    const char* what;
    int32_t recordedWidth, recordedHeight;
    int32_t width, height;
    IntSize size;
};

void PrintTo(const ComputeCase& inCase, std::ostream* outStream) { *outStream << inCase.what; }

class ComputeSizeTest : public BitmapTest, public ::testing::WithParamInterface<ComputeCase> {};

TEST_P(ComputeSizeTest, KeepsWhatIsRecorded) {
    const ComputeCase& c = GetParam();
    Bitmap theBM;
    theBM.mWidth = c.recordedWidth;
    theBM.mHeight = c.recordedHeight;
    EXPECT_EQ(c.size, theBM.ComputeSize(c.width, c.height, nullptr));
}

// A recorded side wins, and a missing one follows the source's proportions: 300 recorded for a 600
// x 400 source gives 400 * 300 / 600 = 200, and height 3 for 5 x 2 gives 7.5, rounded to 8. A
// source side of 0 gives no ratio, so the recorded side serves for both. In the last case the
// product is 4 * 10^18, which fits 64 bits but not the 32-bit result.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComputeSizeTest,
    ::testing::Values(ComputeCase{"nothing recorded", 0, 0, 600, 400, {600, 400}},
                      ComputeCase{"both recorded", 50, 60, 600, 400, {50, 60}},
                      ComputeCase{"width recorded", 300, 0, 600, 400, {300, 200}},
                      ComputeCase{"height recorded, rounded half up", 0, 3, 5, 2, {8, 3}},
                      ComputeCase{"height recorded, source height 0", 0, 7, 5, 0, {7, 7}},
                      ComputeCase{"width recorded, source width 0", 9, 0, 0, 5, {9, 9}},
                      ComputeCase{"sides below 1 become 1", 0, 0, 0, -4, {1, 1}},
                      ComputeCase{"a huge ratio is clamped, not wrapped", 0, 2000000000, 2000000000, 1,
                                  {INT32_MAX, 2000000000}}));

TEST_F(BitmapTest, ComputeSizeMapsTheSourceThroughTheMatrix) {
    Bitmap theBM;
    AffineMatrix theMatrix;
    // A quarter turn about the origin moves the picture to one side of it, so the size has to come
    // from the extent of the turned box: 60 x 40 becomes 40 x 60.
    theMatrix.RotateAbout(90, 0, 0);
    EXPECT_EQ((IntSize{40, 60}), theBM.ComputeSize(60, 40, &theMatrix));
}

TEST_F(BitmapTest, SetSizeRecordsAndFocuses) {
    Bitmap theBM;
    // A width recorded before SetSize outranks the one passed in, and the height shrinks with it
    // from 400 to 200.
    theBM.mWidth = 300;
    EXPECT_EQ(0, theBM.SetSize(600, 400, 32, nullptr));
    EXPECT_EQ((IntRect{0, 0, 300, 200}), theBM.GetBounds());
    // Pixels exist: nothing changes.
    EXPECT_EQ(0, theBM.SetSize(10, 10, 8, nullptr));
    // Once pixels exist SetSize returns 0 and ignores both size and depth. To resize, change
    // mWidth or mHeight and call Focus, as the growing tests do.
    EXPECT_EQ((IntRect{0, 0, 300, 200}), theBM.GetBounds());
    EXPECT_EQ(32, theBM.mDepth);
}

TEST_F(BitmapTest, SetSizeKeepsTheDepthWhenNegative) {
    Bitmap theBM;
    theBM.mDepth = 24;
    EXPECT_EQ(0, theBM.SetSize(4, 4, -1, nullptr));
    LockedPixels thePixels;
    ASSERT_TRUE(theBM.Lock(thePixels));
    // Read from the locked pixels, not from mDepth, so it proves that the pixels were really made
    // at the recorded depth.
    EXPECT_EQ(24, thePixels.pixelSize);
    theBM.Unlock();
}

TEST_F(BitmapTest, SetSizeReportsANonPositiveSize) {
    Bitmap theBM;
    // The bad size is reported in the event log only, and the returned code is still 0.
    EXPECT_EQ(0, theBM.SetSize(0, 5, 32, nullptr));
    EXPECT_TRUE(Reported("(inWidth > 0) && (inHeight > 0)"));
}

// A value of the MaxSize preference, a size it is tried with, and the error that must come back.
struct LimitCase {
    const char* what;
    int32_t maxSize;
    int32_t width, height;
    int32_t error;
};

void PrintTo(const LimitCase& inCase, std::ostream* outStream) { *outStream << inCase.what; }

class BitmapLimitTest : public BitmapTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(BitmapLimitTest, RefusesWithAnErrorAndMakesNoPixels) {
    const LimitCase& c = GetParam();
    // The preference has to be in place before the SetSize that is measured against it.
    ASSERT_EQ(0, WritePrefLong("MaxSize", c.maxSize));
    Bitmap theBM;
    EXPECT_EQ(c.error, theBM.SetSize(c.width, c.height, 32, nullptr));
    EXPECT_FALSE(theBM.GetHDC());
}

// MaxSize limits the area, not the single side: 101 * 100 = 10100 exceeds 100 * 100, and 2001 *
// 2000 exceeds 4000000. The side limit of 32000 is separate and has its own error: 32001 x 1 has a
// tiny area and is still refused. 65536 * 65536 is 2^32, which would wrap to 0 in 32 bits and pass
// for a small area.
INSTANTIATE_TEST_SUITE_P(
    Limits, BitmapLimitTest,
    ::testing::Values(LimitCase{"above MaxSize squared", 100, 101, 100, ERROR_NOT_ENOUGH_MEMORY},
                      LimitCase{"default MaxSize 2000: 2001 x 2000", 2000, 2001, 2000, ERROR_NOT_ENOUGH_MEMORY},
                      LimitCase{"a side above 32000", 100000, 32001, 1, ERROR_INVALID_PARAMETER},
                      LimitCase{"a product beyond 32 bits", 100000, 65536, 65536, ERROR_INVALID_PARAMETER},
                      LimitCase{"MaxSize 0 allows nothing", 0, 1, 1, ERROR_NOT_ENOUGH_MEMORY}));

TEST_F(BitmapTest, ARefusedGrowthKeepsThePixelsAndTheirSize) {
    ASSERT_EQ(0, WritePrefLong("MaxSize", 10));
    Bitmap theBM;
    // 10 * 10 equals MaxSize squared, and a size right at the limit is allowed.
    ASSERT_EQ(0, theBM.SetSize(10, 10, 32, nullptr));
    SetPixel(theBM, 9, 9, 0x01020304);
    theBM.mWidth = 11;
    EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, theBM.Focus());
    // After the refusal mWidth is put back from 11 to 10, so the recorded size still describes the
    // pixels that exist. The pixel keeps its alpha as well, which a growth that succeeds would
    // reset.
    EXPECT_EQ(10, theBM.mWidth);
    EXPECT_EQ(0x01020304u, PixelAt(theBM, 9, 9));
}

TEST_F(BitmapTest, NewPixelsTakeTheBackgroundAndNoAlpha) {
    Bitmap theBM;
    ColorRec theColor;
    theColor.SetRGB(10, 20, 30);
    theBM.SetBackground(theColor);
    ASSERT_EQ(0, theBM.SetSize(2, 2, 32, nullptr));
    // BGRA takes its arguments as red, green, blue, alpha; the name gives the order of the bytes
    // in memory.
    EXPECT_EQ(BGRA(10, 20, 30, 0), PixelAt(theBM, 1, 1));

    Bitmap theOpaque;
    theOpaque.mOpaqueNewAreas = true;
    ASSERT_EQ(0, theOpaque.SetSize(2, 2, 32, nullptr));
    EXPECT_EQ(BGRA(255, 255, 255, 255), PixelAt(theOpaque, 0, 0));  // white by default
}

TEST_F(BitmapTest, GrowingPaintsTheNewAreasAndClearsAlpha) {
    Bitmap theBM;
    ASSERT_EQ(0, theBM.SetSize(10, 10, 32, nullptr));
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) SetPixel(theBM, x, y, BGRA(uint8_t(x), uint8_t(y), 7, 200));
    ColorRec theColor;
    theColor.SetRGB(0x11, 0x22, 0x33);
    // Changed after the first pixels exist, so this colour may appear in the added areas but not
    // in the old 10 x 10.
    theBM.SetBackground(theColor);
    theBM.mWidth = theBM.mHeight = 20;
    ASSERT_EQ(0, theBM.Focus());
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            // The old pixels keep their colours at the top left, but their alpha drops from 200 to
            // 0 to match the new areas.
            uint32_t theWanted = x < 10 && y < 10 ? BGRA(uint8_t(x), uint8_t(y), 7, 0) : BGRA(0x11, 0x22, 0x33, 0);
            ASSERT_EQ(theWanted, PixelAt(theBM, x, y)) << x << "," << y;
        }
}

TEST_F(BitmapTest, GrowingOneSideOnlyPaintsThatSide) {
    Bitmap theBM;
    // With this flag alpha is set to 255 rather than 0, in the old pixels as in the new: alpha 4
    // below becomes 255.
    theBM.mOpaqueNewAreas = true;
    ASSERT_EQ(0, theBM.SetSize(2, 2, 32, nullptr));
    SetPixel(theBM, 1, 1, BGRA(1, 2, 3, 4));
    ColorRec theColor;
    theColor.SetRGB(9, 9, 9);
    theBM.SetBackground(theColor);
    theBM.mHeight = 3;
    ASSERT_EQ(0, theBM.Focus());
    EXPECT_EQ(BGRA(1, 2, 3, 255), PixelAt(theBM, 1, 1));
    EXPECT_EQ(BGRA(9, 9, 9, 255), PixelAt(theBM, 0, 2));
    EXPECT_EQ(BGRA(9, 9, 9, 255), PixelAt(theBM, 1, 2));
}

TEST_F(BitmapTest, FocusWithAZeroSideFreesThePixels) {
    Bitmap theBM;
    ASSERT_EQ(0, theBM.SetSize(4, 4, 32, nullptr));
    // A single zero side is enough to give up the pixels, and doing so counts as success.
    theBM.mHeight = 0;
    EXPECT_EQ(0, theBM.Focus());
    EXPECT_FALSE(theBM.GetHDC());
}

TEST_F(BitmapTest, FreeForgetsSizeAndDepth) {
    Bitmap theBM;
    ASSERT_EQ(0, theBM.SetSize(4, 4, 24, nullptr));
    // Moves the mode away from 0 so that its return to 0 after Free can be seen.
    theBM.Settings().mode = 256;
    EXPECT_EQ(0, theBM.Free());
    EXPECT_EQ(0, theBM.mWidth);
    EXPECT_EQ(0, theBM.mHeight);
    // The depth goes back to 32, the value a new bitmap starts with, not to the 24 it had.
    EXPECT_EQ(32, theBM.mDepth);
    EXPECT_EQ(0, theBM.Settings().mode);
    EXPECT_FALSE(theBM.GetHDC());
}

TEST_F(BitmapTest, ClearPaintsEverythingAsNew) {
    Bitmap theBM;
    ASSERT_EQ(0, theBM.SetSize(2, 1, 32, nullptr));
    SetPixel(theBM, 0, 0, BGRA(1, 2, 3, 4));
    ColorRec theColor;
    theColor.SetRGB(5, 6, 7);
    theBM.SetBackground(theColor);
    // Clear repaints existing pixels with the current background and resets their alpha, here from
    // 4 to 0, as if they had just been made.
    EXPECT_EQ(0, theBM.Clear());
    EXPECT_EQ(BGRA(5, 6, 7, 0), PixelAt(theBM, 0, 0));
}

TEST_F(BitmapTest, AGrayBitmapKeepsItsDepthCodeThroughResizes) {
    Bitmap theBM;
    ASSERT_EQ(0, theBM.SetSize(4, 4, kGrayDepth, nullptr));
    // One byte a pixel, 4 * 4. kGrayDepth is a code that marks gray pixels rather than a count of
    // bits, so it has to survive the rebuilding in Focus, in mDepth as well as in pixelType.
    EXPECT_EQ(16u, theBM.GetByteSize());
    theBM.mWidth = 8;
    ASSERT_EQ(0, theBM.Focus());
    EXPECT_EQ(kGrayDepth, theBM.mDepth);
    LockedPixels thePixels;
    ASSERT_TRUE(theBM.Lock(thePixels));
    EXPECT_EQ(uint32_t(kGrayDepth), thePixels.pixelType);
    theBM.Unlock();
    EXPECT_FALSE(Reported("FALSE"));
}

TEST_F(BitmapTest, MasksDescribeTheNativeLayout) {
    Bitmap theBM;
    ASSERT_EQ(0, theBM.SetSize(1, 1, 32, nullptr));
    // GetMasks points these at arrays of four entries in the order red, green, blue, alpha. Each
    // mask is 0xFF moved left by the shift of the same index.
    const uint32_t* theMasks;
    const int32_t* theShifts;
    EXPECT_EQ(1, theBM.GetMasks(theMasks, theShifts));
    EXPECT_EQ((std::vector<uint32_t>{0xFF0000, 0xFF00, 0xFF, 0xFF000000}),
              std::vector<uint32_t>(theMasks, theMasks + 4));
    EXPECT_EQ((std::vector<int32_t>{16, 8, 0, 24}), std::vector<int32_t>(theShifts, theShifts + 4));
}

// Before and after are whole words, so a change to a colour channel would show as well as a wrong
// alpha.
struct AlphaCase {
    const char* what;
    ChannelOrder order;
    uint32_t before;  // the pixel in memory, as a little-endian word
    int32_t alpha;
    uint32_t after;
};

void PrintTo(const AlphaCase& inCase, std::ostream* outStream) { *outStream << inCase.what; }

class FillAlphaTest : public BitmapTest, public ::testing::WithParamInterface<AlphaCase> {};

TEST_P(FillAlphaTest, SetsTheAlphaOfEveryPixel) {
    const AlphaCase& c = GetParam();
    Bitmap theBM;
    ASSERT_EQ(0, theBM.SetSize(2, 1, 32, nullptr));
    // The pixels must be set before SetChannelOrder, because SetPixel writes words as they are and
    // BGRA builds them in the native order.
    SetPixel(theBM, 0, 0, BGRA(0x11, 0x22, 0x33, 0x44));
    SetPixel(theBM, 1, 0, BGRA(0x11, 0x22, 0x33, 0x44));
    theBM.SetChannelOrder(c.order);
    // Makes sure that the reordering itself worked, so that a failure further down can be put on
    // FillAlpha.
    ASSERT_EQ(c.before, PixelAt(theBM, 0, 0));
    theBM.FillAlpha(c.alpha);
    EXPECT_EQ(c.after, PixelAt(theBM, 0, 0));
    EXPECT_EQ(c.after, PixelAt(theBM, 1, 0));
}

// The first byte in memory is the lowest of the word. A, R, G, B is stored as 44 11 22 33 and
// reads as 0x33221144, with alpha in the low byte; in the other two orders alpha is the fourth
// byte and so the top of the word.
INSTANTIATE_TEST_SUITE_P(
    Orders, FillAlphaTest,
    ::testing::Values(AlphaCase{"native: the alpha byte", ChannelOrder::Native, 0x44112233, 0x80, 0x80112233},
                      AlphaCase{"R, G, B, A: the fourth byte", ChannelOrder::RGBA, 0x44332211, 0x80, 0x80332211},
                      AlphaCase{"R, G, B, A: alpha 0 too", ChannelOrder::RGBA, 0x44332211, 0, 0x00332211},
                      AlphaCase{"A, R, G, B: the first byte", ChannelOrder::ARGB, 0x33221144, 0x80, 0x33221180}));

TEST_F(BitmapTest, FillAlphaLeavesOtherDepthsAlone) {
    Bitmap theBM;
    ASSERT_EQ(0, theBM.SetSize(2, 1, 24, nullptr));
    theBM.FillAlpha(255);
    LockedPixels thePixels;
    ASSERT_TRUE(theBM.Lock(thePixels));
    // Two 24-bit pixels take 6 bytes, and the row is filled up to 8. memcmp looks at the zero
    // bytes of the padding too.
    EXPECT_EQ(0, std::memcmp(thePixels.base, "\xFF\xFF\xFF\xFF\xFF\xFF\0\0", 8));  // white, padding untouched
    theBM.Unlock();
}

TEST_F(BitmapTest, InvertKeepsAlpha) {
    Bitmap theBM;
    ASSERT_EQ(0, theBM.SetSize(2, 1, 32, nullptr));
    SetPixel(theBM, 0, 0, BGRA(0x00, 0x80, 0xFF, 0xFF));
    SetPixel(theBM, 1, 0, BGRA(0x12, 0x34, 0x56, 0x00));
    EXPECT_EQ(0, theBM.Invert());
    // A channel v becomes 255 - v: 0x80 turns into 0x7F, while alpha 0xFF stays.
    EXPECT_EQ(BGRA(0xFF, 0x7F, 0x00, 0xFF), PixelAt(theBM, 0, 0));
    EXPECT_EQ(BGRA(0xED, 0xCB, 0xA9, 0x00), PixelAt(theBM, 1, 0));

    theBM.SetChannelOrder(ChannelOrder::ARGB);  // alpha in the first byte
    // The second inversion undoes the first, even though alpha now lies in another byte. Had
    // Invert kept the fourth byte here, blue would have been spared and alpha changed.
    EXPECT_EQ(0, theBM.Invert());
    theBM.RestoreChannelOrder();
    EXPECT_EQ(BGRA(0x00, 0x80, 0xFF, 0xFF), PixelAt(theBM, 0, 0));
}

TEST_F(BitmapTest, InvertOfOtherDepths) {
    Bitmap the24;
    ASSERT_EQ(0, the24.SetSize(1, 1, 24, nullptr));
    EXPECT_EQ(0, the24.Invert());  // white becomes black
    ColorRec theColor;
    the24.GetPixel({0, 0}, theColor);
    EXPECT_EQ(0, theColor.red);
    EXPECT_EQ(0, theColor.blue);

    Bitmap the8;
    ASSERT_EQ(0, the8.SetSize(1, 1, 8, nullptr));
    gdi::RGBQUAD theTable[2] = {{0x10, 0x20, 0x30, 0}, {0, 0, 0, 0}};
    the8.SetColorTable(theTable, 2);
    // At 8 bits the colour table is inverted: blue 0x10 becomes 0xEF.
    EXPECT_EQ(0, the8.Invert());
    // GetColorTable returns all 256 entries although two were set, so the array needs room for the
    // full table.
    gdi::RGBQUAD theRead[256];
    ASSERT_EQ(256, the8.GetColorTable(theRead));
    EXPECT_EQ(0xEF, theRead[0].rgbBlue);
    EXPECT_EQ(0xDF, theRead[0].rgbGreen);
    EXPECT_EQ(0xCF, theRead[0].rgbRed);
    EXPECT_EQ(0xFF, theRead[1].rgbRed);
}

TEST_F(BitmapTest, GetPixelReadsChannelsOrGivesTheBackground) {
    Bitmap theBM;
    ASSERT_EQ(0, theBM.SetSize(3, 2, 32, nullptr));
    SetPixel(theBM, 2, 1, BGRA(0x12, 0x34, 0x56, 0x78));
    ColorRec theColor;
    theBM.GetPixel({2, 1}, theColor);
    // A byte goes into the high half of a 16-bit channel and the low half stays 0, so 0x12 reads
    // as 0x1200.
    EXPECT_EQ((ColorRec{0x1200, 0x3400, 0x5600, 0x7800, 0}), theColor);
    ColorRec theBackground;
    theBackground.SetRGBA(1, 2, 3, 4);
    theBM.SetBackground(theBackground);
    // One step beyond each edge. The background comes back whole, with its own alpha.
    for (IntPoint p : {IntPoint{-1, 0}, IntPoint{3, 0}, IntPoint{0, 2}, IntPoint{0, -1}}) {
        theBM.GetPixel(p, theColor);
        EXPECT_EQ(theBackground, theColor) << p.x << "," << p.y;
    }
}

TEST_F(BitmapTest, GetPixelOfAnotherDepthIsOpaque) {
    Bitmap theBM;
    ASSERT_EQ(0, theBM.SetSize(1, 1, 16, nullptr));
    ColorRec theColor;
    theBM.GetPixel({0, 0}, theColor);
    // These pixels hold no alpha, so it is given as 0xFFFF, while the colours keep a low byte of
    // 0.
    EXPECT_EQ((ColorRec{0xFF00, 0xFF00, 0xFF00, 0xFFFF, 0}), theColor);
}

TEST_F(BitmapTest, ChannelOrdersRewriteEveryPixelAndComeBack) {
    Bitmap theBM;
    ASSERT_EQ(0, theBM.SetSize(4, 2, 32, nullptr));
    // The last pixel of the last row, so a conversion that ended early would miss it.
    SetPixel(theBM, 3, 1, BGRA(0x11, 0x22, 0x33, 0x44));
    theBM.SetChannelOrder(ChannelOrder::RGBA);
    EXPECT_EQ(0x44332211u, PixelAt(theBM, 3, 1));
    theBM.SetChannelOrder(ChannelOrder::ARGB);  // straight from one outside order to the other
    EXPECT_EQ(0x33221144u, PixelAt(theBM, 3, 1));
    EXPECT_EQ(ChannelOrder::ARGB, theBM.GetChannelOrder());
    theBM.RestoreChannelOrder();
    EXPECT_EQ(BGRA(0x11, 0x22, 0x33, 0x44), PixelAt(theBM, 3, 1));
    EXPECT_EQ(ChannelOrder::Native, theBM.GetChannelOrder());
    // No condition was reported along the way.
    EXPECT_EQ("", Events());
}

TEST_F(BitmapTest, ChannelOrderNeeds32BitPixels) {
    Bitmap theBM;
    ASSERT_EQ(0, theBM.SetSize(4, 1, 24, nullptr));
    theBM.SetChannelOrder(ChannelOrder::RGBA);
    EXPECT_TRUE(Reported("thePixSize == 32"));
    // The refused call leaves the order at Native, so a later restore has nothing to undo.
    EXPECT_EQ(ChannelOrder::Native, theBM.GetChannelOrder());
    Bitmap theEmpty;
    theEmpty.SetChannelOrder(ChannelOrder::RGBA);
    EXPECT_TRUE(Reported("theLock"));
}

TEST_F(BitmapTest, CopiesFromADeviceContext) {
    Bitmap theSource, theBM;
    ASSERT_EQ(0, theSource.SetSize(2, 2, 32, nullptr));
    SetPixel(theSource, 1, 0, BGRA(1, 2, 3, 4));
    ASSERT_EQ(0, theBM.SetSize(2, 2, 32, nullptr));
    EXPECT_EQ(0, theBM.CopyFromDC(theSource.GetHDC()));
    EXPECT_EQ(BGRA(1, 2, 3, 4), PixelAt(theBM, 1, 0));
    // The first rectangle is the single source pixel (1, 0), stretched over the whole 2 x 2 bitmap
    // by the second.
    EXPECT_EQ(0, theBM.CopyFromDCRect(theSource.GetHDC(), {1, 0, 2, 1}, {0, 0, 2, 2}));
    EXPECT_EQ(BGRA(1, 2, 3, 4), PixelAt(theBM, 0, 1));
    gdi::XFORM theShift{1, 0, 0, 1, 0, 1};
    ASSERT_EQ(0, theBM.CopyFromDCTransformed(theSource.GetHDC(), {0, 0, 2, 2}, &theShift));
    EXPECT_EQ(BGRA(1, 2, 3, 4), PixelAt(theBM, 1, 1));
}

TEST_F(BitmapTest, AttachTakesTheSizeOfWhatItWraps) {
    Bitmap theOwner;
    ASSERT_EQ(0, theOwner.SetSize(5, 3, 32, nullptr));
    {
        Bitmap theBM;
        // The wrapper takes size, depth and bitmap handle from the context but only borrows them,
        // so its end at the closing brace leaves the owner's context alive.
        theBM.AttachDC(theOwner.GetHDC());
        EXPECT_EQ(5, theBM.mWidth);
        EXPECT_EQ(3, theBM.mHeight);
        EXPECT_EQ(32, theBM.mDepth);
        EXPECT_EQ(theOwner.GetHBITMAP(), theBM.GetVanillaHBITMAP());
    }
    EXPECT_EQ(gdi::OBJ_MEMDC, gdi::GetObjectType(theOwner.GetHDC()));  // never freed by the wrapper

    Bitmap theBM;
    theBM.AttachDC(gdi::HDC(theOwner.GetHBITMAP().value));  // a bitmap is no context: nothing happens
    EXPECT_EQ(0, theBM.mWidth);

    gdi::BITMAPINFO theInfo{};
    theInfo.bmiHeader.biWidth = 7;
    theInfo.bmiHeader.biHeight = -2;
    theInfo.bmiHeader.biBitCount = 24;
    gdi::HBITMAP theDIB = gdi::CreateDIBSection(theInfo, nullptr);
    // Unlike AttachDC, this hands over ownership: Free deletes the bitmap, and the handle must not
    // be used afterwards.
    theBM.AttachHBITMAP(theDIB);
    EXPECT_EQ(7, theBM.mWidth);
    EXPECT_EQ(24, theBM.mDepth);
    theBM.Free();
    EXPECT_EQ(0u, gdi::GetObjectType(theDIB));  // the bitmap handle belonged to it
}

}  // namespace
