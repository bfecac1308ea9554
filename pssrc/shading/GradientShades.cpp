/*
 * Colours each covered pixel of a row by mapping its centre from device space back to the shading
 * and evaluating the function there. Calls build on one another: build reads the dictionary,
 * setmatrix derives both maps and the edge tolerance from what build stored, and shadeRow relies
 * on those results. Axial and radial shadings differ only in how a point becomes s; both then hand
 * s to shadeAt, which decides between an end colour, a function value and no paint.
 */
#include "pssrc/shading/GradientShades.h"

#include <algorithm>
#include <cmath>

#include "pssrc/pixel/ScanAlD.h"

namespace {

// The bounding box of the four corners of a shading-space rectangle mapped to the device; 0 when it
// holds no finite point.
int mappedBox(const QPSMatrix& inM, const double inRect[4], int outBox[4]) {
    // Starting inverted means a NaN coordinate, which loses every comparison in min and max,
    // leaves the bounds alone. If all four are NaN the box stays inverted and the test below
    // returns 0.
    double theX[2] = {INFINITY, -INFINITY}, theY[2] = {INFINITY, -INFINITY};
    for (int i = 0; i < 4; ++i) {
        // Bit 0 of i picks the x and bit 1 the y, from a rectangle ordered x0 y0 x1 y1: i = 1
        // gives (x1, y0).
        const double p[2] = {inRect[i & 1 ? 2 : 0], inRect[i & 2 ? 3 : 1]};
        double q[2];
        inM.mul(p, q);
        theX[0] = std::min(theX[0], q[0]);
        theX[1] = std::max(theX[1], q[0]);
        theY[0] = std::min(theY[0], q[1]);
        theY[1] = std::max(theY[1], q[1]);
    }
    constexpr double kLimit = 1e9;
    if (!(theX[0] <= theX[1]) || !(theY[0] <= theY[1])) return 0;
    // Clamped before the cast, because converting a double outside int's range is undefined. The
    // box is ordered x low, x high, y low, y high: x from 2.3 to 7.9 gives 2 and 7.
    outBox[0] = int(std::floor(std::clamp(theX[0], -kLimit, kLimit)));
    outBox[1] = int(std::floor(std::clamp(theX[1], -kLimit, kLimit)));
    outBox[2] = int(std::floor(std::clamp(theY[0], -kLimit, kLimit)));
    outBox[3] = int(std::floor(std::clamp(theY[1], -kLimit, kLimit)));
    return 1;
}

// The share of half a pixel by which a pixel centre may miss a gradient's end line or circle and still
// be painted: end circles are filled as flattened curves, whose edge pixels a strict centre test drops.
constexpr double kEdgeReach = 0.2;

// The whole plane, for the device to cut to its raster.
int wholePlane(int outBox[4]) {
    outBox[0] = outBox[2] = -1000000000;
    outBox[1] = outBox[3] = 1000000000;
    return 1;
}

}  // namespace

// --- type 1 ---------------------------------------------------------------------------------------

PSError FunctionShade::build(PSContext& ioContext, const PSObject& inDict, const DevGState& inGState) {
    PSObject theValue;
    if (inDict.dictGetByName(ioContext, "Function", theValue) != PSError::noerror) return PSError::typecheck;
    MV_TRY(readCommon(ioContext, inDict, inGState, 2));
    if (inDict.dictGetByName(ioContext, "Domain", theValue) == PSError::noerror &&
        shadingNumbers(theValue, mDomain, 4) != 4)
        return PSError::typecheck;
    if (inDict.dictGetByName(ioContext, "Matrix", theValue) == PSError::noerror) {
        double theSix[6];
        // A negative count is a typecheck, any other count than six a rangecheck.
        const int n = shadingNumbers(theValue, theSix, 6);
        if (n < 0) return PSError::typecheck;
        if (n != 6) return PSError::rangecheck;
        mMatrix.set(theSix);
    }
    return PSError::noerror;
}

void FunctionShade::setmatrix(const QPSMatrix& inToDevice) {
    setDeviceToShading(inToDevice);
    // Domain points go through mMatrix first and then to the device, so mToDevice here starts in
    // the domain, not in shading space. The inverse must be taken after this line.
    mToDevice.concat(mMatrix, inToDevice);
    mToDomain.invert(mToDevice);
}

int FunctionShade::extents(int outBox[4]) {
    // Domain is stored as x0 x1 y0 y1, so the middle pair is swapped into the corner order
    // mappedBox expects.
    const double theRect[4] = {mDomain[0], mDomain[2], mDomain[1], mDomain[3]};
    return mappedBox(mToDevice, theRect, outBox);
}

