/*
 * Holds the output row that the filter stages reuse, and the checks they run before touching
 * pixels. Make builds the row and records its width as capacity; TakeCover then accepts an input
 * row only if its columns fit that capacity, and copies its cover. Failed checks on an input row
 * report an assertion and return false, which the stages turn into Stop.
 */
#include "ScanFilters/FilterRow.h"

#include "Utilities/Errors/Assertions.h"

template <typename Row>
bool FilterRow<Row>::Make(const ClrDef& inDef, int32_t inWidth) {
    // The old row goes first, so any failure below leaves the filter without a row rather than
    // with one of the wrong format.
    mRow.reset();
    mCapacity = 0;
    if (inWidth < 0 || inDef.ncomp() > kMaxClrComps) return false;
    try {
        auto theRow = std::make_unique<Row>(inDef, inWidth);
        theRow->init(inDef, inWidth, RowAlloc::Yes);
        if (inWidth > 0 && !theRow->basemem()) return false;
        // Width 0 gives last column -1, an empty cover.
        theRow->setcover(0, inWidth - 1, 0);
        mRow = std::move(theRow);
        mCapacity = inWidth;
        return true;
    } catch (...) {  // the pool throws when it has no memory
        return false;
    }
}

template <typename Row>
bool FilterRow<Row>::TakeCover(const ScanB& inRow) {
    if (!mRow || !CoverFits(inRow, mCapacity)) return false;
    mRow->takecover(&inRow);
    return true;
}

// The template bodies are in this file, so each row type used elsewhere has to be instantiated
// here.
template class FilterRow<ScanAlClr8>;
template class FilterRow<ScanAlClr16>;

bool CoverFits(const ScanB& inRow, int32_t inCapacity) {
    // A cover whose last column lies before its first is empty and passes whatever its column
    // numbers; the width is still checked.
    const bool theFits = inRow.mWidth >= 0 && inRow.mWidth <= inCapacity &&
                         (inRow.mLast < inRow.mFirst || (inRow.mFirst >= 0 && inRow.mLast < inRow.mWidth));
    if (!theFits) ReportAssertion(__FILE_NAME__, __LINE__, "the row's columns lie within the filter's rows");
    return theFits;
}

namespace {

template <typename Row>
bool PlanesPresent(const Row& inRow, const void* inAlpha, int inCount) {
    bool thePresent = inAlpha != nullptr && inCount <= kMaxClrComps && inRow.mDef.ncomp() >= inCount;
    // The count was bounded above, so the index stays below kMaxClrComps; the loop ends at the
    // first null plane.
    for (int c = 0; thePresent && c < inCount; ++c) thePresent = inRow.mPlane[c] != nullptr;
    if (!thePresent) ReportAssertion(__FILE_NAME__, __LINE__, "the row carries the planes the filter reads");
    return thePresent;
}

}  // namespace

bool HasPlanes(const ScanAlClr8& inRow, int inCount) {
    // With no covered columns no sample is read, so such a row may come without planes or alpha.
    return CoveredColumns(inRow) == 0 || PlanesPresent(inRow, inRow.mData, inCount);
}

bool HasPlanes(const ScanAlClr16& inRow, int inCount) {
    return CoveredColumns(inRow) == 0 || PlanesPresent(inRow, inRow.mAlpha2, inCount);
}

// All three arrays get the same value, keeping shape and both alphas equal in each column.
void SetAlpha16(ScanAlClr16& ioRow, int32_t inColumn, uint16_t inAlpha) {
    ioRow.mAlpha2[inColumn] = inAlpha;
    ioRow.mAlpha1[inColumn] = inAlpha;
    ioRow.mShape[inColumn] = inAlpha;
}
