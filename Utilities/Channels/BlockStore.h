// Stores of fixed-size blocks linked into chains, on which the buffered channel FilChan keeps its bytes.
//
// The store and the channel are one source compiled into both libraries; the library that creates a
// store names the behaviour it wants with a ChannelMode, and every channel over the store follows it.
#pragma once

#include <cstddef>
#include <cstdint>

enum class ChannelMode {
    // The graphics library's writers: a block that cannot be allocated is reported as an assertion; a
    // seek past the length extends the data with zero bytes; formatted output is available.
    Graphics,
    // The interpreter: blocks come from its memory pool (or the context's allocator), which throws when
    // exhausted; a seek past the length fails; there is no formatted output.
    Interpreter,
};

// Where a store's blocks come from. Must outlive every store that uses it.
class BlockAllocator {
public:
    virtual ~BlockAllocator() = default;
    // inBytes of memory, or null when none is left (an allocator may throw instead).
    virtual void* Allocate(size_t inBytes) = 0;
    virtual void Free(void* inBlock) = 0;
};

// The process heap, through MemAlloc and MemFree.
BlockAllocator& HeapBlockAllocator();

class BlockStore {
public:
    static constexpr size_t kBlockDataBytes = 2048;
    struct Block;  // kBlockDataBytes of data and the link to the next block; opaque outside the store

    virtual ~BlockStore() = default;

    virtual ChannelMode Mode() const = 0;
    // A new block after inLast, which must end its chain (null: a block of its own); null when no
    // memory is left.
    virtual Block* NewBlock(Block* inLast) = 0;
    // The block after inBlock, or inBlock itself at the end of its chain.
    virtual Block* NextBlock(Block* inBlock) = 0;
    // Frees inFirst and every block after it.
    virtual void FreeChain(Block* inFirst) = 0;
    // Copy kBlockDataBytes into or out of a block's data.
    virtual void WriteBlock(const uint8_t* inSource, Block* inBlock) = 0;
    virtual void ReadBlock(uint8_t* outDestination, Block* inBlock) = 0;
    // The bytes the chain from inFirst occupies, its bookkeeping included.
    virtual int64_t GetStorageSize(Block* inFirst) = 0;
};
