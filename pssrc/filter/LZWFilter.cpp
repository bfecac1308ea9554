/*
 * Decodes and encodes LZW data with codes of up to 12 bits, packed from either end of a byte. The
 * decoder's refill takes codes from readCode, adds the next table entry and rebuilds each string
 * in emitString; the encoder's write feeds encodeByte, which sends a code through putCode when the
 * longest known string ends. Both sides must change the code width at the same point in the data,
 * though the decoder's table runs one entry behind the encoder's. The makers ask the context's
 * permission first and stack a PredictorFilter where the parameters want one.
 */
#include "pssrc/filter/LZWFilter.h"

#include <algorithm>
#include <cstring>

#include "pssrc/core/PSContext.h"
#include "pssrc/filter/FilterParams.h"
#include "pssrc/filter/PredictorFilter.h"

namespace {
constexpr int32_t kMaxCodes = 4096;
}  // namespace

LZWDecodeFilter::LZWDecodeFilter(CPSStream& inSource, const PSObject& inParams, ExtLink inLink)
    : CPSFilter(inSource, inParams, StreamMode::Read, inLink, "LZWDecode") {
    PSContext& theContext = context();
    // Serves only as the default of UnitLength, which wins when both are given; the two bit order
    // keys work the same way.
    mUnit = paramInt(theContext, inParams, "InitialCodeLength", 8, 1, 8);
    mUnit = paramInt(theContext, inParams, "UnitLength", mUnit, 1, 8);
    mLowBitFirst = paramFlag(theContext, inParams, "FirstBitLowOrder", false);
    mLowBitFirst = paramFlag(theContext, inParams, "LowBitFirst", mLowBitFirst);
    mBlockData = paramFlag(theContext, inParams, "BlockData", false);
    mEarlyChange = paramFlag(theContext, inParams, "EarlyChange", true) ? 1 : 0;
    // For 8-bit units the clear code is 256, the end code 257, and strings start at 258 with 9-bit
    // codes; for 4-bit units these are 16, 17, 18 and 5 bits.
    mClear = 1 << mUnit;
    mEndOfData = mClear + 1;
    for (int32_t i = 0; i < mClear; ++i) {
        mValue[i] = static_cast<uint8_t>(i);
        mFirst[i] = static_cast<uint8_t>(i);
        mPrefix[i] = -1;
        mLength[i] = 1;
    }
    reset();
    mCur = mEnd = mOut;
}

// Old table entries stay in place, since refill refuses codes above mNextCode. Bits already read
// stay too: they belong to the next code.
void LZWDecodeFilter::reset() {
    mNextCode = mEndOfData + 1;
    mCodeWidth = mUnit + 1;
    mFirstCode = true;
    mPrevious = -1;
}

// With BlockData each block is led by its length: 3 a b c 0 gives a, b, c, and the 0 sets
// mBlockEnd. A source that ends where a length is due counts as that 0.
int LZWDecodeFilter::nextByte() {
    if (!mBlockData) return mSource.getChar();
    if (mBlockEnd) return -1;
    if (mBlockLeft == 0) {
        const int theLength = mSource.getChar();
        if (theLength <= 0) {
            mBlockEnd = true;
            return -1;
        }
        mBlockLeft = theLength;
    }
    --mBlockLeft;
    return mSource.getChar();
}

// High bit first, bytes enter at the bottom and the code leaves from the top: at width 9, 0x80
// 0x0B make 0x800B, a shift right by 7 gives 256, and the 7 bits 0x0B wait for the next byte. Low
// bit first is the mirror image. A last piece shorter than a code is dropped.
int32_t LZWDecodeFilter::readCode() {
    while (mBitCount < mCodeWidth) {
        const int theByte = nextByte();
        if (theByte < 0) {
            // A zero-length block announces the end of data.
            return mBlockEnd ? mEndOfData : -1;
        }
        if (mLowBitFirst) {
            mBits |= static_cast<uint32_t>(theByte) << mBitCount;
        } else {
            mBits = (mBits << 8) | static_cast<uint32_t>(theByte);
        }
        mBitCount += 8;
    }
    const uint32_t theMask = (1u << mCodeWidth) - 1;
    int32_t theCode;
    if (mLowBitFirst) {
        theCode = static_cast<int32_t>(mBits & theMask);
        mBits >>= mCodeWidth;
    } else {
        theCode = static_cast<int32_t>((mBits >> (mBitCount - mCodeWidth)) & theMask);
    }
    mBitCount -= mCodeWidth;
    if (!mLowBitFirst) mBits &= (1u << mBitCount) - 1;
    return theCode;
}

