/*
 * Keeps each block as its own allocation in a singly linked list. The store holds no list itself:
 * the caller keeps the first block and passes it back to measure or free the chain. The mode picks
 * the default allocator and decides whether a failed allocation is reported through the
 * process-wide hook.
 */
#include "Utilities/Channels/MemBlockStore.h"

#include "Utilities/Channels/MemAlloc.h"
#include "pssrc/base/MemoryPool.h"

#include <atomic>
#include <cstring>

struct BlockStore::Block {
    Block* mNext;  // null at the end of the chain
    uint8_t mData[kBlockDataBytes];
};

namespace {

class HeapAllocator final : public BlockAllocator {
public:
    void* Allocate(size_t inBytes) override { return MemAlloc(inBytes, "block"); }
    void Free(void* inBlock) override { MemFree(inBlock, "block"); }
};

// The interpreter's tagged allocator: an exhausted heap throws the (null) tag.
class PoolAllocator final : public BlockAllocator {
public:
    void* Allocate(size_t inBytes) override { return MemoryPool::allocMem(inBytes, nullptr); }
    void Free(void* inBlock) override { MemoryPool::freeMem(inBlock, nullptr); }
};

BlockAllocator& PoolBlockAllocator() {
    static PoolAllocator thePool;
    return thePool;
}

// Initialized at compile time, so a hook installed while other files' globals are being
// constructed is not overwritten later.
std::atomic<BlockStoreAssertionHook> gAssertionHook{nullptr};

}  // namespace

BlockAllocator& HeapBlockAllocator() {
    static HeapAllocator theHeap;
    return theHeap;
}

BlockStoreAssertionHook SetBlockStoreAssertionHook(BlockStoreAssertionHook inHook) {
    return gAssertionHook.exchange(inHook);
}

MemBlockStore::MemBlockStore(ChannelMode inMode, BlockAllocator* inAllocator)
    : mMode(inMode),
      mAllocator(inAllocator                             ? *inAllocator
                 : inMode == ChannelMode::Interpreter ? PoolBlockAllocator()
                                                      : HeapBlockAllocator()) {}

size_t MemBlockStore::BlockBytes() { return sizeof(Block); }

BlockStore::Block* MemBlockStore::NewBlock(Block* inLast) {
    auto* theBlock = static_cast<Block*>(mAllocator.Allocate(sizeof(Block)));
    if (!theBlock) {
        if (mMode == ChannelMode::Graphics) {
            // Loaded once, so the hook tested is the hook called even if another thread exchanges
            // it in between.
            if (BlockStoreAssertionHook theHook = gAssertionHook.load()) theHook(__FILE_NAME__, __LINE__, "newblk != NULL");
        }
        return nullptr;
    }
    // Walks stop at a null link, so it must be set here; the data stays undefined until
    // WriteBlock.
    theBlock->mNext = nullptr;
    // inLast must be the end of its chain: blocks already behind it would be cut off.
    if (inLast) inLast->mNext = theBlock;
    return theBlock;
}

BlockStore::Block* MemBlockStore::NextBlock(Block* inBlock) {
    // At the end of the chain the answer is inBlock itself, not null, so callers compare the two.
    return inBlock && inBlock->mNext ? inBlock->mNext : inBlock;
}

void MemBlockStore::FreeChain(Block* inFirst) {
    while (inFirst) {
        // The link is read first because the block is gone after Free.
        Block* theNext = inFirst->mNext;
        mAllocator.Free(inFirst);
        inFirst = theNext;
    }
}

void MemBlockStore::WriteBlock(const uint8_t* inSource, Block* inBlock) {
    std::memcpy(inBlock->mData, inSource, kBlockDataBytes);
}

void MemBlockStore::ReadBlock(uint8_t* outDestination, Block* inBlock) {
    std::memcpy(outDestination, inBlock->mData, kBlockDataBytes);
}

int64_t MemBlockStore::GetStorageSize(Block* inFirst) {
    // An empty chain counts 8 bytes, and a chain of two blocks 8 + 2 * BlockBytes().
    int64_t theBytes = 8;
    for (Block* theBlock = inFirst; theBlock; theBlock = theBlock->mNext) theBytes += sizeof(Block);
    return theBytes;
}
