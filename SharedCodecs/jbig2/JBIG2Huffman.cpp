/*
 * Builds prefix-code tables and decodes integers with them. A table comes either from the built-in
 * standard rows or from segment data through Read, and both go through the constructor, which
 * numbers the codes and keeps the used lines sorted by prefix length. DecodeHuffman depends on
 * that order: it adds bits one at a time while it walks the lines, so it never has to give one
 * back. The bit reader works on a borrowed cursor, which moves on for whoever uses it next.
 */
#include "SharedCodecs/jbig2/JBIG2Huffman.h"

#include <algorithm>
#include <array>

// Canonical numbering: the first code of a length is the first code of the previous length plus
// the number of lines of that length, doubled. Lengths 1, 2, 3, 3 give the binary codes 0, 10, 110
// and 111. Lines of length 0 are not counted and keep the code they came with.
void AssignCodes(std::vector<JBIG2HuffmanLine>& ioLines) {
    int maxLength = 0;
    for (const auto& line : ioLines) maxLength = std::max(maxLength, line.prefixLength);
    std::vector<int64_t> count(static_cast<size_t>(maxLength) + 1, 0);
    for (const auto& line : ioLines)
        if (line.prefixLength > 0) ++count[static_cast<size_t>(line.prefixLength)];
    int64_t firstCode = 0;
    for (int length = 1; length <= maxLength; ++length) {
        firstCode = (firstCode + count[static_cast<size_t>(length) - 1]) * 2;
        int64_t code = firstCode;
        for (auto& line : ioLines)
            if (line.prefixLength == length) line.prefixCode = static_cast<int32_t>(code++);
    }
}

JBIG2HuffmanTable::JBIG2HuffmanTable(std::vector<JBIG2HuffmanLine> inLines) {
    // Checked before AssignCodes, which uses the length as an index into its counts. 32 is also
    // the most bits that the decoder's uint32_t code can hold.
    for (const auto& line : inLines)
        if (line.prefixLength < 0 || line.prefixLength > 32) JBIG2Fail(kJBIG2BadData);
    AssignCodes(inLines);
    for (const auto& line : inLines)
        if (line.prefixLength > 0) mLines.push_back(line);
    // Increasing length lets the decoder append bits and never drop them. The stable sort keeps
    // lines of equal length in table order, so their codes also increase.
    std::stable_sort(mLines.begin(), mLines.end(), [](const JBIG2HuffmanLine& a, const JBIG2HuffmanLine& b) {
        return a.prefixLength < b.prefixLength;
    });
}

