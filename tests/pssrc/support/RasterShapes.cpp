/*
 * Builds test paths and offers them in two forms: walked into a traverser for the engine, and
 * written as PostScript for a reference renderer. Shapes are given in rows-down page coordinates,
 * so the PostScript flips the vertical axis before it draws them. The paths come either from a
 * fixed sheet of difficult cases or from a seeded random generator, and both forms are derived
 * from the same list of operations.
 */
#include "tests/pssrc/support/RasterShapes.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <sstream>

#include "pssrc/geom/Bezier3.h"
#include "pssrc/raster/ScanTraverse.h"

namespace rastertest {

namespace {


// Joins every step-th of the evenly spaced points: with 5 points and step 2 the order is 0, 2, 4,
// 1, 3. The two numbers must have no common factor, or points repeat. The first point lies at
// angle -pi/2, which is the top with rows running down.
std::vector<PathOp> star(double cx, double cy, double r, int points, int step) {
    std::vector<PathOp> ops;
    for (int i = 0; i < points; ++i) {
        const double a = -std::numbers::pi / 2 + 2 * std::numbers::pi * (i * step % points) / points;
        const double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        ops.push_back(i == 0 ? move(x, y) : line(x, y));
    }
    ops.push_back(close());
    return ops;
}

// A circle of four cubic quarters.
std::vector<PathOp> circle(double cx, double cy, double r) {
    // This is the usual factor, 4/3 * (sqrt(2) - 1), that makes a cubic follow a quarter circle
    // closely.
    const double k = 0.5522847498 * r;
    return {move(cx + r, cy),
            curve(cx + r, cy + k, cx + k, cy + r, cx, cy + r),
            curve(cx - k, cy + r, cx - r, cy + k, cx - r, cy),
            curve(cx - r, cy - k, cx - k, cy - r, cx, cy - r),
            curve(cx + k, cy - r, cx + r, cy - k, cx + r, cy),
            close()};
}

// Both directions start at the same corner. The direction matters for nonzero filling, where an
// overlap of opposite squares cancels out to winding 0.
std::vector<PathOp> square(double x0, double y0, double x1, double y1, bool clockwise) {
    if (clockwise) return {move(x0, y0), line(x1, y0), line(x1, y1), line(x0, y1), close()};
    return {move(x0, y0), line(x0, y1), line(x1, y1), line(x1, y0), close()};
}

std::vector<PathOp> join(std::vector<PathOp> a, const std::vector<PathOp>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// The rule is passed both as a polygon bit and to start, with the bit set first.
void Shape::walk(QPSPolyTraverse& ioOut) const {
    ioOut.setpolybit(ScanTraverse::kEvenOddBit, evenOdd ? 1 : 0);
    ioOut.start(evenOdd ? 1 : 0);
    for (const PathOp& op : ops) {
        switch (op.kind) {
            case PathOp::Move: ioOut.mto(op.p, 0); break;
            case PathOp::Line: ioOut.lto(op.p); break;
            case PathOp::Curve: ioOut.b3to(op.p, op.p + 2, op.p + 4); break;
            case PathOp::Close: break;  // every subpath is filled as closed
        }
    }
    ioOut.finish();
}

// Measures the outline as filled, so each subpath's closing edge is counted even without a Close.
// A square from 20 to 100 has three lines of 80, and the closing edge brings the sum to 320.
double Shape::perimeter() const {
    double theLength = 0;
    QPSPnt theStart(0.0), theCur(0.0);
    for (const PathOp& op : ops) {
        switch (op.kind) {
            case PathOp::Move:
                // A new subpath first settles the closing edge of the one before; for the first
                // Move both points are still equal and this adds 0.
                theLength += std::hypot(theCur.x - theStart.x, theCur.y - theStart.y);
                theStart = theCur = QPSPnt(op.p);
                break;
            case PathOp::Line:
                theLength += std::hypot(op.p[0] - theCur.x, op.p[1] - theCur.y);
                theCur = QPSPnt(op.p);
                break;
            case PathOp::Curve: {
                const Bezier3 theCurve(theCur, op.p, op.p + 2, op.p + 4);
                QPSPnt thePrev = theCur;
                // The curve is measured as 64 chords, so the result can fall slightly short of its
                // true length. The last step evaluates at 1, which leaves the current point at the
                // curve's end.
                for (int i = 1; i <= 64; ++i) {
                    double q[2];
                    theCurve.eval(i / 64.0, q);
                    theLength += std::hypot(q[0] - thePrev.x, q[1] - thePrev.y);
                    thePrev = QPSPnt(q);
                }
                theCur = thePrev;
                break;
            }
            case PathOp::Close: break;
        }
    }
    return theLength + std::hypot(theCur.x - theStart.x, theCur.y - theStart.y);
}

// Several entries repeat the same points with another rule or direction, so that a mistake in
// winding shows as a difference between them. The last two reach far beyond the canvas to exercise
// clipping of very long edges.
std::vector<Shape> sheetShapes() {
    const double c = kCanvas / 2.0;
    return {
        {"star nonzero", false, star(c, c + 6, 70, 5, 2)},
        {"star even-odd", true, star(c, c + 6, 70, 5, 2)},
        {"seven-point star even-odd", true, star(c + 0.3, c + 0.7, 72.4, 7, 3)},
        {"bow tie", false, {move(12.5, 20.25), line(147.5, 139.75), line(147.5, 20.25), line(12.5, 139.75), close()}},
        {"self-crossing polygon nonzero", false,
         {move(10, 80), line(150, 30), line(120, 150), line(40, 10), line(60, 150), line(150, 100), close()}},
        {"self-crossing polygon even-odd", true,
         {move(10, 80), line(150, 30), line(120, 150), line(40, 10), line(60, 150), line(150, 100), close()}},
        {"circle", false, circle(80.3, 79.6, 63.7)},
        {"ring even-odd", true, join(circle(80, 80, 70), circle(83, 77, 35))},
        {"ring nonzero, same direction", false, join(circle(80, 80, 70), circle(83, 77, 35))},
        {"curved blob", false,
         {move(20, 140), curve(-30, 20, 90, -40, 140, 40), curve(190, 120, 60, 60, 110, 150),
          curve(80, 170, 60, 120, 20, 140), close()}},
        {"loop curve", false, {move(20, 130), curve(200, -60, -40, -60, 140, 130), close()}},
        {"thin slivers", false,
         join(join({move(10.2, 5), line(10.5, 155), line(10.8, 5), close()},
                   {move(5, 40.1), line(155, 40.35), line(5, 40.6), close()}),
              {move(20, 150), line(150, 60), line(151, 61.2), line(21.1, 151.3), close()})},
        {"overlapping squares, same direction", false,
         join(square(20, 20, 100, 100, true), square(60, 60, 140, 140, true))},
        {"overlapping squares, opposite directions", false,
         join(square(20, 20, 100, 100, true), square(60, 60, 140, 140, false))},
        {"huge coordinates", false, {move(-1.0e6, 40.5), line(1.0e6, 120.25), line(80.5, 1.0e6), close()}},
        {"huge wedge", false, {move(30.5, -5.0e5), line(130.5, 150.5), line(30.5, 150.5), close()}},
    };
}

namespace {

void writeShape(std::ostringstream& ps, const Shape& theShape) {
    ps << "newpath\n";
    for (const PathOp& op : theShape.ops) {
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
    ps << (theShape.evenOdd ? "eofill\n" : "fill\n");
}

void writeHeader(std::ostringstream& ps, int inWidth, int inHeight) {
    // Seventeen significant digits are enough to tell any two doubles apart in the text.
    ps.precision(17);
    ps << "%!PS\n<< /PageSize [" << inWidth << " " << inHeight << "] >> setpagedevice\n";
}

void writeDeviceSpace(std::ostringstream& ps, int inHeight) {
    // Maps y to height - y: on a page 160 high, y = 5 lands 155 above the bottom edge, which is 5
    // below the top.
    ps << "0 " << inHeight << " translate 1 -1 scale 0 setgray\n";
}

}  // namespace

// Gives each shape a page of its own, in list order. The flip is written again for each one,
// because grestore takes it back before showpage.
std::string postScriptSheet(const std::vector<Shape>& inShapes) {
    std::ostringstream ps;
    writeHeader(ps, kCanvas, kCanvas);
    for (const Shape& theShape : inShapes) {
        ps << "gsave\n";
        writeDeviceSpace(ps, kCanvas);
        writeShape(ps, theShape);
        ps << "grestore showpage\n";
    }
    return ps.str();
}

// Here the shapes share a single page, so one flip serves them all and later shapes paint over
// earlier ones.
std::string postScriptPage(const std::vector<Shape>& inShapes, int inWidth, int inHeight) {
    std::ostringstream ps;
    writeHeader(ps, inWidth, inHeight);
    writeDeviceSpace(ps, inHeight);
    for (const Shape& theShape : inShapes) writeShape(ps, theShape);
    ps << "showpage\n";
    return ps.str();
}

// The same seed gives the same shapes within one build. Centres lie on the page, but points may
// stray up to 300 units from them and so off the page.
std::vector<Shape> randomPage(int inCount, int inWidth, int inHeight, unsigned inSeed) {
    std::mt19937 theRandom(inSeed);
    std::uniform_real_distribution<double> theX(0, inWidth), theY(0, inHeight), theSize(20, 300);
    std::vector<Shape> theShapes;
    for (int i = 0; i < inCount; ++i) {
        // Odd shapes use the even-odd rule and every third one is made of curves, so six shapes in
        // a row cover all four pairings: 0 is curved nonzero, 1 straight even-odd, 2 straight
        // nonzero, 3 curved even-odd.
        Shape theShape{"random", (i % 2) == 1, {}};
        const double cx = theX(theRandom), cy = theY(theRandom), r = theSize(theRandom);
        std::uniform_real_distribution<double> theOffset(-r, r);
        // Gives 3 to 14 points, enough for the straight shapes to enclose an area.
        const int n = 3 + static_cast<int>(theRandom() % 12);
        for (int k = 0; k < n; ++k) {
            const double x = cx + theOffset(theRandom), y = cy + theOffset(theRandom);
            if (k == 0) {
                theShape.ops.push_back(move(x, y));
            } else if (i % 3 == 0) {
                theShape.ops.push_back(curve(cx + theOffset(theRandom), cy + theOffset(theRandom),
                                             cx + theOffset(theRandom), cy + theOffset(theRandom), x, y));
            } else {
                theShape.ops.push_back(line(x, y));
            }
        }
        theShape.ops.push_back(close());
        theShapes.push_back(std::move(theShape));
    }
    return theShapes;
}

}  // namespace rastertest
