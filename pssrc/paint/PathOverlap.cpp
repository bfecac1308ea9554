#include "pssrc/paint/PathOverlap.h"

#include <algorithm>
#include <cmath>

#include "pssrc/geom/DevClipRect.h"
#include "pssrc/geom/SubPath.h"
#include "pssrc/raster/ClipRegion.h"

namespace {

// The common box is sampled on a grid of this many rows and columns.
constexpr int kGrid = 1000;

}  // namespace

int pathsOverlap(SubPath& inPath, SubPath& inOther, int inRule, double inFlatness) {
    PathBBox theBox = inPath.bbox();
    theBox.intersect(inOther.bbox());
    const double theWidth = theBox.x1 - theBox.x0, theHeight = theBox.y1 - theBox.y0;
    // Boxes that meet along a line or a point hold no common area.
    if (!theBox.valid || !(theWidth > 0 && theHeight > 0) || !std::isfinite(theWidth * theHeight)) return 0;
    const double sx = kGrid / theWidth, sy = kGrid / theHeight;
    DevClipRect theWindow;
    const int theSize[2] = {kGrid, kGrid};
    theWindow.set(QPSMatrix(sx, 0.0, 0.0, sy, -theBox.x0 * sx, -theBox.y0 * sy), theSize);
    const bool theEvenOdd = !(inRule & SubPath::kWinding);
    // The flatness is a device distance; on the grid it is scaled as the paths are.
    const double theFlatness = inFlatness * std::min(sx, sy);
    const ClipRegion theMine(inPath, &theWindow, theEvenOdd, theFlatness);
    return ClipRegion(inOther, &theWindow, theEvenOdd, theFlatness, &theMine).nonEmpty() ? 1 : 0;
}
