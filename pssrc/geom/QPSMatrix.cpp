/*
 * Builds, combines, inverts and applies affine matrices. The flags word links the two halves:
 * operations that change values mostly finish with setFlags, and the mapping methods pick their
 * formula from the word without looking at the values. translate, rndOffset and norm keep the word
 * as it is, and setScale stores the caller's. Products are formed by the two-matrix concat, which
 * the one-matrix forms and the rotations reach through a temporary.
 */
#include "pssrc/geom/QPSMatrix.h"

#include <algorithm>
#include <cmath>

#include "pssrc/geom/DeviceTolerance.h"

namespace {

constexpr double kDegToRad = 0.017453292519943295;

}  // namespace

QPSMatrix::QPSMatrix(MATINIT_ inKind) {
    if (inKind == MATINIT_Ident) {
        ident();
    } else {
        a = b = c = d = e = f = 0;
        flags = 0;
    }
}

void QPSMatrix::operator=(const QPSMatrix& inM) {
    a = inM.a; b = inM.b; c = inM.c; d = inM.d; e = inM.e; f = inM.f;
    flags = inM.flags;
}

void QPSMatrix::setScale(double inSx, double inSy, int inFlags) {
    a = inSx; b = 0; c = 0; d = inSy; e = 0; f = 0;
    flags = inFlags;
}

void QPSMatrix::ident() {
    a = 1; b = 0; c = 0; d = 1; e = 0; f = 0;
    // setFlags would add kNoOffset for the same values, so test single bits rather than comparing
    // whole words.
    flags = kIdent | kScale;
}

// [2 0 0 3 5 0] gets kScale alone, [1 0 0.5 1 0 0] gets kSkew and kNoOffset, and a quarter turn
// with both b and c nonzero gets only kNoOffset. The comparisons are exact, so a tiny rounding
// residue in b or c rules out kScale.
void QPSMatrix::setFlags() {
    int32_t theFlags = 0;
    if (b == 0 && c == 0) {
        theFlags = kScale;
        if (a == 1 && d == 1 && e == 0 && f == 0) theFlags |= kIdent;
    } else if ((b == 0) != (c == 0)) {
        theFlags = kSkew;
    }
    if (e == 0 && f == 0) theFlags |= kNoOffset;
    flags = theFlags;
}

void QPSMatrix::read(double* outA, double* outB, double* outC, double* outD, double* outE, double* outF) const {
    *outA = a; *outB = b; *outC = c; *outD = d; *outE = e; *outF = f;
}

// e and f are kept and setFlags reads them, so they must already hold values; the default
// constructor leaves them unset.
void QPSMatrix::write(double inA, double inB, double inC, double inD) {
    a = inA; b = inB; c = inC; d = inD;
    setFlags();
}

void QPSMatrix::set(double inA, double inB, double inC, double inD, double inE, double inF) {
    a = inA; b = inB; c = inC; d = inD; e = inE; f = inF;
    setFlags();
}

void QPSMatrix::set(const double* inSix) { set(inSix[0], inSix[1], inSix[2], inSix[3], inSix[4], inSix[5]); }

void QPSMatrix::getCenOffset(double* outT) const {
    outT[0] = std::floor(e + 0.5);
    outT[1] = std::floor(f + 0.5);
}

void QPSMatrix::setOffset(const double* inT) {
    e = inT[0];
    f = inT[1];
    setFlags();
}

void QPSMatrix::addOffset(const double* inT) {
    e += inT[0];
    f += inT[1];
    setFlags();
}

void QPSMatrix::rndOffset() {
    e = std::floor(e);
    // A half goes down here: 2.5 gives 2 and 2.6 gives 3.
    f = std::ceil(f - 0.5);
}

void QPSMatrix::concat(const QPSMatrix& inM) {
    // The temporary is needed because the two-matrix form reads its operands while it writes its
    // own fields.
    QPSMatrix theProduct;
    theProduct.concat(inM, *this);
    *this = theProduct;
}

void QPSMatrix::concat2(const QPSMatrix& inM) {
    QPSMatrix theProduct;
    theProduct.concat(*this, inM);
    *this = theProduct;
}

