#include "pssrc/base/MemoryPool.h"

#include <cstdlib>
#include <cstring>

#include "pssrc/base/JobEnvironment.h"

namespace {

// Each block starts with its size and the environment it was charged to (null: none), so that it is
// released to that job's account whichever thread frees it. 16 bytes keep the data aligned as malloc's.
struct BlockHead {
    size_t size;
    JobEnvironment* charged;
};
constexpr size_t kHead = 16;
static_assert(sizeof(BlockHead) <= kHead);

BlockHead* headOf(void* inData) { return reinterpret_cast<BlockHead*>(static_cast<uint8_t*>(inData) - kHead); }

JobEnvironment* chargingEnvironment() {
    JobEnvironment& theJob = JobEnvironment::current();
    return theJob.charges() ? &theJob : nullptr;
}

}  // namespace

MemoryPool::MemoryPool() = default;
MemoryPool::~MemoryPool() = default;
MemoryPool& MemoryPool::operator=(const MemoryPool&) { return *this; }

uint8_t* MemoryPool::allocMem(size_t inSize, const char* inTag) {
    if (inSize > SIZE_MAX - kHead) throw inTag;
    JobEnvironment* theJob = chargingEnvironment();
    if (theJob) theJob->charge(kHead + inSize);  // throws past the job's cap: nothing taken
    void* theBlock = std::malloc(kHead + inSize);
    if (!theBlock) {
        if (theJob) theJob->release(kHead + inSize);
        throw inTag;
    }
    *static_cast<BlockHead*>(theBlock) = {inSize, theJob};
    return static_cast<uint8_t*>(theBlock) + kHead;
}

uint8_t* MemoryPool::reAllocMem(uint8_t* inBlock, size_t inSize, const char* inTag) {
    if (!inBlock) {
        try {
            return allocMem(inSize, inTag);
        } catch (const char*) {
            return nullptr;
        }
    }
    if (inSize > SIZE_MAX - kHead) return nullptr;
    const BlockHead theHead = *headOf(inBlock);
    JobEnvironment* theJob = theHead.charged;
    // Growth is charged first (a refusal throws and the block stays as it was); a shrink is released
    // once it succeeded.
    if (theJob && inSize > theHead.size) theJob->charge(inSize - theHead.size);
    void* theMoved = std::realloc(headOf(inBlock), kHead + inSize);
    if (!theMoved) {
        if (theJob && inSize > theHead.size) theJob->release(inSize - theHead.size);
        return nullptr;
    }
    if (theJob && inSize < theHead.size) theJob->release(theHead.size - inSize);
    static_cast<BlockHead*>(theMoved)->size = inSize;
    return static_cast<uint8_t*>(theMoved) + kHead;
}

void MemoryPool::freeMem(void* inBlock, const char*) {
    if (!inBlock) return;
    BlockHead* theHead = headOf(inBlock);
    if (theHead->charged) theHead->charged->release(kHead + theHead->size);
    std::free(theHead);
}

void MemoryPool::init() {}
void MemoryPool::term() {}
