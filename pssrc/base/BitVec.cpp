/*
 * Sizes a bit vector up front and allocates its block only when asked.
 */
#include "pssrc/base/BitVec.h"

#include <cstring>

#include "pssrc/base/MemoryPool.h"

// The upper clamp keeps adding 7 from wrapping to 0; 9 bits become 16.
BitVec::BitVec(uint32_t inBits) : bits(inBits == 0 ? 8 : (inBits > 0xFFFFFFF8u ? 0xFFFFFFF8u : (inBits + 7) & ~7u)) {}

BitVec::~BitVec() { MemoryPool::freeMem(data); }

void BitVec::alloc() {
    if (data) return;
    data = MemoryPool::allocMem(bits / 8 + 1, nullptr);
    std::memset(data, 0, bits / 8 + 1);
}
