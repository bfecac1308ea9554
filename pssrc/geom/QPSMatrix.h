// A two-dimensional affine matrix [a b c d e f] mapping (x, y) to (a·x + c·y + e, b·x + d·y + f), with
// a flags word that classifies it so that mapping can take shortcuts. Exported with one layout in
// both libraries; a plain value (no virtual operations, no allocation).
//
// The flags are part of the contract: mapping trusts them. Operations that write values either
// reclassify (setFlags), store a given word, or clear the word, each as its comment says; a caller
// that writes values through v() or keeps a stale word gets the mapping the word describes.
// The product m1 × m2 applies m1 first, then m2.
#pragma once

#include <cstdint>

#include "pssrc/base/PSCEExport.h"
#include "pssrc/geom/QPSPnt.h"

enum MATINIT_ { MATINIT_Zero = 0, MATINIT_Ident = 1 };

class QPS_EXPORT QPSMatrix {
public:
    static constexpr int32_t kIdent = 1;     // all six values are the identity
    static constexpr int32_t kScale = 2;     // b = 0 and c = 0
    static constexpr int32_t kNoOffset = 8;  // e = 0 and f = 0 (set by setFlags only)
    static constexpr int32_t kSkew = 16;     // exactly one of b and c is zero

    double a, b, c, d, e, f;
    int32_t flags;

    // Values unset, flags 0.
    QPSMatrix() : flags(0) {}
    QPSMatrix(const QPSMatrix&) = default;
    // The given values and the given word, not classified.
    QPSMatrix(double inA, double inB, double inC, double inD, double inE, double inF, int inFlags)
        : a(inA), b(inB), c(inC), d(inD), e(inE), f(inF), flags(inFlags) {}
    // The given values, flags 0.
    QPSMatrix(const double& inA, const double& inB, const double& inC, const double& inD,
              const double& inE, const double& inF)
        : a(inA), b(inB), c(inC), d(inD), e(inE), f(inF), flags(0) {}
    // The identity (flags 3) for MATINIT_Ident, else all zero (flags 0).
    explicit QPSMatrix(MATINIT_ inKind);
    // [sx 0 0 sy 0 0] with the given word.
    QPSMatrix(double inSx, double inSy, int inFlags) { setScale(inSx, inSy, inFlags); }
    // inM1 × inM2, classified.
    QPSMatrix(const QPSMatrix& inM1, const QPSMatrix& inM2) { concat(inM1, inM2); }

    void operator=(const QPSMatrix& inM);

    void setScale(double inSx, double inSy, int inFlags);
    void ident();  // flags 3
    // Classifies from scratch: 2 (3 for the exact identity) or 16, plus 8 without translation.
    void setFlags();
    void read(double* outA, double* outB, double* outC, double* outD, double* outE, double* outF) const;
    void write(double inA, double inB, double inC, double inD);  // linear part; classified
    void set(double inA, double inB, double inC, double inD, double inE, double inF);  // classified
    void set(const double* inSix);  // classified
    double operator[](int inI) const { return (&a)[inI]; }
    // Value inI (0..5) for writing; the flags are cleared: call setFlags after writing.
    double& v(int inI) { flags = 0; return (&a)[inI]; }
    int isIdent() const { return flags & kIdent; }
    int isScale() const { return flags & kScale; }
    int isSkew() const { return flags & kSkew; }

    void getOffset(double* outT) const { outT[0] = e; outT[1] = f; }
    // (floor(e + 0.5), floor(f + 0.5)).
    void getCenOffset(double* outT) const;
    void setOffset(const double* inT);  // classified
    void addOffset(const double* inT);  // classified
    // e = floor(e), f = ceil(f − 0.5); flags unchanged.
    void rndOffset();

    void concat(const QPSMatrix& inM);                        // this = inM × this; classified
    void concat2(const QPSMatrix& inM);                       // this = this × inM; classified
    // this = inM1 × inM2, written field by field: this must be a third matrix.
    void concat(const QPSMatrix& inM1, const QPSMatrix& inM2);
    // this = R × this with R = [cos sin −sin cos 0 0]; classified.
    void rotate(double inCos, double inSin);
    void rotate(double inDegrees);
    void rotateRads(double inRadians);
    void rotateCos(double inCos);  // sine from sqrt(1 − cos²)
    void scale(double inS) { scale(inS, inS); }
    void scale(double inSx, double inSy);   // this = S × this; classified
    void scale2(double inS) { scale2(inS, inS); }
    void scale2(double inSx, double inSy);  // this = this × S; classified
    // this = T × this; flags unchanged (an identity-flagged matrix keeps mapping as the identity).
    void translate(double inTx, double inTy);
    void swapXY();  // a↔b, c↔d, e↔f; classified
    int invert() { return invert(*this); }
    // The inverse of inM: 1, or 0 with this unchanged when inM is singular.
    int invert(const QPSMatrix& inM);

    // Point mapping; in and out may be the same.
    void mul(const double* inP, double* outP) const;
    void mul(const QPSPnt& inP, QPSPnt* outP) const { mul(&inP.x, &outP->x); }
    void mul(const QPSPnt* inP, QPSPnt* outP, int inN) const;
    // The linear part only.
    void dmul(const double* inP, double* outP) const;
    void dmul(const QPSPnt& inP, QPSPnt* outP) const { dmul(&inP.x, &outP->x); }
    void dmul(const QPSPnt& inP, double* outP) const { dmul(&inP.x, outP); }
    void dmuladd(const double* inP, double* outP) const;
    // Through the inverse: 1, or 0 with out untouched when singular.
    int ivmul(const double* inP, double* outP) const;
    int ivmul(const QPSPnt& inP, QPSPnt* outP) const { return ivmul(&inP.x, &outP->x); }
    int ivmul(const QPSPnt& inP, double* outP) const { return ivmul(&inP.x, outP); }
    int ivdmul(const double* inP, double* outP) const;
    int ivdmul(const QPSPnt& inP, QPSPnt* outP) const { return ivdmul(&inP.x, &outP->x); }

    double determinate() const { return a * d - c * b; }
    double cross() const { return a * c - b * d; }
    void mag(double* outMag) const;       // (hypot(a, c), hypot(b, d))
    void eigenval(double* outVal) const;  // ((s + r)/2, (s − r)/2)
    double maxAbsVal() const;
    void maxAbsVal(double* outR0, double* outR1) const;
    // Divides the linear part by the ceiling of its largest magnitude and answers that ceiling;
    // answers the magnitude and changes nothing when it is not positive. Flags unchanged.
    double norm();
    void norm(double* outR0, double* outR1);
    // 1 when each of a, b, c, d differs from the other's by at most the device tolerance / 100.
    int isSameScale(const double* inFour) const;
    int isSameScale(const QPSMatrix& inM) const { return isSameScale(&inM.a); }
};

static_assert(sizeof(QPSMatrix) == 56, "six doubles and the flags word");
