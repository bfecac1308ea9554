#include "pssrc/shading/ShaPatchScan.h"

#include <algorithm>
#include <cmath>

#include "pssrc/geom/DeviceTolerance.h"
#include "pssrc/raster/FillTraverse.h"
#include "pssrc/raster/SpanBatch.h"
#include "pssrc/shading/ShadeCommon.h"

namespace {

// Whether control point inC lies within a tenth of a pixel of the chord from inA to inB, between its ends.
bool nearChord(const QPSPnt& inA, const QPSPnt& inC, const QPSPnt& inB) {
    const double dx = inB.x - inA.x, dy = inB.y - inA.y, cx = inC.x - inA.x, cy = inC.y - inA.y;
    const double length2 = dx * dx + dy * dy;
    if (!(length2 > 0)) return cx * cx + cy * cy < 0.01;
    const double along = cx * dx + cy * dy, across = cx * dy - cy * dx;
    return along >= 0 && along <= length2 && across * across < 0.01 * length2;
}

// The components' levels along a row, each stepped by its differences and written to its plane.
struct LevelSteps {
    double value[kMaxClrComps], step[kMaxClrComps], step2[kMaxClrComps];
    uint8_t* plane[kMaxClrComps];

    // Components inFirst .. inFirst + N - 1 over columns x0..x1, stepped side by side.
    template <int N>
    void run(int inFirst, int inX0, int inX1) {
        double v[N], d[N], d2[N];
        uint8_t* p[N];
        for (int k = 0; k < N; ++k) {
            v[k] = value[inFirst + k], d[k] = step[inFirst + k], d2[k] = step2[inFirst + k];
            p[k] = plane[inFirst + k];
        }
        for (int x = inX0; x <= inX1; ++x) {
            for (int k = 0; k < N; ++k) {
                p[k][x] = static_cast<uint8_t>(v[k] > 0 ? (v[k] < 255 ? v[k] : 255) : 0);
                v[k] += d[k];
                d[k] += d2[k];
            }
        }
    }
};

}  // namespace

ShaPatchScan::ShaPatchScan(const PatchRecord& inPatch, int inValues, const Evaluator& inEvaluator,
                           const double inOrigin[2], ScanAlClr8& ioLine)
    : mPatch(inPatch), mValues(inValues), mEvaluator(inEvaluator), mOrigin{inOrigin[0], inOrigin[1]},
      mCorner{inPatch.p[0], inPatch.p[3], inPatch.p[15], inPatch.p[12]}, mRow(ioLine) {}

int ShaPatchScan::fill(FillTraverse& inFiller, RenProc* inNext) {
    setnext(inNext);
    inFiller.setSink(this);
    // The filler samples row r at y = r and spans cover what lies inside it: moved by half a pixel,
    // row r is sampled through the pixel centres and a column is inside when its centre is.
    QPSMatrix toNext(MATINIT_Ident);
    toNext.set(1, 0, 0, 1, -mOrigin[0] - 0.5, -mOrigin[1] - 0.5);
    inFiller.setMatrix(toNext);
    inFiller.setpolybit(ScanTraverse::kEvenOddBit, 0);
    inFiller.start(0);
    const QPSPnt* p = mPatch.p;
    inFiller.mto(&p[0].x, 1);
    constexpr int kSides[4][4] = {{0, 1, 2, 3}, {3, 7, 11, 15}, {15, 14, 13, 12}, {12, 8, 4, 0}};
    for (const auto& side : kSides) {
        const QPSPnt &a = p[side[0]], &b = p[side[1]], &c = p[side[2]], &d = p[side[3]];
        if (nearChord(a, b, d) && nearChord(a, c, d))
            inFiller.lto(&d.x);  // a side no curve would change by a pixel's tenth: cheaper as a line
        else
            inFiller.b3to(&b.x, &c.x, &d.x);
    }
    inFiller.finish();
    return 1;
}

