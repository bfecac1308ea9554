// The interpreter library's allocator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pssrc/base/PSCEExport.h"

// Thrown when the heap cannot serve a request of the pool, or of a structure whose size would pass
// what the pool can give: tag names the request (null throughout the interpreter).
struct VMerror {
    const char* tag = nullptr;
};

// A thin layer over the process heap: safe to call from any thread at once. Freed small blocks are kept
// for reuse by the thread that freed them; freed large blocks (page planes) are kept for the whole
// process under a lock, up to a bound, so that the next page buffer finds memory already in place.
// Every block is named by a tag text whose only use is to name the request in the VMerror thrown when
// the heap has nothing left (null throughout the interpreter), so a failed allocation deep inside
// rendering unwinds to a handler that catches VMerror.
// Blocks taken while a job is current (JobEnvironment) are charged to that job's memory account and
// released to it when freed: paths, clip regions and page buffers count against the job's cap, and a
// charge past the cap throws the job's error instead.
class QPS_EXPORT MemoryPool {
public:
    MemoryPool();
    ~MemoryPool();
    MemoryPool& operator=(const MemoryPool& inOther);

    // A block of inSize bytes, not cleared; a zero size gives a valid block to be freed.
    // Throws VMerror{inTag} when the heap cannot serve the request; never returns null.
    static uint8_t* allocMem(size_t inSize, const char* inTag);
    // inBlock resized to inSize bytes, contents kept up to the smaller size; a null inBlock
    // allocates. Returns null when the heap cannot serve it (no exception) and inBlock then stays
    // valid. A zero size keeps a valid block, so a non-null result always replaces inBlock. Growth
    // past the job's cap throws the job's error, inBlock staying valid.
    static uint8_t* reAllocMem(uint8_t* inBlock, size_t inSize, const char* inTag);
    // Returns a block of allocMem or reAllocMem to the heap; null is ignored. The tag is unused.
    static void freeMem(void* inBlock, const char* inTag = nullptr);
    // Gives freed large blocks kept for reuse back to the heap, oldest first, until they hold at most
    // inBytes: they are memory of the process that no job is charged for, and a job near its cap
    // would hold its cap in use and them besides (the copies a list growing by doubling leaves).
    // Given back, they serve the job's next requests.
    static void keepIdleWithin(size_t inBytes);
    // Nothing to set up or tear down: a thread's kept blocks go back to the heap when it ends.
    static void init();
    static void term();
};

// The allocator of standard containers whose storage should count as the pool's does.
template <typename T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() = default;
    template <typename U>
    PoolAllocator(const PoolAllocator<U>&) {}
    T* allocate(size_t inCount) {
        if (inCount > SIZE_MAX / sizeof(T)) throw VMerror{};
        return reinterpret_cast<T*>(MemoryPool::allocMem(inCount * sizeof(T), nullptr));
    }
    void deallocate(T* inBlock, size_t) { MemoryPool::freeMem(inBlock); }
    template <typename U>
    bool operator==(const PoolAllocator<U>&) const { return true; }
};

// Base of interpreter classes made on the heap: new and delete go through the pool, so a failed new
// throws VMerror like every other allocation of the library.
struct PoolObject {
    static void* operator new(size_t inSize) { return MemoryPool::allocMem(inSize, nullptr); }
    static void operator delete(void* inBlock) { MemoryPool::freeMem(inBlock); }
};
