/*
 * Hands out storage as header-plus-data blocks and keeps each block in the list of one save level,
 * with every byte charged to the memory account before the pool is asked for it. Writers announce
 * a change through noteWrite, which copies an older block into the top level's records; restore
 * plays those records back and drops the levels above its target. Reclaim is the other way out:
 * after a mark phase that includes markSaved, it sweeps unmarked blocks and ExtObjects at all
 * levels. List heads are found from the level stored in the block or object, so that field and the
 * list it sits in must agree.
 */
#include "pssrc/core/VMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pssrc/core/ExtObject.h"
#include "pssrc/core/MemoryAccount.h"
#include "pssrc/core/PSError.h"
#include "pssrc/core/PSObject.h"

namespace {
// VMBlock::mSize has 32 bits; a size above this limit is refused before the casts in alloc and
// realloc could cut it short.
constexpr size_t kMaxBlockBytes = 0xFFFFFFF0u;
}  // namespace

VMemory::VMemory(MemoryAccount& inAccount) : mAccount(inAccount) {}

// Levels go from the newest down. Dropping them can still move flagged ExtObjects to mSurvivors,
// so that list is emptied last.
VMemory::~VMemory() {
    for (int theLevel = mTop; theLevel >= 0; --theLevel) dropLevel(theLevel);
    while (mSurvivors) {
        ExtObject* theObject = mSurvivors;
        unlinkExt(theObject);
        delete theObject;
    }
}

void VMemory::linkBlock(VMBlock* inBlock, int inLevel) {
    SaveLevel& theLevel = mLevels[inLevel];
    inBlock->mPrev = nullptr;
    inBlock->mNext = theLevel.blocks;
    if (theLevel.blocks) theLevel.blocks->mPrev = inBlock;
    theLevel.blocks = inBlock;
}

// A block without a predecessor is its list's head, and the head is found through mCreationLevel.
// Changing that field on a linked block would make this update another level's list.
void VMemory::unlinkBlock(VMBlock* inBlock) {
    if (inBlock->mPrev) inBlock->mPrev->mNext = inBlock->mNext;
    else mLevels[inBlock->mCreationLevel].blocks = inBlock->mNext;
    if (inBlock->mNext) inBlock->mNext->mPrev = inBlock->mPrev;
    inBlock->mNext = inBlock->mPrev = nullptr;
}

// The block must be unlinked already. Its size is read first because the header goes back to the
// pool together with the data.
void VMemory::freeBlock(VMBlock* inBlock) {
    const size_t theSize = inBlock->mSize;
    mBytesInUse -= static_cast<int64_t>(theSize);
    mAccount.release(sizeof(VMBlock) + theSize);
    mPool.release(inBlock, sizeof(VMBlock) + theSize);
}

uint8_t* VMemory::alloc(size_t inSize, SaveTracking inTracking, const char* inTag) {
    if (inSize > kMaxBlockBytes) throw PSException{PSError::VMerror};
    // The header is charged too: with a 32-byte header, 100 bytes of data charge 132, while
    // mBytesInUse grows by 100. The charge throws when over the cap, before anything has been
    // allocated or linked.
    mAccount.charge(sizeof(VMBlock) + inSize);
    auto* theBlock = static_cast<VMBlock*>(mPool.allocate(sizeof(VMBlock) + inSize));
    if (!theBlock) {
        mAccount.release(sizeof(VMBlock) + inSize);
        throw PSException{PSError::VMerror};
    }
    // Both levels start at the allocation level, which setAllocationLevel may have put below the
    // top. A tracked block made that way counts as older than the top level, so its first
    // noteWrite makes a copy.
    theBlock->mContentLevel = theBlock->mCreationLevel = static_cast<uint8_t>(mAllocLevel);
    theBlock->mFlags = inTracking == SaveTracking::Yes ? kBlockTracked : 0;
    theBlock->mSize = static_cast<uint32_t>(inSize);
    theBlock->mTag = inTag;
    linkBlock(theBlock, mAllocLevel);
    mBytesInUse += static_cast<int64_t>(inSize);
    return theBlock->data();
}

