/*
 * Flattens a PostScript object and the storage it refers to into bytes, and builds an object again
 * from such bytes. Storage is written once, right after the first offset field that names it;
 * later objects over the same storage repeat that offset, so sharing and cycles survive the trip.
 * writeImage and readImage put the signature first and then run the object method of an
 * ImageWriter or ImageReader, which recurses through arrays and dictionaries with a depth count.
 * The two classes mirror each other field by field, so a change to the layout in one needs the
 * same change in the other.
 */
#include "pssrc/core/VMImage.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "pssrc/core/Operator.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/VMemory.h"

namespace {

// Tag in bits 0-7, flags in 8-15, length in 16-31: tag 5, no flags and length 3 give 0x00030005.
// The reader uses the tag and the length and passes over the flags.
constexpr uint32_t tagWord(const PSObject& inObject) {
    return uint32_t{inObject.mTag} | uint32_t{inObject.mFlags} << 8 | uint32_t{inObject.mLen} << 16;
}

// The slot of an operator object in the operator table (its length field), or -1.
int32_t operatorSlot(const PSObject& inOperator) {
    const OperatorTable& theTable = OperatorTable::instance();
    const int32_t theSlot = inOperator.mLen;
    // The length field alone proves nothing, so the object must also point at that very table
    // entry.
    return theTable.has(theSlot) && &theTable[theSlot] == inOperator.mValue.ptr ? theSlot : -1;
}

// Appends to the caller's string. Offsets are positions in that string, counted from the
// signature, so the signature must already be there when writing starts.
class ImageWriter {
public:
    explicit ImageWriter(std::string& outBytes) : mOut(outBytes) {}

    PSError object(const PSObject& inObject, int inDepth) {
        // Bounds the recursion on deeply nested data. Cycles end sooner, because storage met again
        // is written as a bare offset.
        if (inDepth > kMaxImageDepth) return PSError::limitcheck;
        switch (inObject.type()) {
        case OT_NULL: case OT_NUMBER: case OT_MARK:
            put32(tagWord(inObject));
            // The raw 32 bits of the value; for a number the length field in the tag word tells
            // the reader how to take them.
            put32(static_cast<uint32_t>(inObject.mValue.i));
            return PSError::noerror;
        case OT_OPERATOR: case OT_DIRECTOP: {
            const int32_t theSlot = operatorSlot(inObject);
            if (theSlot < 0) return PSError::typecheck;
            put32(tagWord(inObject));
            // The table slot stands in for the pointer, which would mean nothing to another
            // process.
            put32(static_cast<uint32_t>(theSlot));
            return PSError::noerror;
        }
        case OT_NAME: return name(inObject);
        case OT_STRING: return string(inObject);
        case OT_ARRAY: return array(inObject, inDepth);
        case OT_DICT: return dict(inObject, inDepth);
        default: return PSError::typecheck;
        }
    }

private:
    void put16(uint32_t inValue) {
        mOut.push_back(static_cast<char>(inValue & 0xFF));
        mOut.push_back(static_cast<char>(inValue >> 8 & 0xFF));
    }
    void put32(uint32_t inValue) {
        put16(inValue & 0xFFFF);
        put16(inValue >> 16);
    }
    // The offset field of storage: the recorded offset of storage met before (false), or a new offset
    // just past the field, recorded (true: the storage follows).
    bool reference(const void* inStorage) {
        // The size is taken before the field is written, hence the 4. For a name right after the
        // signature, the tag word fills bytes 4-7 and the offset field bytes 8-11, holding 12,
        // where the name's length begins.
        const auto [theEntry, theNew] = mOffsets.try_emplace(inStorage, static_cast<uint32_t>(mOut.size() + 4));
        put32(theEntry->second);
        return theNew;
    }

    PSError name(const PSObject& inName) {
        char theText[65536];
        const size_t theLength = inName.getNameText(theText, sizeof theText);
        put32(tagWord(inName));
        // Keyed by the name's entry, so a name used many times has its text in the image once.
        if (!reference(inName.mValue.name)) return PSError::noerror;
        put16(static_cast<uint32_t>(theLength));
        mOut.append(theText, theLength);
        return PSError::noerror;
    }

