// What the symbol and text procedures decode with: the arithmetic decoder or the Huffman bit reader
// (one of the two), the decoder's contexts and its budget. Borrowed for one procedure call.
#pragma once

#include "SharedCodecs/jbig2/JBIG2Budget.h"
#include "SharedCodecs/jbig2/JBIG2Contexts.h"
#include "SharedCodecs/jbig2/JBIG2Huffman.h"
#include "SharedCodecs/jbig2/MQDecoder.h"

struct JBIG2Coding {
    MQDecoder* arithmetic = nullptr;  // set under arithmetic coding
    JBIG2BitReader* bits = nullptr;   // set under Huffman coding
    JBIG2Contexts& contexts;
    JBIG2Budget& budget;

    bool Huffman() const { return bits != nullptr; }
    // One value from the table (Huffman) or the integer contexts (arithmetic); false for out-of-band.
    bool Integer(MQIntegerContexts& ioContexts, const JBIG2HuffmanTable* inTable, int32_t& outValue) {
        if (bits) return DecodeHuffman(*bits, *inTable, outValue);
        return DecodeInteger(*arithmetic, ioContexts, outValue);
    }
    // The same where out-of-band is bad data.
    int32_t Value(MQIntegerContexts& ioContexts, const JBIG2HuffmanTable* inTable) {
        int32_t value = 0;
        if (!Integer(ioContexts, inTable, value)) JBIG2Fail(kJBIG2BadData);
        return value;
    }
};

// The least n with 2^n >= inCount.
inline int CodeLength(uint64_t inCount) {
    int length = 0;
    while ((uint64_t{1} << length) < inCount) ++length;
    return length;
}
