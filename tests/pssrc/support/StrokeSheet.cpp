/*
 * Builds the stroke test cases and sends each down one of two routes. For the engine, deviceOps
 * maps the centre line to device space and build turns it into a PSPath, which is stroked straight
 * into the filler or first replaced by its outline. For PostScript, the user-space points are
 * written unmapped together with the matrix, so the interpreter does the mapping itself. Both
 * routes must use the same points, matrix and parameters for their pixels to be comparable.
 */
#include "tests/pssrc/support/StrokeSheet.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "pssrc/geom/PSPath.h"
#include "pssrc/raster/FillTraverse.h"
#include "pssrc/raster/QPSStrokePath.h"

namespace rastertest {

namespace {

QPSMatrix matrixOf(const StrokeCase& inCase) {
    QPSMatrix theM;
    theM.set(inCase.ctm.data());
    return theM;
}

// The operations with their points in device space.
std::vector<PathOp> deviceOps(const StrokeCase& inCase) {
    const QPSMatrix theM = matrixOf(inCase);
    std::vector<PathOp> theOps = inCase.ops;
    for (PathOp& op : theOps) {
        // Each point is mapped in place. A curve has three; a close has none, and its zeros are
        // mapped too, but build does not read them.
        for (int i = 0; i < (op.kind == PathOp::Curve ? 3 : 1); ++i) theM.mul(op.p + 2 * i, op.p + 2 * i);
    }
    return theOps;
}

}  // namespace

// Adds already mapped points to ioPath without clearing it, so callers pass a fresh path.
void StrokeCase::build(PSPath& ioPath) const {
    for (const PathOp& op : deviceOps(*this)) {
        switch (op.kind) {
            case PathOp::Move: ioPath.moveto(op.p); break;
            case PathOp::Line: ioPath.lineto(op.p); break;
            case PathOp::Curve: ioPath.curveto(op.p); break;
            case PathOp::Close: ioPath.closepath(); break;
        }
    }
}

void StrokeCase::stroke(FillTraverse& ioFiller) const {
    PSPath thePath(nullptr);
    build(thePath);
    QPSStrokePath theStroker;
    // The path is in device space already, but width and dashes are in user units, so the stroker
    // still needs the matrix to shape the pen.
    theStroker.init(matrixOf(*this), params.lineWidth, params.miterLimit, params.flatness, params.dash,
                    int(params.join), int(params.cap));
    theStroker.settraverseout(&ioFiller);
    SubPath::traversePath(*thePath.root, &theStroker, 0);
}

void StrokeCase::strokeOutline(FillTraverse& ioFiller) const {
    PSPath thePath(nullptr);
    build(thePath);
    // Turns the centre line into its outline in place, so the traversal below sees the outline.
    thePath.root->strokepath(matrixOf(*this), params);
    // Turns the even-odd rule off: where pieces of the outline overlap, as at joins, even-odd
    // would leave holes.
    ioFiller.setpolybit(1, 0);
    SubPath::traversePath(*thePath.root, &ioFiller, 0);
}

double StrokeCase::outlineLength() const {
    Shape theShape{name, false, deviceOps(*this)};
    int theEnds = 0;
    for (const PathOp& op : ops) theEnds += op.kind == PathOp::Move ? 2 : 0;
    double theStretch[2];
    matrixOf(*this).mag(theStretch);
    // Two sides along the centre line, plus for each of a subpath's two ends the pen width at the
    // larger stretch and 2 pixels of slack. One open line of width 12 at stretch 1 adds 2 * (12 +
    // 2) = 28 pixels. Closed subpaths are counted the same way, which is close enough for a
    // tolerance.
    return 2 * theShape.perimeter() + theEnds * (params.lineWidth * std::max(theStretch[0], theStretch[1]) + 2);
}

namespace {


// An empty inDash sets a dash count of 0, which means a solid line.
StrokeParams params(double inWidth, LineCap inCap, LineJoin inJoin, std::vector<double> inDash = {},
                    double inOffset = 0, double inMiterLimit = 10) {
    StrokeParams p;
    p.lineWidth = inWidth;
    p.cap = inCap;
    p.join = inJoin;
    p.miterLimit = inMiterLimit;
    p.flatness = 0.5;
    p.dash.set(inOffset, inDash.data(), int(inDash.size()));
    return p;
}

}  // namespace

std::vector<StrokeCase> strokeSheet() {
    // A zigzag with a sharp, a right and a shallow angle, and a sloped open end.
    const std::vector<PathOp> theZigzag = {move(20.3, 130.6), line(50.2, 30.4), line(80.7, 130.1), line(130.4, 130.1),
                                           line(140.2, 60.3), line(100.5, 45.7)};
    // The loops below cast the index to LineCap and LineJoin, so both name lists must follow the
    // order of those enumerators.
    const char* theCaps[] = {"butt", "round", "square"};
    const char* theJoins[] = {"miter", "round", "bevel"};
    struct Dash {
        const char* name;
        std::vector<double> lengths;
        double offset;
    };
    // An offset starts inside the pattern: at 5 the first dash of 9 has 4 left, followed by 4 off,
    // 1 on and 4 off.
    const Dash theDashes[] = {{"solid", {}, 0}, {"dash 14 7", {14, 7}, 0}, {"dash 9 4 1 4 offset 5", {9, 4, 1, 4}, 5}};
    std::vector<StrokeCase> theCases;
    for (int c = 0; c < 3; ++c) {
        for (int j = 0; j < 3; ++j) {
            for (const Dash& d : theDashes) {
                // Three caps, joins, dashes and widths make 81 cases, named like "butt miter solid
                // w1".
                for (double w : {1.0, 3.5, 12.0}) {
                    std::ostringstream theName;
                    theName << theCaps[c] << " " << theJoins[j] << " " << d.name << " w" << w;
                    theCases.push_back({theName.str(), theZigzag,
                                        params(w, LineCap(c), LineJoin(j), d.lengths, d.offset)});
                }
            }
        }
    }
    const std::vector<PathOp> theCurve = {move(20, 140), curve(20, 20, 140, 140, 140, 20)};
    const std::vector<PathOp> theSquare = {move(30.5, 30.5), line(130.5, 30.5), line(130.5, 130.5), line(30.5, 130.5), close()};
    // Four curves around 80, 80 with radius 50; the control points lie 27.6 = 0.552 * 50 along the
    // tangents, the usual approximation of a quarter circle.
    const std::vector<PathOp> theCircle = {move(130, 80), curve(130, 107.6, 107.6, 130, 80, 130),
                                           curve(52.4, 130, 30, 107.6, 30, 80), curve(30, 52.4, 52.4, 30, 80, 30),
                                           curve(107.6, 30, 130, 52.4, 130, 80), close()};
    // Two segments at about 11.48° (miter ratio 10 exactly) and a little wider.
    const std::vector<PathOp> theNarrow = {move(20, 150), line(80, 10), line(80 + 140 * std::tan(0.1001674), 150)};
    // The legs lean about 23.2° and 24.9° from the vertical, so they meet at some 48° and the
    // miter ratio 1 / sin(24°) is about 2.45. That lies between the limits 1 and 10, so the same
    // corner is beveled under one and mitered under the other.
    const std::vector<PathOp> theWider = {move(20, 150), line(80, 10), line(145, 150)};
    // Zero-length subpaths made in two ways, by a line to its own start and by a close right after
    // a move, at fractional and whole coordinates.
    const std::vector<PathOp> theDots = {move(40.5, 40.5), line(40.5, 40.5), move(100.2, 100.7), close(),
                                         move(120, 40), line(120, 40)};
    theCases.push_back({"curve round w9", theCurve, params(9, LineCap::Round, LineJoin::Round)});
    theCases.push_back({"curve butt dashed w5", theCurve, params(5, LineCap::Butt, LineJoin::Miter, {10, 5})});
    theCases.push_back({"closed square miter w10", theSquare, params(10, LineCap::Butt, LineJoin::Miter)});
    theCases.push_back({"closed square dashed square caps w6", theSquare,
                        params(6, LineCap::Square, LineJoin::Miter, {30, 12}, 10)});
    // The outline is 400 long and the pattern 75, so 400 = 5 * 75 + 25 ends in the middle of a
    // 50-long dash: the first and last dash meet at the starting corner.
    theCases.push_back({"closed square dash on at start and end", theSquare,
                        params(6, LineCap::Butt, LineJoin::Miter, {50, 25}, 0)});
    theCases.push_back({"circle w4", theCircle, params(4, LineCap::Butt, LineJoin::Miter)});
    theCases.push_back({"circle dashed round w4", theCircle, params(4, LineCap::Round, LineJoin::Round, {8, 6})});
    theCases.push_back({"sharp angle, miter limit 10, bevels", theNarrow, params(8, LineCap::Butt, LineJoin::Miter)});
    theCases.push_back({"wider angle, miter limit 10, miters", theWider, params(8, LineCap::Butt, LineJoin::Miter)});
    theCases.push_back({"miter limit 1, always bevels", theWider, params(8, LineCap::Butt, LineJoin::Miter, {}, 0, 1)});
    theCases.push_back({"zero-length subpaths, round caps", theDots, params(14, LineCap::Round, LineJoin::Round)});
    theCases.push_back({"zero-length subpaths, square caps", theDots, params(14, LineCap::Square, LineJoin::Miter)});
    // Half the pen is 500000 pixels on a 160-pixel page, which drives the outline's coordinates
    // far beyond the canvas.
    theCases.push_back({"enormous width", theZigzag, params(1e6, LineCap::Round, LineJoin::Round)});
    // 80 80 translate 45 rotate 1 3 scale: the pen is a circle in user space, a turned ellipse three
    // times as long as it is wide on the page.
    const double r = std::sqrt(0.5);
    // The user x unit becomes (r, r), of length 1, and the y unit (-3r, 3r), of length 3. The
    // first zigzag point (-50, 12) lands at x = 80 - 86r and y = 80 - 14r, about 19.2, 70.1.
    const std::array<double, 6> theTurned = {r, r, -3 * r, 3 * r, 80, 80};
    const std::vector<PathOp> theUserZigzag = {move(-50, 12), line(-25, -14), line(0, 12), line(25, -14), line(45, 0)};
    const std::vector<PathOp> theUserCircle = {move(25, 0), curve(25, 13.8, 13.8, 25, 0, 25),
                                               curve(-13.8, 25, -25, 13.8, -25, 0), curve(-25, -13.8, -13.8, -25, 0, -25),
                                               curve(13.8, -25, 25, -13.8, 25, 0), close()};
    theCases.push_back({"turned, stretched: round w5", theUserZigzag, params(5, LineCap::Round, LineJoin::Round), theTurned});
    theCases.push_back({"turned, stretched: dashed square miter w4", theUserZigzag,
                        params(4, LineCap::Square, LineJoin::Miter, {12, 6}, 3), theTurned});
    theCases.push_back({"turned, stretched: circle bevel w3", theUserCircle, params(3, LineCap::Butt, LineJoin::Bevel), theTurned});
    return theCases;
}

// Writes the points as given, at the stream's own precision; the matrix must already be in force.
void writePath(std::ostringstream& ps, const std::vector<PathOp>& inOps) {
    ps << "newpath\n";
    for (const PathOp& op : inOps) {
        switch (op.kind) {
            case PathOp::Move: ps << op.p[0] << ' ' << op.p[1] << " moveto\n"; break;
            case PathOp::Line: ps << op.p[0] << ' ' << op.p[1] << " lineto\n"; break;
            case PathOp::Curve:
                ps << op.p[0] << ' ' << op.p[1] << ' ' << op.p[2] << ' ' << op.p[3] << ' ' << op.p[4] << ' '
                   << op.p[5] << " curveto\n";
                break;
            case PathOp::Close: ps << "closepath\n"; break;
        }
    }
}

std::string postScriptStrokes(const std::vector<StrokeCase>& inCases) {
    std::ostringstream ps;
    // 17 significant digits bring a double back exactly, so the interpreter works with the same
    // values as the engine.
    ps.precision(17);
    ps << "%!PS\n<< /PageSize [" << kCanvas << " " << kCanvas << "] >> setpagedevice\n";
    for (const StrokeCase& theCase : inCases) {
        const StrokeParams& p = theCase.params;
        // Flips the page to y down, so that y = 30 lies 130 points above the bottom. The case's
        // matrix is concatenated after this and so acts on the points first; grestore undoes both
        // before the next page.
        ps << "gsave 0 " << kCanvas << " translate 1 -1 scale 0 setgray\n[";
        for (double v : theCase.ctm) ps << v << ' ';
        ps << "] concat\n";
        ps << p.lineWidth << " setlinewidth " << int(p.cap) << " setlinecap " << int(p.join) << " setlinejoin "
           << p.miterLimit << " setmiterlimit " << p.flatness << " setflat [";
        for (int i = 0; i < p.dash.count; ++i) ps << p.dash.lengths[i] << ' ';
        ps << "] " << p.dash.offset << " setdash\n";
        // Takes the user-space operations, not deviceOps: the matrix is concatenated above, and
        // mapped points would go through it twice.
        writePath(ps, theCase.ops);
        ps << "stroke grestore showpage\n";
    }
    return ps.str();
}

}  // namespace rastertest
