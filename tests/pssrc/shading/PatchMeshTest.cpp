/*
 * Checks Coons and tensor patch meshes from two sides: the geometry of single patches, and the
 * reading of patch lists from packed bits or from a callback of numbers. The geometry tests build
 * a patch in memory, with control point i, j at p[4 * i + j], and compare halved or subdivided
 * pieces with points of the original surface. The reading tests build a bit stream or a row of
 * numbers, pass it to a PatchList and check the error, the patch count and some decoded fields.
 * Two corner orders are in play: the data gives p00, p03, p33, p30, while a patch stores p00, p03,
 * p30, p33. Keep them apart when adding a case.
 */
#include "pssrc/shading/PatchMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "pssrc/base/JobEnvironment.h"

namespace {

// Bits appended most significant first.
struct BitWriter {
    std::vector<uint8_t> bytes;
    int used = 0;  // bits used of the last byte (0: none open)
    // Takes the low inBits bits of the value. On an empty writer put(5, 4) leaves the byte 0x50
    // with used = 4, and the next bit goes into the lower half. Setting used to 0 by hand closes
    // the open byte, so that the next bit starts a new one.
    void put(uint64_t inValue, int inBits) {
        for (int b = inBits - 1; b >= 0; --b) {
            if (used == 0) bytes.push_back(0);
            bytes.back() |= static_cast<uint8_t>(((inValue >> b) & 1) << (7 - used));
            used = (used + 1) % 8;
        }
    }
};

// A Coons patch over the square 0..255 with straight sides, read in stream order, 8 bits each; corner
// values p00, p03, p33, p30.
void putSquarePatch(BitWriter& ioOut, int inFlag, const int inCorners[4], int inFlagBits = 8) {
    // At 8 bits a flag, a patch with flag 0 takes 1 + 8 + 16 + 4 = 29 bytes. With another flag it
    // takes 1 + 16 + 2 = 19, as its first side and two corner values come from the patch before.
    ioOut.put(inFlag, inFlagBits);
    // p00 p01 p02 p03 (flag 0 only), then p13 p23 p33 p32 p31 p30 p20 p10: j runs along y, i along x.
    const int first[4][2] = {{0, 0}, {0, 85}, {0, 170}, {0, 255}};
    const int rest[8][2] = {{85, 255}, {170, 255}, {255, 255}, {255, 170}, {255, 85}, {255, 0}, {170, 0}, {85, 0}};
    if (inFlag == 0)
        for (const auto& q : first) ioOut.put(q[0], 8), ioOut.put(q[1], 8);
    for (const auto& q : rest) ioOut.put(q[0], 8), ioOut.put(q[1], 8);
    // A continuing patch starts at n = 2, so only the values of p33 and p30 are written and the
    // first two entries of inCorners are ignored.
    for (int n = inFlag == 0 ? 0 : 2; n < 4; ++n) ioOut.put(inCorners[n], 8);
}

// With 8 bits and a Decode of 0 to 255 a coordinate byte decodes to its own value, so expected
// points can be read straight off the data. Colour bytes map to 0..1: 51 gives 0.2.
PatchMeshFormat byteFormat(int inType = 6) {
    PatchMeshFormat format;
    format.shadingType = inType;
    format.values = 1;
    format.bitsPerCoordinate = format.bitsPerComponent = format.bitsPerFlag = 8;
    const double decode[6] = {0, 255, 0, 255, 0, 1};
    std::copy(decode, decode + 6, format.decode);
    format.range[0] = 0, format.range[1] = 1;
    return format;
}

// An independent reference for the surface: the four points of equal j are first reduced along i
// at inU, then the resulting column is evaluated along j at inV. All 16 control points count, the
// inner ones included.
QPSPnt tensorPoint(const PatchRecord& inPatch, double inU, double inV) {
    QPSPnt column[4];
    for (int j = 0; j < 4; ++j)
        column[j] = bezierPoint(inPatch.p[j], inPatch.p[4 + j], inPatch.p[8 + j], inPatch.p[12 + j], inU);
    return bezierPoint(column[0], column[1], column[2], column[3], inV);
}

// The corner values go in storage order p00, p03, p30, p33, unlike those of putSquarePatch. The
// controls are evenly spaced, so the surface point at u, v is simply (inSize * u, inSize * v), and
// halving a direction halves the piece's size in pixels.
PatchRecord squarePatch(double inSize, std::initializer_list<double> inCorners) {
    PatchRecord patch{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) patch.p[4 * i + j] = QPSPnt(inSize * i / 3, inSize * j / 3);
    int slot = 0;
    // Only the first colour component is set; the braces above leave the others zero.
    for (double c : inCorners) patch.c[slot++][0] = c;
    return patch;
}

TEST(PatchGeometry, BezierPointMatchesTheBernsteinForm) {
    const QPSPnt p0(0, 0), p1(1, 3), p2(4, -2), p3(6, 1);
    for (double t : {0.0, 0.25, 0.5, 0.8, 1.0}) {
        const double s = 1 - t;
        const QPSPnt q = bezierPoint(p0, p1, p2, p3, t);
        EXPECT_NEAR(q.x, s * s * s * p0.x + 3 * s * s * t * p1.x + 3 * s * t * t * p2.x + t * t * t * p3.x, 1e-12);
        EXPECT_NEAR(q.y, s * s * s * p0.y + 3 * s * s * t * p1.y + 3 * s * t * t * p2.y + t * t * t * p3.y, 1e-12);
    }
}

TEST(PatchGeometry, CoonsInnerPointsReproduceTheCoonsSurface) {
    struct Case {
        const char* name;
        double bend;  // how far the side curves' controls leave the straight lines
    } cases[] = {{"straight sides: inner points on the bilinear surface", 0}, {"curved sides", 40}};
    for (const Case& c : cases) {
        // A skewed quadrilateral.
        const QPSPnt p00(0, 0), p03(10, 100), p30(120, 20), p33(140, 130);
        PatchRecord patch{};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                const double u = i / 3.0, v = j / 3.0;
                // Puts all 16 points on the bilinear surface between the corners, at thirds.
                // Straight sides must give these same inner points back.
                patch.p[4 * i + j] = QPSPnt((1 - u) * (1 - v) * p00.x + (1 - u) * v * p03.x + u * (1 - v) * p30.x + u * v * p33.x,
                                            (1 - u) * (1 - v) * p00.y + (1 - u) * v * p03.y + u * (1 - v) * p30.y + u * v * p33.y);
            }
        // Moves one control on each side: p01, p20, p32 and p13. The corners stay put, so
        // neighbouring sides still meet.
        patch.p[1].x += c.bend, patch.p[8].y -= c.bend, patch.p[14].x += c.bend / 2, patch.p[7].y += c.bend;
        // Kept before setCoonsInnerPoints overwrites the inner points; p[5] is p11, which the
        // bending above does not touch.
        const QPSPnt bilinear11 = patch.p[5];
        setCoonsInnerPoints(patch);
        if (c.bend == 0) {
            EXPECT_NEAR(patch.p[5].x, bilinear11.x, 1e-9) << c.name;
            EXPECT_NEAR(patch.p[5].y, bilinear11.y, 1e-9) << c.name;
        }
        for (double u : {0.0, 0.2, 0.5, 0.9})
            for (double v : {0.1, 0.5, 1.0}) {
                // The tensor surface uses the inner points just computed. It has to agree with the
                // direct Coons evaluation everywhere, not only on the sides, so the samples
                // include points well inside.
                const QPSPnt a = tensorPoint(patch, u, v), b = coonsPoint(patch, u, v);
                EXPECT_NEAR(a.x, b.x, 1e-9) << c.name << " at " << u << ", " << v;
                EXPECT_NEAR(a.y, b.y, 1e-9) << c.name << " at " << u << ", " << v;
            }
    }
}

