/*
 * Turns colour painted on a grid of quarter pixels into device rows, at 8 bits in the first class
 * and 16 bits in the second. A caller fills the four sub-rows through rendercolor or in place
 * through subRow, reports the columns written with addDirtySpan, and calls reduce once per device
 * row. The touched range is shared by all four sub-rows and bounds both the reduction and the
 * clearing, so a column written but not reported can be missed by both. Storage is made on the
 * first use of subRow.
 */
#include "pssrc/raster/AASampler.h"

#include <algorithm>
#include <cstring>

#include "pssrc/pixel/PixelScale.h"

// The sixteen weights add up to exactly 65536, so shifting a weighted sum right by 16 gives the
// mean, and full coverage of 128 comes out as 128.
const uint16_t AASampler::kWeights[4][4] = {
    {1820, 3641, 3641, 1820}, {3641, 7282, 7282, 3641}, {3641, 7282, 7282, 3641}, {1820, 3641, 3641, 1820}};

AASampler::AASampler(const ClrDef& inDef, int inWidth, int inMode)
    : mDef(inDef), mWidth(std::max(inWidth, 0)), mMode(inMode), mTouchedMin(4 * mWidth), mTouchedMax(-1) {}

// The rows point into mBlock, so their data pointers are dropped before it is freed; the row
// destructors run after this body and must not find them.
AASampler::~AASampler() {
    for (ScanAlClr8& theRow : mSub) theRow.mData = nullptr;
    mOut.mData = nullptr;
    MemoryPool::freeMem(mBlock);
}

// One block holds everything: an alpha plane and the component planes for each row. Width 10 with
// 3 components takes 160 bytes per sub-row and 40 for the output row, 680 in all. It starts zeroed
// because reduce reads whole cells, including sub-pixels nobody painted.
void AASampler::allocate() {
    const int theComps = pixelscale::compCount(mDef);
    const size_t theSub = size_t(4) * mWidth * (theComps + 1);
    const size_t theOut = size_t(mWidth) * (theComps + 1);
    mBlockBytes = 4 * theSub + theOut;
    mBlock = MemoryPool::allocMem(mBlockBytes, nullptr);
    std::memset(mBlock, 0, mBlockBytes);
    uint8_t* p = mBlock;
    for (ScanAlClr8& theRow : mSub) {
        theRow.init(mDef, 4 * mWidth, RowAlloc::No);
        p = theRow.distmem(p);
    }
    mOut.init(mDef, mWidth, RowAlloc::No);
    mOut.distmem(p);
}

ScanAlClr8& AASampler::subRow(int inSub) {
    if (!mBlock) allocate();
    return mSub[inSub & 3];
}

void AASampler::rendercolor(const ScanAlClr8* inRow) {
    ScanAlClr8& theSub = subRow(inRow->mY);
    const int x0 = std::max(inRow->mFirst, 0), x1 = std::min(inRow->mLast, 4 * mWidth - 1);
    if (x1 < x0) return;
    // Source and destination share column numbers, so both are offset by x0. The copy replaces
    // what the sub-row held there; it does not blend.
    std::memcpy(theSub.mData + x0, inRow->mData + x0, x1 - x0 + 1);
    const int theComps = std::min(pixelscale::compCount(mDef), inRow->mDef.ncomp());
    for (int p = 0; p < theComps; ++p) std::memcpy(theSub.mPlane[p] + x0, inRow->mPlane[p] + x0, x1 - x0 + 1);
    addDirtySpan(inRow->mY, x0, x1);
}

// The span is not clamped here; reduce and clearCover clamp when they use the range.
void AASampler::addDirtySpan(int inY, int inX0, int inX1) {
    mTouchedMin = std::min(mTouchedMin, inX0);
    mTouchedMax = std::max(mTouchedMax, inX1);
}

void AASampler::getInfo(BufferInfo* outInfo) {
    RenProc::getInfo(outInfo);
    outInfo->width *= 4;
    outInfo->height *= 4;
}

// The range is widened to whole cells: columns 5 to 9 clear 4 to 11, which is output cells 1 and
// 2. An empty range has a maximum of -1, which stays -1 after the OR, so nothing is cleared.
void AASampler::clearCover() {
    // Only the touched columns can hold anything.
    const int x0 = std::max(mTouchedMin & ~3, 0), x1 = std::min(mTouchedMax | 3, 4 * mWidth - 1);
    if (mBlock && x1 >= x0) {
        const int theComps = pixelscale::compCount(mDef);
        for (ScanAlClr8& theRow : mSub) {
            std::memset(theRow.mData + x0, 0, x1 - x0 + 1);
            for (int p = 0; p < theComps; ++p) std::memset(theRow.mPlane[p] + x0, 0, x1 - x0 + 1);
        }
        std::memset(mOut.mData + x0 / 4, 0, x1 / 4 - x0 / 4 + 1);
        for (int p = 0; p < theComps; ++p) std::memset(mOut.mPlane[p] + x0 / 4, 0, x1 / 4 - x0 / 4 + 1);
    }
    mTouchedMin = 4 * mWidth;
    mTouchedMax = -1;
}

