#include "pssrc/base/MemoryPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// More than any address space holds: the heap always refuses it.
constexpr size_t kImpossible = size_t{1} << 62;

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

TEST(MemoryPool, FailedAllocationThrowsExactlyTheTagPointer) {
    static const char kTag[] = "glyph slots";
    for (const char* theTag : {static_cast<const char*>(nullptr), kTag}) {
        try {
            MemoryPool::allocMem(kImpossible, theTag);
            FAIL() << "allocation did not fail";
        } catch (const char* inThrown) {
            EXPECT_EQ(inThrown, theTag);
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

struct PooledNode : PoolObject {
    int mValue = 7;
};

struct ImpossibleNode : PoolObject {
    char mBytes[kImpossible];
};

TEST(MemoryPool, PoolObjectsComeFromThePoolAndFailWithItsTag) {
    PooledNode* theNode = new PooledNode;
    EXPECT_EQ(theNode->mValue, 7);
    delete theNode;
    EXPECT_THROW(static_cast<void>(new ImpossibleNode), const char*);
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
            }
        });
    }
    for (std::thread& theThread : theThreads) theThread.join();
}

}  // namespace
