// A byte buffer over one BigMem block; the block's recorded size is the buffer's length.
#pragma once

#include <cstddef>
#include <cstdint>

class PDFBuffer {
public:
    PDFBuffer() = default;
    // Copies the bytes, or with inAdopt takes the BigMem block itself (see Adopt).
    PDFBuffer(const void* inData, size_t inLength, bool inAdopt);
    virtual ~PDFBuffer();
    PDFBuffer(const PDFBuffer&) = delete;
    PDFBuffer& operator=(const PDFBuffer&) = delete;

    size_t GetLength() const;
    uint8_t* GetData() const { return mData; }
    // Replaces the contents with a copy; the buffer is empty when memory ran out.
    void SetCopy(const void* inData, size_t inLength);
    // Takes a BigMem block and resizes it to inLength.
    void Adopt(void* inBlock, size_t inLength);
    void Free();
    // Forgets the block without freeing it: the caller has taken it.
    void Detach() { mData = nullptr; }

private:
    uint8_t* mData = nullptr;
};
