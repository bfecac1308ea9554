/*
 * Checks how a picture's size in HIMETRIC becomes a centred rectangle in twips, and how pixels
 * convert to and from those units.
 */
#include "settings/PictureFit.h"

#include <gtest/gtest.h>

namespace {

TEST(PictureFitTest, PicturesAreSizedInTwipsShrunkIntoTheFrameAndCentred) {
    struct Case {
        const char* what;
        int64_t width, height, frameWidth, frameHeight;
        TwipsRect expected;
    } const kCases[] = {
        {"fits: HIMETRIC x 567 / 1000, centred", 2000, 1000, 7200, 5000, {3033, 2216, 1134, 567}},
        {"wider than the frame: scaled to its width", 20000, 10000, 7200, 5000, {0, 700, 7200, 3600}},
        {"taller than the frame: scaled to its height", 1000, 20000, 7200, 5000, {3475, 0, 250, 5000}},
        {"both: width first, then height", 40000, 30000, 7200, 4000, {933, 0, 5333, 4000}},
    };
    for (const Case& c : kCases) {
        const TwipsRect theRect = FitPicture(c.width, c.height, c.frameWidth, c.frameHeight);
        EXPECT_EQ(c.expected.left, theRect.left) << c.what;
        EXPECT_EQ(c.expected.top, theRect.top) << c.what;
        EXPECT_EQ(c.expected.width, theRect.width) << c.what;
        EXPECT_EQ(c.expected.height, theRect.height) << c.what;
    }
    EXPECT_EQ(2540, PixelsToHimetric(96));  // an inch
    // 150 x 2540 / 96 is 3968.75, so this conversion rounds and does not cut off.
    EXPECT_EQ(3969, PixelsToHimetric(150));
    EXPECT_EQ(150, TwipsToPixels(2250));
}

}  // namespace
