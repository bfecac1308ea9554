/*
 * Holds the document's objects in a table indexed by object number and owns them together with the
 * trailer, the source stream and the key for object streams. Lookups go from Get through FindByID,
 * which asks an entry to resolve itself and swaps in the object it answers, so a pointer from
 * GetItem may be dead after a later Get. GetObjectStream reads and decodes an object stream from
 * the source and keeps the result. Both paths share mReading, which limits how deep reads may
 * nest.
 */
#include "PDFLib/PDFSoup.h"

#include "PDFLib/Atoms/DictAtom.h"
#include "PDFLib/Atoms/StreamAtom.h"
#include "PDFLib/Atoms/AtomReader.h"
#include "PDFLib/Objects/PDFObj.h"
#include "PDFLib/Objects/PDFTrailer.h"
#include "PDFLib/PDFBuffer.h"
#include "PDFLib/PDFEncoder.h"
#include "PDFLib/PDFStream.h"
#include "Utilities/Errors/Assertions.h"

#include <cstring>

namespace {
constexpr int32_t kFirstCapacity = 1024;
// Reading one object may read others (a stream's Length, an object stream); such chains stop here.
constexpr int32_t kMaxNestedReads = 16;
// Decoded object streams are kept for the document's life, up to this many bytes in all.
constexpr int64_t kMaxDecodedBytes = int64_t(512) << 20;
}  // namespace

PDFSoup::PDFSoup() : mTable(kFirstCapacity, nullptr) {}

PDFSoup::~PDFSoup() { Clear(); }

void PDFSoup::Clear() {
    for (int32_t i = 0; i < mCount; ++i) {
        delete mTable[i];
        mTable[i] = nullptr;
    }
    mTable.assign(kFirstCapacity, nullptr);
    mCount = 0;
}

// Makes an empty slot for the number, deleting what was there. Capacity doubles until the number
// is a valid index: 3000 takes 1024 to 2048 and then 4096.
void PDFSoup::Reserve(int32_t inID) {
    if (inID < 0 || inID >= kMaxObjectNumber) {
        ReportAssertion(__FILE_NAME__, __LINE__, "inID < 500000");
        return;
    }
    if (static_cast<size_t>(inID) >= mTable.size()) {
        size_t theCapacity = mTable.size();
        while (theCapacity <= static_cast<size_t>(inID))
            theCapacity *= 2;
        mTable.resize(theCapacity, nullptr);
    }
    if (inID >= mCount)
        mCount = inID + 1;
    delete mTable[inID];
    mTable[inID] = nullptr;
}

// Takes ownership, also of an object whose number is out of range, which is deleted at once.
// Adding an object again where it already sits must stop early, or Reserve would delete it.
void PDFSoup::Add(PDFObj* inObj) {
    if (!inObj) {
        ReportAssertion(__FILE_NAME__, __LINE__, "inObj");
        return;
    }
    const int32_t theID = inObj->GetID();
    if (theID < 0 || theID >= kMaxObjectNumber) {
        delete inObj;
        return;
    }
    if (theID < mCount && mTable[theID] == inObj)
        return;
    Reserve(theID);
    mTable[theID] = inObj;
    inObj->SetSoup(this);
}

PDFObj* PDFSoup::GetItem(int32_t inID) const { return inID >= 0 && inID < mCount ? mTable[inID] : nullptr; }

PDFObj* PDFSoup::FindByID(int32_t inID) {
    if (inID < 0 || inID >= mCount)
        return nullptr;
    // Beyond the nesting limit, or without a source, the entry is returned as it stands, possibly
    // unread. mTable is indexed anew after Resolve because nested reads may change the table.
    if (mSource && mTable[inID] && mReading < kMaxNestedReads) {
        ++mReading;
        PDFObj* theNew = mTable[inID]->Resolve();
        --mReading;
        if (theNew && theNew != mTable[inID]) {
            delete mTable[inID];
            mTable[inID] = theNew;
            theNew->SetSoup(this);
        }
    }
    PDFObj* theObj = mTable[inID];
    if (theObj)
        theObj->DropDeadRefs();
    return theObj;
}

PDFObj* PDFSoup::Get(int32_t inID) {
    // The number -1 stands for the trailer, which is kept outside the table.
    if (inID == -1)
        return mTrailer.get();
    if (inID < 0 || inID >= mCount)
        return nullptr;
    return FindByID(inID);
}

Atom* PDFSoup::ResolveRef(int32_t inID) {
    PDFObj* theObj = Get(inID);
    return theObj ? theObj->GetAtom() : nullptr;
}

