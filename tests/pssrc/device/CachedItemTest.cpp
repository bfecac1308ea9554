// Cached items (their size, key stamps and device boxes) and the counted holders.
#include "pssrc/device/CachedItem.h"

#include <gtest/gtest.h>

#include "pssrc/core/PSContext.h"
#include "pssrc/device/RefHolders.h"

namespace {

// The raster holds a 10 by 20 size and the outline empty metrics, yet both report 256, so the
// charge compared here doesn't come from the dimensions passed in.
TEST(CachedItem, RastersAndOutlinesAreChargedAlike) {
    const int theSize[2] = {10, 20};
    const auto theRaster = makeRef<CachedItem, CachedRaster>(nullptr, theSize, QPSMatrix(MATINIT_Ident));
    const auto theOutline = makeRef<CachedItem, PathItem>(nullptr, CharMetrics(), QPSMatrix(MATINIT_Ident));
    EXPECT_EQ(theRaster->size(), 256);
    EXPECT_EQ(theOutline->size(), 256);
    EXPECT_EQ(theRaster->kind, CachedItem::kRaster);
    EXPECT_EQ(theOutline->kind, CachedItem::kOutline);
}

// Both items draw stamps from one context. The first is keyed again after the second with the same
// key, matrix and value, and must still end up with the larger stamp, so keying renews the stamp
// even when nothing else changes.
TEST(CachedItem, EachKeyTakesTheContextsNextStamp) {
    PSContext theContext;
    const int theSize[2] = {1, 1};
    CachedRaster theFirst(&theContext, theSize, QPSMatrix(MATINIT_Ident));
    CachedRaster theSecond(&theContext, theSize, QPSMatrix(MATINIT_Ident));
    const uint32_t theKey[4] = {1, 2, 3, 4};
    const QPSMatrix theMatrix(10, 0, 0, 10, 0, 0, QPSMatrix::kScale);
    theFirst.setCacheKey(theKey, theMatrix, 65);
    theSecond.setCacheKey(theKey, theMatrix, 66);
    theFirst.setCacheKey(theKey, theMatrix, 65);
    EXPECT_GT(theFirst.useStamp, theSecond.useStamp);
    EXPECT_GT(theSecond.useStamp, 0u);
    EXPECT_EQ(theFirst.value, 65);
    EXPECT_EQ(theFirst.fontKey[3], 4u);
    EXPECT_EQ(theFirst.cacheMatrix.a, 10);
}

// The box is left, bottom, right, top. With a place, left is 10 + 100 - 3 = 107 and bottom is 20 +
// 200 + 4 = 224; adding the 7 by 5 size gives 114 and 229. With a null place the origin (1, 2)
// stands in, giving 98 and 206.
TEST(CachedItem, ARastersDeviceBoxIsItsWindowAtThePlaceMovedByTheOffset) {
    const int theSize[2] = {7, 5};
    CachedRaster theRaster(nullptr, theSize, QPSMatrix(MATINIT_Ident));
    theRaster.metrics.points[CharMetrics::kOrigin] = QPSPnt(1, 2);
    theRaster.metrics.points[CharMetrics::kDeviceOffset] = QPSPnt(-3, 4);
    const QPSMatrix theShift(1, 0, 0, 1, 100, 200, 0);
    double theBox[4];
    const QPSPnt thePlace(10, 20);
    theRaster.deviceBBox(theShift, &thePlace, theBox);
    EXPECT_EQ(theBox[0], 107);
    EXPECT_EQ(theBox[1], 224);
    EXPECT_EQ(theBox[2], 114);
    EXPECT_EQ(theBox[3], 229);
    theRaster.deviceBBox(theShift, nullptr, theBox);  // at the metrics' origin
    EXPECT_EQ(theBox[0], 98);
    EXPECT_EQ(theBox[1], 206);
}

// A counted item that tells when it goes.
class Tracked : public CachedItem {
public:
    // The counter belongs to the test and is held by reference, so it must outlive each item.
    explicit Tracked(int& ioAlive) : CachedItem(nullptr, kRaster), mAlive(ioAlive) { ++mAlive; }
    ~Tracked() override { --mAlive; }

private:
    int& mAlive;
};

TEST(RefHolders, APinnedObjectOutlivesItsOtherHolders) {
    int theAlive = 0;
    auto thePin = makeRef<CachedItem, Tracked>(theAlive);  // the owner's own holder
    Ref<CachedItem> theHolder = thePin;
    theHolder.reset();  // released at count 2: alive, the holder empty
    EXPECT_EQ(theAlive, 1);
    EXPECT_FALSE(theHolder);
    // Assigning the same object changes nothing; assigning another drops the old.
    theHolder = thePin;
    // This is another name for theHolder itself, so the next line is a real self-assignment. The
    // count must stay at 2, for thePin and theHolder.
    const Ref<CachedItem>& theSame = theHolder;
    theHolder = theSame;
    EXPECT_EQ(thePin->holders(), 2);
    theHolder = makeRef<CachedItem, Tracked>(theAlive);
    EXPECT_EQ(thePin->holders(), 1);
    // This drops the last holder of the first object, taking theAlive from 2 to 1; the second
    // lives on in theHolder.
    thePin.reset();
    EXPECT_EQ(theAlive, 1);
    theHolder.reset();
    EXPECT_EQ(theAlive, 0);
}

}  // namespace
