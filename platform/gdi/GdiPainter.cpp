/*
 * Paints figures on a device context's bitmap by way of cairo. A draw call builds its figures
 * under GdiLock(), which either go into the open path or come back with a snapshot of the bitmap
 * and state. A Painter then copies the touched box into a scratch surface and keeps a second copy
 * in mBefore; cairo fills and strokes the surface, and End() stores only the pixels that differ
 * between the two. Begin() must succeed first, as it sets up the box, the clip and the cairo
 * context that the later steps share. Cairo draws outside the lock, while Begin() and End() retake
 * it to convert pixels.
 */
#include "platform/gdi/GdiPainter.h"

#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/GdiError.h"
#include "platform/gdi/GdiObjectTable.h"
#include "platform/gdi/PixelConverter.h"
#include "platform/gdi/PixelRows.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace platform::gdi {
namespace {

// Figures move up and left by this much before they are painted, so that a pixel whose centre lies on
// an edge belongs to the shape on its left and top edges and not on its right and bottom ones.
constexpr double kEdgeShift = 1.0 / 256;

template <uint32_t Bits>
void ReadRow(const uint8_t* inRow, int32_t inX, int32_t inCount, uint32_t* outValues) {
    for (int32_t i = 0; i < inCount; ++i) outValues[i] = ReadRaw<Bits>(inRow, inX + i);
}

// Chooses the depth once per row, so the inner loop runs with a compile-time depth. A depth not
// listed is read as 32 bits.
void ReadRowAny(uint32_t inBits, const uint8_t* inRow, int32_t inX, int32_t inCount, uint32_t* outValues) {
    switch (inBits) {
    case 1: ReadRow<1>(inRow, inX, inCount, outValues); break;
    case 4: ReadRow<4>(inRow, inX, inCount, outValues); break;
    case 8: ReadRow<8>(inRow, inX, inCount, outValues); break;
    case 16: ReadRow<16>(inRow, inX, inCount, outValues); break;
    case 24: ReadRow<24>(inRow, inX, inCount, outValues); break;
    default: ReadRow<32>(inRow, inX, inCount, outValues); break;
    }
}

// Works on a single pixel, because End() writes back scattered changed pixels and not whole rows.
void WriteAny(uint32_t inBits, uint8_t* inRow, int32_t inX, uint32_t inValue) {
    switch (inBits) {
    case 1: WriteRaw<1>(inRow, inX, inValue); break;
    case 4: WriteRaw<4>(inRow, inX, inValue); break;
    case 8: WriteRaw<8>(inRow, inX, inValue); break;
    case 16: WriteRaw<16>(inRow, inX, inValue); break;
    case 24: WriteRaw<24>(inRow, inX, inValue); break;
    default: WriteRaw<32>(inRow, inX, inValue); break;
    }
}

// A COLORREF has red in its low byte, so shifts 0, 8 and 16 give red, green and blue; 0x80 becomes
// 128 / 255, about 0.5.
double Channel(COLORREF inColor, int inShift) { return double((inColor >> inShift) & 0xFF) / 255.0; }

// The dash pattern of a pen style in units of inUnit; none for solid lines.
std::vector<double> DashPattern(uint32_t inDash, bool inCosmetic, double inUnit) {
    std::vector<double> thePattern;
    // Lengths alternate between drawn and skipped. Cosmetic ones are plain pixels and ignore
    // inUnit: PS_DASH draws 18 and skips 6.
    if (inCosmetic) {
        switch (inDash) {
        case PS_DASH: thePattern = {18, 6}; break;
        case PS_DOT: thePattern = {3, 3}; break;
        case PS_DASHDOT: thePattern = {9, 6, 3, 6}; break;
        case PS_DASHDOTDOT: thePattern = {9, 3, 3, 3, 3, 3}; break;
        default: break;
        }
        return thePattern;
    }
    switch (inDash) {
    case PS_DASH: thePattern = {3, 1}; break;
    case PS_DOT: thePattern = {1, 1}; break;
    case PS_DASHDOT: thePattern = {3, 1, 1, 1}; break;
    case PS_DASHDOTDOT: thePattern = {3, 1, 1, 1, 1, 1}; break;
    default: break;
    }
    // Geometric dashes grow with the pen: at a width of 4, PS_DASHDOT becomes 12, 4, 4, 4.
    for (double& d : thePattern) d *= inUnit;
    return thePattern;
}

// The 8 x 8 hatch tile: the hatch colour on its lines, the background (or nothing) elsewhere.
cairo_surface_t* HatchTile(int32_t inHatch, COLORREF inColor, const DrawState& inState) {
    cairo_surface_t* theTile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    // On failure cairo returns an error surface, not null. It has no pixels to write to, but the
    // caller can still destroy it like a good one.
    if (cairo_surface_status(theTile) != CAIRO_STATUS_SUCCESS) return theTile;
    cairo_surface_flush(theTile);
    auto* theData = cairo_image_surface_get_data(theTile);
    const int theStride = cairo_image_surface_get_stride(theTile);
    // Swaps red and blue from COLORREF order to cairo's ARGB and makes the colour opaque:
    // 0x000000FF (red) becomes 0xFFFF0000.
    auto Argb = [](COLORREF c) {
        return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    };
    const uint32_t theLine = Argb(inColor);
    // Zero is fully transparent, so without OPAQUE the pixels between the lines keep what was
    // there.
    const uint32_t theGap = inState.bkMode == OPAQUE ? Argb(inState.bkColor) : 0;
    for (int y = 0; y < 8; ++y) {
        auto* theRow = reinterpret_cast<uint32_t*>(theData + y * theStride);
        for (int x = 0; x < 8; ++x) {
            bool on = false;
            switch (inHatch) {
            case HS_HORIZONTAL: on = y == 7; break;
            case HS_VERTICAL: on = x == 7; break;
            case HS_FDIAGONAL: on = x == y; break;
            case HS_BDIAGONAL: on = x == 7 - y; break;
            case HS_CROSS: on = x == 7 || y == 7; break;
            default: on = x == y || x == 7 - y; break;
            }
            theRow[x] = on ? theLine : theGap;
        }
    }
    // Cairo must be told about pixels written behind its back, or it may go on using stale
    // contents.
    cairo_surface_mark_dirty(theTile);
    return theTile;
}

}  // namespace

