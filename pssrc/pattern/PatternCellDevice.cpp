#include "pssrc/pattern/PatternCellDevice.h"

#include <algorithm>

#include "pssrc/raster/BlendRen.h"
#include "pssrc/raster/PageBuffer8.h"

PatternCellDevice::PatternCellDevice(PSContext* inCtx, ClrDef inClrDef, const int inSize[2], const int inOrigin[2],
                                     const QPSMatrix& inDeviceToRaster)
    : PMDeviceOutput(inCtx, inClrDef, inSize, nullptr), mDeviceToRaster(inDeviceToRaster), mOrigin{inOrigin[0], inOrigin[1]} {}

int PatternCellDevice::openCell() {
    QPSMatrix theMatrix(mDeviceToRaster);
    const double theShift[2] = {-double(mOrigin[0]), -double(mOrigin[1])};
    theMatrix.addOffset(theShift);
    const int theSize[2] = {pageWidth(), pageHeight()};
    auto* theBuffer = new PageBuffer8(theSize, clrdef);
    if (!(theBuffer->flags & AABuffer::kAllPlanes)) {
        delete theBuffer;
        return -1;
    }
    mBits = 8;
    const int theResult = openRaster(theMatrix, theSize, theBuffer);
    if (theResult < 0) return theResult;
    mPlain = std::make_unique<BlendRen8>(buffer());
    mOverprint = std::make_unique<BlendRen8Overprint>(buffer());
    if (clrdef.space() == CS_DeviceCMYK) flags |= kCMYKOverprint;
    return theResult;
}

void PatternCellDevice::takeCell(PatternCell& ioCell) {
    auto* theBuffer = static_cast<PageBuffer8*>(buffer());
    if (!theBuffer) return;
    ioCell.def = clrdef;
    ioCell.width = pageWidth();
    ioCell.height = pageHeight();
    const size_t thePixels = size_t(ioCell.width) * size_t(ioCell.height);
    const uint8_t* theAlpha = theBuffer->alphaPlane();
    ioCell.alpha.assign(theAlpha, theAlpha + thePixels);
    const int theComps = clrdef.ncomp();
    ioCell.planes.resize(thePixels * size_t(theComps));
    for (int p = 0; p < theComps; ++p)
        std::copy(theBuffer->plane(p), theBuffer->plane(p) + thePixels, ioCell.planes.begin() + ptrdiff_t(size_t(p) * thePixels));
}
