/*
 * Reads Coons (type 6) and tensor-product (type 7) patch meshes and cuts patches into pieces small
 * or even enough to paint. PatchList turns packed bits or plain numbers into patches of 16 control
 * points and four corner colours; for a Coons patch the four inner points are derived, so that
 * later steps treat both types alike. setMatrix moves the stored points to a new space and bounds
 * gives their box. subdividePatch then halves one patch recursively, driven by its colour spread,
 * side curvature and size, and hands each piece to a callback. Points are indexed 4 * i + j, and
 * corner slots 0 to 3 are p00, p03, p30 and p33.
 */
#include "pssrc/shading/PatchMesh.h"

#include <algorithm>
#include <cmath>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/filter/DataSources.h"
#include "pssrc/geom/Bezier3.h"

// De Casteljau's scheme: neighbouring points are interpolated three times over until one is left.
// For x values 0, 0, 0, 8 at 0.5 the steps are 0, 0, 4, then 0, 2, then 1.
QPSPnt bezierPoint(const QPSPnt& inP0, const QPSPnt& inP1, const QPSPnt& inP2, const QPSPnt& inP3, double inT) {
    const QPSPnt a(inT, inP0, inP1), b(inT, inP1, inP2), c(inT, inP2, inP3);
    const QPSPnt ab(inT, a, b), bc(inT, b, c);
    return QPSPnt(inT, ab, bc);
}

namespace {

const QPSPnt& pt(const PatchRecord& inPatch, int inI, int inJ) { return inPatch.p[4 * inI + inJ]; }

// Splits the cubic a0..a3 at its middle into l0..l3 and r0..r3.
void splitCubic(const QPSPnt inA[4], QPSPnt outL[4], QPSPnt outR[4]) {
    const QPSPnt ab(0.5, inA[0], inA[1]), bc(0.5, inA[1], inA[2]), cd(0.5, inA[2], inA[3]);
    // Both halves receive the very same middle point, so no gap can open between them.
    const QPSPnt abc(0.5, ab, bc), bcd(0.5, bc, cd), mid(0.5, abc, bcd);
    outL[0] = inA[0], outL[1] = ab, outL[2] = abc, outL[3] = mid;
    outR[0] = mid, outR[1] = bcd, outR[2] = cd, outR[3] = inA[3];
}

}  // namespace

// Adds the surface ruled between the two j sides to the one ruled between the two i sides, then
// takes away the bilinear blend of the corners, which was counted twice. inU runs along i and inV
// along j; only the 12 boundary points are used. At (0, 0) the sum is p00 + p00 - p00 = p00.
QPSPnt coonsPoint(const PatchRecord& inPatch, double inU, double inV) {
    const PatchRecord& p = inPatch;
    const QPSPnt c0 = bezierPoint(pt(p, 0, 0), pt(p, 1, 0), pt(p, 2, 0), pt(p, 3, 0), inU);
    const QPSPnt c3 = bezierPoint(pt(p, 0, 3), pt(p, 1, 3), pt(p, 2, 3), pt(p, 3, 3), inU);
    const QPSPnt r0 = bezierPoint(pt(p, 0, 0), pt(p, 0, 1), pt(p, 0, 2), pt(p, 0, 3), inV);
    const QPSPnt r3 = bezierPoint(pt(p, 3, 0), pt(p, 3, 1), pt(p, 3, 2), pt(p, 3, 3), inV);
    const double w00 = (1 - inU) * (1 - inV), w03 = (1 - inU) * inV, w30 = inU * (1 - inV), w33 = inU * inV;
    QPSPnt s;
    s.x = (1 - inV) * c0.x + inV * c3.x + (1 - inU) * r0.x + inU * r3.x -
          (w00 * pt(p, 0, 0).x + w03 * pt(p, 0, 3).x + w30 * pt(p, 3, 0).x + w33 * pt(p, 3, 3).x);
    s.y = (1 - inV) * c0.y + inV * c3.y + (1 - inU) * r0.y + inU * r3.y -
          (w00 * pt(p, 0, 0).y + w03 * pt(p, 0, 3).y + w30 * pt(p, 3, 0).y + w33 * pt(p, 3, 3).y);
    return s;
}

