// The glyph cache: keys by glyph and scale (not translation), fonts without identity never cached,
// least-recently-used eviction at the capacity with the byte totals following, growth keeping entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "pssrc/core/PSContext.h"
#include "pssrc/font/FontCache.h"

namespace {

GlyphSelector glyph(int32_t inIndex, int32_t inFont = 7) {
    GlyphSelector theGlyph;
    theGlyph.kind = GlyphSelector::kIndex;
    theGlyph.value = inIndex;
    theGlyph.fontId = inFont;
    return theGlyph;
}

GlyphItem* item(PSContext& ioContext, int32_t inBytes) {
    auto* theItem = new GlyphItem(&ioContext);
    theItem->bytes = inBytes;
    return theItem;
}

QPSMatrix scaleAt(double inScale, double inX, double inY) {
    QPSMatrix theMatrix(inScale, 0.0, 0.0, -inScale, inX, inY, 0);
    theMatrix.setFlags();
    return theMatrix;
}

TEST(FontCache, FindsByGlyphAndScaleNotTranslation) {
    PSContext theContext;
    FontCache theCache(theContext.fontCacheParams());
    theCache.insert(glyph(1), scaleAt(12, 10, 20), *item(theContext, 100));
    EXPECT_NE(theCache.find(glyph(1), scaleAt(12, 300, 400)), nullptr);
    EXPECT_EQ(theCache.find(glyph(1), scaleAt(13, 10, 20)), nullptr);
    EXPECT_EQ(theCache.find(glyph(2), scaleAt(12, 10, 20)), nullptr);
    EXPECT_EQ(theCache.find(glyph(1, 8), scaleAt(12, 10, 20)), nullptr);
    QPSMatrix theTurned(0.0, 12.0, -12.0, 0.0, 10, 20, 0);
    theTurned.setFlags();
    EXPECT_EQ(theCache.find(glyph(1), theTurned), nullptr);
    EXPECT_EQ(theCache.entries(), 1);
}

TEST(FontCache, FontWithoutIdentityIsNeverFound) {
    PSContext theContext;
    FontCache theCache(theContext.fontCacheParams());
    theCache.insert(glyph(1, 0), scaleAt(12, 0, 0), *item(theContext, 100));
    EXPECT_EQ(theCache.find(glyph(1, 0), scaleAt(12, 0, 0)), nullptr);
}

TEST(FontCache, EvictsTheLeastRecentlyUsedAtCapacity) {
    PSContext theContext;
    FontCacheParams& theParams = theContext.fontCacheParams();
    FontCache theCache(theParams);
    theCache.setCapacity(3);
    const QPSMatrix theMatrix = scaleAt(10, 0, 0);
    theCache.insert(glyph(1), theMatrix, *item(theContext, 100));
    theCache.insert(glyph(2), theMatrix, *item(theContext, 200));
    theCache.insert(glyph(3), theMatrix, *item(theContext, 300));
    EXPECT_EQ(theParams.bytesInUse, 600);
    ASSERT_NE(theCache.find(glyph(1), theMatrix), nullptr);  // 2 is now the least recently used
    theCache.insert(glyph(4), theMatrix, *item(theContext, 50));
    EXPECT_EQ(theCache.find(glyph(2), theMatrix), nullptr);
    for (const int32_t theKept : {1, 3, 4}) EXPECT_NE(theCache.find(glyph(theKept), theMatrix), nullptr) << theKept;
    EXPECT_EQ(theParams.bytesInUse, 450);
    EXPECT_EQ(theCache.entries(), 3);
}

// A long run of hits and misses (hits far outnumbering the slots) evicts exactly what a scan of the
// slots for the oldest use would.
TEST(FontCache, EvictionFollowsUseOverLongRuns) {
    PSContext theContext;
    FontCache theCache(theContext.fontCacheParams());
    theCache.setCapacity(5);
    const QPSMatrix theMatrix = scaleAt(10, 0, 0);
    std::vector<std::pair<int32_t, int>> theModel;  // glyph, last use
    int theClock = 0;
    uint32_t theSeed = 12345;
    for (int theStep = 0; theStep < 2000; ++theStep) {
        theSeed = theSeed * 1103515245u + 12345u;
        const int32_t theGlyph = static_cast<int32_t>((theSeed >> 16) % 9);
        const auto theKept = std::find_if(theModel.begin(), theModel.end(),
                                          [&](const auto& inEntry) { return inEntry.first == theGlyph; });
        GlyphItem* theFound = theCache.find(glyph(theGlyph), theMatrix);
        ASSERT_EQ(theFound != nullptr, theKept != theModel.end()) << "step " << theStep << " glyph " << theGlyph;
        if (theFound) {
            theKept->second = ++theClock;
            continue;
        }
        if (theModel.size() == 5) {
            theModel.erase(std::min_element(theModel.begin(), theModel.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; }));
        }
        theModel.emplace_back(theGlyph, ++theClock);
        theCache.insert(glyph(theGlyph), theMatrix, *item(theContext, 10));
    }
}

TEST(FontCache, GrowingKeepsEveryEntry) {
    PSContext theContext;
    FontCache theCache(theContext.fontCacheParams());
    const QPSMatrix theMatrix = scaleAt(10, 0, 0);
    for (int32_t i = 0; i < 3000; ++i) theCache.insert(glyph(i), theMatrix, *item(theContext, 10));
    theCache.setCapacity(20000);
    for (int32_t i = 0; i < 3000; i += 111) EXPECT_NE(theCache.find(glyph(i), theMatrix), nullptr) << i;
    theCache.insert(glyph(5000), theMatrix, *item(theContext, 10));
    EXPECT_EQ(theCache.entries(), 3001);
}

}  // namespace
