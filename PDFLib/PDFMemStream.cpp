/*
 * Grows the block before copying anything, so a refused write leaves data, position and length as
 * they were.
 */
#include "PDFLib/PDFMemStream.h"

#include <cstdlib>
#include <cstring>

PDFMemStream::PDFMemStream() {
    mData = static_cast<uint8_t*>(std::calloc(kInitialCapacity, 1));
    if (mData) mCapacity = kInitialCapacity;
}

PDFMemStream::~PDFMemStream() { std::free(mData); }

int PDFMemStream::Write(const void* inData, size_t inCount) {
    if (inCount == 0) return 1;
    // Subtracting on the right keeps the sum below from wrapping.
    if (inCount > SIZE_MAX - mPosition) return 0;
    const size_t theEnd = mPosition + inCount;
    if (theEnd > mCapacity) {
        size_t theCapacity = mCapacity ? mCapacity : kInitialCapacity;
        // A write ending at byte 1000 takes a 256-byte block to 1024.
        while (theCapacity < theEnd) {
            if (theCapacity > SIZE_MAX / 2) return 0;
            theCapacity *= 2;
        }
        auto* theData = static_cast<uint8_t*>(std::realloc(mData, theCapacity));
        if (!theData) return 0;
        std::memset(theData + mCapacity, 0, theCapacity - mCapacity);
        // Replaced only now because a failed realloc leaves the old block valid and still owned.
        mData = theData;
        mCapacity = theCapacity;
    }
    std::memcpy(mData + mPosition, inData, inCount);
    mPosition = theEnd;
    if (mPosition > mLength) mLength = mPosition;
    return 1;
}