void LZWDecodeFilter::emitUnit(uint8_t inValue) {
    if (mUnit == 8) {
        mOut[mOutCount++] = inValue;
        return;
    }
    // Shorter units are packed high bits first: with 4-bit units, 0xA then 0x5 make 0xA5. A part
    // byte carries over between strings and refills.
    mUnitBits = (mUnitBits << mUnit) | inValue;
    mUnitCount += mUnit;
    if (mUnitCount >= 8) {
        mUnitCount -= 8;
        mOut[mOutCount++] = static_cast<uint8_t>(mUnitBits >> mUnitCount);
        mUnitBits &= (1u << mUnitCount) - 1;
    }
}

void LZWDecodeFilter::flushUnits() {
    if (mUnitCount > 0) mOut[mOutCount++] = static_cast<uint8_t>(mUnitBits << (8 - mUnitCount));
    mUnitBits = 0;
    mUnitCount = 0;
}

// The stored length gives the last value's place: if 258 stands for 65 66, mValue[258] = 66 goes
// to index 1, then its link leads to 65 for index 0.
void LZWDecodeFilter::emitString(int32_t inCode) {
    // Values root first: walk the prefix links backwards into place (8-bit units straight into the
    // output).
    const int32_t theLength = mLength[inCode];
    uint8_t theString[kMaxCodes];
    uint8_t* const theTarget = mUnit == 8 ? mOut + mOutCount : theString;
    int32_t theCode = inCode;
    for (int32_t i = theLength; i-- > 0 && theCode >= 0;) {
        theTarget[i] = mValue[theCode];
        theCode = mPrefix[theCode];
    }
    if (mUnit == 8) {
        mOutCount += static_cast<size_t>(theLength);
        return;
    }
    for (int32_t i = 0; i < theLength; ++i) emitUnit(theString[i]);
}

bool LZWDecodeFilter::refill() {
    mOutCount = 0;
    // A code gives at most 4096 values; stop while a whole one still fits.
    while (mOutCount <= sizeof mOut - kMaxCodes - 1 && !mDataEnded && mStatus == StreamStatus::Open) {
        const int32_t theCode = readCode();
        if (theCode < 0) {
            mDataEnded = true;
            break;
        }
        // After a start or a reset only a plain value is taken; another code, such as the clear
        // code that opens a stream, is dropped and leaves mPrevious at -1.
        if (mFirstCode) {
            mFirstCode = false;
            if (theCode < mClear) {
                emitString(theCode);
                mPrevious = theCode;
            }
            continue;
        }
        if (theCode == mEndOfData) {
            flushUnits();
            mDataEnded = true;
            break;
        }
        if (theCode == mClear) {
            reset();
            continue;
        }
        // Tested after the end and clear codes, which a full table must still accept; another code
        // could need an entry past the last index.
        if (mNextCode >= kMaxCodes) {
            context().message("LZWDecode: dictionary full!\n");
            setError();
            break;
        }
        // Keeps table reads within filled entries. A code equal to mNextCode names the entry about
        // to be made, so it needs a previous string to build on.
        if (theCode > mNextCode || (theCode == mNextCode && mPrevious < 0)) {
            context().message("LZWDecode: invalid code (%d), dic %d!\n", theCode, mNextCode);
            setError();
            break;
        }
        if (mPrevious < 0) {
            // The first code after a dropped one starts the strings afresh.
            emitString(theCode);
            mPrevious = theCode;
            continue;
        }
        // A code not yet in the table is the previous string plus that string's own first value:
        // after 65, code 258 becomes 65 65. The entry is therefore stored before emitString reads
        // it.
        const uint8_t theFirst = theCode == mNextCode ? mFirst[mPrevious] : mFirst[theCode];
        // The new entry: the previous string and the first value of this one.
        mValue[mNextCode] = theFirst;
        mPrefix[mNextCode] = static_cast<int16_t>(mPrevious);
        mFirst[mNextCode] = mFirst[mPrevious];
        mLength[mNextCode] = static_cast<uint16_t>(std::min<int32_t>(mLength[mPrevious] + 1, kMaxCodes));
        ++mNextCode;
        emitString(theCode);
        // With EarlyChange 9 bits become 10 when mNextCode reaches 511, otherwise at 512.
        if (mNextCode + mEarlyChange == (1 << mCodeWidth) && mCodeWidth < 12) ++mCodeWidth;
        mPrevious = theCode;
    }
    mCur = mOut;
    mEnd = mOut + mOutCount;
    return mOutCount > 0;
}

