#include "pssrc/base/MemoryPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

namespace {

// More than any address space holds: the heap always refuses it.
constexpr size_t kImpossible = size_t{1} << 60;

TEST(MemoryPool, GivesWritableBlocksThatFreeCleanly) {
    uint8_t* theEmpty = MemoryPool::allocMem(0, nullptr);
    EXPECT_NE(theEmpty, nullptr);  // a zero-size request still gives a block to free
    MemoryPool::freeMem(theEmpty, nullptr);

    uint8_t* theBlock = MemoryPool::allocMem(16, "tag");
    std::memcpy(theBlock, "0123456789abcdef", 16);
    theBlock = MemoryPool::reAllocMem(theBlock, 4096, nullptr);
    ASSERT_NE(theBlock, nullptr);
    EXPECT_EQ(std::memcmp(theBlock, "0123456789abcdef", 16), 0);
    MemoryPool::freeMem(theBlock, nullptr);
    MemoryPool::freeMem(nullptr, "ignored");
}

TEST(MemoryPool, FailedAllocationThrowsVMerrorWithExactlyTheTagPointer) {
    static const char kTag[] = "glyph slots";
    for (const char* theTag : {static_cast<const char*>(nullptr), kTag}) {
        try {
            MemoryPool::allocMem(kImpossible, theTag);
            FAIL() << "allocation did not fail";
        } catch (const VMerror& inThrown) {
            EXPECT_EQ(inThrown.tag, theTag);
        }
    }
}

TEST(MemoryPool, FailedReallocationAnswersNullAndKeepsTheBlock) {
    uint8_t* theBlock = MemoryPool::allocMem(4, nullptr);
    std::memcpy(theBlock, "abcd", 4);
    EXPECT_EQ(MemoryPool::reAllocMem(theBlock, kImpossible, nullptr), nullptr);
    EXPECT_EQ(std::memcmp(theBlock, "abcd", 4), 0);
    MemoryPool::freeMem(theBlock);
}

TEST(MemoryPool, ReallocationToZeroKeepsAValidBlock) {
    // A null answer would tell the caller that its block is still valid, so resizing to zero must
    // not free the block behind its back.
    uint8_t* theBlock = MemoryPool::allocMem(32, nullptr);
    uint8_t* theResized = MemoryPool::reAllocMem(theBlock, 0, nullptr);
    ASSERT_NE(theResized, nullptr);
    MemoryPool::freeMem(theResized);
    uint8_t* theFresh = MemoryPool::reAllocMem(nullptr, 8, nullptr);  // null allocates
    ASSERT_NE(theFresh, nullptr);
    MemoryPool::freeMem(theFresh);
}

// A page plane at 150 dpi (8.5 x 11 in).
constexpr size_t kPlane = size_t{1275} * 1650;

// The calling thread's page faults that were served without reading a file: memory touched for the
// first time since the system handed it over.
long firstTouches() {
    rusage theUsage{};
    getrusage(RUSAGE_THREAD, &theUsage);
    return theUsage.ru_minflt;
}

TEST(MemoryPool, APagePlaneFreedServesTheNextOnAnyThreadWithoutNewMemory) {
    uint8_t* theFirst = MemoryPool::allocMem(kPlane, nullptr);
    std::memset(theFirst, 1, kPlane);
    MemoryPool::freeMem(theFirst);
    // Given back to the heap, the plane's ~500 pages would go back to the system and fault in again.
    long theFaults = -1;
    std::thread([&] {
        const long theBefore = firstTouches();
        uint8_t* theNext = MemoryPool::allocMem(kPlane - 4096, nullptr);
        std::memset(theNext, 2, kPlane - 4096);
        theFaults = firstTouches() - theBefore;
        MemoryPool::freeMem(theNext);
    }).join();
    EXPECT_LT(theFaults, 8);
}

TEST(MemoryPool, KeptLargeBlocksServeOnlyRequestsTheyHold) {
    // The heap's own size of each block handed out covers the request and the pool's 16-byte head, and
    // two blocks in use at once never share bytes.
    uint8_t* theKept = MemoryPool::allocMem(kPlane, nullptr);
    MemoryPool::freeMem(theKept);
    for (const size_t theSize : {kPlane + 1, kPlane * 2, kPlane, kPlane / 2, kPlane - 1}) {
        uint8_t* theBlock = MemoryPool::allocMem(theSize, nullptr);
        uint8_t* theOther = MemoryPool::allocMem(theSize, nullptr);
        EXPECT_GE(malloc_usable_size(theBlock - 16), theSize + 16) << theSize;
        EXPECT_GE(malloc_usable_size(theOther - 16), theSize + 16) << theSize;
        std::memset(theBlock, 0xA5, theSize);
        std::memset(theOther, 0x5A, theSize);
        EXPECT_EQ(theBlock[theSize - 1], 0xA5) << theSize;
        EXPECT_EQ(theBlock[0], 0xA5) << theSize;
        MemoryPool::freeMem(theOther);
        MemoryPool::freeMem(theBlock);
    }
}

struct PooledNode : PoolObject {
    int mValue = 7;
};

struct ImpossibleNode : PoolObject {
    char mBytes[kImpossible];
};

TEST(MemoryPool, PoolObjectsComeFromThePoolAndFailWithVMerror) {
    PooledNode* theNode = new PooledNode;
    EXPECT_EQ(theNode->mValue, 7);
    delete theNode;
    EXPECT_THROW(static_cast<void>(new ImpossibleNode), VMerror);
}

TEST(MemoryPool, ServesSeveralThreadsAtOnce) {
    std::vector<std::thread> theThreads;
    for (int t = 0; t < 4; ++t) {
        theThreads.emplace_back([t] {
            for (int i = 1; i < 2000; ++i) {
                uint8_t* theBlock = MemoryPool::allocMem(i, nullptr);
                theBlock[0] = static_cast<uint8_t>(t);
                theBlock = MemoryPool::reAllocMem(theBlock, 2 * i, nullptr);
                ASSERT_EQ(theBlock[0], t);
                MemoryPool::freeMem(theBlock);
                if (i % 200 == 0) {  // large blocks, kept for the whole process
                    uint8_t* thePlane = MemoryPool::allocMem(kPlane + i * 4096, nullptr);
                    std::memset(thePlane, t, kPlane + i * 4096);
                    ASSERT_EQ(thePlane[kPlane], t);
                    MemoryPool::freeMem(thePlane);
                }
            }
        });
    }
    for (std::thread& theThread : theThreads) theThread.join();
}

}  // namespace
