/*
 * Records what the glyph cache needs to find, place and age an item. The glyph constructor of
 * CachedRaster derives the window from the metrics and stores the resulting offset back in them,
 * where deviceBBox later picks it up. The pixel buffer is not made here.
 */
#include "pssrc/device/CachedItem.h"

#include <algorithm>

#include "pssrc/core/PSContext.h"
#include "pssrc/raster/AABuffer.h"

void CachedItem::deviceBBox(const QPSMatrix&, const QPSPnt*, double[4]) const {}

void CachedItem::setCacheKey(const uint32_t inFontKey[4], const QPSMatrix& inM, int inValue) {
    for (int i = 0; i < 4; ++i) fontKey[i] = inFontKey[i];
    cacheMatrix = inM;
    value = inValue;
    useStamp = ctx ? ctx->nextUseStamp() : 0;
}

CachedRaster::CachedRaster(PSContext* inCtx, const int inSize[2], const QPSMatrix& inM) : CachedItem(inCtx, kRaster) {
    window.set(inM, inSize);
}

CachedRaster::CachedRaster(PSContext* inCtx, const CharMetrics& inMetrics, const QPSMatrix& inM)
    : CachedItem(inCtx, kRaster) {
    metrics = inMetrics;
    const QPSPnt& theLow = metrics.points[CharMetrics::kLowerLeft];
    const QPSPnt& theHigh = metrics.points[CharMetrics::kUpperRight];
    GlyphBox theBox{};
    // The corners may come in either order: x values 5 and -2 give x0 = -2 and x1 = 5.
    theBox.x0 = std::min(theLow.x, theHigh.x);
    theBox.y0 = std::min(theLow.y, theHigh.y);
    theBox.x1 = std::max(theLow.x, theHigh.x);
    theBox.y1 = std::max(theLow.y, theHigh.y);
    theBox.px = metrics.origin().x;
    theBox.py = metrics.origin().y;
    // setBBox fills offsetX and offsetY, so the metrics can take them only afterwards.
    window.setBBox(inM, &theBox);
    metrics.points[CharMetrics::kDeviceOffset] = QPSPnt(theBox.offsetX, theBox.offsetY);
}

CachedRaster::~CachedRaster() = default;

void CachedRaster::deviceBBox(const QPSMatrix& inM, const QPSPnt* inPosition, double outBox[4]) const {
    // A position mapped to (100, 50), offset (-2, -10) and a 12 by 14 window give {98, 40, 110,
    // 54}.
    QPSPnt thePlace;
    inM.mul(inPosition ? *inPosition : metrics.origin(), &thePlace);
    outBox[0] = thePlace.x + metrics.deviceOffset().x;
    outBox[1] = thePlace.y + metrics.deviceOffset().y;
    outBox[2] = outBox[0] + window.width;
    outBox[3] = outBox[1] + window.height;
}

PathItem::PathItem(PSContext* inCtx, const CharMetrics& inMetrics, const QPSMatrix& inM) : CachedItem(inCtx, kOutline) {
    metrics = inMetrics;
    cacheMatrix = inM;
}
