#include "pssrc/host/PixmapAdapter.h"

#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/pixel/ScanAlBW.h"
#include "pssrc/raster/AABuffer.h"

namespace {

// The buffer's row lent to the caller's (its planes, never their ownership), over the columns the
// caller asked for; 0 when the buffer has no such row.
template <class Row>
int borrowRow(const Row* inRow, Row& ioRow) {
    if (!inRow) return 0;
    const int theFirst = ioRow.mFirst, theLast = ioRow.mLast;
    ioRow = *inRow;
    ioRow.mFirst = theFirst;
    ioRow.mLast = theLast;
    return 1;
}

}  // namespace

PixmapAdapter::PixmapAdapter(AABuffer* inBuffer) : mBuffer(inBuffer) {
    width = inBuffer->width;
    height = inBuffer->height;
    x0 = inBuffer->dirtyX0;
    y0 = inBuffer->dirtyY0;
    x1 = inBuffer->dirtyX1;
    y1 = inBuffer->dirtyY1;
    bits = inBuffer->bits;
    def = inBuffer->clrdef;
}

int PixmapAdapter::getscanline(ScanAlClr8* ioRow) const {
    return bits == 8 ? borrowRow(mBuffer->getclr8(ioRow->mY), *ioRow) : 0;
}

int PixmapAdapter::getscanline(ScanAlClr16* ioRow) const {
    return bits == 16 ? borrowRow(mBuffer->getclr16(ioRow->mY), *ioRow) : 0;
}

int PixmapAdapter::getscanline(ScanAlClrBW* ioRow) const {
    return bits == 1 ? borrowRow(mBuffer->getbw(ioRow->mY), *ioRow) : 0;
}
