// GdiDraw.h: lines, shapes and the path bracket.
#include "platform/gdi/GdiDraw.h"

#include "platform/gdi/GdiDrawObjectTable.h"
#include "platform/gdi/GdiError.h"
#include "platform/gdi/GdiObjectTable.h"
#include "platform/gdi/GdiPainter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::gdi {
namespace {

// Logical points to device points whose pixel centres fall on whole logical coordinates.
struct PointMap {
    AffineMap map;
    explicit PointMap(const DrawState& inState) : map(inState.ToDevice()) {}
    // The half pixel moves a whole coordinate from a pixel's corner to its centre: under an
    // identity transform (3, 4) becomes (3.5, 4.5). GetPath subtracts it again.
    DevicePoint operator()(double x, double y) const { return {map.MapX(x, y) + 0.5, map.MapY(x, y) + 0.5}; }
};

// The frame of a box shape: local coordinates (0..1 across the box) to device points. The right and
// bottom edges of an axis-aligned box lie outside the shape, as in GDI.
struct BoxFrame {
    AffineMap local;  // local to device
    double width = 0, height = 0;  // the box in logical units

    DevicePoint operator()(double u, double v) const { return {local.MapX(u, v), local.MapY(u, v)}; }
};

// Sorts the corners, insets the box for an inside-frame pen and builds the map that the box shapes
// and arcs draw through. Corners may come in either order; local (0, 0) is the smaller logical
// corner, even when a device axis is flipped.
BoxFrame MakeFrame(const DrawState& inState, double l, double t, double r, double b) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    if (inState.pen && inState.pen->Dash() == PS_INSIDEFRAME && !inState.pen->IsCosmetic()) {
        // Moving each edge in by half the pen keeps the stroke inside the box. The other two
        // limits stop the edges from crossing: a pen of 10 on a box 6 wide and 20 high insets by
        // 3.
        double theInset = std::min({inState.pen->mWidth / 2.0, (r - l) / 2, (b - t) / 2});
        l += theInset, t += theInset, r -= theInset, b -= theInset;
    }
    AffineMap m = inState.ToDevice();
    BoxFrame theFrame;
    theFrame.width = r - l;
    theFrame.height = b - t;
    if (m.IsAxisAligned()) {
        // Device edges, the far ones pulled in by a pixel: the outline runs through pixel centres.
        double x0 = m.MapX(l, t), x1 = m.MapX(r, b), y0 = m.MapY(l, t), y1 = m.MapY(r, b);
        double theLeft = std::min(x0, x1), theRight = std::max(x0, x1);
        double theTop = std::min(y0, y1), theBottom = std::max(y0, y1);
        // Under an identity transform a box from 0 to 10 gives w = 9, and the half pixel added
        // below makes the outline run from 0.5 to 9.5. A box of a pixel or less collapses to a
        // line instead of getting a negative size.
        double w = std::max(0.0, theRight - theLeft - 1), h = std::max(0.0, theBottom - theTop - 1);
        // Keep the orientation of the logical box (a flipped axis runs the other way).
        theFrame.local = {x0 <= x1 ? w : -w, 0, 0, y0 <= y1 ? h : -h, (x0 <= x1 ? theLeft : theLeft + w) + 0.5,
                          (y0 <= y1 ? theTop : theTop + h) + 0.5};
    } else {
        // A rotated or sheared box keeps its full size, as its edges follow no pixel row or
        // column. The local axes become its two sides in device space.
        theFrame.local = {m.m11 * (r - l), m.m12 * (r - l), m.m21 * (b - t), m.m22 * (b - t),
                          m.MapX(l, t) + 0.5, m.MapY(l, t) + 0.5};
    }
    return theFrame;
}

