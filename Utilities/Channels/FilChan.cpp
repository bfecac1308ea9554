/*
 * Moves bytes between a caller and a chain of blocks through mPage, which holds the contents of
 * mCurrent. Write and Read work on the page and change blocks only when another byte is wanted
 * beyond a full page; Seek goes through MoveTo inside the data and through ExtendTo beyond it.
 * mPosition, mOffset and mCurrent describe one place and have to change together. Changed bytes
 * reach a block only through FlushPage, so it runs before each LoadPage.
 */
#include "Utilities/Channels/FilChan.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <limits>
#include <locale.h>
#include <vector>

namespace {

// The C locale, so that numbers are formatted the same whatever locale the host process set.
locale_t CLocale() {
    // Made once, on first use, and kept until the process ends, since VPrintf asks for it on each
    // call.
    static const locale_t theLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return theLocale;
}

}  // namespace

FilChan::~FilChan() {
    if (mStore) ReleaseBlocks();
}

FilChan::AttachResult FilChan::Attach(BlockStore* inStore) {
    if (mStore) return AttachResult::AlreadyAttached;
    if (!inStore) return AttachResult::NoStore;
    mStore = inStore;
    mPosition = 0;
    // The page keeps its old bytes; with the length at 0 no read can reach them.
    mLength = 0;
    mOffset = 0;
    mDirty = false;
    mFirst = mCurrent = nullptr;
    return AttachResult::Attached;
}

int32_t FilChan::Close() {
    if (!mStore) return 1;
    ReleaseBlocks();
    mStore = nullptr;
    return 0;
}

void FilChan::ReleaseBlocks() {
    if (mStore) mStore->FreeChain(mFirst);
    mFirst = mCurrent = nullptr;
    mLength = 0;
    mOffset = 0;
    mDirty = false;
    // Not 0: Read and Write refuse a negative position, while a Seek to 0 still differs from it
    // and so goes through MoveTo, which sets the position again.
    mPosition = -1;
}

bool FilChan::Flush() { return !mStore || FlushPage(); }

// Puts a changed page into its block, allocating the first block when the page has none yet.
bool FilChan::FlushPage() {
    if (!mDirty) return true;
    if (!mCurrent) {
        BlockStore::Block* theBlock = mStore->NewBlock(nullptr);
        // The page stays dirty, so its bytes are kept and a later flush tries again.
        if (!theBlock) return false;
        mCurrent = theBlock;
        if (!mFirst) mFirst = theBlock;
    }
    // The whole page is copied, including what lies past mLength; reads stop at mLength and do not
    // show it.
    mStore->WriteBlock(mPage, mCurrent);
    mDirty = false;
    return true;
}

// The page must have been flushed.
void FilChan::LoadPage(BlockStore::Block* inBlock) {
    // The read replaces the whole page, so bytes not yet flushed would be lost here.
    if (inBlock) mStore->ReadBlock(mPage, inBlock);
    mCurrent = inBlock;
}

size_t FilChan::Write(const void* inData, size_t inCount) {
    if (!mStore || inCount == 0 || mPosition < 0) return 0;
    // Keeps mPosition from overflowing: at position 10 the largest count accepted is the int64_t
    // maximum less 10. A larger one stores nothing.
    if (inCount > static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - mPosition)) return 0;
    const auto* theSource = static_cast<const uint8_t*>(inData);
    size_t theLeft = inCount;
    while (theLeft > 0) {
        // A page just filled stays current until another byte comes, so data that ends on a page
        // boundary has no empty block behind it. Writing kPageBytes + 10 bytes from 0 takes two
        // rounds: a full page, then 10 bytes in the next block.
        if (mOffset == kPageBytes) {
            if (!FlushPage()) break;
            BlockStore::Block* theNext = mCurrent ? mStore->NextBlock(mCurrent) : nullptr;
            if (theNext && theNext != mCurrent) {
                // The next block's old bytes are needed: the write may cover only part of them,
                // and the next flush stores the whole page.
                LoadPage(theNext);
            } else {
                BlockStore::Block* theBlock = mStore->NewBlock(mCurrent);
                // The full page is already in its block and mOffset is unchanged, so a later write
                // tries again from here.
                if (!theBlock) break;
                if (!mFirst) mFirst = theBlock;
                mCurrent = theBlock;
            }
            mOffset = 0;
        }
        size_t thePiece = std::min(theLeft, kPageBytes - mOffset);
        std::memcpy(mPage + mOffset, theSource, thePiece);
        mDirty = true;
        mOffset += thePiece;
        mPosition += static_cast<int64_t>(thePiece);
        // Patching inside the data leaves the length alone: 4 bytes written at 8 in data of 100
        // end at 12, and the length stays 100.
        mLength = std::max(mLength, mPosition);
        theSource += thePiece;
        theLeft -= thePiece;
    }
    return inCount - theLeft;
}

