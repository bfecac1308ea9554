// Reads bit fields from packed sample data within a byte range. A read, skip or seek beyond the range
// throws BitRangeError, which its user catches where it reads. One thread.
#pragma once

#include <cstdint>
#include <stdexcept>

struct BitRangeError : std::out_of_range {
    BitRangeError() : std::out_of_range("bit field beyond the data") {}
};

class BitCursor {
public:
    enum class SeekFrom : int32_t { Start = 0, Current = 1 };

    BitCursor() = default;
    // The bytes must outlive the cursor.
    BitCursor(const uint8_t* inStart, uint64_t inLength) { Init(inStart, inLength); }
    void Init(const uint8_t* inStart, uint64_t inLength);

    // The next inBits (1 to 32) bits, the first one most significant, sign-extended from the field's top
    // bit (a 32-bit field is returned as it is).
    int32_t GetBitsMSB(int32_t inBits);
    // The next inBits (1 to 32) bits, the first one most significant, unsigned.
    uint32_t GetUnsignedMSB(int32_t inBits);
    // The next inBits (1 to 32) bits, the first one least significant, unsigned.
    uint32_t GetBitsLSB(int32_t inBits);
    // Passes over inBits bits of most-significant-first fields; ending exactly at the end is allowed.
    void SkipBitsMSB(uint64_t inBits);
    // Moves to a byte and empties the bit buffer; a position before the start or at or beyond the end
    // throws. Any other origin is reported and keeps the position.
    void Seek(int64_t inOffset, SeekFrom inOrigin);

    uint64_t Tell() const { return static_cast<uint64_t>(mCurrent - mStart); }  // the next unread byte

private:
    uint8_t NextByte();

    const uint8_t* mCurrent = nullptr;
    const uint8_t* mStart = nullptr;
    const uint8_t* mEnd = nullptr;
    uint64_t mBuffer = 0;
    int32_t mHeld = 0;  // bits in the buffer
};
