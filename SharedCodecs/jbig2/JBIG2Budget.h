// The limits of one JBIG2 decoder: no bitmap above the pixel limit, and no more decoding work (pixels
// decoded or composed, symbols made) than a fixed multiple of it, or of the page once its size is known,
// so hostile input can neither allocate without bound nor run without end. Before any page is known,
// the symbols of dictionaries may cover only a small share of the limit, charged before each is decoded:
// a few bytes of coded data then cannot make tens of millions of symbol pixels before a page bounds the
// work. Exceeding any of these throws kJBIG2TooLarge.
#pragma once

#include <cstdint>
#include <memory>

#include "SharedCodecs/jbig2/JBIG2Bitmap.h"

class JBIG2Budget {
public:
    static constexpr uint64_t kDefaultMaxPixels = uint64_t{1} << 28;
    static constexpr uint64_t kWorkPerPixel = 8;  // the work allowed per pixel of the limit
    static constexpr uint64_t kSymbolShare = 16;  // before a page, symbols may cover 1/16 of the limit

    explicit JBIG2Budget(uint64_t inMaxPixels = kDefaultMaxPixels) { SetMaxPixels(inMaxPixels); }
    void SetMaxPixels(uint64_t inMaxPixels);
    // A page of this size needs no more work than the same multiple of its own pixels.
    void LimitToPage(uint64_t inPixels);
    uint64_t MaxPixels() const { return mMaxPixels; }

    void CheckSize(uint64_t inWidth, uint64_t inHeight) const;
    // A new bitmap of that size, after CheckSize; its bytes and rows count as work.
    std::unique_ptr<JBIG2Bitmap> NewBitmap(uint64_t inWidth, uint64_t inHeight);
    void Spend(uint64_t inUnits);
    // A dictionary symbol of that size, checked (CheckSize) and, before any page, charged to the share
    // of the limit that symbols may cover; called before the symbol is decoded.
    void ChargeSymbol(uint64_t inWidth, uint64_t inHeight);

private:
    uint64_t mMaxPixels = 0;
    uint64_t mWorkLeft = 0;
    uint64_t mSymbolPixelsLeft = 0;  // before a page is known
    bool mPageKnown = false;
};