void FunctionShade::shadeRow(int inY, int inX0, int inX1) {
    // Domain may be given high end first; std::clamp below needs lo no greater than hi.
    const double lo[2] = {std::min(mDomain[0], mDomain[1]), std::min(mDomain[2], mDomain[3])};
    const double hi[2] = {std::max(mDomain[0], mDomain[1]), std::max(mDomain[2], mDomain[3])};
    double r[2];
    pixelReach(mToDomain, r);
    for (int x = inX0; x <= inX1; ++x) {
        if (!covered(x)) continue;
        const double theDevice[2] = {x + 0.5, inY + 0.5};
        double p[2];
        mToDomain.mul(theDevice, p);
        // A centre just outside the domain is still painted, with the colour of the nearest domain
        // point. With a domain of 0 to 1 and a reach of 0.01, 1.005 is evaluated at 1 and 1.02 is
        // skipped.
        if (p[0] < lo[0] - r[0] || p[0] > hi[0] + r[0] || p[1] < lo[1] - r[1] || p[1] > hi[1] + r[1]) continue;
        p[0] = std::clamp(p[0], lo[0], hi[0]);
        p[1] = std::clamp(p[1], lo[1], hi[1]);
        setColour(x, p);
    }
}

// --- types 2 and 3 --------------------------------------------------------------------------------

PSError GradientShade::readGradient(PSContext& ioContext, const PSObject& inDict, int inCoords) {
    PSObject theValue;
    if (inDict.dictGetByName(ioContext, "Coords", theValue) != PSError::noerror) return PSError::undefined;
    if (shadingNumbers(theValue, mCoords, inCoords) != inCoords) return PSError::typecheck;
    if (inDict.dictGetByName(ioContext, "Domain", theValue) == PSError::noerror &&
        shadingNumbers(theValue, mT, 2) != 2)
        return PSError::typecheck;
    if (inDict.dictGetByName(ioContext, "Extend", theValue) == PSError::noerror) {
        if (theValue.type() != OT_ARRAY && theValue.type() != OT_PACKEDARRAY) return PSError::typecheck;
        if (theValue.mLen != 2) return PSError::typecheck;
        for (int i = 0; i < 2; ++i) {
            PSObject theFlag;
            if (theValue.get(i, theFlag) != PSError::noerror) return PSError::typecheck;
            if (theFlag.isBool()) mExtend[i] = theFlag.mValue.i != 0;
            else if (theFlag.isNumber()) mExtend[i] = std::trunc(theFlag.numberValue()) != 0;
            else return PSError::typecheck;
        }
    }
    return PSError::noerror;
}

void GradientShade::setmatrix(const QPSMatrix& inToDevice) {
    setDeviceToShading(inToDevice);
    mToDevice = inToDevice;
    mToShading.invert(inToDevice);
    // Has to come last, since reachOfS reads mToShading, along with the coordinates or axis that
    // build stored.
    mReachS = reachOfS();
}

int GradientShade::extents(int outBox[4]) {
    // Without a BBox no bound is taken from Coords, even when neither end extends; shadeAt leaves
    // the outside pixels unpainted.
    if (mHasBBox) return mappedBox(mToDevice, mBBox, outBox);
    return wholePlane(outBox);
}

void GradientShade::shadeAt(int inX, double inS) {
    // A pixel the end line or circle all but reaches is painted with the end's colour.
    if (inS < 0 && inS >= -mReachS) inS = 0;
    if (inS > 1 && inS <= 1 + mReachS) inS = 1;
    // Tested after the snap: with a reach of 0.01, s = -0.005 has become 0 and is painted even
    // without Extend, while -0.02 needs mExtend[0]. The end's colour is evaluated on first use and
    // then copied.
    if (inS < 0 || inS > 1) {
        const int theEnd = inS < 0 ? 0 : 1;
        if (!mExtend[theEnd]) return;
        if (!mEndsReady[theEnd]) {
            const double t = mT[theEnd];
            evalColour(&t, mEnds[theEnd]);
            mEndsReady[theEnd] = true;
        }
        copyColour(inX, mEnds[theEnd]);
        return;
    }
    const double t = parameterOf(inS);
    setColour(inX, &t);
}

PSError AxialShade::build(PSContext& ioContext, const PSObject& inDict, const DevGState& inGState) {
    MV_TRY(readGradient(ioContext, inDict, 4));
    MV_TRY(readCommon(ioContext, inDict, inGState, 1));
    if (!hasFunction()) return PSError::typecheck;  // a point's one value means nothing without it
    const double dx = mCoords[2] - mCoords[0], dy = mCoords[3] - mCoords[1];
    const double theLength2 = dx * dx + dy * dy;
    // Dividing by the squared length makes a plain dot product give s: for Coords 0 0 10 0 mAxis
    // is (0.1, 0), and x = 5 gives 0.5. A zero or overflowing length leaves mAxis at 0 instead of
    // dividing.
    if (theLength2 > 0 && std::isfinite(theLength2)) {
        mAxis[0] = dx / theLength2;
        mAxis[1] = dy / theLength2;
    }
    return PSError::noerror;
}

double AxialShade::reachOfS() const {
    double r[2];
    pixelReach(mToShading, r);
    // Absolute values add the worst case of both directions: r of (0.5, 0.5) with an axis of (0.1,
    // 0) gives 0.2 x 0.05 = 0.01.
    return kEdgeReach * (std::fabs(mAxis[0]) * r[0] + std::fabs(mAxis[1]) * r[1]);
}