// The inner control points for which the tensor-product surface is the Coons surface itself (the
// surface points at the thirds would bend a patch with curved sides).
void setCoonsInnerPoints(PatchRecord& ioPatch) {
    // Works for any inner point by measuring from its nearest corner. For (1, 2) that corner is
    // p03, with p02 and p13 as its neighbours and p30 opposite.
    auto inner = [&](int inI, int inJ) {
        const int ei = inI == 1 ? 0 : 3, fi = 3 - ei;  // the near and far row
        const int ej = inJ == 1 ? 0 : 3, fj = 3 - ej;
        const QPSPnt& corner = pt(ioPatch, ei, ej);
        const QPSPnt& rowNear = pt(ioPatch, ei, inJ);   // on the near i edge
        const QPSPnt& colNear = pt(ioPatch, inI, ej);   // on the near j edge
        const QPSPnt& diagA = pt(ioPatch, fi, ej);      // far corners along each edge
        const QPSPnt& diagB = pt(ioPatch, ei, fj);
        const QPSPnt& rowFar = pt(ioPatch, fi, inJ);
        const QPSPnt& colFar = pt(ioPatch, inI, fj);
        const QPSPnt& opposite = pt(ioPatch, fi, fj);
        QPSPnt q;
        // The weights add up to -4 + 12 - 4 + 6 - 1 = 9, so after the division a shift of the
        // whole patch shifts the inner point equally, and affine matrices can be applied
        // afterwards.
        q.x = (-4 * corner.x + 6 * (rowNear.x + colNear.x) - 2 * (diagA.x + diagB.x) + 3 * (rowFar.x + colFar.x) -
               opposite.x) / 9;
        q.y = (-4 * corner.y + 6 * (rowNear.y + colNear.y) - 2 * (diagA.y + diagB.y) + 3 * (rowFar.y + colFar.y) -
               opposite.y) / 9;
        // Only boundary points are read and only inner ones written, so the order of the four
        // calls does not matter.
        ioPatch.p[4 * inI + inJ] = q;
    };
    inner(1, 1), inner(1, 2), inner(2, 1), inner(2, 2);
}

// Splits the four control curves that run in the given direction, which splits the surface
// exactly. outFirst must not be inPatch itself, because its far corner colours are overwritten
// before outSecond takes them from inPatch.
void halvePatch(const PatchRecord& inPatch, PatchDirection inDirection, int inValues, PatchRecord& outFirst,
                PatchRecord& outSecond) {
    for (int k = 0; k < 4; ++k) {
        QPSPnt curve[4], l[4], r[4];
        for (int n = 0; n < 4; ++n) curve[n] = inDirection == PatchDirection::I ? pt(inPatch, n, k) : pt(inPatch, k, n);
        splitCubic(curve, l, r);
        for (int n = 0; n < 4; ++n) {
            const int index = inDirection == PatchDirection::I ? 4 * n + k : 4 * k + n;
            outFirst.p[index] = l[n];
            outSecond.p[index] = r[n];
        }
    }
    // Along i the corners p00 (0) and p30 (2) pair, as do p03 (1) and p33 (3); along j, 0 with 1, 2 with 3.
    const int pairs[2][2] = {{0, inDirection == PatchDirection::I ? 2 : 1}, {inDirection == PatchDirection::I ? 1 : 2, 3}};
    for (const auto& pair : pairs) {
        const int near = pair[0], far = pair[1];
        for (int v = 0; v < inValues; ++v) {
            // Colours vary linearly along a side, so the new corners take the mean: 0 and 0.8
            // become 0 to 0.4 and 0.4 to 0.8.
            const double mid = 0.5 * (inPatch.c[near][v] + inPatch.c[far][v]);
            outFirst.c[near][v] = inPatch.c[near][v];
            outFirst.c[far][v] = mid;
            outSecond.c[near][v] = mid;
            outSecond.c[far][v] = inPatch.c[far][v];
        }
    }
}

