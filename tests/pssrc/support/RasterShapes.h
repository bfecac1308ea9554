// Hard-coded shapes for checking the scan converter against Ghostscript: each is a path in device
// pixels (y down) with its fill rule, walked into any path consumer or written as PostScript that
// paints the same pixels on a page of the same size at 72 dpi.
#pragma once

#include <string>
#include <vector>

#include "pssrc/geom/QPSPolyTraverse.h"

namespace rastertest {

struct PathOp {
    enum Kind { Move, Line, Curve, Close } kind;
    double p[6];  // x, y (and for Curve: c1, c2, end)
};

inline PathOp move(double x, double y) { return {PathOp::Move, {x, y}}; }
inline PathOp line(double x, double y) { return {PathOp::Line, {x, y}}; }
inline PathOp curve(double x1, double y1, double x2, double y2, double x3, double y3) {
    return {PathOp::Curve, {x1, y1, x2, y2, x3, y3}};
}
inline PathOp close() { return {PathOp::Close, {}}; }

struct Shape {
    std::string name;
    bool evenOdd;
    std::vector<PathOp> ops;

    // start (with the even-odd bit set on the consumer as the filler expects), the path, finish.
    void walk(QPSPolyTraverse& ioOut) const;
    // The outline's length in pixels (curves flattened finely), for edge tolerances.
    double perimeter() const;
};

// The sheet: stars, self-intersecting polygons, curves, thin slivers and huge coordinates, each on a
// canvas of kCanvas × kCanvas pixels.
inline constexpr int kCanvas = 160;
std::vector<Shape> sheetShapes();

// PostScript with one page of kCanvas × kCanvas points per shape, filling it in black on white with
// the device's y-down coordinates.
std::string postScriptSheet(const std::vector<Shape>& inShapes);

// Random polygons and curves over a page, for the benchmark: the same seed gives the same paths.
std::vector<Shape> randomPage(int inCount, int inWidth, int inHeight, unsigned inSeed);
// One page of the given size painting every shape.
std::string postScriptPage(const std::vector<Shape>& inShapes, int inWidth, int inHeight);

}  // namespace rastertest
