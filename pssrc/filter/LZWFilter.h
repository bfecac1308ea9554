// The LZWDecode and LZWEncode filters.
#pragma once

#include <cstdint>

#include "pssrc/core/CPSFilter.h"
#include "pssrc/filter/FilterFactory.h"

// Codes of 9 to 12 bits with the clear (2^unit) and end-of-data (2^unit + 1) codes. The decoder takes
// UnitLength (InitialCodeLength) 1 to 8, LowBitFirst (FirstBitLowOrder), BlockData and EarlyChange; an
// invalid code or a full dictionary ends the data with a message and the error status.
class LZWDecodeFilter : public CPSFilter {
public:
    LZWDecodeFilter(CPSStream& inSource, const PSObject& inParams, ExtLink inLink);

protected:
    bool refill() override;

private:
    // The next code, or -1 when the source ended inside it.
    int32_t readCode();
    int nextByte();
    void reset();
    // Appends the string of a code; false when it is not in the dictionary.
    void emitString(int32_t inCode);
    void emitUnit(uint8_t inValue);
    void flushUnits();

    int32_t mUnit = 8;
    bool mLowBitFirst = false;
    bool mBlockData = false;
    int32_t mEarlyChange = 1;
    int32_t mClear = 256;
    int32_t mEndOfData = 257;
    int32_t mNextCode = 258;
    int32_t mCodeWidth = 9;
    int32_t mPrevious = -1;
    bool mFirstCode = true;
    bool mDataEnded = false;
    uint32_t mBits = 0;
    int32_t mBitCount = 0;
    int32_t mBlockLeft = 0;
    bool mBlockEnd = false;
    uint32_t mUnitBits = 0;
    int32_t mUnitCount = 0;
    uint8_t mValue[4096];
    int16_t mPrefix[4096];
    uint16_t mLength[4096];
    uint8_t mFirst[4096];
    uint8_t mOut[8192];
    size_t mOutCount = 0;
};

// 8-bit units, clear code first, the table reset before code 4093 and whenever the compression ratio
// stops improving; EarlyChange and LowBitFirst (FirstBitLowOrder) as for the decoder. A predictor
// (Predictor 2 or PNG) runs before it through makeLZWEncode.
class LZWEncodeFilter : public CPSFilter {
public:
    LZWEncodeFilter(CPSStream& inTarget, const PSObject& inParams, ExtLink inLink);

    int putc(int inByte) override;
    size_t write(const void* inData, size_t inCount) override;
    void close() override;

private:
    void encodeByte(uint8_t inByte);
    void putCode(int32_t inCode);
    void resetTable();
    void flushOutput(bool inAll);

    static constexpr int32_t kSlots = 9001;
    struct Slot {
        int32_t key;  // byte * 4096 + prefix; -1 when empty
        int16_t code;
    };
    Slot mTable[kSlots];
    bool mLowBitFirst = false;
    int32_t mEarlyChange = 1;
    int32_t mPrefix = -1;
    int32_t mCodeWidth = 9;
    int32_t mNextCode = 258;
    uint64_t mInputBytes = 0;
    uint64_t mOutputBits = 0;
    uint64_t mLastRatio = 0;
    uint64_t mNextCheck = 10000;
    uint32_t mBits = 0;
    int32_t mBitCount = 0;
    uint8_t mOut[1024];
    size_t mOutCount = 0;
};

PSError makeLZWDecode(const FilterArgs& inArgs, CPSStream*& outFilter);
PSError makeLZWEncode(const FilterArgs& inArgs, CPSStream*& outFilter);
