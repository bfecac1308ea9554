/*
 * Collects the fills and stroke outlines of one glyph in mShapes and hands them over as the
 * outline of a PathItem. Painting calls end in add, which keeps a piece, or in refuse, which gives
 * the glyph up for good; detachRaster then ends the collection.
 */
#include "pssrc/device/PolyDevice.h"

#include "pssrc/device/DevGState.h"
#include "pssrc/geom/CPoly.h"
#include "pssrc/geom/StrokeParams.h"
#include "pssrc/raster/ClipNode.h"

PolyDevice::PolyDevice(PSContext* inCtx, ClrDef inClrDef, Ref<PathItem> inItem)
    : DeviceOutput("PolyDevice", inCtx, inClrDef), mItem(std::move(inItem)), mShapes(inCtx) {
    flags |= kOutlineGlyphs | kGlyphCache;
}

void PolyDevice::refuse() {
    flags |= kMarked;
    mRefused = true;
}

// The pieces share one winding fill, so their boxes must not overlap. The comparisons are strict:
// boxes spanning x 0..10 and 10..20 touch and are both kept. Subpaths within one piece are not
// compared, since they were already filled together under the winding rule.
void PolyDevice::add(const SubPath& inPiece) {
    flags |= kMarked;
    if (mRefused || inPiece.elems.count == 0) return;
    SubPath* thePiece = new SubPath(inPiece);
    const PathBBox theBox = thePiece->bbox();
    for (const PathBBox& theEarlier : mBoxes) {
        if (theBox.valid && theEarlier.x0 < theBox.x1 && theBox.x0 < theEarlier.x1 && theEarlier.y0 < theBox.y1 &&
            theBox.y0 < theEarlier.y1) {
            delete thePiece;
            refuse();
            return;
        }
    }
    // A piece without a valid box is still gathered, but it is not compared with others.
    if (theBox.valid) mBoxes.push_back(theBox);
    mShapes.append(thePiece);
}

void PolyDevice::fill(SubPath& inPath, int inFlags, const ClrComp&, DevGState*) {
    if (inFlags & kEvenOdd) refuse();
    else add(inPath);
}

// The stroke parameters come from the graphics state, so without one the glyph is refused. The
// outline is made in a copy because strokepath rewrites the path it is called on.
void PolyDevice::stroke(SubPath& inPath, const QPSMatrix& inM, int, const ClrComp&, DevGState* inGState) {
    if (!inGState) return refuse();
    SubPath theOutline(inPath);
    theOutline.strokepath(inM, strokeParamsOf(*inGState));
    add(theOutline);
}

void PolyDevice::fillCPoly(CPoly&, int, const ClrComp&, DevGState*) { refuse(); }

void PolyDevice::strokeCPoly(CPoly&, const QPSMatrix&, int, const ClrComp&, DevGState*) { refuse(); }

void PolyDevice::paintcacheitem(CachedItem&, const QPSPnt*, const ClrComp&, DevGState*) { refuse(); }

void PolyDevice::paintMaskedImage(const ImageRef&, const ImageRef&, const DevGStateRef&) { refuse(); }

void PolyDevice::paintImage(const ImageRef&, const ClrComp&, const DevGStateRef&) { refuse(); }

void PolyDevice::paintShading(const ShadingRef&, const DevGStateRef&) { refuse(); }

int PolyDevice::pushTrStack(int, const ClrComp*) {
    refuse();
    return -1;
}

Ref<ClipNode> PolyDevice::rectclip(PSContext&, const QPSPnt[2], ClipNode* inCurrent, DevGState*) {
    refuse();
    return Ref<ClipNode>(inCurrent);
}

Ref<ClipNode> PolyDevice::clip(SubPath&, ClipNode* inCurrent, DevGState*, bool) {
    refuse();
    return Ref<ClipNode>(inCurrent);
}

// Moving mItem out first makes a second call return null, for a refused glyph too. A glyph that
// painted nothing returns its item with no outline set here.
Ref<CachedItem> PolyDevice::detachRaster() {
    Ref<PathItem> theItem = std::move(mItem);
    if (!theItem || mRefused) return {};
    if (mShapes.elems.count > 0) {
        // The host places the outline at each showing's position: it is kept relative to the origin.
        theItem->outline = makeRef<CPoly>(mShapes, nullptr);
        const QPSPnt& theOrigin = theItem->metrics.origin();
        // With the origin at (100, 200), an outline spanning x 103..110 is stored as 3..10; the
        // box below is shifted by the same amount to match.
        theItem->outline->translate(-theOrigin.x, -theOrigin.y);
        theItem->box = mShapes.bbox();
        theItem->box.x0 -= theOrigin.x, theItem->box.x1 -= theOrigin.x;
        theItem->box.y0 -= theOrigin.y, theItem->box.y1 -= theOrigin.y;
    }
    return Ref<CachedItem>(theItem.get());
}
