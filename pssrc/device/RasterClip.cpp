/*
 * Turns a chain of shared clip paths into one clip region, and takes the chain apart link by link
 * when its last holder goes.
 */
#include "pssrc/device/RasterClip.h"

#include <vector>

#include "pssrc/raster/ClipRegion.h"

RasterClip::RasterClip(const Ref<RasterClip>& inParent, CPoly* inPoly, bool inEvenOdd, double inFlatness,
                       const Ref<CachedRaster>& inRaster)
    : ClipNode(nullptr, kRasterChain),
      parent(inParent),
      poly(inPoly),
      evenOdd(inEvenOdd),
      flatness(inFlatness),
      raster(inRaster) {}

RasterClip::~RasterClip() {
    Ref<RasterClip> theNext = std::move(parent);
    // Each ancestor held by this chain alone goes without freeing its own parent first.
    while (theNext && theNext->holders() == 1) {
        // The parent is taken out first, so the assignment below deletes a node with nothing left
        // to unlink. A node held elsewhere ends the loop, since its ancestors are still in use.
        Ref<RasterClip> theAfter = std::move(theNext->parent);
        theNext = std::move(theAfter);
    }
}

std::unique_ptr<ClipNode> RasterClip::clone() const {
    // The path is copied because the new node takes ownership of it; parent and raster stay
    // shared.
    return std::make_unique<RasterClip>(parent, new CPoly(*poly), evenOdd, flatness, raster);
}

std::unique_ptr<ClipRegion> RasterClip::region(const ClipRegion* inParentRegion) const {
    if (inParentRegion) return std::make_unique<ClipRegion>(*poly, window(), evenOdd, flatness, inParentRegion);
    std::vector<const RasterClip*> theChain;
    for (const RasterClip* c = this; c; c = c->parent.get()) theChain.push_back(c);
    std::unique_ptr<ClipRegion> theRegion;
    // Outermost clip first: for A narrowed by B, A is built with no parent region, then B from
    // A's, which is freed only after B's exists.
    for (auto c = theChain.rbegin(); c != theChain.rend(); ++c) {
        theRegion = std::make_unique<ClipRegion>(*(*c)->poly, window(), (*c)->evenOdd, (*c)->flatness, theRegion.get());
    }
    return theRegion;
}
