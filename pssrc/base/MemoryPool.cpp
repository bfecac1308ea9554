#include "pssrc/base/MemoryPool.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <type_traits>

#include <sanitizer/asan_interface.h>

#include "pssrc/base/JobEnvironment.h"

#if defined(__SANITIZE_ADDRESS__)
#define MV_ASAN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MV_ASAN_HEAP 1
#endif
#endif
#ifndef MV_ASAN_HEAP
#define MV_ASAN_HEAP 0
#endif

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

// Small blocks (path elements, edges, crossings) come and go by the thousand per glyph; the heap's
// own caches hold only a few of each size, so freed small blocks are kept per thread in 16-byte size
// classes and handed out again. A class keeps at most kKeptBytes, so what a thread holds stays small.
// Blocks are charged to a job only while they are in use. Address-sanitised builds bypass the lists,
// so that every use after free is still caught.
constexpr size_t kClassStep = 16;
constexpr size_t kSmallBytes = 256;  // the largest kept block, head included
constexpr size_t kClasses = kSmallBytes / kClassStep;
constexpr size_t kKeptBytes = size_t(64) << 10;

// The bytes asked of the heap for a block of inSize: small ones rounded up to their class, so that any
// kept block of the class serves any request of it.
size_t blockBytes(size_t inSize) {
    const size_t theBytes = kHead + inSize;
    return theBytes <= kSmallBytes ? (theBytes + kClassStep - 1) / kClassStep * kClassStep : theBytes;
}

// What the heap's pages hold for a request of inBytes, and so what a job is charged for a block.
// Charging the request alone let a path of small segments take 1.4 times its cap.
// No heap serves more; the charge of a block up to this size does not overflow.
constexpr size_t kLargestBlock = SIZE_MAX / 4;
size_t roundUp(size_t inBytes, size_t inStep) { return (inBytes + inStep - 1) / inStep * inStep; }
#if MV_ASAN_HEAP
// The address sanitiser's allocator: a red zone that grows with the block, its size classes (16-byte
// steps up to 256 bytes, then four to each power of two) and a shadow byte for every eight.
size_t heapBytes(size_t inBytes) {
    constexpr size_t kZoneLimits[] = {48, 96, 448, 3968, 16128, 32256, 64512};
    size_t theZone = size_t(16) << 7;
    for (size_t i = 0; i < std::size(kZoneLimits); ++i) {
        if (inBytes <= kZoneLimits[i]) {
            theZone = size_t(16) << i;
            break;
        }
    }
    size_t theChunk = roundUp(inBytes, 8) + theZone;
    theChunk = theChunk <= 256 ? roundUp(theChunk, 16) : roundUp(theChunk, std::bit_floor(theChunk) / 4);
    return theChunk + theChunk / 8;
}
#else
// The C library's heap: its size word and 16-byte steps (32 bytes at least) or, for a block it maps
// on its own, whole pages.
constexpr size_t kHeapMapped = size_t(128) << 10;
constexpr size_t kPage = 4096;
size_t heapBytes(size_t inBytes) {
    if (inBytes >= kHeapMapped) return roundUp(inBytes + kClassStep, kPage);
    return std::max<size_t>(32, roundUp(inBytes + sizeof(size_t), kClassStep));
}
#endif

// A block's charge to its job.
size_t chargeOf(size_t inSize) { return heapBytes(blockBytes(inSize)); }

// Trivially destructible, so it stays usable while the thread's other objects are destroyed.
struct KeptBlocks {
    void* first[kClasses];
    uint32_t count[kClasses];
    bool armed;   // the drain is registered
    bool closed;  // the thread is ending: blocks go back to the heap
};
thread_local KeptBlocks tKept;

// Returns the kept blocks to the heap when the thread ends.
struct KeptDrain {
    bool live = false;
    ~KeptDrain() {
        for (size_t c = 0; c < kClasses; ++c) {
            while (void* theBlock = tKept.first[c]) {
                std::memcpy(&tKept.first[c], theBlock, sizeof(void*));
                std::free(theBlock);
            }
            tKept.count[c] = 0;
        }
        tKept.closed = true;
    }
};
thread_local KeptDrain tDrain;

