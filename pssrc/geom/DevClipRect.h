// The device window: the matrix from user space into device space, the bounds that spans and edges
// are cut against (inset by 0.05 so that pixel x covers x − 0.05 .. x + 0.95) and the raster size.
// Raster and cache devices make one per page, band or glyph; the scan converters borrow it.
#pragma once

#include <cstdint>

#include "pssrc/geom/QPSMatrix.h"

// The glyph box a cache device is made around (owned by the caller); setBBox writes the offsets.
struct GlyphBox {
    double x0, y0, x1, y1;   // lower and upper corner
    double px, py;           // the reference point
    double c0x, c0y, c1x, c1y;  // the two centring points
    int32_t flags;           // kCentre
    double offsetX, offsetY;  // device offsets, written by setBBox

    static constexpr int32_t kCentre = 1;
};

class DevClipRect {
public:
    QPSMatrix matrix;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double ty = 0;   // the matrix's y translation
    int32_t ity = 0; // its integer part
    int32_t width = 0, height = 0;

    DevClipRect() = default;
    // A copy of inOther with the bounds of the pixel rectangle {x0, x1, y0, y1} (inclusive).
    DevClipRect(const DevClipRect& inOther, const int inRect[4]);
    DevClipRect(const DevClipRect&) = default;
    DevClipRect& operator=(const DevClipRect&) = default;

    void set(const QPSMatrix& inM, const int inSize[2]);
    void setIdent(const int inSize[2]);
    // Post-multiplies the matrix by scale(n, n) and multiplies the size; nothing for 1.
    void scaleBy(int inN);
    void setBBox(const QPSMatrix& inM, GlyphBox* ioBox);

private:
    void setBoundsFromSize();
};
