// The nearest entry of a colour table for a colour, with a cache of answers.
//
// Gray tables (IsGrayPalette) are matched by luminance through 256 cached answers; other tables
// by the least squared distance, cached per bucket of 4 bits of red, 5 of green and 4 of blue: every
// colour of a bucket gets the answer of the first colour looked up in it.
//
// The table is borrowed: the caller keeps it alive and unchanged until the next SetPalette or Clear.
// The cache is owned. One thread at a time.
#pragma once

#include "Utilities/Params/Keywords.h"
#include "platform/gdi/GdiRecords.h"

#include <cstdint>
#include <memory>

enum class UseCache { No, Yes };

// The grayscale and black-and-white kinds are matched by luminance.
constexpr bool IsGrayPalette(int32_t inType) {
    return inType == int32_t(PaletteType::kGrayscale) || inType == int32_t(PaletteType::kBlackAndWhite);
}

class PaletteMatcher {
public:
    PaletteMatcher() = default;
    ~PaletteMatcher();
    PaletteMatcher(const PaletteMatcher&) = delete;
    PaletteMatcher& operator=(const PaletteMatcher&) = delete;

    // Takes the first inNum entries of inColors (at most 256; more are reported and cut to 256, fewer
    // than 0 count as none) and makes a fresh cache when asked. False when the cache cannot be allocated
    // (the matcher then searches without one).
    bool SetPalette(const platform::gdi::RGBQUAD* inColors, int32_t inNum, int32_t inType, UseCache inUseCache);

    bool HasCache() const { return mCache != nullptr; }
    int32_t GetCount() const { return mNum; }

    // The cached answer for the colour (searched on first use of its bucket); without a cache,
    // FindNearest. Always an index below the entry count, or 0 for an empty table.
    int32_t Lookup(uint8_t inRed, uint8_t inGreen, uint8_t inBlue) {
        if (!mCache) return FindNearest(inRed, inGreen, inBlue);
        if (mGray) return mCache[int32_t(0.299 * inRed + 0.587 * inGreen + 0.114 * inBlue + 0.5)];
        int16_t& theEntry = mCache[(inBlue >> 4) << 9 | (inGreen >> 3) << 4 | (inRed >> 4)];
        if (theEntry < 0) theEntry = int16_t(FindNearest(inRed, inGreen, inBlue));
        return theEntry;
    }

    // The entry with the least (r - red)^2 + (g - green)^2 + (b - blue)^2, the lower index on a tie; 0
    // for an empty table. Entries are searched outward from the nearest red, and a side ends as soon as
    // its red distance alone exceeds the best distance.
    int32_t FindNearest(int32_t inRed, int32_t inGreen, int32_t inBlue) const;
    // The entry whose luminance (0.299 red + 0.587 green + 0.114 blue) is nearest the colour's, the
    // lower index on a tie; 0 for an empty table.
    int32_t FindNearestWeighted(int32_t inRed, int32_t inGreen, int32_t inBlue) const;

    // Forgets the table and frees the cache.
    void Clear();

private:
    struct SortedEntry {
        int16_t red, green, blue, index;
    };

    const platform::gdi::RGBQUAD* mColors = nullptr;
    int32_t mNum = 0;
    SortedEntry mSorted[256] = {};  // the entries by red, then by index
    uint16_t mRedStart[257] = {};   // for each red value, the first sorted entry with that red or more
    bool mGray = false;  // the palette kind is a gray one
    std::unique_ptr<int16_t[]> mCache;  // 256 luminance answers, or 8192 bucket answers (-1 unknown)
};