// Page planes are few but big. Given back to the heap, their pages go back to the system, and the next
// page buffer faults them in again one by one; such faults are slow under virtualisation and are taken
// one at a time for the whole process, so that threads starting pages at once wait for each other.
// Freed large blocks are therefore kept for the process, up to kKeptLargeBytes in all (the oldest go
// back to the heap first), and serve a later request of up to an eighth less, on any thread. A kept
// block is not charged to any job, but a job near its cap has them given back to the heap first
// (keepIdleWithin); address-sanitised builds mark it unusable while it is kept.
constexpr size_t kLargeBytes = size_t(1) << 20;  // the smallest kept large block, head included
constexpr size_t kKeptLargeBytes = size_t(128) << 20;
constexpr int kKeptLargeCount = 64;

struct KeptLargeBlocks {
    struct Entry {
        void* block;
        size_t bytes;  // at most the block's size on the heap
    };
    std::mutex lock;
    Entry entries[kKeptLargeCount]{};  // oldest first
    int count = 0;
    std::atomic<size_t> bytes{0};  // changed under the lock, read without it

    Entry removeAt(int inIndex) {
        const Entry theEntry = entries[inIndex];
        std::memmove(&entries[inIndex], &entries[inIndex + 1], size_t(count - inIndex - 1) * sizeof(Entry));
        --count;
        bytes -= theEntry.bytes;
        return theEntry;
    }
};
// Never destroyed, so that buffers freed while the process ends still find it.
static_assert(std::is_trivially_destructible_v<KeptLargeBlocks>);
constinit KeptLargeBlocks gKeptLarge;

// The smallest kept block of inBytes to inBytes + 1/8, made usable for inBytes; null when none fits.
void* takeLarge(size_t inBytes) {
    void* theBlock = nullptr;
    {
        const std::lock_guard theLock(gKeptLarge.lock);
        int theBest = -1;
        for (int i = 0; i < gKeptLarge.count; ++i) {
            const size_t theBytes = gKeptLarge.entries[i].bytes;
            if (theBytes >= inBytes && theBytes - inBytes <= inBytes / 8 &&
                (theBest < 0 || theBytes < gKeptLarge.entries[theBest].bytes)) {
                theBest = i;
            }
        }
        if (theBest < 0) return nullptr;
        theBlock = gKeptLarge.removeAt(theBest).block;
    }
    ASAN_UNPOISON_MEMORY_REGION(theBlock, inBytes);
    return theBlock;
}

void freeDropped(const KeptLargeBlocks::Entry* inEntries, int inCount) {
    for (int i = 0; i < inCount; ++i) {
        ASAN_UNPOISON_MEMORY_REGION(inEntries[i].block, inEntries[i].bytes);
        std::free(inEntries[i].block);
    }
}

bool keepLarge(void* inBlock, size_t inBytes) {
    if (inBytes > kKeptLargeBytes) return false;
    ASAN_POISON_MEMORY_REGION(inBlock, inBytes);
    KeptLargeBlocks::Entry theOldest[kKeptLargeCount];
    int theDropped = 0;
    {
        const std::lock_guard theLock(gKeptLarge.lock);
        while (gKeptLarge.count == kKeptLargeCount || gKeptLarge.bytes + inBytes > kKeptLargeBytes) {
            theOldest[theDropped++] = gKeptLarge.removeAt(0);
        }
        gKeptLarge.entries[gKeptLarge.count++] = {inBlock, inBytes};
        gKeptLarge.bytes += inBytes;
    }
    freeDropped(theOldest, theDropped);
    return true;
}

void* takeKept(size_t inBytes) {
    if (inBytes >= kLargeBytes) return takeLarge(inBytes);
    if (MV_ASAN_HEAP || inBytes > kSmallBytes) return nullptr;
    const size_t theClass = inBytes / kClassStep - 1;
    void* theBlock = tKept.first[theClass];
    if (!theBlock) return nullptr;
    std::memcpy(&tKept.first[theClass], theBlock, sizeof(void*));
    --tKept.count[theClass];
    return theBlock;
}