uint8_t* VMemory::realloc(uint8_t* inData, size_t inSize, const char* inTag) {
    VMBlock* theOld = VMBlock::fromData(inData);
    const size_t theOldSize = theOld->mSize;
    // Shrinking is refused with VMerror; an equal size passes.
    if (inSize < theOldSize || inSize > kMaxBlockBytes) throw PSException{PSError::VMerror};
    const SaveTracking theTracking = (theOld->mFlags & kBlockTracked) ? SaveTracking::Yes : SaveTracking::No;
    // A block of an older level may be named by records of newer levels: it must stay where it is.
    if (theOld->mCreationLevel != mAllocLevel || theOld->mContentLevel != mAllocLevel) {
        // The old block stays linked and unchanged, since a saved record or an object of an older
        // level may still name it. The new block inherits the tracking, so later changes to it are
        // kept for restore as well.
        uint8_t* theData = alloc(inSize, theTracking, inTag);
        std::memcpy(theData, inData, theOldSize);
        return theData;
    }
    const size_t theGrowth = inSize - theOldSize;
    // Only the growth is charged, as the header and old bytes are already accounted for: going
    // from 64 to 160 bytes charges 96. Until the old block is released, the pool holds both.
    mAccount.charge(theGrowth);
    auto* theBlock = static_cast<VMBlock*>(mPool.allocate(sizeof(VMBlock) + inSize));
    if (!theBlock) {
        mAccount.release(theGrowth);
        throw PSException{PSError::VMerror};
    }
    // Unlinking comes before the copy, while the neighbours still point at the old address. The
    // copied header keeps its creation level, and linkBlock then sets fresh links at the head of
    // that level's list.
    unlinkBlock(theOld);
    std::memcpy(static_cast<void*>(theBlock), theOld, sizeof(VMBlock) + theOldSize);
    mPool.release(theOld, sizeof(VMBlock) + theOldSize);
    theBlock->mSize = static_cast<uint32_t>(inSize);
    theBlock->mTag = inTag;
    theBlock->mFlags &= ~kBlockMarked;
    linkBlock(theBlock, theBlock->mCreationLevel);
    mBytesInUse += static_cast<int64_t>(theGrowth);
    return theBlock->data();
}

// Must run before the change, as it copies the present bytes. With a block of level 0 and top
// level 2, the first call stores a copy in level 2 and raises mContentLevel to 2; further calls at
// that level return at once.
void VMemory::noteWrite(VMBlock* inBlock) {
    if (!(inBlock->mFlags & kBlockTracked) || inBlock->mContentLevel >= mTop) return;
    const size_t theSize = inBlock->mSize;
    mAccount.charge(sizeof(SavedBlock) + theSize);
    // The header is copied while mContentLevel still has its old value. Restore thereby brings the
    // old level back too, and the next write after it is recorded anew.
    SavedBlock theRecord{inBlock, *inBlock, std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[theSize])};
    if (!theRecord.bytes && theSize) {
        mAccount.release(sizeof(SavedBlock) + theSize);
        throw PSException{PSError::VMerror};
    }
    std::memcpy(theRecord.bytes.get(), inBlock->data(), theSize);
    mLevels[mTop].saved.push_back(std::move(theRecord));
    inBlock->mContentLevel = static_cast<uint8_t>(mTop);
}

bool VMemory::save() {
    // Level 0 is not a save, so with kMaxLevels at 20 at most 19 saves can be open.
    if (mTop >= kMaxLevels - 1) return false;
    ++mTop;
    mLevels[mTop].params = mUserParams;
    // The allocation level has to be stored before it is overwritten below, since restore reads it
    // from here.
    mLevels[mTop].allocationLevel = mAllocLevel;
    mLevels[mTop].id = ++mSaveCount;
    mAllocLevel = mTop;
    return true;
}

void VMemory::restore(int inLevel) {
    if (inLevel < 0 || inLevel >= mTop) return;
    // Newest level first: a block recorded at levels 1 and 2 gets the contents of the second save,
    // then those of the first, and so ends with the oldest. Each level's records are played back
    // before dropLevel clears them.
    for (int theLevel = mTop; theLevel > inLevel; --theLevel) {
        for (SavedBlock& theRecord : mLevels[theLevel].saved) {
            VMBlock* theBlock = theRecord.block;
            // The list links belong to the block's present life, not to the copy.
            VMBlock theHeader = theRecord.header;
            theHeader.mNext = theBlock->mNext;
            theHeader.mPrev = theBlock->mPrev;
            *theBlock = theHeader;
            std::memcpy(theBlock->data(), theRecord.bytes.get(), theBlock->mSize);
        }
        dropLevel(theLevel);
    }
    // The first dropped level holds what was in force when it was opened: restore(1) from top
    // level 3 reads the values stored in level 2.
    mUserParams = mLevels[inLevel + 1].params;
    mTop = inLevel;
    mAllocLevel = std::min(mLevels[inLevel + 1].allocationLevel, inLevel);
}

