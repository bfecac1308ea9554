// A read cursor over the data of one segment, held in memory: reading past its end throws
// kJBIG2EndOfData, so no procedure reads beyond the segment it decodes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "SharedCodecs/jbig2/JBIG2ByteReader.h"

class JBIG2Data {
public:
    JBIG2Data() = default;
    // The bytes must outlive the cursor.
    JBIG2Data(const uint8_t* inBytes, size_t inSize) : mBytes(inBytes), mSize(inSize) {}

    uint8_t Byte() {
        if (mPos >= mSize) JBIG2Fail(kJBIG2EndOfData);
        return mBytes[mPos++];
    }
    uint32_t Number(int inBytes) {
        uint32_t value = 0;
        for (int i = 0; i < inBytes; ++i) value = (value << 8) | Byte();
        return value;
    }
    uint32_t UInt32() { return Number(4); }
    int32_t Int32() { return static_cast<int32_t>(Number(4)); }
    uint16_t UInt16() { return static_cast<uint16_t>(Number(2)); }
    int8_t Int8() { return static_cast<int8_t>(Byte()); }

    // The next inCount bytes as a cursor of their own; this cursor moves past them.
    JBIG2Data Take(size_t inCount) {
        if (inCount > mSize - mPos) JBIG2Fail(kJBIG2EndOfData);
        JBIG2Data part(mBytes + mPos, inCount);
        mPos += inCount;
        return part;
    }
    // What is left, as a cursor; this cursor moves to the end.
    JBIG2Data Rest() { return Take(mSize - mPos); }
    void Skip(size_t inCount) { Take(inCount); }

    const uint8_t* Current() const { return mBytes + mPos; }
    size_t Remaining() const { return mSize - mPos; }
    size_t Position() const { return mPos; }

private:
    const uint8_t* mBytes = nullptr;
    size_t mSize = 0;
    size_t mPos = 0;
};
