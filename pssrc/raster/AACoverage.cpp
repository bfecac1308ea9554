#include "pssrc/raster/AACoverage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/pixel/ScanAlBW.h"
#include "pssrc/raster/SpanBatch.h"

// round(65536 × u(m) / 36) with u(m) the column weights (1, 2, 2, 1) of the set bits times the row
// weight: 1 for sub-rows 0 and 3, 2 for sub-rows 1 and 2. A full cell sums to 65536.
const uint16_t AACoverage::kOuterRow[16] = {0,    1820, 3641, 5461, 3641, 5461, 7282, 9102,
                                            1820, 3641, 5461, 7282, 5461, 7282, 9102, 10923};
const uint16_t AACoverage::kInnerRow[16] = {0,    3641,  7282,  10923, 7282,  10923, 14564, 18204,
                                            3641, 7282,  10923, 14564, 10923, 14564, 18204, 21845};

// Sampled centres: 0..16 covered sub-pixels make 16 levels n of 15 (n = count, less one from 9 on,
// so that a half-covered pixel is level 8 and the counts 8 and 9 share it), as 128 n / 15 rounded.
const uint8_t AACoverage::kCountLevels[17] = {0, 9, 17, 26, 34, 43, 51, 60, 68, 68, 77, 85, 94, 102, 111, 119, 128};

namespace {

// The count of set bits of each nibble (0..4), in place of the nibble.
inline uint32_t nibbleCounts(uint32_t inBits) {
    const uint32_t thePairs = inBits - ((inBits >> 1) & 0x55555555u);
    return (thePairs & 0x33333333u) + ((thePairs >> 2) & 0x33333333u);
}

}  // namespace

AACoverage::AACoverage(int inWidth)
    : mWidth((std::max(inWidth, 0) + 7) & ~7), mSubWidth(4 * mWidth), mWords(mWidth / 8),
      mTouchedMin(mWidth), mTouchedMax(0) {}

AACoverage::~AACoverage() { MemoryPool::freeMem(mMasks); }

void AACoverage::reset() {
    if (!mMasks) {
        const size_t theBytes = 4 * size_t(mWords) * sizeof(uint32_t) + size_t(mWidth);
        mMasks = reinterpret_cast<uint32_t*>(MemoryPool::allocMem(theBytes, nullptr));
        std::memset(mMasks, 0, theBytes);
        mLine = reinterpret_cast<uint8_t*>(mMasks + 4 * mWords);
    } else if (mTouchedMax >= mTouchedMin) {
        // Only what was touched can be set.
        const int theW0 = mTouchedMin / 8, theW1 = mTouchedMax / 8;
        for (int r = 0; r < 4; ++r) std::fill(mMasks + r * mWords + theW0, mMasks + r * mWords + theW1 + 1, 0u);
        std::fill(mLine + theW0 * 8, mLine + theW1 * 8 + 8, uint8_t{0});
    }
    mTouchedMin = mWidth;
    mTouchedMax = 0;
}

void AACoverage::addSpan(int inX0, int inX1, int inSubRow) {
    if (inX0 >= mSubWidth || inX1 < 0 || inX1 < inX0) return;
    if (!mMasks) reset();
    inX0 = std::max(inX0, 0);
    inX1 = std::min(inX1, mSubWidth - 1);
    mTouchedMin = std::min(mTouchedMin, inX0 / 4);
    mTouchedMax = std::max(mTouchedMax, inX1 / 4);
    uint32_t* theRow = mMasks + (inSubRow & 3) * mWords;
    const int theW0 = inX0 >> 5, theW1 = inX1 >> 5;
    const uint32_t theFirst = ~0u << (inX0 & 31);
    const uint32_t theLast = ~0u >> (31 - (inX1 & 31));
    if (theW0 == theW1) {
        theRow[theW0] |= theFirst & theLast;
        return;
    }
    theRow[theW0] |= theFirst;
    for (int w = theW0 + 1; w < theW1; ++w) theRow[w] = ~0u;
    theRow[theW1] |= theLast;
}

void AACoverage::renderspans(const SpanBatch* inBatch) {
    const bool theCentres = mSampling == Sampling::kSampleCentres;
    for (int i = 0; i < inBatch->count; ++i) {
        const Span& theSpan = inBatch->spans[i];
        if (!(theSpan.x0 <= theSpan.x1)) continue;
        if (!theCentres) {
            addSpan(spanColumn(theSpan.x0, -1, mSubWidth), spanColumn(theSpan.x1, -1, mSubWidth), theSpan.y);
        } else if (theSpan.kind != kSpanFlatEdge) {
            // Column c has its centre at c + 0.5: the columns from x0 up to, not including, x1.
            addSpan(spanColumn(std::ceil(theSpan.x0 - 0.5), -1, mSubWidth),
                    spanColumn(std::ceil(theSpan.x1 - 0.5) - 1, -1, mSubWidth), theSpan.y);
        }
    }
}

void AACoverage::renderbwal(const ScanAlBW* inRow) { addSpan(inRow->mFirst, inRow->mLast, inRow->mY); }

void AACoverage::flush(int inY) {
    if (mTouchedMax < mTouchedMin || mTouchedMax < 0 || !mMasks) return;
    const uint32_t* r0 = mMasks;
    const uint32_t* r1 = r0 + mWords;
    const uint32_t* r2 = r1 + mWords;
    const uint32_t* r3 = r2 + mWords;
    for (int w = mTouchedMin / 8; w <= mTouchedMax / 8; ++w) {
        uint8_t* theOut = mLine + 8 * w;
        const uint32_t a = r0[w], b = r1[w], c = r2[w], d = r3[w];
        if ((a & b & c & d) == ~0u) {
            std::memset(theOut, 128, 8);
        } else if ((a | b | c | d) == 0) {
            std::memset(theOut, 0, 8);
        } else {
            if (mSampling == Sampling::kSampleCentres) {
                // The count of covered sub-pixels becomes one of 16 levels. The counts of all eight
                // pixels are made at once: pixel k is nibble k of each sub-row's word, so the even
                // pixels sum in the low nibbles of the bytes and the odd ones in the high (16 at most).
                const uint32_t na = nibbleCounts(a), nb = nibbleCounts(b), nc = nibbleCounts(c), nd = nibbleCounts(d);
                constexpr uint32_t kLow = 0x0F0F0F0Fu;
                const uint32_t theEven = (na & kLow) + (nb & kLow) + (nc & kLow) + (nd & kLow);
                const uint32_t theOdd = ((na >> 4) & kLow) + ((nb >> 4) & kLow) + ((nc >> 4) & kLow) + ((nd >> 4) & kLow);
                for (int k = 0; k < 4; ++k) {
                    theOut[2 * k] = kCountLevels[(theEven >> (8 * k)) & 0xFF];
                    theOut[2 * k + 1] = kCountLevels[(theOdd >> (8 * k)) & 0xFF];
                }
                continue;
            }
            for (int k = 0; k < 8; ++k) {
                const int s = 4 * k;
                const uint32_t theCover = kOuterRow[(a >> s) & 15] + kInnerRow[(b >> s) & 15] +
                                          kInnerRow[(c >> s) & 15] + kOuterRow[(d >> s) & 15];
                theOut[k] = static_cast<uint8_t>(theCover >> 9);
            }
        }
    }
    if (next) {
        ScanAl8 theRow(mWidth);
        theRow.mY = inY;
        theRow.mFirst = mTouchedMin;
        theRow.mLast = mTouchedMax;
        theRow.mFlags = 0;
        theRow.mData = mLine;
        next->renderalpha(&theRow);
        theRow.mData = nullptr;
    }
    reset();
}