    PSError string(const PSObject& inString) {
        // An empty string is its tag word alone, with neither start nor offset; the reader stops
        // at the same point.
        put32(tagWord(inString));
        if (inString.mLen == 0) return PSError::noerror;
        // The bytes' VM block; a string outside VM is a block of its own.
        const VMBlock* theBlock = inString.block();
        const uint8_t* theData = theBlock ? const_cast<VMBlock*>(theBlock)->data() : inString.mValue.bytes;
        // The whole block is written, not just the part this string covers, so that other strings
        // over the block can share it. Five bytes at position 3 of a 10-byte block give start 3,
        // size 10 and all 10 bytes.
        const size_t theSize = theBlock ? theBlock->mSize : inString.mLen;
        const auto theOffset = static_cast<size_t>(inString.mValue.bytes - theData);
        if (theSize > 0xFFFF || theOffset > 0xFFFF) return PSError::limitcheck;
        put16(static_cast<uint32_t>(theOffset));
        if (!reference(theData)) return PSError::noerror;
        put16(static_cast<uint32_t>(theSize));
        mOut.append(reinterpret_cast<const char*>(theData), theSize);
        return PSError::noerror;
    }

    PSError array(const PSObject& inArray, int inDepth) {
        put32(tagWord(inArray));
        if (inArray.mLen == 0) {
            // Unlike an empty string, an empty array still has its start field, which the reader
            // takes before it looks at the length.
            put16(0);
            return PSError::noerror;
        }
        VMBlock* theBlock = inArray.block();
        if (!theBlock) return PSError::typecheck;
        const auto* theElements = reinterpret_cast<const PSObject*>(theBlock->data());
        const size_t theCount = theBlock->mSize / sizeof(PSObject);
        const auto theIndex = static_cast<size_t>(inArray.mValue.elems - theElements);
        if (theCount > 0xFFFF) return PSError::limitcheck;
        put16(static_cast<uint32_t>(theIndex));
        // The block is recorded before its elements are written, so an array that holds itself
        // finds its own offset here and the recursion ends.
        if (!reference(theElements)) return PSError::noerror;
        put32(static_cast<uint32_t>(theCount));
        for (size_t i = 0; i < theCount; ++i) {
            MV_TRY(object(theElements[i], inDepth + 1));
        }
        return PSError::noerror;
    }

    // The header's tag word (access and capacity), then the used pairs as an array image.
    PSError dict(const PSObject& inDict, int inDepth) {
        put32(tagWord(inDict));
        // The header's address identifies the dictionary, so all objects that refer to one
        // dictionary share one image of it.
        if (!reference(inDict.mValue.elems)) return PSError::noerror;
        const PSObject& theHeader = *inDict.mValue.elems;
        put32(tagWord(theHeader));
        const int32_t theCapacity = inDict.dictCapacity();
        put16(0);
        // Follows the rule of reference, an offset just past its own field, but is not recorded in
        // mOffsets. The reader insists on this exact position.
        put32(static_cast<uint32_t>(mOut.size() + 4));
        // The count is known only after the loop, so a zero holds its place. A position is kept
        // rather than a pointer, because the string may move as it grows.
        const size_t theCountAt = mOut.size();
        put32(0);
        uint32_t theCount = 0;
        for (int32_t i = 0; i < theCapacity; ++i) {
            PSObject theKey, theValue;
            if (inDict.dictEntry(i, theKey, theValue) != PSError::noerror) break;
            for (const PSObject* theObject : {&theKey, &theValue}) {
                MV_TRY(object(*theObject, inDepth + 1));
            }
            // Counts objects, not pairs: three pairs give 6.
            theCount += 2;
        }
        for (int i = 0; i < 4; ++i) mOut[theCountAt + i] = static_cast<char>(theCount >> (8 * i) & 0xFF);
        return PSError::noerror;
    }

    std::string& mOut;
    std::unordered_map<const void*, uint32_t> mOffsets;
};

// Reads front to back with one cursor, mAt, and returns syntaxerror for malformed input. signature
// must be called first, since it moves the cursor past the opening four bytes to the object.
class ImageReader {
public:
    ImageReader(PSContext& inContext, const uint8_t* inBytes, size_t inLength)
        : mContext(inContext), mBytes(inBytes), mLength(inLength) {}

