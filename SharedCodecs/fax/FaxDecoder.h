// Decodes CCITT Group 4 (two-dimensional, T.6) coded rows: the MMR coding of JBIG2 regions and the
// K < 0 case of the CCITTFaxDecode filter. Reads from one span of bytes, which must outlive the
// decoder. One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class FaxDecoder {
public:
    enum class RowResult { Row, End, Error };

    FaxDecoder(const uint8_t* inData, size_t inSize, uint32_t inColumns);

    // Clears the (inColumns + 7) / 8 bytes of outRow and decodes the next row into them, 1 = black.
    // End: an end-of-block code or the end of the data came before the row; Error: a bad code. Either
    // leaves outRow as far as it was decoded.
    RowResult DecodeRow(uint8_t* outRow);
    // Consumes an end-of-block code when one follows.
    void SkipEndOfBlock();
    // Bytes used so far, counting a partly used byte.
    size_t BytesUsed() const { return (mBitPos + 7) / 8; }

private:
    uint32_t Peek(int inBits) const;
    bool Consume(int inBits);
    // A run of the colour (0 white, 1 black): make-up codes summed up to a terminating code; -1 on error.
    int64_t ReadRun(int inColour);

    const uint8_t* mData;
    size_t mSize;
    size_t mBitPos = 0;
    uint32_t mColumns;
    std::vector<uint32_t> mReference;  // changing elements of the previous row, then two sentinels
    std::vector<uint32_t> mCurrent;
};
