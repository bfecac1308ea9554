/*
 * Allocates byte blocks from the heap or a temporary file and returns a pointer just past a hidden
 * header. HeaderOf steps back from that pointer to reach the size and the owner, so only pointers
 * handed out here may be passed to the other functions. The owner field decides how BigMemFree
 * releases the storage.
 */
#include "PDFLib/BigMem.h"

#include "Utilities/Errors/Assertions.h"
#include "Utilities/Files/FileSource.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kLiveMarker = 0xDEADBEEF;

struct alignas(16) BlockHeader {
    uint32_t marker;
    uint64_t size;
    FileSource* owner;  // null for a heap block
};

BlockHeader* HeaderOf(const void* inBlock) {
    return reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(const_cast<void*>(inBlock)) - sizeof(BlockHeader));
}

void* StartBlock(void* inStorage, size_t inSize, FileSource* inOwner) {
    auto* header = static_cast<BlockHeader*>(inStorage);
    header->marker = kLiveMarker;
    header->size = inSize;
    header->owner = inOwner;
    return header + 1;
}

}  // namespace

void* BigMemAlloc(size_t inSize) {
    if (inSize > SIZE_MAX - sizeof(BlockHeader)) {
        ReportAssertion(__FILE_NAME__, __LINE__, "theData");
        return nullptr;
    }
    // Exactly 16 MB still comes from the heap. When the temporary file cannot be made, the request
    // falls through to malloc.
    if (inSize > kBigMemFileThreshold) {
        auto* source = new (std::nothrow) FileSource;
        if (source && source->CreateTemp(inSize + sizeof(BlockHeader)) == 0)
            return StartBlock(source->GetView(), inSize, source);
        delete source;
    }
    void* storage = std::malloc(inSize + sizeof(BlockHeader));
    if (!storage) {
        ReportAssertion(__FILE_NAME__, __LINE__, "theData");
        return nullptr;
    }
    return StartBlock(storage, inSize, nullptr);
}

void BigMemFree(void* inBlock) {
    if (!inBlock)
        return;
    BlockHeader* header = HeaderOf(inBlock);
    FileSource* owner = header->owner;
    header->marker = 0;
    // The header lies inside the storage being released, so it must not be touched after this.
    if (owner)
        delete owner;
    else
        std::free(header);
}

void* BigMemRealloc(void* inBlock, size_t inSize) {
    if (inBlock && inSize <= HeaderOf(inBlock)->size) {
        // The former capacity is forgotten: a block cut from 100 to 40 bytes and then resized to
        // 80 moves to a new block, copying 40.
        HeaderOf(inBlock)->size = inSize;
        return inBlock;
    }
    void* block = BigMemAlloc(inSize);
    if (block && inBlock)
        std::memcpy(block, inBlock, HeaderOf(inBlock)->size);
    BigMemFree(inBlock);
    return block;
}

size_t BigMemSize(const void* inBlock) {
    return inBlock ? HeaderOf(inBlock)->size : 0;
}
