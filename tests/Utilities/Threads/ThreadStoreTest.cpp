/*
 * Checks the per-thread store, the named resource cache a thread's block may own, and the XML
 * allocator that tracks its allocations by thread. Deletions are observed through a counter in the
 * cached objects, block lifetimes through ThreadBlockCount() and the allocator through its thread
 * list. The store is shared by the whole process, so tests either start it afresh or compare with
 * a count taken beforehand. Worker threads are joined before their results are read.
 */
#include "Utilities/Threads/ResourceCache.h"
#include "Utilities/Threads/ThreadStore.h"
#include "Utilities/Threads/XmlMem.h"

#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// Counts its own deletions.
class Counted : public CachedResource {
public:
    // Keeps a reference to the counter, so the counter has to outlive the cache that owns the
    // object.
    explicit Counted(int& ioDeleted) : mDeleted(ioDeleted) {}
    ~Counted() override { ++mDeleted; }

private:
    int& mDeleted;
};

TEST(ResourceCache, FindsInsertsAndDeletesItsObjects) {
    int theDeleted = 0;
    ResourceCache theCache;
    EXPECT_EQ(theCache.Find("SRGB"), nullptr);
    auto* theProfile = new Counted(theDeleted);
    // Insert hands back the object it displaces, and null when the name was free.
    EXPECT_EQ(theCache.Insert("SRGB", std::unique_ptr<CachedResource>(theProfile)), nullptr);
    EXPECT_EQ(theCache.Find("SRGB"), theProfile);
    // Names differ by case, and the next check shows that the full length counts: the six
    // characters here continue past an embedded zero.
    EXPECT_EQ(theCache.Find("srgb"), nullptr);
    EXPECT_EQ(theCache.Find(std::string("SRGB\0x", 6)), nullptr);

    // A replaced object is handed back, not deleted.
    std::unique_ptr<CachedResource> theReplaced = theCache.Insert("SRGB", std::make_unique<Counted>(theDeleted));
    EXPECT_EQ(theReplaced.get(), theProfile);
    EXPECT_EQ(theDeleted, 0);
    theReplaced.reset();
    EXPECT_EQ(theDeleted, 1);

    theCache.Insert("GRAY", std::make_unique<Counted>(theDeleted));
    theCache.DeleteAll();
    // The three are the replaced profile, its successor under SRGB, and GRAY.
    EXPECT_EQ(theDeleted, 3);
    EXPECT_EQ(theCache.Find("GRAY"), nullptr);
}

TEST(ThreadStore, EachThreadHasItsOwnBlock) {
    ThreadStoreTerm();  // a fresh store, whatever ran before in this process
    ASSERT_TRUE(ThreadStoreInit());
    ThreadBlock* theMine = GetThreadBlock();
    ASSERT_NE(theMine, nullptr);
    EXPECT_EQ(GetThreadBlock(), theMine);
    // A new thread's block starts without a cache (this thread's may hold one from earlier work).
    ThreadBlock* theOther = nullptr;
    bool theOtherHasCache = true;
    std::thread([&] {
        theOther = GetThreadBlock();
        theOtherHasCache = theOther != nullptr && theOther->mCache != nullptr;
    }).join();
    EXPECT_NE(theOther, nullptr);
    EXPECT_NE(theOther, theMine);
    EXPECT_FALSE(theOtherHasCache);
}

TEST(ThreadStore, AThreadsCacheIsDeletedWhenTheThreadEnds) {
    int theDeleted = 0;
    std::thread([&] {
        ThreadBlock* theBlock = GetThreadBlock();
        theBlock->mCache = std::make_unique<ResourceCache>();
        theBlock->mCache->Insert("CMYK", std::make_unique<Counted>(theDeleted));
    }).join();
    // The join returns after the thread's own clean-up, so the count is final here.
    EXPECT_EQ(theDeleted, 1);
}

TEST(ThreadStore, TermDeletesEveryCacheAndLaterUseStartsAfresh) {
    int theDeleted = 0;
    ThreadBlock* theBlock = GetThreadBlock();
    theBlock->mCache = std::make_unique<ResourceCache>();
    theBlock->mCache->Insert("SRGB", std::make_unique<Counted>(theDeleted));
    void* theXml = XmlMemMalloc(10);
    {
        ProcessLockGuard theLock(gProcessLock);
        ProcessLockGuard theAgain(gProcessLock);  // recursive, as a critical section is
    }
    // Pointers to blocks fetched earlier are not used after this call; the thread asks for its
    // block again.
    ThreadStoreTerm();
    EXPECT_EQ(theDeleted, 1);
    ThreadBlock* theFresh = GetThreadBlock();
    ASSERT_NE(theFresh, nullptr);
    EXPECT_EQ(theFresh->mCache, nullptr);
    // A block allocated before still frees safely.
    XmlMemFree(theXml);
    EXPECT_TRUE(XmlThreadListIsEmpty());
}

