// Virtual memory: the storage of composite objects, with save levels and reclaim.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pssrc/core/UserParams.h"
#include "pssrc/core/VMBlockPool.h"
#include "pssrc/base/PSCEExport.h"

class ExtObject;
class MemoryAccount;
class PSContext;
struct PSObject;

enum VMBlockFlag : uint16_t {
    kBlockMarked = 1,     // reached by the current reclaim's mark phase
    kBlockTracked = 2,    // contents are saved before the first change at a newer save level
    kBlockPermanent = 4,  // never swept
};

// Whether a block's contents are brought back by restore (arrays, dictionaries) or not (strings).
enum class SaveTracking { No, Yes };

// The header in front of every VM block's data. Objects point at the data (PSObject::mValue minus
// PSObject::mOffset is the data's start), so the header is always one step back from it.
struct VMBlock {
    VMBlock* mNext;          // the creation level's block list
    VMBlock* mPrev;
    uint8_t mContentLevel;   // the level at which the current contents were saved or created
    uint8_t mCreationLevel;  // the level whose list holds the block
    uint16_t mFlags;         // VMBlockFlag
    uint32_t mSize;          // data bytes
    const char* mTag;        // what the block is for ("CPSarray", "CPSstring" ...)

    uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
    static VMBlock* fromData(void* inData) { return static_cast<VMBlock*>(inData) - 1; }
};
static_assert(sizeof(VMBlock) % 16 == 0, "block data keeps 16-byte alignment");

// One VM of a context: the local VM (with save levels) or the global VM (always level 0).
//
// Ownership: the VM owns every block it hands out and every ExtObject linked into its levels. A block
// lives until its level is dropped by restore, or until reclaim finds it unmarked, or until the VM is
// destroyed; objects that still point at a freed block are the caller's fault, which is why restore is
// refused (invalidrestore, by the stacks' checkRestore) while a stack holds a newer object.
// Save: save opens level top + 1. A tracked block whose contents predate the top level is copied into
// the top level's record list by noteWrite before its first change there; restore copies each dropped
// level's records back, newest level first, so every block regains the contents it had at the save.
// Memory: every block and every saved copy is charged to the context's MemoryAccount first; over the
// cap that throws PSException{VMerror} and nothing changes.
// Threads: a VM belongs to one context and is used by one thread at a time.
class QPS_EXPORT VMemory {
public:
    static constexpr int kMaxLevels = 20;

    explicit VMemory(MemoryAccount& inAccount);
    ~VMemory();
    VMemory(const VMemory&) = delete;
    VMemory& operator=(const VMemory&) = delete;

    // A zero-filled block of inSize bytes at the allocation level; its data.
    uint8_t* alloc(size_t inSize, SaveTracking inTracking, const char* inTag);
    // A block of inSize bytes (not smaller than the old one) holding the old contents, zero beyond.
    // A block made at the allocation level and never saved since is resized in place (the old data
    // pointer becomes invalid); any other block stays for restore and a new one is returned.
    uint8_t* realloc(uint8_t* inData, size_t inSize, const char* inTag);
    // Before a change of a block's contents: keeps them for restore when the block is tracked and its
    // contents predate the top level.
    void noteWrite(VMBlock* inBlock);
    // Whether noteWrite would keep a copy (and so charge memory) for the block.
    bool needsSave(const VMBlock* inBlock) const {
        return (inBlock->mFlags & kBlockTracked) && inBlock->mContentLevel < mTop;
    }

    // Opens a new save level; false when kMaxLevels are open already.
    bool save();
    // Returns to level inLevel (below the top): every newer level's records are copied back and the
    // level dropped with its blocks and ExtObjects. The user parameters and the allocation level
    // become those of the save (a save made while new blocks went with an older level, as a font
    // program's save inside a document font's loading, leaves them going there).
    void restore(int inLevel);
    int topLevel() const { return mTop; }
    // What tells saves apart that opened the same level one after the other (0 for level 0).
    uint32_t saveId(int inLevel) const { return mLevels[inLevel].id; }
    int allocationLevel() const { return mAllocLevel; }
    // Makes new blocks go with an older open level (kept at most the top), so that they outlive the
    // saves open now; the caller sets the old level back.
    void setAllocationLevel(int inLevel) { mAllocLevel = inLevel < 0 ? 0 : inLevel > mTop ? mTop : inLevel; }

    // Marks a block for the current reclaim; true when it was not marked (or permanent) before.
    static bool markBlock(VMBlock* inBlock, bool inPermanent);
    // Marks the blocks that saved records name and everything their saved contents refer to: what a
    // restore would bring back must survive a reclaim. Every mark phase does this (PSContext::reclaim).
    void markSaved(PSContext& inContext);
    // Frees every block and ExtObject not marked since the mark phase, and clears the marks. A mark
    // phase marks blocks of both VMs, so both are swept after it.
    void reclaim();

    // Links an ExtObject into a level's list (the allocation level, or an older one given), so that it
    // goes with the level.
    void linkExt(ExtObject* inObject, int inLevel = kMaxLevels);
    void unlinkExt(ExtObject* inObject);

    UserParams& userParams() { return mUserParams; }
    const UserParams& userParams() const { return mUserParams; }
    MemoryAccount& account() { return mAccount; }
    // Bytes of block data held, all levels.
    int64_t bytesInUse() const { return mBytesInUse; }

private:
    struct SavedBlock {
        VMBlock* block;
        VMBlock header;
        std::unique_ptr<uint8_t[]> bytes;
    };
    struct SaveLevel {
        VMBlock* blocks = nullptr;
        std::vector<SavedBlock> saved;
        ExtObject* exts = nullptr;
        UserParams params;  // the user parameters as they were when the level was entered
        int allocationLevel = 0;  // the allocation level as it was when the level was entered
        uint32_t id = 0;
    };

    void linkBlock(VMBlock* inBlock, int inLevel);
    void unlinkBlock(VMBlock* inBlock);
    void freeBlock(VMBlock* inBlock);
    void dropLevel(int inLevel);

    MemoryAccount& mAccount;
    VMBlockPool mPool;  // declared before the levels: their blocks go back to it first
    ExtObject* mSurvivors = nullptr;  // ExtObjects flagged to outlive the level they were made in
    UserParams mUserParams;
    int mTop = 0;
    int mAllocLevel = 0;
    uint32_t mSaveCount = 0;
    int64_t mBytesInUse = 0;
    SaveLevel mLevels[kMaxLevels];
};
