// The ASCIIHexDecode and ASCIIHexEncode filters, and the hex routines of readhexstring and
// writehexstring.
#pragma once

#include "pssrc/core/CPSFilter.h"
#include "pssrc/filter/FilterFactory.h"

// Decoding skips everything but hexadecimal digits (either case) and ends at '>', which it consumes and
// nothing after it; a pending first digit there counts as a high nibble. Encoding writes two upper-case
// digits per byte, a line feed after every 37 pairs, and '>' on close.
class ASCIIHexFilter : public CPSFilter {
public:
    ASCIIHexFilter(CPSStream& inSourceOrTarget, const PSObject& inParams, StreamMode inMode, ExtLink inLink);

    int putc(int inByte) override;
    size_t write(const void* inData, size_t inCount) override;
    void close() override;
    int64_t length() override { return mSource.length(); }

    // The value of a hexadecimal digit, or -1.
    static int digitValue(int inByte);
    // Writes two upper-case digits per byte, without line breaks: the count of digits written.
    static size_t encode(const uint8_t* inBytes, size_t inCount, CPSStream& ioTarget);

protected:
    bool refill() override;

private:
    uint8_t mBuffer[2048];
    int mPendingDigit = -1;
    bool mEnded = false;
    int mPairs = 0;
};

PSError makeASCIIHexDecode(const FilterArgs& inArgs, CPSStream*& outFilter);
PSError makeASCIIHexEncode(const FilterArgs& inArgs, CPSStream*& outFilter);
