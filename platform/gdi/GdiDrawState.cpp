// GdiDraw.h: the drawing state of a context, its transforms, SaveDC and RestoreDC, and the clip.
#include "platform/gdi/GdiDraw.h"

#include "platform/gdi/GdiError.h"
#include "platform/gdi/GdiObjectTable.h"
#include "platform/gdi/GdiPainter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::gdi {
namespace {

// Logical units per inch of the fixed map modes (y upward), 0 for the others.
double FixedModeUnitsPerInch(int32_t inMode) {
    // Dividing the 96 device pixels of an inch by these values gives the scale in ToDevice.
    // MM_LOMETRIC counts tenths of a millimetre, so an inch of 25.4 mm holds 254 of them.
    switch (inMode) {
    case MM_LOMETRIC: return 254.0;
    case MM_HIMETRIC: return 2540.0;
    case MM_LOENGLISH: return 100.0;
    case MM_HIENGLISH: return 1000.0;
    case MM_TWIPS: return 1440.0;
    default: return 0.0;
    }
}

// Points are row vectors, so the left operand acts first and its offset passes through the matrix
// of the right one. With a scaling by 2 and b moving by 10, x = 3 becomes 16; swapping the
// operands would give 26.
AffineMap Multiply(const AffineMap& a, const AffineMap& b) {  // a, then b
    return {a.m11 * b.m11 + a.m12 * b.m21, a.m11 * b.m12 + a.m12 * b.m22,
            a.m21 * b.m11 + a.m22 * b.m21, a.m21 * b.m12 + a.m22 * b.m22,
            a.dx * b.m11 + a.dy * b.m21 + b.dx, a.dx * b.m12 + a.dy * b.m22 + b.dy};
}

// A device rectangle as a closed clip figure.
ClipPart RectPart(const DrawState& inState, int32_t l, int32_t t, int32_t r, int32_t b, bool inExclude) {
    // The corners are mapped now and kept in device units, so a later change of transform or map
    // mode does not move a clip that is already set.
    AffineMap theMap = inState.ToDevice();
    ClipPart thePart;
    thePart.exclude = inExclude;
    // The corners are mapped one by one, which lets a rotated or skewed world turn the rectangle
    // into the right parallelogram. Close supplies the fourth side.
    for (auto [x, y] : {std::pair{l, t}, std::pair{r, t}, std::pair{r, b}, std::pair{l, b}}) {
        DevicePoint p{theMap.MapX(x, y), theMap.MapY(x, y)};
        if (thePart.path.Empty()) thePart.path.MoveTo(p);
        else thePart.path.LineTo(p);
    }
    thePart.path.Close();
    return thePart;
}

}  // namespace

// Logical points go through the world transform first and the page mapping second. The map is
// computed anew from the state on each call, so the setters have no cached copy to refresh.
AffineMap DrawState::ToDevice() const {
    double sx = 1, sy = 1;
    if (double thePerInch = FixedModeUnitsPerInch(mapMode); thePerInch > 0) {
        // At 96 pixels per inch, one MM_LOMETRIC unit is 96 / 254, about 0.38 pixels. The y scale
        // is negated because these modes count upward while device rows count downward.
        sx = 96.0 / thePerInch;
        sy = -sx;
    } else if (mapMode == MM_ANISOTROPIC || mapMode == MM_ISOTROPIC) {
        // SetWindowExtEx refuses zero extents and SetMapMode resets them to 1, which keeps these
        // divisions finite. A window extent of 200 over a viewport extent of 100 gives a scale of
        // 0.5.
        sx = double(viewportExt.cx) / windowExt.cx;
        sy = double(viewportExt.cy) / windowExt.cy;
        if (mapMode == MM_ISOTROPIC) {
            // Both axes take the smaller magnitude but keep their own sign, so shapes keep their
            // proportions and a flipped axis stays flipped: 2 and -0.5 become 0.5 and -0.5.
            double theScale = std::min(std::fabs(sx), std::fabs(sy));
            sx = std::copysign(theScale, sx);
            sy = std::copysign(theScale, sy);
        }
    }
    // The offsets make the window origin land on the viewport origin. With window x 10, viewport x
    // 100 and a scale of 2, dx is 80, and logical 10 maps to 20 + 80 = 100.
    AffineMap thePage{sx, 0, 0, sy, viewportOrg.x - windowOrg.x * sx, viewportOrg.y - windowOrg.y * sy};
    return Multiply(world, thePage);
}

