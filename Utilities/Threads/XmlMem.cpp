#include "Utilities/Threads/XmlMem.h"

#include "Utilities/Errors/Assertions.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// A link of a doubly linked, circular list; a thread's list head links to itself when empty.
struct XmlListLink {
    XmlListLink* mNext;
    XmlListLink* mPrev;
};

// The header in front of every block: list links, reserved words and the guard, which sits right in
// front of the caller's bytes; 32 bytes, so that the caller's bytes keep malloc's alignment.
struct XmlBlockHeader {
    XmlListLink mLink;
    uint32_t mReserved[3];
    uint32_t mMagic;
};
static_assert(sizeof(XmlBlockHeader) == 32 && sizeof(XmlBlockHeader) % alignof(std::max_align_t) == 0);

std::mutex gXmlListLock;

void Unlink(XmlListLink& ioLink) {
    ioLink.mPrev->mNext = ioLink.mNext;
    ioLink.mNext->mPrev = ioLink.mPrev;
    ioLink.mNext = ioLink.mPrev = &ioLink;
}

// The calling thread's list. When the thread ends, the blocks left on it are unlinked (each then links
// to itself) and stay valid for whoever frees them.
struct XmlThreadList {
    XmlListLink mHead{&mHead, &mHead};  // first = mNext, last = mPrev
    ~XmlThreadList() {
        std::lock_guard theLock(gXmlListLock);
        while (mHead.mNext != &mHead) Unlink(*mHead.mNext);
    }
};

thread_local XmlThreadList tList;

XmlBlockHeader* HeaderOf(void* inPointer) {
    return reinterpret_cast<XmlBlockHeader*>(static_cast<char*>(inPointer) - sizeof(XmlBlockHeader));
}

void* BytesOf(XmlBlockHeader* inHeader) { return reinterpret_cast<char*>(inHeader) + sizeof(XmlBlockHeader); }

bool GuardHolds(XmlBlockHeader* inHeader) {
    if (inHeader->mMagic == kXmlBlockMagic) return true;
    ReportAssertion(__FILE_NAME__, __LINE__, "xmem->mMagic == XMLDEADBEEF");
    return false;
}

// Caller holds gXmlListLock.
void LinkFront(XmlBlockHeader* inHeader, XmlListLink& ioHead) {
    XmlListLink& theLink = inHeader->mLink;
    XmlListLink& theHead = ioHead;
    theLink.mNext = theHead.mNext;
    theLink.mPrev = &theHead;
    theHead.mNext->mPrev = &theLink;
    theHead.mNext = &theLink;
}

void Unlink(XmlBlockHeader* inHeader) { Unlink(inHeader->mLink); }

}  // namespace

void* XmlMemMalloc(size_t inSize) {
    if (inSize > SIZE_MAX - sizeof(XmlBlockHeader)) return nullptr;
    auto* theHeader = static_cast<XmlBlockHeader*>(malloc(inSize + sizeof(XmlBlockHeader)));
    if (!theHeader) return nullptr;
    theHeader->mReserved[0] = theHeader->mReserved[1] = theHeader->mReserved[2] = 0;
    theHeader->mMagic = kXmlBlockMagic;
    XmlListLink& theList = tList.mHead;
    std::lock_guard theLock(gXmlListLock);
    LinkFront(theHeader, theList);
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
    XmlListLink& theList = tList.mHead;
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
    LinkFront(theMoved, theList);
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
    XmlListLink& theHead = tList.mHead;
    std::lock_guard theLock(gXmlListLock);
    while (theHead.mPrev != &theHead) {
        auto* theHeader = reinterpret_cast<XmlBlockHeader*>(theHead.mPrev);
        Unlink(theHeader);
        theHeader->mMagic = 0;
        free(theHeader);
    }
}

bool InstallXmlMemHooks() { return false; }

bool XmlThreadListIsEmpty() {
    XmlListLink& theHead = tList.mHead;
    std::lock_guard theLock(gXmlListLock);
    return theHead.mNext == &theHead;
}
