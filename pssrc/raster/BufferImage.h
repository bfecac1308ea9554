// The nearest-sample image painter the page buffers share: every device pixel that the buffer reaches
// through inM then inM2 takes the buffer pixel it lands on, written into the output row by
// inPixel(row, x, sourceX, sourceY, components); rows go to inRenderer as colour rows. inScale 4
// paints 4 x 4 subrows that an AASampler (AASampler16 for 16-bit rows) reduces to device pixels.
#pragma once

#include <algorithm>
#include <memory>
#include <type_traits>

#include "pssrc/geom/ImageMap.h"
#include "pssrc/geom/QuadScan.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/raster/AABuffer.h"
#include "pssrc/raster/AASampler.h"

template <class Row, class Pixel>
void paintBufferImage(AABuffer& ioBuffer, int inComps, const QPSMatrix& inM, const QPSMatrix& inM2,
                      RenProc* inRenderer, int inScale, Pixel inPixel) {
    const int theWidth = ioBuffer.width, theHeight = ioBuffer.height;
    ImageMap theMap;
    theMap.setup(inM, theWidth, theHeight);
    QPSMatrix theM2 = inM2;
    if (inScale != 1) theM2.scale2(inScale, inScale);
    theMap.setupConcat(theM2);
    BufferInfo theInfo;
    inRenderer->getInfo(&theInfo);
    int theBox[4];
    theMap.deviceBBox(theBox);
    const int x0 = std::max(theBox[0], 0), x1 = std::min(theBox[1], theInfo.width * inScale - 1);
    const int y0 = std::max(theBox[2], 0), y1 = std::min(theBox[3], theInfo.height * inScale - 1);
    if (x1 < x0 || y1 < y0) return;
    inRenderer->setrange(y0 / inScale, y1 / inScale);
    const int theComps = std::min(inComps, theInfo.clrdef.ncomp());
    ClrDef theDef = ioBuffer.clrdef;
    theDef.def(ioBuffer.clrdef.space(), theComps);

    using Sampler = std::conditional_t<std::is_same_v<Row, ScanAlClr8>, AASampler, AASampler16>;
    std::unique_ptr<Sampler> theSampler;
    Row theLine;
    if (inScale != 1) {
        theSampler = std::make_unique<Sampler>(theDef, theInfo.width, 0);
        theSampler->setnext(inRenderer);
    } else {
        theLine.init(theDef, theInfo.width, RowAlloc::No);
        theLine.distmem(ioBuffer.scratch(theLine.reqbytes()));
    }
    QuadScan theScan(&theMap);
    const int theRange[2] = {x0, x1};
    for (int y = y0; y <= y1; ++y) {
        int theRun[2];
        PixelStepper theStep;
        if (theScan.scanSpan(y, theRange, theRun, &theStep)) {
            Row* theRow = theSampler ? &theSampler->subRow(y) : &theLine;
            for (int x = theRun[0]; x <= theRun[1]; ++x, theStep.step()) {
                inPixel(*theRow, x, std::clamp(theStep.column(), 0, theWidth - 1), std::clamp(theStep.row(), 0, theHeight - 1),
                        theComps);
            }
            if (theSampler) {
                theSampler->addDirtySpan(y, theRun[0], theRun[1]);
            } else {
                theLine.setcover(theRun[0], theRun[1], y);
                inRenderer->rendercolor(&theLine);
            }
        }
        if (theSampler && (y & 3) == 3) theSampler->reduce(y / 4);
    }
    if (theSampler && (y1 & 3) != 3) theSampler->reduce(y1 / 4);
}
