/*
 * Prepares a colour table for repeated nearest-colour queries and answers them. SetPalette copies
 * the entries sorted by red, which lets FindNearest start close to the answer and stop early,
 * while FindNearestWeighted scans the borrowed table itself. A gray cache is filled completely in
 * SetPalette; the other kind starts empty and is filled by Lookup through FindNearest.
 */
#include "Graphics/Palette/PaletteMatcher.h"

#include "Utilities/Errors/Assertions.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace gdi = platform::gdi;

namespace {

// The largest bucket index Lookup forms is 15 << 9 | 31 << 4 | 15 = 8191.
constexpr size_t kBucketCount = 8192;
constexpr size_t kGrayCount = 256;

double Luminance(double inRed, double inGreen, double inBlue) {
    return 0.299 * inRed + 0.587 * inGreen + 0.114 * inBlue;
}

}  // namespace

PaletteMatcher::~PaletteMatcher() = default;

bool PaletteMatcher::SetPalette(const gdi::RGBQUAD* inColors, int32_t inNum, int32_t inType, UseCache inUseCache) {
    mCache.reset();
    if (inNum > 256) ReportAssertion(__FILE_NAME__, __LINE__, "inNum <= 256");
    mColors = inColors;
    mNum = inColors ? std::clamp(inNum, 0, 256) : 0;
    mGray = IsGrayPalette(inType);
    for (int32_t i = 0; i < mNum; ++i)
        mSorted[i] = {inColors[i].rgbRed, inColors[i].rgbGreen, inColors[i].rgbBlue, int16_t(i)};
    std::stable_sort(mSorted, mSorted + mNum, [](const SortedEntry& a, const SortedEntry& b) { return a.red < b.red; });
    // With sorted reds 10, 10, 200, slot 10 holds 0, slot 11 holds 2 and slots 201 to 256 hold 3,
    // the count, meaning no such entry.
    for (int32_t theRed = 0, theNext = 0; theRed <= 256; ++theRed) {
        while (theNext < mNum && mSorted[theNext].red < theRed) ++theNext;
        mRedStart[theRed] = uint16_t(theNext);
    }
    if (inUseCache == UseCache::No) return true;
    if (mGray) {
        mCache.reset(new (std::nothrow) int16_t[kGrayCount]);
        if (!mCache) return false;
        // Needs mColors and mNum already set; Lookup reads this cache without testing for -1.
        for (int32_t i = 0; i < int32_t(kGrayCount); ++i) mCache[i] = int16_t(FindNearestWeighted(i, i, i));
    } else {
        mCache.reset(new (std::nothrow) int16_t[kBucketCount]);
        if (!mCache) return false;
        std::fill_n(mCache.get(), kBucketCount, int16_t(-1));
    }
    return true;
}

int32_t PaletteMatcher::FindNearest(int32_t inRed, int32_t inGreen, int32_t inBlue) const {
    if (mNum == 0) return 0;
    int32_t theBest = 0;
    int32_t theBestDistance = INT32_MAX;
    auto Consider = [&](const SortedEntry& e) {
        const int32_t dr = inRed - e.red;
        // Strictly greater, so an entry at an equal distance is still seen and can win by its
        // lower index.
        if (dr * dr > theBestDistance) return false;  // and every entry further out on this side
        const int32_t dg = inGreen - e.green;
        const int32_t db = inBlue - e.blue;
        const int32_t theDistance = dr * dr + dg * dg + db * db;
        if (theDistance < theBestDistance || (theDistance == theBestDistance && e.index < theBest)) {
            theBestDistance = theDistance;
            theBest = e.index;
        }
        return true;
    };
    const int32_t theStart = mRedStart[std::clamp(inRed, 0, 256)];
    for (int32_t i = theStart; i < mNum && Consider(mSorted[i]); ++i) {
    }
    for (int32_t i = theStart - 1; i >= 0 && Consider(mSorted[i]); --i) {
    }
    return theBest;
}

int32_t PaletteMatcher::FindNearestWeighted(int32_t inRed, int32_t inGreen, int32_t inBlue) const {
    const double theTarget = Luminance(inRed, inGreen, inBlue);
    int32_t theBest = 0;
    // Above any possible difference, since luminances of 8-bit colours lie within 0 to 255.
    double theBestDistance = 1000;
    for (int32_t i = 0; i < mNum; ++i) {
        const gdi::RGBQUAD& c = mColors[i];
        const double theDistance = std::fabs(Luminance(c.rgbRed, c.rgbGreen, c.rgbBlue) - theTarget);
        if (theDistance < theBestDistance) {
            theBestDistance = theDistance;
            theBest = i;
        }
    }
    return theBest;
}

// The sorted copy keeps stale entries, which a count of 0 stops FindNearest from reading.
void PaletteMatcher::Clear() {
    mColors = nullptr;
    mNum = 0;
    mCache.reset();
}