double AxialShade::axisPosition(double inX, double inY) const {
    return (inX - mCoords[0]) * mAxis[0] + (inY - mCoords[1]) * mAxis[1];
}

void AxialShade::shadeRow(int inY, int inX0, int inX1) {
    const double theStart[2] = {inX0 + 0.5, inY + 0.5};
    double p[2];
    mToShading.mul(theStart, p);
    const double s0 = axisPosition(p[0], p[1]);
    // One pixel to the right moves the shading-space point by the matrix's first row.
    const double theStep = mToShading.a * mAxis[0] + mToShading.b * mAxis[1];
    for (int x = inX0; x <= inX1; ++x) {
        // s is linear along a row, so each value is computed from s0 rather than summed, which
        // keeps rounding from building up and lets uncovered pixels be skipped.
        if (covered(x)) shadeAt(x, s0 + (x - inX0) * theStep);
    }
}

PSError RadialShade::build(PSContext& ioContext, const PSObject& inDict, const DevGState& inGState) {
    MV_TRY(readGradient(ioContext, inDict, 6));
    if (mCoords[2] < 0 || mCoords[5] < 0) return PSError::rangecheck;
    MV_TRY(readCommon(ioContext, inDict, inGState, 1));
    return hasFunction() ? PSError::noerror : PSError::typecheck;
}

double RadialShade::reachOfS() const {
    // s moves the circle's edge by |dc| + |dr| per unit at most: half a pixel's reach in s.
    double r[2];
    pixelReach(mToShading, r);
    const double theSpeed = std::hypot(mCoords[3] - mCoords[0], mCoords[4] - mCoords[1]) + std::fabs(mCoords[5] - mCoords[2]);
    // Identical circles have no speed; 0 avoids the division.
    return theSpeed > 0 ? kEdgeReach * std::hypot(r[0], r[1]) / theSpeed : 0;
}

bool RadialShade::solve(double inX, double inY, double& outS) const {
    const double dcx = mCoords[3] - mCoords[0], dcy = mCoords[4] - mCoords[1], dr = mCoords[5] - mCoords[2];
    const double r0 = mCoords[2];
    const double px = inX - mCoords[0], py = inY - mCoords[1];
    // |p - s dc| = r0 + s dr, squared: a s^2 - 2 b s + c = 0.
    const double a = dcx * dcx + dcy * dcy - dr * dr;
    // b is half the usual linear coefficient, hence the discriminant b b - a c and the roots (b ±
    // q) / a below.
    const double b = px * dcx + py * dcy + r0 * dr;
    const double c = px * px + py * py - r0 * r0;
    const auto allowed = [&](double s) {
        // Squaring also admits circles of negative radius, so those are dropped here. The
        // tolerance on the next line is the one shadeAt snaps with; a smaller one here would lose
        // edge pixels before they reach it.
        if (!std::isfinite(s) || r0 + s * dr < 0) return false;
        return (s >= -mReachS || mExtend[0]) && (s <= 1 + mReachS || mExtend[1]);
    };
    double theRoots[2];
    int n = 0;
    // When the centres lie as far apart as the radii differ, the square term vanishes and a linear
    // equation remains. Centres (0, 0) and (10, 0) with radii 0 and 10 give point (5, 5) b = 50, c
    // = 50 and s = 0.5. Identical circles end at b == 0 and paint nothing.
    if (std::fabs(a) < 1e-12 * std::max(1.0, dcx * dcx + dcy * dcy + dr * dr)) {
        if (b == 0) return false;
        theRoots[n++] = c / (2 * b);
    } else {
        const double theDisc = b * b - a * c;
        if (theDisc < 0) return false;
        const double q = std::sqrt(theDisc);
        const double s1 = (b + q) / a, s2 = (b - q) / a;
        // Ordered explicitly because a negative a swaps the roots. Concentric radii 0 and 10 with
        // a point at distance 5 give a = -100, c = 25, s1 = -0.5 and s2 = 0.5.
        theRoots[n++] = std::max(s1, s2);
        theRoots[n++] = std::min(s1, s2);
    }
    // The larger root wins, as later circles cover earlier ones; the smaller is used only when the
    // larger is not allowed.
    for (int i = 0; i < n; ++i) {
        if (allowed(theRoots[i])) {
            outS = theRoots[i];
            return true;
        }
    }
    return false;
}

void RadialShade::shadeRow(int inY, int inX0, int inX1) {
    const double theStart[2] = {inX0 + 0.5, inY + 0.5};
    double p[2];
    mToShading.mul(theStart, p);
    for (int x = inX0; x <= inX1; ++x) {
        if (covered(x)) {
            double s;
            if (solve(p[0], p[1], s)) shadeAt(x, s);
        }
        // Stepped for uncovered and unsolved pixels too, or p would fall behind x.
        p[0] += mToShading.a;
        p[1] += mToShading.b;
    }
}