TEST(PatchGeometry, HalvesCoverTheSurfaceAndAverageTheNewEdge) {
    PatchRecord patch = squarePatch(90, {0.0, 0.2, 0.6, 1.0});
    patch.p[5].x += 7, patch.p[10].y -= 11;  // a bent inside
    for (PatchDirection direction : {PatchDirection::I, PatchDirection::J}) {
        PatchRecord first, second;
        halvePatch(patch, direction, 1, first, second);
        const bool alongI = direction == PatchDirection::I;
        for (double s : {0.0, 0.3, 1.0})
            for (double t : {0.0, 0.6, 1.0}) {
                // s runs along the halved direction and t across it. The first half at s is the
                // whole patch at s / 2, the second half at 0.5 + s / 2, so s = 1 in the first and
                // s = 0 in the second are the same edge.
                const QPSPnt a = alongI ? tensorPoint(first, s, t) : tensorPoint(first, t, s);
                const QPSPnt b = alongI ? tensorPoint(patch, s / 2, t) : tensorPoint(patch, t, s / 2);
                EXPECT_NEAR(a.x, b.x, 1e-9);
                EXPECT_NEAR(a.y, b.y, 1e-9);
                const QPSPnt c = alongI ? tensorPoint(second, s, t) : tensorPoint(second, t, s);
                const QPSPnt d = alongI ? tensorPoint(patch, 0.5 + s / 2, t) : tensorPoint(patch, t, 0.5 + s / 2);
                EXPECT_NEAR(c.x, d.x, 1e-9);
                EXPECT_NEAR(c.y, d.y, 1e-9);
            }
        // Corner slots 0 = p00, 1 = p03, 2 = p30, 3 = p33.
        if (alongI) {
            // The new edge takes the mean of the corners it lies between: along i, (0 + 0.6) / 2 =
            // 0.3 and (0.2 + 1) / 2 = 0.6. Along j the pairs are 0 with 0.2 and 0.6 with 1, giving
            // 0.1 and 0.8. Corners away from the new edge keep their values.
            EXPECT_DOUBLE_EQ(first.c[2][0], 0.3);
            EXPECT_DOUBLE_EQ(first.c[3][0], 0.6);
            EXPECT_DOUBLE_EQ(second.c[0][0], 0.3);
            EXPECT_DOUBLE_EQ(second.c[3][0], 1.0);
        } else {
            EXPECT_DOUBLE_EQ(first.c[1][0], 0.1);
            EXPECT_DOUBLE_EQ(first.c[3][0], 0.8);
            EXPECT_DOUBLE_EQ(second.c[0][0], 0.1);
            EXPECT_DOUBLE_EQ(second.c[2][0], 0.8);
        }
    }
}

