// The subsampling filter: its averages, alpha and edges, pushed and pulled alike, and the rows it must
// not let past its accumulators.
#include "ScanFilters/SubsampleFilter.h"

#include "tests/ScanFilters/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace {

using namespace filtertest;
using Values = std::vector<uint32_t>;

const ClrDef kRGB(CS_DeviceRGB, 3);

// A picture of RGB planes and alpha, row by row.
struct Picture {
    int32_t width, height;
    std::vector<std::array<uint8_t, 4>> pixels;  // r, g, b, alpha
    std::array<uint8_t, 4>& At(int32_t x, int32_t y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

    Picture(int32_t inWidth, int32_t inHeight, std::array<uint8_t, 4> inPixel)
        : width(inWidth), height(inHeight), pixels(size_t(inWidth) * size_t(inHeight), inPixel) {}

    void FillRow(ScanAlClr8& ioRow, int32_t inY) {
        for (int32_t x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) ioRow.mPlane[c][x] = At(x, inY)[size_t(c)];
            ioRow.mData[x] = At(x, inY)[3];
        }
    }
};

// Pushes every row of the picture through the filter into a recording sink.
std::vector<Received> Push(Picture& inPicture, int32_t inFactor) {
    RecordingSink theSink;
    SubsampleFilter theFilter(&theSink);
    const int32_t theOutWidth = (inPicture.width + inFactor - 1) / inFactor;
    const int32_t theOutHeight = (inPicture.height + inFactor - 1) / inFactor;
    EXPECT_TRUE(theFilter.Init(kRGB, inPicture.width, inPicture.height, theOutWidth, theOutHeight, inFactor));
    for (int32_t y = 0; y < inPicture.height; ++y) {
        Row8 theRow(kRGB, inPicture.width);
        inPicture.FillRow(theRow.row, y);
        theRow.row.setcover(0, inPicture.width - 1, y);
        EXPECT_EQ(RowFlow::Continue, theFilter.PutRowClr8(&theRow.row)) << y;
    }
    return theSink.mRows8;
}

// A source the filter pulls from.
class PictureSource : public ScanFilter {
public:
    explicit PictureSource(Picture& inPicture) : mPicture(inPicture) {}
    RowFlow FillRowClr8(ScanAlClr8& ioRow) override {
        if (ioRow.mY < 0 || ioRow.mY >= mPicture.height || ioRow.mWidth < mPicture.width) return RowFlow::Stop;
        mPicture.FillRow(ioRow, ioRow.mY);
        ++mPulls;
        return RowFlow::Continue;
    }
    Picture& mPicture;
    int mPulls = 0;
};

std::vector<Received> Pull(Picture& inPicture, int32_t inFactor) {
    PictureSource theSource(inPicture);
    SubsampleFilter theFilter;
    theFilter.SetSource(&theSource);
    const int32_t theOutWidth = (inPicture.width + inFactor - 1) / inFactor;
    const int32_t theOutHeight = (inPicture.height + inFactor - 1) / inFactor;
    EXPECT_TRUE(theFilter.Init(kRGB, inPicture.width, inPicture.height, theOutWidth, theOutHeight, inFactor));
    std::vector<Received> theRows;
    for (int32_t R = 0;; ++R) {
        Row8 theRow(kRGB, theOutWidth);
        theRow.row.setcover(0, theOutWidth - 1, R);
        if (theFilter.FillRowClr8(theRow.row) == RowFlow::Stop) break;
        RecordingSink theRecorder;
        theRecorder.PutRowClr8(&theRow.row);
        theRows.push_back(theRecorder.mRows8.at(0));
    }
    EXPECT_EQ(theOutHeight, int32_t(theRows.size()));
    EXPECT_EQ(inPicture.height, theSource.mPulls);
    return theRows;
}

TEST(SubsampleFilterTest, AnOpaquePictureOfOneColourKeepsIt) {
    // The rounded kernel weights of a factor add up to 65536 (2, 4), 65532 (8) or 65540 (16), so a fully
    // opaque block comes out with alpha 128 x that / 65536.
    const struct {
        int32_t factor;
        uint32_t alpha;
    } kCases[] = {{2, 128}, {4, 128}, {8, 127}, {16, 128}};
    for (const auto& c : kCases) {
        Picture thePicture(4 * c.factor, 2 * c.factor, {200, 100, 7, 128});
        for (const std::vector<Received>& theRows : {Push(thePicture, c.factor), Pull(thePicture, c.factor)}) {
            ASSERT_EQ(2u, theRows.size()) << c.factor;
            for (const Received& r : theRows) {
                EXPECT_EQ((Values{200, 200, 200, 200}), r.planes[0]) << c.factor;
                EXPECT_EQ((Values{100, 100, 100, 100}), r.planes[1]) << c.factor;
                EXPECT_EQ((Values{7, 7, 7, 7}), r.planes[2]) << c.factor;
                EXPECT_EQ(Values(4, c.alpha), r.alpha) << c.factor;
            }
        }
    }
}