// The order is least x, least y, greatest x, greatest y. A Bezier surface lies within the hull of
// its control points, so the box holds the whole patch, though it may be larger than needed.
void patchBox(const PatchRecord& inPatch, double outBox[4]) {
    outBox[0] = outBox[2] = inPatch.p[0].x;
    outBox[1] = outBox[3] = inPatch.p[0].y;
    for (const QPSPnt& q : inPatch.p) {
        outBox[0] = std::min(outBox[0], q.x), outBox[2] = std::max(outBox[2], q.x);
        outBox[1] = std::min(outBox[1], q.y), outBox[3] = std::max(outBox[3], q.y);
    }
}

// The greatest colour difference between corners that are joined in the given direction: slots 0
// and 2, 1 and 3 along i; 0 and 1, 2 and 3 along j. Any one value can set the result.
double patchSpread(const PatchRecord& inPatch, PatchDirection inDirection, int inValues) {
    const int a = inDirection == PatchDirection::I ? 2 : 1, b = inDirection == PatchDirection::I ? 1 : 2;
    double spread = 0;
    for (int v = 0; v < inValues; ++v) {
        spread = std::max(spread, std::fabs(inPatch.c[0][v] - inPatch.c[a][v]));
        spread = std::max(spread, std::fabs(inPatch.c[b][v] - inPatch.c[3][v]));
    }
    return spread;
}

// The longest of the four control polygons in the given direction. A curve is never longer than
// its polygon, so this does not underestimate the control curves.
double patchLength(const PatchRecord& inPatch, PatchDirection inDirection) {
    double length = 0;
    for (int k = 0; k < 4; ++k) {
        double polygon = 0;
        for (int n = 0; n < 3; ++n) {
            const QPSPnt& a = inDirection == PatchDirection::I ? pt(inPatch, n, k) : pt(inPatch, k, n);
            const QPSPnt& b = inDirection == PatchDirection::I ? pt(inPatch, n + 1, k) : pt(inPatch, k, n + 1);
            polygon += std::hypot(b.x - a.x, b.y - a.y);
        }
        length = std::max(length, polygon);
    }
    return length;
}

// The result is an exponent: h halvings stand for 2^h chords, which is how sideChordPoint takes
// it.
int sideHalvings(const QPSPnt& inP0, const QPSPnt& inP1, const QPSPnt& inP2, const QPSPnt& inP3) {
    const QPSPnt theSide[4] = {inP0, inP1, inP2, inP3};
    return chordHalvings(theSide, 1.0, kMaxSideHalvings);
}

// The point at inT on the side drawn as 2^inHalvings straight chords, not on the curve. With 2
// halvings and inT 0.6, s is 2.4, so the point lies 0.4 of the way along the chord from 0.5 to
// 0.75.
QPSPnt sideChordPoint(const QPSPnt inSide[4], int inHalvings, double inT) {
    const int n = 1 << inHalvings;
    const double s = std::clamp(inT, 0.0, 1.0) * n;
    // At inT = 1 the product equals n, one past the last chord; the min keeps the last chord and
    // its end is returned.
    const int theChord = std::min(int(s), n - 1);
    const QPSPnt a = bezierPoint(inSide[0], inSide[1], inSide[2], inSide[3], double(theChord) / n);
    const QPSPnt b = bezierPoint(inSide[0], inSide[1], inSide[2], inSide[3], double(theChord + 1) / n);
    return QPSPnt(s - theChord, a, b);
}

namespace {

// Pieces this long (device pixels) or shorter are not halved: colour steps within two pixels do not show.
constexpr double kMinPieceLength = 2;

// The patch's sides, each as the index of its four points and whether it runs along i (else along j):
// i = 0, i = 3, j = 0, j = 3.
constexpr int kSidePoints[4][4] = {{0, 1, 2, 3}, {12, 13, 14, 15}, {0, 4, 8, 12}, {3, 7, 11, 15}};
// The sides where i is fixed run along j, and the other way round. Entries must stay in step with
// kSidePoints and with onSide in emit.
constexpr bool kSideAlongI[4] = {false, false, true, true};

// The state shared by one recursive subdivision. The clip box and the callback are only referred
// to, so both must outlive the run.
struct Subdivision {
    int values;
    double tolerance;
    const double* clip;
    const std::function<void(const PatchRecord&)>& piece;
    uint32_t pollCounter = 0;
    // The whole patch's sides and their halvings, and the halvings each direction takes at least so that
    // every side is cut at its chords' ends.
    QPSPnt side[4][4];
    int halvings[4] = {0, 0, 0, 0};
    int chordDepth[2] = {0, 0};  // along i, along j