void AASampler::reduce(int inY) {
    const int theStart = mTouchedMin < 0 ? 0 : mTouchedMin & ~3;
    const int theEnd = std::min(mTouchedMax | 3, 4 * mWidth - 1);
    if (!mBlock || theEnd < theStart || theStart >= 4 * mWidth) {
        clearCover();
        return;
    }
    const int theComps = pixelscale::compCount(mDef);
    // Alpha and the weight sums per cell.
    for (int theCell = theStart / 4; theCell <= theEnd / 4; ++theCell) {
        uint32_t o = 0;
        for (int r = 0; r < 4; ++r) {
            for (int j = 0; j < 4; ++j) o += uint32_t(mSub[r].mData[4 * theCell + j]) * kWeights[r][j];
        }
        // With only the two left sub-columns full, the weights add up to 32768 and the alpha is
        // 64, which mode 0 raises to 128; anything lower becomes 0.
        const uint32_t theAlpha = o >> 16;
        mOut.mData[theCell] = static_cast<uint8_t>(mMode ? std::min(theAlpha, 128u) : (theAlpha < 64 ? 0 : 128));
        for (int p = 0; p < theComps; ++p) {
            uint64_t s = 0;
            for (int r = 0; r < 4; ++r) {
                for (int j = 0; j < 4; ++j) {
                    const int x = 4 * theCell + j;
                    // Each component is weighted by its sub-pixel's alpha and divided by the alpha
                    // sum, so unpainted sub-pixels do not darken the edge: a single covered one of
                    // value 200 still gives 200. A cell without alpha gets 255.
                    s += uint64_t(mSub[r].mData[x]) * kWeights[r][j] * mSub[r].mPlane[p][x];
                }
            }
            const uint64_t theValue = o > 0 ? s / o : 255;
            mOut.mPlane[p][theCell] = static_cast<uint8_t>(theValue < 255 ? theValue : 255);
        }
    }
    mOut.mY = inY;
    mOut.mFirst = theStart / 4;
    mOut.mLast = theEnd / 4;
    if (next) next->rendercolor(&mOut);
    // Clearing waits until the row has been sent, because it also wipes mOut.
    clearCover();
}

AASampler16::AASampler16(const ClrDef& inDef, int inWidth, int inMode)
    : mDef(inDef), mWidth(std::max(inWidth, 0)), mMode(inMode), mTouchedMin(4 * mWidth), mTouchedMax(-1) {}

// The alpha plane of mOut doubles as the sign that storage exists, so mOut is set up last. It
// needs no zeroing, since reduce writes every cell it sends.
ScanAlClr16& AASampler16::subRow(int inSub) {
    if (!mOut.mAlpha2) {
        for (ScanAlClr16& theRow : mSub) {
            theRow.init(mDef, 4 * mWidth, RowAlloc::Yes);
            std::memset(theRow.basemem(), 0, theRow.reqbytes());
        }
        mOut.init(mDef, mWidth, RowAlloc::Yes);
    }
    return mSub[inSub & 3];
}

void AASampler16::addDirtySpan(int inY, int inX0, int inX1) {
    mTouchedMin = std::min(mTouchedMin, inX0);
    mTouchedMax = std::max(mTouchedMax, inX1);
}

void AASampler16::reduce(int inY) {
    const int theStart = mTouchedMin < 0 ? 0 : mTouchedMin & ~3;
    const int theEnd = std::min(mTouchedMax | 3, 4 * mWidth - 1);
    if (!mOut.mAlpha2 || theEnd < theStart || theStart >= 4 * mWidth) {
        clearCover();
        return;
    }
    const int theComps = std::min(mDef.ncomp(), kMaxClrComps);
    for (int theCell = theStart / 4; theCell <= theEnd / 4; ++theCell) {
        uint64_t o = 0;
        for (int r = 0; r < 4; ++r) {
            // Alpha is capped at 0x8000, the full value, here and again in the colour sum below;
            // the two caps must agree for s / o to remain a weighted mean.
            for (int j = 0; j < 4; ++j) o += uint64_t(std::min<uint16_t>(mSub[r].mAlpha2[4 * theCell + j], 0x8000)) * AASampler::kWeights[r][j];
        }
        const uint64_t theAlpha = std::min<uint64_t>(o >> 16, 0x8000);
        const uint16_t theOut = static_cast<uint16_t>(mMode ? theAlpha : (theAlpha < 0x4000 ? 0 : 0x8000));
        mOut.mShape[theCell] = mOut.mAlpha1[theCell] = mOut.mAlpha2[theCell] = theOut;
        for (int p = 0; p < theComps; ++p) {
            uint64_t s = 0;
            for (int r = 0; r < 4; ++r) {
                for (int j = 0; j < 4; ++j) {
                    const int x = 4 * theCell + j;
                    // Full alpha over all weights is already 2 to the power 31, so the product
                    // with a 16-bit component needs 64 bits.
                    s += uint64_t(std::min<uint16_t>(mSub[r].mAlpha2[x], 0x8000)) * AASampler::kWeights[r][j] * mSub[r].mPlane[p][x];
                }
            }
            mOut.mPlane[p][theCell] = static_cast<uint16_t>(o > 0 ? std::min<uint64_t>(s / o, 0xFFFF) : 0xFFFF);
        }
    }
    mOut.setcover(theStart / 4, theEnd / 4, inY);
    if (next) next->rendercolor(&mOut);
    clearCover();
}

// Unlike the 8-bit version, this leaves mOut alone.
void AASampler16::clearCover() {
    const int x0 = std::max(mTouchedMin & ~3, 0), x1 = std::min(mTouchedMax | 3, 4 * mWidth - 1);
    if (mOut.mAlpha2 && x1 >= x0) {
        const size_t n = size_t(x1 - x0 + 1) * sizeof(uint16_t);
        for (ScanAlClr16& theRow : mSub) {
            std::memset(theRow.mShape + x0, 0, n);
            std::memset(theRow.mAlpha1 + x0, 0, n);
            std::memset(theRow.mAlpha2 + x0, 0, n);
            for (int p = 0; p < mDef.ncomp(); ++p) std::memset(theRow.mPlane[p] + x0, 0, n);
        }
    }
    mTouchedMin = 4 * mWidth;
    mTouchedMax = -1;
}