TEST(PatchGeometry, SubdivisionFollowsTheColourVariation) {
    // Each halving halves the spread of a linear colour change. From 0 to 1, 16 pieces still
    // differ by 0.0625 each, above 0.04, and 32 differ by 0.03125, hence five halvings. The cases
    // varying both ways have only an upper bound, since a piece may be finished before it reaches
    // the full depth in both directions.
    struct Case {
        const char* name;
        double size, tolerance;
        std::initializer_list<double> corners;  // p00, p03, p30, p33
        int pieces;                            // negative: at most its magnitude
    } cases[] = {
        {"equal corners: no halving", 200, 0.04, {0.5, 0.5, 0.5, 0.5}, 1},
        {"0 to 1 along i at 0.04: five halvings", 200, 0.04, {0, 0, 1, 1}, 32},
        {"0 to 1 along j at 0.04: five halvings", 200, 0.04, {0, 1, 0, 1}, 32},
        {"both directions", 200, 0.04, {0, 1, 1, 0}, -32 * 32},
        {"smoothness 0 on a huge patch: 16 halvings a direction", 1e9, 0, {0, 0, 1, 1}, 65536},
        {"smoothness 0 both ways: stops at two pixels", 40, 0, {0, 1, 1, 0}, -32 * 32},
    };
    for (const Case& c : cases) {
        const PatchRecord patch = squarePatch(c.size, c.corners);
        // The clip is x and y minimum, then x and y maximum. It is wide enough for the 1e9 patch,
        // so no piece is lost to clipping and the counts depend on colour and size alone.
        const double clip[4] = {0, 0, 1e10, 1e10};
        int pieces = 0;
        double largestSpread = 0;
        subdividePatch(patch, 1, c.tolerance, clip, [&](const PatchRecord& inPiece) {
            ++pieces;
            largestSpread = std::max({largestSpread, patchSpread(inPiece, PatchDirection::I, 1),
                                      patchSpread(inPiece, PatchDirection::J, 1)});
        });
        if (c.pieces >= 0) {
            EXPECT_EQ(pieces, c.pieces) << c.name;
        } else {
            EXPECT_LE(pieces, -c.pieces) << c.name;
        }
        // At tolerance 0 the halving ends at the depth or size limit with some spread left, so
        // there is no bound to check.
        if (c.tolerance > 0) {
            EXPECT_LE(largestSpread, c.tolerance) << c.name;
        }
    }
}

