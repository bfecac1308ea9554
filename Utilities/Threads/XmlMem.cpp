#include "Utilities/Threads/XmlMem.h"

#include "Utilities/Errors/Assertions.h"
#include "Utilities/Threads/ThreadStore.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The header in front of every block: list links, reserved words and the guard, which sits right in
// front of the caller's bytes; 32 bytes, so that the caller's bytes keep malloc's alignment.
struct XmlBlockHeader {
    XmlListLink mLink;
    uint32_t mReserved[3];
    uint32_t mMagic;
};
static_assert(sizeof(XmlBlockHeader) == 32 && sizeof(XmlBlockHeader) % alignof(std::max_align_t) == 0);

std::mutex gXmlListLock;

XmlBlockHeader* HeaderOf(void* inPointer) {
    return reinterpret_cast<XmlBlockHeader*>(static_cast<char*>(inPointer) - sizeof(XmlBlockHeader));
}

void* BytesOf(XmlBlockHeader* inHeader) { return reinterpret_cast<char*>(inHeader) + sizeof(XmlBlockHeader); }

bool GuardHolds(XmlBlockHeader* inHeader) {
    if (inHeader->mMagic == kXmlBlockMagic) return true;
    ReportAssertion(__FILE_NAME__, __LINE__, "xmem->mMagic == XMLDEADBEEF");
    return false;
}

// Caller holds gXmlListLock. A block with no thread list links to itself.
void LinkFront(XmlBlockHeader* inHeader, ThreadBlock* inThread) {
    XmlListLink& theLink = inHeader->mLink;
    if (!inThread) {
        theLink.mNext = theLink.mPrev = &theLink;
        return;
    }
    XmlListLink& theHead = inThread->mXmlBlocks;
    theLink.mNext = theHead.mNext;
    theLink.mPrev = &theHead;
    theHead.mNext->mPrev = &theLink;
    theHead.mNext = &theLink;
}

void Unlink(XmlBlockHeader* inHeader) {
    XmlListLink& theLink = inHeader->mLink;
    theLink.mPrev->mNext = theLink.mNext;
    theLink.mNext->mPrev = theLink.mPrev;
    theLink.mNext = theLink.mPrev = &theLink;
}

}  // namespace

void* XmlMemMalloc(size_t inSize) {
    if (inSize > SIZE_MAX - sizeof(XmlBlockHeader)) return nullptr;
    auto* theHeader = static_cast<XmlBlockHeader*>(malloc(inSize + sizeof(XmlBlockHeader)));
    if (!theHeader) return nullptr;
    theHeader->mReserved[0] = theHeader->mReserved[1] = theHeader->mReserved[2] = 0;
    theHeader->mMagic = kXmlBlockMagic;
    ThreadBlock* theThread = GetThreadBlock();
    std::lock_guard theLock(gXmlListLock);
    LinkFront(theHeader, theThread);
    return BytesOf(theHeader);
}

void XmlMemFree(void* inPointer) {
    if (!inPointer) return;
    XmlBlockHeader* theHeader = HeaderOf(inPointer);
    if (!GuardHolds(theHeader)) return;
    {
        std::lock_guard theLock(gXmlListLock);
        Unlink(theHeader);
    }
    theHeader->mMagic = 0;
    free(theHeader);
}

void* XmlMemRealloc(void* inPointer, size_t inSize) {
    if (!inPointer) return XmlMemMalloc(inSize);
    if (inSize > SIZE_MAX - sizeof(XmlBlockHeader)) return nullptr;
    XmlBlockHeader* theHeader = HeaderOf(inPointer);
    if (!GuardHolds(theHeader)) return nullptr;
    ThreadBlock* theThread = GetThreadBlock();
    std::lock_guard theLock(gXmlListLock);
    // Unlinked while it moves, so no list ever points at a block that realloc has freed.
    XmlListLink theOldPlace = theHeader->mLink;
    bool theWasLinked = theOldPlace.mNext != &theHeader->mLink;
    Unlink(theHeader);
    auto* theMoved = static_cast<XmlBlockHeader*>(realloc(theHeader, inSize + sizeof(XmlBlockHeader)));
    if (!theMoved) {
        if (theWasLinked) {
            theHeader->mLink = theOldPlace;
            theOldPlace.mPrev->mNext = &theHeader->mLink;
            theOldPlace.mNext->mPrev = &theHeader->mLink;
        }
        return nullptr;
    }
    theMoved->mMagic = kXmlBlockMagic;
    LinkFront(theMoved, theThread);
    return BytesOf(theMoved);
}

char* XmlMemStrdup(const char* inText) {
    if (!inText) return nullptr;
    size_t theLength = strlen(inText);
    auto* theCopy = static_cast<char*>(XmlMemMalloc(theLength + 1));
    if (theCopy) memcpy(theCopy, inText, theLength + 1);
    return theCopy;
}

void XmlMemFreeThread() {
    ThreadBlock* theThread = GetThreadBlock();
    if (!theThread) return;
    std::lock_guard theLock(gXmlListLock);
    XmlListLink& theHead = theThread->mXmlBlocks;
    while (theHead.mPrev != &theHead) {
        auto* theHeader = reinterpret_cast<XmlBlockHeader*>(theHead.mPrev);
        Unlink(theHeader);
        theHeader->mMagic = 0;
        free(theHeader);
    }
}

bool InstallXmlMemHooks() { return false; }

bool XmlListIsEmpty(const ThreadBlock& inBlock) {
    std::lock_guard theLock(gXmlListLock);
    return inBlock.mXmlBlocks.mNext == &inBlock.mXmlBlocks;
}

void XmlListDetachAll(ThreadBlock& inBlock) {
    std::lock_guard theLock(gXmlListLock);
    XmlListLink& theHead = inBlock.mXmlBlocks;
    while (theHead.mNext != &theHead) Unlink(reinterpret_cast<XmlBlockHeader*>(theHead.mNext));
}