// Appends the elliptic arc (centre, radii in local units) from angle a0 sweeping by inSweep radians,
// as Bezier segments of at most a quarter turn; with inMove the arc starts a figure.
void AddArc(PathRecord& ioPath, const BoxFrame& inFrame, double cx, double cy, double rx, double ry, double a0,
            double inSweep, bool inMove) {
    auto At = [&](double a) { return inFrame(cx + rx * std::cos(a), cy + ry * std::sin(a)); };
    // Without a move, the line to the arc's first point joins it to what came before: a straight
    // side of a rounded rectangle or the first radius of a pie.
    if (inMove) ioPath.MoveTo(At(a0));
    else ioPath.LineTo(At(a0));
    // The small subtraction keeps rounding from adding a segment: 1.0000000001 quarter turns still
    // give one Bezier, and a full turn gives four. The minimum of one keeps the division below
    // defined.
    int theSegments = std::max(1, int(std::ceil(std::fabs(inSweep) / (std::numbers::pi / 2) - 1e-9)));
    double theStep = inSweep / theSegments;
    // The usual control point distance for a circular arc as a fraction of the radius, about
    // 0.5523 for a quarter turn. It takes the sign of the step, so both directions share the
    // formulas below.
    double k = 4.0 / 3.0 * std::tan(theStep / 4);
    for (int i = 0; i < theSegments; ++i) {
        double s = a0 + i * theStep, e = s + theStep;
        double cs = std::cos(s), ss = std::sin(s), ce = std::cos(e), se = std::sin(e);
        ioPath.CurveTo(inFrame(cx + rx * (cs - k * ss), cy + ry * (ss + k * cs)),
                       inFrame(cx + rx * (ce + k * se), cy + ry * (se - k * ce)), inFrame(cx + rx * ce, cy + ry * se));
    }
}

void AddEllipse(PathRecord& ioPath, const BoxFrame& inFrame) {
    AddArc(ioPath, inFrame, 0.5, 0.5, 0.5, 0.5, 0, 2 * std::numbers::pi, true);
    ioPath.Close();
}

void AddRoundRect(PathRecord& ioPath, const BoxFrame& inFrame, double inCornerW, double inCornerH) {
    // The corner sizes are full ellipse diameters, so they are halved and then scaled to the box:
    // a corner width of 20 on a box 100 wide gives 0.1. The cap of 0.5 keeps opposite corners from
    // overlapping, and an empty box skips the division.
    double a = inFrame.width > 0 ? std::min(0.5, std::fabs(inCornerW) / 2 / inFrame.width) : 0;
    double b = inFrame.height > 0 ? std::min(0.5, std::fabs(inCornerH) / 2 / inFrame.height) : 0;
    constexpr double q = std::numbers::pi / 2;
    // The corners run from top right through bottom right and bottom left to top left. The sides
    // between them come from the calls without a move, the last one from closing.
    AddArc(ioPath, inFrame, 1 - a, b, a, b, -q, q, true);
    AddArc(ioPath, inFrame, 1 - a, 1 - b, a, b, 0, q, false);
    AddArc(ioPath, inFrame, a, 1 - b, a, b, q, q, false);
    AddArc(ioPath, inFrame, a, b, a, b, 2 * q, q, false);
    ioPath.Close();
}

enum class ArcKind { Open, Chord, Pie };

// Turns the two radial points into a start angle and a sweep, then appends the arc in the box's
// frame. The points need not lie on the ellipse: their direction from the centre decides.
bool BuildArc(DrawState& s, PathRecord& ioPath, ArcKind inKind, int32_t l, int32_t t, int32_t r, int32_t b,
              int32_t xs, int32_t ys, int32_t xe, int32_t ye) {
    BoxFrame theFrame = MakeFrame(s, l, t, r, b);
    double theL = std::min(l, r), theT = std::min(t, b);
    double w = std::max(1e-9, std::fabs(double(r) - l)), h = std::max(1e-9, std::fabs(double(b) - t));
    // Dividing by the box size first gives the angle on the unit circle, which AddArc expects, not
    // the angle seen on the page. For a box 200 by 100 at the origin, the point (200, 100) gives
    // (0.5, 0.5), so 45 degrees.
    double a0 = std::atan2((ys - theT) / h - 0.5, (xs - theL) / w - 0.5);
    double a1 = std::atan2((ye - theT) / h - 0.5, (xe - theL) / w - 0.5);
    constexpr double kTurn = 2 * std::numbers::pi;
    // Counter-clockwise on the page (y downward) runs toward smaller angles.
    double theSweep = s.arcDirection == AD_COUNTERCLOCKWISE ? a1 - a0 : a1 - a0;
    // The sweep must end up strictly negative here and strictly positive otherwise. Equal start
    // and end directions therefore draw the whole ellipse, since a sweep of 0 is moved on by a
    // full turn.
    if (s.arcDirection == AD_COUNTERCLOCKWISE) {
        while (theSweep >= 0) theSweep -= kTurn;
    } else {
        while (theSweep <= 0) theSweep += kTurn;
    }
    // With the centre as the figure's first point, AddArc draws the first radius and Close the
    // second.
    if (inKind == ArcKind::Pie) ioPath.MoveTo(theFrame(0.5, 0.5));
    AddArc(ioPath, theFrame, 0.5, 0.5, 0.5, 0.5, a0, theSweep, inKind != ArcKind::Pie);
    if (inKind != ArcKind::Open) ioPath.Close();
    return true;
}