TEST(PatchGeometry, SidesAreHalvedUntilTheirChordsLieWithinAPixel) {
    // A chord of a side halved k times lies within 3/4 d / 4^k of it, d its largest second difference
    // (x and y added); a side spanning less than 16 pixels is held to half a pixel.
    const double nan = std::nan("");
    // The bound of 3/4 d shrinks fourfold a halving. For d 8 it runs 6, 1.5, 0.375, so two
    // halvings bring it under a pixel; for d 24 it runs 18, 4.5, 1.125, 0.28, so three. For d 1.2
    // it is 0.9, good enough on a long side but above the half pixel of the 12-pixel one, which
    // needs one halving.
    struct Case {
        const char* name;
        QPSPnt p[4];
        int halvings;
    } cases[] = {
        {"straight", {{0, 0}, {30, 0}, {60, 0}, {90, 0}}, 0},
        {"bowed, d 1.2", {{0, 0}, {30, 1.2}, {60, 1.2}, {90, 0}}, 0},
        {"bowed, d 1.2, spanning 12 pixels", {{0, 0}, {4, 1.2}, {8, 1.2}, {12, 0}}, 1},
        {"bowed, d 8 (within 6 pixels, 3/8 after two halvings)", {{0, 0}, {30, 8}, {60, 8}, {90, 0}}, 2},
        {"an S, d 24", {{0, 0}, {30, 8}, {60, -8}, {90, 0}}, 3},
        {"huge", {{0, 0}, {30, 1e12}, {60, 1e12}, {90, 0}}, kMaxSideHalvings},
        {"not a number", {{0, 0}, {30, nan}, {60, 0}, {90, 0}}, 0},
    };
    // The last two table rows guard the ends of the range: an enormous bow stops at
    // kMaxSideHalvings, and a NaN control gives 0 halvings instead of the maximum.
    for (const Case& c : cases) EXPECT_EQ(sideHalvings(c.p[0], c.p[1], c.p[2], c.p[3]), c.halvings) << c.name;

    // One colour, the side i = 0 bowed by 8 pixels: halved twice along j, each piece's side there is
    // the chord between the side's points at quarters.
    PatchRecord patch = squarePatch(90, {0.5, 0.5, 0.5, 0.5});
    // Moving both inner controls by 8 gives second differences of 8, the two-halvings row above.
    // The equal corner colours ask for no halving, so the four pieces come from the bow alone.
    patch.p[1].x -= 8, patch.p[2].x -= 8;
    const QPSPnt side[4] = {patch.p[0], patch.p[1], patch.p[2], patch.p[3]};
    // The bowed side reaches x = -6, so this clip must extend below zero.
    const double clip[4] = {-1e10, -1e10, 1e10, 1e10};
    std::vector<PatchRecord> pieces;
    subdividePatch(patch, 1, 0.04, clip, [&](const PatchRecord& inPiece) { pieces.push_back(inPiece); });
    ASSERT_EQ(pieces.size(), 4u);
    // The pieces are expected in order along j: piece b covers b / 4 to (b + 1) / 4 of the side.
    for (size_t b = 0; b < pieces.size(); ++b) {
        const QPSPnt a = bezierPoint(side[0], side[1], side[2], side[3], b / 4.0);
        const QPSPnt e = bezierPoint(side[0], side[1], side[2], side[3], (b + 1) / 4.0);
        for (int n = 0; n < 4; ++n) {
            const QPSPnt expected(n / 3.0, a, e);
            EXPECT_NEAR(pieces[b].p[n].x, expected.x, 1e-9) << b << ", " << n;
            EXPECT_NEAR(pieces[b].p[n].y, expected.y, 1e-9) << b << ", " << n;
        }
        // The straight sides keep their points; halfway along a chord is its middle.
        EXPECT_NEAR(pieces[b].p[12].x, 90, 1e-9);
        // The parameter belongs to the whole side, not to the piece. For b = 1 it is 0.375, midway
        // along the chord that joins the points at 0.25 and 0.5.
        const QPSPnt middle = sideChordPoint(side, 2, (b + 0.5) / 4);
        EXPECT_NEAR(middle.x, 0.5 * (a.x + e.x), 1e-9);
        EXPECT_NEAR(middle.y, 0.5 * (a.y + e.y), 1e-9);
    }
}

