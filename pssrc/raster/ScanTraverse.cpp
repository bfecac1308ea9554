/*
 * Scales a scan converter's mapping and window by its supersampling factors. setScale must come
 * before setMatrix, because the matrix takes the factors in force at that call.
 */
#include "pssrc/raster/ScanTraverse.h"

void ScanTraverse::setScale(int inX, int inY) {
    ixscale = inX;
    iyscale = inY;
    xscale = inX;
    yscale = inY;
}

void ScanTraverse::setMatrix(const QPSMatrix& inM) {
    matrix = inM;
    // Taken from the unscaled matrix, so the translation stays in device pixels.
    tx = inM.e;
    ty = inM.f;
    if (ixscale != 1 || iyscale != 1) matrix.scale2(xscale, yscale);
}

void ScanTraverse::deviceBounds(double outBounds[4]) const {
    outBounds[0] = window->x0 * xscale;
    outBounds[1] = window->x1 * xscale;
    outBounds[2] = window->y0 * yscale;
    outBounds[3] = window->y1 * yscale;
}

void ScanTraverse::deviceSize(int outSize[4]) const {
    outSize[0] = window->width * ixscale;
    outSize[1] = 0;
    outSize[2] = window->height * iyscale;
    outSize[3] = 0;
}