bool CheckPoints(const POINT* inPoints, int64_t inCount, int64_t inMinimum) {
    if (inPoints == nullptr || inCount < inMinimum || inCount > kMaxPathPoints)
        return Fail(ERROR_INVALID_PARAMETER, false);
    return true;
}

// The closed path of the context for a painting call, or a failure.
template <class Paint>
bool UsePath(HDC inDC, Paint&& inPaint) {
    return GuardedCall(false, [&] {
        DrawTarget theTarget;
        PathRecord thePath;
        {
            std::lock_guard theGuard(GdiLock());
            std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
            if (!theDC) return false;
            DrawState& s = theDC->mState;
            if (s.pathState != DrawState::PathState::Closed) return Fail(ERROR_CAN_NOT_COMPLETE, false);
            // The path leaves the context before anything is drawn, so it is used up even if
            // painting then fails, and another painting call needs a new bracket.
            thePath = std::move(s.path);
            s.path.Clear();
            s.pathState = DrawState::PathState::None;
            theTarget.bitmap = theDC->mBitmap;
            // Copied after the path was taken, so the copy carries no path. Drawing works on this
            // copy, outside the lock.
            theTarget.state = s;
        }
        double x0, y0, x1, y1;
        if (!thePath.Bounds(x0, y0, x1, y1)) return true;
        // The pen reaches past the path's own points, so the area passed to Begin is widened on
        // each side.
        const double theReach = Painter::PenReach(theTarget.state);
        Painter thePainter(theTarget);
        // Begin can also return false without an error, when there is nothing to paint; Failed
        // tells the two apart.
        if (!thePainter.Begin(x0 - theReach, y0 - theReach, x1 + theReach, y1 + theReach)) return !thePainter.Failed();
        inPaint(thePainter, thePath);
        thePainter.End();
        return true;
    });
}

// Flattens the curves of a path into lines, about a quarter pixel from the curve.
void Flatten(PathRecord& ioPath) {
    PathRecord theFlat;
    const auto& p = ioPath.points;
    const auto& t = ioPath.types;
    for (size_t i = 0; i < p.size(); ++i) {
        uint8_t theType = t[i] & ~PT_CLOSEFIGURE;
        if (theType == PT_BEZIERTO && i + 2 < p.size() && !theFlat.Empty()) {
            DevicePoint a = theFlat.points.back(), c1 = p[i], c2 = p[i + 1], e = p[i + 2];
            // The control polygon is at least as long as the curve. The number of lines grows with
            // the square root of its length: 100 pixels give 20 lines, with 256 as the limit.
            double theLength = std::hypot(c1.x - a.x, c1.y - a.y) + std::hypot(c2.x - c1.x, c2.y - c1.y) +
                               std::hypot(e.x - c2.x, e.y - c2.y);
            int theSteps = std::clamp(int(std::sqrt(theLength) * 2), 1, 256);
            for (int k = 1; k <= theSteps; ++k) {
                double u = double(k) / theSteps, v = 1 - u;
                theFlat.LineTo({v * v * v * a.x + 3 * v * v * u * c1.x + 3 * v * u * u * c2.x + u * u * u * e.x,
                                v * v * v * a.y + 3 * v * v * u * c1.y + 3 * v * u * u * c2.y + u * u * u * e.y});
            }
            // Skips the control points, leaving i on the end point. The close flag sits there, so
            // it is read after the skip.
            i += 2;
            if (t[i] & PT_CLOSEFIGURE) theFlat.Close();
            continue;
        }
        if (theType == PT_MOVETO) theFlat.MoveTo(p[i]);
        else theFlat.LineTo(p[i]);
        if (t[i] & PT_CLOSEFIGURE) theFlat.Close();
    }
    // Replaced only after the loop, because p and t refer into the old path while it runs.
    ioPath = std::move(theFlat);
}

}  // namespace

