#include "pssrc/raster/TouchFillTraverse.h"

#include <algorithm>

#include "pssrc/raster/SpanBatch.h"

TouchFillTraverse::TouchFillTraverse(const DevClipRect* inWindow) : FillTraverse(inWindow) {
    setScale(1, kLinesPerRow);
    rowOffset = -0.5;
    sink = &mRows;
}

TouchFillTraverse::~TouchFillTraverse() = default;

void TouchFillTraverse::setSink(RenProc* inSink) { mRows.setnext(inSink); }

void TouchFillTraverse::circ(const QPSMatrix& inM) {
    start(0);
    QPSPolyTraverse::circ(inM);
    finish();
}

void TouchFillTraverse::sweep() {
    sortPending();
    RenProc* theNext = mRows.getnext();
    if (!theNext) return;
    BufferInfo theInfo;
    theNext->getInfo(&theInfo);
    mRows.width = theInfo.width;
    mRows.height = theInfo.height;
    const int theFirst = std::max(rowmin, 0), theLast = std::min(rowmax, kLinesPerRow * theInfo.height - 1);
    if (theFirst > theLast) return;
    theNext->setrange(theFirst / kLinesPerRow, theLast / kLinesPerRow);
    for (int theLine = theFirst; theLine <= theLast; ++theLine) {
        scanRow(theLine);
        if (theLine % kLinesPerRow == kLinesPerRow - 1) {
            flushBatch();
            mRows.sendRowsAbove(theLine / kLinesPerRow + 1);
        }
    }
    flushBatch();
    mRows.sendRowsAbove(theInfo.height);
}

void TouchFillTraverse::TouchedRows::renderspans(const SpanBatch* inBatch) {
    if (width <= 0) return;
    for (int k = 0; k < inBatch->count; ++k) {
        const Span& s = inBatch->spans[k];
        // An edge between two lines adds nothing the lines do not hold but for slivers thinner
        // than the margin.
        if (s.kind == kSpanFlatEdge) continue;
        // The columns the span reaches into by more than the margin.
        const double x0 = s.x0 + kMargin, x1 = s.x1 - kMargin;
        if (x0 > x1) continue;
        mRuns.push_back({s.y / kLinesPerRow, spanColumn(x0, 0, width - 1), spanColumn(x1, 0, width - 1)});
    }
}

void TouchFillTraverse::TouchedRows::sendRowsAbove(int inRow) {
    const auto theEnd = std::partition(mRuns.begin(), mRuns.end(), [inRow](const Run& r) { return r.y < inRow; });
    std::sort(mRuns.begin(), theEnd, [](const Run& a, const Run& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; });
    SpanBatch theBatch;
    const auto send = [&](const Run& inRun) {
        theBatch.spans[theBatch.count++] = {inRun.y, kSpanBetweenCrossings, double(inRun.x0), double(inRun.x1)};
        if (theBatch.count == SpanBatch::kCapacity) {
            if (next) next->renderspans(&theBatch);
            theBatch.count = 0;
        }
    };
    for (auto it = mRuns.begin(); it != theEnd;) {
        Run theMerged = *it;
        for (++it; it != theEnd && it->y == theMerged.y && it->x0 <= theMerged.x1 + 1; ++it)
            theMerged.x1 = std::max(theMerged.x1, it->x1);
        send(theMerged);
    }
    if (theBatch.count > 0 && next) next->renderspans(&theBatch);
    mRuns.erase(mRuns.begin(), theEnd);
}
