// Lookup-table, Lab widening, Lab-to-sRGB and depth filters: their numbers, the rows they pass on, and
// the rows they refuse.
#include "ScanFilters/ClrTableFilter16.h"
#include "ScanFilters/ClrTableFilter8.h"
#include "ScanFilters/Depth16To8Filter.h"
#include "ScanFilters/Depth8To16Filter.h"
#include "ScanFilters/LabToRGBFilter.h"
#include "ScanFilters/LabWidenFilter.h"
#include "ScanFilters/LookupTables.h"
#include "tests/ScanFilters/FilterTestSupport.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace filtertest;
using Values = std::vector<uint32_t>;

TEST(ClrTableFilter8Test, IdentityTablesTurnGrayIntoRGB) {
    RecordingSink theSink;
    ClrTableFilter8 theFilter(&theSink);
    theFilter.InitIdentity(6);
    Row8 theGray(ClrDef(CS_DeviceGray), 6);
    // The 9s at both ends lie outside the columns 1..4 that setcover names below. Received holds
    // the covered columns only, so its planes have four values, starting with column 1, while its
    // width stays 6.
    theGray.Set(0, {9, 10, 20, 30, 40, 9});
    theGray.Set(-1, {0, 128, 64, 0, 128, 0});
    theGray.row.setcover(1, 4, 7);
    ASSERT_EQ(RowFlow::Continue, theFilter.PutRowClr8(&theGray.row));
    ASSERT_EQ(1u, theSink.mRows8.size());
    const Received& r = theSink.mRows8[0];
    EXPECT_EQ(7, r.y);
    EXPECT_EQ(1, r.first);
    EXPECT_EQ(4, r.last);
    EXPECT_EQ(6, r.width);
    EXPECT_EQ(CS_DeviceRGB, r.def.space());
    for (int c = 0; c < 3; ++c) EXPECT_EQ((Values{10, 20, 30, 40}), r.planes[c]);
    EXPECT_EQ((Values{128, 64, 0, 128}), r.alpha);

    // The same row was accepted above, so this Stop can only be the sink's own answer, handed back
    // up the chain.
    theSink.mAnswer = RowFlow::Stop;
    EXPECT_EQ(RowFlow::Stop, theFilter.PutRowClr8(&theGray.row)) << "the sink's answer comes back";
}

TEST(ClrTableFilter8Test, TablesAreCopiesAndEveryOutputChannelNeedsOne) {
    RecordingSink theSink;
    ClrTableFilter8 theFilter(&theSink);
    ASSERT_TRUE(theFilter.SetOutput(ClrDef(CS_DeviceRGB), 2));
    uint8_t theTable[256];
    for (int i = 0; i < 256; ++i) theTable[i] = uint8_t(255 - i);
    theFilter.SetTable(0, theTable);
    theFilter.SetTable(1, theTable);
    // One index plane feeds all three output channels: each channel looks the same index up in its
    // own table. The tables are inverted, so index 0 gives 255 and index 5 gives 250.
    Row8 theIndex(ClrDef(CS_Indexed, 1), 2);
    theIndex.Set(0, {0, 5});
    EXPECT_EQ(RowFlow::Stop, theFilter.PutRowClr8(&theIndex.row)) << "channel 2 has no table";
    EXPECT_TRUE(theSink.mRows8.empty());

    theFilter.SetTable(2, theTable);
    // Changed after SetTable and before the row is put through: a filter that read the caller's
    // array would give 0 for index 5 instead of the 250 expected below.
    theTable[5] = 0;  // the filter keeps its own copy
    ASSERT_EQ(RowFlow::Continue, theFilter.PutRowClr8(&theIndex.row));
    EXPECT_EQ((Values{255, 250}), theSink.mRows8[0].planes[2]);
}

