// Base of the interpreter's named objects that live outside VM blocks but go with save levels.
#pragma once

#include <cstdint>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/base/PSCEExport.h"

class PSContext;

enum ExtObjectFlag : uint8_t {
    kExtMarked = 1,     // reached by the current reclaim's mark phase
    kExtPermanent = 2,  // never reclaimed
    kExtSurvives = 4,   // outlives the save level it was made in
    kExtLinked = 8,     // in a level's list
    kExtHandle = 16,    // a stream with a handle in the context's handle table
};

// Streams, token sources, enumeration controls and the like. Made with new; owned by the local VM's
// save level current at creation when linked (ExtLink::Yes): the level's drop or a reclaim that does
// not reach it deletes it. An unlinked one belongs to whoever made it.
enum class ExtLink { No, Yes };

class QPS_EXPORT ExtObject : public PoolObject {
public:
    ExtObject(PSContext& inContext, ExtLink inLink, const char* inName);
    virtual ~ExtObject();
    ExtObject(const ExtObject&) = delete;
    ExtObject& operator=(const ExtObject&) = delete;

    // Marks the object for reclaim (mode 1 also makes the mark permanent); derived classes mark what
    // they keep alive too.
    virtual void mark(int inMode);

    PSContext& context() const { return mContext; }
    const char* name() const { return mName; }
    uint8_t flags() const { return mFlags; }
    // The save level whose list holds it (-1 for the survivors' list); meaningful when linked.
    int level() const { return mLevel; }
    void setFlags(uint8_t inFlags) { mFlags = inFlags; }

protected:
    // A name the object keeps unchanged for its life (a file's path).
    void setName(const char* inName) { mName = inName; }

private:
    friend class VMemory;
    ExtObject* mPrevExt = nullptr;
    ExtObject* mNextExt = nullptr;
    PSContext& mContext;
    const char* mName;  // static text, or text the object owns
    uint8_t mFlags = 0;
    int8_t mLevel = -1;  // the save level whose list holds it; -1 for the survivors' list
};
