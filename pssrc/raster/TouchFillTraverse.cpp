/*
 * Fills each pixel a figure reaches into by sampling many lines per device row and joining what
 * they cover. Path calls go to the base filler, with curves first cut into chords, and sweep then
 * scans the lines from top to bottom. Their spans do not go straight to the caller's sink: they
 * pass through mRows, which turns them into column runs and holds them until their device row is
 * complete. It then sends sorted, merged runs onwards, so that overlapping lines do not paint a
 * pixel twice.
 */
#include "pssrc/raster/TouchFillTraverse.h"

#include <algorithm>
#include <cmath>

#include "pssrc/geom/Bezier3.h"
#include "pssrc/raster/SpanBatch.h"

TouchFillTraverse::TouchFillTraverse(const DevClipRect* inWindow) : FillTraverse(inWindow) {
    setScale(1, kLinesPerRow);
    // Line r samples y = (r + 0.5) / 256, so a row's first and last lines lie 1/512 inside its
    // edges.
    rowOffset = -0.5;
    // The base filler emits into the collector; setSink therefore changes only what follows the
    // collector and leaves this link alone.
    sink = &mRows;
}

TouchFillTraverse::~TouchFillTraverse() = default;

void TouchFillTraverse::setSink(RenProc* inSink) { mRows.setnext(inSink); }

void TouchFillTraverse::mto(const double* inP, int inClosed) {
    FillTraverse::mto(inP, inClosed);
    // b3to needs the curve's start in user space, so each move and line records it.
    mLast.set(inP);
}

void TouchFillTraverse::lto(const double* inP) {
    FillTraverse::lto(inP);
    mLast.set(inP);
}

namespace {

constexpr int kMaxChordHalvings = 10;  // at most 1024 chords, as other flattening

// The fraction of the tangent inFrom -> inControl at which a quarter of the chord inFrom -> inNext,
// projected on the tangent, ends (0 for no tangent); device space.
double tangentStep(const QPSPnt& inFrom, const QPSPnt& inControl, const QPSPnt& inNext) {
    const double tx = inControl.x - inFrom.x, ty = inControl.y - inFrom.y;
    const double theLength2 = tx * tx + ty * ty;
    // Written as a negated test so that NaN is refused along with a zero-length tangent.
    if (!(theLength2 > 0)) return 0;
    // With a tangent of (3, 0) and a chord of (6, 0) this gives 18 / (4 x 9) = 0.5: a quarter of
    // the chord is 1.5, half the tangent's length.
    return ((inNext.x - inFrom.x) * tx + (inNext.y - inFrom.y) * ty) / (4 * theLength2);
}

QPSPnt pointAt(const Bezier3& inCurve, double inT) {
    QPSPnt theP;
    inCurve.eval(inT, &theP.x);
    return theP;
}

}  // namespace

void TouchFillTraverse::b3to(const double* inC1, const double* inC2, const double* inP) {
    const Bezier3 theUser(mLast, inC1, inC2, inP);
    QPSPnt theDevicePts[4];
    for (const QPSPnt* p : {&theUser.p0, &theUser.p1, &theUser.p2, &theUser.p3}) {
        QPSPnt& d = theDevicePts[p - &theUser.p0];
        matrix.mul(*p, &d);
        // The matrix includes the 256-fold y scale; dividing it out measures the curve in device
        // pixels, as the flatness is.
        d = {d.x / xscale, d.y / yscale};
        // The negated comparison also catches NaN, for which every ordinary comparison is false.
        if (!(std::fabs(d.x) < 1e15 && std::fabs(d.y) < 1e15)) {
            // Beyond any raster: only its end counts.
            lto(inP);
            return;
        }
    }
    const Bezier3 theDevice(theDevicePts[0], theDevicePts[1], theDevicePts[2], theDevicePts[3]);
    // Points along the curve and along its tangents are the same fractions in user and device space.
    const int theSteps = 1 << chordHalvings(theDevicePts, mFlatness, kMaxChordHalvings);
    const double theFirst = tangentStep(theDevice.p0, theDevice.p1, pointAt(theDevice, 1.0 / theSteps));
    const double theLast = tangentStep(theDevice.p3, theDevice.p2, pointAt(theDevice, 1 - 1.0 / theSteps));
    // The extra point near each end adds two lines to the equal steps: four steps produce six
    // calls of lto.
    const QPSPnt theBent(theFirst, theUser.p0, theUser.p1);
    lto(&theBent.x);
    for (int i = 1; i < theSteps; ++i) {
        const QPSPnt thePoint = pointAt(theUser, double(i) / theSteps);
        lto(&thePoint.x);
    }
    const QPSPnt theBentEnd(theLast, theUser.p3, theUser.p2);
    lto(&theBentEnd.x);
    // Ends on the given point itself rather than an evaluated one, so the next segment joins
    // exactly.
    lto(inP);
}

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
    // The sweep may end partway through a device row, whose runs are sent here.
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
        // A span no wider than about two margins vanishes. With a margin of 1/512, a span from
        // 2.999 to 5.001 shrinks to just inside 3 and 5 and paints columns 3 and 4, not 2 or 5.
        if (x0 > x1) continue;
        mRuns.push_back({s.y / kLinesPerRow, spanColumn(x0, 0, width - 1), spanColumn(x1, 0, width - 1)});
    }
}

void TouchFillTraverse::TouchedRows::sendRowsAbove(int inRow) {
    // Runs of unfinished rows move to the back and stay for a later call; only the front part is
    // sorted.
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
        // The + 1 also joins neighbours that do not overlap: columns 2 to 4 and 5 to 7 become one
        // run, 2 to 7. Sorting by x0 makes a single pass enough.
        for (++it; it != theEnd && it->y == theMerged.y && it->x0 <= theMerged.x1 + 1; ++it)
            theMerged.x1 = std::max(theMerged.x1, it->x1);
        send(theMerged);
    }
    if (theBatch.count > 0 && next) next->renderspans(&theBatch);
    // Removing the sent runs keeps the next call from painting them again.
    mRuns.erase(mRuns.begin(), theEnd);
}
