// Insideness (infill, ineofill) of a grid of points, and overlap (userpath infill, ineofill) of a grid
// of small squares, against Ghostscript's answers for the sheet's shapes, both fill rules. Points closer
// than a pixel to the outline, and squares that overlap a shape by less than a few pixels or come
// that close to it, are left out: there the two sample a pixel by different rules.
#include <gtest/gtest.h>


#include <cmath>
#include <sstream>

#include "pssrc/geom/Bezier3.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/paint/PathOverlap.h"
#include "tests/pssrc/support/RasterRender.h"
#include "tests/pssrc/support/StrokeSheet.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace rastertest;

// Projects p onto the line through a and b and clamps the position t to the segment, so beyond an
// end the distance is to that end. For p (0, 5), a (3, 1) and b (9, 1), t is -0.5, clamped to 0,
// and the result is 5. A segment of no length gives the distance to a.
double distanceToSegment(const QPSPnt& p, const QPSPnt& a, const QPSPnt& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// The outline as fine chords, closed per subpath.
std::vector<std::pair<QPSPnt, QPSPnt>> chords(const Shape& inShape) {
    std::vector<std::pair<QPSPnt, QPSPnt>> theChords;
    // The first Move therefore adds a chord of no length at the origin. It excludes no probe: the
    // nearest point, (2.71, 3.37), is over 4 away with a limit of 1.5, and the nearest square's
    // centre, (5.1, 4.3), is 6.7 away with a limit of 5.74.
    QPSPnt theStart(0.0), theCur(0.0);
    for (const PathOp& op : inShape.ops) {
        if (op.kind == PathOp::Move) {
            // Closes the previous subpath, as filling does. Close operations need no branch of
            // their own, because the next Move or the end of the path adds the closing chord.
            theChords.push_back({theCur, theStart});
            theStart = theCur = QPSPnt(op.p);
        } else if (op.kind == PathOp::Line) {
            theChords.push_back({theCur, QPSPnt(op.p)});
            theCur = QPSPnt(op.p);
        } else if (op.kind == PathOp::Curve) {
            // A curve keeps three points in op.p: the two control points, then the end point at
            // index 4.
            const Bezier3 theCurve(theCur, op.p, op.p + 2, op.p + 4);
            // The last step evaluates the curve at 1, its end point, so the next chord starts
            // where the curve ends.
            for (int i = 1; i <= 64; ++i) {
                double q[2];
                theCurve.eval(i / 64.0, q);
                theChords.push_back({theCur, QPSPnt(q)});
                theCur = QPSPnt(q);
            }
        }
    }
    theChords.push_back({theCur, theStart});
    return theChords;
}

TEST(GhostscriptInside, InfillAgreesOnAGridOfPoints) {
    MV_REQUIRE_ORACLES(kGhostscript);
    struct Probe {
        size_t shape;
        QPSPnt p;
    };
    const std::vector<Shape> theShapes = sheetShapes();
    std::vector<Probe> theProbes;
    std::ostringstream ps;
    ps.precision(17);
    // With an identity matrix one unit is one pixel, and no flip is needed, since only coordinates
    // are queried and no page is painted.
    ps << "%!PS\n[1 0 0 1 0 0] setmatrix\n";
    for (size_t s = 0; s < theShapes.size(); ++s) {
        const auto theChords = chords(theShapes[s]);
        // infill and ineofill leave the current path in place, so writing it once serves the whole
        // grid of queries.
        writePath(ps, theShapes[s].ops);
        for (double y = 3.37; y < kCanvas; y += 11) {
            for (double x = 2.71; x < kCanvas; x += 11) {
                const QPSPnt p(x, y);
                bool theNear = false;
                // Tests against the chords rather than the path, so the closing edges of open
                // subpaths count as outline too.
                for (const auto& c : theChords) theNear = theNear || distanceToSegment(p, c.first, c.second) < 1.5;
                if (theNear) continue;
                // The probe and its query are added together, so the nth answer Ghostscript prints
                // belongs to the nth probe.
                theProbes.push_back({s, p});
                ps << x << ' ' << y << (theShapes[s].evenOdd ? " ineofill" : " infill") << " =\n";
            }
        }
    }
    mvtest::TempDir theFolder;
    mvtest::WriteFileBytes(theFolder.path() / "inside.ps", ps.str());
    const mvtest::ProgramRun theRun = mvtest::RunProgram(
        kGhostscript, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNODISPLAY", (theFolder.path() / "inside.ps").string()},
        theFolder.path());
    ASSERT_EQ(theRun.exitCode, 0);
    std::istringstream theAnswers(theRun.out);
    int theInside = 0;
    for (const Probe& theProbe : theProbes) {
        std::string theAnswer;
        // Fails at once when there are fewer answers than probes, as after a PostScript error that
        // cut the output short.
        ASSERT_TRUE(theAnswers >> theAnswer);
        const Shape& theShape = theShapes[theProbe.shape];
        PSPath thePath(nullptr);
        StrokeCase{theShape.name, theShape.ops, {}}.build(thePath);
        const int theOurs = thePath.root->contains(theProbe.p, theShape.evenOdd ? 0 : SubPath::kWinding, 0.2);
        theInside += theOurs;
        EXPECT_EQ(theOurs ? "true" : "false", theAnswer) << theShape.name << " at " << theProbe.p.x << ", " << theProbe.p.y;
    }
    // Both answers must occur often, or the grid would show agreement on only one side of the
    // outlines.
    EXPECT_GT(theInside, 100);
    EXPECT_GT(int(theProbes.size()) - theInside, 100);
}

TEST(GhostscriptInside, UserpathInfillAgreesOnAGridOfSquares) {
    MV_REQUIRE_ORACLES(kGhostscript);
    struct Probe {
        size_t shape;
        double x, y;  // the square's corner
        bool overlaps;
    };
    // With a grid step of 11, neighbouring squares stay 5 apart.
    constexpr double kSide = 6;
    const std::vector<Shape> theShapes = sheetShapes();
    std::vector<PSPath> thePaths;
    std::vector<Probe> theProbes;
    std::ostringstream ps;
    ps.precision(17);
    ps << "%!PS\n[1 0 0 1 0 0] setmatrix\n";
    for (size_t s = 0; s < theShapes.size(); ++s) {
        PSPath thePath(nullptr);
        StrokeCase{theShapes[s].name, theShapes[s].ops, {}}.build(thePath);
        const int theRule = theShapes[s].evenOdd ? 0 : SubPath::kWinding;
        const auto theChords = chords(theShapes[s]);
        writePath(ps, theShapes[s].ops);
        for (double y = 1.3; y + kSide < kCanvas; y += 11) {
            for (double x = 2.1; x + kSide < kCanvas; x += 11) {
                // Far from the outline a square is wholly in or out; near it, the square counts when a
                // few of its points lie inside, and is left out when none or too few do.
                bool theNear = false;
                const QPSPnt theCentre(x + kSide / 2, y + kSide / 2);
                for (const auto& c : theChords) {
                    // Half the diagonal, about 4.24, plus a margin of 1.5: when the centre is at
                    // least 5.74 from the outline, no point of the square comes closer to it than
                    // the margin.
                    theNear = theNear || distanceToSegment(theCentre, c.first, c.second) < kSide / 2 * std::sqrt(2.0) + 1.5;
                }
                int theCount = 0;
                if (theNear) {
                    // Steps of 2 over a side of 6 sample the square at up to 4 by 4 points.
                    for (double v = y; v <= y + kSide; v += 2) {
                        for (double u = x; u <= x + kSide; u += 2) theCount += thePath.root->contains(QPSPnt(u, v), theRule, 0.2);
                    }
                    // Zero is left out as well, because an edge or corner may still cut the square
                    // between the samples. Squares near the outline therefore only ever serve as
                    // overlapping probes, and the ones outside come from the far squares.
                    if (theCount < 3) continue;
                } else {
                    // No outline passes through a far square, so its centre answers for the whole
                    // of it.
                    theCount = thePath.root->contains(theCentre, theRule, 0.2);
                }
                // The expected overlap comes from contains, which gives pathsOverlap a second
                // check that does not depend on Ghostscript.
                theProbes.push_back({s, x, y, theCount > 0});
                // The square is a user path, which must state its bounding box with setbbox before
                // its first moveto. As the operand of infill it asks whether the two areas share a
                // pixel.
                ps << "{" << x << ' ' << y << ' ' << x + kSide << ' ' << y + kSide << " setbbox " << x << ' ' << y
                   << " moveto " << x + kSide << ' ' << y << " lineto " << x + kSide << ' ' << y + kSide << " lineto "
                   << x << ' ' << y + kSide << " lineto closepath}" << (theShapes[s].evenOdd ? " ineofill" : " infill")
                   << " =\n";
            }
        }
    }
    mvtest::TempDir theFolder;
    mvtest::WriteFileBytes(theFolder.path() / "overlap.ps", ps.str());
    const mvtest::ProgramRun theRun = mvtest::RunProgram(
        kGhostscript, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNODISPLAY", (theFolder.path() / "overlap.ps").string()},
        theFolder.path());
    ASSERT_EQ(theRun.exitCode, 0);
    std::istringstream theAnswers(theRun.out);
    int theOverlapping = 0;
    for (const Probe& theProbe : theProbes) {
        std::string theAnswer;
        ASSERT_TRUE(theAnswers >> theAnswer);
        const Shape& theShape = theShapes[theProbe.shape];
        PSPath thePath(nullptr), theSquare(nullptr);
        StrokeCase{theShape.name, theShape.ops, {}}.build(thePath);
        // The same corners in the same order as in the user path sent to Ghostscript.
        StrokeCase{"square", {move(theProbe.x, theProbe.y), line(theProbe.x + kSide, theProbe.y),
                              line(theProbe.x + kSide, theProbe.y + kSide), line(theProbe.x, theProbe.y + kSide), close()},
                   {}}
            .build(theSquare);
        const int theOurs = pathsOverlap(*thePath.root, *theSquare.root, theShape.evenOdd ? 0 : SubPath::kWinding, 0.2);
        theOverlapping += theOurs;
        EXPECT_EQ(theOurs ? "true" : "false", theAnswer) << theShape.name << " at " << theProbe.x << ", " << theProbe.y;
        // Compares numbers, so pathsOverlap must return exactly 1 for an overlap, not just a
        // nonzero value.
        EXPECT_EQ(theOurs, int(theProbe.overlaps)) << theShape.name << " at " << theProbe.x << ", " << theProbe.y;
    }
    EXPECT_GT(theOverlapping, 100);
    EXPECT_GT(int(theProbes.size()) - theOverlapping, 100);
}

}  // namespace
