// Strokes from a hostile document: any widths (zero, enormous, NaN), miter limits at their bounds,
// dash patterns of zeros or of tiny lengths, degenerate and huge paths. Every input must stroke
// (aliased and anti-aliased) and give its strokepath outline without a crash, a hang or unbounded
// memory.
// Input: width, miter limit, dash offset and two dash lengths as raw 8-byte doubles, a byte with the
// join, cap, dash count and user-to-device matrix (turned, stretched, flipped, singular or none),
// then records of one operation byte and up to six 8-byte doubles.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "fuzz/psce/FuzzInput.h"
#include "pssrc/pixel/ClrComp.h"
#include "pssrc/geom/DevClipRect.h"
#include "pssrc/geom/DeviceTolerance.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/geom/StrokeParams.h"
#include "pssrc/raster/AAFillTraverse.h"
#include "pssrc/raster/FillTraverse.h"
#include "pssrc/raster/PageBuffer8.h"
#include "pssrc/raster/QPSStrokePath.h"

namespace {

constexpr int kSize[2] = {53, 41};
constexpr int kMaxOps = 400;


// The user-to-device matrices a stroke may meet, chosen by the mode byte.
const QPSMatrix kMatrices[] = {
    {1, 0, 0, 1, 0, 0},  {0.7071, 0.7071, -2.1213, 2.1213, 0, 0},
    {1, 0, 0, -1, 0, 41}, {1, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0},  {1e-300, 0, 0, 1e300, 0, 0},
    {1e300, 1e300, 1e300, 1e300, 0, 0}, {0, 1, 1, 0, 0, 0},
};

void paint(FillTraverse& ioFiller, PageBuffer8& ioBuffer, PSPath& ioPath, const StrokeParams& inParams,
           const QPSMatrix& inCtm) {
    ioFiller.setSink(&ioBuffer);
    ioFiller.setMatrix(QPSMatrix(MATINIT_Ident));
    QPSStrokePath theStroker;
    theStroker.init(inCtm, inParams.lineWidth, inParams.miterLimit, inParams.flatness,
                    inParams.dash, int(inParams.join), int(inParams.cap));
    theStroker.settraverseout(&ioFiller);
    SubPath::traversePath(*ioPath.root, &theStroker, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput theReader{data, size};
    StrokeParams theParams;
    theParams.lineWidth = theReader.number();
    theParams.miterLimit = theReader.number();
    const double theOffset = theReader.number();
    const double theLengths[2] = {theReader.number(), theReader.number()};
    const uint8_t theModes = theReader.byte();
    theParams.join = LineJoin(theModes % 3);
    theParams.cap = LineCap((theModes / 3) % 3);
    theParams.dash.set(theOffset, theLengths, (theModes / 9) % 3);
    const QPSMatrix& theCtm = kMatrices[(theModes / 27) % std::size(kMatrices)];
    theParams.flatness = 0.3;
    setDeviceToleranceForPage(kSize[0], kSize[1]);
    PSPath thePath(nullptr);
    for (int i = 0; i < kMaxOps && theReader.more(); ++i) {
        const uint8_t theOp = theReader.byte() % 6;
        double p[6];
        for (double& v : p) v = theReader.number();
        switch (theOp) {
            case 0: thePath.moveto(p); break;
            case 1: thePath.lineto(p); break;
            case 2: thePath.curveto(p); break;
            case 3: thePath.closepath(); break;
            case 4: thePath.arc(p, p + 2, p + 3, p + 4, p[5] > 0, QPSMatrix(MATINIT_Ident)); break;
            case 5: {
                QPSPnt p1(p[0], p[1]), p2(p[2], p[3]);
                thePath.arct(&p1, &p2, p[4], QPSMatrix(MATINIT_Ident));
                break;
            }
        }
    }
    DevClipRect theWindow;
    theWindow.setIdent(kSize);
    PageBuffer8 theBuffer(kSize, ClrDef(CS_DeviceGray));
    theBuffer.erase(nullptr, nullptr, nullptr);
    ClrComp theColour;
    theColour.initonly(ClrDef(CS_DeviceGray), ClrBlend());
    theBuffer.setcolor(&theColour);
    FillTraverse theAliased(&theWindow);
    paint(theAliased, theBuffer, thePath, theParams, theCtm);
    AAFillTraverse theSmooth(&theWindow);
    paint(theSmooth, theBuffer, thePath, theParams, theCtm);
    thePath.root->strokepath(theCtm, theParams);
    theAliased.setpolybit(1, 0);
    SubPath::traversePath(*thePath.root, &theAliased, 0);
    setDeviceTolerance(0);
    return 0;
}