    explicit Subdivision(const PatchRecord& inWhole, int inValues, double inTolerance, const double* inClip,
                         const std::function<void(const PatchRecord&)>& inPiece)
        : values(inValues), tolerance(inTolerance), clip(inClip), piece(inPiece) {
        for (int s = 0; s < 4; ++s) {
            for (int n = 0; n < 4; ++n) side[s][n] = inWhole.p[kSidePoints[s][n]];
            halvings[s] = sideHalvings(side[s][0], side[s][1], side[s][2], side[s][3]);
            // The side that needs more cuts decides for its direction: if i = 0 needs 1 halving
            // and i = 3 needs 3, the depth along j is 3.
            int& depth = chordDepth[kSideAlongI[s] ? 0 : 1];
            depth = std::max(depth, halvings[s]);
        }
    }

    // inI0, inJ0: where the piece starts in the whole patch's (i, j), each 0..1.
    void run(const PatchRecord& inPatch, int inDepthI, int inDepthJ, double inI0, double inJ0) {
        // The counter belongs to the whole run, so polling is paced by pieces visited and not by
        // recursion level.
        pollJobEvery(pollCounter, 1023);
        double box[4];
        patchBox(inPatch, box);
        // A piece outside the clip is dropped with everything below it. Written as a negated test,
        // it also drops a piece whose box holds a NaN.
        if (!(box[2] >= clip[0] && box[0] <= clip[2] && box[3] >= clip[1] && box[1] <= clip[3])) return;
        // A direction is halved while its sides still need chord cuts or its colours differ too
        // much, but only if the piece is long enough. The depth limit ends the recursion whatever
        // the colours are.
        auto halves = [&](PatchDirection inDirection, int inDepth) {
            const int theChordDepth = chordDepth[inDirection == PatchDirection::I ? 0 : 1];
            // The length, the dearest test, last.
            return inDepth < kMaxPatchHalvings &&
                   (inDepth < theChordDepth || patchSpread(inPatch, inDirection, values) > tolerance) &&
                   patchLength(inPatch, inDirection) > kMinPieceLength;
        };
        PatchDirection direction;
        // Cuts along i come first; j is tried only when i needs none at this piece.
        if (halves(PatchDirection::I, inDepthI))
            direction = PatchDirection::I;
        else if (halves(PatchDirection::J, inDepthJ))
            direction = PatchDirection::J;
        else {
            // A piece at depth d is 2^-d of the patch wide: two halvings along i make it 0.25.
            // Powers of two add up exactly in a double, so emit can compare with 0 and 1 directly.
            emit(inPatch, inI0, inI0 + std::ldexp(1.0, -inDepthI), inJ0, inJ0 + std::ldexp(1.0, -inDepthJ));
            return;
        }
        PatchRecord first, second;
        halvePatch(inPatch, direction, values, first, second);
        const bool alongI = direction == PatchDirection::I;
        // Half the current width, where the second piece starts: at depth 1 the width is 0.5 and
        // the offset 0.25.
        const double theHalf = std::ldexp(1.0, -(alongI ? inDepthI : inDepthJ) - 1);
        // alongI counts as 0 or 1, so only the depth of the direction just cut goes up.
        run(first, inDepthI + alongI, inDepthJ + !alongI, inI0, inJ0);
        run(second, inDepthI + alongI, inDepthJ + !alongI, inI0 + (alongI ? theHalf : 0), inJ0 + (alongI ? 0 : theHalf));
    }

