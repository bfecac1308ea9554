#include "pssrc/raster/BlendKernels.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "pssrc/pixel/ClrBlend.h"
#include "pssrc/pixel/ScanAlD.h"
#include "pssrc/pixel/ScanAl16.h"

namespace {

using Real = long double;

// Backdrop values are divided, not multiplied by the reciprocal, so that 65535 reads as exactly 1.
constexpr Real kScale16 = 65535.0L;

Real clamp01(Real v) { return v <= 0 ? 0 : v >= 1 ? 1 : v; }

Real separable(int inMode, Real cb, Real cs) {
    switch (inMode) {
        case BM_Multiply: return cb * cs;
        case BM_Screen: return cs + cb * (1 - cs);
        case BM_Overlay: return cb < 0.5L ? 2 * cb * cs : 1 - 2 * (1 - cs) * (1 - cb);
        case BM_Darken: return cb < cs ? cb : cs;
        case BM_Lighten: return cb > cs ? cb : cs;
        case BM_ColorDodge:
            if (cs != 1) return std::min<Real>(cb / (1 - cs), 1);
            return cb > 0 ? 1 : 0;
        case BM_ColorBurn:
            if (cs == 0) return cb == 1 ? 1 : 0;
            if (cs == 1) return cb;
            return std::max<Real>(1 - (1 - cb) / cs, 0);
        case BM_HardLight: return cs < 0.5L ? 2 * cs * cb : 1 - 2 * (1 - cb) * (1 - cs);
        // The polynomial form, not the square-root one.
        case BM_SoftLight: return clamp01(cb * cb + 2 * cb * cs - 2 * cb * cb * cs);
        case BM_Difference: return cs > cb ? cs - cb : cb - cs;
        case BM_Exclusion: return clamp01(cb + cs - 2 * cb * cs);
        default: return cs;
    }
}

struct RGB {
    Real c[3];
};

Real lum(const RGB& inC) { return 0.3L * inC.c[0] + 0.59L * inC.c[1] + 0.11L * inC.c[2]; }
Real maxOf(const RGB& inC) { return std::max({inC.c[0], inC.c[1], inC.c[2]}); }
Real minOf(const RGB& inC) { return std::min({inC.c[0], inC.c[1], inC.c[2]}); }

void scaleAbout(RGB* ioC, Real inL, Real inFactor) {
    for (Real& v : ioC->c) v = inL + inFactor * (v - inL);
}

// Brings the colour into 0..1 about L, choosing the side by the luminance change d.
void clipByDirection(RGB* ioC, Real inL, Real inD) {
    const Real n = minOf(*ioC), x = maxOf(*ioC);
    if (!(n < 0 || x > 1)) return;
    const Real theDen = inD > 0 ? x - inL : inL - n;
    if (theDen == 0) return;
    scaleAbout(ioC, inL, inD > 0 ? (1 - inL) / theDen : inL / theDen);
}

// Brings the colour into 0..1 about L, choosing the side by the component below 0.
void clipByMinimum(RGB* ioC, Real inL) {
    const Real n = minOf(*ioC), x = maxOf(*ioC);
    if (!(n < 0 || x > 1)) return;
    const Real theDen = n < 0 ? inL - n : x - inL;
    if (theDen == 0) return;
    scaleAbout(ioC, inL, n < 0 ? inL / theDen : (1 - inL) / theDen);
}

RGB luminosity(const RGB& cb, const RGB& cs) {
    const Real d = lum(cs) - lum(cb);
    RGB r{{cb.c[0] + d, cb.c[1] + d, cb.c[2] + d}};
    clipByDirection(&r, lum(cs), d);
    return r;
}

RGB color(const RGB& cb, const RGB& cs) {
    const Real d = lum(cb) - lum(cs);
    RGB r{{cs.c[0] + d, cs.c[1] + d, cs.c[2] + d}};
    clipByDirection(&r, lum(cb), d);
    return r;
}

RGB saturation(const RGB& cb, const RGB& cs) {
    const Real theRange = maxOf(cb) - minOf(cb);
    if (theRange == 0) return cb;
    RGB r = cb;
    const Real L = lum(cb);
    scaleAbout(&r, L, (maxOf(cs) - minOf(cs)) / theRange);
    clipByMinimum(&r, L);
    return r;
}

// The step that follows Color in Hue: the colour's saturation becomes the backdrop's.
RGB hueStep(const RGB& cb, const RGB& c) {
    const Real theRange = maxOf(c) - minOf(c);
    if (theRange == 0) return c;
    RGB r = c;
    const Real L = lum(c);
    scaleAbout(&r, L, (maxOf(cb) - minOf(cb)) / theRange);
    clipByMinimum(&r, L);
    return r;
}

// A complemented CMYK colour as three additive components.
RGB reduced(Real c, Real m, Real y, Real k) {
    const Real theBlack = 1 - k;
    return RGB{{std::max<Real>(0, c - theBlack), std::max<Real>(0, m - theBlack), std::max<Real>(0, y - theBlack)}};
}

// The device space whose kernels serve a line: the device spaces themselves, and an ICC-based line
// by its component count; CS_None for the others (non-separable modes leave them alone).
ClrSpace kernelSpace(const ClrDef& inDef) {
    const ClrSpace theSpace = inDef.space();
    if (theSpace == CS_DeviceGray || theSpace == CS_DeviceRGB || theSpace == CS_DeviceCMYK) return theSpace;
    return theSpace == CS_ICCBased ? ClrDef::devClrType(inDef.ncomp()) : CS_None;
}

// Painted lines come in runs of one colour over runs of one backdrop: a column whose inputs equal the
// previous column's takes its result, which the kernels, being pure, would give again. The source is
// compared by its bits, so -0 and NaN are recomputed rather than matched.
template <int N>
class LastColumn {
public:
    bool matches(double* const* inLine, const uint16_t* const* inBack, int inX) const {
        if (!mSet) return false;
        for (int p = 0; p < N; ++p)
            if (inBack[p][inX] != mBack[p] || std::bit_cast<uint64_t>(inLine[p][inX]) != mSource[p]) return false;
        return true;
    }
    void copyTo(double* const* ioLine, int inX) const {
        for (int p = 0; p < N; ++p) ioLine[p][inX] = mResult[p];
    }
    // Keeps the inputs before the kernel overwrites the line; remember() then keeps its result.
    void keepInputs(double* const* inLine, const uint16_t* const* inBack, int inX) {
        for (int p = 0; p < N; ++p) mBack[p] = inBack[p][inX], mSource[p] = std::bit_cast<uint64_t>(inLine[p][inX]);
    }
    void remember(double* const* inLine, int inX) {
        for (int p = 0; p < N; ++p) mResult[p] = inLine[p][inX];
        mSet = true;
    }

private:
    bool mSet = false;
    uint16_t mBack[N] = {};
    uint64_t mSource[N] = {};
    double mResult[N] = {};
};

void nonSeparable(int inMode, ScanAlClrD* ioLine, const ScanAlClr16* inBack, int inX0, int inX1) {
    const ClrSpace theSpace = kernelSpace(ioLine->mDef);
    double** P = ioLine->mPlane;
    uint16_t* const* B = inBack->mPlane;
    if (theSpace == CS_DeviceGray) {
        if (inMode == BM_Luminosity) return;
        for (int p = 0; p < ioLine->mDef.ncomp(); ++p)
            for (int x = inX0; x <= inX1; ++x) P[p][x] = static_cast<double>(B[p][x] / kScale16);
        return;
    }
    if (theSpace == CS_DeviceRGB) {
        LastColumn<3> theLast;
        for (int x = inX0; x <= inX1; ++x) {
            if (theLast.matches(P, B, x)) {
                theLast.copyTo(P, x);
                continue;
            }
            theLast.keepInputs(P, B, x);
            const RGB cs{{P[0][x], P[1][x], P[2][x]}};
            const RGB cb{{B[0][x] / kScale16, B[1][x] / kScale16, B[2][x] / kScale16}};
            RGB r;
            switch (inMode) {
                case BM_Luminosity: r = luminosity(cb, cs); break;
                case BM_Color: r = color(cb, cs); break;
                case BM_Saturation: r = saturation(cb, cs); break;
                default: r = hueStep(cb, color(cb, cs)); break;
            }
            for (int p = 0; p < 3; ++p) P[p][x] = static_cast<double>(r.c[p]);
            theLast.remember(P, x);
        }
        return;
    }
    if (theSpace != CS_DeviceCMYK) return;
    LastColumn<4> theLast;
    for (int x = inX0; x <= inX1; ++x) {
        if (theLast.matches(P, B, x)) {
            theLast.copyTo(P, x);
            continue;
        }
        theLast.keepInputs(P, B, x);
        const Real kb = B[3][x] / kScale16;
        const RGB cb = reduced(B[0][x] / kScale16, B[1][x] / kScale16, B[2][x] / kScale16, kb);
        Real k = P[3][x];
        const RGB cs = reduced(P[0][x], P[1][x], P[2][x], k);
        RGB r;
        switch (inMode) {
            case BM_Luminosity: r = luminosity(cb, cs), k = kb; break;
            case BM_Color: r = color(cb, cs); break;
            case BM_Saturation: r = saturation(cb, cs); break;
            default: {
                // Color leaves its result in the line with the line's K; the Hue step reduces it again.
                const RGB c = color(cb, cs);
                r = hueStep(cb, reduced(c.c[0], c.c[1], c.c[2], k));
                k = kb;
                break;
            }
        }
        for (int p = 0; p < 3; ++p) P[p][x] = static_cast<double>(r.c[p]);
        P[3][x] = static_cast<double>(k);
        theLast.remember(P, x);
    }
}

}  // namespace