void VMemory::dropLevel(int inLevel) {
    SaveLevel& theLevel = mLevels[inLevel];
    // Gives back exactly what noteWrite charged for each record.
    for (SavedBlock& theRecord : theLevel.saved) mAccount.release(sizeof(SavedBlock) + theRecord.header.mSize);
    theLevel.saved.clear();
    theLevel.saved.shrink_to_fit();
    // The head is taken each time because unlinkExt moves it on. Destructors run here while the
    // level's blocks are still allocated.
    while (ExtObject* theObject = theLevel.exts) {
        unlinkExt(theObject);
        if (theObject->mFlags & kExtSurvives) {
            // Level -1 tells unlinkExt to use the mSurvivors head. It is set only after the
            // unlinking above, which needed the old level to find the old head.
            theObject->mLevel = -1;
            theObject->mNextExt = mSurvivors;
            if (mSurvivors) mSurvivors->mPrevExt = theObject;
            mSurvivors = theObject;
            theObject->mFlags |= kExtLinked;
        } else {
            delete theObject;
        }
    }
    while (VMBlock* theBlock = theLevel.blocks) {
        unlinkBlock(theBlock);
        freeBlock(theBlock);
    }
}

// The false answer lets a marking caller stop at a block it has met, which ends cycles. Reclaim
// clears kBlockMarked but leaves kBlockPermanent, so a permanent block answers false in later mark
// phases as well.
bool VMemory::markBlock(VMBlock* inBlock, bool inPermanent) {
    if (inBlock->mFlags & (kBlockMarked | kBlockPermanent)) return false;
    inBlock->mFlags |= kBlockMarked;
    if (inPermanent) inBlock->mFlags |= kBlockPermanent;
    return true;
}

void VMemory::markSaved(PSContext& inContext) {
    for (int theLevel = 0; theLevel <= mTop; ++theLevel) {
        for (SavedBlock& theRecord : mLevels[theLevel].saved) {
            // Restore writes into this very block, so it must outlive the sweep even if no live
            // object points at it now.
            theRecord.block->mFlags |= kBlockMarked;
            // Tracked blocks hold objects (arrays, dictionary headers and pairs).
            const auto* theObjects = reinterpret_cast<const PSObject*>(theRecord.bytes.get());
            for (size_t i = 0; i < theRecord.header.mSize / sizeof(PSObject); ++i) theObjects[i].mark(inContext, 0);
        }
    }
}

void VMemory::reclaim() {
    for (int theLevel = 0; theLevel <= mTop; ++theLevel) {
        SaveLevel& theRecordLevel = mLevels[theLevel];
        for (VMBlock* theBlock = theRecordLevel.blocks; theBlock;) {
            // The successor is read first, because freeBlock gives the header holding the link
            // back to the pool.
            VMBlock* theNext = theBlock->mNext;
            if (theBlock->mFlags & (kBlockMarked | kBlockPermanent)) {
                theBlock->mFlags &= ~kBlockMarked;
            } else {
                unlinkBlock(theBlock);
                freeBlock(theBlock);
            }
            theBlock = theNext;
        }
    }
    // Newest first, as a restore drops them: a filter goes before the stream it reads, whose end its
    // destructor may still write to.
    for (int theLevel = mTop; theLevel >= 0; --theLevel) {
        for (ExtObject* theObject = mLevels[theLevel].exts; theObject;) {
            ExtObject* theNext = theObject->mNextExt;
            // Objects flagged kExtSurvives stay even when unmarked, and those already moved to
            // mSurvivors are not visited here at all.
            if (theObject->mFlags & (kExtMarked | kExtPermanent | kExtSurvives)) {
                theObject->mFlags &= ~kExtMarked;
            } else {
                unlinkExt(theObject);
                delete theObject;
            }
            theObject = theNext;
        }
    }
}

void VMemory::linkExt(ExtObject* inObject, int inLevel) {
    if (inObject->mFlags & kExtLinked) return;
    // The default argument kMaxLevels is above any level and clamps to the allocation level; with
    // that at 2, an argument of 20 gives 2, 0 gives 0 and -1 gives 0.
    const int theIndex = std::clamp(inLevel, 0, mAllocLevel);
    SaveLevel& theLevel = mLevels[theIndex];
    inObject->mLevel = static_cast<int8_t>(theIndex);
    inObject->mPrevExt = nullptr;
    inObject->mNextExt = theLevel.exts;
    if (theLevel.exts) theLevel.exts->mPrevExt = inObject;
    theLevel.exts = inObject;
    inObject->mFlags |= kExtLinked;
}

void VMemory::unlinkExt(ExtObject* inObject) {
    if (!(inObject->mFlags & kExtLinked)) return;
    ExtObject*& theHead = inObject->mLevel < 0 ? mSurvivors : mLevels[inObject->mLevel].exts;
    if (inObject->mPrevExt) inObject->mPrevExt->mNextExt = inObject->mNextExt;
    else theHead = inObject->mNextExt;
    if (inObject->mNextExt) inObject->mNextExt->mPrevExt = inObject->mPrevExt;
    inObject->mPrevExt = inObject->mNextExt = nullptr;
    inObject->mFlags &= ~kExtLinked;
}