bool MoveToEx(HDC inDC, int32_t inX, int32_t inY, POINT* outOld) {
    return DrawFigures(inDC, false, false, [&](DrawState& s, PathRecord& ioPath) {
        if (outOld != nullptr) *outOld = s.current;
        s.current = {inX, inY};
        if (s.pathState == DrawState::PathState::Open) ioPath.MoveTo(PointMap(s)(inX, inY));
        return true;
    });
}

bool LineTo(HDC inDC, int32_t inX, int32_t inY) {
    return DrawFigures(inDC, false, true, [&](DrawState& s, PathRecord& ioPath) {
        PointMap theMap(s);
        // In a bracket that already has points the line continues the current figure, so its
        // segments stay joined. Otherwise the figure has to start at the current position.
        if (s.pathState != DrawState::PathState::Open || s.path.Empty())
            ioPath.MoveTo(theMap(s.current.x, s.current.y));
        ioPath.LineTo(theMap(inX, inY));
        s.current = {inX, inY};
        return true;
    });
}

bool Polyline(HDC inDC, const POINT* inPoints, int32_t inCount) {
    if (!CheckPoints(inPoints, inCount, 2)) return false;
    return DrawFigures(inDC, false, true, [&](DrawState& s, PathRecord& ioPath) {
        PointMap theMap(s);
        ioPath.MoveTo(theMap(inPoints[0].x, inPoints[0].y));
        for (int32_t i = 1; i < inCount; ++i) ioPath.LineTo(theMap(inPoints[i].x, inPoints[i].y));
        return true;
    });
}

bool PolylineTo(HDC inDC, const POINT* inPoints, int32_t inCount) {
    if (!CheckPoints(inPoints, inCount, 1)) return false;
    return DrawFigures(inDC, false, true, [&](DrawState& s, PathRecord& ioPath) {
        PointMap theMap(s);
        if (s.pathState != DrawState::PathState::Open || s.path.Empty())
            ioPath.MoveTo(theMap(s.current.x, s.current.y));
        for (int32_t i = 0; i < inCount; ++i) ioPath.LineTo(theMap(inPoints[i].x, inPoints[i].y));
        s.current = inPoints[inCount - 1];
        return true;
    });
}

bool PolyBezier(HDC inDC, const POINT* inPoints, int32_t inCount) {
    // One start point plus three for each curve: 4, 7 and 10 points pass, 5 do not. A single point
    // passes too and adds just a move.
    if (!CheckPoints(inPoints, inCount, 1) || inCount % 3 != 1) return Fail(ERROR_INVALID_PARAMETER, false);
    return DrawFigures(inDC, false, true, [&](DrawState& s, PathRecord& ioPath) {
        PointMap m(s);
        ioPath.MoveTo(m(inPoints[0].x, inPoints[0].y));
        for (int32_t i = 1; i + 2 < inCount; i += 3)
            ioPath.CurveTo(m(inPoints[i].x, inPoints[i].y), m(inPoints[i + 1].x, inPoints[i + 1].y),
                           m(inPoints[i + 2].x, inPoints[i + 2].y));
        return true;
    });
}

bool PolyBezierTo(HDC inDC, const POINT* inPoints, int32_t inCount) {
    // The curves start at the current position, so the count is a multiple of three: two control
    // points and an end each.
    if (!CheckPoints(inPoints, inCount, 3) || inCount % 3 != 0) return Fail(ERROR_INVALID_PARAMETER, false);
    return DrawFigures(inDC, false, true, [&](DrawState& s, PathRecord& ioPath) {
        PointMap m(s);
        if (s.pathState != DrawState::PathState::Open || s.path.Empty()) ioPath.MoveTo(m(s.current.x, s.current.y));
        for (int32_t i = 0; i + 2 < inCount; i += 3)
            ioPath.CurveTo(m(inPoints[i].x, inPoints[i].y), m(inPoints[i + 1].x, inPoints[i + 1].y),
                           m(inPoints[i + 2].x, inPoints[i + 2].y));
        s.current = inPoints[inCount - 1];
        return true;
    });
}

