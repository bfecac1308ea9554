// Paths from a hostile document reach the scan converter as any doubles: huge, NaN, infinite, or
// millions of points. Every input must fill (aliased and anti-aliased) within the page buffer without
// a crash, a hang or memory that grows with what lies outside the window.
// Input: a byte for the fill rule, a byte for the matrix, then records of one operation byte and up to
// six 8-byte doubles (raw bits, so every special value is reachable).
#include <cstddef>
#include <cstdint>

#include "fuzz/psce/FuzzInput.h"
#include "pssrc/pixel/ClrComp.h"
#include "pssrc/geom/DevClipRect.h"
#include "pssrc/geom/DeviceTolerance.h"
#include "pssrc/raster/AAFillTraverse.h"
#include "pssrc/raster/FillTraverse.h"
#include "pssrc/raster/PageBuffer8.h"

namespace {

constexpr int kSize[2] = {61, 47};


void fill(FillTraverse& ioFiller, PageBuffer8& ioBuffer, FuzzInput inReader, bool inEvenOdd, const QPSMatrix& inM) {
    ioFiller.setSink(&ioBuffer);
    ioFiller.setMatrix(inM);
    ioFiller.setpolybit(ScanTraverse::kEvenOddBit, inEvenOdd);
    ioFiller.start(inEvenOdd);
    while (inReader.more()) {
        const uint8_t theOp = inReader.byte() % 5;
        double p[6];
        for (double& v : p) v = theOp == 4 ? inReader.number() : 0;
        if (theOp != 4) {
            for (int i = 0; i < (theOp == 2 ? 6 : 2); ++i) p[i] = inReader.number();
        }
        switch (theOp) {
            case 0: ioFiller.mto(p, 0); break;
            case 1: ioFiller.lto(p); break;
            case 2: ioFiller.b3to(p, p + 2, p + 4); break;
            case 3: ioFiller.b2to(p, p + 2); break;
            case 4: {
                QPSMatrix theEllipse;
                theEllipse.set(p);
                ioFiller.circ(theEllipse);
                break;
            }
        }
    }
    ioFiller.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput theReader{data, size};
    const bool theEvenOdd = theReader.byte() & 1;
    const uint8_t theMatrixKind = theReader.byte() % 3;
    QPSMatrix theM(MATINIT_Ident);
    if (theMatrixKind == 1) theM.set(0.5, 0.2, -0.3, 1.5, 3, -2);
    if (theMatrixKind == 2) theM.set(1e6, 0, 0, -1e-6, 0, 40);
    setDeviceToleranceForPage(kSize[0], kSize[1]);
    DevClipRect theWindow;
    theWindow.setIdent(kSize);
    PageBuffer8 theBuffer(kSize, ClrDef(CS_DeviceRGB));
    theBuffer.erase(nullptr, nullptr, nullptr);
    ClrComp theColour;
    theColour.initonly(ClrDef(CS_DeviceRGB), ClrBlend(1, 0.7));
    theBuffer.setcolor(&theColour);
    FillTraverse theAliased(&theWindow);
    fill(theAliased, theBuffer, theReader, theEvenOdd, theM);
    AAFillTraverse theSmooth(&theWindow);
    fill(theSmooth, theBuffer, theReader, theEvenOdd, theM);
    setDeviceTolerance(0);
    return 0;
}
