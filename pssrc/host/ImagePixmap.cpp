/*
 * Serves a decoded image raster to a host one row at a time. The constructor copies the size and
 * settles the colour definition; getscanline then either runs packed samples through the lookup or
 * takes the buffer's 8-bit row. Both ways go through the shared mRow, so a row lent earlier does
 * not outlast the next call.
 */
#include "pssrc/host/ImagePixmap.h"

#include <algorithm>

#include "pssrc/geom/QuadScan.h"
#include "pssrc/raster/ImageRaster.h"
#include "pssrc/raster/SampleBuffer.h"

ImagePixmap::ImagePixmap(ImageRaster& inImage) : mImage(inImage) {
    width = inImage.width;
    height = inImage.height;
    x0 = 0;
    y0 = 0;
    x1 = width - 1;
    y1 = height - 1;
    bits = 8;
    const AABuffer* theSamples = inImage.samples.get();
    def = inImage.lookup ? inImage.lookup->outputDef() : theSamples ? theSamples->clrdef : ClrDef();
    mRow.init(def, width, RowAlloc::Yes);
}

int ImagePixmap::getscanline(ScanAlClr8* ioRow) const {
    AABuffer* theSamples = mImage.samples.get();
    const int y = ioRow->mY;
    if (!mImage.valid() || y < 0 || y >= height) return 0;
    const int theFirst = std::max(ioRow->mFirst, 0), theLast = std::min(ioRow->mLast, width - 1);
    if (theSamples->bufferType() == kBufferSample) {
        const SampleLookup theLookup = [&] {
            SampleLookup l;
            l.def = def;
            for (int c = 0; c < std::min(def.ncomp(), 4); ++c) l.plane[c] = mImage.lookup ? mImage.lookup->table(c) : nullptr;
            return l;
        }();
        PixelStepper theStep;
        // Half a step in, so that sampling falls on pixel centres: column 3 gives u = 3.5 *
        // kFixed, and du moves one sample per column.
        theStep.u = (theFirst + 0.5) * QuadScan::kFixed;
        theStep.v = (y + 0.5) * QuadScan::kFixed;
        theStep.du = QuadScan::kFixed;
        mRow.setcover(theFirst, theLast, y);
        static_cast<SampleBuffer*>(theSamples)->fetchRow(&mRow, &theLookup, &theStep);
    } else {
        mRow.setcover(theFirst, theLast, y);
        if (!theSamples->getclr8(&mRow)) return 0;
    }
    *ioRow = mRow;  // borrows this pixmap's planes
    ioRow->mFirst = theFirst;
    ioRow->mLast = theLast;
    return 1;
}
