#include "pssrc/host/PixmapAdapter.h"

#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/pixel/ScanAlBW.h"
#include "pssrc/raster/AABuffer.h"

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
    if (bits != 8) return 0;
    const ScanAlClr8* theRow = mBuffer->getclr8(ioRow->mY);
    if (!theRow) return 0;
    const int theFirst = ioRow->mFirst, theLast = ioRow->mLast;
    *ioRow = *theRow;  // borrows the buffer's planes, never their ownership
    ioRow->mFirst = theFirst;
    ioRow->mLast = theLast;
    return 1;
}

int PixmapAdapter::getscanline(ScanAlClr16* ioRow) const {
    if (bits != 16) return 0;
    const ScanAlClr16* theRow = mBuffer->getclr16(ioRow->mY);
    if (!theRow) return 0;
    const int theFirst = ioRow->mFirst, theLast = ioRow->mLast;
    *ioRow = *theRow;
    ioRow->mFirst = theFirst;
    ioRow->mLast = theLast;
    return 1;
}

int PixmapAdapter::getscanline(ScanAlClrBW* ioRow) const {
    if (bits != 1) return 0;
    const ScanAlClrBW* theRow = mBuffer->getbw(ioRow->mY);
    if (!theRow) return 0;
    const int theFirst = ioRow->mFirst, theLast = ioRow->mLast;
    *ioRow = *theRow;
    ioRow->mFirst = theFirst;
    ioRow->mLast = theLast;
    return 1;
}
