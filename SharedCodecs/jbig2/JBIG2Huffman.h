// Huffman decoding of JBIG2: tables of lines (the 15 standard tables and tables read from tables
// segments), the bit reader over segment data, and the decoding of one value. One thread.
#pragma once

#include <cstdint>
#include <vector>

#include "SharedCodecs/jbig2/JBIG2Data.h"

struct JBIG2HuffmanLine {
    int32_t rangeLow;
    int32_t prefixLength;  // 0: the line is not used
    int32_t rangeLength;   // kOutOfBand, kLowerRange, or the number of offset bits
    int32_t prefixCode;
};

class JBIG2HuffmanTable {
public:
    static constexpr int32_t kOutOfBand = -2;
    static constexpr int32_t kLowerRange = -3;  // value = range low - offset (32 bits)
    // An upper-range line is an ordinary line with 32 offset bits.

    JBIG2HuffmanTable() = default;
    // Lines in table order; prefix codes are assigned from the prefix lengths.
    explicit JBIG2HuffmanTable(std::vector<JBIG2HuffmanLine> inLines);

    // Standard table B.1 .. B.15 (inNumber 1 to 15).
    static const JBIG2HuffmanTable& Standard(int inNumber);
    // A table from a tables segment's data.
    static JBIG2HuffmanTable Read(JBIG2Data inData);

    const std::vector<JBIG2HuffmanLine>& Lines() const { return mLines; }

private:
    std::vector<JBIG2HuffmanLine> mLines;  // used lines by increasing prefix length
};

// Reads bits most significant first from segment data.
class JBIG2BitReader {
public:
    explicit JBIG2BitReader(JBIG2Data& ioData) : mData(ioData) {}
    uint32_t ReadBit();
    uint32_t ReadBits(int inCount);  // 0 to 32
    // Skips the rest of the current byte.
    void Align() { mBits = 0; }
    JBIG2Data& Data() { mBits = 0; return mData; }

private:
    JBIG2Data& mData;
    uint32_t mByte = 0;
    int mBits = 0;  // bits left in mByte
};

// Decodes one value; false for out-of-band. A code that no line matches is bad data.
bool DecodeHuffman(JBIG2BitReader& ioReader, const JBIG2HuffmanTable& inTable, int32_t& outValue);

// Gives prefix codes to the lines from their prefix lengths, in table order within each length.
void AssignCodes(std::vector<JBIG2HuffmanLine>& ioLines);
