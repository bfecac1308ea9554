/*
 * Sets up a device window from a matrix and a size, or fits one around a glyph box. The setters
 * and scaleBy derive the bounds from the raster size, so width and height must be final before
 * setBoundsFromSize runs. The rectangle constructor replaces only the bounds and keeps the copied
 * matrix and size.
 */
#include "pssrc/geom/DevClipRect.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kInset = 0.05;

// std::clamp lets NaN through and converting NaN to an integer is undefined, hence the separate
// test; other values saturate.
int32_t clampedInt(double inV) {
    if (!(inV == inV)) return 0;
    return static_cast<int32_t>(std::clamp(inV, -2147483648.0, 2147483647.0));
}

}  // namespace

// Pixels 10 to 19 give 9.95 to 19.95; the + 1 takes in the last pixel.
DevClipRect::DevClipRect(const DevClipRect& inOther, const int inRect[4]) : DevClipRect(inOther) {
    x0 = inRect[0] - kInset;
    x1 = inRect[1] + 1 - kInset;
    y0 = inRect[2] - kInset;
    y1 = inRect[3] + 1 - kInset;
}

void DevClipRect::setBoundsFromSize() {
    x0 = -kInset;
    y0 = -kInset;
    x1 = width - kInset;
    y1 = height - kInset;
}

void DevClipRect::set(const QPSMatrix& inM, const int inSize[2]) {
    matrix = inM;
    width = inSize[0];
    height = inSize[1];
    ty = inM.f;
    ity = clampedInt(ty);
    setBoundsFromSize();
}

void DevClipRect::setIdent(const int inSize[2]) {
    QPSMatrix theIdent(MATINIT_Ident);
    set(theIdent, inSize);
    ty = 0;
    ity = 0;
}

void DevClipRect::scaleBy(int inN) {
    if (inN == 1) return;
    matrix.scale2(inN, inN);
    width *= inN;
    height *= inN;
    setBoundsFromSize();
}

void DevClipRect::setBBox(const QPSMatrix& inM, GlyphBox* ioBox) {
    matrix = inM;
    ty = inM.f;
    ity = clampedInt(ty);
    QPSPnt a, b;
    inM.mul(QPSPnt(std::floor(ioBox->x0), std::floor(ioBox->y0)), &a);
    inM.mul(QPSPnt(std::ceil(ioBox->x1), std::ceil(ioBox->y1)), &b);
    ioBox->offsetX = ioBox->offsetY = 0;
    // A mirroring matrix reverses the corners. The offset is taken before the swap: x from 2 to 5
    // under scale −1 gives a.x = −2, b.x = −5 and offsetX = −3.
    if (a.x > b.x) {
        ioBox->offsetX = b.x - a.x;
        std::swap(a.x, b.x);
    }
    if (a.y > b.y) {
        ioBox->offsetY = b.y - a.y;
        std::swap(a.y, b.y);
    }
    QPSPnt theRef;
    inM.dmul(QPSPnt(std::floor(ioBox->x0) - ioBox->px, std::floor(ioBox->y0) - ioBox->py), &theRef);
    ioBox->offsetX += theRef.x;
    ioBox->offsetY += theRef.y;
    if (ioBox->flags & GlyphBox::kCentre) {
        QPSPnt theCentre;
        inM.mul(QPSPnt((ioBox->c0x + ioBox->c1x) / 2, (ioBox->c0y + ioBox->c1y) / 2), &theCentre);
        ioBox->offsetX += theCentre.x - (a.x + b.x) / 2;
        ioBox->offsetY += theCentre.y - (a.y + b.y) / 2;
    }
    const double theShift[2] = {-a.x, -a.y};
    matrix.addOffset(theShift);
    width = std::max(1, clampedInt(b.x - a.x));
    height = std::max(1, clampedInt(b.y - a.y));
    setBoundsFromSize();
}