bool keep(void* inBlock, size_t inBytes) {
    if (inBytes >= kLargeBytes) return keepLarge(inBlock, inBytes);
    if (MV_ASAN_HEAP || inBytes > kSmallBytes || tKept.closed) return false;
    const size_t theClass = inBytes / kClassStep - 1;
    if (tKept.count[theClass] >= kKeptBytes / inBytes) return false;
    if (!tKept.armed) {
        tDrain.live = true;  // the first use registers the drain to run at the thread's end
        tKept.armed = true;
    }
    std::memcpy(inBlock, &tKept.first[theClass], sizeof(void*));
    tKept.first[theClass] = inBlock;
    ++tKept.count[theClass];
    return true;
}

}  // namespace

MemoryPool::MemoryPool() = default;
MemoryPool::~MemoryPool() = default;
MemoryPool& MemoryPool::operator=(const MemoryPool&) { return *this; }

uint8_t* MemoryPool::allocMem(size_t inSize, const char* inTag) {
    if (inSize > kLargestBlock) throw VMerror{inTag};
    JobEnvironment* theJob = chargingEnvironment();
    if (theJob) theJob->charge(chargeOf(inSize));  // throws past the job's cap: nothing taken
    const size_t theBytes = blockBytes(inSize);
    void* theBlock = takeKept(theBytes);
    if (!theBlock) theBlock = std::malloc(theBytes);
    if (!theBlock) {
        if (theJob) theJob->release(chargeOf(inSize));
        throw VMerror{inTag};
    }
    *static_cast<BlockHead*>(theBlock) = {inSize, theJob};
    return static_cast<uint8_t*>(theBlock) + kHead;
}

uint8_t* MemoryPool::reAllocMem(uint8_t* inBlock, size_t inSize, const char* inTag) {
    if (!inBlock) {
        try {
            return allocMem(inSize, inTag);
        } catch (const VMerror&) {
            return nullptr;
        }
    }
    if (inSize > kLargestBlock) return nullptr;
    const BlockHead theHead = *headOf(inBlock);
    JobEnvironment* theJob = theHead.charged;
    // Growth is charged in full first, as the heap may hold the old block and the new one at once while
    // it copies (a refusal throws and the block stays as it was); the old block is released once the
    // new one stands. A shrink is released once it succeeded.
    const bool theGrows = inSize > theHead.size;
    if (theJob && theGrows) theJob->charge(chargeOf(inSize));
    void* theMoved = std::realloc(headOf(inBlock), blockBytes(inSize));
    if (!theMoved) {
        if (theJob && theGrows) theJob->release(chargeOf(inSize));
        return nullptr;
    }
    if (theJob) theJob->release(theGrows ? chargeOf(theHead.size) : chargeOf(theHead.size) - chargeOf(inSize));
    static_cast<BlockHead*>(theMoved)->size = inSize;
    return static_cast<uint8_t*>(theMoved) + kHead;
}

void MemoryPool::freeMem(void* inBlock, const char*) {
    if (!inBlock) return;
    BlockHead* theHead = headOf(inBlock);
    if (theHead->charged) theHead->charged->release(chargeOf(theHead->size));
    if (!keep(theHead, blockBytes(theHead->size))) std::free(theHead);
}

void MemoryPool::keepIdleWithin(size_t inBytes) {
    if (gKeptLarge.bytes.load(std::memory_order_relaxed) <= inBytes) return;
    KeptLargeBlocks::Entry theOldest[kKeptLargeCount];
    int theDropped = 0;
    {
        const std::lock_guard theLock(gKeptLarge.lock);
        while (gKeptLarge.count > 0 && gKeptLarge.bytes > inBytes) theOldest[theDropped++] = gKeptLarge.removeAt(0);
    }
    freeDropped(theOldest, theDropped);
}

void MemoryPool::init() {}
void MemoryPool::term() {}
