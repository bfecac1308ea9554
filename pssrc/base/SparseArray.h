// Pointers by non-negative integer index, in a radix map made on demand.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pssrc/base/PSCEExport.h"

// Bits 8 and up of an index select a second-level table, bits 4-7 a leaf, bits 0-3 the slot. Tables
// and leaves hold 16 entries. The map borrows the pointers it stores; it owns only its tables.
class QPS_EXPORT SparseArray {
public:
    // Stores the pointer (null stores nothing); indices from 0 up.
    void put(int32_t inIndex, void* inPointer);
    void* get(int32_t inIndex) const;
    // The first non-null entry after inIndex (its index out), or null.
    void* next(int32_t inIndex, int32_t& outIndex) const;
    // The last non-null entry before inIndex (its index out), or null.
    void* prev(int32_t inIndex, int32_t& outIndex) const;
    void clear() { mTop.clear(); }

private:
    using Leaf = std::unique_ptr<void*[]>;
    struct Table {
        Leaf leaves[16];
    };
    std::vector<std::unique_ptr<Table>> mTop;
};
