/*
 * Gets a set of equal-sized pool blocks and gives them back, with null marking a plane that holds
 * none.
 */
#include "pssrc/raster/PlaneAlloc.h"

#include <utility>

#include "pssrc/base/MemoryPool.h"

bool allocPlanes(uint8_t** outPlanes, int inCount, size_t inBytes) {
    // Nulling all entries first lets freePlanes run after a failure at any index.
    for (int i = 0; i < inCount; ++i) outPlanes[i] = nullptr;
    try {
        for (int i = 0; i < inCount; ++i) outPlanes[i] = MemoryPool::allocMem(inBytes, nullptr);
    } catch (const VMerror&) {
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
