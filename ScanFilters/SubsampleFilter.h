// A stage that reduces a picture by a whole factor n while it is decoded: each block of n x n input
// pixels becomes one output pixel, averaged with Gaussian-like weights (KernelMatrix) that are further
// weighted by each pixel's alpha, so transparent pixels do not colour the result. A block with no
// coverage at all comes out white and transparent; a block cut by the picture's right or bottom edge
// sums the weights of the pixels it has, so its alpha comes out lower.
//
// Rows arrive pushed (PutRowClr8, in order, each block's rows before the next block's) or are pulled
// by the stage after it (FillRowClr8, which pulls the n input rows of an output row from the source
// stage, SetSource). Begin announces the reduced size downstream. Owned by the drawer that builds its
// chain; its linked stages are borrowed. One thread.
#pragma once

#include "Utilities/Rows/ScanFilter.h"
#include "pssrc/pixel/ScanAl.h"

#include <cstdint>
#include <memory>
#include <vector>

class KernelMatrix;

class SubsampleFilter : public ScanFilter {
public:
    explicit SubsampleFilter(ScanFilter* inDownstream = nullptr);
    ~SubsampleFilter() override;

    // Frees what an earlier Init made, then makes the kernel, the accumulators (one per component of the
    // definition, output-width entries each) and the row. False, with nothing made, for a factor outside
    // 1..16, a negative size, an output narrower than the input divided by the factor, or when memory
    // cannot be had; rows then stop the chain.
    bool Init(const ClrDef& inDef, int32_t inInputWidth, int32_t inInputHeight, int32_t inOutputWidth,
              int32_t inOutputHeight, int32_t inFactor);

    // Announces the output width and the output rows of the input rows inFirstRow..inLastRow downstream.
    RowFlow Begin(int inWidth, int inFirstRow, int inLastRow) override;
    // Adds input row y to its block; when the block is complete (or y is the last input row) sends
    // output row y / n on. Continue while a block is incomplete, else the downstream stage's answer. A
    // negative y is ignored (Continue). Columns beyond the input width are ignored.
    RowFlow PutRowClr8(ScanAlClr8* inRow) override;
    // Fills output row R of the caller's row (its y is R; it must hold the output width and three
    // components): pulls input rows n x R .. from the source stage. Stop past the last output row or when a
    // pull fails.
    RowFlow FillRowClr8(ScanAlClr8& ioRow) override;

private:
    struct Entry {
        int64_t mSum = 0;
        int64_t mWeight = 0;
    };

    void Free();
    // Adds columns first..last of a row at place inPlace of its block to the accumulators.
    void Accumulate(const ScanAlClr8& inRow, int32_t inPlace, int inComponents);
    // Writes the averaged block row into ioRow's columns 0..output width - 1 and clears the accumulators.
    void Emit(ScanAlClr8& ioRow, int inComponents);

    ClrDef mDef;
    int32_t mInputWidth = 0, mInputHeight = 0, mOutputWidth = 0, mOutputHeight = 0, mFactor = 0;
    std::unique_ptr<KernelMatrix> mKernel;
    std::vector<std::vector<Entry>> mAccumulators;  // by component, by output column
    std::vector<uint8_t> mBlock;                    // the row's alpha and component planes
    ScanAlClr8 mRow;
};
