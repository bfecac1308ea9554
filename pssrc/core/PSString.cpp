// String objects.
#include <algorithm>
#include <cstring>

#include "pssrc/core/PSContext.h"

namespace {
constexpr const char* kStringTag = "CPSstring";
}  // namespace

// Zero or negative length gives an empty string before anything is allocated, so its byte pointer
// stays as makeOfType set it. A length over 65535 would not fit the 16-bit mLen and throws
// limitcheck instead of returning an error.
PSObject PSObject::newString(PSContext& inContext, int32_t inLength) {
    PSObject theString = makeOfType(OT_STRING);
    if (inLength <= 0) return theString;
    if (inLength > 65535) throw PSException{PSError::limitcheck};
    theString.mLen = static_cast<uint16_t>(inLength);
    theString.mValue.bytes = inContext.currentVM().alloc(theString.mLen, SaveTracking::No, kStringTag);
    if (inContext.globalAllocation()) theString.mFlags |= kObjGlobal;
    return theString;
}

// A negative length means inText ends in a zero byte and is measured. With length 0 the text is
// never read, so it may then be null.
PSObject PSObject::newStringFrom(PSContext& inContext, const void* inText, int32_t inLength) {
    if (inLength < 0) inLength = static_cast<int32_t>(std::strlen(static_cast<const char*>(inText)));
    PSObject theString = newString(inContext, inLength);
    if (theString.mLen) std::memcpy(theString.mValue.bytes, inText, theString.mLen);
    return theString;
}

// The result shares the bytes of inString and nothing is checked: the caller keeps offset plus
// length within the string. A positive offset also adds to mOffset, so a substring of a substring
// keeps the summed distance.
PSObject PSObject::makeSubString(const PSObject& inString, int32_t inOffset, int32_t inLength) {
    PSObject theString = inString;
    if (inOffset > 0) {
        theString.mValue.bytes += inOffset;
        theString.mOffset += static_cast<uint32_t>(inOffset);
        theString.mFlags |= kObjInterior;
    }
    theString.mLen = static_cast<uint16_t>(inLength);
    return theString;
}

PSObject PSObject::withLength(int32_t inLength) const {
    PSObject theString = *this;
    theString.mLen = static_cast<uint16_t>(inLength);
    return theString;
}

// Packs up to four bytes, first byte highest: bytes 1 and 2 give 1 * 256 + 2 = 258. An empty
// string gives 0.
PSError PSObject::getCharCode(uint32_t& outCode) const {
    if (type() != OT_STRING) return PSError::typecheck;
    if (mLen > 4) return PSError::rangecheck;
    outCode = 0;
    for (int32_t i = 0; i < mLen; ++i) outCode = (outCode << 8) | mValue.bytes[i];
    return PSError::noerror;
}

// Seeking "cd" in "abcde" finds offset 2: pre is "ab", match "cd", and post starts at 4 with
// length 5 - 2 - 2 = 1, "e". An empty seek matches at offset 0. When nothing is found the outputs
// stay untouched.
bool PSObject::searchString(const PSObject& inSeek, PSObject& outPost, PSObject& outMatch, PSObject& outPre) const {
    if (inSeek.mLen > mLen) return false;
    const uint8_t* theFound = mValue.bytes;
    if (inSeek.mLen > 0) {
        // In time linear in both lengths, whatever the bytes (a plain search costs their product).
        theFound = static_cast<const uint8_t*>(memmem(mValue.bytes, mLen, inSeek.mValue.bytes, inSeek.mLen));
        if (!theFound) return false;
    }
    const auto theOffset = static_cast<int32_t>(theFound - mValue.bytes);
    outPre = makeSubString(*this, 0, theOffset);
    outMatch = makeSubString(*this, theOffset, inSeek.mLen);
    outPost = makeSubString(*this, theOffset + inSeek.mLen, mLen - theOffset - inSeek.mLen);
    return true;
}

bool PSObject::anchorSearch(const PSObject& inSeek, PSObject& outPost) const {
    // The length test comes first so that memcmp never reads past this string's end.
    if (inSeek.mLen > mLen || (inSeek.mLen && std::memcmp(mValue.bytes, inSeek.mValue.bytes, inSeek.mLen) != 0)) return false;
    outPost = makeSubString(*this, inSeek.mLen, mLen - inSeek.mLen);
    return true;
}

// Bytes compare as unsigned values over the shorter length; on a tie the shorter string comes
// first, so "ab" against "abc" gives -1.
int PSObject::compareString(const PSObject& inOther) const {
    const size_t theShorter = std::min(mLen, inOther.mLen);
    const int theOrder = theShorter ? std::memcmp(mValue.bytes, inOther.mValue.bytes, theShorter) : 0;
    if (theOrder != 0) return theOrder < 0 ? -1 : 1;
    return mLen == inOther.mLen ? 0 : (mLen < inOther.mLen ? -1 : 1);
}

void PSObject::copyStringTo(void* outBuffer, size_t inSize) const {
    const size_t theCount = std::min(static_cast<size_t>(mLen), inSize);
    if (theCount) std::memcpy(outBuffer, mValue.bytes, theCount);
}

// The terminator is written after the copied bytes, so outBuffer needs room for inCount + 1. A
// longer string is cut.
char* PSObject::getCString(char* outBuffer, size_t inCount) const {
    const size_t theCount = std::min(static_cast<size_t>(mLen), inCount);
    if (theCount) std::memcpy(outBuffer, mValue.bytes, theCount);
    outBuffer[theCount] = 0;
    return outBuffer;
}