void applyBlendMode(int inMode, ScanAlClrD* ioLine, const ScanAlClr16* inBackdrop) {
    if (inMode <= BM_Normal || inMode > BM_Luminosity || !ioLine || !inBackdrop) return;
    const int x0 = std::max(ioLine->mFirst, 0);
    const int x1 = std::min({ioLine->mLast, ioLine->mWidth - 1, inBackdrop->mWidth - 1});
    if (x1 < x0) return;
    if (inMode >= BM_Hue) {
        const ClrSpace theSpace = kernelSpace(ioLine->mDef);
        if (theSpace == CS_None) return;
        const int theNeeded = theSpace == CS_DeviceCMYK ? 4 : theSpace == CS_DeviceRGB ? 3 : 1;
        if (ioLine->mDef.ncomp() < theNeeded || inBackdrop->mDef.ncomp() < theNeeded) return;
        nonSeparable(inMode, ioLine, inBackdrop, x0, x1);
        return;
    }
    const int theComps = std::min(ioLine->mDef.ncomp(), inBackdrop->mDef.ncomp());
    for (int p = 0; p < theComps; ++p) {
        double* const theLine[1] = {ioLine->mPlane[p]};
        const uint16_t* const theBack[1] = {inBackdrop->mPlane[p]};
        LastColumn<1> theLast;
        for (int x = x0; x <= x1; ++x) {
            if (theLast.matches(theLine, theBack, x)) {
                theLast.copyTo(theLine, x);
                continue;
            }
            theLast.keepInputs(theLine, theBack, x);
            theLine[0][x] = static_cast<double>(separable(inMode, theBack[0][x] / kScale16, static_cast<Real>(theLine[0][x])));
            theLast.remember(theLine, x);
        }
    }
}