    PSError signature() {
        uint32_t theSignature = 0;
        return get32(theSignature) && theSignature == kVMImageSignature ? PSError::noerror : PSError::syntaxerror;
    }

    PSError object(PSObject& outObject, int inDepth) {
        uint32_t theWord = 0;
        // The same depth limit as the writer's, reported here as a fault of the image.
        if (inDepth > kMaxImageDepth || !get32(theWord)) return PSError::syntaxerror;
        const auto theTag = static_cast<uint8_t>(theWord & 0xFF);
        const auto theLength = static_cast<uint16_t>(theWord >> 16);
        PSError theError = PSError::noerror;
        switch (static_cast<ObjType>(theTag & 0x1F)) {
        case OT_NULL: theError = value(outObject); break;
        case OT_NUMBER: theError = number(theLength, outObject); break;
        case OT_MARK: theError = mark(outObject); break;
        case OT_OPERATOR: case OT_DIRECTOP: theError = op(outObject); break;
        case OT_NAME: theError = name(outObject); break;
        case OT_STRING: theError = string(theLength, outObject); break;
        case OT_ARRAY: theError = array(theLength, outObject, inDepth); break;
        case OT_DICT: theError = dict(outObject, inDepth); break;
        default: return PSError::syntaxerror;
        }
        if (theError != PSError::noerror) return theError;
        // The executable bit and the access come from the image; a dictionary's access lives in its
        // storage and was set there.
        outObject.setExec((theTag & kTagExec) != 0);
        // The low six bits stay as built and the top two come from the image: 0xC5 with an image
        // tag of 0x45 gives 0x45.
        if (outObject.type() != OT_DICT) outObject.mTag = static_cast<uint8_t>((outObject.mTag & 0x3F) | (theTag & 0xC0));
        return PSError::noerror;
    }

private:
    // What has been read at one offset, kept so that later references share it instead of building
    // it again.
    struct Storage {
        PSObject object;  // the whole string or array, or the dictionary
        uint32_t count;   // bytes or elements
    };

    bool get16(uint32_t& outValue) {
        // mAt never passes mLength, so the subtraction cannot wrap; each read checks what is left
        // before it advances.
        if (mLength - mAt < 2) return false;
        outValue = uint32_t{mBytes[mAt]} | uint32_t{mBytes[mAt + 1]} << 8;
        mAt += 2;
        return true;
    }
    bool get32(uint32_t& outValue) {
        uint32_t theLow = 0, theHigh = 0;
        // Asks for all four bytes at once, so a failed read does not consume half a field.
        if (mLength - mAt < 4 || !get16(theLow) || !get16(theHigh)) return false;
        outValue = theLow | theHigh << 16;
        return true;
    }
    size_t left() const { return mLength - mAt; }

    // The offset field of storage: the storage read before at that offset (outFound), or new storage
    // that must follow the field at once.
    PSError reference(const Storage*& outFound, uint32_t& outOffset) {
        if (!get32(outOffset)) return PSError::syntaxerror;
        const auto theEntry = mStorage.find(outOffset);
        outFound = theEntry == mStorage.end() ? nullptr : &theEntry->second;
        // An offset not seen before is accepted only if it equals the cursor, so there are no
        // forward references and no gaps.
        return outFound || outOffset == mAt ? PSError::noerror : PSError::syntaxerror;
    }

    PSError value(PSObject& outObject) {
        uint32_t theValue = 0;
        if (!get32(theValue)) return PSError::syntaxerror;
        // The value word is read only to move past it.
        outObject = PSObject();
        return PSError::noerror;
    }

    PSError number(uint16_t inKind, PSObject& outObject) {
        uint32_t theValue = 0;
        if (!get32(theValue)) return PSError::syntaxerror;
        switch (inKind) {
        case kNumBool: outObject = PSObject::makeBool(theValue != 0); return PSError::noerror;
        // Both integer kinds come back through makeInt.
        case kNumInt: case kNumInt16: outObject = PSObject::makeInt(static_cast<int32_t>(theValue)); return PSError::noerror;
        case kNumReal: {
            float theReal;
            std::memcpy(&theReal, &theValue, sizeof theReal);
            // Infinities and NaNs are refused.
            if (!std::isfinite(theReal)) return PSError::syntaxerror;
            outObject = PSObject::makeReal(theReal);
            return PSError::noerror;
        }
        default: return PSError::syntaxerror;
        }
    }