bool PathRecord::Bounds(double& outX0, double& outY0, double& outX1, double& outY1) const {
    // An empty path has no box: the outputs are left as they were, so the caller must test the
    // answer before reading them.
    if (points.empty()) return false;
    outX0 = outX1 = points[0].x;
    outY0 = outY1 = points[0].y;
    for (const DevicePoint& p : points) {
        outX0 = std::min(outX0, p.x);
        outX1 = std::max(outX1, p.x);
        outY0 = std::min(outY0, p.y);
        outY1 = std::max(outY1, p.y);
    }
    return true;
}

COLORREF SetTextColor(HDC inDC, COLORREF inColor) {
    // The mask drops the top byte, so a colour stored here can never be mistaken for CLR_INVALID
    // when a later call returns it.
    return WithState(inDC, CLR_INVALID, [&](DrawState& s) { return std::exchange(s.textColor, inColor & 0xFFFFFF); });
}
COLORREF SetBkColor(HDC inDC, COLORREF inColor) {
    return WithState(inDC, CLR_INVALID, [&](DrawState& s) { return std::exchange(s.bkColor, inColor & 0xFFFFFF); });
}
int32_t SetBkMode(HDC inDC, int32_t inMode) {
    if (inMode != TRANSPARENT && inMode != OPAQUE) return Fail(ERROR_INVALID_PARAMETER, 0);
    return WithState(inDC, 0, [&](DrawState& s) { return std::exchange(s.bkMode, inMode); });
}
int32_t SetPolyFillMode(HDC inDC, int32_t inMode) {
    if (inMode != ALTERNATE && inMode != WINDING) return Fail(ERROR_INVALID_PARAMETER, 0);
    return WithState(inDC, 0, [&](DrawState& s) { return std::exchange(s.fillMode, inMode); });
}
uint32_t SetTextAlign(HDC inDC, uint32_t inAlign) {
    // TA_CENTER and TA_BASELINE are multi-bit values that contain TA_RIGHT and TA_BOTTOM, so this
    // mask lets those through too. Any other bit is refused before the state is touched.
    if (inAlign & ~uint32_t(TA_UPDATECP | TA_CENTER | TA_BASELINE)) return Fail(ERROR_INVALID_PARAMETER, GDI_ERROR);
    return WithState(inDC, GDI_ERROR, [&](DrawState& s) { return std::exchange(s.textAlign, inAlign); });
}
int32_t SetArcDirection(HDC inDC, int32_t inDirection) {
    if (inDirection != AD_COUNTERCLOCKWISE && inDirection != AD_CLOCKWISE) return Fail(ERROR_INVALID_PARAMETER, 0);
    return WithState(inDC, 0, [&](DrawState& s) { return std::exchange(s.arcDirection, inDirection); });
}
bool SetMiterLimit(HDC inDC, float inLimit, float* outOld) {
    // The range test is negated as a whole so that a NaN, for which both comparisons are false, is
    // refused as well.
    if (!(inLimit >= 1.0f && inLimit <= 1e6f)) return Fail(ERROR_INVALID_PARAMETER, false);
    return WithState(inDC, false, [&](DrawState& s) {
        float theOld = std::exchange(s.miterLimit, inLimit);
        if (outOld != nullptr) *outOld = theOld;
        return true;
    });
}
int32_t SetTextCharacterExtra(HDC inDC, int32_t inExtra) {
    // The accepted range is that of a signed 16-bit number, which leaves 0x80000000 free as a
    // failure answer that cannot be a former spacing.
    if (inExtra < -32768 || inExtra > 32767) return Fail(ERROR_INVALID_PARAMETER, int32_t(0x80000000));
    return WithState(inDC, int32_t(0x80000000), [&](DrawState& s) { return std::exchange(s.charExtra, inExtra); });
}
COLORREF GetTextColor(HDC inDC) { return WithState(inDC, CLR_INVALID, [](DrawState& s) { return s.textColor; }); }
COLORREF GetBkColor(HDC inDC) { return WithState(inDC, CLR_INVALID, [](DrawState& s) { return s.bkColor; }); }
int32_t GetBkMode(HDC inDC) { return WithState(inDC, 0, [](DrawState& s) { return s.bkMode; }); }
uint32_t GetTextAlign(HDC inDC) { return WithState(inDC, GDI_ERROR, [](DrawState& s) { return s.textAlign; }); }