TEST(ClrTableFilter16Test, BorrowedAndCopiedTablesMixFreely) {
    // Declared outside the inner block, because a borrowed table must outlive the filter that
    // reads it; it is read once more after the filter has gone.
    auto theBorrowed = std::make_unique<uint16_t[]>(65536);
    std::vector<uint16_t> theCopied(65536), theShort(4);
    for (int i = 0; i < 65536; ++i) {
        theBorrowed[i] = uint16_t(i);
        theCopied[i] = uint16_t(65535 - i);
    }
    // Four entries only, so the entry count has to go with the table in SetTable: index 1 reads
    // 200, index 3 reads 400, and index 40000 is held to the last entry, 400, instead of reading
    // past the array.
    theShort = {100, 200, 300, 400};
    RecordingSink theSink;
    {
        ClrTableFilter16 theFilter(&theSink);
        ASSERT_TRUE(theFilter.SetOutput(ClrDef(CS_DeviceRGB), 3));
        ASSERT_TRUE(theFilter.SetTable(0, theBorrowed.get(), TableUse::Borrow));
        ASSERT_TRUE(theFilter.SetTable(1, theCopied.data(), TableUse::Copy));
        ASSERT_TRUE(theFilter.SetTable(2, theShort.data(), TableUse::Borrow, 4));
        // Replacing a copy by a borrowed table and back frees only the copies.
        ASSERT_TRUE(theFilter.SetTable(1, theBorrowed.get(), TableUse::Borrow));
        ASSERT_TRUE(theFilter.SetTable(1, theCopied.data(), TableUse::Copy));

        // One index plane runs through three kinds of table at once: channel 0 is a borrowed
        // identity, channel 1 a copied inverse (65535 - 40000 = 25535) and channel 2 the short
        // table. The 16-bit alpha goes through unchanged.
        Row16 theRow(ClrDef(CS_Indexed, 1), 3);
        theRow.Set(0, {1, 3, 40000});
        theRow.Set(-1, {0x8000, 0x4000, 0});
        ASSERT_EQ(RowFlow::Continue, theFilter.PutRowClr16(&theRow.row));
        const Received& r16 = theSink.mRows16.at(0);
        EXPECT_EQ((Values{1, 3, 40000}), r16.planes[0]);
        EXPECT_EQ((Values{65534, 65532, 25535}), r16.planes[1]);
        EXPECT_EQ((Values{200, 400, 400}), r16.planes[2]) << "indices past a short table read its last entry";
        EXPECT_EQ((Values{0x8000, 0x4000, 0}), r16.alpha);

        // An 8-bit row uses its bytes directly as indices, so 255 reads entry 255 and not the
        // table's end. Only the alpha is widened, by 256: 128 becomes 0x8000 and 1 becomes 0x100.
        Row8 theRow8(ClrDef(CS_Indexed, 1), 3);
        theRow8.Set(0, {0, 2, 255});
        theRow8.Set(-1, {128, 1, 0});
        ASSERT_EQ(RowFlow::Continue, theFilter.PutRowClr8(&theRow8.row));
        const Received& r8 = theSink.mRows16.at(1);
        EXPECT_EQ((Values{0, 2, 255}), r8.planes[0]);
        EXPECT_EQ((Values{0x8000, 0x100, 0}), r8.alpha);
    }  // the destructor leaves the borrowed tables alone (AddressSanitizer would report a bad free)
    EXPECT_EQ(7, theBorrowed[7]);
}

