// Coverage multiplied by an 8-bit mask pixmap placed on the device through an image mapping (nearest
// sample): the soft mask of a masked image. Spans and one-bit rows become coverage rows of the mask's
// samples; alpha and colour rows have their alpha scaled by them. Rows outside the mapped mask's
// device box pass nothing. And the replay of whole page buffers into a renderer.
#pragma once

#include <cstdint>

#include "pssrc/geom/ImageMap.h"
#include "pssrc/geom/QuadScan.h"
#include "pssrc/raster/RenProc.h"

class PageBuffer16;
class PageBuffer8;
class ScanAlClr8;

class MaskPixRen : public RenProc {
public:
    // inSamples: inHeight rows of inRowBytes bytes, samples 0..128 (borrowed for the renderer's use);
    // inMap maps the mask's width x height samples onto the device and is copied.
    MaskPixRen(RenProc* inNext, const uint8_t* inSamples, int inRowBytes, const ImageMap& inMap);

    void renderspans(const SpanBatch* inBatch) override;
    void renderbwal(const ScanAlBW* inRow) override;
    void renderalpha(const ScanAl8* inRow) override;
    void rendercolor(const ScanAlClr8* inRow) override;

private:
    // The mask samples of row inY over the columns x0..x1 that the mask covers, into the scratch row
    // (indexed by column); false when none is covered. The covered part comes back in ioX0, ioX1.
    bool maskRow(int inY, int* ioX0, int* ioX1);
    // A coverage row of the next renderer's width over x0..x1 of row y from the scratch samples,
    // each kept where inKeep says, passed on through renderalpha.
    template <class Keep>
    void passCoverage(int inY, int inX0, int inX1, Keep inKeep);

    const uint8_t* mSamples;
    int mRowBytes;
    ImageMap mMap;
    QuadScan mScan;
    int mBox[4];  // device box x0, x1, y0, y1
};

// The same from a 16-bit mask (a soft mask of more than 8 bits, alpha only): its shape plane scales
// the shape and its alpha plane the alphas of what passes, which goes on as 16-bit rows (colour rows
// with their colour, 8-bit components x 257), so that a 16-bit page keeps the mask's levels.
class MaskPixRen16 : public RenProc {
public:
    // inMask is borrowed; inMap maps its samples onto the device and is copied.
    MaskPixRen16(RenProc* inNext, PageBuffer16* inMask, const ImageMap& inMap);

    void renderspans(const SpanBatch* inBatch) override;
    void renderbwal(const ScanAlBW* inRow) override;
    void renderalpha(const ScanAl8* inRow) override;
    void renderalpha(const ScanAl16* inRow) override;
    void rendercolor(const ScanAlClr8* inRow) override;
    void rendercolor(const ScanAlClr16* inRow) override;

private:
    struct Rows;
    // The mask's shape and alpha samples under device row inY over the part of x0..x1 it covers, and
    // the 16-bit row (of the next renderer's width, in inDef) they are passed on in;
    // false when nothing is covered. The covered part comes back in ioX0, ioX1.
    bool maskRow(int inY, int* ioX0, int* ioX1, const ClrDef& inDef, Rows& outRows);
    // The incoming alpha over x0..x1 (8-bit as x 256, or a 16-bit row's three planes) scaled by the
    // mask's shape and alpha samples into the row passed on.
    static void maskAlphas(const uint8_t* inAlpha, int inX0, int inX1, Rows& ioRows);
    static void maskAlphas(const ScanAl16& inRow, int inX0, int inX1, Rows& ioRows);

    PageBuffer16* mMask;
    ImageMap mMap;
    QuadScan mScan;
    int mBox[4];
};

// Every row of the buffer, shifted by (inDx, inDy) and cut to the renderer's size, into inRenderer:
// 8-bit colour rows (alpha rows for a buffer without components, which the 8-bit paint renderer takes
// whole instead); nothing when nothing is left.
// The rows are passed in ioRow, which the caller keeps from call to call (made again here when it
// does not fit the renderer's width and the components), so that a small buffer replayed often (a
// glyph) costs no row of the renderer's width each time; its columns outside a row's cover hold
// whatever an earlier call left there.
void renderPageBuffer8(PageBuffer8& inBuffer, int inDx, int inDy, RenProc* inRenderer, ScanAlClr8& ioRow);
// The same from a 16-bit buffer as rows of doubles (components value / 65535, alpha value / 32768).
void renderPageBuffer16(PageBuffer16& inBuffer, int inDx, int inDy, RenProc* inRenderer);