int32_t SetMapMode(HDC inDC, int32_t inMode) {
    if (inMode < MM_TEXT || inMode > MM_ANISOTROPIC) return Fail(ERROR_INVALID_PARAMETER, 0);
    return WithState(inDC, 0, [&](DrawState& s) {
        // Extents belong to the mode they were set in, so a real change of mode starts again at 1
        // x 1, while setting the current mode again keeps them. The comparison needs the old mode
        // and must come before the exchange.
        if (inMode != s.mapMode) s.windowExt = s.viewportExt = SIZE{1, 1};
        return std::exchange(s.mapMode, inMode);
    });
}
int32_t GetMapMode(HDC inDC) { return WithState(inDC, 0, [](DrawState& s) { return s.mapMode; }); }

bool SetWindowOrgEx(HDC inDC, int32_t inX, int32_t inY, POINT* outOld) {
    return WithState(inDC, false, [&](DrawState& s) {
        POINT theOld = std::exchange(s.windowOrg, POINT{inX, inY});
        if (outOld != nullptr) *outOld = theOld;
        return true;
    });
}
bool SetViewportOrgEx(HDC inDC, int32_t inX, int32_t inY, POINT* outOld) {
    return WithState(inDC, false, [&](DrawState& s) {
        POINT theOld = std::exchange(s.viewportOrg, POINT{inX, inY});
        if (outOld != nullptr) *outOld = theOld;
        return true;
    });
}
bool SetWindowExtEx(HDC inDC, int32_t inX, int32_t inY, SIZE* outOld) {
    return WithState(inDC, false, [&](DrawState& s) {
        // The old extent is reported before the checks, so the caller receives it even when the
        // call then changes nothing or fails.
        if (outOld != nullptr) *outOld = s.windowExt;
        // In the other modes the extents have no say in the scale, so the request is ignored and
        // still counts as a success, even with a zero extent.
        if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) return true;
        if (inX == 0 || inY == 0) return Fail(ERROR_INVALID_PARAMETER, false);
        s.windowExt = SIZE{inX, inY};
        return true;
    });
}
bool SetViewportExtEx(HDC inDC, int32_t inX, int32_t inY, SIZE* outOld) {
    return WithState(inDC, false, [&](DrawState& s) {
        if (outOld != nullptr) *outOld = s.viewportExt;
        if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) return true;
        // A zero viewport extent would make the scale zero and collapse that axis in ToDevice.
        if (inX == 0 || inY == 0) return Fail(ERROR_INVALID_PARAMETER, false);
        s.viewportExt = SIZE{inX, inY};
        return true;
    });
}

bool ModifyWorldTransform(HDC inDC, const XFORM& inTransform, uint32_t inMode) {
    // The new map is built and checked in a local variable, so a refused call leaves the world
    // transform as it was.
    return WithState(inDC, false, [&](DrawState& s) {
        if (s.graphicsMode != GM_ADVANCED) return Fail(ERROR_INVALID_PARAMETER, false);
        AffineMap theMap;
        switch (inMode) {
        case MWT_IDENTITY: break;
        // The left form applies the new transform to coordinates before the present world, the
        // right form after it. With a world that scales by 2, a move by 10 shifts the result by 20
        // on the left and by 10 on the right.
        case MWT_LEFTMULTIPLY: theMap = Multiply(AffineMap::From(inTransform), s.world); break;
        case MWT_RIGHTMULTIPLY: theMap = Multiply(s.world, AffineMap::From(inTransform)); break;
        default: return Fail(ERROR_INVALID_PARAMETER, false);
        }
        double theDet = theMap.Determinant();
        // The normality test turns away a determinant that is zero, subnormal, infinite or NaN,
        // which would leave the map without a usable inverse. The offsets have no part in the
        // determinant and need their own test.
        if (!std::isnormal(theDet) || !std::isfinite(theMap.dx) || !std::isfinite(theMap.dy))
            return Fail(ERROR_INVALID_PARAMETER, false);
        s.world = theMap;
        return true;
    });
}