    // A piece whose sides on the whole patch's boundary are made the chords there.
    void emit(const PatchRecord& inPiece, double inI0, double inI1, double inJ0, double inJ1) {
        const bool onSide[4] = {inI0 == 0, inI1 == 1, inJ0 == 0, inJ1 == 1};
        if (!(onSide[0] || onSide[1] || onSide[2] || onSide[3])) {
            piece(inPiece);
            return;
        }
        // The piece is const, so the sides are changed on a copy. Its inner points and colours
        // stay as they were.
        PatchRecord theStraight = inPiece;
        for (int s = 0; s < 4; ++s) {
            if (!onSide[s]) continue;
            const double t0 = kSideAlongI[s] ? inI0 : inJ0, t1 = kSideAlongI[s] ? inI1 : inJ1;
            // Both ends come from the whole patch's side and its own halvings, so the outline does
            // not depend on how finely the piece was cut in the other direction.
            const QPSPnt a = sideChordPoint(side[s], halvings[s], t0), b = sideChordPoint(side[s], halvings[s], t1);
            const int* index = kSidePoints[s];
            theStraight.p[index[0]] = a;
            // Control points at the thirds make the cubic a straight line run through at even
            // speed.
            theStraight.p[index[1]] = QPSPnt(1.0 / 3, a, b);
            theStraight.p[index[2]] = QPSPnt(2.0 / 3, a, b);
            theStraight.p[index[3]] = b;
        }
        piece(theStraight);
    }
};

}  // namespace

// The clip box has patchBox's order and must be in the same space as the points. The pieces are
// passed on before this returns, and a piece may be a local copy, so the callback must not keep a
// reference to it.
void subdividePatch(const PatchRecord& inPatch, int inValues, double inTolerance, const double inClip[4],
                    const std::function<void(const PatchRecord&)>& inPiece) {
    Subdivision(inPatch, inValues, inTolerance, inClip, inPiece).run(inPatch, 0, 0, 0, 0);
}

// readBits and readNumbers do not repeat these tests, and values decides how far they index the
// colour arrays. Bit widths and Decode matter only for a stream; its length is a pair for x, for y
// and for each value, 10 for three values.
PSError PatchMeshFormat::check(bool inStream, size_t inDecodeLength) const {
    if ((shadingType != 6 && shadingType != 7) || values < 1 || values > kMaxPatchValues) return PSError::rangecheck;
    if (!inStream) return PSError::noerror;
    auto oneOf = [](int inBits, std::initializer_list<int> inAllowed) {
        return std::find(inAllowed.begin(), inAllowed.end(), inBits) != inAllowed.end();
    };
    if (!oneOf(bitsPerCoordinate, {1, 2, 4, 8, 12, 16, 24, 32}) || !oneOf(bitsPerComponent, {1, 2, 4, 8, 12, 16}) ||
        !oneOf(bitsPerFlag, {2, 4, 8}) || inDecodeLength != static_cast<size_t>(4 + 2 * values))
        return PSError::rangecheck;
    return PSError::noerror;
}