bool Polygon(HDC inDC, const POINT* inPoints, int32_t inCount) {
    // The points are checked here, then drawn by PolyPolygon with the count as a list of one.
    if (!CheckPoints(inPoints, inCount, 2)) return false;
    return PolyPolygon(inDC, inPoints, &inCount, 1);
}

bool PolyPolygon(HDC inDC, const POINT* inPoints, const int32_t* inCounts, int32_t inPolygons) {
    if (inCounts == nullptr || inPolygons < 1 || inPolygons > kMaxPathPoints) return Fail(ERROR_INVALID_PARAMETER, false);
    // Summed in 64 bits, because each count may be as large as an int32_t allows and a 32-bit
    // total could wrap past the limit checked below.
    int64_t theTotal = 0;
    for (int32_t i = 0; i < inPolygons; ++i) {
        if (inCounts[i] < 2) return Fail(ERROR_INVALID_PARAMETER, false);
        theTotal += inCounts[i];
    }
    if (!CheckPoints(inPoints, theTotal, 2)) return false;
    return DrawFigures(inDC, true, true, [&](DrawState& s, PathRecord& ioPath) {
        PointMap theMap(s);
        const POINT* p = inPoints;
        for (int32_t k = 0; k < inPolygons; ++k) {
            ioPath.MoveTo(theMap(p[0].x, p[0].y));
            for (int32_t i = 1; i < inCounts[k]; ++i) ioPath.LineTo(theMap(p[i].x, p[i].y));
            // Each polygon is closed on its own, so its last point need not repeat the first.
            ioPath.Close();
            p += inCounts[k];
        }
        return true;
    });
}

bool PolyPolyline(HDC inDC, const POINT* inPoints, const uint32_t* inCounts, int32_t inPolylines) {
    if (inCounts == nullptr || inPolylines < 1 || inPolylines > kMaxPathPoints) return Fail(ERROR_INVALID_PARAMETER, false);
    int64_t theTotal = 0;
    for (int32_t i = 0; i < inPolylines; ++i) {
        // Counts are unsigned here, so the upper limit also catches a negative number converted to
        // one.
        if (inCounts[i] < 2 || inCounts[i] > uint32_t(kMaxPathPoints)) return Fail(ERROR_INVALID_PARAMETER, false);
        theTotal += inCounts[i];
    }
    if (!CheckPoints(inPoints, theTotal, 2)) return false;
    return DrawFigures(inDC, false, true, [&](DrawState& s, PathRecord& ioPath) {
        PointMap theMap(s);
        const POINT* p = inPoints;
        for (int32_t k = 0; k < inPolylines; ++k) {
            ioPath.MoveTo(theMap(p[0].x, p[0].y));
            for (uint32_t i = 1; i < inCounts[k]; ++i) ioPath.LineTo(theMap(p[i].x, p[i].y));
            p += inCounts[k];
        }
        return true;
    });
}

bool Rectangle(HDC inDC, int32_t inLeft, int32_t inTop, int32_t inRight, int32_t inBottom) {
    return DrawFigures(inDC, true, true, [&](DrawState& s, PathRecord& ioPath) {
        BoxFrame f = MakeFrame(s, inLeft, inTop, inRight, inBottom);
        // The corners are given in local units; the frame deals with the excluded right and bottom
        // edges.
        ioPath.MoveTo(f(0, 0));
        ioPath.LineTo(f(1, 0));
        ioPath.LineTo(f(1, 1));
        ioPath.LineTo(f(0, 1));
        ioPath.Close();
        return true;
    });
}

bool RoundRect(HDC inDC, int32_t inLeft, int32_t inTop, int32_t inRight, int32_t inBottom, int32_t inWidth,
               int32_t inHeight) {
    return DrawFigures(inDC, true, true, [&](DrawState& s, PathRecord& ioPath) {
        AddRoundRect(ioPath, MakeFrame(s, inLeft, inTop, inRight, inBottom), inWidth, inHeight);
        return true;
    });
}