int32_t SaveDC(HDC inDC) {
    // Copying the state can allocate, so the whole body runs in the guard and a failed allocation
    // becomes the answer 0. The lock is released on the way out.
    return GuardedCall(0, [&] {
        std::lock_guard theGuard(GdiLock());
        std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
        if (!theDC) return 0;
        constexpr size_t kMaxLevels = 1 << 16;
        if (theDC->mSaved.size() >= kMaxLevels) return Fail(ERROR_NOT_ENOUGH_MEMORY, 0);
        // The entry is a full copy of mState, clip and open path included. The selected bitmap and
        // palette are members of the context itself and are not part of it.
        theDC->mSaved.push_back(theDC->mState);
        // The new depth doubles as the level number to hand to RestoreDC, so the first save
        // answers 1.
        return int32_t(theDC->mSaved.size());
    });
}

bool RestoreDC(HDC inDC, int32_t inLevel) {
    std::lock_guard theGuard(GdiLock());
    std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
    if (!theDC) return false;
    const int64_t theCount = int64_t(theDC->mSaved.size());
    // Positive levels are numbers answered by SaveDC; negative ones count back from the newest.
    // With three saves, -1 gives 3 + (-1) + 1 = 3 and -3 gives 1.
    const int64_t theLevel = inLevel < 0 ? theCount + inLevel + 1 : inLevel;
    if (inLevel == 0 || theLevel < 1 || theLevel > theCount) return Fail(ERROR_INVALID_PARAMETER, false);
    theDC->mState = std::move(theDC->mSaved[size_t(theLevel - 1)]);
    // The restored entry and those above it are dropped, so a level can be restored once. Going
    // back to level 1 of three empties the stack.
    theDC->mSaved.resize(size_t(theLevel - 1));
    return true;
}

bool IntersectClipRect(HDC inDC, int32_t inLeft, int32_t inTop, int32_t inRight, int32_t inBottom) {
    return WithState(inDC, false, [&](DrawState& s) {
        // The part is appended and not merged with what is there, so the clip remains a list of
        // figures in the order they were set.
        s.clip.push_back(RectPart(s, inLeft, inTop, inRight, inBottom, false));
        return true;
    });
}
bool ExcludeClipRect(HDC inDC, int32_t inLeft, int32_t inTop, int32_t inRight, int32_t inBottom) {
    return WithState(inDC, false, [&](DrawState& s) {
        s.clip.push_back(RectPart(s, inLeft, inTop, inRight, inBottom, true));
        return true;
    });
}
bool ResetClip(HDC inDC) {
    return WithState(inDC, false, [&](DrawState& s) {
        s.clip.clear();
        return true;
    });
}
bool SelectClipPath(HDC inDC, int32_t inMode) {
    return WithState(inDC, false, [&](DrawState& s) {
        // The checks come before any change, so a refused call leaves both the path and the
        // present clip intact.
        if (s.pathState != DrawState::PathState::Closed) return Fail(ERROR_CAN_NOT_COMPLETE, false);
        if (inMode != RGN_AND && inMode != RGN_DIFF && inMode != RGN_COPY) return Fail(ERROR_INVALID_PARAMETER, false);
        // Copy mode replaces the clip by emptying the list first; the other two modes add to it.
        if (inMode == RGN_COPY) s.clip.clear();
        ClipPart thePart;
        thePart.path = std::move(s.path);
        // The fill rule is captured with the figure, so a later SetPolyFillMode does not alter
        // this clip.
        thePart.evenOdd = s.fillMode == ALTERNATE;
        thePart.exclude = inMode == RGN_DIFF;
        s.clip.push_back(std::move(thePart));
        // A moved-from path has no promised content, so it is emptied explicitly. With the state
        // back at None, the path is used up and a second call fails until a new one has been
        // closed.
        s.path.Clear();
        s.pathState = DrawState::PathState::None;
        return true;
    });
}

}  // namespace platform::gdi
