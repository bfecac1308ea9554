#include "pssrc/base/MemoryPool.h"

#include <cstdlib>

MemoryPool::MemoryPool() = default;
MemoryPool::~MemoryPool() = default;
MemoryPool& MemoryPool::operator=(const MemoryPool&) { return *this; }

uint8_t* MemoryPool::allocMem(size_t inSize, const char* inTag) {
    // malloc(0) may answer null on some heaps; one byte keeps "a valid block" on all of them.
    void* theBlock = std::malloc(inSize ? inSize : 1);
    if (!theBlock) throw inTag;
    return static_cast<uint8_t*>(theBlock);
}

uint8_t* MemoryPool::reAllocMem(uint8_t* inBlock, size_t inSize, const char*) {
    // realloc(p, 0) frees p and answers null, which a caller would take for a failure with p still
    // valid; a one-byte block keeps the contract "null means nothing changed".
    return static_cast<uint8_t*>(std::realloc(inBlock, inSize ? inSize : 1));
}

void MemoryPool::freeMem(void* inBlock, const char*) { std::free(inBlock); }

void MemoryPool::init() {}
void MemoryPool::term() {}
