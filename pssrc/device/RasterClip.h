// The clip objects of the raster devices: each clip adds one compiled path (page pixels) to
// the clip it narrows, which it keeps as its parent. Nodes never change once made, so a clip costs
// one node whatever the depth of gsave levels sharing its ancestors, and a device may keep the
// region it made for a node as long as it keeps the node. The clip is the intersection of the paths
// along the chain. A node keeps the raster whose window its paths were compiled in.
#pragma once

#include <memory>

#include "pssrc/device/CachedItem.h"
#include "pssrc/geom/CPoly.h"
#include "pssrc/raster/ClipNode.h"

class ClipRegion;

class RasterClip : public ClipNode {
public:
    static constexpr int kRasterChain = 5;  // the kind of these nodes

    // inPoly (taken) narrows inParent (may be null: the whole raster).
    RasterClip(const Ref<RasterClip>& inParent, CPoly* inPoly, bool inEvenOdd, double inFlatness,
               const Ref<CachedRaster>& inRaster);
    // Unlinks the chain iteratively: a long chain is not freed by recursion.
    ~RasterClip() override;
    // A node with the same path and parent.
    std::unique_ptr<ClipNode> clone() const override;

    const DevClipRect* window() const { return &raster->window; }
    // The region of the chain's intersection; with inParentRegion (the region of the parent, made
    // for the same window) only this node's path is added to it.
    std::unique_ptr<ClipRegion> region(const ClipRegion* inParentRegion = nullptr) const;

    Ref<RasterClip> parent;
    Ref<CPoly> poly;
    bool evenOdd;
    double flatness;
    Ref<CachedRaster> raster;
};