TEST(PatchGeometry, SubdivisionDropsPiecesOutsideTheClip) {
    const PatchRecord patch = squarePatch(1000, {0, 0, 1, 1});
    const double clip[4] = {0, 0, 100, 1000};  // the first tenth along i
    int pieces = 0;
    // The colour changes along i only, so the pieces are full-height strips. The fourth spans
    // 93.75 to 125 and is kept whole; the fifth starts beyond the clip.
    subdividePatch(patch, 1, 0.04, clip, [&](const PatchRecord&) { ++pieces; });
    EXPECT_EQ(pieces, 4);  // 32 pieces of 31.25 px, the fourth touching x = 100
}

TEST(PatchMeshFormat, RejectsBadLayouts) {
    struct Case {
        const char* name;
        int type, values, bitsPerCoordinate, bitsPerComponent, bitsPerFlag;
        // Four numbers for the coordinates and two for each value: 6 for one value, 10 for three.
        // The row with 33 values gets its full 70, so that it fails on the number of values and
        // not on a short Decode.
        size_t decodeLength;
        PSError expected;
    } cases[] = {
        {"good", 6, 1, 16, 8, 8, 6, PSError::noerror},
        {"32-bit coordinates", 7, 3, 32, 16, 2, 10, PSError::noerror},
        {"BitsPerCoordinate 33", 6, 1, 33, 8, 8, 6, PSError::rangecheck},
        {"BitsPerCoordinate 3", 6, 1, 3, 8, 8, 6, PSError::rangecheck},
        {"BitsPerComponent 32", 6, 1, 8, 32, 8, 6, PSError::rangecheck},
        {"BitsPerFlag 1", 6, 1, 8, 8, 1, 6, PSError::rangecheck},
        {"short Decode", 6, 3, 8, 8, 8, 6, PSError::rangecheck},
        {"33 values", 6, 33, 8, 8, 8, 70, PSError::rangecheck},
        {"ShadingType 5", 5, 1, 8, 8, 8, 6, PSError::rangecheck},
    };
    for (const Case& c : cases) {
        PatchMeshFormat format;
        format.shadingType = c.type, format.values = c.values;
        format.bitsPerCoordinate = c.bitsPerCoordinate, format.bitsPerComponent = c.bitsPerComponent;
        format.bitsPerFlag = c.bitsPerFlag;
        EXPECT_EQ(format.check(true, c.decodeLength), c.expected) << c.name;
    }
}

