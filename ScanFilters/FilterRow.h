// The output rows the colour, depth and subsampling filters own, and the checks every filter makes on
// a row before it touches its planes.
//
// A filter makes its output row at set-up, with planes the row allocates itself (freed by the row's own
// destructor), and replaces it at the next set-up. A row handed in is used only when the columns it
// covers lie inside it and inside the output row and the planes to be read are present; otherwise the
// filter reports an assertion and stops the chain with 0, so no plane is read or written past its end.
#pragma once

#include "pssrc/pixel/ScanAl.h"

#include <cstdint>
#include <memory>

template <typename Row>
class FilterRow {
public:
    // A new row of the definition and width, covering 0..width - 1 at row 0; false (and no row) when
    // the width is negative or the memory cannot be had.
    bool Make(const ClrDef& inDef, int32_t inWidth);
    void Clear() { mRow.reset(); }

    Row* get() const { return mRow.get(); }
    explicit operator bool() const { return mRow != nullptr; }
    Row* operator->() const { return mRow.get(); }
    int32_t Capacity() const { return mRow ? mCapacity : 0; }  // the width it was made for

    // Takes the input row's y, first, last and width, after checking that its columns fit in both rows.
    // The columns to convert are then first..last (none when last < first).
    bool TakeCover(const ScanB& inRow);

private:
    std::unique_ptr<Row> mRow;
    int32_t mCapacity = 0;
};

// The input row covers columns inside its own width and the capacity (reported as an assertion when
// not); an empty cover always fits.
bool CoverFits(const ScanB& inRow, int32_t inCapacity);
// The columns first..last of a fitting row (0 when it covers none).
inline int32_t CoveredColumns(const ScanB& inRow) { return inRow.mLast >= inRow.mFirst ? inRow.mLast - inRow.mFirst + 1 : 0; }

// The row's definition has at least inCount components and its alpha plane and first inCount component
// planes are present (an assertion when not). A row that covers no column needs none.
bool HasPlanes(const ScanAlClr8& inRow, int inCount);
bool HasPlanes(const ScanAlClr16& inRow, int inCount);

// Writes the 16-bit alpha into all three alpha planes of a row made by a filter, so that a stage after
// it finds the coverage whichever plane it reads.
void SetAlpha16(ScanAlClr16& ioRow, int32_t inColumn, uint16_t inAlpha);

// The depth filters' loop: out[c][x] = inSample(in[c][x]) for the output row's components, then
// inAlpha(out, in, x), over the columns the input row covers (after TakeCover).
template <typename In, typename Out, typename Sample, typename Alpha>
void ConvertCovered(const In& inRow, Out& ioOut, Sample inSample, Alpha inAlpha) {
    const int32_t theFirst = inRow.mFirst, theEnd = theFirst + CoveredColumns(inRow);
    for (int c = 0; c < ioOut.mDef.ncomp(); ++c)
        for (int32_t x = theFirst; x < theEnd; ++x) ioOut.mPlane[c][x] = inSample(inRow.mPlane[c][x]);
    for (int32_t x = theFirst; x < theEnd; ++x) inAlpha(ioOut, inRow, x);
}

extern template class FilterRow<ScanAlClr8>;
extern template class FilterRow<ScanAlClr16>;