    // Only the plain mark of the operand stack: the execution loop's own marks are never read.
    PSError mark(PSObject& outObject) {
        uint32_t theKind = 0;
        if (!get32(theKind) || theKind != 0) return PSError::syntaxerror;
        outObject = PSObject::makeMark(0);
        return PSError::noerror;
    }

    PSError op(PSObject& outObject) {
        uint32_t theSlot = 0;
        const OperatorTable& theTable = OperatorTable::instance();
        // The bound comes before the cast, so the table is not asked about a negative slot.
        if (!get32(theSlot) || theSlot > INT32_MAX || !theTable.has(static_cast<int32_t>(theSlot))) return PSError::syntaxerror;
        outObject = theTable.object(static_cast<int32_t>(theSlot));
        return PSError::noerror;
    }

    PSError name(PSObject& outObject) {
        const Storage* theFound = nullptr;
        uint32_t theOffset = 0;
        MV_TRY(reference(theFound, theOffset));
        if (theFound) {
            outObject = theFound->object;
            return PSError::noerror;
        }
        uint32_t theLength = 0;
        if (!get16(theLength) || theLength > left()) return PSError::syntaxerror;
        const std::string theText(reinterpret_cast<const char*>(mBytes + mAt), theLength);
        mAt += theLength;
        // makeName takes a C string, which would end at an embedded zero byte and yield a
        // different name.
        if (theText.find('\0') != std::string::npos) return PSError::syntaxerror;
        // The text is a local string that ends with this call, so the name needs its own copy.
        if (!outObject.makeName(mContext, theText.c_str(), TextStorage::Copy)) return PSError::VMerror;
        mStorage.emplace(theOffset, Storage{outObject, 0});
        return PSError::noerror;
    }

    PSError string(uint16_t inLength, PSObject& outObject) {
        if (inLength == 0) {
            outObject = PSObject::newString(mContext, 0);
            return PSError::noerror;
        }
        uint32_t theStart = 0;
        if (!get16(theStart)) return PSError::syntaxerror;
        const Storage* theFound = nullptr;
        uint32_t theOffset = 0;
        MV_TRY(reference(theFound, theOffset));
        if (!theFound) {
            uint32_t theSize = 0;
            if (!get16(theSize) || theSize == 0 || theSize > left()) return PSError::syntaxerror;
            const PSObject theBlock = PSObject::newStringFrom(mContext, mBytes + mAt, static_cast<int32_t>(theSize));
            mAt += theSize;
            theFound = &mStorage.emplace(theOffset, Storage{theBlock, theSize}).first->second;
        }
        // Checked for new and known storage alike: the offset may belong to another type, and the
        // part must lie inside the block. Start 3 and length 5 pass for a count of 10; start 6
        // does not.
        if (theFound->object.type() != OT_STRING || size_t{theStart} + inLength > theFound->count) return PSError::syntaxerror;
        outObject = PSObject::makeSubString(theFound->object, static_cast<int32_t>(theStart), inLength);
        return PSError::noerror;
    }

    // A new array's elements follow its count; it is recorded before they are read, so that an array
    // may hold itself.
    PSError array(uint16_t inLength, PSObject& outObject, int inDepth) {
        uint32_t theStart = 0;
        if (!get16(theStart)) return PSError::syntaxerror;
        if (inLength == 0) {
            outObject = PSObject::makeOfType(OT_ARRAY);
            return PSError::noerror;
        }
        const Storage* theFound = nullptr;
        uint32_t theOffset = 0;
        MV_TRY(reference(theFound, theOffset));
        if (!theFound) {
            uint32_t theCount = 0;
            // Every element takes at least its tag word.
            if (!get32(theCount) || theCount == 0 || theCount > 0xFFFF || theCount > left() / 4) return PSError::syntaxerror;
            PSObject theBlock;
            MV_TRY(PSObject::newArray(mContext, static_cast<int32_t>(theCount), theBlock));
            // theFound stays valid while nested reads add entries, because an unordered_map does
            // not move its elements when it grows.
            theFound = &mStorage.emplace(theOffset, Storage{theBlock, theCount}).first->second;
            for (uint32_t i = 0; i < theCount; ++i) {
                // Read straight into the new array. An element that refers back to the array
                // already finds its type and count recorded, though later elements are not yet
                // filled in.
                MV_TRY(object(theBlock.mValue.elems[i], inDepth + 1));
            }
        }
        if (theFound->object.type() != OT_ARRAY || size_t{theStart} + inLength > theFound->count) return PSError::syntaxerror;
        outObject = PSObject::makeSubArray(theFound->object, static_cast<int32_t>(theStart), inLength);
        return PSError::noerror;
    }

