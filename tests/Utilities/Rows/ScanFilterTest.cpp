/*
 * Checks how rows and flow answers move along a chain of stages in both directions. On the push
 * side a source calls Begin with the width and the first and last row, then offers one row after
 * another; a middle stage passes these to its downstream, and a Stop from the far end comes back
 * to end the source's loop. On the pull side FillRowClr8 goes to the stage given to SetSource.
 * Stages refer to each other by pointer, so the tests keep a whole chain alive on the stack.
 */
#include "Utilities/Rows/ScanFilter.h"
#include "pssrc/pixel/ScanAl.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A sink that records what reaches it and stops at a chosen row.
class RecordingSink : public ScanFilter {
public:
    // The default -1 matches no row that BlankSource sends, since its rows count from 0, so such a
    // sink takes the whole picture.
    explicit RecordingSink(int inStopAtRow = -1) : mStopAtRow(inStopAtRow) {}
    RowFlow Begin(int inWidth, int inFirstRow, int inLastRow) override {
        mBegins.push_back({inWidth, inFirstRow, inLastRow});
        return RowFlow::Continue;
    }
    // The row is recorded before the answer is made, so the stop row itself ends up in mRows.
    RowFlow PutRowClr8(ScanAlClr8* inRow) override {
        mRows.push_back(inRow->mY);
        return ContinueIf(inRow->mY != mStopAtRow);
    }
    std::vector<std::vector<int>> mBegins;
    std::vector<int> mRows;

private:
    int mStopAtRow;
};

// A source of a blank picture that follows the push protocol.
class BlankSource : public ScanFilter {
public:
    BlankSource(int inWidth, int inHeight) : mWidth(inWidth), mHeight(inHeight) {}
    RowFlow drawdownstream() override {
        ScanAlClr8 theRow(ClrDef(), mWidth);
        Begin(mWidth, 0, mHeight - 1);
        for (int y = 0; y < mHeight; ++y) {
            // One row object serves the whole picture and is reset for each y, so a sink must take
            // what it needs during the call.
            theRow.init(y, 0, mWidth - 1);
            if (PutRowClr8(&theRow) == RowFlow::Stop) return RowFlow::Stop;
        }
        return RowFlow::Continue;
    }

private:
    int mWidth, mHeight;
};

TEST(ScanFilterTest, RowsTravelThroughMiddleStagesToTheSink) {
    RecordingSink theSink;
    ScanFilter thePassThrough(&theSink);
    BlankSource theSource(4, 3);
    theSource.SetDownstream(&thePassThrough);
    EXPECT_EQ(RowFlow::Continue, theSource.drawdownstream());
    EXPECT_EQ((std::vector<std::vector<int>>{{4, 0, 2}}), theSink.mBegins);
    EXPECT_EQ((std::vector<int>{0, 1, 2}), theSink.mRows);
}

TEST(ScanFilterTest, AChainWithoutSinkStopsAfterItsFirstRow) {
    ScanFilter theLoneStage;
    ScanAlClr8 theRow;
    ScanAlClrBW theBWRow;
    ScanAlClr16 the16Row;
    EXPECT_EQ(RowFlow::Continue, theLoneStage.Begin(10, 0, 9));
    EXPECT_EQ(RowFlow::Stop, theLoneStage.PutRowClr8(&theRow));
    EXPECT_EQ(RowFlow::Stop, theLoneStage.PutRowClrBW(&theBWRow));
    EXPECT_EQ(RowFlow::Stop, theLoneStage.PutRowClr16(&the16Row));
    EXPECT_EQ(RowFlow::Stop, theLoneStage.FillRowClr8(theRow));

    ScanFilter theEnd;
    BlankSource theSource(2, 5);
    theSource.SetDownstream(&theEnd);
    EXPECT_EQ(RowFlow::Stop, theSource.drawdownstream());
}

// The pull side goes to the source stage, never down the chain.
class RowNumberSource : public ScanFilter {
public:
    RowFlow FillRowClr8(ScanAlClr8& ioRow) override { return ContinueIf(ioRow.mY < 3); }
};

TEST(ScanFilterTest, PullsReachTheSourceNotTheDownstream) {
    RowNumberSource theSource;
    RowNumberSource theOtherWay;
    // theOtherWay sits downstream and would answer Continue for row 0, so the Stop below shows
    // that a pull without a source does not go there.
    ScanFilter theMiddle(&theOtherWay);
    ScanAlClr8 theRow;
    theRow.init(0, 0, -1);
    EXPECT_EQ(RowFlow::Stop, theMiddle.FillRowClr8(theRow)) << "without a source nothing is pulled";
    theMiddle.SetSource(&theSource);
    EXPECT_EQ(RowFlow::Continue, theMiddle.FillRowClr8(theRow));
    // Row 3 is the first to fail mY < 3.
    theRow.init(3, 0, -1);
    EXPECT_EQ(RowFlow::Stop, theMiddle.FillRowClr8(theRow)) << "the source's answer comes back";
}

TEST(ScanFilterTest, AStopFromTheSinkLeavesLaterRowsUnpushed) {
    RecordingSink theSink(/*inStopAtRow=*/2);
    ScanFilter theMiddle(&theSink);
    BlankSource theSource(3, 6);
    theSource.SetDownstream(&theMiddle);
    EXPECT_EQ(RowFlow::Stop, theSource.drawdownstream());
    EXPECT_EQ((std::vector<int>{0, 1, 2}), theSink.mRows);
}

TEST(ScanFilterTest, TheBaseSourceIsAStub) {
    ScanFilter theStage;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RowFlow::Stop, theStage.drawdownstream());
    EXPECT_EQ(0u, testing::internal::GetCapturedStderr().find("STUBBED ScanFilter::drawdownstream() ScanFilters\\ScanFilter:"));
}

}  // namespace
