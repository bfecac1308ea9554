// PDF indirect references (type OT_INDIRECT) and what the core needs of an open PDF document to
// resolve them: the cross-reference entry a resolved reference points at, and the document's link.
#pragma once

#include <cstdint>

#include "pssrc/base/PSCEExport.h"
#include "pssrc/core/PSError.h"
#include "pssrc/core/PSObject.h"

// One object of a PDF file's cross-reference data. Entries live as long as their table and never move,
// so a resolved reference may point at one.
struct XRefEntry {
    enum Flag : uint8_t { kInUse = 1, kLoaded = 2, kLoading = 4, kInObjectStream = 16 };

    PSObject object;         // the cached object, null until loaded
    int64_t offset = 0;      // byte offset; for a member of an object stream, that stream's number
    int32_t number = 0;      // object number
    int32_t generation = 0;  // generation; for a member of an object stream, its index there
    uint8_t flags = 0;

    bool inUse() const { return (flags & kInUse) != 0; }
    bool loaded() const { return (flags & kLoaded) != 0; }
    bool inObjectStream() const { return (flags & kInObjectStream) != 0; }
};

// The execution-stack mark below every PDF object the reader runs: endobj and its kin pop to it.
inline constexpr int32_t kPdfObjectMark = 5;

// An unresolved reference carries its object number in the value and its generation in the length.
inline constexpr uint8_t kObjUnresolved = 0x10;

inline bool isUnresolvedRef(const PSObject& inObject) {
    return inObject.type() == OT_INDIRECT && (inObject.mFlags & kObjUnresolved) != 0;
}
inline const XRefEntry* refEntry(const PSObject& inObject) {
    return isUnresolvedRef(inObject) ? nullptr : static_cast<const XRefEntry*>(inObject.mValue.ptr);
}
inline PSObject makeResolvedRef(XRefEntry& inEntry) {
    PSObject theRef = PSObject::makeOfType(OT_INDIRECT);
    theRef.mValue.ptr = &inEntry;
    return theRef;
}
inline PSObject makeUnresolvedRef(int32_t inNumber, int32_t inGeneration) {
    PSObject theRef = PSObject::makeOfType(OT_INDIRECT);
    theRef.mFlags = kObjUnresolved;
    theRef.mValue.i = inNumber;
    theRef.mLen = static_cast<uint16_t>(inGeneration);
    return theRef;
}

// The open PDF document as the core sees it (the PDF layer's state implements it; the context holds
// it while a document is open).
class PDFLink {
public:
    // Replaces a reference by the object it designates: undefined when the object is missing, or the
    // load's error.
    virtual PSError resolveReference(PSObject& ioObject) = 0;
    // A named resource of the current page or form: noerror or undefined.
    virtual PSError lookupResource(const PSObject& inCategory, const PSObject& inName, PSObject& outValue) = 0;
    // Execution was unwound (an error, stop, exit or quit) while the document is open.
    virtual void noteUnwound() = 0;
    // Marks the objects the document caches, for reclaim.
    virtual void markRoots(PSContext& ioContext) const = 0;

protected:
    ~PDFLink() = default;
};
