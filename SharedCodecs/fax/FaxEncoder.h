// Encodes bitmap rows with CCITT fax coding, the counterpart of FaxDecoder with the same FaxParams:
// one-dimensional (K = 0), mixed with every K-th row one-dimensional (K > 0) or two-dimensional
// (K < 0); EOLs before the rows (EndOfLine), rows starting on byte boundaries (EncodedByteAlign), an
// end-of-block code at the end (EndOfBlock); rows given 0 = black unless BlackIs1. Uncompressed mode
// is never written. One thread.
#pragma once

#include <cstdint>
#include <vector>

#include "SharedCodecs/fax/FaxDecoder.h"

class FaxEncoder {
public:
    explicit FaxEncoder(const FaxParams& inParams);

    // Codes one row of (columns + 7) / 8 bytes and appends the whole bytes made to ioOut.
    void encodeRow(const uint8_t* inRow, std::vector<uint8_t>& ioOut);
    // Appends the end-of-block code (when asked for) and the last partial byte, padded with 0 bits.
    void finish(std::vector<uint8_t>& ioOut);

private:
    void putBits(uint32_t inBits, int inLength);
    void putCode(const char* inBits);
    void putRun(int64_t inRun, int inColour);
    void putEOL(int inTag);  // inTag < 0: no tag bit
    void moveBytes(std::vector<uint8_t>& ioOut);
    void encode1D();
    void encode2D();

    FaxParams mParams;
    int32_t mRow = 0;
    std::vector<uint8_t> mBytes;  // whole bytes not yet handed out
    uint32_t mBitBuffer = 0;
    int mBitCount = 0;            // bits in mBitBuffer, fewer than 8 between calls
    uint64_t mTotalBits = 0;
    std::vector<uint32_t> mReference;
    std::vector<uint32_t> mChanges;
};
