// Patch meshes (Coons and tensor-product): the patch records, their geometry, the reading of mesh data
// and the subdivision that cuts a patch into pieces small enough to be filled with bilinear colour.
// Every patch is held as a tensor-product patch of 16 control points; a Coons patch gets its four inner
// points from its boundary when it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/core/PSError.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/geom/QPSPnt.h"

inline constexpr int kMaxPatchValues = 32;
// Halvings of a patch in one direction, whatever the smoothness.
inline constexpr int kMaxPatchHalvings = 16;

// Control point p_ij (i, j in 0..3) at index 4i + j; the corner values in the slots 0 = p00, 1 = p03,
// 2 = p30, 3 = p33.
struct PatchRecord {
    QPSPnt p[16];
    double c[4][kMaxPatchValues];
};

enum class PatchDirection { I, J };

// The point at inT of the cubic Bezier curve by repeated linear interpolation.
QPSPnt bezierPoint(const QPSPnt& inP0, const QPSPnt& inP1, const QPSPnt& inP2, const QPSPnt& inP3, double inT);
// The Coons surface of the patch's boundary at (u, v): u runs along i, v along j.
QPSPnt coonsPoint(const PatchRecord& inPatch, double inU, double inV);
// Sets p11, p12, p21, p22 from the Coons surface of the boundary.
void setCoonsInnerPoints(PatchRecord& ioPatch);
// The two halves of a patch: its curves in inDirection split at their middles, the corner values of
// the new edge the averages of the values at its ends (the first inValues of each corner).
void halvePatch(const PatchRecord& inPatch, PatchDirection inDirection, int inValues, PatchRecord& outFirst,
                PatchRecord& outSecond);
// The bounding box of the control points: {x0, y0, x1, y1}.
void patchBox(const PatchRecord& inPatch, double outBox[4]);
// The longest control polygon of the curves that run in inDirection: a bound on the patch's length that way.
double patchLength(const PatchRecord& inPatch, PatchDirection inDirection);
// The largest difference of any value between the corners that inDirection separates.
double patchSpread(const PatchRecord& inPatch, PatchDirection inDirection, int inValues);

// Halvings of a side before its chords stand for it.
inline constexpr int kMaxSideHalvings = 8;

// How many times the cubic side inP0..inP3 (device pixels) is halved so that its 2^k chords lie within
// a pixel of it (half a pixel for a side spanning less than 16), as Ghostscript flattens a patch's sides.
int sideHalvings(const QPSPnt& inP0, const QPSPnt& inP1, const QPSPnt& inP2, const QPSPnt& inP3);
// The point at inT (0..1) along the 2^inHalvings chords of the side inSide.
QPSPnt sideChordPoint(const QPSPnt inSide[4], int inHalvings, double inT);

// Cuts a patch into pieces whose corner values differ by no more than inTolerance, halving first
// along i, then along j, at most kMaxPatchHalvings times a direction, and at least as often as the
// sides' chords ask (sideHalvings): a piece's side on the patch's boundary is the part of those chords
// it spans, straight. A piece is not halved in a direction along which it is no longer than two
// device pixels, and a piece whose box misses inClip {x0, y0, x1, y1} is dropped, so the work is
// bounded by the area painted. Each piece goes to inPiece.
void subdividePatch(const PatchRecord& inPatch, int inValues, double inTolerance, const double inClip[4],
                    const std::function<void(const PatchRecord&)>& inPiece);

// How mesh data is laid out and decoded.
struct PatchMeshFormat {
    int shadingType = 6;  // 6 Coons, 7 tensor-product
    int values = 1;       // values a corner: 1 with a Function, else the colour space's components
    int bitsPerCoordinate = 0, bitsPerComponent = 0, bitsPerFlag = 0;
    // x, y, then one pair a value (stream data only).
    double decode[4 + 2 * kMaxPatchValues] = {};
    // Each value is clamped into its range: the Function's Domain or the colour space's ranges.
    double range[2 * kMaxPatchValues] = {};

    // rangecheck for a type other than 6 or 7, values outside 1..32, or (inStream) a bit width outside
    // its allowed set or a Decode of another length than 4 + 2 values.
    PSError check(bool inStream, size_t inDecodeLength) const;
};

// The patches of a mesh in reading order, with the matrix last applied to their points.
class PatchList {
public:
    int values = 1;
    QPSMatrix matrix{MATINIT_Ident};
    std::vector<PatchRecord, PoolAllocator<PatchRecord>> patches;

    // Patches from packed data: flag, points and corner values, most significant bit first, each patch
    // starting on a byte (the bits left in a patch's last byte are padding). Data ends cleanly before
    // a flag; a first flag other than 0 or a flag above 3 is a typecheck, data that
    // ends inside a patch an ioerror. On an error the list is left empty. Storage counts against the
    // job's memory cap (VMerror past it).
    PSError readBits(std::span<const uint8_t> inData, const PatchMeshFormat& inFormat);
    // Patches from numbers (no Decode): inNumber(i, out) gives number i, false when it is not a number.
    // A real flag is truncated; a non-number, a bad flag or numbers that end inside a patch are a
    // typecheck (the list then empty).
    PSError readNumbers(size_t inCount, const std::function<bool(size_t, double&)>& inNumber,
                        const PatchMeshFormat& inFormat);
    // Moves every point by the inverse of the matrix last applied followed by inMatrix, and records it.
    void setMatrix(const QPSMatrix& inMatrix);
    // The box of every control point {x0, y0, x1, y1}; false when there are no patches.
    bool bounds(double outBox[4]) const;
};
