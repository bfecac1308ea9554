/*
 * Maps the inset source rectangle to device corners and keeps an inverse for the way back.
 * setupConcat reuses the source corners, so setup must come first. setMatrix and setConcat refresh
 * the inverse but not the corners, which deviceBBox reads.
 */
#include "pssrc/geom/ImageMap.h"

#include "pssrc/geom/PathBBox.h"

void ImageMap::setup(const QPSMatrix& inM, int inWidth, int inHeight) {
    imageMatrix = inM;
    inverse.invert(inM);
    concatMatrix.ident();
    width = inWidth;
    height = inHeight;
    srcCorners[0].set(kInset, kInset);
    // Without the inset, rounding that puts a corner just past 2 would raise the device box to 3.
    srcCorners[1].set(width - kInset, kInset);
    srcCorners[2].set(width - kInset, height - kInset);
    srcCorners[3].set(kInset, height - kInset);
    mapCorners();
}

void ImageMap::setupConcat(const QPSMatrix& inM) {
    concatMatrix = inM;
    mapCorners();
}

int ImageMap::setMatrix(const QPSMatrix& inM) {
    imageMatrix = inM;
    concatMatrix.ident();
    return inverse.invert(inM);
}

int ImageMap::setConcat(const QPSMatrix& inM) {
    concatMatrix = inM;
    return inverse.invert(QPSMatrix(imageMatrix, concatMatrix));
}

void ImageMap::mapCorners() {
    const QPSMatrix theM(imageMatrix, concatMatrix);
    theM.mul(srcCorners, devCorners, 4);
}

void ImageMap::deviceBBox(int outRect[4]) const {
    PathBBox theBox;
    for (const QPSPnt& p : devCorners) theBox.addPoint(p);
    theBox.getIntRect(outRect);
}
