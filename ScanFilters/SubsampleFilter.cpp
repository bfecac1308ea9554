/*
 * Shrinks 8-bit rows by a whole factor, averaging each block of input pixels with weights of
 * kernel times alpha. Rows are either pushed in through PutRowClr8, which sends a row downstream
 * as each block ends, or pulled through FillRowClr8, which fetches a whole block from the source.
 * Both paths add into the same accumulators with Accumulate and empty them with Emit, and both
 * borrow mRow, so each sets its definition, width and cover before use. Init must succeed first;
 * without a kernel both paths stop.
 */
#include "ScanFilters/SubsampleFilter.h"

#include "ScanFilters/FilterRow.h"
#include "ScanFilters/KernelMatrix.h"
#include "Utilities/Errors/Assertions.h"

#include <algorithm>
#include <new>

namespace {

constexpr int32_t kLargestFactor = 16;
constexpr int kPulledComponents = 3;  // the pull path always averages three components

}  // namespace

SubsampleFilter::SubsampleFilter(ScanFilter* inDownstream) : ScanFilter(inDownstream) {}

SubsampleFilter::~SubsampleFilter() = default;

void SubsampleFilter::Free() {
    mKernel.reset();
    mAccumulators.clear();
    mBlock.clear();
    // The planes point into mBlock, which the row does not own, so they must not outlast it.
    mRow.mData = nullptr;
    std::fill(mRow.mPlane, mRow.mPlane + kMaxClrComps, nullptr);
    mInputWidth = mInputHeight = mOutputWidth = mOutputHeight = mFactor = 0;
}

bool SubsampleFilter::Init(const ClrDef& inDef, int32_t inInputWidth, int32_t inInputHeight, int32_t inOutputWidth,
                           int32_t inOutputHeight, int32_t inFactor) {
    Free();
    // The output width must cover a partial last block: 10 columns at factor 4 need 3. Accumulate
    // relies on this when it indexes by x / mFactor.
    if (inFactor < 1 || inFactor > kLargestFactor || inInputWidth < 0 || inInputHeight < 0 || inOutputHeight < 0 ||
        inOutputWidth < (inInputWidth + inFactor - 1) / inFactor || inDef.ncomp() < 1 || inDef.ncomp() > kMaxClrComps) {
        ReportAssertion(__FILE_NAME__, __LINE__, "the subsampling sizes and factor are sound");
        return false;
    }
    try {
        auto theKernel = std::make_unique<KernelMatrix>(inFactor);
        if (!theKernel->Build()) return false;
        // The row holds input when pulling and output when pushing, so it takes the wider of the
        // two.
        const int32_t theCapacity = std::max(inInputWidth, inOutputWidth);
        const int theComponents = std::max(inDef.ncomp(), kPulledComponents);
        mAccumulators.assign(size_t(inDef.ncomp()), std::vector<Entry>(size_t(inOutputWidth)));
        // Adds accumulators up to three for the pull path: a one-component definition gets two
        // more, a four-component one none.
        mAccumulators.resize(size_t(theComponents), std::vector<Entry>(size_t(inOutputWidth)));
        mBlock.assign(size_t(theCapacity) * size_t(theComponents + 1), 0);
        mKernel = std::move(theKernel);
        // The alpha plane first, then a plane of the full capacity for every component either path uses.
        mRow.init(ClrDef(inDef.space(), theComponents), theCapacity, RowAlloc::No);
        mRow.mData = mBlock.data();
        mRow.distmemclr(mBlock.data() + theCapacity);
    } catch (const std::bad_alloc&) {
        Free();
        return false;
    }
    mDef = inDef;
    mInputWidth = inInputWidth;
    mInputHeight = inInputHeight;
    mOutputWidth = inOutputWidth;
    mOutputHeight = inOutputHeight;
    mFactor = inFactor;
    mRow.setcover(0, inOutputWidth - 1, 0);
    return true;
}

void SubsampleFilter::Accumulate(const ScanAlClr8& inRow, int32_t inPlace, int inComponents) {
    // Only columns of the declared input width count: a wider row cannot reach past the accumulators.
    const int32_t theFirst = std::max(inRow.mFirst, 0);
    const int32_t theLast = std::min({inRow.mLast, inRow.mWidth - 1, mInputWidth - 1});
    for (int c = 0; c < inComponents; ++c) {
        Entry* theEntries = mAccumulators[size_t(c)].data();
        const uint8_t* theValues = inRow.mPlane[c];
        for (int32_t x = theFirst; x <= theLast; ++x) {
            // In 64 bits because the weight times a sample can reach 255 x 65535 x 255, beyond 32
            // signed bits.
            const int64_t w = int64_t(inRow.mData[x]) * mKernel->Weight(inPlace, x % mFactor);
            Entry& theEntry = theEntries[x / mFactor];
            theEntry.mSum += w * theValues[x];
            theEntry.mWeight += w;
        }
    }
}

