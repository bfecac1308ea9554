/*
 * Finds the closest table colour by a linear search over squared distances; the matcher's own
 * table copy feeds the same search as the free function.
 */
#include "platform/gdi/ColorMatcher.h"

#include <algorithm>

namespace platform::gdi {

// A count of 0 becomes 1; the table starts zeroed, so the search still has an entry.
ColorMatcher::ColorMatcher(const RGBQUAD* inColors, uint32_t inCount)
    : mCount(std::clamp(inCount, 1u, 256u)), mCache(std::make_unique<CacheEntry[]>(size_t(1) << kCacheBits)) {
    std::copy_n(inColors, std::min(inCount, 256u), mColors.begin());
}

uint32_t NearestColorIndex(const RGBQUAD* inColors, uint32_t inCount, int32_t inRed, int32_t inGreen, int32_t inBlue) {
    uint32_t theBest = 0;
    int32_t theBestDistance = INT32_MAX;
    for (uint32_t i = 0; i < inCount && theBestDistance != 0; ++i) {
        int32_t dr = inRed - inColors[i].rgbRed;
        int32_t theDistance = dr * dr;
        // Red alone is already no better, so green and blue can be skipped. Equal distances keep
        // the earlier index.
        if (theDistance >= theBestDistance) continue;
        int32_t dg = inGreen - inColors[i].rgbGreen;
        int32_t db = inBlue - inColors[i].rgbBlue;
        theDistance += dg * dg + db * db;
        if (theDistance < theBestDistance) {
            theBestDistance = theDistance;
            theBest = i;
        }
    }
    return theBest;
}

uint32_t ColorMatcher::Search(uint32_t inColor) const {
    return NearestColorIndex(mColors.data(), mCount, int32_t(inColor >> 16 & 0xFF), int32_t(inColor >> 8 & 0xFF),
                             int32_t(inColor & 0xFF));
}

}  // namespace platform::gdi