TEST(PatchMeshRead, StreamData) {
    const int corners[4] = {0, 51, 255, 102};  // p00, p03, p33, p30
    // Used only with flags other than 0, so the two leading zeros are never written; 204 and 153
    // decode to 0.8 and 0.6.
    const int next[4] = {0, 0, 204, 153};
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        PSError expected;
        size_t patches;
    };
    BitWriter one, two, bad1, bad5, padded;
    putSquarePatch(one, 0, corners);
    putSquarePatch(two, 0, corners), putSquarePatch(two, 2, next);
    putSquarePatch(bad1, 1, corners);
    putSquarePatch(bad5, 0, corners), putSquarePatch(bad5, 5, next);
    putSquarePatch(padded, 0, corners, 4), padded.used = 0;  // 4 bits of padding
    putSquarePatch(padded, 2, next, 4);                      // starts on the next byte
    std::vector<uint8_t> shortValues(one.bytes.begin(), one.bytes.end() - 1);
    // The extra zero byte reads as a flag 0 with nothing behind it, so it is an incomplete patch
    // and not padding. Only the unused bits of a last byte may follow a patch.
    std::vector<uint8_t> trailing = one.bytes;
    trailing.push_back(0);
    const Case cases[] = {
        {"one patch ending exactly", one.bytes, PSError::noerror, 1},
        {"a second patch on flag 2", two.bytes, PSError::noerror, 2},
        {"empty", {}, PSError::noerror, 0},
        {"each patch padded to a byte", padded.bytes, PSError::noerror, 2},
        {"ends inside the corner values", shortValues, PSError::ioerror, 0},
        {"a whole byte after the last patch", trailing, PSError::ioerror, 0},
        {"first flag 1", bad1.bytes, PSError::typecheck, 0},
        {"flag 5", bad5.bytes, PSError::typecheck, 0},
    };
    for (const Case& c : cases) {
        PatchList list;
        PatchMeshFormat format = byteFormat();
        // Picks the padded row by its position in the table, the only one written with 4-bit
        // flags. Inserting a row before it means changing this index.
        if (&c.data == &cases[3].data) format.bitsPerFlag = 4;
        EXPECT_EQ(list.readBits(c.data, format), c.expected) << c.name;
        // A failed read must leave no patches at all: the flag 5 and trailing byte rows both begin
        // with a complete, valid patch.
        EXPECT_EQ(list.patches.size(), c.patches) << c.name;
    }

    PatchList list;
    ASSERT_EQ(list.readBits(two.bytes, byteFormat()), PSError::noerror);
    const PatchRecord& a = list.patches[0];
    const PatchRecord& b = list.patches[1];
    EXPECT_DOUBLE_EQ(a.c[0][0], 0);
    EXPECT_DOUBLE_EQ(a.c[1][0], 0.2);
    // The third value in the stream belongs to p33 and lands in slot 3, the fourth belongs to p30
    // and lands in slot 2.
    EXPECT_DOUBLE_EQ(a.c[3][0], 1);
    EXPECT_DOUBLE_EQ(a.c[2][0], 0.4);
    // Flag 2 starts from p33, p32, p31, p30 and the values of p33 and p30.
    const int shared[4] = {15, 14, 13, 12};
    for (int n = 0; n < 4; ++n) {
        // Compared exactly, since shared points have to be the same numbers for neighbouring
        // patches to meet without a gap.
        EXPECT_EQ(b.p[n].x, a.p[shared[n]].x);
        EXPECT_EQ(b.p[n].y, a.p[shared[n]].y);
    }
    EXPECT_DOUBLE_EQ(b.c[0][0], 1);
    EXPECT_DOUBLE_EQ(b.c[1][0], 0.4);
    EXPECT_DOUBLE_EQ(b.c[3][0], 0.8);
    EXPECT_DOUBLE_EQ(b.c[2][0], 0.6);
}

