// The shadings whose colour follows from a pixel's position alone: function-based (type 1), axial
// (type 2) and radial (type 3).
#pragma once

#include "pssrc/shading/ShadeCommon.h"

// Type 1: the Function of two inputs over Domain, placed by Matrix; pixels outside Domain stay unpainted.
class FunctionShade : public ShadeCommon {
public:
    PSError build(PSContext& ioContext, const PSObject& inDict, const DevGState& inGState);
    void setmatrix(const QPSMatrix& inToDevice) override;
    int extents(int outBox[4]) override;

protected:
    void shadeRow(int inY, int inX0, int inX1) override;

private:
    double mDomain[4] = {0, 1, 0, 1};
    QPSMatrix mMatrix{MATINIT_Ident};
    QPSMatrix mToDevice{MATINIT_Ident};
    QPSMatrix mToDomain{MATINIT_Ident};
};

// Types 2 and 3 share Domain, Extend and the device-to-shading map; the parameter s runs from 0 at the
// first point (circle) to 1 at the second and maps to t = t0 + s (t1 - t0).
class GradientShade : public ShadeCommon {
public:
    PSError readGradient(PSContext& ioContext, const PSObject& inDict, int inCoords);
    void setmatrix(const QPSMatrix& inToDevice) override;
    int extents(int outBox[4]) override;

    // The colour parameter of s, clamped to [0 1].
    double parameterOf(double inS) const { return mT[0] + std::clamp(inS, 0.0, 1.0) * (mT[1] - mT[0]); }

protected:
    // The colour of s written at x (s outside [0 1] only when extended).
    void shadeAt(int inX, double inS);
    // How far s may lie beyond an end for the pixel to touch the end.
    virtual double reachOfS() const = 0;

    double mCoords[6] = {0, 0, 0, 0, 0, 0};
    double mT[2] = {0, 1};
    bool mExtend[2] = {false, false};
    double mReachS = 0;
    QPSMatrix mToDevice{MATINIT_Ident};
    QPSMatrix mToShading{MATINIT_Ident};

private:
    double mEnds[2][kMaxClrComps];
    bool mEndsReady[2] = {false, false};
};

class AxialShade : public GradientShade {
public:
    PSError build(PSContext& ioContext, const PSObject& inDict, const DevGState& inGState);
    // The position along the axis of a shading-space point: 0 at the first point, 1 at the second (0
    // everywhere when they coincide).
    double axisPosition(double inX, double inY) const;

protected:
    void shadeRow(int inY, int inX0, int inX1) override;
    double reachOfS() const override;

private:
    double mAxis[2] = {0, 0};  // the axis over its squared length
};

class RadialShade : public GradientShade {
public:
    PSError build(PSContext& ioContext, const PSObject& inDict, const DevGState& inGState);
    // The s of a shading-space point: the largest s whose circle passes through it with a radius not
    // below 0 and allowed by Extend; false when the point lies on no such circle.
    bool solve(double inX, double inY, double& outS) const;

protected:
    void shadeRow(int inY, int inX0, int inX1) override;
    double reachOfS() const override;
};
