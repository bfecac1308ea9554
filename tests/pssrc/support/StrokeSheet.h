// Strokes for checking the stroker against Ghostscript: centre lines in user space with their stroke
// parameters and the matrix that maps them to device pixels (y down; the identity by default),
// painted through the engine (stroke, or strokepath then fill) or written as PostScript that strokes
// the same lines on a page of the same size at 72 dpi.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "pssrc/geom/StrokeParams.h"
#include "tests/pssrc/support/RasterShapes.h"

class FillTraverse;
class PSPath;

namespace rastertest {

struct StrokeCase {
    std::string name;
    std::vector<PathOp> ops;
    StrokeParams params;
    std::array<double, 6> ctm = {1, 0, 0, 1, 0, 0};  // user to device, [a b c d e f]

    // The centre line as a current path (device space).
    void build(PSPath& ioPath) const;
    // Strokes through the stroker into the filler.
    void stroke(FillTraverse& ioFiller) const;
    // strokepath, then the outline filled with the winding rule.
    void strokeOutline(FillTraverse& ioFiller) const;
    // About the length of the painted outline, for edge tolerances.
    double outlineLength() const;
};

// Caps × joins × dashes × widths on a zigzag, then curves, closed figures, dots and miter limits.
std::vector<StrokeCase> strokeSheet();
// One kCanvas page per case.
std::string postScriptStrokes(const std::vector<StrokeCase>& inCases);
// The PostScript path construction of inOps (device coordinates after the sheet's flip).
void writePath(std::ostringstream& ioPs, const std::vector<PathOp>& inOps);

}  // namespace rastertest
