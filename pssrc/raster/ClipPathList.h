// The clip paths of a page as compiled polygons, each with its fill rule (the polygon's even-odd
// flag) and flatness; the clip is their intersection, produced on demand as a region or an outline.
// Keeps every polygon it is given. The window is borrowed and must outlive the list.
#pragma once

#include <memory>
#include <vector>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/base/RefCounted.h"
#include "pssrc/geom/CPoly.h"
#include "pssrc/raster/ClipNode.h"

class ClipRegion;
class DevClipRect;
class PSPath;
class QPSMatrix;

class ClipPathList : public ClipNode {
public:
    struct Entry {
        Ref<CPoly> poly;
        double flatness;
    };

    explicit ClipPathList(const DevClipRect* inWindow) : ClipNode(nullptr, kPathList), window(inWindow) {}
    // Copies every polygon.
    std::unique_ptr<ClipNode> clone() const override;

    void add(CPoly* inPoly, bool inEvenOdd, double inFlatness);
    size_t size() const { return mEntries.size(); }
    // The region of the intersection of every entry; null for an empty list.
    std::unique_ptr<ClipRegion> region() const;
    // The outline of the intersection into inBuilder (through the inverse of inM): 0 for an empty list
    // (nothing written), else 1.
    int intersect(PSPath& ioBuilder, const QPSMatrix& inM) const;

    const DevClipRect* window;

private:
    // Charged to the job as the polygons are: a job nesting clips without end meets its memory cap.
    std::vector<Entry, PoolAllocator<Entry>> mEntries;
};
