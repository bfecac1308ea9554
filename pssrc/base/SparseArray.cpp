/*
 * Keeps pointers in a three-step map: put builds the table and leaf an index needs, get walks the
 * same path, and next and prev scan it in either direction, jumping over whole tables and leaves
 * that were never made. Index 1000 lies in table 3, leaf 14, slot 8.
 */
#include "pssrc/base/SparseArray.h"

#include <algorithm>

void SparseArray::put(int32_t inIndex, void* inPointer) {
    if (!inPointer || inIndex < 0) return;
    const auto theTable = static_cast<size_t>(inIndex >> 8);
    if (theTable >= mTop.size()) mTop.resize(theTable + 1);
    if (!mTop[theTable]) mTop[theTable] = std::make_unique<Table>();
    Leaf& theLeaf = mTop[theTable]->leaves[(inIndex >> 4) & 15];
    // make_unique clears the 16 slots; the readers take a null slot as empty.
    if (!theLeaf) theLeaf = std::make_unique<void*[]>(16);
    theLeaf[inIndex & 15] = inPointer;
}

void* SparseArray::get(int32_t inIndex) const {
    const auto theTable = static_cast<size_t>(inIndex >> 8);
    if (inIndex < 0 || theTable >= mTop.size() || !mTop[theTable]) return nullptr;
    const Leaf& theLeaf = mTop[theTable]->leaves[(inIndex >> 4) & 15];
    return theLeaf ? theLeaf[inIndex & 15] : nullptr;
}

void* SparseArray::next(int32_t inIndex, int32_t& outIndex) const {
    const int64_t theEnd = static_cast<int64_t>(mTop.size()) << 8;
    // 64 bits, since the index after the largest int32_t would overflow. A negative inIndex starts
    // at 0; outIndex is set only when an entry is found.
    for (int64_t i = inIndex < 0 ? 0 : int64_t{inIndex} + 1; i < theEnd;) {
        const Table* theTable = mTop[static_cast<size_t>(i >> 8)].get();
        if (!theTable) {
            i = (i | 255) + 1;  // skip the whole table
            continue;
        }
        const Leaf& theLeaf = theTable->leaves[(i >> 4) & 15];
        if (!theLeaf) {
            i = (i | 15) + 1;  // skip the whole leaf
            continue;
        }
        if (void* thePointer = theLeaf[i & 15]) {
            outIndex = static_cast<int32_t>(i);
            return thePointer;
        }
        ++i;
    }
    return nullptr;
}

void* SparseArray::prev(int32_t inIndex, int32_t& outIndex) const {
    const int64_t theEnd = static_cast<int64_t>(mTop.size()) << 8;
    // Starting no higher than the last slot lets a caller pass any large index. An empty map
    // starts at -1 and gives null.
    for (int64_t i = std::min<int64_t>(int64_t{inIndex} - 1, theEnd - 1); i >= 0;) {
        const Table* theTable = mTop[static_cast<size_t>(i >> 8)].get();
        if (!theTable) {
            // From 600 this goes to 511, the last index of the table below.
            i = (i & ~int64_t{255}) - 1;
            continue;
        }
        const Leaf& theLeaf = theTable->leaves[(i >> 4) & 15];
        if (!theLeaf) {
            i = (i & ~int64_t{15}) - 1;
            continue;
        }
        if (void* thePointer = theLeaf[i & 15]) {
            outIndex = static_cast<int32_t>(i);
            return thePointer;
        }
        --i;
    }
    return nullptr;
}