// A block is kept by identity, not by the thread's id (which the system reuses), and the XML allocator's
// leftovers do not keep it alive: every thread's block ends with the thread.
TEST(ThreadStore, AThreadsBlockEndsWithItEvenWithXmlBlocksLeft) {
    // Earlier tests may have left blocks behind, so only the difference from this count is
    // meaningful.
    const size_t theBefore = ThreadBlockCount();
    void* theLeftover = nullptr;
    for (int i = 0; i < 3; ++i) {
        std::thread([&] {
            ASSERT_NE(GetThreadBlock(), nullptr);
            // Each round frees the allocation of the thread before it, which has ended, and leaves
            // a new one. The first round frees null.
            XmlMemFree(theLeftover);
            theLeftover = XmlMemMalloc(24);
            EXPECT_EQ(ThreadBlockCount(), theBefore + 1);
        }).join();
        EXPECT_EQ(ThreadBlockCount(), theBefore) << "round " << i;
    }
    XmlMemFree(theLeftover);  // still valid after its thread ended
}

class XmlMemTest : public EventFileFixture {};

TEST_F(XmlMemTest, BlocksAreTrackedPerThreadAndFreedTogether) {
    XmlMemFreeThread();  // a thread without allocations: nothing happens
    ASSERT_TRUE(XmlThreadListIsEmpty());

    char* theText = XmlMemStrdup("<doc/>");
    ASSERT_NE(theText, nullptr);
    EXPECT_STREQ(theText, "<doc/>");
    // A guard word sits in front of the data, yet the data itself must suit any type.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(theText) % alignof(std::max_align_t), 0u);
    void* theBlockA = XmlMemMalloc(100);
    memset(theBlockA, 'a', 100);
    void* theGrown = XmlMemRealloc(theBlockA, 100000);
    ASSERT_NE(theGrown, nullptr);
    // Byte 99 is the last of the original 100, so the old contents survived the growth. The old
    // pointer is not used again, since the block may have moved.
    EXPECT_EQ(static_cast<char*>(theGrown)[99], 'a');
    EXPECT_FALSE(XmlThreadListIsEmpty());
    XmlMemFree(theText);
    // Only the grown block is left for this call, as the text was freed singly before it.
    XmlMemFreeThread();
    EXPECT_TRUE(XmlThreadListIsEmpty());

    XmlMemFree(nullptr);
    void* theFromNull = XmlMemRealloc(nullptr, 8);
    EXPECT_NE(theFromNull, nullptr);
    // Adding more than 8 bytes of bookkeeping to this size would wrap round to a small number, so
    // the request has to be refused.
    EXPECT_EQ(XmlMemMalloc(SIZE_MAX - 8), nullptr);
    EXPECT_EQ(XmlMemRealloc(theFromNull, SIZE_MAX - 8), nullptr);
    // A refused realloc leaves the old block valid and still the caller's to free.
    XmlMemFree(theFromNull);
    EXPECT_TRUE(XmlThreadListIsEmpty());
    EXPECT_EQ(Events(), "");
}

TEST_F(XmlMemTest, ABlockMayBeFreedOnAnotherThread) {
    void* theBlock = nullptr;
    std::thread([&] { theBlock = XmlMemMalloc(32); }).join();
    XmlMemFree(theBlock);
    std::thread([&] {
        void* theOwn = XmlMemMalloc(16);
        // Here the owning thread is still alive while another frees its block, and the owner's
        // list must still end up empty.
        std::thread([&] { XmlMemFree(theOwn); }).join();
        EXPECT_TRUE(XmlThreadListIsEmpty());
    }).join();
}

TEST_F(XmlMemTest, ABlockWithABrokenGuardIsReportedAndKept) {
    auto* theBytes = static_cast<uint32_t*>(XmlMemMalloc(16));
    ASSERT_NE(theBytes, nullptr);
    // The guard is the 32-bit word directly before the data.
    uint32_t& theGuard = theBytes[-1];
    EXPECT_EQ(theGuard, kXmlBlockMagic);
    theGuard = 0x12345678;
    XmlMemFree(theBytes);
    EXPECT_EQ(XmlMemRealloc(theBytes, 64), nullptr);
    EXPECT_FALSE(XmlThreadListIsEmpty());
    const std::string theAssertion = "1\tMorvellan\t1\t4096\tAssertion Failed in XmlMem.cpp line ";
    std::string theEvents = Events();
    // Searching backwards from position 0 tests for a prefix; the line number that follows is left
    // open.
    EXPECT_EQ(theEvents.rfind(theAssertion, 0), 0u) << theEvents;
    EXPECT_NE(theEvents.find(" (xmem->mMagic == XMLDEADBEEF)\n"), std::string::npos) << theEvents;
    // With the guard mended the block can really be freed. Otherwise it would stay in this
    // thread's list and upset later checks that the list is empty.
    theGuard = kXmlBlockMagic;
    XmlMemFree(theBytes);
    EXPECT_TRUE(XmlThreadListIsEmpty());
}

TEST(XmlMem, HooksAreNotInstalledIntoTheSharedXmlLibrary) { EXPECT_FALSE(InstallXmlMemHooks()); }

}  // namespace