namespace {

// Where the edge a flag names lies in the previous patch: its four points, then its two corner slots.
constexpr int kSharedPoints[4][4] = {{0, 0, 0, 0}, {3, 7, 11, 15}, {15, 14, 13, 12}, {12, 8, 4, 0}};
// Row 0 is a filler, as flag 0 shares nothing. Flag 2 takes the side i = 3 backwards, from p33 to
// p30, hence corner slots 3 and 2.
constexpr int kSharedCorners[4][2] = {{0, 0}, {1, 3}, {3, 2}, {2, 0}};
// The order of the points after the shared or first edge: the boundary, then a tensor patch's inner ones.
constexpr int kBoundaryOrder[8] = {7, 11, 15, 14, 13, 12, 8, 4};
// The inner points go round in the order p11, p12, p22, p21, not by rising index.
constexpr int kInnerOrder[4] = {5, 6, 10, 9};
// Corner slots in reading order: all four after a flag 0, the last two otherwise.
constexpr int kCornerOrder[4] = {0, 1, 3, 2};

// Reads one patch through inNext(kind, out) (kind 0 flag, 1 x, 2 y, 3 + k value k); false when the
// data ends inside it.
template <class Next>
PSError readPatch(int inFlag, const PatchRecord* inPrevious, const PatchMeshFormat& inFormat, Next&& inNext,
                  PatchRecord& outPatch) {
    // Coordinates are asked for strictly as x then y, since inNext consumes its source in
    // sequence.
    auto point = [&](int inIndex) {
        double x, y;
        if (!inNext(1, x) || !inNext(2, y)) return false;
        outPatch.p[inIndex] = QPSPnt(x, y);
        return true;
    };
    auto corner = [&](int inSlot) {
        for (int v = 0; v < inFormat.values; ++v) {
            double value;
            if (!inNext(3 + v, value)) return false;
            // The range may have its high end first, so the ends are sorted before clamping.
            const double lo = inFormat.range[2 * v], hi = inFormat.range[2 * v + 1];
            outPatch.c[inSlot][v] = std::clamp(value, std::min(lo, hi), std::max(lo, hi));
        }
        return true;
    };
    if (inFlag == 0) {
        for (int n = 0; n < 4; ++n)
            if (!point(n)) return PSError::ioerror;
    } else {
        // The shared edge becomes this patch's side i = 0 with corner slots 0 and 1. inPrevious
        // must not be null here; the callers refuse a flag other than 0 while the list is empty.
        for (int n = 0; n < 4; ++n) outPatch.p[n] = inPrevious->p[kSharedPoints[inFlag][n]];
        for (int v = 0; v < inFormat.values; ++v) {
            outPatch.c[0][v] = inPrevious->c[kSharedCorners[inFlag][0]][v];
            outPatch.c[1][v] = inPrevious->c[kSharedCorners[inFlag][1]][v];
        }
    }
    for (int index : kBoundaryOrder)
        if (!point(index)) return PSError::ioerror;
    if (inFormat.shadingType == 7) {
        for (int index : kInnerOrder)
            if (!point(index)) return PSError::ioerror;
    } else {
        // This needs all 12 boundary points, so it can only come after the loop above.
        setCoonsInnerPoints(outPatch);
    }
    // After a shared edge two corners are already known, so reading starts at entry 2: slot 3,
    // then slot 2.
    for (int n = inFlag == 0 ? 0 : 2; n < 4; ++n)
        if (!corner(kCornerOrder[n])) return PSError::ioerror;
    return PSError::noerror;
}

}  // namespace

// Replaces the list with the patches decoded from inData. The result is all or nothing: a bad flag
// or data ending inside a patch clears what was read. Empty data gives an empty list without an
// error.
PSError PatchList::readBits(std::span<const uint8_t> inData, const PatchMeshFormat& inFormat) {
    patches.clear();
    values = inFormat.values;
    BitReader reader;
    reader.init(inData.data(), inData.size());
    const uint64_t totalBits = static_cast<uint64_t>(inData.size()) * 8;
    uint64_t usedBits = 0;
    // The shift is done in 64 bits because a coordinate may be 32 bits wide, which an int cannot
    // hold.
    auto maxOf = [](int inBits) { return static_cast<double>((uint64_t{1} << inBits) - 1); };
    const double coordMax = maxOf(inFormat.bitsPerCoordinate), compMax = maxOf(inFormat.bitsPerComponent);
    auto next = [&](int inKind, double& outValue) {
        const int bits = inKind == 0 ? inFormat.bitsPerFlag : inKind < 3 ? inFormat.bitsPerCoordinate : inFormat.bitsPerComponent;
        // Checked before reading, so the reader is never asked for more bits than are left.
        // usedBits does not pass totalBits, so the subtraction cannot wrap.
        if (totalBits - usedBits < static_cast<uint64_t>(bits)) return false;
        usedBits += bits;
        const double raw = reader.readBits(bits);
        if (inKind == 0) {
            outValue = raw;
            return true;
        }
        // Kind 1 takes the first Decode pair, kind 2 the second and value k the pair at 2 * (k +
        // 2).
        const double* d = inFormat.decode + 2 * (inKind - 1);
        outValue = d[0] + raw * (d[1] - d[0]) / (inKind < 3 ? coordMax : compMax);
        return true;
    };
    while (usedBits < totalBits) {
        // Every patch starts on a byte: the rest of the previous patch's last byte is padding.
        if (const int pad = static_cast<int>((8 - usedBits % 8) % 8)) {
            // After 19 bits, 19 % 8 is 3 and 5 bits are skipped; at a byte boundary the outer
            // remainder makes the count 0.
            reader.readBits(pad);
            usedBits += pad;
            if (usedBits >= totalBits) break;
        }
        double flagValue;
        if (!next(0, flagValue)) break;
        const int flag = static_cast<int>(flagValue);
        // A flag of 4 or 8 bits can exceed 3, which would index past the shared-edge tables.
        if (flag > 3 || (flag != 0 && patches.empty())) {
            patches.clear();
            return PSError::typecheck;
        }
        PatchRecord patch;
        // The pointer into the list stays valid because the new patch is appended only after it
        // has been read in full.
        const PSError error = readPatch(flag, patches.empty() ? nullptr : &patches.back(), inFormat, next, patch);
        if (error != PSError::noerror) {
            patches.clear();
            return error;
        }
        patches.push_back(patch);
    }
    return PSError::noerror;
}