bool ReadTarget(HDC inDC, const std::function<bool(DrawState&, PathRecord&)>& inBuild, PathRecord& outFigures,
                DrawTarget& outTarget, Painted& outPainted) {
    outPainted = Painted::No;
    std::lock_guard theGuard(GdiLock());
    std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
    if (!theDC) return false;
    DrawState& theState = theDC->mState;
    if (!inBuild(theState, outFigures)) return false;
    if (theState.pathState == DrawState::PathState::Open) {
        // Checked before appending, so the path cannot grow beyond kMaxPathPoints; reaching it
        // exactly is allowed. On overflow the whole bracket is dropped, including the figures
        // gathered earlier.
        if (theState.path.Size() + outFigures.Size() > size_t(kMaxPathPoints)) {
            theState.path.Clear();
            theState.pathState = DrawState::PathState::None;
            SetLastGdiError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        theState.path.Append(outFigures);
        return true;
    }
    // The shared pointer keeps the bitmap alive once the lock is released, even if the context
    // moves on to another one.
    outTarget.bitmap = theDC->mBitmap;
    // The path is moved aside while the state is copied, which spares a copy of its points, and
    // then handed back to the context.
    PathRecord theKept = std::move(theState.path);
    outTarget.state = theState;
    theState.path = std::move(theKept);
    outPainted = Painted::Yes;
    return true;
}

// Takes the same snapshot as ReadTarget() but builds no figures and ignores an open path bracket,
// so the caller has to deal with that itself.
bool TakeTarget(HDC inDC, DrawTarget& outTarget) {
    std::lock_guard theGuard(GdiLock());
    std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
    if (!theDC) return false;
    outTarget.bitmap = theDC->mBitmap;
    PathRecord theKept = std::move(theDC->mState.path);
    outTarget.state = theDC->mState;
    theDC->mState.path = std::move(theKept);
    return true;
}

// Either pointer may still be null when Begin() gave up early or was not called.
Painter::~Painter() {
    if (mCairo != nullptr) cairo_destroy(mCairo);
    if (mSurface != nullptr) cairo_surface_destroy(mSurface);
}

double Painter::PenReach(const DrawState& inState) {
    const GdiPen& thePen = *inState.pen;
    if (thePen.IsNull()) return 0;
    if (thePen.IsCosmetic() || thePen.mWidth <= 1) return 2;
    AffineMap theMap = inState.ToDevice();
    double theScale = std::max(std::hypot(theMap.m11, theMap.m12), std::hypot(theMap.m21, theMap.m22));
    // The factor 1.5 covers square caps, whose corners lie about 1.41 half widths from the line's
    // end; mitered corners may reach as far as the miter limit. A round pen of width 10 at scale 2
    // reaches 10 x 2 x 1.5 / 2 + 2 = 17 pixels, and with a miter limit of 10 it reaches 102.
    double theFactor = thePen.Join() == PS_JOIN_MITER ? std::max(1.5, double(inState.miterLimit)) : 1.5;
    return thePen.mWidth * theScale * theFactor / 2 + 2;
}

bool Painter::Begin(double inX0, double inY0, double inX1, double inY1) {
    PixelView theView = mTarget.bitmap->View();
    // Clamping comes before the casts because converting a huge or infinite double to an integer
    // is undefined.
    double theLimit = double(INT32_MAX) / 2;
    if (!(inX0 <= inX1 && inY0 <= inY1)) return false;  // also NaN
    // The box is rounded outwards with a spare pixel on each side, and its right and bottom ends
    // are exclusive: 10.4 to 20.2 becomes 9 to 22, which is 13 pixels wide.
    int64_t x0 = int64_t(std::floor(std::clamp(inX0, -theLimit, theLimit))) - 1;
    int64_t y0 = int64_t(std::floor(std::clamp(inY0, -theLimit, theLimit))) - 1;
    int64_t x1 = int64_t(std::ceil(std::clamp(inX1, -theLimit, theLimit))) + 1;
    int64_t y1 = int64_t(std::ceil(std::clamp(inY1, -theLimit, theLimit))) + 1;
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, theView.width);
    y1 = std::min<int64_t>(y1, theView.height);
    // The box misses the bitmap. mFailed stays false, so DrawFigures() reports success.
    if (x0 >= x1 || y0 >= y1) return false;
    mX0 = int32_t(x0);
    mY0 = int32_t(y0);
    mWidth = int32_t(x1 - x0);
    mHeight = int32_t(y1 - y0);
    mSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, mWidth, mHeight);
    if (cairo_surface_status(mSurface) != CAIRO_STATUS_SUCCESS) {
        mFailed = true;
        SetLastGdiError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    mBefore.resize(size_t(mWidth) * size_t(mHeight));
    {
        std::lock_guard theGuard(GdiLock());  // the colour table
        const GdiBitmap& theBitmap = *mTarget.bitmap;
        PixelConverter theIn({theView.bitCount, theBitmap.Colors().data(), theBitmap.ColorCount()}, {32, nullptr, 0},
                             RasterOp::Copy);
        for (int32_t y = 0; y < mHeight; ++y) {
            uint32_t* theValues = mBefore.data() + size_t(y) * size_t(mWidth);
            ReadRowAny(theView.bitCount, theView.Row(mY0 + y), mX0, mWidth, theValues);
            if (!theIn.IsIdentity()) theIn.ConvertRow(theValues, mWidth);
            // The X byte is cleared so that End() compares colours alone.
            for (int32_t x = 0; x < mWidth; ++x) theValues[x] &= 0x00FFFFFFu;
        }
    }
    cairo_surface_flush(mSurface);
    uint8_t* theData = cairo_image_surface_get_data(mSurface);
    const int theStride = cairo_image_surface_get_stride(mSurface);
    for (int32_t y = 0; y < mHeight; ++y)
        std::copy_n(mBefore.data() + size_t(y) * size_t(mWidth), mWidth, reinterpret_cast<uint32_t*>(theData + y * theStride));
    cairo_surface_mark_dirty(mSurface);
    // Lets the drawing code keep using bitmap coordinates: pixel (mX0, mY0) lands on the surface's
    // (0, 0).
    cairo_surface_set_device_offset(mSurface, -mX0, -mY0);
    mCairo = cairo_create(mSurface);
    // cairo_create() reports failure through the context's status and not by returning null.
    if (cairo_status(mCairo) != CAIRO_STATUS_SUCCESS) {
        mFailed = true;
        SetLastGdiError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // A pixel is either painted or left alone, so edges bring in no blended colours.
    cairo_set_antialias(mCairo, CAIRO_ANTIALIAS_NONE);
    ApplyClip();
    return true;
}

// Points and types run in parallel. A curve takes three points, so i moves on by two before the
// close flag is tested, which means the flag is read from the curve's last point. A curve with
// fewer than three points left is not drawn.
void Painter::AppendPath(const PathRecord& inFigures, double inShift) {
    const auto& p = inFigures.points;
    const auto& t = inFigures.types;
    const double d = -inShift;
    for (size_t i = 0; i < p.size(); ++i) {
        switch (t[i] & ~PT_CLOSEFIGURE) {
        case PT_MOVETO: cairo_move_to(mCairo, p[i].x + d, p[i].y + d); break;
        case PT_BEZIERTO:
            if (i + 2 < p.size()) {
                cairo_curve_to(mCairo, p[i].x + d, p[i].y + d, p[i + 1].x + d, p[i + 1].y + d, p[i + 2].x + d,
                               p[i + 2].y + d);
                i += 2;
            }
            break;
        default: cairo_line_to(mCairo, p[i].x + d, p[i].y + d); break;
        }
        if (t[i] & PT_CLOSEFIGURE) cairo_close_path(mCairo);
    }
}

void Painter::ApplyClip() {
    const PixelView theView = mTarget.bitmap->View();
    // Each cairo_clip() narrows the clip further, so a pixel must pass every part. A part without
    // figures shuts out everything, or nothing if it excludes.
    for (const ClipPart& thePart : mTarget.state.clip) {
        cairo_new_path(mCairo);
        // With the even-odd rule, a rectangle around the whole bitmap turns the part's figures
        // into holes.
        if (thePart.exclude) cairo_rectangle(mCairo, -1, -1, theView.width + 2.0, theView.height + 2.0);
        AppendPath(thePart.path, 0);
        cairo_set_fill_rule(mCairo, thePart.exclude || thePart.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_clip(mCairo);
    }
    cairo_new_path(mCairo);
}

void Painter::SetColor(COLORREF inColor) {
    cairo_set_source_rgb(mCairo, Channel(inColor, 0), Channel(inColor, 8), Channel(inColor, 16));
}

void Painter::FillWithBrush(const PathRecord& inFigures) {
    const GdiBrush& theBrush = *mTarget.state.brush;
    if (theBrush.IsNull() || inFigures.Empty()) return;
    // Saving keeps the brush's source and fill rule from leaking into a later stroke.
    cairo_save(mCairo);
    // Under the identity matrix tiles are laid from the bitmap's (0, 0), whichever box Begin()
    // chose, so the patterns of neighbouring fills line up.
    cairo_identity_matrix(mCairo);
    cairo_surface_t* theTile = nullptr;
    switch (theBrush.mStyle) {
    case BS_HATCHED: theTile = HatchTile(theBrush.mHatch, theBrush.mColor, mTarget.state); break;
    // Cairo reads the brush's own pixels without copying them, so mTile must stay in place until
    // the fill is done.
    case BS_PATTERN:
        if (theBrush.mTileWidth > 0 && theBrush.mTileHeight > 0)
            theTile = cairo_image_surface_create_for_data(
                reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(theBrush.mTile.data())), CAIRO_FORMAT_RGB24,
                theBrush.mTileWidth, theBrush.mTileHeight, theBrush.mTileWidth * 4);
        break;
    default: SetColor(theBrush.mColor); break;
    }
    if (theTile != nullptr) {
        cairo_pattern_t* thePattern = cairo_pattern_create_for_surface(theTile);
        cairo_pattern_set_extend(thePattern, CAIRO_EXTEND_REPEAT);
        // Nearest sampling copies tile pixels as they are, without mixing neighbours.
        cairo_pattern_set_filter(thePattern, CAIRO_FILTER_NEAREST);
        cairo_set_source(mCairo, thePattern);
        // The context holds its own reference to the pattern, and the pattern one to the tile, so
        // both can be released here.
        cairo_pattern_destroy(thePattern);
        cairo_surface_destroy(theTile);
    }
    cairo_new_path(mCairo);
    // With the shift, edges at 10.5 and 12.5 move to about 10.496 and 12.496: pixel 10, centred on
    // 10.5, is painted and pixel 12 is not.
    AppendPath(inFigures, kEdgeShift);
    cairo_set_fill_rule(mCairo, mTarget.state.fillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(mCairo);
    cairo_restore(mCairo);
}

void Painter::StrokeWithPen(const PathRecord& inFigures) {
    const GdiPen& thePen = *mTarget.state.pen;
    if (thePen.IsNull() || inFigures.Empty()) return;
    cairo_save(mCairo);
    cairo_new_path(mCairo);
    cairo_identity_matrix(mCairo);
    AppendPath(inFigures, kEdgeShift);
    SetColor(thePen.mColor);
    // A geometric pen of width 0 is treated as cosmetic: one pixel wide whatever the transform.
    const bool theCosmetic = thePen.IsCosmetic() || thePen.mWidth == 0;
    if (theCosmetic) {
        cairo_set_line_width(mCairo, 1.0);
        cairo_set_line_cap(mCairo, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(mCairo, CAIRO_LINE_JOIN_MITER);
    } else {
        AffineMap theMap = mTarget.state.ToDevice();
        // The figures are already in device space and cairo keeps them there, so changing the
        // matrix now shapes only the pen. With m11 = 2, m22 = 1 and width 4, vertical lines are 8
        // pixels thick and horizontal ones 4. The offset plays no part in a width and is left at
        // 0.
        cairo_matrix_t theLinear{theMap.m11, theMap.m12, theMap.m21, theMap.m22, 0, 0};
        cairo_set_matrix(mCairo, &theLinear);
        cairo_set_line_width(mCairo, thePen.mWidth);
        switch (thePen.Cap()) {
        case PS_ENDCAP_SQUARE: cairo_set_line_cap(mCairo, CAIRO_LINE_CAP_SQUARE); break;
        case PS_ENDCAP_FLAT: cairo_set_line_cap(mCairo, CAIRO_LINE_CAP_BUTT); break;
        default: cairo_set_line_cap(mCairo, CAIRO_LINE_CAP_ROUND); break;
        }
        switch (thePen.Join()) {
        case PS_JOIN_BEVEL: cairo_set_line_join(mCairo, CAIRO_LINE_JOIN_BEVEL); break;
        case PS_JOIN_MITER:
            cairo_set_line_join(mCairo, CAIRO_LINE_JOIN_MITER);
            cairo_set_miter_limit(mCairo, mTarget.state.miterLimit);
            break;
        default: cairo_set_line_join(mCairo, CAIRO_LINE_JOIN_ROUND); break;
        }
    }
    // Geometric dashes are in pen units, and the matrix set above scales them along with the
    // width.
    std::vector<double> theDashes = DashPattern(thePen.Dash(), theCosmetic, theCosmetic ? 1.0 : thePen.mWidth);
    if (!theDashes.empty()) cairo_set_dash(mCairo, theDashes.data(), int(theDashes.size()), 0);
    cairo_stroke(mCairo);
    cairo_restore(mCairo);
}

void Painter::End() {
    // Begin() stopped before making a context, so there is nothing to write back.
    if (mCairo == nullptr) return;
    cairo_surface_flush(mSurface);
    const uint8_t* theData = cairo_image_surface_get_data(mSurface);
    const int theStride = cairo_image_surface_get_stride(mSurface);
    PixelView theView = mTarget.bitmap->View();
    std::lock_guard theGuard(GdiLock());  // the colour table
    const GdiBitmap& theBitmap = *mTarget.bitmap;
    PixelConverter theOut({32, nullptr, 0}, {theView.bitCount, theBitmap.Colors().data(), theBitmap.ColorCount()},
                          RasterOp::Copy);
    for (int32_t y = 0; y < mHeight; ++y) {
        const uint32_t* thePainted = reinterpret_cast<const uint32_t*>(theData + y * theStride);
        const uint32_t* theBefore = mBefore.data() + size_t(y) * size_t(mWidth);
        uint8_t* theRow = theView.Row(mY0 + y);
        for (int32_t x = 0; x < mWidth; ++x) {
            uint32_t theColor = thePainted[x] & 0x00FFFFFFu;
            // Skipping unchanged pixels preserves their stored values, which a round trip through
            // 32 bits might alter: if table entries 3 and 9 hold the same colour, an untouched 9
            // could come back as 3.
            if (theColor == theBefore[x]) continue;
            if (theView.bitCount == 32) {
                uint32_t theOld = ReadRaw<32>(theRow, mX0 + x);
                // Painting 0x00FF0000 over 0xAA112233 stores 0xAAFF0000.
                WriteRaw<32>(theRow, mX0 + x, (theOld & 0xFF000000u) | theColor);
            } else {
                // Converts in place, as a row of one pixel, from a colour to the bitmap's own raw
                // value.
                theOut.ConvertRow(&theColor, 1);
                WriteAny(theView.bitCount, theRow, mX0 + x, theColor);
            }
        }
    }
}

bool DrawFigures(HDC inDC, bool inFill, bool inStroke, const std::function<bool(DrawState&, PathRecord&)>& inBuild) {
    return GuardedCall(false, [&] {
        PathRecord theFigures;
        DrawTarget theTarget;
        Painted thePainted;
        if (!ReadTarget(inDC, inBuild, theFigures, theTarget, thePainted)) return false;
        // The figures went into the open path, which counts as success.
        if (thePainted == Painted::No) return true;
        double x0, y0, x1, y1;
        if (!theFigures.Bounds(x0, y0, x1, y1)) return true;
        const double theReach = inStroke ? Painter::PenReach(theTarget.state) : 1.0;
        // The painter keeps only a reference to theTarget, which therefore has to outlive it.
        Painter thePainter(theTarget);
        if (!thePainter.Begin(x0 - theReach, y0 - theReach, x1 + theReach, y1 + theReach)) return !thePainter.Failed();
        // The fill goes first so that the outline lies on top of it.
        if (inFill) thePainter.FillWithBrush(theFigures);
        if (inStroke) thePainter.StrokeWithPen(theFigures);
        thePainter.End();
        return true;
    });
}

}  // namespace platform::gdi
