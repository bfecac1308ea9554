// DrawCodec: the reduction it chooses, the display orientation, and decoding once into a bitmap.
#include "ImportExport/DrawCodec.h"
#include "ImportExport/ImageDecoder.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Settings/Settings.h"
#include "pssrc/pixel/ScanAl.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

namespace {

// A picture of a given size whose pixel (x, y) is (x, y, 7); optionally reduces itself by up to 8.
class GradientDecoder : public ImageDecoder {
public:
    GradientDecoder(int32_t inWidth, int32_t inHeight, bool inReduces)
        : ImageDecoder(nullptr, nullptr, 16, InfoOnly::No), mFullWidth(inWidth), mFullHeight(inHeight), mReduces(inReduces) {
        mChannels = 3;
    }
    DecodeStatus OpenFile(const char*) override { return DecodeStatus::Ok; }
    DecodeStatus OpenData(const char*, int32_t, const char*) override { return DecodeStatus::Ok; }
    DecodeStatus Load(int32_t) override {
        ++mLoads;
        mRect = mCropRect = {0, 0, mFullWidth, mFullHeight};
        return DecodeStatus::Ok;
    }
    int SetReduction(int32_t inFactor) override {
        if (!mReduces) return 0;
        mReduction = std::min(inFactor, 8);
        mRect = mCropRect = {0, 0, (mFullWidth + mReduction - 1) / mReduction, (mFullHeight + mReduction - 1) / mReduction};
        return 1;
    }
    int32_t GetReduction() override { return mReduction; }
    RowFlow FillRowClr8(ScanAlClr8& ioRow) override {
        ++mRowsFilled;
        for (int x = ioRow.mFirst; x <= ioRow.mLast; ++x) {
            ioRow.mPlane[0][x] = uint8_t(x), ioRow.mPlane[1][x] = uint8_t(ioRow.mY), ioRow.mPlane[2][x] = 7;
            ioRow.mData[x] = 128;
        }
        return RowFlow::Continue;
    }
    int32_t mFullWidth, mFullHeight;
    bool mReduces;
    int32_t mReduction = 1;
    int mLoads = 0;
    int mRowsFilled = 0;
};

struct ReductionCase {
    const char* what;
    int32_t width, height, targetWidth, targetHeight;
    bool decoderReduces;
    int32_t factor, total, reducedWidth, reducedHeight;
};

void PrintTo(const ReductionCase& inCase, std::ostream* outStream) { *outStream << inCase.what; }

class DrawCodecReductionTest : public EventFileFixture, public testing::WithParamInterface<ReductionCase> {};

TEST_P(DrawCodecReductionTest, StaysAboveTheTarget) {
    const ReductionCase& c = GetParam();
    GradientDecoder theDecoder(c.width, c.height, c.decoderReduces);
    DrawCodec theCodec(&theDecoder, nullptr, nullptr);
    EXPECT_EQ(c.total > 1, theCodec.SetTargetSize(c.targetWidth, c.targetHeight));
    EXPECT_EQ(c.factor, theCodec.GetFactor());
    EXPECT_EQ(c.total, theCodec.GetTotalReduction());
    EXPECT_EQ(c.reducedWidth, theCodec.GetReducedWidth());
    EXPECT_EQ(c.reducedHeight, theCodec.GetReducedHeight());
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawCodecReductionTest, testing::Values(
    ReductionCase{"4000 x 3000 to 500 x 500 stops at 4", 4000, 3000, 500, 500, false, 4, 4, 1000, 750},
    ReductionCase{"a target larger than the picture", 300, 200, 1000, 1000, false, 1, 1, 300, 200},
    ReductionCase{"a remainder is taken upwards", 1001, 1001, 100, 100, false, 8, 8, 126, 126},
    ReductionCase{"a decoder that reduces leaves no factor of our own", 4000, 3000, 500, 500, true, 1, 4, 1000, 750},
    ReductionCase{"beyond the decoder's 8 the rest is subsampled", 16000, 16000, 500, 500, true, 2, 16, 1000, 1000}));

TEST(DrawCodecTest, AutorotateSwapsTheAxes) {
    GradientDecoder theDecoder(40, 10, false);
    theDecoder.mRotation = 90;
    Params theParams;
    DrawCodec theCodec(&theDecoder, nullptr, &theParams);
    EXPECT_EQ(10, theCodec.GetWidth());
    EXPECT_EQ(40, theCodec.GetHeight());
    EXPECT_EQ((IntRect{0, 0, 10, 40}), theCodec.GetRect());

    theParams.mAutoRotate = 0;
    GradientDecoder theUpright(40, 10, false);
    theUpright.mRotation = 90;
    DrawCodec theUnturned(&theUpright, nullptr, &theParams);
    EXPECT_EQ(40, theUnturned.GetWidth());
}

class DrawCodecDecodeTest : public EventFileFixture {};

TEST_F(DrawCodecDecodeTest, DecodesOnceThroughTheSubsampler) {
    GradientDecoder theDecoder(64, 32, false);
    DrawCodec theCodec(&theDecoder, nullptr, nullptr);
    EXPECT_TRUE(theCodec.SetTargetSize(10, 10));
    EXPECT_EQ(2, theCodec.GetFactor());  // 16 x 8 would fall below the target's height
    ASSERT_TRUE(theCodec.DecodeToBitmap());
    EXPECT_TRUE(theCodec.DecodeToBitmap());
    EXPECT_EQ(32, theDecoder.mRowsFilled);
    EXPECT_EQ(1, theDecoder.mLoads);
    Bitmap* theBitmap = theCodec.GetBitmap();
    ASSERT_TRUE(theBitmap);
    EXPECT_EQ((IntRect{0, 0, 32, 16}), theBitmap->GetBounds());
}

TEST_F(DrawCodecDecodeTest, AnUnsizableBitmapIsReported) {
    ASSERT_EQ(0, WritePrefLong("MaxSize", 10));
    GradientDecoder theDecoder(64, 32, false);
    ErrorList theErrors;
    DrawCodec theCodec(&theDecoder, &theErrors, nullptr);
    EXPECT_FALSE(theCodec.DecodeToBitmap());
    EXPECT_NE(nullptr, strstr(theErrors.GetText(), "Unable to create bitmap"));
}

}  // namespace
