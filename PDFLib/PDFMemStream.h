// PDFMemStream: a growable in-memory byte stream. It starts as a zeroed 256-byte block; a write copies
// its bytes at the current position, first doubling the capacity until they fit (new space zeroed, old
// bytes kept), then advances the position and raises the length to it. The stream owns its block; the
// data pointer stays valid until the next write or the stream's end. One thread.
#pragma once

#include <cstddef>
#include <cstdint>

class PDFMemStream {
public:
    static constexpr size_t kInitialCapacity = 256;

    PDFMemStream();
    ~PDFMemStream();
    PDFMemStream(const PDFMemStream&) = delete;
    PDFMemStream& operator=(const PDFMemStream&) = delete;

    // 1 when all inCount bytes were written; 0 when memory ran out or the size would overflow, with
    // nothing written.
    int Write(const void* inData, size_t inCount);

    const uint8_t* GetData() const { return mData; }  // null only when even the first block failed
    size_t GetLength() const { return mLength; }
    size_t GetPosition() const { return mPosition; }

private:
    uint8_t* mData = nullptr;
    size_t mCapacity = 0;
    size_t mPosition = 0;
    size_t mLength = 0;
};