TEST(PatchMeshRead, TensorInnerPointsDecodeAndClamp) {
    // Type 7 with 32-bit coordinates over Decode [0 100 -50 50], 16-bit values clamped to a Domain [0.25 0.75].
    PatchMeshFormat format = byteFormat(7);
    format.bitsPerCoordinate = 32, format.bitsPerComponent = 16;
    const double decode[6] = {0, 100, -50, 50, 0, 1};
    std::copy(decode, decode + 6, format.decode);
    format.range[0] = 0.25, format.range[1] = 0.75;
    BitWriter w;
    w.put(0, 8);
    // Every y is raw 0, which decodes to -50. The x values alternate between 0 and 0x80000000 by
    // reading order, and the last is all ones, so a point stored in the wrong place or a 32-bit
    // value taken as signed shows up.
    for (int n = 0; n < 16; ++n) w.put(n == 15 ? 0xFFFFFFFFu : uint64_t{0x80000000u} * (n % 2), 32), w.put(0, 32);
    // Values for p00, p03, p33 and p30 in that order. 0x3000 is about 0.1875 of full scale, below
    // the lower limit of 0.25.
    for (int v : {0, 0x8000, 0xFFFF, 0x3000}) w.put(v, 16);
    PatchList list;
    ASSERT_EQ(list.readBits(w.bytes, format), PSError::noerror);
    ASSERT_EQ(list.patches.size(), 1u);
    const PatchRecord& p = list.patches[0];
    EXPECT_DOUBLE_EQ(p.p[9].x, 100);  // p21, the last point read: 0xFFFFFFFF
    EXPECT_DOUBLE_EQ(p.p[9].y, -50);
    EXPECT_NEAR(p.p[3].x, 100.0 * 0x80000000u / 4294967295.0, 1e-9);  // p03, read fourth
    EXPECT_DOUBLE_EQ(p.p[15].x, 0);                                   // p33, read seventh
    EXPECT_DOUBLE_EQ(p.c[0][0], 0.25);                               // 0 clamped up
    EXPECT_DOUBLE_EQ(p.c[3][0], 0.75);                               // 1 clamped down
    EXPECT_NEAR(p.c[1][0], 0x8000 / 65535.0, 1e-12);
    EXPECT_DOUBLE_EQ(p.c[2][0], 0.25);  // 0x3000 / 65535 below the Domain
}

TEST(PatchMeshRead, NumberData) {
    std::vector<double> patch = {0};
    for (int n = 0; n < 12; ++n) patch.push_back(n), patch.push_back(2 * n);
    // 1.5 and -1 lie outside the range of 0 to 1, and the patch is still accepted. With the flag
    // and 12 points this makes 1 + 24 + 4 = 29 numbers.
    for (double v : {0.0, 0.5, 1.5, -1.0}) patch.push_back(v);
    struct Case {
        const char* name;
        std::vector<double> numbers;
        size_t notNumberAt;  // SIZE_MAX: all numbers
        PSError expected;
        size_t patches;
    };
    std::vector<double> twoFlag1 = patch;
    twoFlag1.push_back(1.7);  // a real flag is truncated
    // What a continuing patch needs after its flag: eight points and two corner values, 18
    // numbers.
    for (int n = 0; n < 8 * 2 + 2; ++n) twoFlag1.push_back(n);
    std::vector<double> firstFlag2 = patch;
    firstFlag2[0] = 2;
    const Case cases[] = {
        {"one patch", patch, SIZE_MAX, PSError::noerror, 1},
        {"flag 1.7 on the second", twoFlag1, SIZE_MAX, PSError::noerror, 2},
        {"first flag 2", firstFlag2, SIZE_MAX, PSError::typecheck, 0},
        {"short", std::vector<double>(patch.begin(), patch.end() - 1), SIZE_MAX, PSError::typecheck, 0},
        {"a non-number", patch, 7, PSError::typecheck, 0},
        {"a NaN", [&] { auto n = patch; n[3] = NAN; return n; }(), SIZE_MAX, PSError::typecheck, 0},
    };
    PatchMeshFormat format = byteFormat();
    format.range[0] = 0, format.range[1] = 1;
    for (const Case& c : cases) {
        PatchList list;
        // The reader asks for numbers by index and treats a false return as an element that is no
        // number. Running short is a typecheck here, where bit data gives an ioerror.
        const PSError error = list.readNumbers(c.numbers.size(), [&](size_t inIndex, double& outValue) {
            outValue = c.numbers[inIndex];
            return inIndex != c.notNumberAt;
        }, format);
        EXPECT_EQ(error, c.expected) << c.name;
        EXPECT_EQ(list.patches.size(), c.patches) << c.name;
    }
}

