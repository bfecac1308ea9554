#include "pssrc/raster/PlaneAlloc.h"

#include <cstring>
#include <utility>

#include <sys/mman.h>

#include "pssrc/base/MemoryPool.h"

bool allocPlanes(uint8_t** outPlanes, int inCount, size_t inBytes) {
    for (int i = 0; i < inCount; ++i) outPlanes[i] = nullptr;
    try {
        for (int i = 0; i < inCount; ++i) outPlanes[i] = MemoryPool::allocMem(inBytes, nullptr);
    } catch (const char*) {
        return false;
    } catch (...) {
        freePlanes(outPlanes, inCount);
        throw;
    }
    return true;
}

void freePlanes(uint8_t** ioPlanes, int inCount) {
    for (int i = 0; i < inCount; ++i) MemoryPool::freeMem(std::exchange(ioPlanes[i], nullptr));
}

namespace {

constexpr uintptr_t kHugeBytes = uintptr_t(2) << 20;

}  // namespace

uint8_t* allocPagePlane(size_t inBytes) {
    if (inBytes < kHugeBytes) return MemoryPool::allocMem(inBytes, nullptr);
    // The block's address is kept just below the plane, in the room the alignment leaves.
    uint8_t* theBlock = MemoryPool::allocMem(inBytes + kHugeBytes + sizeof(uint8_t*), nullptr);
    const uintptr_t theAt = (reinterpret_cast<uintptr_t>(theBlock) + sizeof(uint8_t*) + kHugeBytes - 1) & ~(kHugeBytes - 1);
    uint8_t* thePlane = reinterpret_cast<uint8_t*>(theAt);
    std::memcpy(thePlane - sizeof(uint8_t*), &theBlock, sizeof(uint8_t*));
    madvise(thePlane, inBytes & ~(kHugeBytes - 1), MADV_HUGEPAGE);  // advice only: refused, pages come one by one
    return thePlane;
}

void freePagePlane(uint8_t* inPlane, size_t inBytes) {
    if (!inPlane || inBytes < kHugeBytes) {
        MemoryPool::freeMem(inPlane);
        return;
    }
    uint8_t* theBlock;
    std::memcpy(&theBlock, inPlane - sizeof(uint8_t*), sizeof(uint8_t*));
    MemoryPool::freeMem(theBlock);
}
