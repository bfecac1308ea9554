#include "Utilities/Threads/ThreadStore.h"

#include "Utilities/Threads/ResourceCache.h"

#include <atomic>
#include <set>

std::recursive_mutex gProcessLock;

namespace {

// Every thread's block, guarded by gProcessLock. Blocks are kept by identity, never by thread id, which
// the system hands out again once a thread has ended.
std::set<ThreadBlock*>* gBlocks = nullptr;
// Bumped by ThreadStoreTerm, so that a thread's remembered block is known to be gone.
std::atomic<uint64_t> gGeneration{1};

std::set<ThreadBlock*>& Blocks() {
    if (!gBlocks) gBlocks = new std::set<ThreadBlock*>;
    return *gBlocks;
}

struct ThreadSlot {
    ~ThreadSlot();
    ThreadBlock* mBlock = nullptr;
    uint64_t mGeneration = 0;
};

thread_local ThreadSlot tSlot;

ThreadSlot::~ThreadSlot() {
    if (!mBlock) return;
    ProcessLockGuard theLock(gProcessLock);
    if (mGeneration != gGeneration.load()) return;
    Blocks().erase(mBlock);
    delete mBlock;
    mBlock = nullptr;
}

ThreadBlock* NewThreadBlock() {
    ThreadBlock* theBlock = new (std::nothrow) ThreadBlock;
    if (!theBlock) return nullptr;
    try {
        ProcessLockGuard theLock(gProcessLock);
        tSlot.mGeneration = gGeneration.load();
        Blocks().insert(theBlock);
    } catch (...) {
        delete theBlock;
        return nullptr;
    }
    tSlot.mBlock = theBlock;
    return theBlock;
}

}  // namespace

ThreadBlock::ThreadBlock() = default;

ThreadBlock::~ThreadBlock() = default;

bool ThreadStoreInit() { return true; }

ThreadBlock* GetThreadBlock() {
    if (tSlot.mBlock && tSlot.mGeneration == gGeneration.load()) return tSlot.mBlock;
    tSlot.mBlock = nullptr;
    return NewThreadBlock();
}

void ThreadStoreTerm() {
    ProcessLockGuard theLock(gProcessLock);
    for (ThreadBlock* theBlock : Blocks()) {
        if (theBlock->mCache) theBlock->mCache->DeleteAll();
        delete theBlock;
    }
    Blocks().clear();
    ++gGeneration;
}

size_t ThreadBlockCount() {
    ProcessLockGuard theLock(gProcessLock);
    return Blocks().size();
}
