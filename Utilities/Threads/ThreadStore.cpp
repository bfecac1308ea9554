#include "Utilities/Threads/ThreadStore.h"

#include "Utilities/Threads/ResourceCache.h"
#include "Utilities/Threads/XmlMem.h"

#include <atomic>
#include <map>
#include <unistd.h>

std::recursive_mutex gProcessLock;

namespace {

// Thread identifier to block, guarded by gProcessLock. A block that outlives its thread (because XML
// blocks are still linked to it) stays here until ThreadStoreTerm.
std::map<pid_t, ThreadBlock*>* gThreadMap = nullptr;
// Bumped by ThreadStoreTerm, so that a thread's remembered block is known to be gone.
std::atomic<uint64_t> gGeneration{1};

std::map<pid_t, ThreadBlock*>& ThreadMap() {
    if (!gThreadMap) gThreadMap = new std::map<pid_t, ThreadBlock*>;
    return *gThreadMap;
}

struct ThreadSlot {
    ~ThreadSlot();
    ThreadBlock* mBlock = nullptr;
    uint64_t mGeneration = 0;
    pid_t mThread = 0;
};

thread_local ThreadSlot tSlot;

ThreadSlot::~ThreadSlot() {
    if (!mBlock) return;
    ProcessLockGuard theLock(gProcessLock);
    if (mGeneration != gGeneration.load()) return;
    mBlock->mCache.reset();
    if (!XmlListIsEmpty(*mBlock)) return;
    ThreadMap().erase(mThread);
    delete mBlock;
    mBlock = nullptr;
}

ThreadBlock* NewThreadBlock() {
    ThreadBlock* theBlock = new (std::nothrow) ThreadBlock;
    if (!theBlock) return nullptr;
    try {
        ProcessLockGuard theLock(gProcessLock);
        tSlot.mThread = gettid();
        tSlot.mGeneration = gGeneration.load();
        ThreadMap()[tSlot.mThread] = theBlock;
    } catch (...) {
        delete theBlock;
        return nullptr;
    }
    tSlot.mBlock = theBlock;
    return theBlock;
}

}  // namespace

ThreadBlock::ThreadBlock() : mXmlBlocks{&mXmlBlocks, &mXmlBlocks} {}

ThreadBlock::~ThreadBlock() = default;

bool ThreadStoreInit() { return true; }

ThreadBlock* GetThreadBlock() {
    if (tSlot.mBlock && tSlot.mGeneration == gGeneration.load()) return tSlot.mBlock;
    tSlot.mBlock = nullptr;
    return NewThreadBlock();
}

void ThreadStoreTerm() {
    ProcessLockGuard theLock(gProcessLock);
    for (auto& [theThread, theBlock] : ThreadMap()) {
        if (theBlock->mCache) theBlock->mCache->DeleteAll();
        XmlListDetachAll(*theBlock);
        delete theBlock;
    }
    ThreadMap().clear();
    ++gGeneration;
}
