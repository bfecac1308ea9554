// The JBIG2 decoder's parts where the corpus does not reach: Huffman table edges, placement,
// limits on hostile sizes, MMR data that ends early, and Huffman dictionaries that carry refinement
// contexts from one to the next.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "SharedCodecs/jbig2/GenericRegion.h"
#include "SharedCodecs/jbig2/JBIG2Huffman.h"
#include "tests/SharedCodecs/jbig2/JBIG2TestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// Bits given as text ("0110 1"), spaces ignored, padded with 0 to whole bytes.
std::vector<uint8_t> Bits(const std::string& inText) {
    std::vector<uint8_t> bytes;
    int count = 0;
    for (char c : inText) {
        if (c == ' ') continue;
        if (count % 8 == 0) bytes.push_back(0);
        // The first character lands in a byte's top bit, the order in which the reader takes bits:
        // "0110 1" becomes the single byte 0x68.
        if (c == '1') bytes.back() |= static_cast<uint8_t>(0x80 >> (count % 8));
        ++count;
    }
    return bytes;
}

// A code of length n takes up 2^-n of all bit strings, so the lengths of a complete prefix code
// add up to exactly 1: lengths 1, 2 and 2 give 0.5 + 0.25 + 0.25. A smaller sum would leave bit
// strings that match no line, a larger one cannot be a prefix code. The powers of two add up
// without rounding.
TEST(JBIG2HuffmanTest, StandardTablesAreCompletePrefixCodes) {
    for (int number = 1; number <= 15; ++number) {
        double kraft = 0;
        for (const auto& line : JBIG2HuffmanTable::Standard(number).Lines()) kraft += std::ldexp(1.0, -line.prefixLength);
        EXPECT_DOUBLE_EQ(1.0, kraft) << "Table B." << number;
    }
}

struct HuffmanCase {
    const char* name;
    int table;
    const char* bits;
    // False where the bits are the out-of-band code, which stands for no number; value is then a
    // filler and is not compared.
    bool inBand;
    int32_t value;
};

class JBIG2HuffmanCaseTest : public ::testing::TestWithParam<HuffmanCase> {};

TEST_P(JBIG2HuffmanCaseTest, Decodes) {
    const HuffmanCase& c = GetParam();
    const std::vector<uint8_t> bytes = Bits(c.bits);
    JBIG2Data data(bytes.data(), bytes.size());
    JBIG2BitReader reader(data);
    int32_t value = 0;
    EXPECT_EQ(c.inBand, DecodeHuffman(reader, JBIG2HuffmanTable::Standard(c.table), value));
    if (c.inBand) {
        EXPECT_EQ(c.value, value);
    }
}

// Each text is a prefix and then its offset bits. Ranges count up from their low end:
// B1SecondRange is 16 + 3 = 19 and B3NegativeRange is -256 + 1 = -255. Lower ranges count down
// from their top and read 32 offset bits: B15LowerRange is -25 - 2 = -27. A decoder that added the
// offset there would give -23, while B3LowerRange with its offset of 0 could not tell the two
// apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, JBIG2HuffmanCaseTest,
    ::testing::Values(HuffmanCase{"B3UpperRange", 3, "1111110 00000000000000000000000000000000", true, 75},
                      HuffmanCase{"B3LowerRange", 3, "11111111 00000000000000000000000000000000", true, -257},
                      HuffmanCase{"B3OutOfBand", 3, "111110", false, 0},
                      HuffmanCase{"B3NegativeRange", 3, "11111110 00000001", true, -255},
                      HuffmanCase{"B1SecondRange", 1, "10 00000011", true, 19},
                      HuffmanCase{"B15LowerRange", 15, "1111110 00000000000000000000000000000010", true, -27}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JBIG2HuffmanTest, CodeMatchingNoLineIsBadData) {
    // Only the code 0 is given; 1 matches nothing.
    const JBIG2HuffmanTable table({{5, 1, 0, 0}});
    const std::vector<uint8_t> bytes = Bits("1");
    JBIG2Data data(bytes.data(), bytes.size());
    JBIG2BitReader reader(data);
    int32_t value = 0;
    try {
        DecodeHuffman(reader, table, value);
        // Reached only when decoding returns, whether in band or not; the test passes through the
        // handler below alone.
        FAIL() << "decoded " << value;
    } catch (const JBIG2Error& inError) {
        EXPECT_EQ(kJBIG2BadData, inError.fault);
    }
}