TEST(LabWidenFilterTest, EightBitLabWidensToVersion2Encoding) {
    RecordingSink theSink;
    LabWidenFilter theFilter(&theSink);
    ASSERT_TRUE(theFilter.SetWidth(5));
    Row8 theLab(ClrDef(CS_Lab), 5);
    theLab.Set(0, {0, 255, 128, 1, 50});
    theLab.Set(1, {0, 127, 128, 255, 1});
    theLab.Set(2, {255, 128, 127, 0, 2});
    theLab.Set(-1, {128, 64, 0, 1, 128});
    ASSERT_EQ(RowFlow::Continue, theFilter.PutRowClr8(&theLab.row));
    const Received& r = theSink.mRows16.at(0);
    EXPECT_EQ(CS_Lab, r.def.space());
    // L* is the byte times 256, so full scale is 0xFF00 and not 0xFFFF: 50 x 256 = 0x3200.
    EXPECT_EQ((Values{0, 0xFF00, 0x8000, 0x100, 0x3200}), r.planes[0]);
    // The a* and b* bytes are signed, and the values expected here equal byte x 257 + 0x7FFF
    // modulo 65536. Byte 1 gives 257 + 32767 = 0x8100; byte 255, which is -1, gives 65535 + 32767
    // - 65536 = 0x7FFE. Zero therefore lands on 0x7FFF, one below the 0x8000 that the 16-bit path
    // gives.
    EXPECT_EQ((Values{0x7FFF, 0xFF7E, 0x007F, 0x7FFE, 0x8100}), r.planes[1]) << "a* 0, 127, -128, -1, 1";
    EXPECT_EQ((Values{0x7FFE, 0x007F, 0xFF7E, 0x7FFF, 0x8201}), r.planes[2]);
    EXPECT_EQ((Values{0x8000, 0x4000, 0, 0x100, 0x8000}), r.alpha);
}

using TableFiltersTest = EventFileFixture;

// Both table filters share one rule: a bad channel or a missing table is refused with an assertion and
// changes nothing; a channel left without a table stops every row with "mClrTbl[chan]" (the 16-bit
// filter also answers false, as it does when a copy cannot be made).
TEST_F(TableFiltersTest, BothDepthsRefuseBadTablesAlikeAndStopRowsWithoutOne) {
    // Static, so that the arrays outlive every filter below, one of which borrows kTable16. Their
    // contents do not matter, since no row gets as far as the sink.
    static const uint8_t kTable8[256] = {};
    static const uint16_t kTable16[4] = {};
    const struct {
        int32_t channel;
        bool table;
    } kRefused[] = {{-1, true}, {8, true}, {0, false}};
    // Channels -1 and 8 lie just outside 0..7; the third case has a good channel but a null table.
    // Each case goes to a fresh filter of both depths, so none depends on what an earlier one left
    // behind.
    for (const auto& theCase : kRefused) {
        ClrTableFilter8 the8;
        the8.SetTable(theCase.channel, theCase.table ? kTable8 : nullptr);
        ClrTableFilter16 the16;
        EXPECT_FALSE(the16.SetTable(theCase.channel, theCase.table ? kTable16 : nullptr, TableUse::Copy, 4))
            << theCase.channel;
    }
    // Counts the refusals by the text of the assertion in the event file. Moving on by one
    // character after a match finds the next one. Three cases in two filters must give exactly
    // six, so a filter that refused without reporting would show up here.
    size_t theRefusals = 0;
    for (size_t at = Events().find("(chan < 8 && inTable)"); at != std::string::npos;
         at = Events().find("(chan < 8 && inTable)", at + 1))
        ++theRefusals;
    EXPECT_EQ(theRefusals, 2 * std::size(kRefused)) << Events();

    RecordingSink theSink;
    ClrTableFilter8 the8(&theSink);
    // RGB output needs three tables, and both filters get tables for channels 0 and 1 only. The
    // 16-bit one mixes a borrowed table with a copied one, to show that the missing third counts
    // whatever the others are.
    ASSERT_TRUE(the8.SetOutput(ClrDef(CS_DeviceRGB), 2));
    the8.SetTable(0, kTable8);
    the8.SetTable(1, kTable8);
    ClrTableFilter16 the16(&theSink);
    ASSERT_TRUE(the16.SetOutput(ClrDef(CS_DeviceRGB), 2));
    ASSERT_TRUE(the16.SetTable(0, kTable16, TableUse::Borrow, 4));
    ASSERT_TRUE(the16.SetTable(1, kTable16, TableUse::Copy, 4));
    Row8 theIndex(ClrDef(CS_Indexed, 1), 2);
    EXPECT_EQ(RowFlow::Stop, the8.PutRowClr8(&theIndex.row));
    // The 16-bit table filter takes 8-bit rows as well, so one index row serves both filters.
    // Neither may pass on a row in which only two of the three channels were looked up.
    EXPECT_EQ(RowFlow::Stop, the16.PutRowClr8(&theIndex.row));
    EXPECT_TRUE(theSink.mRows8.empty() && theSink.mRows16.empty());
    EXPECT_NE(Events().find("(mClrTbl[chan])"), std::string::npos) << Events();
}

