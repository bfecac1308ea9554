// The table of a document's objects by object number. It owns every object, the trailer (number -1) and
// the byte stream of the file, from which objects still unread are read on their first look-up. Objects
// are replaced in place when read, so callers keep numbers, not pointers, across look-ups. One thread.
#pragma once

#include "PDFLib/Objects/ObjectTable.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class PDFEncoder;
class PDFMemStream;
class PDFObj;
class PDFStream;

constexpr int32_t kMaxObjectNumber = 500000;

class PDFSoup final : public ObjectTable {
public:
    PDFSoup();
    ~PDFSoup();
    PDFSoup(const PDFSoup&) = delete;
    PDFSoup& operator=(const PDFSoup&) = delete;

    void Clear();  // deletes every object; trailer and source stay
    void Reserve(int32_t inID);
    void Add(PDFObj* inObj) override;
    PDFObj* GetItem(int32_t inID) const override;
    PDFObj* FindByID(int32_t inID) override;
    PDFObj* Get(int32_t inID) override;
    // The value of object inID (a stream's Length given by reference).
    Atom* ResolveRef(int32_t inID) override;
    PDFObj* FindTyped(int32_t inID, uint32_t inTag);  // live objects of that tag only
    using Visitor = void (*)(PDFObj* inObj, void* inContext, int32_t* ioStop);
    int32_t ForEach(Visitor inVisitor, void* inContext, bool inResolve);
    int32_t NextFreeID() override;
    void SetTrailer(PDFObj* inTrailer);
    PDFObj* GetTrailer() const { return mTrailer.get(); }
    int32_t GetRootID() const override;
    int32_t GetCount() const override { return mCount; }

    void SetSource(PDFStream* inSource);
    PDFStream* GetSource() const override { return mSource.get(); }
    // Where the file's cross-reference data puts object inID (0 when unknown or compressed).
    void SetFileOffset(int32_t inID, int64_t inOffset);
    int64_t GetFileOffset(int32_t inID) const;
    // The key that decrypts object streams of an encrypted file (the soup takes it).
    void SetStreamKey(PDFEncoder* inEncoder);
    ObjectStream* GetObjectStream(int32_t inID) override;

private:
    std::vector<PDFObj*> mTable;
    int32_t mCount = 0;
    int32_t mLastID = 0;
    std::unique_ptr<PDFStream> mSource;
    std::unique_ptr<PDFObj> mTrailer;
    std::map<int32_t, ObjectStream> mObjectStreams;
    std::map<int32_t, int64_t> mFileOffsets;
    std::unique_ptr<PDFEncoder> mStreamKey;
    int64_t mDecodedBytes = 0;
    int32_t mReading = 0;  // nesting of reads through look-ups, bounded
};
