// The block store that keeps its blocks in memory.
#pragma once

#include "Utilities/Channels/BlockStore.h"

class MemBlockStore final : public BlockStore {
public:
    // inAllocator (not owned) must outlive the store; when null, the mode's own: the process heap for
    // the graphics library, the interpreter's memory pool for the interpreter.
    explicit MemBlockStore(ChannelMode inMode = ChannelMode::Graphics, BlockAllocator* inAllocator = nullptr);

    ChannelMode Mode() const override { return mMode; }
    Block* NewBlock(Block* inLast) override;
    Block* NextBlock(Block* inBlock) override;
    void FreeChain(Block* inFirst) override;
    void WriteBlock(const uint8_t* inSource, Block* inBlock) override;
    void ReadBlock(uint8_t* outDestination, Block* inBlock) override;
    int64_t GetStorageSize(Block* inFirst) override;

    // The bytes one block occupies: its link and its data.
    static size_t BlockBytes();

private:
    ChannelMode mMode;
    BlockAllocator& mAllocator;
};

// How stores in ChannelMode::Graphics report a block they could not allocate: the graphics library
// installs its assertion report here when it loads (until then nothing is reported). Answers the hook
// installed before. Any thread.
using BlockStoreAssertionHook = void (*)(const char* inFile, int32_t inLine, const char* inExpression);
BlockStoreAssertionHook SetBlockStoreAssertionHook(BlockStoreAssertionHook inHook);
