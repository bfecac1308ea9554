// The glyph cache of a context: rendered glyphs kept under their glyph selector and the scale of the
// glyph-to-device matrix (the translation is not part of the key), so that a glyph shown again at the
// same size is painted from the cache. Eviction is by capacity alone: when every slot up to the
// capacity is taken, the least recently used item goes. The byte totals are bookkeeping, and the
// glyph byte limit acts when a glyph is rendered and when its raster is made.
//
// The parameters live in the context (FontCacheParams), where the cache operators and MaxFontItem
// read and set them. Slots are indexed by glyph and their use stamps kept in a heap, so that neither a
// find nor an eviction scans them all; which item a find answers and which an insert evicts are what the
// slot scan would give. Owned by the context's font state; one thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "pssrc/base/RefCounted.h"
#include "pssrc/core/SystemParams.h"
#include "pssrc/device/CachedItem.h"
#include "pssrc/font/GlyphOutline.h"
#include "pssrc/font/GlyphSelector.h"
#include "pssrc/geom/SubPath.h"


// A rendered glyph: its outline in device space at the origin of the glyph-to-device matrix (painted
// by translating it to the glyph's position), and the glyph's metrics in glyph space. The outline is
// the executor's path until the cache takes the item, which keeps it packed from then on. A glyph
// procedure's glyph has no outline: it is the raster its cache device made, or only its widths.
class GlyphItem : public CachedItem {
public:
    GlyphSelector key;
    SubPath outline;  // empty once packed
    double w0[2] = {0, 0};
    double w1[2] = {0, 0};
    double sideBearing[2] = {0, 0};
    // The vertical origin in glyph space, when the font's CDevProc gave one (hasVerticalOrigin).
    double verticalOrigin[2] = {0, 0};
    bool hasVerticalOrigin = false;
    // The box the glyph paints within (device space at its origin), when its CDevProc gave one.
    double clipBox[4] = {0, 0, 0, 0};
    bool hasClipBox = false;
    int32_t bytes = 0;  // what the cache charges for it
    bool cacheable = true;  // false for a glyph procedure's glyph without a raster, painted as it ran
    // The glyph's pixels made by a cache device of the page device: for an outline once the glyph is
    // shown again, painted in place of the outline while the device paints them; for a glyph
    // procedure's glyph when the procedure ran.
    Ref<CachedItem> raster;
    bool rasterRefused = false;  // the device made no cache device for it (over the byte limit)
    // No glyph but a note: the glyph's cache device refused what its procedure paints, so the procedure
    // draws it where it is shown, once a show, without a cache device.
    bool drawnInPlace = false;

    explicit GlyphItem(PSContext* inCtx) : CachedItem(inCtx, kOutline), outline(inCtx) {}
    int size() const override { return bytes; }

    bool hasOutline() const { return outline.elems.count > 0 || !mPacked.empty(); }
    // The outline, packed or not, into outPath (an empty path of the item's context).
    void copyOutline(SubPath& outPath) const;
    // Packs the outline with room from ioCutter (left as it is when it holds elements a packed
    // outline cannot).
    void packOutline(GlyphOutline::Cutter& ioCutter) { mPacked.pack(outline, ioCutter); }

private:
    GlyphOutline mPacked;
};

class FontCache {
public:
    explicit FontCache(FontCacheParams& ioParams) : mParams(ioParams) {}
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // The item of the glyph at the matrix's scale, or null; a hit takes a fresh use stamp. A glyph of
    // a font whose identity is 0 is never found.
    GlyphItem* find(const GlyphSelector& inGlyph, const QPSMatrix& inMatrix);
    // Enters the item under the glyph and matrix, in place of an entry of the same glyph and scale
    // (else evicting the least recently used when full).
    void insert(const GlyphSelector& inGlyph, const QPSMatrix& inMatrix, GlyphItem& ioItem);
    // Grows or lowers the number of slots searched; entries beyond a lowered capacity are released.
    void setCapacity(int32_t inCapacity);
    int32_t entries() const { return mParams.entries; }

private:
    static uint64_t hashOf(const GlyphSelector& inGlyph);
    // The slot find answers for the glyph and the matrix's scale, or -1.
    int32_t slotOf(const GlyphSelector& inGlyph, const QPSMatrix& inMatrix) const;
    void release(int32_t inSlot);

    // Remembers that the slot took the stamp, for eviction.
    void noteStamp(int32_t inSlot);
    // The occupied slot with the smallest stamp (the earliest on a tie), as the slot scan finds it.
    int32_t leastRecentlyUsed();

    FontCacheParams& mParams;
    GlyphOutline::Cutter mOutlines;  // room for the outlines of entered items
    std::vector<Ref<GlyphItem>> mSlots;
    // A slot under its glyph's hash, with the scale its item was entered at: a find compares scales
    // without visiting the items of the glyph's other sizes.
    struct Candidate {
        uint64_t hash = 0;
        int32_t slot = -1;  // -1: the place is free
        double scale[4] = {0, 0, 0, 0};
    };
    // The candidates of every entry, open addressed: each lies at or after (cyclically) the place its
    // hash picks, with no free place between, and at most half the places are taken, so that a find
    // reads one short run of places next to each other.
    std::vector<Candidate> mIndex;
    size_t mIndexed = 0;
    size_t placeOf(uint64_t inHash) const { return (inHash * 0x9E3779B97F4A7C15ull) >> 32 & (mIndex.size() - 1); }
    void indexEntry(const Candidate& inCandidate);
    void unindexEntry(uint64_t inHash, int32_t inSlot);
    // (stamp, slot) of every stamp given, smallest on top; an entry whose slot has since taken another
    // stamp or item is stale and skipped.
    std::vector<std::pair<uint32_t, int32_t>> mStamps;
};