int ShaPatchScan::sety(int inY) {
    const double y = inY + mOrigin[1];
    struct End {
        double x, u, v;
    } ends[2];
    int found = 0;
    // The edges (P3, P0), (P0, P1), (P1, P2), (P2, P3), and (u, v) along each as t runs from A to B.
    constexpr int kEdges[4][2] = {{3, 0}, {0, 1}, {1, 2}, {2, 3}};
    for (const auto& edge : kEdges) {
        const QPSPnt& a = mCorner[edge[0]];
        const QPSPnt& b = mCorner[edge[1]];
        if (!(std::min(a.y, b.y) <= y && y < std::max(a.y, b.y))) continue;
        const double t = (y - a.y) / (b.y - a.y);
        End& end = ends[found];
        end.x = a.x + (b.x - a.x) * t;
        switch (edge[0]) {
            case 3: end.u = 0, end.v = 1 - t; break;
            case 0: end.u = t, end.v = 0; break;
            case 1: end.u = 1, end.v = t; break;
            default: end.u = 1 - t, end.v = 1; break;
        }
        if (++found == 2) break;
    }
    if (found < 2) {
        // Through a corner or outside: the two corners nearest in y, the lower number first among equals.
        constexpr double kCornerUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        int order[4] = {0, 1, 2, 3};
        std::stable_sort(order, order + 4, [&](int inA, int inB) {
            return std::fabs(mCorner[inA].y - y) < std::fabs(mCorner[inB].y - y);
        });
        for (int n = 0; n < 2; ++n) ends[n] = {mCorner[order[n]].x, kCornerUV[order[n]][0], kCornerUV[order[n]][1]};
    }
    if (ends[1].x < ends[0].x) std::swap(ends[0], ends[1]);
    mLeftX = ends[0].x, mLeftU = ends[0].u, mLeftV = ends[0].v;
    const double width = ends[1].x - ends[0].x;
    const bool wide = width > deviceTolerance();
    mDuDx = wide ? (ends[1].u - ends[0].u) / width : 0;
    mDvDx = wide ? (ends[1].v - ends[0].v) / width : 0;
    return 1;
}

void ShaPatchScan::uvAt(int inX, double& outU, double& outV) const {
    const double b = inX + mOrigin[0] - mLeftX;
    outU = mLeftU + b * mDuDx;
    outV = mLeftV + b * mDvDx;
}

void ShaPatchScan::colorAt(int inX, double* outValues) const {
    double u, v;
    uvAt(inX, u, v);
    const auto& c = mPatch.c;
    for (int k = 0; k < mValues; ++k) {
        const double top = c[0][k] + u * (c[1][k] - c[0][k]);
        const double bottom = c[2][k] + u * (c[3][k] - c[2][k]);
        outValues[k] = top + v * (bottom - top);
    }
}

void ShaPatchScan::renderspans(const SpanBatch* inBatch) {
    if (!next) return;
    BufferInfo info;
    next->getInfo(&info);
    if (info.width <= 0) return;
    if (mRow.mWidth != info.width || !(mRow.mDef == info.clrdef) || !mRow.basemem())
        mRow.init(info.clrdef, info.width, RowAlloc::Yes);
    const int count = std::min<int>(info.clrdef.mCount, kMaxClrComps);
    // The piece is small enough for its colour to be taken as bilinear in device colour as well: the
    // corners are converted once and the pixels blend them, in levels 0..255.
    if (mConvertedComps != count) {
        for (int corner = 0; corner < 4; ++corner) {
            mEvaluator(mPatch.c[corner], mDevice[corner]);
            for (int k = 0; k < count; ++k) mDevice[corner][k] = unitClamp(mDevice[corner][k]) * 255;
        }
        mConvertedComps = count;
    }
    // Along a row u and v are linear in x, so each component is a quadratic in x, stepped by
    // differences: a + b t + c t^2 with t the columns from x0.
    for (int s = 0; s < inBatch->count; ++s) {
        const Span& span = inBatch->spans[s];
        int x0, x1;
        // An edge that crosses no row of centres paints nothing: the sides are padded apart.
        if (span.kind == kSpanFlatEdge || !centreColumns(span.x0 + 0.5, span.x1 + 0.5, 0, info.width - 1, x0, x1)) continue;
        sety(span.y);
        mRow.setcover(x0, x1, span.y);
        double u0, v0;
        uvAt(x0, u0, v0);
        u0 = unitClamp(u0), v0 = unitClamp(v0);
        const double du = std::isfinite(mDuDx) ? mDuDx : 0, dv = std::isfinite(mDvDx) ? mDvDx : 0;
        std::fill(mRow.mData + x0, mRow.mData + x1 + 1, uint8_t{128});
        LevelSteps steps;
        for (int k = 0; k < count; ++k) {
            const double e1 = mDevice[1][k] - mDevice[0][k], e2 = mDevice[2][k] - mDevice[0][k];
            const double e3 = mDevice[0][k] - mDevice[1][k] - mDevice[2][k] + mDevice[3][k];
            steps.value[k] = mDevice[0][k] + e1 * u0 + e2 * v0 + e3 * u0 * v0 + 0.5;
            const double c = e3 * du * dv;
            steps.step[k] = e1 * du + e2 * dv + e3 * (u0 * dv + v0 * du) + c;  // f(1) - f(0)
            steps.step2[k] = 2 * c;
            steps.plane[k] = mRow.mPlane[k];
        }
        switch (count) {
            case 1: steps.run<1>(0, x0, x1); break;
            case 3: steps.run<3>(0, x0, x1); break;
            case 4: steps.run<4>(0, x0, x1); break;
            default:
                for (int k = 0; k < count; ++k) steps.run<1>(k, x0, x1);
        }
        next->rendercolor(&mRow);
    }
}
