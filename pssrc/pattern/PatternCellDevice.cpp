/*
 * Renders a pattern cell into an 8-bit page buffer and copies it out as alpha and colour planes.
 * openCell makes the buffer and its renderers before anything is painted; takeCell then copies the
 * pixels and clears the alpha outside the cell's box. pixelsOf and mayNest look at the device a
 * pattern is used on: how it maps to pixels, and whether another cell may open inside it.
 */
#include "pssrc/pattern/PatternCellDevice.h"

#include <algorithm>
#include <cmath>

#include "pssrc/device/CBDev.h"
#include "pssrc/geom/DevClipRect.h"
#include "pssrc/geom/QPSPnt.h"
#include "pssrc/raster/BlendRen.h"
#include "pssrc/raster/PageBuffer8.h"

PatternCellDevice::PatternCellDevice(PSContext* inCtx, ClrDef inClrDef, const int inSize[2], const int inOrigin[2],
                                     const QPSMatrix& inDeviceToRaster)
    : PMDeviceOutput(inCtx, inClrDef, inSize, nullptr), mDeviceToRaster(inDeviceToRaster), mOrigin{inOrigin[0], inOrigin[1]} {}

// A raster device answers with its window's matrix, a CBDev with the identity. Any other device,
// or a raster device without a window, gives false.
bool PatternCellDevice::pixelsOf(DeviceOutput* inDevice, QPSMatrix& outToPixels) {
    outToPixels = QPSMatrix(MATINIT_Ident);
    if (auto* theRasterDevice = dynamic_cast<RasDeviceOutput*>(inDevice)) {
        const DevClipRect* theWindow = theRasterDevice->getCC();
        if (!theWindow) return false;
        outToPixels = theWindow->matrix;
        return true;
    }
    return dynamic_cast<CBDev*>(inDevice) != nullptr;
}

// Walks outward through the enclosing cells and stops at the first device that is not one. A cell
// of the same prototype is refused, as the pattern would otherwise run inside itself. With
// inMaxNesting 2, one enclosing cell of another prototype passes and a second gives false.
bool PatternCellDevice::mayNest(DeviceOutput* inDevice, const void* inPrototype, size_t inMaxNesting) {
    size_t theDepth = 0;
    for (DeviceOutput* theDevice = inDevice; auto* theCell = dynamic_cast<PatternCellDevice*>(theDevice);
         theDevice = theCell->outer) {
        if (theCell->prototype == inPrototype || ++theDepth >= inMaxNesting) return false;
    }
    return true;
}

int PatternCellDevice::openCell(bool inShapeOnly) {
    QPSMatrix theMatrix(mDeviceToRaster);
    // The origin is negated to bring it to the buffer's first pixel: an origin of (12, 5) gives a
    // shift of (-12, -5).
    const double theShift[2] = {-double(mOrigin[0]), -double(mOrigin[1])};
    theMatrix.addOffset(theShift);
    const int theSize[2] = {pageWidth(), pageHeight()};
    auto* theBuffer = new PageBuffer8(theSize, clrdef);
    if (!(theBuffer->flags & AABuffer::kAllPlanes)) {
        // Nothing else owns the buffer before openRaster is given it.
        delete theBuffer;
        return -1;
    }
    mBits = 8;
    const int theResult = openRaster(theMatrix, theSize, theBuffer);
    if (theResult < 0) return theResult;
    // A cell takes every pixel its figures reach into, but for a coloured cell on an anti-aliased
    // page, which keeps their coverage.
    if (inShapeOnly || !smoothsVectors()) fillTouchedPixels();
    // Both renderers are built on the buffer just opened, so they can be made only after
    // openRaster has succeeded.
    mPlain = std::make_unique<BlendRen8>(buffer());
    mOverprint = std::make_unique<BlendRen8Overprint>(buffer());
    if (clrdef.space() == CS_DeviceCMYK) flags |= kCMYKOverprint;
    return theResult;
}

namespace {

// The columns of the convex polygon inCorners over the height of row inY (both edges included) as
// x0..x1 of a row inWidth wide; false when it does not reach the row.
bool touchedColumns(const QPSPnt inCorners[4], int inY, int inWidth, int& outX0, int& outX1) {
    // For corners (2, 0.5), (6, 0.5), (6, 3), (2, 3) and row 0 of a row 10 wide, the top edge and
    // both sides reach the row, which gives columns 2 to 6.
    const double theTop = inY, theBottom = inY + 1.0;
    double theLeft = HUGE_VAL, theRight = -HUGE_VAL;
    for (int k = 0; k < 4; ++k) {
        const QPSPnt& a = inCorners[k];
        const QPSPnt& b = inCorners[(k + 1) % 4];
        if (std::max(a.y, b.y) < theTop || std::min(a.y, b.y) > theBottom) continue;
        double t0 = 0, t1 = 1;
        // A horizontal edge keeps its whole span, which also avoids dividing by zero.
        if (a.y != b.y) {
            t0 = std::clamp((theTop - a.y) / (b.y - a.y), 0.0, 1.0);
            t1 = std::clamp((theBottom - a.y) / (b.y - a.y), 0.0, 1.0);
        }
        // On an edge that runs upward t0 exceeds t1; the order does not matter, as both points go
        // into the minimum and the maximum.
        for (const double t : {t0, t1}) {
            const double x = a.x + t * (b.x - a.x);
            theLeft = std::min(theLeft, x);
            theRight = std::max(theRight, x);
        }
    }
    // When no edge reached the row, the bounds are still infinite and crossed, so the first test
    // fails.
    if (!(theLeft <= theRight) || theRight < 0 || theLeft >= inWidth) return false;
    outX0 = static_cast<int>(std::floor(std::max(theLeft, 0.0)));
    outX1 = static_cast<int>(std::floor(std::min(theRight, inWidth - 1.0)));
    return true;
}

}  // namespace

void PatternCellDevice::takeCell(PatternCell& ioCell, const QPSPnt inBox[4]) {
    auto* theBuffer = static_cast<PageBuffer8*>(buffer());
    // Without a buffer ioCell is left untouched.
    if (!theBuffer) return;
    ioCell.def = clrdef;
    ioCell.width = pageWidth();
    ioCell.height = pageHeight();
    const size_t thePixels = size_t(ioCell.width) * size_t(ioCell.height);
    const uint8_t* theAlpha = theBuffer->alphaPlane();
    ioCell.alpha.assign(theAlpha, theAlpha + thePixels);
    for (int y = 0; y < ioCell.height; ++y) {
        uint8_t* theRow = ioCell.alpha.data() + size_t(y) * size_t(ioCell.width);
        int x0 = 0, x1 = -1;
        // A row the box misses is cleared whole, since x0 becomes the width. With columns 2 to 6
        // of 10, the fills clear 0 to 1 and 7 to 9.
        if (!touchedColumns(inBox, y, ioCell.width, x0, x1)) x0 = ioCell.width;
        std::fill(theRow, theRow + std::min(x0, ioCell.width), uint8_t{0});
        std::fill(theRow + x1 + 1, theRow + ioCell.width, uint8_t{0});
    }
    const int theComps = clrdef.ncomp();
    // The planes lie one after another: a 4 by 3 cell of three components takes 36 bytes, and
    // plane 2 starts at 24.
    ioCell.planes.resize(thePixels * size_t(theComps));
    for (int p = 0; p < theComps; ++p)
        std::copy(theBuffer->plane(p), theBuffer->plane(p) + thePixels, ioCell.planes.begin() + ptrdiff_t(size_t(p) * thePixels));
}