// Order matters: doubling and then moving by 5 gives e = 5, while moving first gives e = 10.
void QPSMatrix::concat(const QPSMatrix& inM1, const QPSMatrix& inM2) {
    a = inM1.a * inM2.a + inM1.b * inM2.c;
    b = inM1.a * inM2.b + inM1.b * inM2.d;
    c = inM1.c * inM2.a + inM1.d * inM2.c;
    d = inM1.c * inM2.b + inM1.d * inM2.d;
    e = inM1.e * inM2.a + inM1.f * inM2.c + inM2.e;
    f = inM1.e * inM2.b + inM1.f * inM2.d + inM2.f;
    setFlags();
}

void QPSMatrix::rotate(double inCos, double inSin) {
    concat(QPSMatrix(inCos, inSin, -inSin, inCos, 0.0, 0.0, 0));
}

void QPSMatrix::rotate(double inDegrees) { rotate(std::cos(inDegrees * kDegToRad), std::sin(inDegrees * kDegToRad)); }

void QPSMatrix::rotateRads(double inRadians) { rotate(std::cos(inRadians), std::sin(inRadians)); }

// The root is never negative, so this covers turns from 0 to 180 degrees; a cosine beyond ±1
// yields NaN.
void QPSMatrix::rotateCos(double inCos) { rotate(inCos, std::sqrt(1 - inCos * inCos)); }

// The scale acts before this matrix, so the offset stays: [2 0 0 2 10 0] scaled by 3 keeps e = 10,
// where scale2 makes it 30. Under kScale b and c are taken as zero and skipped.
void QPSMatrix::scale(double inSx, double inSy) {
    a *= inSx;
    d *= inSy;
    if (!(flags & kScale)) {
        b *= inSx;
        c *= inSy;
    }
    setFlags();
}

void QPSMatrix::scale2(double inSx, double inSy) {
    a *= inSx;
    d *= inSy;
    if (!(flags & kScale)) {
        c *= inSx;
        b *= inSy;
    }
    e *= inSx;
    f *= inSy;
    setFlags();
}

void QPSMatrix::translate(double inTx, double inTy) {
    // The shift passes through the linear part first: (1, 1) on [2 0 0 3 0 0] adds 2 to e and 3 to
    // f.
    e += inTx * a + inTy * c;
    f += inTx * b + inTy * d;
}

void QPSMatrix::swapXY() {
    std::swap(a, b);
    std::swap(c, d);
    std::swap(e, f);
    setFlags();
}

int QPSMatrix::invert(const QPSMatrix& inM) {
    if (inM.flags & kIdent) {
        if (&inM != this) ident();
        return 1;
    }
    const double theDet = inM.a * inM.d - inM.c * inM.b;
    // The test is for exact zero, so a nearly singular matrix is still inverted, with very large
    // values.
    if (theDet == 0) return 0;
    const double r = 1 / theDet;
    // inM may be this matrix, as in invert(), so the formulas read a copy. [2 0 0 4 6 8] has
    // determinant 8 and becomes [0.5 0 0 0.25 −3 −2].
    const QPSMatrix m = inM;
    a = m.d * r;
    b = -m.b * r;
    c = -m.c * r;
    d = m.a * r;
    e = r * (m.c * m.f - m.d * m.e);
    f = r * (m.b * m.e - m.a * m.f);
    setFlags();
    return 1;
}

void QPSMatrix::mul(const double* inP, double* outP) const {
    const double x = inP[0], y = inP[1];
    if (flags & kIdent) {
        outP[0] = x;
        outP[1] = y;
    } else if (flags & kScale) {
        outP[0] = a * x + e;
        outP[1] = d * y + f;
    } else {
        outP[0] = a * x + c * y + e;
        outP[1] = b * x + d * y + f;
    }
}

void QPSMatrix::mul(const QPSPnt* inP, QPSPnt* outP, int inN) const {
    if (flags & kIdent) {
        if (inP != outP) std::copy(inP, inP + std::max(inN, 0), outP);
        return;
    }
    if (flags & kScale) {
        for (int i = 0; i < inN; ++i) {
            // Copying the point first lets both arrays be the same one, since x is overwritten
            // before y is computed. A count of zero or less maps nothing.
            const QPSPnt p = inP[i];
            outP[i].x = a * p.x + e;
            outP[i].y = d * p.y + f;
        }
        return;
    }
    for (int i = 0; i < inN; ++i) {
        const QPSPnt p = inP[i];
        outP[i].x = a * p.x + c * p.y + e;
        outP[i].y = b * p.x + d * p.y + f;
    }
}

