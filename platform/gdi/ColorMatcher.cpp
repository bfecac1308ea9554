#include "platform/gdi/ColorMatcher.h"

#include <algorithm>

namespace platform::gdi {

ColorMatcher::ColorMatcher(const RGBQUAD* inColors, uint32_t inCount)
    : mCount(std::clamp(inCount, 1u, 256u)), mCache(std::make_unique<CacheEntry[]>(size_t(1) << kCacheBits)) {
    std::copy_n(inColors, std::min(inCount, 256u), mColors.begin());
}

uint32_t ColorMatcher::Search(uint32_t inColor) const {
    int32_t theRed = int32_t(inColor >> 16 & 0xFF);
    int32_t theGreen = int32_t(inColor >> 8 & 0xFF);
    int32_t theBlue = int32_t(inColor & 0xFF);
    uint32_t theBest = 0;
    int32_t theBestDistance = INT32_MAX;
    for (uint32_t i = 0; i < mCount && theBestDistance != 0; ++i) {
        int32_t dr = theRed - mColors[i].rgbRed;
        int32_t theDistance = dr * dr;
        if (theDistance >= theBestDistance) continue;
        int32_t dg = theGreen - mColors[i].rgbGreen;
        int32_t db = theBlue - mColors[i].rgbBlue;
        theDistance += dg * dg + db * db;
        if (theDistance < theBestDistance) {
            theBestDistance = theDistance;
            theBest = i;
        }
    }
    return theBest;
}

}  // namespace platform::gdi