LZWEncodeFilter::LZWEncodeFilter(CPSStream& inTarget, const PSObject& inParams, ExtLink inLink)
    : CPSFilter(inTarget, inParams, StreamMode::Write, inLink, "LZWEncode") {
    PSContext& theContext = context();
    mLowBitFirst = paramFlag(theContext, inParams, "FirstBitLowOrder", false);
    mLowBitFirst = paramFlag(theContext, inParams, "LowBitFirst", mLowBitFirst);
    mEarlyChange = paramFlag(theContext, inParams, "EarlyChange", true) ? 1 : 0;
    for (Slot& theSlot : mTable) theSlot.key = -1;
    putCode(256);
}

void LZWEncodeFilter::flushOutput(bool inAll) {
    // A code adds at most 2 bytes (7 bits held and 12 new), so the room kept here fits the next
    // code and the padding byte of close.
    if (!inAll && mOutCount + 5 < sizeof mOut) return;
    if (mOutCount && mSource.write(mOut, mOutCount) != mOutCount) setError();
    mOutCount = 0;
}

void LZWEncodeFilter::putCode(int32_t inCode) {
    const uint32_t theCode = static_cast<uint32_t>(inCode);
    if (mLowBitFirst) {
        mBits |= theCode << mBitCount;
        mBitCount += mCodeWidth;
        while (mBitCount >= 8) {
            mOut[mOutCount++] = static_cast<uint8_t>(mBits);
            mBits >>= 8;
            mBitCount -= 8;
        }
    } else {
        mBits = (mBits << mCodeWidth) | theCode;
        mBitCount += mCodeWidth;
        while (mBitCount >= 8) {
            mBitCount -= 8;
            mOut[mOutCount++] = static_cast<uint8_t>(mBits >> mBitCount);
        }
        mBits &= (1u << mBitCount) - 1;
    }
    mOutputBits += static_cast<uint64_t>(mCodeWidth);
    flushOutput(false);
}

void LZWEncodeFilter::resetTable() {
    for (Slot& theSlot : mTable) theSlot.key = -1;
    // Goes out before mCodeWidth drops to 9, because the decoder still reads it at the old width.
    putCode(256);
    mCodeWidth = 9;
    mNextCode = 258;
}

void LZWEncodeFilter::encodeByte(uint8_t inByte) {
    ++mInputBytes;
    if (mPrefix < 0) {
        mPrefix = inByte;
        return;
    }
    // Prefix codes stay below 4096, so the key is unique to its pair and cannot be -1, the mark of
    // a free slot: 66 after 65 gives 66 * 4096 + 65 = 270401.
    const int32_t theKey = inByte * 4096 + mPrefix;
    int32_t theSlot = (inByte << 5) ^ mPrefix;
    if (theSlot >= kSlots) theSlot -= kSlots;
    const int32_t theStep = theSlot == 0 ? 1 : kSlots - theSlot;
    // Stops only at the key or a free slot, so kSlots must stay above the 3835 strings (codes 258
    // to 4092) the table can hold. The free slot found takes the new string below.
    while (mTable[theSlot].key != -1 && mTable[theSlot].key != theKey) {
        theSlot -= theStep;
        if (theSlot < 0) theSlot += kSlots;
    }
    if (mTable[theSlot].key == theKey) {
        mPrefix = mTable[theSlot].code;
        return;
    }
    putCode(mPrefix);
    mPrefix = inByte;
    // Starting over at 4093 keeps the width test below from going past 12 bits. inByte, already in
    // mPrefix, begins the first string after the clear code.
    if (mNextCode == 4093) {
        resetTable();
        return;
    }
    mTable[theSlot].key = theKey;
    mTable[theSlot].code = static_cast<int16_t>(mNextCode++);
    // The decoder is one entry behind, hence > here and == there: with EarlyChange both go to 10
    // bits when mNextCode is 512 here and 511 there.
    if (mNextCode + mEarlyChange > (1 << mCodeWidth)) {
        ++mCodeWidth;
    } else if (mInputBytes >= mNextCheck) {
        mNextCheck = mInputBytes + 10000;
        // Counts from the start of the data: 10000 bytes in 40000 bits give 64. A ratio no higher
        // than at the last check clears the table, and the 0 then stored lets the next check pass.
        const uint64_t theRatio = mOutputBits ? mInputBytes * 256 / mOutputBits : 0;
        if (theRatio > mLastRatio) {
            mLastRatio = theRatio;
        } else {
            mLastRatio = 0;
            resetTable();
        }
    }
}