namespace {

constexpr int32_t O = JBIG2HuffmanTable::kOutOfBand;
constexpr int32_t L = JBIG2HuffmanTable::kLowerRange;

// {range low, prefix length, range length}; the lower-range, upper-range and out-of-band lines last.
struct StandardLine {
    int32_t low, prefix, range;
};
const std::vector<std::vector<StandardLine>> kStandardTables = {
    // B.1
    {{0, 1, 4}, {16, 2, 8}, {272, 3, 16}, {65808, 3, 32}},
    // B.2
    {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, 4, 3}, {11, 5, 6}, {75, 6, 32}, {0, 6, O}},
    // B.3
    {{-256, 8, 8}, {0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, 4, 3}, {11, 5, 6}, {-257, 8, L}, {75, 7, 32}, {0, 6, O}},
    // B.4
    {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 3}, {12, 5, 6}, {76, 5, 32}},
    // B.5
    {{-255, 7, 8}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 3}, {12, 5, 6}, {-256, 7, L}, {76, 6, 32}},
    // B.6
    {{-2048, 5, 10}, {-1024, 4, 9}, {-512, 4, 8}, {-256, 4, 7}, {-128, 5, 6}, {-64, 5, 5}, {-32, 4, 5},
     {0, 2, 7}, {128, 3, 7}, {256, 3, 8}, {512, 4, 9}, {1024, 4, 10}, {-2049, 6, L}, {2048, 6, 32}},
    // B.7
    {{-1024, 4, 9}, {-512, 3, 8}, {-256, 4, 7}, {-128, 5, 6}, {-64, 5, 5}, {-32, 4, 5}, {0, 4, 5},
     {32, 5, 5}, {64, 5, 6}, {128, 4, 7}, {256, 3, 8}, {512, 3, 9}, {1024, 3, 10}, {-1025, 5, L},
     {2048, 5, 32}},
    // B.8
    {{-15, 8, 3}, {-7, 9, 1}, {-5, 8, 1}, {-3, 9, 0}, {-2, 7, 0}, {-1, 4, 0}, {0, 2, 1}, {2, 5, 0},
     {3, 6, 0}, {4, 3, 4}, {20, 6, 1}, {22, 4, 4}, {38, 4, 5}, {70, 5, 6}, {134, 5, 7}, {262, 6, 7},
     {390, 7, 8}, {646, 6, 10}, {-16, 9, L}, {1670, 9, 32}, {0, 2, O}},
    // B.9
    {{-31, 8, 4}, {-15, 9, 2}, {-11, 8, 2}, {-7, 9, 1}, {-5, 7, 1}, {-3, 4, 1}, {-1, 3, 1}, {1, 3, 1},
     {3, 5, 1}, {5, 6, 1}, {7, 3, 5}, {39, 6, 2}, {43, 4, 5}, {75, 4, 6}, {139, 5, 7}, {267, 5, 8},
     {523, 6, 8}, {779, 7, 9}, {1291, 6, 11}, {-32, 9, L}, {3339, 9, 32}, {0, 2, O}},
    // B.10
    {{-21, 7, 4}, {-5, 8, 0}, {-4, 7, 0}, {-3, 5, 0}, {-2, 2, 2}, {2, 5, 0}, {3, 6, 0}, {4, 7, 0},
     {5, 8, 0}, {6, 2, 6}, {70, 5, 5}, {102, 6, 5}, {134, 6, 6}, {198, 6, 7}, {326, 6, 8}, {582, 6, 9},
     {1094, 6, 10}, {2118, 7, 11}, {-22, 8, L}, {4166, 8, 32}, {0, 2, O}},
    // B.11
    {{1, 1, 0}, {2, 2, 1}, {4, 4, 0}, {5, 4, 1}, {7, 5, 1}, {9, 5, 2}, {13, 6, 2}, {17, 7, 2},
     {21, 7, 3}, {29, 7, 4}, {45, 7, 5}, {77, 7, 6}, {141, 7, 32}},
    // B.12
    {{1, 1, 0}, {2, 2, 0}, {3, 3, 1}, {5, 5, 0}, {6, 5, 1}, {8, 6, 1}, {10, 7, 0}, {11, 7, 1},
     {13, 7, 2}, {17, 7, 3}, {25, 7, 4}, {41, 8, 5}, {73, 8, 32}},
    // B.13
    {{1, 1, 0}, {2, 3, 0}, {3, 4, 0}, {4, 5, 0}, {5, 4, 1}, {7, 3, 3}, {15, 6, 1}, {17, 6, 2},
     {21, 6, 3}, {29, 6, 4}, {45, 6, 5}, {77, 7, 6}, {141, 7, 32}},
    // B.14
    {{-2, 3, 0}, {-1, 3, 0}, {0, 1, 0}, {1, 3, 0}, {2, 3, 0}},
    // B.15
    {{-24, 7, 4}, {-8, 6, 2}, {-4, 5, 1}, {-2, 4, 0}, {-1, 3, 0}, {0, 1, 0}, {1, 3, 0}, {2, 4, 0},
     {3, 5, 1}, {5, 6, 2}, {9, 7, 4}, {-25, 7, L}, {25, 7, 32}},
};

}  // namespace

