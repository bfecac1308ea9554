// A point or vector of two doubles: the geometric value type of the interpreter library, exported
// with one layout in both libraries. x and y are contiguous, so a point stands wherever a pair of
// doubles is expected. A plain value: no virtual operations, no ownership, no allocation.
#pragma once

#include "pssrc/base/PSCEExport.h"

class QPS_EXPORT QPSPnt {
public:
    double x;
    double y;

    // Leaves both coordinates unset.
    QPSPnt() = default;
    QPSPnt(double inX, double inY) : x(inX), y(inY) {}
    explicit QPSPnt(double inV) : x(inV), y(inV) {}
    explicit QPSPnt(const double* inP) : x(inP[0]), y(inP[1]) {}
    // The point at parameter inT on inP0-inP1, each coordinate t·p1 + p0 − t·p0.
    QPSPnt(double inT, const QPSPnt& inP0, const QPSPnt& inP1) { interp(inT, inP0, inP1); }

    const QPSPnt& operator=(double inV) { x = y = inV; return *this; }
    const QPSPnt& operator=(const double* inP) { x = inP[0]; y = inP[1]; return *this; }

    void interp(double inT, const QPSPnt& inP0, const QPSPnt& inP1) {
        x = inT * inP1.x + inP0.x - inT * inP0.x;
        y = inT * inP1.y + inP0.y - inT * inP0.y;
    }
    void set(double inV) { x = y = inV; }
    void set(double inX, double inY) { x = inX; y = inY; }
    void set(const double* inP) { x = inP[0]; y = inP[1]; }
    // Absolute value of coordinate inI (0 x, 1 y).
    double abs(int inI) const;
    void add(double inDx, double inDy) { x += inDx; y += inDy; }

    static double dot(const double* inP, const double* inQ) { return inP[0] * inQ[0] + inP[1] * inQ[1]; }
    double dot(const QPSPnt& inQ) const { return x * inQ.x + y * inQ.y; }
    // p.x·q.y − p.y·q.x, this point being p.
    static double cross(const double* inP, const double* inQ) { return inP[0] * inQ[1] - inP[1] * inQ[0]; }
    double cross(const QPSPnt& inQ) const { return x * inQ.y - y * inQ.x; }

    void neg() { x = -x; y = -y; }
    void floor();
    void ceil();
    double len() const;
    double lensqr() const { return x * x + y * y; }
    // (x, y) becomes (−y, x).
    void perp() { const double theX = x; x = -y; y = theX; }
    void perp(QPSPnt* outP) const { outP->x = -y; outP->y = x; }
    void eval(double inT, QPSPnt* outP) const { outP->x = inT * x; outP->y = inT * y; }
    // atan2(y, x) with 2π added when negative.
    double angl() const { return angl(y, x); }
    static double angl(double inY, double inX);
    // Scales to unit length and answers 1; a zero vector is left and answers 0. The length goes
    // through outLen when given.
    int norm(double* outLen);

    QPSPnt& operator+=(const QPSPnt& inP) { x += inP.x; y += inP.y; return *this; }
    QPSPnt& operator-=(const QPSPnt& inP) { x -= inP.x; y -= inP.y; return *this; }
    QPSPnt& operator+=(double inV) { x += inV; y += inV; return *this; }
    QPSPnt& operator-=(double inV) { x -= inV; y -= inV; return *this; }
    QPSPnt& operator*=(double inV) { x *= inV; y *= inV; return *this; }
    QPSPnt& operator*=(const QPSPnt& inP) { x *= inP.x; y *= inP.y; return *this; }
    QPSPnt& operator/=(double inV) { const double theR = 1 / inV; x *= theR; y *= theR; return *this; }
    QPSPnt& operator/=(const QPSPnt& inP) { x /= inP.x; y /= inP.y; return *this; }
    double operator[](int inI) const { return inI == 0 ? x : y; }
    operator double*() { return &x; }
    operator const double*() const { return &x; }

    // Writes "label: x y" to standard output.
    void print(const char* inLabel) const;
};

static_assert(sizeof(QPSPnt) == 2 * sizeof(double), "QPSPnt is two contiguous doubles");