struct ComposeCase {
    const char* name;
    JBIG2Op op;
    int expected[4];  // destination 0 0 1 1 combined with source 0 1 0 1
};

class JBIG2ComposeTest : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(JBIG2ComposeTest, CombinesEachPixel) {
    JBIG2Bitmap dest(4, 1), source(4, 1);
    // Destination pixels 2 and 3 and source pixels 1 and 3 are set, so the four columns run
    // through all four input pairs. Xnor alone sets column 0, where both are clear, and Replace
    // clears column 2, where only the destination was set.
    for (uint32_t x : {2u, 3u}) dest.Set(x, 0, 1);
    for (uint32_t x : {1u, 3u}) source.Set(x, 0, 1);
    dest.Compose(source, 0, 0, GetParam().op);
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(GetParam().expected[x], dest.Get(x, 0)) << "pixel " << x;
}

INSTANTIATE_TEST_SUITE_P(Operators, JBIG2ComposeTest,
                         ::testing::Values(ComposeCase{"Or", JBIG2Op::Or, {0, 1, 1, 1}},
                                           ComposeCase{"And", JBIG2Op::And, {0, 0, 0, 1}},
                                           ComposeCase{"Xor", JBIG2Op::Xor, {0, 1, 1, 0}},
                                           ComposeCase{"Xnor", JBIG2Op::Xnor, {1, 0, 0, 1}},
                                           ComposeCase{"Replace", JBIG2Op::Replace, {0, 1, 0, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The reference point is itself the symbol's last pixel: a symbol 3 wide and 2 high at (10, 8)
// covers columns 10 - 3 + 1 = 8 to 10 and rows 8 - 2 + 1 = 7 to 8. The loop visits the whole page,
// so a stray pixel elsewhere fails too.
TEST(JBIG2BitmapTest, BottomRightCornerEndsAtTheReferencePoint) {
    JBIG2Bitmap page(20, 20), symbol(3, 2);
    symbol.Fill(1);
    page.ComposeAt(symbol, 10, 8, false, JBIG2Corner::BottomRight, JBIG2Op::Or);
    for (uint32_t y = 0; y < 20; ++y)
        for (uint32_t x = 0; x < 20; ++x)
            EXPECT_EQ(x >= 8 && x <= 10 && y >= 7 && y <= 8 ? 1 : 0, page.Get(x, y)) << x << "," << y;
}

// The source hangs over by 5 columns on the left, 2 on the right and one row at top and bottom.
// Its columns 5 to 17 land on page columns 0 to 12, so no source byte lines up with a page byte.
TEST(JBIG2BitmapTest, UnalignedComposeClipsAtEveryEdge) {
    JBIG2Bitmap page(13, 3), source(20, 5);
    source.Fill(1);
    page.Compose(source, -5, -1, JBIG2Op::Or);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 13; ++x) EXPECT_EQ(1, page.Get(x, y));
    // 13 pixels fill one byte and five bits of the next, leaving the low three as padding. Tests
    // that compare Pixels() byte for byte would see set padding as a difference.
    EXPECT_EQ(0, page.Row(0)[1] & 0x07) << "the padding bits stay clear";
}

// A file holding one page information segment of the given size.
std::string PageFile(uint32_t inWidth, uint32_t inHeight) {
    // Eight signature bytes, the flags for sequential organisation, and a page count of 1 as a
    // four-byte number.
    std::string bytes = {'\x97', 'J', 'B', '2', '\r', '\n', '\x1a', '\n', '\x01', 0, 0, 0, 1};
    // Multi-byte fields are big-endian, so the top byte goes out first.
    auto put32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i) bytes += static_cast<char>(v >> (8 * i));
    };
    put32(0);
    bytes += '\x30';  // page information
    bytes += '\x00';  // no referred segments
    bytes += '\x01';  // page 1
    // The data length has to match what follows: four words (16 bytes), one flags byte and two
    // striping bytes make 19.
    put32(19);
    put32(inWidth);
    put32(inHeight);
    put32(0);
    put32(0);
    bytes += '\x00';
    bytes += std::string(2, '\0');
    return bytes;
}

// 100000 x 100000 is 10^10, too large for 32 bits, so the product has to be formed in a wider
// type. The other two calls fix the limit as inclusive: 101 x 100 = 10100 is refused at 10000,
// while 100 x 100 = 10000 passes.
TEST(JBIG2LimitTest, PageAboveThePixelLimitIsRefusedBeforeAllocating) {
    EXPECT_EQ(kJBIG2TooLarge, jbig2test::DecodeFile(PageFile(100000, 100000)).fault);
    EXPECT_EQ(kJBIG2TooLarge, jbig2test::DecodeFile(PageFile(101, 100), 10000).fault);
    EXPECT_EQ(0, jbig2test::DecodeFile(PageFile(100, 100), 10000).fault);
}

TEST(JBIG2LimitTest, DataLengthBeyondTheFileIsTheEndOfData) {
    std::string bytes = PageFile(10, 10);
    bytes[8 + 5 + 4 + 3 + 3] = '\x7f';  // the data length's top byte
    // The length field now announces 127 bytes, but only 19 follow it.
    EXPECT_EQ(kJBIG2EndOfData, jbig2test::DecodeFile(bytes).fault);
}

TEST(JBIG2MMRTest, RegionEndingEarlyKeepsTheRemainingRowsWhite) {
    // Row 0: horizontal mode, white 0, black 8; rows 1-3: two V0 each (a copy of the row above);
    // then one bit of row 4 and the data ends.
    const std::vector<uint8_t> bytes = Bits("001 00110101 000101 11 11 11 1");
    JBIG2Data data(bytes.data(), bytes.size());
    JBIG2Budget budget;
    const auto region = DecodeMMRRegion(8, 8, data, budget);
    for (uint32_t y = 0; y < 8; ++y) EXPECT_EQ(y < 4 ? 0xFF : 0x00, region->Row(y)[0]) << "row " << y;
}

// Made by make-huffman-context-reuse.py: Huffman dictionaries whose symbols are refined, the second
// from the contexts the first retained ("reuse") or from fresh ones ("fresh"); both encode the picture.
class JBIG2HuffmanContextTest : public ::testing::TestWithParam<const char*> {};

TEST_P(JBIG2HuffmanContextTest, DecodesThePictureItEncodes) {
    const std::string folder = std::string(MV_SOURCE_DIR) + "/tests/SharedCodecs/jbig2/generated/";
    const std::string expected = mvtest::ReadFileBytes(folder + "huffman-context.pbm");
    const jbig2test::Decoded decoded = jbig2test::DecodeFile(mvtest::ReadFileBytes(folder + GetParam() + ".jbig2"));
    ASSERT_EQ(0, decoded.fault);
    ASSERT_EQ(1u, decoded.pages().size());
    const JBIG2Bitmap& page = *decoded.pages()[0];
    const std::string header = "P4\n" + std::to_string(page.Width()) + " " + std::to_string(page.Height()) + "\n";
    // This has to stop the test before the substr below, which throws when expected is shorter
    // than the header.
    ASSERT_EQ(expected.substr(0, header.size()), header);
    // P4 rows are packed eight pixels to a byte and padded to whole bytes, so the bitmap's bytes
    // can be compared directly as long as its rows carry no further padding.
    EXPECT_TRUE(expected.substr(header.size()) ==
                std::string(reinterpret_cast<const char*>(page.Pixels().data()), page.Pixels().size()));
}

// Test names may not contain dashes; dropping the 16 characters of "huffman-context-" leaves
// "reuse" and "fresh".
INSTANTIATE_TEST_SUITE_P(Dictionaries, JBIG2HuffmanContextTest,
                         ::testing::Values("huffman-context-reuse", "huffman-context-fresh"),
                         [](const auto& info) { return std::string(info.param).substr(16); });

}  // namespace