void SubsampleFilter::Emit(ScanAlClr8& ioRow, int inComponents) {
    // Alpha must be read before the loop below clears the entries. At factor 2 an opaque block
    // weighs 4 x 16384 x 255, and the shift gives 255. Cells outside the input add no weight, so a
    // partial edge block comes out with lower alpha.
    for (int32_t k = 0; k < mOutputWidth; ++k) ioRow.mData[k] = uint8_t(mAccumulators[0][size_t(k)].mWeight >> 16);
    for (int c = 0; c < inComponents; ++c) {
        for (int32_t k = 0; k < mOutputWidth; ++k) {
            Entry& theEntry = mAccumulators[size_t(c)][size_t(k)];
            // Dividing by the weight actually gathered keeps the colour a true average in partial
            // blocks; a block with no coverage gets 255.
            const int64_t theQuotient = theEntry.mWeight != 0 ? theEntry.mSum / theEntry.mWeight : 255;
            ioRow.mPlane[c][k] = uint8_t(std::min<int64_t>(theQuotient, 255));
            theEntry = Entry();
        }
    }
}

RowFlow SubsampleFilter::PutRowClr8(ScanAlClr8* inRow) {
    if (!inRow || !mKernel) return RowFlow::Stop;
    const int32_t y = inRow->mY;
    if (y < 0) return RowFlow::Continue;
    const int theComponents = mDef.ncomp();
    if (!HasPlanes(*inRow, theComponents)) return RowFlow::Stop;
    Accumulate(*inRow, y % mFactor, theComponents);
    // A block ends at its last row or at the last input row: factor 4 and height 10 emit after
    // rows 3, 7 and 9. Rows must come in order, since a missed closing row would let its sums run
    // into the next block.
    if ((y + 1) % mFactor != 0 && y + 1 != mInputHeight) return RowFlow::Continue;
    Emit(mRow, theComponents);
    mRow.mDef = mDef;
    mRow.setcover(0, mOutputWidth - 1, y / mFactor);
    mRow.mWidth = mOutputWidth;
    return GetDownstream() ? GetDownstream()->PutRowClr8(&mRow) : RowFlow::Stop;
}

// Negative rows are passed on undivided because -1 / 4 is 0 in C++, which would turn the empty run
// 0..-1 into 0..0. At factor 4, rows 0..9 become 0..2.
RowFlow SubsampleFilter::Begin(int inWidth, int inFirstRow, int inLastRow) {
    if (!mKernel) return ScanFilter::Begin(inWidth, inFirstRow, inLastRow);
    // Output row R holds input rows n R .. n R + n - 1; an empty run (last below first) stays empty.
    const auto theOutputRow = [this](int inRow) { return inRow < 0 ? inRow : inRow / mFactor; };
    return GetDownstream() ? GetDownstream()->Begin(mOutputWidth, theOutputRow(inFirstRow), theOutputRow(inLastRow)) : RowFlow::Continue;
}

RowFlow SubsampleFilter::FillRowClr8(ScanAlClr8& ioRow) {
    ScanFilter* theSource = GetSource();
    if (!mKernel || !theSource) return RowFlow::Stop;
    // Widened before multiplying, so a large row number cannot overflow before the height check.
    const int64_t theFirstInput = int64_t(mFactor) * ioRow.mY;
    if (ioRow.mY < 0 || theFirstInput >= mInputHeight) return RowFlow::Stop;
    if (ioRow.mWidth < mOutputWidth || (mOutputWidth > 0 && !HasPlanes(ioRow, kPulledComponents))) {
        ReportAssertion(__FILE_NAME__, __LINE__, "the pulled row holds the output width and three components");
        return RowFlow::Stop;
    }
    const int32_t theEnd = int32_t(std::min<int64_t>(theFirstInput + mFactor, mInputHeight));
    for (int32_t i = int32_t(theFirstInput); i < theEnd; ++i) {
        mRow.mDef = ClrDef(mDef.space(), kPulledComponents);
        mRow.mWidth = mInputWidth;
        mRow.setcover(0, mInputWidth - 1, i);
        // A failed pull discards the rows already added; otherwise they would leak into the next
        // block.
        if (theSource->FillRowClr8(mRow) == RowFlow::Stop) {
            for (auto& theComponent : mAccumulators) std::fill(theComponent.begin(), theComponent.end(), Entry());
            return RowFlow::Stop;
        }
        Accumulate(mRow, i - int32_t(theFirstInput), kPulledComponents);
    }
    // Writes straight into the caller's row and clears the three accumulators used, so each pull
    // starts from zero.
    Emit(ioRow, kPulledComponents);
    return RowFlow::Continue;
}
