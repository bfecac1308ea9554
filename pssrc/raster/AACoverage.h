// The coverage accumulator of anti-aliased filling: collects the sub-pixel spans of four sub-rows
// (4 × 4 supersampling) as bit masks and reduces each device pixel to an alpha 0..128 with fixed
// weights (1, 2, 2, 1 per sub-column and sub-row), handing one ScanAl8 row per device row to the next
// render procedure. Sub-pixel column x is bit x mod 32 of word x / 32, so one word holds 8 pixels.
#pragma once

#include <cstdint>

#include "pssrc/raster/RenProc.h"

class AACoverage : public RenProc {
public:
    enum class Sampling {
        kWeightedCells,  // sub-pixels a span touches, weighted 1, 2, 2, 1
        kSampleCentres,  // sub-pixels whose centre a span covers, equal weights
    };

    // inWidth device pixels, rounded up to a multiple of 8.
    explicit AACoverage(int inWidth);
    ~AACoverage() override;

    // Each span sets its sub-pixels in the mask of sub-row y mod 4. Sampling centres, an edge that
    // crosses no sample row (a flat-edge span) covers no centre and is skipped.
    void renderspans(const SpanBatch* inBatch) override;
    // Marks the whole first..last of sub-row y mod 4.
    void renderbwal(const ScanAlBW* inRow) override;
    // Reduces the masks to alpha and sends them as row inY; nothing when nothing was touched.
    virtual void flush(int inY);
    // Empties the masks (allocating them on first use).
    void reset();
    // Sets sub-pixels inX0..inX1 of sub-row inSubRow mod 4, clamped to the row.
    void addSpan(int inX0, int inX1, int inSubRow);

    int width() const { return mWidth; }
    Sampling sampling() const { return mSampling; }
    // The converter that fills through this coverage chooses before its sweep.
    void setSampling(Sampling inSampling) { mSampling = inSampling; }

    // The coverage of one sub-row nibble (bit 0 the leftmost sub-column), for outer and inner sub-rows.
    static const uint16_t kOuterRow[16];
    static const uint16_t kInnerRow[16];
    // The alpha of a pixel with 0..16 of its sampled centres covered.
    static const uint8_t kCountLevels[17];

private:
    int mWidth;     // device pixels, a multiple of 8
    int mSubWidth;  // 4 × width
    int mWords;     // 32-bit words per sub-row
    uint32_t* mMasks = nullptr;  // four sub-rows, then the line
    uint8_t* mLine = nullptr;
    int mTouchedMin, mTouchedMax;  // device columns
    Sampling mSampling = Sampling::kWeightedCells;
};

// A coverage a device shares, set to one sampling for one paint and given back its own however the
// paint ends.
class AASamplingScope {
public:
    AASamplingScope(AACoverage& ioCoverage, AACoverage::Sampling inSampling)
        : mCoverage(ioCoverage), mSaved(ioCoverage.sampling()) {
        ioCoverage.setSampling(inSampling);
    }
    ~AASamplingScope() { mCoverage.setSampling(mSaved); }
    AASamplingScope(const AASamplingScope&) = delete;
    AASamplingScope& operator=(const AASamplingScope&) = delete;

private:
    AACoverage& mCoverage;
    AACoverage::Sampling mSaved;
};
