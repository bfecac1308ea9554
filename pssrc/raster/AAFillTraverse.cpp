/*
 * Fills paths and ellipses with soft edges by scanning on a grid of quarter pixels and reducing
 * every four sub-rows to one alpha row. The inherited scan writes to sink, which is kept pointing
 * at the current coverage, while the receiver given to setSink is linked behind that coverage.
 * Ellipses without a clip skip the path scan and put their spans into the coverage directly.
 */
#include "pssrc/raster/AAFillTraverse.h"

#include <algorithm>
#include <cmath>

#include "pssrc/raster/LineGeom.h"

AAFillTraverse::AAFillTraverse(const DevClipRect* inWindow, AACoverage::Sampling inSampling)
    : FillTraverse(inWindow), mSampling(inSampling), mOwnCoverage(std::make_unique<AACoverage>(inWindow->width)) {
    mCoverage = mOwnCoverage.get();
    setScale(4, 4);
    if (inSampling == AACoverage::Sampling::kSampleCentres) rowOffset = -0.5;
    sink = mCoverage;
}

AAFillTraverse::~AAFillTraverse() = default;

void AAFillTraverse::setSink(RenProc* inSink) {
    mNext = inSink;
    mCoverage->setnext(inSink);
}

// The cast is unchecked, so inCoverage must really be an AACoverage. The remembered receiver is
// linked to it again, since a shared buffer may still point at another one.
void AAFillTraverse::setWindow(const DevClipRect* inWindow, RenProc* inCoverage) {
    window = inWindow;
    mCoverage = static_cast<AACoverage*>(inCoverage);
    sink = mCoverage;
    if (mNext) mCoverage->setnext(mNext);
}

void AAFillTraverse::sweep() {
    sortPending();
    // Sampling centres, flat edges are not sampled: a figure wholly beside the window (a glyph off the
    // page) paints nothing.
    if (mSampling == AACoverage::Sampling::kSampleCentres && mPieces.empty() && pendingBesideWindow()) return;
    const AASamplingScope theScope(*mCoverage, mSampling);
    mCoverage->reset();
    const int theFirst = std::max(rowmin, 0);
    const int theLast = std::min(rowmax, 4 * window->height - 1);
    // Sub-rows 5 to 9, for example, send device row 1 after sub-row 7 and row 2 after the loop.
    // Batched spans have to reach the coverage before each reduction, or they would count towards
    // the next row.
    for (int theSub = theFirst; theSub <= theLast; ++theSub) {
        scanRow(theSub);
        if ((theSub & 3) == 3) {
            flushBatch();
            mCoverage->flush(theSub / 4);
        }
    }
    flushBatch();
    if (theLast >= theFirst) mCoverage->flush(theLast / 4);
}

void AAFillTraverse::circ(const QPSMatrix& inM) {
    if (clip()) {
        FillTraverse::circ(inM);
        return;
    }
    LineGeom theGeom;
    const double theOffset[2] = {tx, ty};
    if (!theGeom.set(inM, theOffset)) return;
    double theY[2], theX[2];
    theGeom.yRange(theY);
    theGeom.xRange(theX);
    const DevClipRect& w = *window;
    if (theY[1] <= w.y0 || theY[0] >= w.y1 || theX[1] <= w.x0 || theX[0] >= w.x1) return;
    theY[0] = std::max(theY[0], w.y0);
    theY[1] = std::min(theY[1], w.y1);
    if (theX[0] < w.x0) state |= kClipLeft;
    if (theX[1] > w.x1) state |= kClipRight;
    if (!(theY[0] <= theY[1])) return;
    const int theFirst = static_cast<int>(theY[0]), theLast = static_cast<int>(theY[1]);
    mCoverage->setrange(theFirst, theLast);
    for (int r = theFirst; r <= theLast; ++r) {
        mCoverage->reset();
        for (int j = 0; j < 4; ++j) {
            double theSpan[2];
            if (!theGeom.intersect(r + j / 4.0, theSpan) || theSpan[1] < w.x0 || theSpan[0] > w.x1) continue;
            if (!(theSpan[0] <= theSpan[1])) continue;
            // Truncation picks the sub-column: an edge at x = 2.6 gives 10, the third quarter of
            // pixel 2.
            mCoverage->addSpan(static_cast<int>(4 * std::max(theSpan[0], w.x0)),
                               static_cast<int>(4 * std::min(theSpan[1], w.x1)), j);
        }
        mCoverage->flush(r);
    }
    if (sink) sink->reserved2();
}