const JBIG2HuffmanTable& JBIG2HuffmanTable::Standard(int inNumber) {
    // Built on the first call and shared by later ones, so a pointer to a standard table stays
    // valid from segment to segment.
    static const std::array<JBIG2HuffmanTable, 15> tables = [] {
        std::array<JBIG2HuffmanTable, 15> built;
        for (size_t i = 0; i < built.size(); ++i) {
            std::vector<JBIG2HuffmanLine> lines;
            for (const auto& line : kStandardTables[i]) lines.push_back({line.low, line.prefix, line.range, 0});
            built[i] = JBIG2HuffmanTable(std::move(lines));
        }
        return built;
    }();
    return tables.at(static_cast<size_t>(inNumber) - 1);
}

// The cursor is taken by value, so the caller's position does not move. Each line stores only a
// prefix length and a range length; its start is the sum of the ranges before it, and lines follow
// until they reach high.
JBIG2HuffmanTable JBIG2HuffmanTable::Read(JBIG2Data inData) {
    const uint8_t flags = inData.Byte();
    const bool hasOutOfBand = flags & 1;
    const int prefixBits = ((flags >> 1) & 7) + 1;
    const int rangeBits = ((flags >> 4) & 7) + 1;
    const int32_t low = inData.Int32();
    const int32_t high = inData.Int32();
    if (low >= high) JBIG2Fail(kJBIG2BadData);
    JBIG2BitReader bits(inData);
    std::vector<JBIG2HuffmanLine> lines;
    // Kept in 64 bits because the last step can pass INT32_MAX: from 2147483646 a range length of
    // 31 leads to 4294967294.
    int64_t current = low;
    while (current < high) {
        const int32_t prefix = static_cast<int32_t>(bits.ReadBits(prefixBits));
        const int32_t range = static_cast<int32_t>(bits.ReadBits(rangeBits));
        if (range > 31) JBIG2Fail(kJBIG2BadData);
        lines.push_back({static_cast<int32_t>(current), prefix, range, 0});
        current += int64_t{1} << range;
    }
    lines.push_back({low - 1 == INT32_MAX ? low : low - 1, static_cast<int32_t>(bits.ReadBits(prefixBits)), kLowerRange, 0});
    lines.push_back({high, static_cast<int32_t>(bits.ReadBits(prefixBits)), 32, 0});
    if (hasOutOfBand) lines.push_back({0, static_cast<int32_t>(bits.ReadBits(prefixBits)), kOutOfBand, 0});
    return JBIG2HuffmanTable(std::move(lines));
}

uint32_t JBIG2BitReader::ReadBit() {
    // A byte is fetched only when a bit of it is needed, so the cursor is never ahead of the byte
    // in use.
    if (mBits == 0) {
        mByte = mData.Byte();
        mBits = 8;
    }
    --mBits;
    return (mByte >> mBits) & 1;
}

uint32_t JBIG2BitReader::ReadBits(int inCount) {
    uint32_t value = 0;
    for (int i = 0; i < inCount; ++i) value = (value << 1) | ReadBit();
    return value;
}

// With standard table 1, the bits 10 followed by 00000100 match the line that starts at 16 with 8
// offset bits and give 16 + 4 = 20. An out-of-band code returns false and leaves outValue
// untouched.
bool DecodeHuffman(JBIG2BitReader& ioReader, const JBIG2HuffmanTable& inTable, int32_t& outValue) {
    uint32_t code = 0;
    int length = 0;
    for (const auto& line : inTable.Lines()) {
        while (length < line.prefixLength) {
            code = (code << 1) | ioReader.ReadBit();
            ++length;
        }
        if (static_cast<uint32_t>(line.prefixCode) != code) continue;
        if (line.rangeLength == JBIG2HuffmanTable::kOutOfBand) return false;
        int64_t value;
        if (line.rangeLength == JBIG2HuffmanTable::kLowerRange)
            value = int64_t{line.rangeLow} - ioReader.ReadBits(32);
        else
            value = int64_t{line.rangeLow} + ioReader.ReadBits(line.rangeLength);
        // The offset can be any unsigned 32-bit number, so the sum is made in 64 bits and may fall
        // outside int32_t.
        if (value < INT32_MIN || value > INT32_MAX) JBIG2Fail(kJBIG2BadData);
        outValue = static_cast<int32_t>(value);
        return true;
    }
    JBIG2Fail(kJBIG2BadData);
}
