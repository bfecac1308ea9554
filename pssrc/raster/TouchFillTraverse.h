// The filler that paints every device pixel its figure reaches into (the rule pattern cells are
// painted by): a row takes the figure's extent over the row's whole height rather than along one
// sample line. It samples 256 lines per row, the first and last a 512th of a pixel inside the row's
// edges, and paints each column that a span of any line reaches into by more than a 512th, each
// pixel once; a figure that only touches a pixel's edge leaves it. A corner lying between two lines
// may miss a pixel it reaches into by less than its slope over 256. Curves are filled as chords:
// 2^k equal steps of the curve's parameter, k the least for which the steps lie within the flatness
// (half of it for a curve under 16 pixels each way), the first and last chords bent through a point
// on the end's tangent, so that a pattern cell's curves paint the pixels Ghostscript's cells do.
// Spans go to the sink in device rows, asked for its size when the sweep starts.
#pragma once

#include <vector>

#include "pssrc/raster/FillTraverse.h"
#include "pssrc/raster/RenProc.h"

class TouchFillTraverse : public FillTraverse {
public:
    explicit TouchFillTraverse(const DevClipRect* inWindow);
    ~TouchFillTraverse() override;

    void setSink(RenProc* inSink) override;
    // The flatness (device pixels) curves are cut into chords within.
    void setFlatness(double inFlatness) { mFlatness = inFlatness; }
    void mto(const double* inP, int inClosed) override;
    void lto(const double* inP) override;
    void b3to(const double* inC1, const double* inC2, const double* inP) override;
    // An ellipse is filled as its outline, through the sweep.
    void circ(const QPSMatrix& inM) override;

protected:
    void sweep() override;

private:
    static constexpr int kLinesPerRow = 256;
    // Lines lie this far inside their row's edges and spans count this much short at each end.
    static constexpr double kMargin = 0.5 / kLinesPerRow;

    // Takes the spans of the sample lines and hands each device row's columns to the next render
    // procedure, merged, once every line of the row has been seen.
    class TouchedRows : public RenProc {
    public:
        void renderspans(const SpanBatch* inBatch) override;
        // The device rows above inRow are complete: sends them.
        void sendRowsAbove(int inRow);
        int width = 0, height = 0;

    private:
        struct Run {
            int y, x0, x1;
        };
        std::vector<Run> mRuns;
    };
    TouchedRows mRows;
    double mFlatness = 1;
    QPSPnt mLast{0.0, 0.0};  // the current point, user space
};