size_t LZWEncodeFilter::write(const void* inData, size_t inCount) {
    if (mStatus != StreamStatus::Open) return 0;
    context().environment().spend(inCount);  // encoding is charged to the poll, as decoding is
    const auto* theBytes = static_cast<const uint8_t*>(inData);
    for (size_t i = 0; i < inCount; ++i) encodeByte(theBytes[i]);
    mBytesWritten += inCount;
    return inCount;
}

int LZWEncodeFilter::putc(int inByte) {
    const uint8_t theByte = static_cast<uint8_t>(inByte);
    return write(&theByte, 1) == 1 ? 0 : -1;
}

// The order is fixed: the string still held in mPrefix, the end code, zero bits up to a whole
// byte, then the buffer.
void LZWEncodeFilter::close() {
    if (mStatus == StreamStatus::Open) {
        if (mPrefix >= 0) {
            putCode(mPrefix);
            // The decoder adds an entry for this last code and may widen before the end code.
            if (mNextCode + mEarlyChange == (1 << mCodeWidth) && mCodeWidth < 12) ++mCodeWidth;
            mPrefix = -1;
        }
        putCode(257);
        if (mBitCount > 0) {
            mOut[mOutCount++] = static_cast<uint8_t>(mLowBitFirst ? mBits : mBits << (8 - mBitCount));
            mBits = 0;
            mBitCount = 0;
        }
        flushOutput(true);
        mSource.flush();
    }
    CPSFilter::close();
}

PSError makeLZWDecode(const FilterArgs& inArgs, CPSStream*& outFilter) {
    PSContext& theContext = inArgs.source.context();
    if (!theContext.lzwDecodeAllowed()) return PSError::unregistered;
    if (!PredictorFilter::wanted(theContext, inArgs.params)) {
        outFilter = new LZWDecodeFilter(inArgs.source, inArgs.params, inArgs.link);
        return PSError::noerror;
    }
    MV_TRY(PredictorFilter::checkParams(theContext, inArgs.params));
    auto* theDecoder = new LZWDecodeFilter(inArgs.source, inArgs.params, ExtLink::No);
    try {
        outFilter = new PredictorFilter(*theDecoder, inArgs.params, StreamMode::Read, inArgs.link);
    } catch (...) {
        delete theDecoder;
        throw;
    }
    return PSError::noerror;
}

PSError makeLZWEncode(const FilterArgs& inArgs, CPSStream*& outFilter) {
    PSContext& theContext = inArgs.source.context();
    if (!theContext.lzwEncodeAllowed()) return PSError::unregistered;
    // Read over the full integer range, so that 3 or -1 is refused below instead of being clamped
    // to a valid value.
    const int32_t thePredictor = paramInt(theContext, inArgs.params, "Predictor", 1, INT32_MIN, INT32_MAX);
    if (thePredictor == 1) {
        outFilter = new LZWEncodeFilter(inArgs.source, inArgs.params, inArgs.link);
        return PSError::noerror;
    }
    if (thePredictor != 2 && thePredictor < 10) {
        theContext.message("LZWEncode: \"Predictor\" value %d not supported", thePredictor);
        return PSError::rangecheck;
    }
    const int32_t theBits = paramInt(theContext, inArgs.params, "BitsPerComponent", 8, INT32_MIN, INT32_MAX);
    if (PredictorFilter::checkParams(theContext, inArgs.params) != PSError::noerror) {
        theContext.message("LZWEncode: Horizontal differencing \"Predictor\" notsupported with %d-bit samples", theBits);
        return PSError::rangecheck;
    }
    auto* theEncoder = new LZWEncodeFilter(inArgs.source, inArgs.params, ExtLink::No);
    try {
        outFilter = new PredictorFilter(*theEncoder, inArgs.params, StreamMode::Write, inArgs.link);
    } catch (...) {
        delete theEncoder;
        throw;
    }
    return PSError::noerror;
}
