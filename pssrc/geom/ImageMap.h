// The mapping of a rectangle of source samples (an image, a cached raster, a page buffer painted
// into another) onto an arbitrary quadrilateral of the device: the matrices, the inverse, the source
// size and the four corners in both spaces. The source rectangle is inset by 1/4096 on every side.
// A value set up per painting call.
#pragma once

#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/geom/QPSPnt.h"

class ImageMap {
public:
    static constexpr double kInset = 1.0 / 4096;

    QPSMatrix imageMatrix{MATINIT_Ident};   // source space to the next space
    QPSMatrix concatMatrix{MATINIT_Ident};  // applied after imageMatrix
    QPSMatrix inverse{MATINIT_Ident};
    int width = 0, height = 0;
    QPSPnt devCorners[4];
    QPSPnt srcCorners[4];

    void setup(const QPSMatrix& inM, int inWidth, int inHeight);
    // concatMatrix = inM; the device corners are mapped again.
    void setupConcat(const QPSMatrix& inM);
    // imageMatrix = inM and its inverse, concatMatrix the identity; 0 when inM cannot be inverted.
    int setMatrix(const QPSMatrix& inM);
    // concatMatrix = inM, inverse = the inverse of the combined mapping; 0 when singular.
    int setConcat(const QPSMatrix& inM);
    void getInverse(QPSMatrix* outM) const { *outM = inverse; }
    // {x0, x1, y0, y1} of the device corners: the smallest truncated, the largest raised to the next
    // whole number.
    void deviceBBox(int outRect[4]) const;

private:
    void mapCorners();
};
