// The nearest entry of a colour table for a colour: the least squared distance over red, green and
// blue, the lower index on a tie. Answers are remembered in a small cache, so a picture with few
// colours costs one table search per colour. One matcher serves one copy on one thread.
#pragma once

#include "platform/gdi/GdiRecords.h"

#include <array>
#include <cstdint>
#include <memory>

namespace platform::gdi {

// The entry among the first inCount of inColors nearest to the colour (components 0..255): the least
// squared distance over red, green and blue, the lower index on a tie; 0 for an empty table.
uint32_t NearestColorIndex(const RGBQUAD* inColors, uint32_t inCount, int32_t inRed, int32_t inGreen, int32_t inBlue);

class ColorMatcher {
public:
    // The first inCount (1 to 256) entries of inColors are copied.
    ColorMatcher(const RGBQUAD* inColors, uint32_t inCount);

    // inColor is 0x00RRGGBB (the raw form of a 24-bit pixel).
    uint32_t Nearest(uint32_t inColor) {
        uint32_t theSlot = (inColor * 2654435761u) >> (32 - kCacheBits);
        CacheEntry& theEntry = mCache[theSlot];
        if (theEntry.key != (inColor | kValid)) {
            theEntry.key = inColor | kValid;
            theEntry.index = Search(inColor);
        }
        return theEntry.index;
    }

private:
    static constexpr uint32_t kCacheBits = 16;
    static constexpr uint32_t kValid = 0x80000000u;
    struct CacheEntry {
        uint32_t key = 0;  // the colour with kValid set, 0 when empty
        uint32_t index = 0;
    };

    uint32_t Search(uint32_t inColor) const;

    std::array<RGBQUAD, 256> mColors{};
    uint32_t mCount;
    std::unique_ptr<CacheEntry[]> mCache;
};

}  // namespace platform::gdi