bool Ellipse(HDC inDC, int32_t inLeft, int32_t inTop, int32_t inRight, int32_t inBottom) {
    return DrawFigures(inDC, true, true, [&](DrawState& s, PathRecord& ioPath) {
        AddEllipse(ioPath, MakeFrame(s, inLeft, inTop, inRight, inBottom));
        return true;
    });
}

bool Arc(HDC inDC, int32_t l, int32_t t, int32_t r, int32_t b, int32_t xs, int32_t ys, int32_t xe, int32_t ye) {
    return DrawFigures(inDC, false, true, [&](DrawState& s, PathRecord& ioPath) {
        return BuildArc(s, ioPath, ArcKind::Open, l, t, r, b, xs, ys, xe, ye);
    });
}

bool Chord(HDC inDC, int32_t l, int32_t t, int32_t r, int32_t b, int32_t xs, int32_t ys, int32_t xe, int32_t ye) {
    return DrawFigures(inDC, true, true, [&](DrawState& s, PathRecord& ioPath) {
        return BuildArc(s, ioPath, ArcKind::Chord, l, t, r, b, xs, ys, xe, ye);
    });
}

bool Pie(HDC inDC, int32_t l, int32_t t, int32_t r, int32_t b, int32_t xs, int32_t ys, int32_t xe, int32_t ye) {
    return DrawFigures(inDC, true, true, [&](DrawState& s, PathRecord& ioPath) {
        return BuildArc(s, ioPath, ArcKind::Pie, l, t, r, b, xs, ys, xe, ye);
    });
}

bool FillRect(HDC inDC, const RECT& inRect, HBRUSH inBrush) {
    std::shared_ptr<GdiBrush> theBrush = FindBrush(inBrush.value);
    if (!theBrush) return false;
    return GuardedCall(false, [&] {
        DrawTarget theTarget;
        PathRecord theFigures;
        if (!TakeTarget(inDC, theTarget)) return false;
        theTarget.state.brush = theBrush;
        AffineMap m = theTarget.state.ToDevice();
        // Pixels whose centres lie inside: the edges of the rectangle itself, not pixel centres.
        for (auto [x, y] : {std::pair{inRect.left, inRect.top}, std::pair{inRect.right, inRect.top},
                            std::pair{inRect.right, inRect.bottom}, std::pair{inRect.left, inRect.bottom}}) {
            DevicePoint p{m.MapX(x, y), m.MapY(x, y)};
            if (theFigures.Empty()) theFigures.MoveTo(p);
            else theFigures.LineTo(p);
        }
        theFigures.Close();
        // Checked after TakeTarget, so an empty or reversed rectangle succeeds without painting
        // while a bad context still fails.
        if (inRect.right <= inRect.left || inRect.bottom <= inRect.top) return true;
        double x0, y0, x1, y1;
        theFigures.Bounds(x0, y0, x1, y1);
        Painter thePainter(theTarget);
        if (!thePainter.Begin(x0, y0, x1, y1)) return !thePainter.Failed();
        thePainter.FillWithBrush(theFigures);
        thePainter.End();
        return true;
    });
}

COLORREF SetPixel(HDC inDC, int32_t inX, int32_t inY, COLORREF inColor) {
    std::shared_ptr<GdiBrush> theBrush;
    try {
        // Made outside GuardedCall, so a failed allocation has to be caught here. The mask keeps
        // the 0x00BBGGRR part of the colour.
        theBrush = std::make_shared<GdiBrush>(BS_SOLID, inColor & 0xFFFFFF, 0);
    } catch (...) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY, CLR_INVALID);
    }
    bool theDone = GuardedCall(false, [&] {
        DrawTarget theTarget;
        if (!TakeTarget(inDC, theTarget)) return false;
        theTarget.state.brush = theBrush;
        AffineMap m = theTarget.state.ToDevice();
        // Snaps to the device pixel holding the mapped point and fills that one square whatever
        // the scale: (3.7, 2.2) fills 3 to 4 across and 2 to 3 down.
        double x = std::floor(m.MapX(inX, inY)), y = std::floor(m.MapY(inX, inY));
        PathRecord theFigures;
        theFigures.MoveTo({x, y});
        theFigures.LineTo({x + 1, y});
        theFigures.LineTo({x + 1, y + 1});
        theFigures.LineTo({x, y + 1});
        theFigures.Close();
        Painter thePainter(theTarget);
        if (!thePainter.Begin(x, y, x + 1, y + 1)) return !thePainter.Failed();
        thePainter.FillWithBrush(theFigures);
        thePainter.End();
        return true;
    });
    // The pixel is read back, so the result is the colour found there afterwards, not simply the
    // one asked for.
    return theDone ? GetPixel(inDC, inX, inY) : CLR_INVALID;
}