// The next stage is told the reduced picture before any row reaches it.
class BeginRecorder : public RecordingSink {
public:
    RowFlow Begin(int inWidth, int inFirstRow, int inLastRow) override {
        mBegins.push_back({inWidth, inFirstRow, inLastRow});
        return RowFlow::Continue;
    }
    std::vector<std::vector<int>> mBegins;
};

TEST(SubsampleFilterTest, BeginAnnouncesTheReducedSize) {
    BeginRecorder theSink;
    SubsampleFilter theFilter(&theSink);
    ASSERT_TRUE(theFilter.Init(kRGB, 37, 29, 10, 8, 4));
    EXPECT_EQ(RowFlow::Continue, theFilter.Begin(37, 0, 28));
    EXPECT_EQ(RowFlow::Continue, theFilter.Begin(37, 0, -1));
    EXPECT_EQ((std::vector<std::vector<int>>{{10, 0, 7}, {10, 0, -1}}), theSink.mBegins);
}

// A pulling filter takes its rows from its source and may still push to a stage after it.
TEST(SubsampleFilterTest, APullingFilterKeepsItsDownstream) {
    Picture thePicture(4, 4, {30, 60, 90, 128});
    PictureSource theSource(thePicture);
    RecordingSink theSink;
    SubsampleFilter theFilter(&theSink);
    theFilter.SetSource(&theSource);
    ASSERT_TRUE(theFilter.Init(kRGB, 4, 4, 2, 2, 2));
    Row8 theRow(kRGB, 2);
    theRow.row.setcover(0, 1, 1);
    ASSERT_EQ(RowFlow::Continue, theFilter.FillRowClr8(theRow.row));
    EXPECT_EQ(2, theSource.mPulls);
    EXPECT_EQ(theRow.row.mPlane[0][1], 30);
    EXPECT_EQ(&theSink, theFilter.GetDownstream());
    EXPECT_TRUE(theSink.mRows8.empty()) << "pulling pushes nothing";
}

// At factor 2 every cell weighs the same (16384): the average is plain, weighted by alpha.
TEST(SubsampleFilterTest, FactorTwoAveragesByAlpha) {
    Picture thePicture(4, 2, {0, 0, 0, 0});
    thePicture.At(0, 0) = {0, 10, 255, 128};
    thePicture.At(1, 0) = {100, 20, 255, 128};
    thePicture.At(0, 1) = {200, 99, 0, 0};   // transparent: no colour of its own
    thePicture.At(1, 1) = {255, 99, 0, 0};
    for (int32_t x = 2; x < 4; ++x)
        for (int32_t y = 0; y < 2; ++y) thePicture.At(x, y) = {uint8_t(60 * x), uint8_t(9 * y), 1, 128};
    const std::vector<Received> theRows = Push(thePicture, 2);
    ASSERT_EQ(1u, theRows.size());
    const Received& r = theRows[0];
    EXPECT_EQ((Values{50, 150}), r.planes[0]);
    EXPECT_EQ((Values{15, 4}), r.planes[1]);
    EXPECT_EQ((Values{255, 1}), r.planes[2]);
    EXPECT_EQ((Values{64, 128}), r.alpha);
    EXPECT_EQ(0, r.y);
    EXPECT_EQ(0, r.first);
    EXPECT_EQ(1, r.last);
}

TEST(SubsampleFilterTest, EdgesAndEmptyBlocks) {
    // Width 5 and height 5 at factor 2: three columns and three rows, the last ones from the pixels
    // they have, with lower alpha; a block with no coverage is white and transparent.
    Picture thePicture(5, 5, {40, 80, 120, 128});
    thePicture.At(0, 0) = thePicture.At(1, 0) = thePicture.At(0, 1) = thePicture.At(1, 1) = {1, 2, 3, 0};
    for (const std::vector<Received>& theRows : {Push(thePicture, 2), Pull(thePicture, 2)}) {
        ASSERT_EQ(3u, theRows.size());
        EXPECT_EQ(3, theRows[0].width);
        EXPECT_EQ((Values{255, 40, 40}), theRows[0].planes[0]);
        EXPECT_EQ((Values{0, 128, 64}), theRows[0].alpha);
        EXPECT_EQ((Values{64, 64, 32}), theRows[2].alpha) << "the partial last row";
        EXPECT_EQ((Values{120, 120, 120}), theRows[2].planes[2]);
        EXPECT_EQ(2, theRows[2].y);
    }
}

