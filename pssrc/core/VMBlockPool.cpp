/*
 * Hands out zeroed blocks by size class: first from the class's free list, then from the unused
 * end of the newest chunk, then from a new chunk. A free block stores the link to the next in its
 * own first bytes.
 */
#include "pssrc/core/VMBlockPool.h"

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define MV_POOL_BYPASS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MV_POOL_BYPASS 1
#endif
#endif
#ifndef MV_POOL_BYPASS
#define MV_POOL_BYPASS 0
#endif

VMBlockPool::~VMBlockPool() {
    for (void* theChunk : mChunks) std::free(theChunk);
}

void* VMBlockPool::allocate(size_t inBytes) {
    // Rounds up to whole steps: 20 bytes give class 2, a 32-byte block.
    const size_t theClass = (inBytes + kStep - 1) / kStep;
    if (MV_POOL_BYPASS || inBytes > kMaxSmall) return std::calloc(1, inBytes);
    if (void* theBlock = mFree[theClass]) {
        std::memcpy(&mFree[theClass], theBlock, sizeof(void*));
        // Clears the whole class size, old link included.
        std::memset(theBlock, 0, theClass * kStep);
        return theBlock;
    }
    const size_t theBytes = theClass * kStep;
    if (static_cast<size_t>(mEnd - mNext) < theBytes) {
        void* theChunk = std::calloc(1, kChunkBytes);
        if (!theChunk) return nullptr;
        mChunks.push_back(theChunk);
        mNext = static_cast<uint8_t*>(theChunk);
        mEnd = mNext + kChunkBytes;
    }
    void* theBlock = mNext;
    mNext += theBytes;
    return theBlock;
}

void VMBlockPool::release(void* inBlock, size_t inBytes) {
    if (MV_POOL_BYPASS || inBytes > kMaxSmall) {
        std::free(inBlock);
        return;
    }
    // inBytes must give the class used at allocation.
    const size_t theClass = (inBytes + kStep - 1) / kStep;
    std::memcpy(inBlock, &mFree[theClass], sizeof(void*));
    mFree[theClass] = inBlock;
}