// --- Paths ---------------------------------------------------------------------------------------

bool BeginPath(HDC inDC) {
    return WithState(inDC, false, [](DrawState& s) {
        s.path.Clear();
        s.pathState = DrawState::PathState::Open;
        return true;
    });
}

bool EndPath(HDC inDC) {
    return WithState(inDC, false, [](DrawState& s) {
        if (s.pathState != DrawState::PathState::Open) return Fail(ERROR_CAN_NOT_COMPLETE, false);
        // Painting, flattening and reading a path all demand this state.
        s.pathState = DrawState::PathState::Closed;
        return true;
    });
}

bool AbortPath(HDC inDC) {
    return WithState(inDC, false, [](DrawState& s) {
        s.path.Clear();
        s.pathState = DrawState::PathState::None;
        return true;
    });
}

bool CloseFigure(HDC inDC) {
    return WithState(inDC, false, [](DrawState& s) {
        if (s.pathState != DrawState::PathState::Open) return Fail(ERROR_CAN_NOT_COMPLETE, false);
        s.path.Close();
        return true;
    });
}

bool StrokePath(HDC inDC) {
    return UsePath(inDC, [](Painter& p, const PathRecord& inPath) { p.StrokeWithPen(inPath); });
}

bool FillPath(HDC inDC) {
    return UsePath(inDC, [](Painter& p, const PathRecord& inPath) { p.FillWithBrush(inPath); });
}

bool StrokeAndFillPath(HDC inDC) {
    return UsePath(inDC, [](Painter& p, const PathRecord& inPath) {
        // Filled first so that the outline lies on top of the interior.
        p.FillWithBrush(inPath);
        p.StrokeWithPen(inPath);
    });
}

bool FlattenPath(HDC inDC) {
    return GuardedCall(false, [&] {
        std::lock_guard theGuard(GdiLock());
        std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
        if (!theDC) return false;
        if (theDC->mState.pathState != DrawState::PathState::Closed) return Fail(ERROR_CAN_NOT_COMPLETE, false);
        // Rewrites the live path in place, hence the lock, and leaves it closed so it can still be
        // painted or read.
        Flatten(theDC->mState.path);
        return true;
    });
}

int32_t GetPath(HDC inDC, POINT* outPoints, uint8_t* outTypes, int32_t inSize) {
    std::lock_guard theGuard(GdiLock());
    std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
    if (!theDC) return -1;
    const DrawState& s = theDC->mState;
    if (s.pathState != DrawState::PathState::Closed) return Fail(ERROR_CAN_NOT_COMPLETE, -1);
    const int32_t theCount = int32_t(s.path.Size());
    // A size of 0 asks for the count alone, so the pointers may be null; the caller can then come
    // back with large enough buffers.
    if (inSize == 0) return theCount;
    if (inSize < theCount || outPoints == nullptr || outTypes == nullptr) return Fail(ERROR_INVALID_PARAMETER, -1);
    AffineMap theInverse = s.ToDevice().Inverse();
    for (int32_t i = 0; i < theCount; ++i) {
        // Takes off the half pixel that PointMap added before mapping back: under an identity
        // transform, device 3.5 gives logical 3 again.
        double x = s.path.points[size_t(i)].x - 0.5, y = s.path.points[size_t(i)].y - 0.5;
        outPoints[i] = {int32_t(std::lround(theInverse.MapX(x, y))), int32_t(std::lround(theInverse.MapY(x, y)))};
        outTypes[i] = s.path.types[size_t(i)];
    }
    return theCount;
}

}  // namespace platform::gdi
