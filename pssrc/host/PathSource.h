// The adapters through which a host device meets the interpreter's paths: a path or a compiled
// polygon handed out as a QPSPolyCB (walked on demand, never copied), and a QPSPolyTraverse that a
// host walks its geometry into to build an interpreter path. Made on the interpreter's stack for one
// call; each borrows what it is made over.
#pragma once

#include "pssrc/geom/QPSPolyCB.h"
#include "pssrc/geom/QPSPolyTraverse.h"

class CPoly;
class SubPath;

// A device-space path with its fill rule: traverse walks it with the rule in place of the caller's bit.
class PathSource : public QPSPolyCB {
public:
    PathSource(SubPath& inPath, bool inEvenOdd) : QPSPolyCB(&inPath), mPath(inPath), mEvenOdd(inEvenOdd) {}

    void traverse(QPSPolyTraverse* inOut, int inFlags) const override;
    // The points a walk delivers: one per moveto and lineto, two per quadratic and three per cubic piece.
    int vtxcount() const override;
    void bbox(double outBox[2][2]) const override;

private:
    SubPath& mPath;
    bool mEvenOdd;
};

// A compiled polygon (a cached glyph's outline).
class OutlineSource : public QPSPolyCB {
public:
    explicit OutlineSource(const CPoly& inPoly) : QPSPolyCB(const_cast<CPoly*>(&inPoly)), mPoly(inPoly) {}

    void traverse(QPSPolyTraverse* inOut, int inFlags) const override;
    int vtxcount() const override;
    void bbox(double outBox[2][2]) const override;

private:
    const CPoly& mPoly;
};

// Appends what a host walks into it to a path (one subpath per moveto); quadratic pieces are dropped.
class PathBuilder : public QPSPolyTraverse {
public:
    explicit PathBuilder(SubPath& ioPath) : mPath(ioPath) {}

    void mto(const double* inP, int inClosed) override;
    void lto(const double* inP) override;
    void b3to(const double* inC1, const double* inC2, const double* inP) override;

private:
    SubPath& mPath;
    SubPath* mLast = nullptr;
    QPSPnt mCur{0.0, 0.0};
};