// Does the work of readBits for values that need no decoding and have no padding. With one value
// per corner, a type 6 patch takes 1 + 24 + 4 = 29 numbers after flag 0 and 1 + 16 + 2 = 19 after
// another flag. Any failure, including a patch cut short, ends in typecheck and an empty list.
PSError PatchList::readNumbers(size_t inCount, const std::function<bool(size_t, double&)>& inNumber,
                               const PatchMeshFormat& inFormat) {
    patches.clear();
    values = inFormat.values;
    size_t index = 0;
    bool bad = false;
    auto next = [&](int, double& outValue) {
        if (index >= inCount) return false;
        // bad tells an unusable number from the plain end of the numbers, for which next also
        // returns false.
        if (!inNumber(index++, outValue) || !std::isfinite(outValue)) return bad = true, false;
        return true;
    };
    while (index < inCount) {
        double flagValue;
        if (!next(0, flagValue)) break;
        // Kept as a double until the range is tested, so that a huge number is never converted to
        // int.
        const double flag = std::trunc(flagValue);
        if (flag < 0 || flag > 3 || (flag != 0 && patches.empty())) bad = true;
        PatchRecord patch;
        // bad is tested first, so readPatch is not entered with a shared-edge flag and no previous
        // patch.
        if (bad || readPatch(static_cast<int>(flag), patches.empty() ? nullptr : &patches.back(), inFormat, next,
                             patch) != PSError::noerror) {
            patches.clear();
            return PSError::typecheck;
        }
        patches.push_back(patch);
    }
    // Reached with bad set when the flag itself could not be read, which only breaks out of the
    // loop.
    if (bad) patches.clear();
    return bad ? PSError::typecheck : PSError::noerror;
}

// Only the mapped points are stored, so they are taken back through the current matrix and on
// through the new one in a single step: from a scale of 2 to a scale of 6, the step scales by 3.
// If the current matrix has no inverse, both points and matrix stay as they are.
void PatchList::setMatrix(const QPSMatrix& inMatrix) {
    QPSMatrix inverse(MATINIT_Ident);
    if (!inverse.invert(matrix)) return;
    const QPSMatrix step(inverse, inMatrix);
    for (PatchRecord& patch : patches) step.mul(patch.p, patch.p, 16);
    matrix = inMatrix;
}

// The box of all control points, in the space of the last setMatrix and in patchBox's order. With
// no patches it returns false and leaves outBox untouched.
bool PatchList::bounds(double outBox[4]) const {
    if (patches.empty()) return false;
    patchBox(patches.front(), outBox);
    for (const PatchRecord& patch : patches) {
        double box[4];
        patchBox(patch, box);
        outBox[0] = std::min(outBox[0], box[0]), outBox[1] = std::min(outBox[1], box[1]);
        outBox[2] = std::max(outBox[2], box[2]), outBox[3] = std::max(outBox[3], box[3]);
    }
    return true;
}
