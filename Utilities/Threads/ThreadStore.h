// The process lock and the per-thread blocks.
//
// gProcessLock is the process's one critical section (recursive, as a critical section is): it guards
// the thread map, and the PS/PDF decoder holds it while it destroys an interpreter context. Each thread
// that asks gets a ThreadBlock holding its ResourceCache and its list of tracked XML blocks; only that
// thread touches its block, except at ThreadStoreTerm. When a thread ends its cache is deleted, and its
// block too unless XML blocks are still linked to it (those stay until ThreadStoreTerm).
#pragma once

#include <memory>
#include <mutex>

class ResourceCache;

// A link of a doubly linked, circular list; a ThreadBlock's own link is the list's head.
struct XmlListLink {
    XmlListLink* mNext;
    XmlListLink* mPrev;
};

struct ThreadBlock {
    ThreadBlock();
    ~ThreadBlock();

    XmlListLink mXmlBlocks;                // first = mNext, last = mPrev; itself when empty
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
