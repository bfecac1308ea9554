// The painting engine behind GdiDraw.h: one painter per call paints device-space figures and glyphs
// with cairo onto a scratch copy of the part of the bitmap they touch, then writes the changed pixels
// back in the bitmap's own depth (keeping the X byte of 32-bit pixels).
#pragma once

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiError.h"
#include "platform/gdi/GdiObjectTable.h"
#include "platform/gdi/GdiHandles.h"
#include "platform/gdi/PathRecord.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform::gdi {

// A snapshot of what one call draws with, taken under GdiLock().
struct DrawTarget {
    std::shared_ptr<GdiBitmap> bitmap;
    DrawState state;  // without the path
};

// Runs inChange on the context's state under GdiLock(); inFailure when the context is invalid or the
// change throws (ERROR_NOT_ENOUGH_MEMORY).
template <class Result, class Change>
Result WithState(HDC inDC, Result inFailure, Change&& inChange) {
    return GuardedCall(inFailure, [&] {
        std::lock_guard theGuard(GdiLock());
        std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
        if (!theDC) return inFailure;
        return inChange(theDC->mState);
    });
}

// The snapshot of the context's bitmap and state (its path left out); false for an invalid context.
bool TakeTarget(HDC inDC, DrawTarget& outTarget);

// Under GdiLock(): finds the context and runs inBuild on its state. When inBuild answers figures and a
// path bracket is open, they are added to the path and outTarget stays empty; otherwise outTarget is
// the snapshot to paint with. False, with the last error set, when the context is invalid or inBuild
// fails.
enum class Painted { No, Yes };
bool ReadTarget(HDC inDC, const std::function<bool(DrawState&, PathRecord&)>& inBuild, PathRecord& outFigures,
                DrawTarget& outTarget, Painted& outPainted);

class Painter {
public:
    explicit Painter(const DrawTarget& inTarget) : mTarget(inTarget) {}
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // Readies a scratch surface for the device box (clipped to the bitmap and the clip); false when
    // nothing of it can show (not an error) or on failure (the last error set; see Failed()).
    bool Begin(double inX0, double inY0, double inX1, double inY1);
    bool Failed() const { return mFailed; }
    cairo_t* Cairo() { return mCairo; }
    // Fills inFigures with the brush (the fill mode's rule) and strokes them with the pen, as asked.
    void FillWithBrush(const PathRecord& inFigures);
    void StrokeWithPen(const PathRecord& inFigures);
    // Sets the source to a solid colour in device space.
    void SetColor(COLORREF inColor);
    // Writes the changed pixels back.
    void End();

    // How far a stroke with the state's pen reaches beyond its figures, in device pixels.
    static double PenReach(const DrawState& inState);

private:
    void AppendPath(const PathRecord& inFigures, double inShift);
    void ApplyClip();

    const DrawTarget& mTarget;
    cairo_surface_t* mSurface = nullptr;
    cairo_t* mCairo = nullptr;
    int32_t mX0 = 0, mY0 = 0, mWidth = 0, mHeight = 0;
    std::vector<uint32_t> mBefore;  // the box's pixels as 0x00RRGGBB, before painting
    bool mFailed = false;
};

// Paints figures built under the lock: fills and strokes by inFill / inStroke (or adds them to an open
// path). The usual body of a shape call.
bool DrawFigures(HDC inDC, bool inFill, bool inStroke, const std::function<bool(DrawState&, PathRecord&)>& inBuild);

}  // namespace platform::gdi