PDFObj* PDFSoup::FindTyped(int32_t inID, uint32_t inTag) {
    PDFObj* theObj = Get(inID);
    return theObj && theObj->GetTypeTag() == inTag && theObj->GetActive() ? theObj : nullptr;
}

// mCount is tested on each pass, so objects the visitor adds at higher numbers are visited too. A
// nonzero stop value ends the walk and is returned.
int32_t PDFSoup::ForEach(Visitor inVisitor, void* inContext, bool inResolve) {
    int32_t theStop = 0;
    for (int32_t i = 0; i < mCount; ++i) {
        PDFObj* theObj = inResolve ? FindByID(i) : mTable[i];
        if (!theObj)
            continue;
        inVisitor(theObj, inContext, &theStop);
        if (theStop)
            return theStop;
    }
    return 0;
}

// Searching from mLastID + 1 keeps two calls from giving the same number before an object is
// added: with 4 and 7 empty, mCount 10 and mLastID 3, the calls give 4, 7, then 10.
int32_t PDFSoup::NextFreeID() {
    int32_t theID = mLastID + 1;
    while (theID < mCount && mTable[theID])
        ++theID;
    if (theID < mCount) {
        mLastID = theID;
        return theID;
    }
    // A cleared table must not hand out 0, the number of the free-list head.
    theID = std::max(mCount, 1);
    mLastID = theID;
    Reserve(theID);
    return theID;
}

void PDFSoup::SetTrailer(PDFObj* inTrailer) {
    mTrailer.reset(inTrailer);
    if (inTrailer)
        inTrailer->SetSoup(this);
}

int32_t PDFSoup::GetRootID() const {
    if (!mTrailer || mTrailer->GetTypeTag() != PDFTag("trlr"))
        return 0;
    return static_cast<PDFTrailer*>(mTrailer.get())->GetRootID();
}

void PDFSoup::SetSource(PDFStream* inSource) { mSource.reset(inSource); }

void PDFSoup::SetFileOffset(int32_t inID, int64_t inOffset) { mFileOffsets[inID] = inOffset; }

int64_t PDFSoup::GetFileOffset(int32_t inID) const {
    const auto theEntry = mFileOffsets.find(inID);
    return theEntry == mFileOffsets.end() ? 0 : theEntry->second;
}

void PDFSoup::SetStreamKey(PDFEncoder* inEncoder) { mStreamKey.reset(inEncoder); }

// Reads from the recorded file offset and not from the table, then puts the source position back
// for a caller in the middle of its own read. Failures are not remembered, so a later call tries
// again.
PDFSoup::ObjectStream* PDFSoup::GetObjectStream(int32_t inID) {
    if (const auto theKept = mObjectStreams.find(inID); theKept != mObjectStreams.end())
        return &theKept->second;
    const int64_t theOffset = GetFileOffset(inID);
    if (!mSource || theOffset <= 0 || mReading >= kMaxNestedReads)
        return nullptr;
    ++mReading;
    const int64_t thePos = mSource->Tell();
    std::unique_ptr<Atom> theAtom = ReadIndirectValue(*mSource, theOffset, inID, this);
    mSource->Seek(thePos);
    --mReading;
    if (!IsStream(theAtom.get()))
        return nullptr;
    auto* theStream = static_cast<StreamAtom*>(theAtom.get());
    // Decryption works on the raw bytes and must come before the filters are undone. Object
    // streams have generation 0.
    if (mStreamKey && theStream->GetDataLength() > 0)
        mStreamKey->ObjectKey(inID, 0, theStream->GetBuffer()->GetData(), theStream->GetDataLength());
    auto theData = std::make_unique<PDFMemStream>();
    if (!DecodeStreamData(*theStream, *theData))
        return nullptr;
    if (mDecodedBytes + theData->GetLength() > kMaxDecodedBytes)
        return nullptr;
    mDecodedBytes += theData->GetLength();
    const DictAtom* theDict = theStream->GetDict();
    const Atom* theCount = theDict ? theDict->Get("N") : nullptr;
    const Atom* theFirst = theDict ? theDict->Get("First") : nullptr;
    ObjectStream& theKept = mObjectStreams[inID];
    theKept.data = std::move(theData);
    theKept.count = IsNumber(theCount) ? static_cast<const NumAtom*>(theCount)->GetInt() : 0;
    theKept.first = IsNumber(theFirst) ? static_cast<const NumAtom*>(theFirst)->GetInt() : 0;
    return &theKept;
}
