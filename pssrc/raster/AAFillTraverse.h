// The anti-aliased filler: the path filler run on a grid four times finer in x and y, its spans
// collected by an AACoverage that hands one alpha row (0..128) per device row to the next render
// procedure. Rows are flushed as the sweep leaves each group of four sub-rows; the sink is not asked
// for its size. The coverage made by the constructor is owned; one given through setWindow belongs to
// the caller (a device shares one per window).
#pragma once

#include <memory>

#include "pssrc/raster/AACoverage.h"
#include "pssrc/raster/FillTraverse.h"

class AAFillTraverse : public FillTraverse {
public:
    explicit AAFillTraverse(const DevClipRect* inWindow,
                            AACoverage::Sampling inSampling = AACoverage::Sampling::kWeightedCells);
    ~AAFillTraverse() override;

    // inSink receives the alpha rows.
    void setSink(RenProc* inSink) override;
    // A new window and the coverage buffer to use with it (not owned).
    void setWindow(const DevClipRect* inWindow, RenProc* inCoverage) override;
    // An anti-aliased ellipse in device pixels.
    void circ(const QPSMatrix& inM) override;

protected:
    void sweep() override;

private:
    RenProc* mNext = nullptr;
    AACoverage::Sampling mSampling;
    AACoverage* mCoverage;
    std::unique_ptr<AACoverage> mOwnCoverage;
};
