// The buffered channel: its bytes live in a chain of blocks from a BlockStore, copied through one
// page of a block's size, so a file of unknown final size grows a block at a time and can be patched.
//
// A channel borrows its store (which must outlive it) and follows the store's ChannelMode. It belongs to
// one writer on one thread.
#pragma once

#include "Utilities/Channels/BlockStore.h"
#include "Utilities/Channels/Channel.h"

#include <memory>

class FilChan final : public Channel {
public:
    static constexpr size_t kPageBytes = BlockStore::kBlockDataBytes;
    // The most a seek may extend the data by (with zero bytes): a writer reserves room for a header or
    // a table this way, never more; a larger gap is refused rather than filled.
    static constexpr int64_t kMaxSeekGrowth = int64_t(64) << 20;

    FilChan() = default;
    ~FilChan() override;  // releases the blocks of an open channel
    FilChan(const FilChan&) = delete;
    FilChan& operator=(const FilChan&) = delete;

    enum class AttachResult { Attached = 0, AlreadyAttached = 1, NoStore = 3 };
    AttachResult Attach(BlockStore* inStore);

    int64_t Tell() override { return mPosition; }
    bool IsOpen() override { return mStore != nullptr; }
    // Reads from the position up to the length. A released channel reads nothing until it is sought.
    size_t Read(void* outBuffer, size_t inCount) override;
    // False when the target lies before the start, beyond the length in the interpreter's mode, more than
    // kMaxSeekGrowth beyond the length, or when the zero bytes that extend the data cannot all be stored.
    bool Seek(int64_t inOffset, SeekOrigin inOrigin) override;
    // Answers the bytes stored: fewer than inCount when a block could not be allocated (the position then
    // stands after the last byte stored). A released channel takes nothing until it is sought.
    size_t Write(const void* inData, size_t inCount) override;
    int32_t VPrintf(const char* inFormat, va_list inArguments) override;
    int32_t PutString(const char* inText) override;
    int32_t Close() override;  // 1 when not open
    bool Flush() override;
    // Frees every block: the channel is empty, with no position until the next seek.
    void ReleaseBlocks() override;
    bool AtEnd() override { return mPosition >= mLength; }

    int64_t Length() const { return mLength; }
    // The bytes the blocks and the channel occupy.
    int64_t GetStorageSize() const;

private:
    bool FlushPage();
    void LoadPage(BlockStore::Block* inBlock);
    bool MoveTo(int64_t inTarget);
    bool ExtendTo(int64_t inTarget);

    BlockStore* mStore = nullptr;        // not owned; null when not open
    int64_t mPosition = 0;               // -1 after ReleaseBlocks
    size_t mOffset = 0;                  // within the page; kPageBytes when the page is full
    bool mDirty = false;                 // the page holds bytes its block does not have yet
    BlockStore::Block* mFirst = nullptr;
    BlockStore::Block* mCurrent = nullptr;  // the block whose data the page holds (null before the first)
    int64_t mLength = 0;                 // the largest position written
    uint8_t mPage[kPageBytes] = {};
};

// A new channel attached to inStore (not owned; must outlive the channel); null without a store.
std::unique_ptr<FilChan> NewFilChan(BlockStore* inStore);
