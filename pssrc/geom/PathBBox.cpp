/*
 * Grows, cuts and maps a bounding box whose valid flag tells an empty box from one at the origin.
 * The first point or box added to an empty one replaces the zero corners, which would otherwise
 * pull the origin in. Merging and cutting compare low with low and high with high, so they rely on
 * ordered corners; setPoints and setRect provide that order.
 */
#include "pssrc/geom/PathBBox.h"

#include <algorithm>
#include <cmath>

void PathBBox::set(const QPSPnt& inLo, const QPSPnt& inHi) {
    x0 = inLo.x; y0 = inLo.y; x1 = inHi.x; y1 = inHi.y;
    valid = 1;
}

void PathBBox::setPoints(const QPSPnt& inA, const QPSPnt& inB) {
    x0 = inA.x < inB.x ? inA.x : inB.x;
    x1 = inA.x > inB.x ? inA.x : inB.x;
    y0 = inA.y < inB.y ? inA.y : inB.y;
    y1 = inA.y > inB.y ? inA.y : inB.y;
    valid = 1;
}

void PathBBox::setRect(const RectRecord& inRect) {
    setPoints(QPSPnt(inRect.x0, inRect.y0), QPSPnt(inRect.x1, inRect.y1));
}

void PathBBox::addPoint(const QPSPnt& inP) {
    if (!valid) {
        set(inP, inP);
        return;
    }
    if (inP.x < x0) {
        x0 = inP.x;
    } else if (inP.x > x1) {
        x1 = inP.x;
    }
    if (inP.y < y0) {
        y0 = inP.y;
    } else if (inP.y > y1) {
        y1 = inP.y;
    }
}

void PathBBox::addBox(const QPSPnt& inLo, const QPSPnt& inHi) {
    if (!valid) {
        set(inLo, inHi);
        return;
    }
    x0 = std::min(x0, inLo.x);
    y0 = std::min(y0, inLo.y);
    x1 = std::max(x1, inHi.x);
    y1 = std::max(y1, inHi.y);
}

// Goes through setRect first because addBox does not order the corners it is given.
void PathBBox::addRect(const RectRecord& inRect) {
    PathBBox theBox;
    theBox.setRect(inRect);
    addBox(QPSPnt(theBox.x0, theBox.y0), QPSPnt(theBox.x1, theBox.y1));
}

void PathBBox::intersect(const PathBBox& inOther) {
    if (!inOther.valid) {
        valid = 0;
        return;
    }
    if (!valid) return;
    x0 = std::max(x0, inOther.x0);
    y0 = std::max(y0, inOther.y0);
    x1 = std::min(x1, inOther.x1);
    y1 = std::min(y1, inOther.y1);
    // Boxes that only touch still meet: x ranges 0 to 5 and 5 to 9 leave the valid, zero-width
    // range 5 to 5.
    valid = x0 <= x1 && y0 <= y1 ? 1 : 0;
}

int PathBBox::get(double* outLo, double* outHi) const {
    outLo[0] = x0; outLo[1] = y0; outHi[0] = x1; outHi[1] = y1;
    return valid;
}

// Writes both coordinates through the address of x, which relies on y lying directly after it in
// QPSPnt.
int PathBBox::getPnts(QPSPnt* outLo, QPSPnt* outHi) const { return get(&outLo->x, &outHi->x); }

namespace {

// Truncation toward zero, kept within int for coordinates beyond it (NaN gives 0).
int truncInt(double inV) {
    if (!(inV == inV)) return 0;
    return static_cast<int>(std::clamp(inV, -2147483648.0, 2147483647.0));
}

}  // namespace

int PathBBox::getIntRect(int outRect[4]) const {
    outRect[0] = truncInt(x0);
    // 3.2 goes to 4, 4.5 and then 4; −2.5 goes to −2, −1.5 and then −1.
    outRect[1] = truncInt(std::ceil(x1) + 0.5);
    outRect[2] = truncInt(y0);
    outRect[3] = truncInt(std::ceil(y1) + 0.5);
    return valid;
}

void PathBBox::corners(double outCorners[8]) const {
    const double theCorners[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    std::copy(theCorners, theCorners + 8, outCorners);
}

void PathBBox::transform(const QPSMatrix& inM, int inDistances) {
    double theCorners[8];
    corners(theCorners);
    // The corners are already saved, so clearing lets addPoint start over from the first mapped
    // one.
    clear();
    // Two corners would not do: the unit square turned by 45 degrees maps (0, 0) and (1, 1) to the
    // same x.
    for (int i = 0; i < 8; i += 2) {
        QPSPnt theP;
        if (inDistances) {
            inM.dmul(theCorners + i, &theP.x);
        } else {
            inM.mul(theCorners + i, &theP.x);
        }
        addPoint(theP);
    }
}
