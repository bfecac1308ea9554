/*
 * Decodes binary tokens from a stream or a string into objects and numbers, and writes objects as
 * binary sequences. readBinaryToken picks the decoder by the token's leading byte; a sequence is
 * read whole by readSequence and unpacked by decodeArray, which calls itself for nested arrays.
 * Writing takes two passes: measure checks the objects and adds up their size, then
 * SequenceEncoder fills a buffer of just that size without checks of its own, so the two must
 * agree on what each object takes. Nothing reaches the stream until the whole sequence is encoded.
 */
#include "pssrc/core/BinaryToken.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "pssrc/core/CPSStream.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/SystemNames.h"

namespace {

enum class ByteOrder { High, Low };

// A sequence larger than this is refused rather than read (its records and text are read whole) or
// written.
constexpr uint32_t kMaxSequenceBytes = uint32_t{16} << 20;
// Bounds the recursion of decodeArray. Offsets come from the data, so an array record may point at
// its own level and would otherwise be followed without end.
constexpr int kMaxNesting = 64;
// Bounds the recursion of measure; an array that contains itself ends here too, as a limitcheck.
constexpr int kMaxWriteNesting = 20;

uint32_t read32(const uint8_t* inBytes, ByteOrder inOrder) {
    // Each byte is widened to unsigned before its shift, as a byte of 128 or more shifted by 24
    // would not fit a signed int.
    if (inOrder == ByteOrder::High)
        return uint32_t{inBytes[0]} << 24 | uint32_t{inBytes[1]} << 16 | uint32_t{inBytes[2]} << 8 | inBytes[3];
    return uint32_t{inBytes[3]} << 24 | uint32_t{inBytes[2]} << 16 | uint32_t{inBytes[1]} << 8 | inBytes[0];
}

uint16_t read16(const uint8_t* inBytes, ByteOrder inOrder) {
    return inOrder == ByteOrder::High ? static_cast<uint16_t>(inBytes[0] << 8 | inBytes[1])
                                      : static_cast<uint16_t>(inBytes[1] << 8 | inBytes[0]);
}

// IEEE and native reals read the same: the native format is IEEE, low-order first on this machine. An
// infinite real or one that is not a number is undefinedresult: no such real enters the interpreter.
PSError readReal(const uint8_t* inBytes, ByteOrder inOrder, PSObject& outReal) {
    // read32 has already put the bits in the machine's order, so copying them into a float of the
    // same size gives the number.
    const uint32_t theBits = read32(inBytes, inOrder);
    float theValue;
    std::memcpy(&theValue, &theBits, sizeof theValue);
    if (!std::isfinite(theValue)) return PSError::undefinedresult;
    outReal = PSObject::makeReal(theValue);
    return PSError::noerror;
}

// A fixed-point number with inScale fraction bits: an integer without fraction bits, else a real.
PSObject fixedPoint(int32_t inValue, int inScale) {
    // For example 384 with 8 fraction bits is 384 / 256 = 1.5.
    if (inScale == 0) return PSObject::makeInt(inValue);
    return PSObject::makeReal(std::ldexp(static_cast<double>(inValue), -inScale));
}

// A short read counts as a failure, but the bytes it took stay consumed.
bool readExactly(CPSStream& ioStream, uint8_t* outBytes, size_t inCount) {
    return ioStream.readBytes(outBytes, inCount) == inCount;
}

// A number of a homogeneous array (149) or a fixed-point token (137) in representation inRep (0-127):
// its size in bytes, 0 when the representation has none.
size_t numberSize(int inRep) {
    // 0 to 31 are 32-bit fixed-point numbers with that many fraction bits, 32 to 47 are 16-bit
    // ones with inRep - 32 fraction bits, and 48 and 49 are reals.
    if (inRep <= 31) return 4;
    if (inRep <= 47) return 2;
    if (inRep <= 49) return 4;
    return 0;
}

PSError readNumber(const uint8_t* inBytes, int inRep, ByteOrder inOrder, PSObject& outNumber) {
    // Callers must first rule out representations without a size, as everything above 47 is read
    // as a real here. For example 36 with the high-order first bytes 0 and 24 has 36 - 32 = 4
    // fraction bits and gives 24 / 16 = 1.5.
    if (inRep > 47) return readReal(inBytes, inOrder, outNumber);
    if (inRep <= 31) outNumber = fixedPoint(static_cast<int32_t>(read32(inBytes, inOrder)), inRep);
    else outNumber = fixedPoint(static_cast<int16_t>(read16(inBytes, inOrder)), inRep - 32);
    return PSError::noerror;
}

// Decodes inCount records at inOffset of a sequence's data (records and text; offsets count from the
// first record) into a new literal array.
PSError decodeArray(PSContext& ioContext, const std::vector<uint8_t>& inData, uint64_t inOffset, uint32_t inCount,
                    ByteOrder inOrder, int inDepth, PSObject& outArray) {
    // The sum is done in 64 bits so that a large offset cannot wrap past the check. It covers all
    // the records at once: 3 records at offset 16 need 40 bytes of data.
    if (inDepth > kMaxNesting || inOffset + uint64_t{inCount} * 8 > inData.size()) return PSError::syntaxerror;
    MV_TRY(PSObject::newArray(ioContext, static_cast<int32_t>(inCount), outArray));
    for (uint32_t i = 0; i < inCount; ++i) {
        const uint8_t* theRecord = inData.data() + inOffset + 8 * uint64_t{i};
        // The first byte holds the executable flag in its top bit and the type in the other seven.
        // The second byte is not looked at, then come a 16-bit length and a 32-bit value.
        const bool theExec = (theRecord[0] & 0x80) != 0;
        const int theType = theRecord[0] & 0x7F;
        const auto theLength = static_cast<int16_t>(read16(theRecord + 2, inOrder));
        const uint32_t theValue = read32(theRecord + 4, inOrder);
        PSObject theObject;
        switch (theType) {
        case 1: theObject = PSObject::makeInt(static_cast<int32_t>(theValue)); break;
        case 2:
            // Length 0 marks an IEEE real; otherwise the length's magnitude modulo 32 is the
            // number of fraction bits. Length 16 with value 98304 gives 98304 / 65536 = 1.5, and
            // length 32 gives an integer.
            if (theLength == 0) MV_TRY(readReal(theRecord + 4, inOrder, theObject));
            else theObject = fixedPoint(static_cast<int32_t>(theValue), std::abs(static_cast<int>(theLength)) % 32);
            break;
        case 3:
        case 6: {
            // Length -1 makes the value an index into the system names, and a positive length
            // makes it the offset of the name's text. Length 0 or below -1 is a syntaxerror.
            if (theLength == -1) {
                if (theValue >= static_cast<uint32_t>(kSystemNameCount) || ioContext.systemName(static_cast<int>(theValue)).isNull())
                    return PSError::syntaxerror;
                theObject = ioContext.systemName(static_cast<int>(theValue));
            } else if (theLength > 0) {
                if (uint64_t{theValue} + static_cast<uint16_t>(theLength) > inData.size()) return PSError::syntaxerror;
                // inData is readSequence's own buffer and is gone when that returns, so the name
                // needs its own copy of the text.
                NameRec* theName = ioContext.internName(reinterpret_cast<const char*>(inData.data() + theValue), theLength,
                                                        TextStorage::Copy, kName_FromString);
                if (!theName) return PSError::VMerror;
                theObject = PSObject::fromName(theName, false);
            } else {
                return PSError::syntaxerror;
            }
            // Type 6 is a name looked up at once: the record yields the value found, and a failed
            // lookup ends the decoding with its error.
            if (theType == 6) {
                PSObject theFound;
                MV_TRY(ioContext.lookup(theObject, theFound));
                theObject = theFound;
            }
            break;
        }
        case 4: theObject = PSObject::makeBool(theValue != 0); break;
        case 5: {
            // An empty string's offset is neither checked nor used.
            const uint16_t theBytes = theLength > 0 ? static_cast<uint16_t>(theLength) : 0;
            if (theBytes > 0 && uint64_t{theValue} + theBytes > inData.size()) return PSError::syntaxerror;
            theObject = PSObject::newStringFrom(ioContext, inData.data() + (theBytes ? theValue : 0), theBytes);
            break;
        }
        case 9: {
            const uint32_t theElements = theLength > 0 ? static_cast<uint16_t>(theLength) : 0;
            // The value is the offset of the nested array's first record, counted from the start
            // of the data as at every level; the nested call checks it against the data's size.
            MV_TRY(decodeArray(ioContext, inData, theValue, theElements, inOrder, inDepth + 1, theObject));
            break;
        }
        case 0:
        case 7:
        case 8: break;
        default: theObject = PSObject::makeMark(0); break;  // 10 and above
        }
        // A looked-up value keeps its own executable attribute; the record's flag applies to the
        // other types.
        if (theType != 6) theObject.setExec(theExec);
        outArray.mValue.elems[i] = theObject;
    }
    return PSError::noerror;
}

PSError readSequence(PSContext& ioContext, CPSStream& ioStream, ByteOrder inOrder, PSObject& outObject) {
    uint8_t theHeader[7];
    if (!readExactly(ioStream, theHeader, 1)) return PSError::syntaxerror;
    // A nonzero first byte is the count of the short header, followed by a 16-bit total. Zero
    // announces the extended header, with a 16-bit count and a 32-bit total.
    uint32_t theCount = theHeader[0];
    uint32_t theTotal = 0;
    uint32_t theHeaderBytes = 4;
    if (theCount != 0) {
        if (!readExactly(ioStream, theHeader + 1, 2)) return PSError::syntaxerror;
        theTotal = read16(theHeader + 1, inOrder);
    } else {
        if (!readExactly(ioStream, theHeader + 1, 6)) return PSError::syntaxerror;
        theCount = read16(theHeader + 1, inOrder);
        theTotal = read32(theHeader + 3, inOrder);
        theHeaderBytes = 8;
    }
    // The total includes the header and the token's leading byte, which the caller has already
    // read. Testing for a smaller total first keeps the subtraction from wrapping. A short header
    // with total 20 leaves 16 bytes, room for two records without text.
    if (theTotal < theHeaderBytes || theTotal - theHeaderBytes > kMaxSequenceBytes) return PSError::syntaxerror;
    std::vector<uint8_t> theData(theTotal - theHeaderBytes);
    ioContext.memory().charge(theData.size());
    // As for token 149, all the bytes are read before the first array is made. A failed read goes
    // into theError instead of returning at once, so that the charge is released on both paths.
    const bool theRead = readExactly(ioStream, theData.data(), theData.size());
    PSError theError = theRead ? decodeArray(ioContext, theData, 0, theCount, inOrder, 0, outObject) : PSError::syntaxerror;
    ioContext.memory().release(theData.size());
    return theError;
}

// --- writing ---------------------------------------------------------------------------------------

void put32(uint8_t* outBytes, uint32_t inValue, ByteOrder inOrder) {
    for (int i = 0; i < 4; ++i) {
        const int theShift = inOrder == ByteOrder::High ? 24 - 8 * i : 8 * i;
        outBytes[i] = static_cast<uint8_t>(inValue >> theShift);
    }
}

void put16(uint8_t* outBytes, uint16_t inValue, ByteOrder inOrder) {
    // For example 0x1234 is stored as 0x12 0x34 high-order first and as 0x34 0x12 low-order first.
    outBytes[inOrder == ByteOrder::High ? 0 : 1] = static_cast<uint8_t>(inValue >> 8);
    outBytes[inOrder == ByteOrder::High ? 1 : 0] = static_cast<uint8_t>(inValue);
}

// The text of a string or name object, or null for other types.
const uint8_t* textOf(const PSObject& inObject, size_t& outLength) {
    outLength = 0;
    if (inObject.type() == OT_STRING) {
        outLength = inObject.mLen;
        return inObject.mValue.bytes;
    }
    if (inObject.type() == OT_NAME) {
        outLength = static_cast<size_t>(inObject.mValue.name->length);
        return reinterpret_cast<const uint8_t*>(inObject.mValue.name->text);
    }
    return nullptr;
}

// Element inIndex of an array or packed array.
PSObject elementOf(const PSObject& inArray, int32_t inIndex) {
    // The index must be below the array's length, as the direct access does not check it.
    if (inArray.type() == OT_ARRAY) return inArray.mValue.elems[inIndex];
    PSObject theElement;
    inArray.get(inIndex, theElement);
    return theElement;
}

// The bytes of records and of text a sequence takes.
struct SequenceSize {
    // Records and text are counted apart because the text starts where the last record ends. The
    // 64-bit sums can pass the limit without wrapping before measure tests them.
    uint64_t records = 0;
    uint64_t text = 0;
    uint64_t total() const { return records + text; }
};

// Adds the objects' records and text, nested arrays included (an array met twice counts twice); fails
// as writeBinaryObjectSequence does. inArray null: the objects of the top level.
PSError measure(const PSObject* inObjects, const PSObject* inArray, int32_t inCount, int inDepth, SequenceSize& ioSize) {
    // A level's records are counted before its elements are visited. A single array holding 1 and
    // the string "ab" takes 8 bytes for its own record, 16 for the elements' and 2 of text, 26 in
    // all.
    ioSize.records += 8 * static_cast<uint64_t>(inCount);
    for (int32_t i = 0; i < inCount; ++i) {
        // Tested at each element, so that an array shared many times over in nested arrays ends
        // the walk once the limit is passed, not after every copy has been counted.
        if (ioSize.total() > kMaxSequenceBytes) return PSError::limitcheck;
        const PSObject theObject = inArray ? elementOf(*inArray, i) : inObjects[i];
        switch (theObject.type()) {
        case OT_NULL:
        case OT_NUMBER:
        case OT_MARK: break;
        case OT_STRING:
        case OT_NAME: {
            // The text is copied into the sequence, so the string must be readable; names have no
            // such test.
            if (theObject.type() == OT_STRING && !theObject.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
            size_t theLength;
            textOf(theObject, theLength);
            ioSize.text += theLength;
            break;
        }
        case OT_ARRAY:
        case OT_PACKEDARRAY:
            if (inDepth >= kMaxWriteNesting) return PSError::limitcheck;
            if (!theObject.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
            MV_TRY(measure(nullptr, &theObject, theObject.mLen, inDepth + 1, ioSize));
            break;
        // A type that has no record fails here, before anything is written.
        default: return PSError::typecheck;
        }
    }
    return ioSize.total() > kMaxSequenceBytes ? PSError::limitcheck : PSError::noerror;
}

// Fills the records and text of a measured sequence. Offsets count from the first record; an array's
// records are reserved when the array is met and placed after the level that holds it.
class SequenceEncoder {
public:
    // outRecords is the first record, past the header. inTextStart is the size of all records,
    // nested ones included, as measure counted them.
    SequenceEncoder(uint8_t* outRecords, uint32_t inTextStart, ByteOrder inOrder)
        : mBase(outRecords), mNextText(inTextStart), mOrder(inOrder) {}

    void encodeAll(const PSObject* inObjects, int32_t inCount) {
        // Nested records start after the top level's. With an array of two numbers and the number
        // 7, the top level fills 0 to 15, the array's record gets offset 16, its elements go to 16
        // and 24, and text would start at 32.
        mNextFree = 8 * static_cast<uint32_t>(inCount);
        for (int32_t i = 0; i < inCount; ++i) encode(inObjects[i], mBase + 8 * i);
        while (!mQueue.empty()) {
            // Copied out, since pop_front destroys the entry and encoding its elements may queue
            // further arrays.
            const Pending thePending = mQueue.front();
            mQueue.pop_front();
            for (int32_t i = 0; i < thePending.array.mLen; ++i)
                encode(elementOf(thePending.array, i), mBase + thePending.offset + 8 * static_cast<uint32_t>(i));
        }
    }

private:
    // An array whose own record is written but whose elements are not, with the offset reserved
    // for them.
    struct Pending {
        PSObject array;
        uint32_t offset;
    };

    // Writes one eight-byte record. It makes no checks and relies on measure having passed the
    // same object.
    void encode(const PSObject& inObject, uint8_t* outRecord) {
        uint8_t theType = 0;  // null
        uint16_t theLength = 0;
        uint32_t theValue = 0;
        switch (inObject.type()) {
        case OT_NUMBER:
            // The length stays 0, which tells the reader that the value is an IEEE real and not a
            // fixed-point number.
            if (inObject.isReal()) {
                // Native reals are IEEE here: both formats write them in the sequence's byte order, as
                // the reader takes them.
                theType = 2;
                std::memcpy(&theValue, &inObject.mValue.r, sizeof theValue);
            } else {
                theType = inObject.isBool() ? 4 : 1;
                theValue = static_cast<uint32_t>(inObject.mValue.i);
            }
            break;
        case OT_STRING:
        case OT_NAME: {
            // A name is written as text with type 3, even when it is executable or a system name;
            // its executable attribute travels in the flag bit.
            theType = inObject.type() == OT_STRING ? 5 : 3;
            size_t theTextLength;
            const uint8_t* theText = textOf(inObject, theTextLength);
            theLength = static_cast<uint16_t>(theTextLength);
            theValue = mNextText;
            if (theTextLength > 0) std::memcpy(mBase + mNextText, theText, theTextLength);
            mNextText += static_cast<uint32_t>(theTextLength);
            break;
        }
        case OT_ARRAY:
        case OT_PACKEDARRAY:
            theType = 9;
            theLength = inObject.mLen;
            theValue = mNextFree;
            // Reserving the space now lets this record hold its final offset although the elements
            // are encoded later.
            mQueue.push_back({inObject, mNextFree});
            mNextFree += 8 * static_cast<uint32_t>(inObject.mLen);
            break;
        case OT_MARK: theType = 10; break;
        default: break;
        }
        outRecord[0] = static_cast<uint8_t>(theType | (inObject.isExec() ? 0x80 : 0));
        // writeBinaryObjectSequence puts the tag here in the first record, once all are encoded.
        outRecord[1] = 0;
        put16(outRecord + 2, theLength, mOrder);
        put32(outRecord + 4, theValue, mOrder);
    }

    uint8_t* mBase;
    // Offset from mBase at which the next nested array's records will go.
    uint32_t mNextFree = 0;
    // Offset from mBase at which the next string's or name's text will go.
    uint32_t mNextText;
    ByteOrder mOrder;
    std::deque<Pending> mQueue;
};

}  // namespace

// The caller has already read inByte, the token's leading byte. outExecute is set to true only for
// an executable system name, token 146.
PSError readBinaryToken(PSContext& ioContext, CPSStream& ioStream, int inByte, PSObject& outObject, bool& outExecute) {
    outExecute = false;
    uint8_t theBytes[4];
    switch (inByte) {
    case 128:
    case 130: return readSequence(ioContext, ioStream, ByteOrder::High, outObject);
    case 129:
    case 131: return readSequence(ioContext, ioStream, ByteOrder::Low, outObject);
    case 132:
    case 133:
        if (!readExactly(ioStream, theBytes, 4)) return PSError::syntaxerror;
        outObject = PSObject::makeInt(static_cast<int32_t>(read32(theBytes, inByte == 132 ? ByteOrder::High : ByteOrder::Low)));
        return PSError::noerror;
    case 134:
    case 135:
        if (!readExactly(ioStream, theBytes, 2)) return PSError::syntaxerror;
        // The signed cast extends the sign: the bytes 0xFF 0xFE high-order first give -2.
        outObject = PSObject::makeInt(static_cast<int16_t>(read16(theBytes, inByte == 134 ? ByteOrder::High : ByteOrder::Low)));
        return PSError::noerror;
    case 136:
        if (!readExactly(ioStream, theBytes, 1)) return PSError::syntaxerror;
        outObject = PSObject::makeInt(static_cast<int8_t>(theBytes[0]));
        return PSError::noerror;
    case 137: {
        if (!readExactly(ioStream, theBytes, 1)) return PSError::syntaxerror;
        // The top bit of the representation byte selects low-order first and the rest is the
        // representation: 136 is 128 + 8, a low-order first 32-bit number with 8 fraction bits.
        const ByteOrder theOrder = theBytes[0] < 128 ? ByteOrder::High : ByteOrder::Low;
        const int theRep = theBytes[0] & 0x7F;
        // Gives a null object, and no bytes beyond the representation are read.
        if (theRep > 47) {
            outObject = PSObject();
            return PSError::noerror;
        }
        if (!readExactly(ioStream, theBytes, numberSize(theRep))) return PSError::syntaxerror;
        return readNumber(theBytes, theRep, theOrder, outObject);
    }
    case 138:
    case 139:
    case 140:
        if (!readExactly(ioStream, theBytes, 4)) return PSError::syntaxerror;
        // 138 is high-order first; 139 and the native form, 140, are both read low-order first.
        return readReal(theBytes, inByte == 138 ? ByteOrder::High : ByteOrder::Low, outObject);
    case 141:
        if (!readExactly(ioStream, theBytes, 1)) return PSError::syntaxerror;
        outObject = PSObject::makeBool(theBytes[0] != 0);
        return PSError::noerror;
    case 142:
    case 143:
    case 144: {
        size_t theLength = 0;
        // 142 has a one-byte length, so at most 255; 143 and 144 have two bytes, high-order and
        // low-order first.
        if (inByte == 142) {
            if (!readExactly(ioStream, theBytes, 1)) return PSError::syntaxerror;
            theLength = theBytes[0];
        } else {
            if (!readExactly(ioStream, theBytes, 2)) return PSError::syntaxerror;
            theLength = read16(theBytes, inByte == 143 ? ByteOrder::High : ByteOrder::Low);
        }
        std::vector<uint8_t> theText(theLength);
        if (!readExactly(ioStream, theText.data(), theLength)) return PSError::syntaxerror;
        outObject = PSObject::newStringFrom(ioContext, theText.data(), static_cast<int32_t>(theLength));
        return PSError::noerror;
    }
    case 145:
    case 146: {
        if (!readExactly(ioStream, theBytes, 1)) return PSError::syntaxerror;
        // The byte is an index into the system names, and one without a name is a syntaxerror. 145
        // gives a literal name and 146 an executable one.
        outObject = ioContext.systemName(theBytes[0]);
        if (outObject.isNull()) return PSError::syntaxerror;
        outObject.setExec(inByte == 146);
        outExecute = inByte == 146;
        return PSError::noerror;
    }
    case 149: {
        // The representation byte comes first, since its top bit also sets the byte order of the
        // 16-bit count after it.
        if (!readExactly(ioStream, theBytes, 3)) return PSError::syntaxerror;
        const ByteOrder theOrder = theBytes[0] < 128 ? ByteOrder::High : ByteOrder::Low;
        const int theRep = theBytes[0] & 0x7F;
        const uint16_t theCount = read16(theBytes + 1, theOrder);
        // All numbers are read before the array is made: reading may run PostScript (a procedure
        // source), whose reclaim would free an array nothing holds yet.
        const size_t theSize = numberSize(theRep);
        // At most 65535 * 4 bytes; a representation without a size reads none.
        std::vector<uint8_t> theNumbers(theCount * theSize);
        if (!readExactly(ioStream, theNumbers.data(), theNumbers.size())) return PSError::syntaxerror;
        MV_TRY(PSObject::newArray(ioContext, theCount, outObject));
        if (theSize == 0) return PSError::noerror;  // other representations leave the elements null
        for (uint16_t i = 0; i < theCount; ++i) {
            MV_TRY(readNumber(theNumbers.data() + i * theSize, theRep, theOrder, outObject.mValue.elems[i]));
        }
        return PSError::noerror;
    }
    default: return PSError::syntaxerror;  // 147, 148, 150-159
    }
}

PSError decodeNumberString(const uint8_t* inBytes, size_t inSize, std::vector<double>& outNumbers, size_t* outUsed) {
    outNumbers.clear();
    // Unlike readBinaryToken's input, the string includes the token byte 149 itself, and a
    // representation without a size is a typecheck here. The bytes 149 32 0 2 0 5 255 255 hold two
    // 16-bit integers, 5 and -1, and use 8 bytes.
    if (inSize < 4 || inBytes[0] != 149) return PSError::typecheck;
    const ByteOrder theOrder = inBytes[1] < 128 ? ByteOrder::High : ByteOrder::Low;
    const int theRep = inBytes[1] & 0x7F;
    const uint16_t theCount = read16(inBytes + 2, theOrder);
    const size_t theSize = numberSize(theRep);
    if (theSize == 0) return PSError::typecheck;
    // Bytes after the last number are allowed; outUsed tells the caller where the array ends. It
    // is set before the numbers are decoded, so also when one of them then fails.
    if ((inSize - 4) / theSize < theCount) return PSError::rangecheck;
    if (outUsed) *outUsed = 4 + theCount * theSize;
    outNumbers.reserve(theCount);
    for (uint16_t i = 0; i < theCount; ++i) {
        PSObject theNumber;
        MV_TRY(readNumber(inBytes + 4 + i * theSize, theRep, theOrder, theNumber));
        outNumbers.push_back(theNumber.numberValue());
    }
    return PSError::noerror;
}

PSError writeBinaryObjectSequence(PSContext& ioContext, CPSStream& ioStream, const PSObject* inObjects, int32_t inCount,
                                  uint8_t inTag, ObjectFormat inFormat) {
    SequenceSize theSize;
    MV_TRY(measure(inObjects, nullptr, inCount, 0, theSize));
    // The short header has one byte for the count and two for the total, its own 4 bytes included.
    // Three numbers take 24 + 4 = 28 bytes and fit it; 300 objects need the extended one.
    const bool theExtended = inCount > 255 || theSize.total() + 4 > 65535;
    const uint32_t theHeader = theExtended ? 8 : 4;
    const auto theTotal = static_cast<uint32_t>(theSize.total() + theHeader);
    const ByteOrder theOrder =
        inFormat == ObjectFormat::HighIEEE || inFormat == ObjectFormat::HighNative ? ByteOrder::High : ByteOrder::Low;
    ioContext.memory().charge(theTotal);
    // Gives the charge back on every way out, an exception included.
    struct Release {
        MemoryAccount& account;
        uint32_t bytes;
        ~Release() { account.release(bytes); }
    } theRelease{ioContext.memory(), theTotal};
    std::vector<uint8_t> theBytes(theTotal);
    // The format's numeric value picks the token byte and must agree with theOrder, as
    // readBinaryToken takes 128 and 130 as high-order first and 129 and 131 as low-order first.
    theBytes[0] = static_cast<uint8_t>(127 + static_cast<int>(inFormat));
    if (theExtended) {
        // Byte 1 keeps the zero the vector was filled with, which is how the reader recognises the
        // extended header.
        put16(theBytes.data() + 2, static_cast<uint16_t>(inCount), theOrder);
        put32(theBytes.data() + 4, theTotal, theOrder);
    } else {
        theBytes[1] = static_cast<uint8_t>(inCount);
        put16(theBytes.data() + 2, static_cast<uint16_t>(theTotal), theOrder);
    }
    SequenceEncoder theEncoder(theBytes.data() + theHeader, static_cast<uint32_t>(theSize.records), theOrder);
    theEncoder.encodeAll(inObjects, inCount);
    // Must follow encodeAll, which writes a zero into this byte of each record.
    if (inCount > 0) theBytes[theHeader + 1] = inTag;
    ioStream.write(theBytes.data(), theBytes.size());
    return ioStream.hasError() ? PSError::ioerror : PSError::noerror;
}