void QPSMatrix::dmul(const double* inP, double* outP) const {
    const double x = inP[0], y = inP[1];
    if (flags & kIdent) {
        outP[0] = x;
        outP[1] = y;
    } else if (flags & kScale) {
        outP[0] = a * x;
        outP[1] = d * y;
    } else {
        outP[0] = a * x + c * y;
        outP[1] = b * x + d * y;
    }
}

void QPSMatrix::dmuladd(const double* inP, double* outP) const {
    double theD[2];
    dmul(inP, theD);
    outP[0] += theD[0];
    outP[1] += theD[1];
}

int QPSMatrix::ivmul(const double* inP, double* outP) const {
    // Under kIdent the offset is ignored, just as mul ignores it, so the two stay inverse to each
    // other.
    if (flags & kIdent) return ivdmul(inP, outP);
    const double theOffset[2] = {inP[0] - e, inP[1] - f};
    return ivdmul(theOffset, outP);
}

int QPSMatrix::ivdmul(const double* inP, double* outP) const {
    if (flags & kIdent) {
        outP[0] = inP[0];
        outP[1] = inP[1];
        return 1;
    }
    const double theDet = d * a - c * b;
    if (theDet == 0) return 0;
    const double x = inP[0], y = inP[1];
    if (flags & kScale) {
        // With b and c zero the determinant is a·d, so this equals x / a: for a = 2, d = 4 and x =
        // 6 it gives 24 / 8 = 3.
        outP[0] = d * x / theDet;
        outP[1] = a * y / theDet;
    } else {
        outP[0] = (d * x - c * y) / theDet;
        outP[1] = (a * y - b * x) / theDet;
    }
    return 1;
}

void QPSMatrix::mag(double* outMag) const {
    outMag[0] = std::hypot(a, c);
    outMag[1] = std::hypot(b, d);
}

void QPSMatrix::eigenval(double* outVal) const {
    const double s = a + d;
    // [2 1 1 2] gives s = 4 and r = 2, hence 3 and 1. When b·c is negative enough, as in a quarter
    // turn, the root is of a negative number and both results are NaN.
    const double r = std::sqrt((a - d) * (a - d) + 4 * b * c);
    outVal[0] = (s + r) / 2;
    outVal[1] = (s - r) / 2;
}

double QPSMatrix::maxAbsVal() const {
    return std::max({std::fabs(a), std::fabs(b), std::fabs(c), std::fabs(d)});
}

void QPSMatrix::maxAbsVal(double* outR0, double* outR1) const {
    *outR0 = std::max(std::fabs(a), std::fabs(b));
    *outR1 = std::max(std::fabs(c), std::fabs(d));
}

double QPSMatrix::norm() {
    const double m = maxAbsVal();
    if (!(m > 0)) return m;
    // Rounding up means the values never grow: a largest magnitude of 2.5 divides by 3, one of
    // 0.25 divides by 1. Multiplying by the answer restores the scale; e and f are not divided.
    const double n = std::ceil(m);
    const double r = 1 / n;
    a *= r; b *= r; c *= r; d *= r;
    return n;
}

void QPSMatrix::norm(double* outR0, double* outR1) {
    // The outputs first hold the magnitudes, then the divisors, so they must be two different
    // variables. A pair of zeros keeps its 0 and is not divided.
    maxAbsVal(outR0, outR1);
    if (*outR0 > 0) {
        *outR0 = std::ceil(*outR0);
        a *= 1 / *outR0;
        b *= 1 / *outR0;
    }
    if (*outR1 > 0) {
        *outR1 = std::ceil(*outR1);
        c *= 1 / *outR1;
        d *= 1 / *outR1;
    }
}

int QPSMatrix::isSameScale(const double* inFour) const {
    const double theTolerance = deviceTolerance();
    const double theMine[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) {
        // Written as a negated comparison so that NaN counts as different. The offsets take no
        // part.
        if (!(std::fabs((theMine[i] - inFour[i]) * 100) <= theTolerance)) return 0;
    }
    return 1;
}
