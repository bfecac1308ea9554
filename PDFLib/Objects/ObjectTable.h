// What a document's objects ask of the table that owns them: they find each other only by number through
// it. ObjectTable is the table; objects know it only through this view, so the table may know every class of
// object without a circle. One thread.
#pragma once

#include "PDFLib/Atoms/Atom.h"

#include <cstdint>
#include <memory>

class PDFMemStream;
class PDFObj;
class PDFStream;

class ObjectTable : public RefResolver {
public:
    // Stores the object under its number, deleting what stood there; numbers of 500000 or more are not
    // stored (the object is deleted).
    virtual void Add(PDFObj* inObj) = 0;
    virtual PDFObj* GetItem(int32_t inID) const = 0;  // without reading
    virtual PDFObj* FindByID(int32_t inID) = 0;  // read and converted on first look-up
    virtual PDFObj* Get(int32_t inID) = 0;  // -1 the trailer; null past the count
    virtual int32_t NextFreeID() = 0;
    virtual int32_t GetRootID() const = 0;
    virtual int32_t GetCount() const = 0;
    // The bytes of the file, from which objects still unread are read.
    virtual PDFStream* GetSource() const = 0;
    // Object stream inID as it stands in the file: its decoded data, its object count (N) and the offset
    // of its first object (First). Kept once made; null when it cannot be read or decoded.
    struct ObjectStream {
        std::unique_ptr<PDFMemStream> data;
        int32_t count = 0;
        int32_t first = 0;
    };
    virtual ObjectStream* GetObjectStream(int32_t inID) = 0;

protected:
    ~ObjectTable() = default;
};
