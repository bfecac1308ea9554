// GdiDraw.h: fonts measured and drawn (TextOut, ExtTextOut, extents, metrics).
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/GdiTextEngine.h"

#include "platform/gdi/GdiDrawObjectTable.h"
#include "platform/gdi/GdiError.h"
#include "platform/gdi/GdiObjectTable.h"
#include "platform/gdi/GdiPainter.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace platform::gdi {
namespace {

// Measures and draws text with cairo and FreeType, laying it out in logical units and mapping it
// to device pixels. ScaledFont builds a cairo font from a context's state and yields whole-unit
// advances; the extent, metric and width calls reach it through MeasureText, TextOut and
// ExtTextOut through TextRun. MeasureText copies the state under GdiLock and measures outside it,
// while TextRun works on a taken target and looks the context up again before writing back.
// Advances are kept per UTF-16 unit, a surrogate pair being measured on its first.
constexpr int32_t kMaxTextRun = 1 << 20;
constexpr double kMaxGlyphPixels = 4096;

// The caller owns the result and must destroy it. Metric hinting is on and outline hinting off, so
// advances are rounded while glyph shapes stay as designed.
cairo_font_options_t* TextOptions(uint8_t inQuality) {
    cairo_font_options_t* theOptions = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(theOptions, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(theOptions, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(theOptions,
                                     inQuality == NONANTIALIASED_QUALITY ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
    return theOptions;
}

// The codepoint of the UTF-16 unit at i (a pair read whole; a lone surrogate as U+FFFD).
uint32_t CodePoint(const char16_t* inText, int32_t inCount, int32_t i, bool& outPair) {
    outPair = false;
    uint32_t c = inText[i];
    // A high surrogate forms a pair only when a low one follows within the text: D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, while a D83D at the end becomes U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < inCount && inText[i + 1] >= 0xDC00 && inText[i + 1] <= 0xDFFF) {
        outPair = true;
        return 0x10000 + ((c - 0xD800) << 10) + (inText[i + 1] - 0xDC00);
    }
    if (c >= 0xD800 && c <= 0xDFFF) return 0xFFFD;
    return c;
}

}  // namespace

// Builds the font and its metrics from the state, whose font must already be set. A refused size
// or a cairo error returns before mFont is assigned, so callers check Valid before measuring.
ScaledFont::ScaledFont(const DrawState& inState) {
    const GdiFont& theFont = *inState.font;
    mEm = theFont.EmHeight();
    mCharExtra = inState.charExtra;
    AffineMap m = inState.ToDevice();
    // The translation is left out because only scale, rotation and shear affect glyph shapes; the
    // position comes in when drawing.
    cairo_matrix_t theFontMatrix, theCTM{m.m11, m.m12, m.m21, m.m22, 0, 0};
    cairo_matrix_init_scale(&theFontMatrix, mEm, mEm);
    // A width asks for that average character width: about half the em in most faces.
    if (theFont.mRequest.lfWidth > 0) theFontMatrix.xx = 2.0 * theFont.mRequest.lfWidth;
    // Glyphs are rendered whole before they are clipped: a font beyond the limit is refused.
    const double theDeviceScale = std::max(std::hypot(m.m11, m.m12), std::hypot(m.m21, m.m22));
    // Written as a negated comparison so that a NaN size is refused as well.
    if (!(std::max(theFontMatrix.xx, theFontMatrix.yy) * theDeviceScale <= kMaxGlyphPixels)) return;
    cairo_font_options_t* theOptions = TextOptions(theFont.mRequest.lfQuality);
    cairo_scaled_font_t* theScaled = cairo_scaled_font_create(theFont.mFace, &theFontMatrix, &theCTM, theOptions);
    cairo_font_options_destroy(theOptions);
    if (cairo_scaled_font_status(theScaled) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(theScaled);
        return;
    }
    mFont = theScaled;
    const FontDesign& d = theFont.mDesign;
    // Font design units to logical units: with an em of 16 and 2048 units per em, an ascent of
    // 1900 gives 14.84, rounded to 15.
    const double theScale = mEm / d.unitsPerEm;
    mMetrics.tmAscent = int32_t(std::lround(d.ascent * theScale));
    mMetrics.tmDescent = int32_t(std::lround(d.descent * theScale));
    mMetrics.tmHeight = mMetrics.tmAscent + mMetrics.tmDescent;
    mMetrics.tmInternalLeading = std::max(0, mMetrics.tmHeight - int32_t(std::lround(mEm)));
    mMetrics.tmExternalLeading = int32_t(std::lround(d.lineGap * theScale));
    cairo_font_extents_t theExtents;
    cairo_scaled_font_extents(mFont, &theExtents);
    mMetrics.tmMaxCharWidth = int32_t(std::lround(theExtents.max_x_advance));
    std::vector<unsigned long> theGlyphs;
    std::vector<int32_t> theAdvances;
    const char16_t x = u'x';
    // Measure needs mFont, so this follows its assignment. It adds mCharExtra to the advance,
    // which is taken off again to report the bare width.
    Measure(&x, 1, theGlyphs, theAdvances);
    mMetrics.tmAveCharWidth = theAdvances[0] - mCharExtra;
    mMetrics.tmWeight = theFont.mRequest.lfWeight ? theFont.mRequest.lfWeight : FW_NORMAL;
    mMetrics.tmItalic = theFont.mRequest.lfItalic;
    mMetrics.tmUnderlined = theFont.mRequest.lfUnderline;
    mMetrics.tmStruckOut = theFont.mRequest.lfStrikeOut;
    mMetrics.tmCharSet = theFont.mRequest.lfCharSet;
}

ScaledFont::~ScaledFont() {
    if (mFont != nullptr) cairo_scaled_font_destroy(mFont);
}

void ScaledFont::Measure(const char16_t* inText, int32_t inCount, std::vector<unsigned long>& outGlyphs,
                         std::vector<int32_t>& outAdvances) const {
    outGlyphs.assign(size_t(inCount), 0);
    outAdvances.assign(size_t(inCount), 0);
    // Glyph lookup needs the raw FreeType face, which stays locked just for this loop. Extents are
    // measured in a second loop after the unlock, because cairo works with the same face itself.
    FT_Face theFace = cairo_ft_scaled_font_lock_face(mFont);
    if (theFace == nullptr) return;
    for (int32_t i = 0; i < inCount; ++i) {
        bool thePair = false;
        uint32_t theCode = CodePoint(inText, inCount, i, thePair);
        // A pair's glyph and advance go in the slot of its first unit; the second slot keeps its
        // 0, so the arrays match the text unit by unit.
        outGlyphs[size_t(i)] = FT_Get_Char_Index(theFace, theCode);
        if (thePair) ++i;
    }
    cairo_ft_scaled_font_unlock_face(mFont);
    for (int32_t i = 0; i < inCount; ++i) {
        bool thePair = false;
        CodePoint(inText, inCount, i, thePair);
        cairo_glyph_t theGlyph{outGlyphs[size_t(i)], 0, 0};
        cairo_text_extents_t theExtents;
        cairo_scaled_font_glyph_extents(mFont, &theGlyph, 1, &theExtents);
        // Rounded to whole logical units before summing. The extra spacing is added once per
        // character, not per unit.
        outAdvances[size_t(i)] = int32_t(std::lround(theExtents.x_advance)) + mCharExtra;
        if (thePair) ++i;
    }
}

bool MeasureText(HDC inDC, const char16_t* inText, int32_t inCount, std::vector<int32_t>& outAdvances,
                 TEXTMETRIC& outMetrics) {
    if (inCount < 0 || inCount > kMaxTextRun || (inText == nullptr && inCount > 0))
        return Fail(ERROR_INVALID_PARAMETER, false);
    DrawState theState;
    {
        std::lock_guard theGuard(GdiLock());
        std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
        if (!theDC || !EnsureFont(theDC->mState)) return false;
        // The fields that the font's size and shape depend on are copied, so measuring can run
        // without the lock.
        theState.font = theDC->mState.font;
        theState.world = theDC->mState.world;
        theState.mapMode = theDC->mState.mapMode;
        theState.windowExt = theDC->mState.windowExt;
        theState.viewportExt = theDC->mState.viewportExt;
        theState.charExtra = theDC->mState.charExtra;
    }
    ScaledFont theFont(theState);
    if (!theFont.Valid()) return Fail(ERROR_INVALID_PARAMETER, false);
    std::vector<unsigned long> theGlyphs;
    theFont.Measure(inText, inCount, theGlyphs, outAdvances);
    outMetrics = theFont.Metrics();
    return true;
}

bool TextRun(HDC inDC, int32_t inX, int32_t inY, uint32_t inOptions, const RECT* inRect, const char16_t* inText,
             int32_t inCount, const int32_t* inDx, bool inForceAlign, uint32_t inAlign) {
    if (inCount < 0 || inCount > kMaxTextRun || (inText == nullptr && inCount > 0))
        return Fail(ERROR_INVALID_PARAMETER, false);
    return GuardedCall(false, [&] {
        DrawTarget theTarget;
        // The font is ensured on the live state before the target is taken, so that the target's
        // state has one for ScaledFont.
        if (!WithState(inDC, false, [](DrawState& s) { return EnsureFont(s); }) || !TakeTarget(inDC, theTarget))
            return false;
        const bool theOpenPath = theTarget.state.pathState == DrawState::PathState::Open;
        DrawState& s = theTarget.state;
        const uint32_t theAlign = inForceAlign ? inAlign : s.textAlign;
        ScaledFont theFont(s);
        if (!theFont.Valid()) return Fail(ERROR_INVALID_PARAMETER, false);
        std::vector<unsigned long> theGlyphIds;
        std::vector<int32_t> theAdvances;
        theFont.Measure(inText, inCount, theGlyphIds, theAdvances);
        // The caller's advances replace the measured ones, one per UTF-16 unit. Both values of a
        // pair count, here and in the pen loop.
        if (inDx != nullptr) std::copy_n(inDx, inCount, theAdvances.begin());
        int64_t theWidth = 0;
        for (int32_t a : theAdvances) theWidth += a;
        const TEXTMETRIC& tm = theFont.Metrics();

        // The reference point and the start of the baseline along the escapement.
        POINT theRef{inX, inY};
        if (theAlign & TA_UPDATECP) theRef = s.current;
        double theStart = 0;
        // TA_CENTER includes the TA_RIGHT bit, so the whole mask is compared first, or centred
        // text would be taken as right-aligned. TA_BASELINE and TA_BOTTOM below are ordered for
        // the same reason.
        if ((theAlign & TA_CENTER) == TA_CENTER) theStart = -double(theWidth) / 2;
        else if (theAlign & TA_RIGHT) theStart = -double(theWidth);
        // The distance from the reference point down to the baseline: with an ascent of 12 and a
        // descent of 3, it is 12 for top, 0 for baseline and -3 for bottom alignment.
        double theBaseline = tm.tmAscent;
        if ((theAlign & TA_BASELINE) == TA_BASELINE) theBaseline = 0;
        else if (theAlign & TA_BOTTOM) theBaseline = -tm.tmDescent;
        // The escapement is in tenths of a degree counter-clockwise, while a positive angle turns
        // clockwise when y runs downward, hence the minus: 900 gives a quarter turn upward.
        const double theAngle = -s.font->mRequest.lfEscapement * std::numbers::pi / 1800.0;
        AffineMap m = s.ToDevice();
        cairo_matrix_t theFrame{m.m11, m.m12, m.m21, m.m22, m.MapX(theRef.x, theRef.y), m.MapY(theRef.x, theRef.y)};
        // Cairo applies the newest step first: a point is shifted to the start of the baseline,
        // turned about the reference point and then mapped to the device. In another order the
        // text would turn about the wrong point.
        cairo_matrix_rotate(&theFrame, theAngle);
        cairo_matrix_translate(&theFrame, theStart, theBaseline);

        std::vector<cairo_glyph_t> theGlyphs;
        theGlyphs.reserve(size_t(inCount));
        double thePen = 0;
        for (int32_t i = 0; i < inCount; ++i) {
            bool thePair = false;
            CodePoint(inText, inCount, i, thePair);
            theGlyphs.push_back({theGlyphIds[size_t(i)], thePen, 0});
            thePen += theAdvances[size_t(i)];
            if (thePair && i + 1 < inCount) thePen += theAdvances[size_t(++i)];
        }
        if (theAlign & TA_UPDATECP) {
            std::lock_guard theGuard(GdiLock());
            if (std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value); theDC && !(theAlign & TA_RIGHT))
                theDC->mState.current.x = int32_t(theRef.x + theWidth);
        }

        // The figures of the cell box, for the background, the clip box and the extent.
        const double theTop = -tm.tmAscent, theBottom = tm.tmDescent, theEnd = double(theWidth);
        auto Corner = [&](double x, double y, double& dx, double& dy) {
            dx = x, dy = y;
            cairo_matrix_transform_point(&theFrame, &dx, &dy);
        };
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        PathRecord theCell;
        for (auto [x, y] : {std::pair{0.0, theTop}, std::pair{theEnd, theTop}, std::pair{theEnd, theBottom},
                            std::pair{0.0, theBottom}}) {
            double dx, dy;
            Corner(x, y, dx, dy);
            if (theCell.Empty()) theCell.MoveTo({dx, dy});
            else theCell.LineTo({dx, dy});
            x0 = std::min(x0, dx), y0 = std::min(y0, dy), x1 = std::max(x1, dx), y1 = std::max(y1, dy);
        }
        theCell.Close();
        // Glyphs can stick out of their cell, as slanted ones do, so the painted area gets an em
        // of slack on each side.
        const double theOverhang = theFont.Em() * std::max(std::hypot(m.m11, m.m12), std::hypot(m.m21, m.m22));
        PathRecord theBox;
        if (inRect != nullptr && (inOptions & (ETO_OPAQUE | ETO_CLIPPED))) {
            for (auto [x, y] : {std::pair{inRect->left, inRect->top}, std::pair{inRect->right, inRect->top},
                                std::pair{inRect->right, inRect->bottom}, std::pair{inRect->left, inRect->bottom}}) {
                DevicePoint p{m.MapX(x, y), m.MapY(x, y)};
                if (theBox.Empty()) theBox.MoveTo(p);
                else theBox.LineTo(p);
            }
            theBox.Close();
        }

        if (theOpenPath) {
            // An open path collects glyph outlines instead of painting. Cairo needs a surface to
            // build them, but nothing is drawn on it, so one pixel will do.
            cairo_surface_t* theScratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
            cairo_t* cr = cairo_create(theScratch);
            cairo_set_matrix(cr, &theFrame);
            cairo_set_scaled_font(cr, theFont.Font());
            cairo_glyph_path(cr, theGlyphs.data(), int(theGlyphs.size()));
            // Cairo returns path points in the current user space, so the identity matrix is set
            // first to get device coordinates.
            cairo_identity_matrix(cr);
            cairo_path_t* thePath = cairo_copy_path(cr);
            PathRecord theFigures;
            // Each element is a header followed by its points, and header.length counts both, so
            // it leads to the next header.
            for (int i = 0; thePath->status == CAIRO_STATUS_SUCCESS && i < thePath->num_data; i += thePath->data[i].header.length) {
                const cairo_path_data_t* d = &thePath->data[i];
                switch (d->header.type) {
                case CAIRO_PATH_MOVE_TO: theFigures.MoveTo({d[1].point.x, d[1].point.y}); break;
                case CAIRO_PATH_LINE_TO: theFigures.LineTo({d[1].point.x, d[1].point.y}); break;
                case CAIRO_PATH_CURVE_TO:
                    theFigures.CurveTo({d[1].point.x, d[1].point.y}, {d[2].point.x, d[2].point.y},
                                       {d[3].point.x, d[3].point.y});
                    break;
                case CAIRO_PATH_CLOSE_PATH: theFigures.Close(); break;
                }
            }
            cairo_path_destroy(thePath);
            cairo_destroy(cr);
            cairo_surface_destroy(theScratch);
            std::lock_guard theGuard(GdiLock());
            std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
            if (!theDC) return false;
            DrawState& theLive = theDC->mState;
            // The bracket may have ended while the outlines were built without the lock; they are
            // then dropped and the call still succeeds.
            if (theLive.pathState != DrawState::PathState::Open) return true;
            if (theLive.path.Size() + theFigures.Size() > size_t(kMaxPathPoints)) {
                theLive.path.Clear();
                theLive.pathState = DrawState::PathState::None;
                return Fail(ERROR_NOT_ENOUGH_MEMORY, false);
            }
            theLive.path.Append(theFigures);
            return true;
        }

        if ((inOptions & ETO_CLIPPED) && !theBox.Empty()) {
            ClipPart thePart;
            thePart.path = theBox;
            // Added to the target's state before the Painter is built from it, and not to the live
            // context.
            s.clip.push_back(std::move(thePart));
        }
        double bx0 = x0 - theOverhang, by0 = y0 - theOverhang, bx1 = x1 + theOverhang, by1 = y1 + theOverhang;
        if ((inOptions & ETO_OPAQUE) && !theBox.Empty()) {
            double rx0, ry0, rx1, ry1;
            theBox.Bounds(rx0, ry0, rx1, ry1);
            bx0 = std::min(bx0, rx0), by0 = std::min(by0, ry0), bx1 = std::max(bx1, rx1), by1 = std::max(by1, ry1);
        }
        Painter thePainter(theTarget);
        if (!thePainter.Begin(bx0, by0, bx1, by1)) return !thePainter.Failed();
        cairo_t* cr = thePainter.Cairo();
        if ((inOptions & ETO_OPAQUE) && !theBox.Empty()) {
            thePainter.SetColor(s.bkColor);
            cairo_new_path(cr);
            for (size_t i = 0; i < theBox.Size(); ++i)
                (i == 0 ? cairo_move_to : cairo_line_to)(cr, theBox.points[i].x, theBox.points[i].y);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
        // Backgrounds go down before the glyphs, or they would cover them. The cell box turns with
        // the text.
        if (s.bkMode == OPAQUE && inCount > 0) {
            thePainter.SetColor(s.bkColor);
            cairo_new_path(cr);
            for (size_t i = 0; i < theCell.Size(); ++i)
                (i == 0 ? cairo_move_to : cairo_line_to)(cr, theCell.points[i].x, theCell.points[i].y);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
        thePainter.SetColor(s.textColor);
        // From here coordinates are in the text frame, with the origin at the start of the
        // baseline, so underline and strikeout turn with the text.
        cairo_set_matrix(cr, &theFrame);
        cairo_set_scaled_font(cr, theFont.Font());
        cairo_show_glyphs(cr, theGlyphs.data(), int(theGlyphs.size()));
        const LOGFONT& lf = s.font->mRequest;
        if ((lf.lfUnderline || lf.lfStrikeOut) && theWidth > 0) {
            const FontDesign& d = s.font->mDesign;
            const double theScale = theFont.Em() / d.unitsPerEm;
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
            if (lf.lfUnderline) {
                double t = std::max(1.0, std::round(d.underlineThickness * theScale));
                // Design positions count upward from the baseline and the frame's y downward, so
                // the sign flips: a position of -200 at a scale of 0.01 gives 2. The minimum keeps
                // the line at least one unit below the baseline.
                double y = std::max(1.0, std::round(-d.underlinePosition * theScale));
                cairo_rectangle(cr, 0, y, theEnd, t);
            }
            if (lf.lfStrikeOut) {
                double t = std::max(1.0, std::round(d.strikeoutThickness * theScale));
                double y = -std::round(d.strikeoutPosition * theScale);
                cairo_rectangle(cr, 0, y, theEnd, t);
            }
            cairo_fill(cr);
        }
        thePainter.End();
        return true;
    });
}

bool TextOut(HDC inDC, int32_t inX, int32_t inY, const char16_t* inText, int32_t inCount) {
    return TextRun(inDC, inX, inY, 0, nullptr, inText, inCount, nullptr, false, 0);
}

bool ExtTextOut(HDC inDC, int32_t inX, int32_t inY, uint32_t inOptions, const RECT* inRect, const char16_t* inText,
                int32_t inCount, const int32_t* inDx) {
    return TextRun(inDC, inX, inY, inOptions, inRect, inText, inCount, inDx, false, 0);
}

bool GetTextExtentExPoint(HDC inDC, const char16_t* inText, int32_t inCount, int32_t inMaxExtent, int32_t* outFit,
                          int32_t* outDx, SIZE& outSize) {
    return GuardedCall(false, [&] {
        std::vector<int32_t> theAdvances;
        TEXTMETRIC tm;
        if (!MeasureText(inDC, inText, inCount, theAdvances, tm)) return false;
        int64_t theExtent = 0;
        int32_t theFit = 0;
        for (int32_t i = 0; i < inCount; ++i) {
            theExtent += theAdvances[size_t(i)];
            // Advances of 5, 5 and 5 against a limit of 12 give a fit of 2. The second unit of a
            // pair adds 0, so a pair fits whole or not at all.
            if (theExtent <= inMaxExtent) theFit = i + 1;
            if (outDx != nullptr) outDx[i] = int32_t(std::min<int64_t>(theExtent, INT32_MAX));
        }
        if (outFit != nullptr) *outFit = theFit;
        outSize = {int32_t(std::min<int64_t>(theExtent, INT32_MAX)), tm.tmHeight};
        return true;
    });
}

bool GetTextExtentPoint32(HDC inDC, const char16_t* inText, int32_t inCount, SIZE& outSize) {
    return GetTextExtentExPoint(inDC, inText, inCount, 0, nullptr, nullptr, outSize);
}

bool GetTextMetrics(HDC inDC, TEXTMETRIC& outMetrics) {
    return GuardedCall(false, [&] {
        std::vector<int32_t> theAdvances;
        // Empty text is valid input and still yields the metrics.
        return MeasureText(inDC, nullptr, 0, theAdvances, outMetrics);
    });
}

bool GetCharWidth32(HDC inDC, uint32_t inFirst, uint32_t inLast, int32_t* outWidths) {
    // The limit of 0xFFFF keeps each value within one UTF-16 unit. outWidths needs room for inLast
    // - inFirst + 1 entries.
    if (outWidths == nullptr || inLast < inFirst || inLast - inFirst >= uint32_t(kMaxTextRun) || inLast > 0xFFFF)
        return Fail(ERROR_INVALID_PARAMETER, false);
    return GuardedCall(false, [&] {
        std::u16string theText;
        for (uint32_t c = inFirst; c <= inLast; ++c) theText.push_back(char16_t(c));
        std::vector<int32_t> theAdvances;
        TEXTMETRIC tm;
        if (!MeasureText(inDC, theText.data(), int32_t(theText.size()), theAdvances, tm)) return false;
        std::copy(theAdvances.begin(), theAdvances.end(), outWidths);
        return true;
    });
}

int32_t GetTextFace(HDC inDC, int32_t inSize, char* outName) {
    std::lock_guard theGuard(GdiLock());
    std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
    if (!theDC || !EnsureFont(theDC->mState)) return 0;
    const std::string& theFamily = theDC->mState.font->mFamily;
    // Without a buffer the result is the name's length without the terminator, so a caller must
    // add a byte for it.
    if (outName == nullptr || inSize <= 0) return int32_t(theFamily.size());
    // Leaves room for the terminator: a buffer of 5 takes 4 bytes of a longer name, and the call
    // returns 4.
    size_t theCount = std::min(theFamily.size(), size_t(inSize - 1));
    std::memcpy(outName, theFamily.data(), theCount);
    outName[theCount] = 0;
    return int32_t(theCount);
}

}  // namespace platform::gdi
