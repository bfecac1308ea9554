// Renderers of one-bit coverage: marking coverage into a one-bit buffer, and narrowing whatever a
// paint sends down the chain to a clip mask (device space) or to an image's one-bit mask (image
// space). Each passes on what it does not handle.
#pragma once

#include <cstdint>

#include "pssrc/geom/ImageMap.h"
#include "pssrc/geom/QuadScan.h"
#include "pssrc/raster/RenProc.h"

class PageBufferBW;

// Sets the covered bits, alpha and every component plane, of its buffer (its next stage) and grows
// the buffer's dirty rectangle. Spans cover whole pixels from their truncated ends.
class BWMarkRen : public RenProc {
public:
    explicit BWMarkRen(PageBufferBW* inBuffer);
    void setBuffer(PageBufferBW* inBuffer);

    void renderspans(const SpanBatch* inBatch) override;
    void renderbwal(const ScanAlBW* inRow) override;

private:
    PageBufferBW* mBuffer;
};

// Keeps only what lies inside the mask's set alpha bits and dirty rectangle. Spans and one-bit rows
// go on as one-bit rows ANDed with the mask row; alpha and colour rows go on with zero alpha where
// the mask is clear. Every row passed on is trimmed to its first and last kept pixel; a row with
// nothing left, or outside the mask's dirty rows, passes nothing. The rows it passes on are its
// own, valid during the call.
class ClipMaskRen : public RenProc {
public:
    ClipMaskRen(RenProc* inNext, PageBufferBW* inMask);
    void setMask(PageBufferBW* inMask) { mMask = inMask; }

    void setrange(int inY0, int inY1) override;
    void renderspans(const SpanBatch* inBatch) override;
    void renderbwal(const ScanAlBW* inRow) override;
    void renderalpha(const ScanAlD* inRow) override;
    void renderalpha(const ScanAl8* inRow) override;
    void renderalpha(const ScanAl16* inRow) override;
    void rendercolor(const ScanAlClrD* inRow) override;
    void rendercolor(const ScanAlClr8* inRow) override;
    void rendercolor(const ScanAlClr16* inRow) override;

private:
    // The mask's row inY, or none when the row lies outside its dirty rows.
    const uint8_t* maskRow(int inY) const;
    // Row inY's bits x0..x1 ANDed with the mask into the scratch row and passed on as one-bit coverage.
    void passBits(int inY, int inX0, int inX1, const uint8_t* inBits);
    template <class Row, class Clear>
    void passMasked(const Row* inRow, Clear inClear);

    PageBufferBW* mMask;
};

// Keeps only device pixels whose nearest image-space sample has its alpha bit set in the image's
// one-bit mask, mapped to the device by an image map; rows and spans outside the mapped image's
// device box pass nothing. Kept coverage goes on as one-bit rows (after addDirtySpan on the next
// stage); alpha and colour rows with zero alpha where the sample is clear.
class ImageClipRen : public RenProc {
public:
    // inMap maps the mask's width x height samples to the device; it is copied. inTouching: a mask
    // thinner than a pixel keeps the pixels it touches (QuadScan::setTouching).
    ImageClipRen(RenProc* inNext, PageBufferBW* inMask, const ImageMap& inMap, bool inTouching = false);

    void renderspans(const SpanBatch* inBatch) override;
    void renderbwal(const ScanAlBW* inRow) override;
    void renderalpha(const ScanAlD* inRow) override;
    void renderalpha(const ScanAl8* inRow) override;
    void renderalpha(const ScanAl16* inRow) override;
    void rendercolor(const ScanAlClrD* inRow) override;
    void rendercolor(const ScanAlClr8* inRow) override;
    void rendercolor(const ScanAlClr16* inRow) override;

private:
    // The columns x0..x1 of row inY whose sample is set, as bits in the scratch row; false when
    // nothing is kept. The kept range comes back in ioX0, ioX1.
    bool keptBits(int inY, int* ioX0, int* ioX1);
    void passBits(int inY, int inX0, int inX1, const uint8_t* inBits);
    template <class Row, class Clear>
    void passMasked(const Row* inRow, Clear inClear);

    PageBufferBW* mMask;
    ImageMap mMap;
    QuadScan mScan;
    int mBox[4];  // device box x0, x1, y0, y1
};

// Paints a one-bit raster's alpha plane at device position inPos as one-bit coverage rows, clipped
// to the renderer's buffer; then sends the end of the figure (reserved2).
void paintBWRaster(const PageBufferBW& inRaster, const int inPos[2], RenProc* inRenderer);