// An entry whose arrays can never be allocated, to reach the path of a copy that cannot be made.
struct UnallocatableEntry {
    uint16_t value;
    // A class's own operator new[] is chosen before the global one. Because it is noexcept and
    // returns null, the new expression yields null without constructing any element, which is how
    // the copy is made to fail without using up memory.
    static void* operator new[](size_t, const std::nothrow_t&) noexcept { return nullptr; }
    // Does nothing, because operator new[] above never hands out storage that would have to be
    // given back.
    static void operator delete[](void*) noexcept {}
};

TEST_F(TableFiltersTest, ACopyThatCannotBeMadeIsReportedAndLeavesTheChannelEmpty) {
    const UnallocatableEntry theTable[2] = {{1}, {2}};
    LookupTables<UnallocatableEntry> theTables;
    // Borrowing allocates nothing and so succeeds even for this entry type. It has to come first:
    // the channel then holds a usable table when the copy fails, which shows whether the failure
    // clears it.
    ASSERT_TRUE(theTables.Set(0, theTable, TableUse::Borrow, 2, 2));
    EXPECT_FALSE(theTables.Set(0, theTable, TableUse::Copy, 2, 2));
    EXPECT_NE(Events().find("(mClrTbl[chan])"), std::string::npos) << Events();
    EXPECT_FALSE(theTables.Ready(1)) << "the borrowed table is forgotten, not kept";
}

// 16-bit Lab as TIFF stores it: L* 0..65535, a* and b* signed in 1/256 units.
TEST(LabWidenFilterTest, SixteenBitLabKeepsItsColour) {
    RecordingSink theSink;
    LabWidenFilter theFilter(&theSink);
    ASSERT_TRUE(theFilter.SetWidth(4));
    Row16 theLab(ClrDef(CS_Lab), 4);
    theLab.Set(0, {0, 65535, 32768, 655});
    theLab.Set(1, {0, uint16_t(-256), uint16_t(127 * 256), uint16_t(-128 * 256)});
    theLab.Set(2, {1, uint16_t(-1), 0x7FFF, 0x8000});
    theLab.Set(-1, {0x8000, 0, 0x1234, 0x8000});
    ASSERT_EQ(RowFlow::Continue, theFilter.PutRowClr16(&theLab.row));
    const Received& r = theSink.mRows16.at(0);
    // L* is rescaled from 65535 to 0xFF00, not just shifted: 655 x 65280 / 65535 = 652.4, stored
    // as 652, and 32768 becomes 32640.
    EXPECT_EQ((Values{0, 0xFF00, 32640, 652}), r.planes[0]) << "L* 0, 100, 50, 1";
    // The signed a* and b* only have their zero moved to 0x8000: -256 + 32768 = 0x7F00, and the
    // lowest value, 0x8000 read as -32768, becomes 0. Steps of 1/256 survive, as the 1 and -1 in
    // b* show.
    EXPECT_EQ((Values{0x8000, 0x7F00, 0xFF00, 0}), r.planes[1]) << "a* 0, -1, 127, -128";
    EXPECT_EQ((Values{0x8001, 0x7FFF, 0xFFFF, 0}), r.planes[2]);
    EXPECT_EQ((Values{0x8000, 0, 0x1234, 0x8000}), r.alpha);
}

