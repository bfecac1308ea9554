/*
 * Turns each path segment directly into spans, without building an outline. lto maps a segment to
 * device space, orders it downwards, cuts it to the window's rows and splits it by pixel row; span
 * trims the pieces at the sides and collects them, and flush passes full batches to the sink.
 * finish must end the walk, since it draws the last closing line and sends the remaining spans.
 */
#include "pssrc/raster/StrokeScan.h"

#include <algorithm>
#include <cmath>

#include "pssrc/raster/RenProc.h"

void StrokeScan::mto(const double* inP, int inClosed) {
    // The closed flag belongs to the subpath being started, so its closing line is drawn when the
    // next one begins or at finish.
    if (mCloseAtEnd) lto(mStart);
    cur.set(inP);
    mStart.set(inP);
    mCloseAtEnd = inClosed != 0;
}

void StrokeScan::finish() {
    if (mCloseAtEnd) {
        lto(mStart);
        mCloseAtEnd = false;
    }
    flush();
}

void StrokeScan::span(int inY, double inX0, double inX1) {
    double b[4];
    deviceBounds(b);
    if (inX0 > inX1) std::swap(inX0, inX1);
    // The sides are cut only when lto found that the segment can cross them.
    if (state & (kClipLeft | kClipRight)) {
        if (inX1 < b[0] || inX0 > b[1]) return;
        inX0 = std::max(inX0, b[0]);
        inX1 = std::min(inX1, b[1]);
    }
    mBatch.spans[mBatch.count++] = {inY, kSpanBetweenCrossings, inX0, inX1};
    if (mBatch.count == SpanBatch::kCapacity) flush();
}

void StrokeScan::flush() {
    if (mBatch.count > 0 && sink) sink->renderspans(&mBatch);
    mBatch.count = 0;
}

void StrokeScan::lto(const double* inP) {
    QPSPnt a, p;
    matrix.mul(cur, &a);
    matrix.mul(QPSPnt(inP), &p);
    // The current point moves before any rejection below, so the next segment starts correctly
    // even if this one is not drawn.
    cur.set(inP);
    double b[4];
    deviceBounds(b);
    if (!(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(p.x) && std::isfinite(p.y))) return;
    if (a.y > p.y) std::swap(a, p);
    // Cut to the window's rows.
    if (p.y < b[2] || a.y > b[3]) return;
    // Change of x per row; a level segment gets 0, which avoids dividing by zero.
    const double theSlope = p.y > a.y ? (p.x - a.x) / (p.y - a.y) : 0;
    if (a.y < b[2]) {
        a.x += (b[2] - a.y) * theSlope;
        a.y = b[2];
    }
    if (p.y > b[3]) {
        p.x -= (p.y - b[3]) * theSlope;
        p.y = b[3];
    }
    const double w = width / 2;
    if (std::min(a.x, p.x) - w > b[1] || std::max(a.x, p.x) + w < b[0]) return;
    state &= static_cast<uint8_t>(~(kClipLeft | kClipRight));
    if (std::min(a.x, p.x) - w < b[0]) state |= kClipLeft;
    if (std::max(a.x, p.x) + w > b[1]) state |= kClipRight;
    if (a.x == p.x || a.y == p.y) {
        // A rectangle of the line width, cut to the window.
        const bool theVertical = a.x == p.x;
        // A level line at y = 10 with width 3 covers 8.5 to 11.5 and so paints rows 8 to 11; an
        // upright one is widened in x instead.
        const double y0 = std::max(theVertical ? a.y : a.y - w, b[2]), y1 = std::min(theVertical ? p.y : p.y + w, b[3]);
        const double x0 = theVertical ? a.x - w : std::min(a.x, p.x), x1 = theVertical ? a.x + w : std::max(a.x, p.x);
        if (y1 < y0) return;
        for (int r = static_cast<int>(y0); r <= static_cast<int>(y1); ++r) span(r, x0, x1);
        return;
    }
    // One run per row; each piece on the row of its top.
    if (std::ceil(a.y) > std::floor(p.y)) {
        // No whole y lies between the ends, as with 3.2 to 3.8, so the segment stays in row 3.
        span(static_cast<int>(a.y), a.x, p.x);
        return;
    }
    // From 3.25 to 6.5, x is first carried to y = 4 for the part in row 3; rows 4 and 5 each take
    // a full slope step, and row 6 gets the rest.
    double x = a.x + (std::ceil(a.y) - a.y) * theSlope;
    if (std::ceil(a.y) > a.y) span(static_cast<int>(a.y), a.x, x);
    const int theLast = static_cast<int>(std::floor(p.y));
    for (int r = static_cast<int>(std::ceil(a.y)); r < theLast; ++r) {
        span(r, x, x + theSlope);
        x += theSlope;
    }
    if (p.y > theLast) span(theLast, x, p.x);
}
