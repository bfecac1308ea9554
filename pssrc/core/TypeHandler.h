// What each object type does: one stateless handler per type in a constant, process-wide table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pssrc/core/PSObject.h"
#include "pssrc/base/PSCEExport.h"

enum TypeHandlerFlag : uint32_t {
    kHandlerAccessInStorage = 1,  // access lives in the storage's first byte (dictionaries)
    kHandlerIndexable = 2,        // get, put, length, forall, getinterval apply
    kHandlerVMStorage = 4,        // the value is VM storage (save tracking, reclaim marking)
    kHandlerReference = 8,        // the value is a reference object that marks itself
};

// The base behaviour is the null type's: prints "null", equals nothing (not even itself), refuses
// get and put with typecheck, packs as the whole 16-byte object, names itself nulltype.
class QPS_EXPORT TypeHandler {
public:
    explicit TypeHandler(uint32_t inFlags = 0) : mFlags(inFlags) {}
    virtual ~TypeHandler() = default;

    uint32_t flags() const { return mFlags; }

    virtual size_t packedSize(const PSObject& inObject) const;
    virtual uint8_t* pack(const PSObject& inObject, uint8_t* outBytes) const;
    virtual const uint8_t* unpack(PSObject& ioObject, const uint8_t* inBytes) const;
    virtual int print(const PSObject& inObject, CPSStream& inStream, int inMode) const;
    // Called only for two objects of this type.
    virtual bool equals(const PSObject& inObject, const PSObject& inOther) const;
    virtual PSError get(const PSObject& inObject, int32_t inIndex, PSObject& outValue) const;
    virtual PSError put(PSContext& inContext, const PSObject& inObject, int32_t inIndex, const PSObject& inValue) const;
    // The system name index of the type name.
    virtual int typeName(const PSObject& inObject) const;
    // Marks the object's own storage for reclaim and appends what it refers to onto ioPending, so that
    // marking runs as a loop, never as a recursion as deep as the data.
    virtual void mark(PSContext& inContext, const PSObject& inObject, int inMode,
                      std::vector<PSObject>& ioPending) const;
    // Replaces a PDF indirect reference by its object; other types are left as they are.
    virtual PSError resolve(PSContext& inContext, PSObject& ioObject) const;
    // Replaces the indirect references among the object's values by their objects and appends the
    // composite values onto ioPending, so that PSObject::resolveAll walks the data as a loop.
    virtual void resolveAll(PSContext& inContext, const PSObject& inObject, std::vector<PSObject>& ioPending) const;

private:
    uint32_t mFlags;
};

// The handlers by type code. Built once, before first use, and read-only after: every context and
// thread reads it without locks.
class QPS_EXPORT TypeTable {
public:
    static const TypeTable& instance();
    const TypeHandler& operator[](ObjType inType) const { return *mHandlers[inType]; }

private:
    TypeTable();
    const TypeHandler* mHandlers[kObjTypeCount];
};
