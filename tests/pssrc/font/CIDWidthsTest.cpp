// The W, DW, W2 and DW2 tables of a CIDFont dictionary: both forms of W and W2, defaults, skipped
// entries, and CIDs outside 0 to 65535 clamped (a range to 2^31 enters 65536 CIDs, not 2^31).
#include "pssrc/font/CIDWidths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pssrc/core/PSContext.h"
#include "tests/pssrc/font/Type1TestSupport.h"

namespace {

// An expected answer for one CID. The dictionary's numbers are thousandths, so a 500 there is
// expected as 0.5.
struct Width {
    int32_t cid;
    double width;
    bool fromTable;  // else the default
};

struct Case {
    const char* entries;  // of the CIDFont dictionary
    std::vector<Width> widths;
};

TEST(CIDWidths, HorizontalTable) {
    // Without DW the default is 1000, hence 1.0. In the fifth entry (x) and /n are skipped, and 7
    // 8.9 250.7 truncates to CIDs 7 to 8 with width 250. A list that starts at -5 is entered from
    // CID 0, and of the four widths from 65534 on only two fit below 65536. The lone 9 at the end
    // enters nothing.
    const Case kCases[] = {
        {"/W [1 [500 600] 10 20 300]", {{1, 0.5, true}, {2, 0.6, true}, {3, 1.0, false}, {10, 0.3, true}, {15, 0.3, true},
                                        {20, 0.3, true}, {30, 1.0, false}}},
        {"/DW 0 /W [1 [500]]", {{1, 0.5, true}, {2, 0.0, false}}},
        {"/DW 750 /W [5 [0 400]]", {{5, 0.75, false}, {6, 0.4, true}}},  // a width of 0 takes the default
        {"/W [3 [100] 3 [200] 4 4 300 4 [400]]", {{3, 0.1, true}, {4, 0.3, true}}},  // the first entry of a CID wins
        {"/W [1 (x) 2 [700] /n 3 [800] 7 8.9 250.7]", {{1, 1.0, false}, {2, 0.7, true}, {3, 0.8, true}, {7, 0.25, true}, {8, 0.25, true}}},
        {"/W [0 2147483647 500]", {{0, 0.5, true}, {65535, 0.5, true}, {65536, 1.0, false}}},
        {"/W [-5 [100 200] 65534 [1 2 3 4]]", {{0, 0.1, true}, {1, 0.2, true}, {65534, 0.001, true}, {65535, 0.002, true}}},
        {"/W [7 [500] 9]", {{7, 0.5, true}, {9, 1.0, false}}},
    };
    for (const Case& theCase : kCases) {
        // A new context for each case, so that no C from an earlier one can be found.
        PSContext theContext;
        ASSERT_EQ(t1test::runPS(theContext, std::string("/C << ") + theCase.entries + " >> def"), "") << theCase.entries;
        const CIDWidths theWidths(theContext, t1test::userValue(theContext, "C"));
        for (const Width& theExpected : theCase.widths) {
            // No case expects -1, so a call that leaves theWidth unset fails.
            double theWidth = -1;
            const int theAnswer = theWidths.width(theExpected.cid, theWidth);
            EXPECT_DOUBLE_EQ(theWidth, theExpected.width) << theCase.entries << " CID " << theExpected.cid;
            EXPECT_EQ(theAnswer, theExpected.fromTable ? CIDWidths::kFromTable : CIDWidths::kDefault)
                << theCase.entries << " CID " << theExpected.cid;
        }
    }
}

TEST(CIDWidths, VerticalTable) {
    PSContext theContext;
    // W2's list form takes three numbers a CID: w1y, vx, vy. The range form here ends at 2^32,
    // past a 32-bit integer, and must still reach CID 65535.
    ASSERT_EQ(t1test::runPS(theContext, "/C << /W [1 [600]] /DW2 [900 -950] /W2 [2 [-1000 250 880 -500 300 870] 10 4294967296 -800 100 700] >> def"),
              "");
    const CIDWidths theWidths(theContext, t1test::userValue(theContext, "C"));
    struct Row {
        int32_t cid;
        int answer;
        double w1y, vx, vy;
    };
    // CIDs 1 and 4 are not in W2, so w1y and vy come from DW2. Their vx is half the horizontal
    // width: 600 from W gives 0.3, the default 1000 gives 0.5.
    const Row kRows[] = {
        {2, CIDWidths::kVertical | CIDWidths::kFromTable, -1.0, 0.25, 0.88},
        {3, CIDWidths::kVertical | CIDWidths::kFromTable, -0.5, 0.3, 0.87},
        {65535, CIDWidths::kVertical | CIDWidths::kFromTable, -0.8, 0.1, 0.7},
        {1, CIDWidths::kFromTable | 0x21, -0.95, 0.3, 0.9},
        {4, CIDWidths::kDefault | 0x21, -0.95, 0.5, 0.9},
    };
    for (const Row& theRow : kRows) {
        double theV[2] = {0, 0}, theW1y = 0;
        EXPECT_EQ(theWidths.verticalMetrics(theRow.cid, theV, theW1y), theRow.answer) << "CID " << theRow.cid;
        EXPECT_DOUBLE_EQ(theW1y, theRow.w1y) << "CID " << theRow.cid;
        EXPECT_DOUBLE_EQ(theV[0], theRow.vx) << "CID " << theRow.cid;
        EXPECT_DOUBLE_EQ(theV[1], theRow.vy) << "CID " << theRow.cid;
    }
}

}  // namespace