// A job whose allocations stop at a cap, as a context's own does.
class CappedJob : public JobEnvironment {
public:
    explicit CappedJob(size_t inCap) : mCap(inCap) {}
    bool charges() const override { return true; }
    // Checks before adding, so a refused charge leaves mUsed as it was. Reaching the cap exactly
    // is allowed; one byte more throws.
    void charge(size_t inBytes) override {
        if (mUsed + inBytes > mCap) throw PSException{PSError::VMerror};
        mUsed += inBytes;
    }
    // Callers may give back only what they were charged, as mUsed is unsigned and would wrap below
    // zero.
    void release(size_t inBytes) override { mUsed -= inBytes; }

private:
    size_t mCap, mUsed = 0;
};

TEST(PatchMeshRead, HugeMeshStopsAtTheMemoryCap) {
    // 10^8 vertices' worth of numbers, none of them stored by the caller.
    const size_t perPatch = 1 + 24 + 4;
    // About 8.3 million patches, or 241,666,657 numbers. The callback below computes each one on
    // demand, so the memory charged is what the reader itself allocates.
    const size_t count = size_t{100'000'000} / 12 * perPatch;
    CappedJob job(64 << 20);
    PatchList list;
    {
        // Makes job the current environment for this block, so that the reader's allocations are
        // charged to it.
        JobEnvironment::Scope scope(job);
        try {
            list.readNumbers(count, [&](size_t inIndex, double& outValue) {
                // Every 29th number, starting with the first, is a flag 0; the others are 0.5,
                // valid both as coordinates and as colours.
                outValue = inIndex % perPatch == 0 ? 0 : 0.5;
                return true;
            }, byteFormat());
            ADD_FAILURE() << "read past the cap";
        } catch (const PSException& e) {
            EXPECT_EQ(e.code, PSError::VMerror);
        }
        list.patches = {};
    }
}

TEST(PatchMeshRead, SetMatrixMapsFromTheMatrixLastApplied) {
    PatchList list;
    list.patches.push_back(squarePatch(3, {0, 0, 0, 0}));
    list.setMatrix(QPSMatrix(2, 0, 0, 2, 10, 20));
    // Has to replace the first matrix, not add to it. The square 0..3 maps to x = 5 - y, from 2 to
    // 5, and y = x + 5, from 5 to 8. Applied to the already scaled points, it would give x from
    // -21 to -15.
    list.setMatrix(QPSMatrix(0, 1, -1, 0, 5, 5));  // a quarter turn
    double box[4];
    // Asserted because box has no values of its own to compare if bounds fails.
    ASSERT_TRUE(list.bounds(box));
    EXPECT_NEAR(box[0], 2, 1e-12);
    EXPECT_NEAR(box[1], 5, 1e-12);
    EXPECT_NEAR(box[2], 5, 1e-12);
    EXPECT_NEAR(box[3], 8, 1e-12);
}

}  // namespace
