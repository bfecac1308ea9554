/*
 * Holds a block of bytes that the object owns until Detach. Replacing the contents frees the old
 * block first, so the source handed to SetCopy must not lie inside this buffer's own data.
 */
#include "PDFLib/PDFBuffer.h"

#include "PDFLib/BigMem.h"
#include "Utilities/Errors/Assertions.h"

#include <cstring>

PDFBuffer::PDFBuffer(const void* inData, size_t inLength, bool inAdopt) {
    if (inAdopt)
        Adopt(const_cast<void*>(inData), inLength);
    else
        SetCopy(inData, inLength);
}

PDFBuffer::~PDFBuffer() { Free(); }

size_t PDFBuffer::GetLength() const { return BigMemSize(mData); }

void PDFBuffer::SetCopy(const void* inData, size_t inLength) {
    MV_ASSERT((inLength == 0) || (inData));
    Free();
    mData = static_cast<uint8_t*>(BigMemAlloc(inLength));
    // A failed allocation or a length of 0 skips the copy.
    if (mData && inLength && inData)
        std::memcpy(mData, inData, inLength);
}

void PDFBuffer::Adopt(void* inBlock, size_t inLength) {
    MV_ASSERT((inLength == 0) || (inBlock));
    Free();
    mData = static_cast<uint8_t*>(BigMemRealloc(inBlock, inLength));
}

void PDFBuffer::Free() {
    BigMemFree(mData);
    mData = nullptr;
}