TEST(SubsampleFilterTest, PushAndPullAgree) {
    std::mt19937 theRandom(7);
    for (int32_t theFactor : {2, 4, 8, 16}) {
        Picture thePicture(37, 29, {0, 0, 0, 0});
        for (auto& p : thePicture.pixels) {
            const uint32_t v = theRandom();
            p = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t((v >> 24) % 129)};
        }
        const std::vector<Received> thePushed = Push(thePicture, theFactor), thePulled = Pull(thePicture, theFactor);
        ASSERT_EQ(thePushed.size(), thePulled.size());
        for (size_t i = 0; i < thePushed.size(); ++i) {
            EXPECT_EQ(thePushed[i].planes, thePulled[i].planes) << theFactor << " row " << i;
            EXPECT_EQ(thePushed[i].alpha, thePulled[i].alpha) << theFactor << " row " << i;
        }
    }
}

// A row wider than the picture adds nothing beyond the declared width (the accumulators end there).
TEST(SubsampleFilterTest, ColumnsBeyondTheDeclaredWidthAreIgnored) {
    Picture thePicture(64, 4, {10, 20, 30, 128});
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 8; x < 64; ++x) thePicture.At(x, y) = {250, 250, 250, 128};
    RecordingSink theSink;
    SubsampleFilter theFilter(&theSink);
    ASSERT_TRUE(theFilter.Init(kRGB, 8, 4, 2, 1, 4));
    for (int32_t y = 0; y < 4; ++y) {
        Row8 theRow(kRGB, 64);  // wider than declared
        thePicture.FillRow(theRow.row, y);
        theRow.row.setcover(0, 63, y);
        ASSERT_EQ(RowFlow::Continue, theFilter.PutRowClr8(&theRow.row));
    }
    ASSERT_EQ(1u, theSink.mRows8.size());
    EXPECT_EQ(2, theSink.mRows8[0].width);
    EXPECT_EQ((Values{10, 10}), theSink.mRows8[0].planes[0]);
}

// Alpha outside 0..128 from a faulty decoder makes sums beyond 32 bits; they still average right.
TEST(SubsampleFilterTest, LargeSumsDoNotOverflow) {
    Picture thePicture(16, 16, {255, 255, 255, 255});
    const std::vector<Received> theRows = Push(thePicture, 16);
    ASSERT_EQ(1u, theRows.size());
    EXPECT_EQ((Values{255}), theRows[0].planes[0]);
    EXPECT_EQ((Values{255}), theRows[0].planes[2]);
}

TEST(SubsampleFilterTest, UnsoundSetUpsAreRefused) {
    RecordingSink theSink;
    SubsampleFilter theFilter(&theSink);
    EXPECT_FALSE(theFilter.Init(kRGB, 10, 10, 5, 5, 0));
    EXPECT_FALSE(theFilter.Init(kRGB, 10, 10, 5, 5, 17));
    EXPECT_FALSE(theFilter.Init(kRGB, 10, 10, 4, 5, 2)) << "an output narrower than the input needs";
    EXPECT_FALSE(theFilter.Init(kRGB, -1, 10, 5, 5, 2));
    Row8 theRow(kRGB, 10);
    EXPECT_EQ(RowFlow::Stop, theFilter.PutRowClr8(&theRow.row)) << "not set up";
    ASSERT_TRUE(theFilter.Init(kRGB, 10, 10, 5, 5, 2));
    theRow.row.setcover(0, 9, -3);
    EXPECT_EQ(RowFlow::Continue, theFilter.PutRowClr8(&theRow.row)) << "a negative row is ignored";
    EXPECT_TRUE(theSink.mRows8.empty());
    ScanAlClr8 theNarrow(kRGB, 4);
    theNarrow.setcover(0, 3, 0);
    EXPECT_EQ(RowFlow::Stop, theFilter.FillRowClr8(theNarrow)) << "a pulled row narrower than the output";
}

}  // namespace
