/*
 * Gives the abstract stream its text and byte helpers and implements the stream in memory. Printf,
 * PutText, WriteByte and WriteShort all end in the virtual Write, which the memory stream answers
 * with WriteBytes, where its block grows. Position, length and block size are kept apart, so bytes
 * past the length are spare room, and mOwns alone decides whether Free releases the block.
 */
#include "PDFLib/PDFStream.h"

#include "PDFLib/BigMem.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Text/CLocaleFormat.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr int64_t kFirstBlock = 256;
constexpr size_t kLiteralFormatLength = 256;
}  // namespace

void PDFStream::Printf(const char* inFormat, ...) {
    if (std::strlen(inFormat) >= kLiteralFormatLength) {
        PutText(inFormat);
        return;
    }
    char theText[512];
    va_list theArgs;
    va_start(theArgs, inFormat);
    // The result is taken as the full length, even when the text was cut: 511 characters still fit
    // with their terminator, 512 take the heap path below.
    const int theLength = FormatCLocale(theText, sizeof theText, inFormat, theArgs);
    va_end(theArgs);
    if (theLength < 0)
        return;
    if (static_cast<size_t>(theLength) < sizeof theText) {
        Write(theText, theLength);
        return;
    }
    std::vector<char> theLong(static_cast<size_t>(theLength) + 1);
    // The first pass used up the argument list, so it has to be started again before formatting a
    // second time.
    va_start(theArgs, inFormat);
    FormatCLocale(theLong.data(), theLong.size(), inFormat, theArgs);
    va_end(theArgs);
    Write(theLong.data(), theLength);
}

void PDFStream::PutText(const char* inText) { Write(inText, static_cast<int64_t>(std::strlen(inText))); }

int32_t PDFStream::PeekByte() {
    const int64_t thePos = Tell();
    const int32_t theByte = ReadByte();
    Seek(thePos);
    return theByte;
}

int32_t PDFStream::ReadByte() {
    uint8_t theByte = 0;
    return Read(&theByte, 1) == 1 ? theByte : -1;
}

void PDFStream::WriteByte(int32_t inValue) {
    const uint8_t theByte = static_cast<uint8_t>(inValue);
    Write(&theByte, 1);
}

void PDFStream::WriteShort(int32_t inValue) {
    const uint8_t theBytes[2] = {static_cast<uint8_t>(inValue), static_cast<uint8_t>(inValue >> 8)};
    Write(theBytes, 2);
}

uint8_t* PDFStream::GetData() {
    ReportAssertion(__FILE_NAME__, __LINE__, "FALSE");
    return nullptr;
}

PDFMemStream::PDFMemStream() { Reset(); }

PDFMemStream::~PDFMemStream() { Free(); }

int32_t PDFMemStream::PeekByte() { return mPos >= 0 && mPos < mLen ? mPtr[mPos] : -1; }

int32_t PDFMemStream::ReadByte() {
    const int32_t theByte = PeekByte();
    // The position may pass the length here; PeekByte checks its range and ReadBytes counts a
    // negative remainder as 0, so later reads deliver nothing.
    ++mPos;
    return theByte;
}

void PDFMemStream::Detach() {
    mPtr = nullptr;
    mPos = mLen = mSize = 0;
}

void PDFMemStream::Seek(int64_t inOffset) { mPos = std::clamp<int64_t>(inOffset, 0, mLen); }

int32_t PDFMemStream::Reset() {
    Free();
    mPtr = static_cast<uint8_t*>(BigMemAlloc(kFirstBlock));
    if (mPtr) {
        std::memset(mPtr, 0, kFirstBlock);
        mSize = kFirstBlock;
    }
    mOwns = true;
    return 0;
}

void PDFMemStream::SetData(const void* inData, int64_t inLength) {
    Free();
    // Must follow Free, which still needs the old flag to decide about the previous block.
    mOwns = false;
    mPtr = static_cast<uint8_t*>(const_cast<void*>(inData));
    mLen = mSize = mPtr ? std::max<int64_t>(inLength, 0) : 0;
}

// Only ever shortens: Truncate(100) on 40 bytes leaves 40. The block keeps its size for later
// writes.
void PDFMemStream::Truncate(int64_t inLength) {
    inLength = std::max<int64_t>(inLength, 0);
    mLen = std::min(inLength, mLen);
    mPos = std::min(inLength, mPos);
}

int64_t PDFMemStream::ReadBytes(void* outData, int64_t inCount) {
    const int64_t theCount = std::max<int64_t>(0, std::min(inCount, mLen - mPos));
    if (theCount > 0) {
        std::memcpy(outData, mPtr + mPos, static_cast<size_t>(theCount));
        mPos += theCount;
    }
    return theCount;
}

int32_t PDFMemStream::WriteBytes(const void* inData, int64_t inCount) {
    // Keeps the needed size at or below a quarter of the int64_t range, so the doubling below
    // cannot overflow.
    if (inCount < 0 || inCount > INT64_MAX / 4 - mPos)
        return 0;
    if (mPos + inCount > mSize) {
        int64_t theNewSize = mSize > 0 ? mSize : kFirstBlock;
        // With a 256-byte block, 600 bytes written at position 250 need 850, so the size goes 512,
        // then 1024.
        while (theNewSize < mPos + inCount)
            theNewSize *= 2;
        auto* theBlock = static_cast<uint8_t*>(BigMemAlloc(static_cast<size_t>(theNewSize)));
        // The old block is still untouched at this point, so a failed allocation leaves contents,
        // position and length as they were.
        if (!theBlock)
            return 0;
        std::memset(theBlock, 0, static_cast<size_t>(theNewSize));
        if (mPtr) {
            MV_ASSERT(theNewSize >= mLen);
            std::memcpy(theBlock, mPtr, static_cast<size_t>(std::min(mLen, theNewSize)));
            if (mOwns)
                BigMemFree(mPtr);
        }
        mPtr = theBlock;
        mSize = theNewSize;
        // Caller bytes set by SetData are copied but not freed; from here on the stream works on
        // its own block.
        mOwns = true;
    }
    if (inCount == 0)
        return 1;
    MV_ASSERT(mPtr);
    std::memcpy(mPtr + mPos, inData, static_cast<size_t>(inCount));
    mPos += inCount;
    mLen = std::max(mLen, mPos);
    MV_ASSERT(mLen <= mSize);
    return 1;
}

// Clearing the pointer makes a repeated call harmless, and size 0 makes the next non-empty write
// allocate afresh.
void PDFMemStream::Free() {
    if (mOwns && mPtr)
        BigMemFree(mPtr);
    mPtr = nullptr;
    mPos = mLen = mSize = 0;
}
