// Where VM blocks get their memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Small blocks (up to 512 bytes) are carved from 64 KiB chunks, and a freed small block waits in the
// free list of its 16-byte size class for the next block of that class; larger blocks come straight
// from the heap. Scanning makes millions of small strings and procedures, which this keeps cheap.
// The pool owns its chunks until it is destroyed. Under AddressSanitizer every block comes from the
// heap, so the sanitizer sees each one. One thread at a time.
class VMBlockPool {
public:
    VMBlockPool() = default;
    ~VMBlockPool();
    VMBlockPool(const VMBlockPool&) = delete;
    VMBlockPool& operator=(const VMBlockPool&) = delete;

    // inBytes zero-filled bytes, 16-byte aligned; null when the heap refuses.
    void* allocate(size_t inBytes);
    // Returns a block of allocate(inBytes).
    void release(void* inBlock, size_t inBytes);

private:
    static constexpr size_t kStep = 16;
    static constexpr size_t kMaxSmall = 512;
    static constexpr size_t kChunkBytes = 65536;

    std::vector<void*> mChunks;
    uint8_t* mNext = nullptr;
    uint8_t* mEnd = nullptr;
    void* mFree[kMaxSmall / kStep + 1] = {};
};
