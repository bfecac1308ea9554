// The process lock and the per-thread blocks.
//
// gProcessLock is the process's one critical section (recursive, as a critical section is): it guards
// the set of thread blocks, and the PS/PDF decoder holds it while it destroys an interpreter context.
// Each thread that asks gets a ThreadBlock holding its ResourceCache; only that thread touches its
// block, except at ThreadStoreTerm. When a thread ends, its block and cache are deleted.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

class ResourceCache;

struct ThreadBlock {
    ThreadBlock();
    ~ThreadBlock();

    std::unique_ptr<ResourceCache> mCache;  // null until a user creates it
};

extern std::recursive_mutex gProcessLock;
using ProcessLockGuard = std::lock_guard<std::recursive_mutex>;

// At load: prepares the lock and the per-thread slot. Always succeeds here (there is no slot to run out
// of); returns true.
bool ThreadStoreInit();
// The calling thread's block, created on first use (also after ThreadStoreTerm); null only when memory is
// exhausted.
ThreadBlock* GetThreadBlock();
// At unload: under gProcessLock, deletes every thread's cache and block. Blocks handed out before are
// invalid afterwards; a later GetThreadBlock starts afresh.
void ThreadStoreTerm();
// The blocks alive: one per thread that asked and has not ended since (for tests and diagnostics).
size_t ThreadBlockCount();
