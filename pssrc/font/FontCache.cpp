#include "pssrc/font/FontCache.h"

#include <algorithm>
#include <functional>

#include "pssrc/core/PSContext.h"

void GlyphItem::copyOutline(SubPath& outPath) const {
    outPath.flags = outline.flags;
    outPath.value = outline.value;
    outPath.box = outline.box;
    if (mPacked.empty()) outPath.elems.copy(outline.elems);
    else mPacked.unpackInto(outPath);
}

FontCache::~FontCache() = default;

uint64_t FontCache::hashOf(const GlyphSelector& inGlyph) {
    uint64_t theHash = reinterpret_cast<uintptr_t>(inGlyph.name);
    for (const int32_t theWord : {inGlyph.value, inGlyph.kind, inGlyph.fontId})
        theHash = (theHash ^ static_cast<uint32_t>(theWord)) * 0x100000001b3ull;
    return theHash;
}

int32_t FontCache::slotOf(const GlyphSelector& inGlyph, const QPSMatrix& inMatrix) const {
    // The slot scan answers the first match in slot order: so does the index, among its candidates.
    if (mIndex.empty()) return -1;
    const uint64_t theHash = hashOf(inGlyph);
    int32_t theBest = -1;
    for (size_t i = placeOf(theHash); mIndex[i].slot >= 0; i = (i + 1) & (mIndex.size() - 1)) {
        const Candidate& theCandidate = mIndex[i];
        const int32_t theSlot = theCandidate.slot;
        if (theCandidate.hash != theHash || (theBest >= 0 && theSlot > theBest)) continue;
        if (inMatrix.isSameScale(theCandidate.scale) && mSlots[theSlot]->key.sameGlyph(inGlyph)) theBest = theSlot;
    }
    return theBest;
}

void FontCache::indexEntry(const Candidate& inCandidate) {
    if (2 * (mIndexed + 1) > mIndex.size()) {
        std::vector<Candidate> theOld(std::max<size_t>(16, 2 * mIndex.size()));
        theOld.swap(mIndex);
        mIndexed = 0;
        for (const Candidate& theEntry : theOld) {
            if (theEntry.slot >= 0) indexEntry(theEntry);
        }
    }
    size_t i = placeOf(inCandidate.hash);
    while (mIndex[i].slot >= 0) i = (i + 1) & (mIndex.size() - 1);
    mIndex[i] = inCandidate;
    ++mIndexed;
}

void FontCache::unindexEntry(uint64_t inHash, int32_t inSlot) {
    if (mIndex.empty()) return;
    const size_t theMask = mIndex.size() - 1;
    size_t i = placeOf(inHash);
    while (mIndex[i].slot >= 0 && mIndex[i].slot != inSlot) i = (i + 1) & theMask;
    if (mIndex[i].slot < 0) return;
    // The entries after the freed place that their own place allows move back into it, so that
    // none is left beyond a free place.
    for (size_t j = (i + 1) & theMask; mIndex[j].slot >= 0; j = (j + 1) & theMask) {
        const size_t theHome = placeOf(mIndex[j].hash);
        if (((j - theHome) & theMask) >= ((j - i) & theMask)) {
            mIndex[i] = mIndex[j];
            i = j;
        }
    }
    mIndex[i].slot = -1;
    --mIndexed;
}

GlyphItem* FontCache::find(const GlyphSelector& inGlyph, const QPSMatrix& inMatrix) {
    if (inGlyph.fontId == 0) return nullptr;
    const int32_t theBest = slotOf(inGlyph, inMatrix);
    if (theBest < 0) return nullptr;
    GlyphItem* theItem = mSlots[theBest].get();
    theItem->useStamp = theItem->ctx ? theItem->ctx->nextUseStamp() : 0;
    noteStamp(theBest);
    return theItem;
}

void FontCache::noteStamp(int32_t inSlot) {
    // Stale entries are dropped when they outnumber the live ones by far.
    if (mStamps.size() > 4 * mSlots.size() + 64) {
        mStamps.clear();
        for (int32_t i = 0; i < static_cast<int32_t>(mSlots.size()); ++i) {
            if (mSlots[i]) mStamps.emplace_back(mSlots[i]->useStamp, i);
        }
        std::make_heap(mStamps.begin(), mStamps.end(), std::greater<>());
        return;
    }
    mStamps.emplace_back(mSlots[inSlot]->useStamp, inSlot);
    std::push_heap(mStamps.begin(), mStamps.end(), std::greater<>());
}

int32_t FontCache::leastRecentlyUsed() {
    while (!mStamps.empty()) {
        const auto [theStamp, theSlot] = mStamps.front();
        std::pop_heap(mStamps.begin(), mStamps.end(), std::greater<>());
        mStamps.pop_back();
        if (theSlot < static_cast<int32_t>(mSlots.size()) && mSlots[theSlot] && mSlots[theSlot]->useStamp == theStamp)
            return theSlot;
    }
    return 0;
}

void FontCache::release(int32_t inSlot) {
    GlyphItem& theItem = *mSlots[inSlot];
    unindexEntry(hashOf(theItem.key), inSlot);
    mParams.bytesInUse -= theItem.size();
    --mParams.entries;
    mSlots[inSlot].reset();
}

void FontCache::insert(const GlyphSelector& inGlyph, const QPSMatrix& inMatrix, GlyphItem& ioItem) {
    ioItem.packOutline(mOutlines);  // first: a refused allocation leaves the cache as it was
    const Ref<GlyphItem> theHeld(&ioItem);  // the entry it may replace is not this item's last holder
    const int32_t theCapacity = std::max(mParams.capacity, 1);
    int32_t theSlot = slotOf(inGlyph, inMatrix);
    if (theSlot >= 0) {
        // The glyph made again (its raster was for another device) takes the place of its old entry.
        release(theSlot);
    } else if (theSlot = static_cast<int32_t>(mSlots.size()); theSlot >= theCapacity) {
        // Every slot up to the capacity is taken: the least recently used goes (the earlier on a tie).
        theSlot = leastRecentlyUsed();
        release(theSlot);
    } else {
        mSlots.emplace_back();
    }
    ioItem.key = inGlyph;
    const uint32_t theFontKey[4] = {static_cast<uint32_t>(inGlyph.value), static_cast<uint32_t>(inGlyph.cid),
                                    static_cast<uint32_t>(inGlyph.kind), static_cast<uint32_t>(inGlyph.fontId)};
    ioItem.setCacheKey(theFontKey, inMatrix, inGlyph.value);
    mSlots[theSlot] = Ref<GlyphItem>(&ioItem);
    indexEntry({hashOf(inGlyph), theSlot, {inMatrix.a, inMatrix.b, inMatrix.c, inMatrix.d}});
    noteStamp(theSlot);
    mParams.bytesInUse += ioItem.size();
    ++mParams.entries;
}

void FontCache::setCapacity(int32_t inCapacity) {
    mParams.capacity = std::max(inCapacity, 1);
    while (static_cast<int32_t>(mSlots.size()) > mParams.capacity) {
        release(static_cast<int32_t>(mSlots.size()) - 1);
        mSlots.pop_back();
    }
}
