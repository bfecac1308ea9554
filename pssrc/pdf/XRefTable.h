// A PDF file's index of objects: classic cross-reference tables and cross-reference streams, the
// loading of one object on demand by running the scanner at its offset (or taking it from an object
// stream), and the cache of open object streams.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "SharedCodecs/pdf/PDFObjectScan.h"
#include "pssrc/base/MemoryPool.h"
#include "pssrc/core/IndirectRef.h"
#include "pssrc/core/PSError.h"
#include "pssrc/core/PSObject.h"

class CPSStream;
class PSContext;
class ReusableStreamSrc;

// The objects of one object stream, in one array, and where each object number sits in it.
class ObjectStream {
public:
    // Runs the decoded stream's data: its N number pairs and N objects. error() tells what failed.
    ObjectStream(PSContext& ioContext, const PSObject& inStream);

    PSError error() const { return mError; }
    // The member of an object number: noerror, or ioerror when the stream does not hold it.
    PSError member(int32_t inNumber, PSObject& outObject) const;
    const PSObject& objects() const { return mObjects; }

private:
    // Reads each member from its offset up to the next member's (the header's pairs give both).
    PSError readEachMember(PSContext& ioContext, const PSObject& inDict, ReusableStreamSrc& ioData, int32_t inCount);

    std::unordered_map<int32_t, int32_t> mIndex;
    PSObject mObjects;
    PSError mError = PSError::noerror;
};

// Load options.
enum XRefLoadOption : int { kLoadKeepPosition = 4, kLoadNoCache = 8 };

class XRefTable {
public:
    // An object the damaged-file scan found: "number generation obj" at the offset.
    using ScannedObject = PDFScannedObject;

    XRefTable(PSContext& ioContext, CPSStream& inSource);
    ~XRefTable();
    XRefTable(const XRefTable&) = delete;
    XRefTable& operator=(const XRefTable&) = delete;

    // Reads the section (classic table or cross-reference stream) at the offset and appends its
    // entries behind those read before: true with its trailer dictionary. false when the section cannot
    // be read, and when the offset was read before (a Prev/XRefStm loop ends the chain there).
    bool readSection(int64_t inOffset, PSObject& outTrailer);
    // The offsets of the sections read, in order.
    const std::vector<int64_t>& sectionsRead() const { return mSections; }
    // Fills the table from a scan of the whole file, in front of whatever was read (of two definitions
    // of a number the later in the list wins), and reads the trailer dictionary whose "trailer" keyword
    // stands at inTrailerOffset (-1: none) into outTrailer: true when a trailer was read.
    bool rebuild(const std::vector<ScannedObject>& inObjects, int64_t inTrailerOffset, PSObject& outTrailer);

    // The first in-use entry of the number whose generation matches (members of object streams match
    // any generation); null when none.
    XRefEntry* findEntry(int32_t inNumber, int32_t inGeneration);
    // The entry's object (XRefLoadOption bits): noerror, or the error of the read.
    PSError load(XRefEntry& ioEntry, PSObject& outObject, int inOptions = 0);
    // Forgets every cached object and object stream.
    void releaseObjects();
    void markRoots(PSContext& ioContext) const;

    size_t entryCount() const { return mEntryCount; }

private:
    // The entries' storage, like the index's, is charged to the job: a file of many objects ends in
    // VMerror at the job's memory cap.
    struct Subsection {
        int32_t first;
        std::vector<XRefEntry, PoolAllocator<XRefEntry>> entries;
    };
    // An in-use entry under its number; of one number's entries the lower rank comes first in the list.
    struct Indexed {
        int32_t number;
        int32_t rank;
        XRefEntry* entry;
    };
    bool readTable(PSObject& outTrailer);
    bool readXRefStream(const PSObject& inStream, PSObject& outTrailer);
    // Appends a subsection (its entries stay where they are for the table's life).
    void addSubsection(Subsection&& inSubsection, bool inNewest);
    // Merges the entries added since the last lookup into the index's order.
    void sortIndex();
    PSError getObjectStreamMember(XRefEntry& ioEntry, PSObject& outObject);
    // Whether the entry's "n g obj" stands at its offset.
    bool headerAt(const XRefEntry& inEntry);
    // Runs the scanner from the offset (-1: from where the source stands) to the object's end: the
    // object it leaves on the operand stack.
    PSError runObjectAt(int64_t inOffset, PSObject& outObject);

    PSContext& mContext;
    CPSStream& mSource;
    std::deque<Subsection> mSubsections;  // newest first
    // By number, then rank; the part past mSorted was added since the last lookup and is merged in then.
    std::vector<Indexed, PoolAllocator<Indexed>> mByNumber;
    size_t mSorted = 0;
    int32_t mFrontRank = 0, mBackRank = 0;  // the ranks given to the newest and oldest subsections so far
    std::map<int32_t, std::unique_ptr<ObjectStream>> mObjectStreams;
    std::set<int32_t> mStreamsLoading;  // object streams being made (a member needed meanwhile: ioerror)
    std::vector<int64_t> mSections;
    size_t mEntryCount = 0;
};
