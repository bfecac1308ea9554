// The filler that paints every device pixel its figure touches: a row takes the figure's extent
// over the whole height of the row rather than along one sample line (the rule pattern cells are
// painted by). It samples sixteen lines per row, on the row's top and bottom edges and between
// them, and paints the columns the spans of any of them reach, each pixel once. Only the sampled
// lines count, so a corner lying between two of them may miss a pixel it reaches into by less than
// a sixteenth of its slope. Spans go to the sink in device rows; the sink is not asked for its size
// before the sweep.
#pragma once

#include <vector>

#include "pssrc/raster/FillTraverse.h"
#include "pssrc/raster/RenProc.h"

class TouchFillTraverse : public FillTraverse {
public:
    explicit TouchFillTraverse(const DevClipRect* inWindow);
    ~TouchFillTraverse() override;

    void setSink(RenProc* inSink) override;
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
};