size_t FilChan::Read(void* outBuffer, size_t inCount) {
    if (!mStore || mPosition < 0) return 0;
    auto* theDestination = static_cast<uint8_t*>(outBuffer);
    size_t theCopied = 0;
    while (theCopied < inCount && mPosition < mLength) {
        if (mOffset == kPageBytes) {
            if (!mCurrent) break;
            BlockStore::Block* theNext = mStore->NextBlock(mCurrent);
            // NextBlock answers the same block at the end of the chain. The flush must come before
            // LoadPage, which overwrites the page.
            if (theNext == mCurrent || !FlushPage()) break;
            LoadPage(theNext);
            mOffset = 0;
        }
        // With 100 bytes wanted, 40 left in the page and 25 before the length, 25 are copied.
        size_t thePiece = std::min({inCount - theCopied, kPageBytes - mOffset,
                                    static_cast<size_t>(mLength - mPosition)});
        std::memcpy(theDestination + theCopied, mPage + mOffset, thePiece);
        mOffset += thePiece;
        mPosition += static_cast<int64_t>(thePiece);
        theCopied += thePiece;
    }
    return theCopied;
}

bool FilChan::Seek(int64_t inOffset, SeekOrigin inOrigin) {
    if (!mStore) return false;
    int64_t theTarget = 0;
    bool theOverflow = false;
    switch (inOrigin) {
        case SeekOrigin::Start: theTarget = inOffset; break;
        case SeekOrigin::Current: theOverflow = __builtin_add_overflow(mPosition, inOffset, &theTarget); break;
        // The offset counts back from the end: 10 with a length of 100 gives 90, and a negative
        // offset reaches past the end.
        case SeekOrigin::End: theOverflow = __builtin_sub_overflow(mLength, inOffset, &theTarget); break;
        default: return false;
    }
    if (theOverflow || theTarget < 0) return false;
    if (theTarget > mLength) {
        if (mStore->Mode() == ChannelMode::Interpreter || theTarget - mLength > kMaxSeekGrowth) return false;
        return ExtendTo(theTarget);
    }
    if (theTarget == mPosition) return true;
    return MoveTo(theTarget);
}

// Positions the channel at inTarget (0..length) with the page of the block that holds it.
bool FilChan::MoveTo(int64_t inTarget) {
    BlockStore::Block* theBlock = mFirst;
    bool theAtChainEnd = false;
    // Blocks link only forward, so the walk starts at the first one. With two full blocks, a
    // target of 2 * kPageBytes finds no block for its second step and stays on the second block.
    for (int64_t theStep = inTarget / static_cast<int64_t>(kPageBytes); theStep > 0; --theStep) {
        BlockStore::Block* theNext = theBlock ? mStore->NextBlock(theBlock) : nullptr;
        if (!theNext || theNext == theBlock) {
            theAtChainEnd = true;
            break;
        }
        theBlock = theNext;
    }
    // The chain ran out only when the target is the end of a completely filled last block: the channel
    // then stays on that block with a full page, so the next write starts a new block.
    if (theBlock != mCurrent) {
        // Flushed before the page is replaced; on failure the channel stays where it was.
        if (!FlushPage()) return false;
        LoadPage(theBlock);
    }
    mOffset = theAtChainEnd ? kPageBytes : static_cast<size_t>(inTarget % static_cast<int64_t>(kPageBytes));
    mPosition = inTarget;
    return true;
}

// Seeks to the end and writes zero bytes until the length reaches inTarget.
bool FilChan::ExtendTo(int64_t inTarget) {
    static const uint8_t kZeros[kPageBytes] = {};
    // Zeros written from anywhere but the end would overwrite data.
    if (mPosition != mLength && !MoveTo(mLength)) return false;
    while (mLength < inTarget) {
        size_t thePiece = static_cast<size_t>(std::min<int64_t>(kPageBytes, inTarget - mLength));
        // Zeros stored before a failure remain and count in the length.
        if (Write(kZeros, thePiece) != thePiece) return false;
    }
    return true;
}

int32_t FilChan::VPrintf(const char* inFormat, va_list inArguments) {
    if (!mStore || mStore->Mode() != ChannelMode::Graphics) return 0;
    // Changes the locale of the calling thread only; it is put back before the text is written.
    locale_t thePrevious = uselocale(CLocale());
    va_list theCopy;
    // Measuring uses up an argument list, so it works on a copy and leaves inArguments for the
    // second pass.
    va_copy(theCopy, inArguments);
    int theLength = vsnprintf(nullptr, 0, inFormat, theCopy);
    va_end(theCopy);
    // The extra byte takes the terminator, which is not written to the channel: "%d" with 42 needs
    // 3 bytes here and writes 2.
    std::vector<char> theText(theLength > 0 ? static_cast<size_t>(theLength) + 1 : 1);
    if (theLength > 0) vsnprintf(theText.data(), theText.size(), inFormat, inArguments);
    uselocale(thePrevious);
    if (theLength <= 0) return 0;
    return static_cast<int32_t>(Write(theText.data(), static_cast<size_t>(theLength)));
}

int32_t FilChan::PutString(const char* inText) {
    return inText ? static_cast<int32_t>(Write(inText, std::strlen(inText))) : 0;
}

int64_t FilChan::GetStorageSize() const {
    // The size of the object takes in mPage, so even an empty channel counts a full page.
    return (mStore ? mStore->GetStorageSize(mFirst) : 0) + static_cast<int64_t>(sizeof(FilChan));
}

std::unique_ptr<FilChan> NewFilChan(BlockStore* inStore) {
    if (!inStore) return nullptr;
    auto theChannel = std::make_unique<FilChan>();
    if (theChannel->Attach(inStore) != FilChan::AttachResult::Attached) return nullptr;
    return theChannel;
}
