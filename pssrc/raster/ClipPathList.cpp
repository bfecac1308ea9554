#include "pssrc/raster/ClipPathList.h"

#include "pssrc/geom/CPoly.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/raster/ClipRegion.h"

std::unique_ptr<ClipNode> ClipPathList::clone() const {
    auto theCopy = std::make_unique<ClipPathList>(window);
    for (const Entry& e : mEntries) {
        auto* thePoly = new CPoly(*e.poly);
        theCopy->add(thePoly, e.poly->pflags & CPoly::kEvenOdd, e.flatness);
    }
    return theCopy;
}

void ClipPathList::add(CPoly* inPoly, bool inEvenOdd, double inFlatness) {
    mEntries.push_back({Ref<CPoly>(inPoly), inFlatness});
    inPoly->pflags = static_cast<uint16_t>(inEvenOdd ? inPoly->pflags | CPoly::kEvenOdd : inPoly->pflags & ~CPoly::kEvenOdd);
}

std::unique_ptr<ClipRegion> ClipPathList::region() const {
    std::unique_ptr<ClipRegion> theRegion;
    // Each further entry is intersected with the region of those before it, so a list of any depth
    // keeps one region at a time.
    for (const Entry& e : mEntries) {
        theRegion = std::make_unique<ClipRegion>(*e.poly, window, e.poly->pflags & CPoly::kEvenOdd, e.flatness,
                                                 theRegion.get());
    }
    return theRegion;
}

int ClipPathList::intersect(PSPath& ioBuilder, const QPSMatrix& inM) const {
    if (mEntries.empty()) return 0;
    region()->toPath(ioBuilder, inM);
    return 1;
}