TEST(LabToRGBFilterTest, EightBitLabOfTheEdges) {
    RecordingSink theSink;
    LabToRGBFilter theFilter(&theSink);
    ASSERT_TRUE(theFilter.SetWidth8(3));
    Row8 theLab(ClrDef(CS_Lab), 3);
    theLab.Set(0, {255, 0, 128});
    // No byte stands for a neutral a* or b* exactly: the 0.502 quoted below is 128 x 256 / 255 -
    // 128, and 127 would give -0.502. That is why the black pixel is expected to have a red of 1.
    theLab.Set(1, {128, 128, 128});
    theLab.Set(2, {128, 128, 128});
    theLab.Set(-1, {128, 7, 0});
    ASSERT_EQ(RowFlow::Continue, theFilter.PutRowClr8(&theLab.row));
    const Received& r = theSink.mRows8.at(0);
    EXPECT_EQ(CS_DeviceRGB, r.def.space());
    EXPECT_EQ(255u, r.planes[0][0]);
    EXPECT_EQ(255u, r.planes[1][0]);
    EXPECT_EQ(255u, r.planes[2][0]) << "white";
    EXPECT_EQ(1u, r.planes[0][1]) << "an 8-bit a* of 128 is 0.502, a touch of red";
    EXPECT_EQ(0u, r.planes[1][1]);
    EXPECT_EQ(0u, r.planes[2][1]);
    // Alpha is carried over as it is and does not scale the colour: the first pixel is checked as
    // full white and the second as near black although its alpha is 7. The third pixel is checked
    // for its alpha only.
    EXPECT_EQ((Values{128, 7, 0}), r.alpha);
}

TEST(LabToRGBFilterTest, SixteenBitLabClampsToTheScale) {
    RecordingSink theSink;
    LabToRGBFilter theFilter(&theSink);
    ASSERT_TRUE(theFilter.SetWidth16(3));
    Row16 theLab(ClrDef(CS_Lab), 3);
    // Here a* and b* are unsigned with neutral at 32768, unlike the signed values LabWidenFilter
    // takes. The third pixel's 65535 is thus the far red end; read as signed it would be almost
    // neutral and nothing would clamp.
    theLab.Set(0, {65535, 0, 32768});
    theLab.Set(1, {32768, 32768, 65535});
    theLab.Set(2, {32768, 32768, 32768});
    ASSERT_EQ(RowFlow::Continue, theFilter.PutRowClr16(&theLab.row));
    const Received& r = theSink.mRows16.at(0);
    // White and black are given a small margin for the arithmetic of the conversion, while the
    // clamped channels checked after the loop must hit the ends of the scale exactly.
    for (int c = 0; c < 3; ++c) {
        EXPECT_GE(r.planes[c][0], 65500u) << "white, channel " << c;
        EXPECT_LE(r.planes[c][1], 2u) << "black, channel " << c;
    }
    EXPECT_EQ(65535u, r.planes[0][2]) << "a strong red clamps at the top";
    EXPECT_EQ(0u, r.planes[1][2]) << "and at the bottom";
}

