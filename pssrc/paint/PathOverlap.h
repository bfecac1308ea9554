// Whether two paths' filled areas overlap (the insideness operators' path against path test), decided
// on clip regions over the paths' common box.
#pragma once

class SubPath;

// Both paths filled by inRule (SubPath::kWinding, else even-odd) and sampled on a grid of 1000 × 1000
// over their common box: 1 when the areas share a cell, else 0.
int pathsOverlap(SubPath& inPath, SubPath& inOther, int inRule, double inFlatness);
