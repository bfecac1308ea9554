/*
 * Rounds, measures and normalises a coordinate pair.
 */
#include "pssrc/geom/QPSPnt.h"

#include <cmath>
#include <cstdio>
#include <numbers>

double QPSPnt::abs(int inI) const { return std::fabs(inI == 0 ? x : y); }

void QPSPnt::floor() { x = std::floor(x); y = std::floor(y); }

void QPSPnt::ceil() { x = std::ceil(x); y = std::ceil(y); }

double QPSPnt::len() const { return std::hypot(x, y); }

double QPSPnt::angl(double inY, double inX) {
    const double theAngle = std::atan2(inY, inX);
    // atan2 answers −π to π; a full turn added to negative angles makes (−1, 0) come out as 3π/2.
    return theAngle < 0 ? theAngle + 2 * std::numbers::pi : theAngle;
}

int QPSPnt::norm(double* outLen) {
    const double theLen = std::hypot(x, y);
    if (outLen) *outLen = theLen;
    // A zero vector has no direction, so it stays unchanged, though outLen was already written.
    if (!(theLen > 0)) return 0;
    const double theR = 1 / theLen;
    x *= theR;
    y *= theR;
    return 1;
}

void QPSPnt::print(const char* inLabel) const { std::printf("%s: %g %g\n", inLabel, x, y); }