    // The header's tag word (access, capacity), then the pairs as an array image: the dictionary is
    // made anew and every pair entered, so that nothing of the writer's layout is trusted.
    PSError dict(PSObject& outObject, int inDepth) {
        const Storage* theFound = nullptr;
        uint32_t theOffset = 0;
        MV_TRY(reference(theFound, theOffset));
        if (theFound) {
            if (theFound->object.type() != OT_DICT) return PSError::syntaxerror;
            outObject = theFound->object;
            return PSError::noerror;
        }
        uint32_t theHeader = 0, theStart = 0, thePairsAt = 0, theCount = 0;
        // The start must be 0 and the pairs must follow at once, as the writer lays them out. The
        // bound on the count works as for arrays: with 100 bytes left, at most 25 objects can
        // follow.
        if (!get32(theHeader) || !get16(theStart) || theStart != 0 || !get32(thePairsAt) || thePairsAt != mAt ||
            !get32(theCount) || theCount % 2 != 0 || theCount > left() / 4)
            return PSError::syntaxerror;
        const uint32_t theCapacity = theHeader >> 16;
        // Refuses more pairs than the stated capacity before anything is allocated.
        if (theCount / 2 > theCapacity) return PSError::syntaxerror;
        PSObject theDict;
        MV_TRY(PSObject::newDict(mContext, static_cast<int32_t>(theCapacity), theDict));
        // Recorded before the pairs are read, so that a value may refer back to the dictionary.
        mStorage.emplace(theOffset, Storage{theDict, 0});
        // The null placeholder fails the type checks in string, array and dict, so a reference to
        // this offset from any of them is a syntaxerror.
        mStorage.emplace(thePairsAt, Storage{PSObject(), 0});  // the pairs are no array of their own
        for (uint32_t i = 0; i < theCount; i += 2) {
            PSObject theKey, theValue;
            MV_TRY(object(theKey, inDepth + 1));
            MV_TRY(object(theValue, inDepth + 1));
            if (theKey.isNull()) return PSError::syntaxerror;
            MV_TRY(theDict.dictPut(mContext, theKey, theValue));
        }
        // Bits 6 and 7 of the header's tag, set once the pairs are in. object leaves a
        // dictionary's access alone, so this is the only place it is restored.
        theDict.setAccess(static_cast<Access>(theHeader >> 6 & 3));
        outObject = theDict;
        return PSError::noerror;
    }

    PSContext& mContext;
    const uint8_t* mBytes;
    size_t mLength;
    size_t mAt = 0;
    std::unordered_map<uint32_t, Storage> mStorage;
};

}  // namespace

PSError writeImage(PSContext&, const PSObject& inObject, std::string& outBytes) {
    outBytes.clear();
    // Low byte first, the order in which get32 reads it back.
    for (int i = 0; i < 4; ++i) outBytes.push_back(static_cast<char>(kVMImageSignature >> (8 * i) & 0xFF));
    ImageWriter theWriter(outBytes);
    return theWriter.object(inObject, 0);
}

PSError readImage(PSContext& inContext, const uint8_t* inBytes, size_t inLength, PSObject& outObject) {
    ImageReader theReader(inContext, inBytes, inLength);
    MV_TRY(theReader.signature());
    // Built in a local, so outObject is untouched when reading fails partway.
    PSObject theObject;
    MV_TRY(theReader.object(theObject, 0));
    outObject = theObject;
    return PSError::noerror;
}