TEST(DepthFiltersTest, SixteenToEightAndBack) {
    RecordingSink theSink;
    Depth16To8Filter theTo8(&theSink);
    ASSERT_TRUE(theTo8.SetOutput(ClrDef(CS_DeviceRGB), 4));
    Row16 theWide(ClrDef(CS_DeviceRGB), 4);
    theWide.Set(0, {65535, 257, 0, 32768});
    // These values pin where the steps fall. 65280 must give 254 and 65281 must give 255, though
    // 256 already gives 1. A plain shift by 8 would turn 65280 into 255, and rounding v / 257
    // would turn 65281 into 254, so neither can replace the present arithmetic.
    theWide.Set(1, {256, 258, 65280, 65281});
    theWide.Set(2, {1, 2, 3, 4});
    theWide.Set(-1, {0x8000, 0x7FFF, 0x100, 0});
    ASSERT_EQ(RowFlow::Continue, theTo8.PutRowClr16(&theWide.row));
    const Received& r8 = theSink.mRows8.at(0);
    EXPECT_EQ((Values{255, 1, 0, 128}), r8.planes[0]);
    EXPECT_EQ((Values{1, 1, 254, 255}), r8.planes[1]);
    // Alpha runs to 0x8000 and not to 65535, so it is divided by 256, and rounded: 0x7FFF is
    // 127.996 and comes out as 128.
    EXPECT_EQ((Values{128, 128, 1, 0}), r8.alpha);

    Depth8To16Filter theTo16(&theSink);
    ASSERT_TRUE(theTo16.SetOutput(ClrDef(CS_DeviceRGB), 3));
    Row8 theNarrow(ClrDef(CS_DeviceRGB), 3);
    theNarrow.Set(0, {255, 1, 0});
    theNarrow.Set(-1, {128, 64, 0});
    ASSERT_EQ(RowFlow::Continue, theTo16.PutRowClr8(&theNarrow.row));
    const Received& r16 = theSink.mRows16.at(0);
    // Colour is multiplied by 257 so that 255 reaches 65535, whereas alpha is multiplied by 256 so
    // that 128 reaches 0x8000. Using one factor for both would miss the top of one of the scales.
    EXPECT_EQ((Values{65535, 257, 0}), r16.planes[0]);
    EXPECT_EQ((Values{0x8000, 0x4000, 0}), r16.alpha);
}

// A row whose columns do not fit, or without the planes a filter reads, stops the chain untouched.
TEST(FilterRowsTest, RowsThatDoNotFitAreRefused) {
    RecordingSink theSink;
    ClrTableFilter8 theTable(&theSink);
    // The table and Lab filters get output rows of four columns; theTo16 is deliberately left
    // without SetOutput.
    theTable.InitIdentity(4);
    LabToRGBFilter theLab(&theSink);
    ASSERT_TRUE(theLab.SetWidth8(4));
    Depth8To16Filter theTo16(&theSink);

    Row8 theWide(ClrDef(CS_DeviceRGB), 6);
    EXPECT_EQ(RowFlow::Stop, theTable.PutRowClr8(&theWide.row)) << "wider than the output row";
    // This row has the right width, so the next two refusals come from its cover alone. With four
    // columns the last valid one is 3, and a cover of 0..4 is one too many.
    Row8 theRow(ClrDef(CS_DeviceRGB), 4);
    theRow.row.setcover(-1, 2, 0);
    EXPECT_EQ(RowFlow::Stop, theTable.PutRowClr8(&theRow.row)) << "a negative first column";
    theRow.row.setcover(0, 4, 0);
    EXPECT_EQ(RowFlow::Stop, theTable.PutRowClr8(&theRow.row)) << "a last column past the width";
    Row8 theGray(ClrDef(CS_DeviceGray), 4);
    EXPECT_EQ(RowFlow::Stop, theLab.PutRowClr8(&theGray.row)) << "one plane where three are read";
    EXPECT_EQ(RowFlow::Stop, theTo16.PutRowClr8(&theRow.row)) << "no output row";
    EXPECT_TRUE(theSink.mRows8.empty());
    EXPECT_TRUE(theSink.mRows16.empty());

    // A first column after the last means an empty cover, which is valid: the row is still handed
    // on, so the sink's count goes from 0 to 1.
    theRow.row.setcover(3, 2, 5);  // covers nothing
    EXPECT_EQ(RowFlow::Continue, theTable.PutRowClr8(&theRow.row));
    EXPECT_EQ(1u, theSink.mRows8.size());
}

}  // namespace
