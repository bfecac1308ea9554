/*
 * Draws rectangles, ovals, polygons, lines and text on a canvas through GDI. SetupDC selects pen,
 * brush, font and transform into the canvas's device context, DrawShapeKind draws directly or by
 * way of a GDI path, and RestoreDC puts the context back. These steps share mHDC, mBounds, mPoints
 * and mLogFont, which SetupDC fills, so the drawing methods work only between SetupDC and
 * RestoreDC. Text with points runs along a curve flattened to a polygon, character by character;
 * other text is laid out in a rectangle. In transparent mode the old pixels are kept and blended
 * with the result afterwards.
 */
#include "Operations/DrawGDIShape.h"

#include "Graphics/Bitmap.h"
#include "Graphics/GDIHandle.h"
#include "Graphics/LockedPixels.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Text/CodePageText.h"
#include "Utilities/Text/InstalledFonts.h"
#include "platform/com/Utf16.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Win32Error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

namespace gdi = platform::gdi;

namespace {

constexpr int32_t kLogPixelsY = 96;
// 1800 / pi, since GDI measures escapement in tenths of a degree.
constexpr double kTenthsPerRadian = 572.9577950560104682;

// Keeps the high byte of each 16-bit component: 0x80FF becomes 0x80.
gdi::COLORREF ToColorRef(const ColorRec& inColor) {
    return gdi::RGB(uint8_t(inColor.red >> 8), uint8_t(inColor.green >> 8), uint8_t(inColor.blue >> 8));
}

// Halves away from zero, as the curve and the placement of characters round.
int32_t RoundAway(double inValue) { return int32_t(std::clamp(std::round(inValue), -2e9, 2e9)); }

// The canvas's 32-bit pixels before drawing, so that the selection can weigh the change afterwards.
class SelectionGuard {
public:
    // mBefore stays empty when the guard is inactive, the canvas is not 32-bit or it cannot be
    // locked, and the destructor then does nothing. Rows are copied singly because rowBytes need
    // not equal width x 4.
    SelectionGuard(Bitmap& inCanvas, bool inActive) : mCanvas(inCanvas) {
        if (!inActive || inCanvas.mDepth != 32) return;
        LockedPixels p;
        if (!inCanvas.Lock(p)) return;
        if (p.pixelSize == 32) {
            mWidth = p.width;
            mRows = p.rows;
            mBefore.resize(size_t(p.width) * size_t(p.rows));
            for (int32_t y = 0; y < p.rows; ++y)
                std::memcpy(&mBefore[size_t(y) * size_t(p.width)], p.base + y * p.rowBytes, size_t(p.width) * 4);
        }
        inCanvas.Unlock();
    }
    // Each channel moves from its old value toward the drawn one by alpha / 255.
    ~SelectionGuard() {
        if (mBefore.empty()) return;
        const uint32_t* theMasks;
        const int32_t* theShifts;
        mCanvas.GetMasks(theMasks, theShifts);
        LockedPixels p;
        if (!mCanvas.Lock(p)) return;
        if (p.pixelSize == 32 && p.width == mWidth && p.rows == mRows) {
            const int32_t theAlphaShift = theShifts[3];
            for (int32_t y = 0; y < p.rows; ++y) {
                auto* theRow = reinterpret_cast<uint32_t*>(p.base + y * p.rowBytes);
                const uint32_t* theOld = &mBefore[size_t(y) * size_t(p.width)];
                for (int32_t x = 0; x < p.width; ++x) {
                    if (theRow[x] == theOld[x]) continue;
                    // The weight is the alpha the pixel had before drawing. A negative shift means
                    // no alpha channel, and the drawn colour is then taken in full.
                    const uint32_t a = theAlphaShift >= 0 ? (theOld[x] >> theAlphaShift) & 0xFF : 255;
                    uint32_t theResult = 0;
                    for (int32_t c = 0; c < 32; c += 8) {
                        // The 127 takes the sign of the change, so rises and falls round alike:
                        // with a = 128, 100 toward 200 gives 100 + 12927 / 255 = 150, and 200
                        // toward 100 gives 200 - 50 = 150. Equal values stay, since -127 / 255 is
                        // 0.
                        const int32_t o = int32_t(theOld[x] >> c & 0xFF), n = int32_t(theRow[x] >> c & 0xFF);
                        theResult |= uint32_t(o + ((n - o) * int32_t(a) + (n > o ? 127 : -127)) / 255) << c;
                    }
                    // The loop blended the alpha byte too; the old one goes back, so that drawing
                    // leaves the selection itself unchanged.
                    if (theAlphaShift >= 0)
                        theResult = (theResult & ~(0xFFu << theAlphaShift)) | (theOld[x] & (0xFFu << theAlphaShift));
                    theRow[x] = theResult;
                }
            }
        }
        mCanvas.Unlock();
    }
    SelectionGuard(const SelectionGuard&) = delete;
    SelectionGuard& operator=(const SelectionGuard&) = delete;

private:
    Bitmap& mCanvas;
    std::vector<uint32_t> mBefore;
    int32_t mWidth = 0, mRows = 0;
};

}  // namespace

// Gives the direction of a step along the path as GDI escapement, counterclockwise, and as radians
// in outAngle. y grows downward, hence -inDY: forward by (10, -10) gives 450. A backward step runs
// from a character's end to its start, so (-10, 0) walked backward has the direction of (10, 0)
// walked forward.
int32_t TextOnPathEscapement(double inDX, double inDY, bool inForward, double& outAngle) {
    int32_t theEscapement;
    if (std::fabs(inDX) < 0.01) {
        const bool theUp = inDY <= 0;
        if (inForward == theUp) {
            outAngle = std::numbers::pi / 2;
            theEscapement = 900;
        } else {
            outAngle = 3 * std::numbers::pi / 2;
            theEscapement = 2700;
        }
    } else {
        outAngle = std::atan(-inDY / inDX);
        theEscapement = RoundAway(outAngle * kTenthsPerRadian);
    }
    // Shifts exact quarter turns by a tenth of a degree, 0 to 1 and 900 to 901, while outAngle
    // stays as it was. The result is therefore never 0, and TextOnPath, whose font record starts
    // at escapement 0, selects a turned font for its first character.
    if (theEscapement % 900 == 0) theEscapement += 1;
    // atan covers only half a circle, so steps on the other side get 180 degrees more: forward by
    // (-10, 10) gives 450, then 2250.
    if (std::fabs(inDX) >= 0.01 && ((inForward && inDX < 0) || (!inForward && inDX > 0))) {
        outAngle += std::numbers::pi;
        theEscapement = ((theEscapement + 1800) % 3600 + 3600) % 3600;
    }
    return theEscapement;
}

DrawGDIShape::DrawGDIShape(const char* inName, DrawDirect inDirect, std::unique_ptr<Params> inParams)
    : Operation(inName, std::move(inParams), Impersonation::Refused), mDirect(inDirect) {}

DrawGDIShape::DrawGDIShape(const char* inName, DrawDirect inDirect, std::unique_ptr<Params> inParams,
                           std::unique_ptr<ErrorList> inError)
    : Operation(inName, std::move(inParams), std::move(inError), Impersonation::Refused), mDirect(inDirect) {}

DrawGDIShape::~DrawGDIShape() { RestoreDC(); }

void DrawGDIShape::SetShape(const std::string& inShape) {
    if (Params* theParams = GetParams()) theParams->SetValue("shape", inShape, 0);
    LogParameter("Shape", inShape.c_str());
}

// The shape becomes text even when the text is refused for its length; the earlier text then stays
// in place, and the log gets the first 64 UTF-16 units.
void DrawGDIShape::SetText(const std::u16string& inText) {
    Params* theParams = GetParams();
    if (!theParams) return;
    theParams->mShape = ShapeType::kText;
    if (inText.size() > kMaxTextLength) {
        LogParameter("Text", platform::com::Utf16ToUtf8(inText.substr(0, 64)).append("...").c_str());
        GetError()->AddError("The text is longer than 32768 characters.");
        return;
    }
    theParams->SetWideValue("text", inText);
    LogParameter("Text", platform::com::Utf16ToUtf8(inText).c_str());
}

void DrawGDIShape::SetMode(DrawMode inMode) {
    if (Params* theParams = GetParams()) theParams->mDrawMode = inMode;
}

// The fallback keeps a failure from being recorded as 0, which would read as success.
void DrawGDIShape::NoteFailure() {
    int32_t theError = GetLastError();
    GetError()->mWinError = theError ? theError : ERROR_INVALID_PARAMETER;
}

// The inner block fixes the order: the guard copies the pixels before anything is drawn, and its
// destructor blends them only after RestoreDC. RestoreDC also runs after a failed SetupDC, which
// may have stopped halfway.
int32_t DrawGDIShape::Do(Bitmap& inCanvas) {
    const Params& theParams = *GetParams();
    MV_ASSERT(theParams.mShape != ShapeType::kNoShapeType);
    {
        SelectionGuard theSelection(inCanvas, theParams.mMode == CombineMode::kTransparent);
        if (SetupDC(inCanvas)) {
            // Needs the mBounds and mPoints that SetupDC has just filled. A shape that is only
            // filled has no outline to make room for.
            if (theParams.mDrawMode != DrawMode::kPaint) AdjustForPen(theParams.mPenSize);
            DrawShapeKind();
        }
        RestoreDC();
    }
    GetError()->AddString("Unable to draw shape");
    return GetError()->HasErrors() ? 1 : 0;
}

// Stores each piece of state it replaces, and RestoreDC tests the stored values one by one, so
// returning false halfway needs no cleanup here as long as the caller runs RestoreDC.
bool DrawGDIShape::SetupDC(Bitmap& inCanvas) {
    const Params& theParams = *GetParams();
    ErrorList& theList = *GetError();
    if (int32_t theError = inCanvas.SetSize(256, 256, -1, nullptr); theError != 0) {
        theList.mWinError = theError;
        return false;
    }
    mHDC = inCanvas.GetHDC();
    MV_ASSERT(mHDC);
    if (!mHDC) {
        theList.mWinError = ERROR_INVALID_HANDLE;
        return false;
    }
    mOldMapMode = gdi::SetMapMode(mHDC, gdi::MM_TEXT);
    if (mOldMapMode == 0) return NoteFailure(), false;

    const IntRect theCanvas = inCanvas.GetBounds();
    if (!theParams.GetAlignedRect(theCanvas, theCanvas, mBounds)) mBounds = theCanvas;
    const AffineMatrix theMatrix = theParams.BuildTransform(mBounds, mBounds, Params::Inclusive::kNo);
    // GDI accepts a world transform only in the advanced mode, so this must precede
    // SetWorldTransform. When the mode is refused, the last error is cleared to keep a later
    // NoteFailure from reporting it.
    mOldGraphicsMode = gdi::SetGraphicsMode(mHDC, gdi::GM_ADVANCED);
    if (mOldGraphicsMode == 0) {
        SetLastError(0);  // drawing goes on untransformed
    } else {
        const gdi::XFORM theForm = theMatrix.ToXForm();
        if (!gdi::SetWorldTransform(mHDC, theForm)) return NoteFailure(), false;
    }
    // A working copy: AdjustForPen shifts these points, while those of the parameters keep their
    // values.
    mPoints.clear();
    for (const IntPoint& p : theParams.mPoints) mPoints.push_back({p.x, p.y});

    if (theParams.mPenColor.pattern) {
        theList.AddError("You can paint using patterns but you cannot draw using them.");
        return false;
    }
    mPen = gdi::CreatePen(gdi::PS_SOLID, std::max(0, theParams.mPenSize), ToColorRef(theParams.mPenColor));
    if (!mPen) return NoteFailure(), false;
    mOldPen = gdi::SelectObject(mHDC, mPen);

    if (theParams.mPaintColor.pattern) {
        gdi::HBITMAP thePattern = theParams.mPattern ? theParams.mPattern->GetHBM() : gdi::HBITMAP();
        if (!thePattern) {
            theList.AddError("Cannot access pattern.");
            return false;
        }
        mBrush = gdi::CreatePatternBrush(thePattern);
    } else {
        mBrush = gdi::CreateSolidBrush(ToColorRef(theParams.mPaintColor));
    }
    if (!mBrush) return NoteFailure(), false;
    mOldBrush = gdi::SelectObject(mHDC, mBrush);

    mOldTextColor = gdi::SetTextColor(mHDC, ToColorRef(theParams.mTextColor));
    mTextColorChanged = mOldTextColor != gdi::CLR_INVALID;
    mOldBkMode = gdi::SetBkMode(mHDC, gdi::TRANSPARENT);

    MV_ASSERT(theParams.mFont.size() < 256);
    std::string theFace;
    // Without an installed match the first name of the list is used: "Arial, Helvetica" gives
    // "Arial".
    if (!ChooseInstalledFont(theParams.mTextCharset, theParams.mFont.c_str(), theFace)) {
        theFace = theParams.mFont.substr(0, theParams.mFont.find(','));
    }
    mLogFont = gdi::LOGFONT{};
    // Points to pixels, where the 36 rounds to nearest: 10 gives 996 / 72 = 13 and 11 gives 1092 /
    // 72 = 15. The negative lfHeight asks GDI for a character height instead of a cell height.
    const int64_t theHeight = (int64_t(theParams.mTextSize) * kLogPixelsY + 36) / 72;
    mLogFont.lfHeight = -int32_t(std::clamp<int64_t>(theHeight, 0, 100000));
    mLogFont.lfWeight = theParams.mTextStyle.weight;
    mLogFont.lfItalic = uint8_t(theParams.mTextStyle.italic != 0);
    mLogFont.lfUnderline = uint8_t(theParams.mTextStyle.underline != 0);
    mLogFont.lfStrikeOut = uint8_t(theParams.mTextStyle.strikethru != 0);
    mLogFont.lfCharSet = uint8_t(theParams.mTextCharset);
    mLogFont.lfQuality = gdi::ANTIALIASED_QUALITY;
    std::strncpy(mLogFont.lfFaceName, theFace.c_str(), gdi::LF_FACESIZE - 1);
    mFont = gdi::CreateFontIndirect(mLogFont);
    if (!mFont) return NoteFailure(), false;
    mOldFont = gdi::SelectObject(mHDC, mFont);
    return true;
}

// GDI does not delete an object that is still selected, so the old pen, brush and font go back
// first, which also deselects a turned font. The transform becomes the identity before the mode is
// restored, since GDI otherwise refuses to leave the advanced mode. AbortPath drops a path left
// open by a failed step. With mHDC cleared, a second call returns at once.
void DrawGDIShape::RestoreDC() {
    if (!mHDC) return;
    if (mOldPen) gdi::SelectObject(mHDC, mOldPen);
    if (mOldBrush) gdi::SelectObject(mHDC, mOldBrush);
    if (mOldFont) gdi::SelectObject(mHDC, mOldFont);
    for (gdi::HGDIOBJ theObject : {gdi::HGDIOBJ(mPen), gdi::HGDIOBJ(mBrush), gdi::HGDIOBJ(mFont)})
        if (theObject) gdi::DeleteObject(theObject);
    for (auto& [theEscapement, theFont] : mTurnedFonts)
        if (theFont) gdi::DeleteObject(theFont);
    mTurnedFonts.clear();
    if (mOldMapMode) gdi::SetMapMode(mHDC, mOldMapMode);
    if (mOldBkMode) gdi::SetBkMode(mHDC, mOldBkMode);
    if (mTextColorChanged) gdi::SetTextColor(mHDC, mOldTextColor);
    gdi::ModifyWorldTransform(mHDC, gdi::XFORM{}, gdi::MWT_IDENTITY);
    if (mOldGraphicsMode) gdi::SetGraphicsMode(mHDC, mOldGraphicsMode);
    gdi::AbortPath(mHDC);
    mOldPen = mOldBrush = mOldFont = gdi::HGDIOBJ();
    mPen = gdi::HPEN();
    mBrush = gdi::HBRUSH();
    mFont = gdi::HFONT();
    mOldMapMode = mOldGraphicsMode = mOldBkMode = 0;
    mTextColorChanged = false;
    mHDC = gdi::HDC();
}

// GDI centres the pen on the outline, so bounds shrink to keep the stroke inside them. From {0, 0,
// 100, 100} a pen of 4 gives a rectangle {2, 2, 98, 98} and an oval {1, 1, 98, 98}; a pen of 1
// gives {0, 0, 99, 99} for both. Points move right and down by half the pen, and text is left
// alone.
void DrawGDIShape::AdjustForPen(int32_t inPenSize) {
    const int32_t p = std::max(0, inPenSize);
    switch (GetParams()->mShape) {
    case ShapeType::kRectangle:
    case ShapeType::kRoundRectangle:
        mBounds = {mBounds.left + p / 2, mBounds.top + p / 2, mBounds.right - (p + 1) / 2, mBounds.bottom - (p + 1) / 2};
        break;
    case ShapeType::kOval:
        mBounds = {mBounds.left + (p - 1) / 2, mBounds.top + (p - 1) / 2, mBounds.right - (p + 1) / 2,
                   mBounds.bottom - (p + 1) / 2};
        break;
    case ShapeType::kPolygon:
    case ShapeType::kLine:
        for (gdi::POINT& q : mPoints) q = {q.x + p / 2, q.y + p / 2};
        break;
    default: break;
    }
}

// In path mode the shape call only records outlines, and the draw mode then picks stroke, fill or
// both; kNeither ends the path without drawing. In direct mode the shape call draws at once with
// the selected pen and brush. Text notes its own failures, so theDone stays true for it.
void DrawGDIShape::DrawShapeKind() {
    const Params& theParams = *GetParams();
    const bool thePathMode = mDirect == DrawDirect::No;
    if (thePathMode && !gdi::BeginPath(mHDC)) return NoteFailure();
    bool theDone = true;
    const int32_t theCount = int32_t(mPoints.size());
    switch (theParams.mShape) {
    case ShapeType::kRectangle: theDone = gdi::Rectangle(mHDC, mBounds.left, mBounds.top, mBounds.right, mBounds.bottom); break;
    case ShapeType::kOval: theDone = gdi::Ellipse(mHDC, mBounds.left, mBounds.top, mBounds.right, mBounds.bottom); break;
    case ShapeType::kPolygon: theDone = gdi::Polygon(mHDC, mPoints.data(), theCount); break;
    case ShapeType::kRoundRectangle:
        theDone = gdi::RoundRect(mHDC, mBounds.left, mBounds.top, mBounds.right, mBounds.bottom, theParams.mCornerSize.x,
                                 theParams.mCornerSize.y);
        break;
    case ShapeType::kText: DrawTextShape(); break;
    case ShapeType::kLine: theDone = gdi::Polyline(mHDC, mPoints.data(), theCount); break;
    default: break;
    }
    if (theDone && thePathMode) {
        theDone = gdi::EndPath(mHDC);
        if (theDone) {
            switch (theParams.mDrawMode) {
            case DrawMode::kDraw: theDone = gdi::StrokePath(mHDC); break;
            case DrawMode::kPaint: theDone = gdi::FillPath(mHDC); break;
            case DrawMode::kBoth: theDone = gdi::StrokeAndFillPath(mHDC); break;
            default: break;
            }
        }
    }
    // GDI may batch its calls; the flush gets the drawing into the bitmap before SelectionGuard
    // reads the pixels.
    if (theDone) gdi::GdiFlush();
    else NoteFailure();
}

void DrawGDIShape::DrawTextShape() {
    // A narrow text given with a code page is read in that page.
    Params& theParams = *GetParams();
    // Setting mTextIsWide keeps a repeated run from converting again. When the conversion fails,
    // mText is drawn as it stands.
    if (theParams.mCodePage != 0 && !theParams.mTextIsWide) {
        if (std::optional<std::u16string> theText = CodePageToUtf16(uint32_t(theParams.mCodePage), theParams.mTextBytes)) {
            theParams.mText = std::move(*theText);
            theParams.mTextIsWide = 1;
        }
    }
    if (mPoints.empty()) DrawTextBlock();
    else DrawTextOnPath();
}

// Measures first, since GDI aligns wrapped text only horizontally, then moves the top edge and
// draws. With kNeither the second call measures too, and mBounds takes the resulting rectangle.
void DrawGDIShape::DrawTextBlock() {
    const Params& theParams = *GetParams();
    const std::u16string& theText = theParams.mText;
    uint32_t theFormat = gdi::DT_WORDBREAK | gdi::DT_NOPREFIX | gdi::DT_EDITCONTROL | gdi::DT_EXPANDTABS;
    if (theParams.mHAlign == HAlign::kMiddle) theFormat |= gdi::DT_CENTER;
    else if (theParams.mHAlign == HAlign::kRight) theFormat |= gdi::DT_RIGHT;
    const bool theMeasureOnly = theParams.mDrawMode == DrawMode::kNeither;
    if (theMeasureOnly) theFormat |= gdi::DT_CALCRECT;
    gdi::DRAWTEXTPARAMS theTabs;
    theTabs.iTabLength = 4;
    const int32_t theCount = int32_t(theText.size());

    gdi::RECT theMeasure{mBounds.left, mBounds.top, mBounds.right, mBounds.top};
    const int32_t theTextHeight =
        gdi::DrawTextEx(mHDC, theText.data(), theCount, theMeasure, theFormat | gdi::DT_CALCRECT, &theTabs);
    if (theTextHeight == 0 && theCount > 0) return NoteFailure();
    if (theTextHeight != 0) {
        gdi::RECT theLine{mBounds.left, mBounds.top, mBounds.right, mBounds.top};
        mLineHeight = gdi::DrawTextEx(mHDC, u"X", 1, theLine, gdi::DT_SINGLELINE | gdi::DT_NOPREFIX | gdi::DT_CALCRECT,
                                      nullptr);
    }
    // In a rectangle 100 high, text 40 high leaves 60 free: kMiddle lowers the top by 30, kBottom
    // by 60. Text taller than the rectangle leaves 0 and starts at the top.
    const int64_t theRectHeight = int64_t(mBounds.bottom) - mBounds.top;
    const int64_t theFree = theRectHeight - std::min<int64_t>(theRectHeight, theTextHeight);
    gdi::RECT theRect{mBounds.left, mBounds.top, mBounds.right, mBounds.bottom};
    if (theParams.mVAlign == VAlign::kMiddle) theRect.top = int32_t(theRect.top + theFree / 2);
    else if (theParams.mVAlign == VAlign::kBottom) theRect.top = int32_t(theRect.top + theFree);
    theTabs.uiLengthDrawn = 0;
    if (gdi::DrawTextEx(mHDC, theText.data(), theCount, theRect, theFormat, &theTabs) == 0 && theCount > 0)
        return NoteFailure();
    mCharsDrawn = int32_t(theTabs.uiLengthDrawn);
    if (theMeasureOnly) mBounds = {theRect.left, theRect.top, theRect.right, theRect.bottom};
}

// Lets GDI turn the points into curves and flatten them into a polygon. mPointsF only limits the
// count; the coordinates come from mPoints.
bool DrawGDIShape::SmoothCurve(std::vector<gdi::POINT>& outPolygon) {
    const std::vector<FloatPoint>& thePoints = GetParams()->mPointsF;
    const size_t n = std::min(thePoints.size(), mPoints.size());
    if (n < 2) return false;
    auto At = [&](size_t i) {
        const size_t k = std::min(i, n - 1);
        return gdi::POINT{mPoints[k].x, mPoints[k].y};
    };
    std::vector<gdi::POINT> theBezier;
    // PolyBezierTo takes points in threes. At repeats the last point beyond the end, so P0, P1, P2
    // give (P0, P1, P2), (P1, P2, P2), (P2, P2, P2), and the curve ends on the last point.
    for (size_t i = 0; i < n; ++i) {
        theBezier.push_back(At(i));
        theBezier.push_back(At(i + 1));
        theBezier.push_back(At(i + 2));
    }
    const gdi::POINT theStart = At(0);
    if (!gdi::BeginPath(mHDC) || !gdi::MoveToEx(mHDC, theStart.x, theStart.y, nullptr) ||
        !gdi::PolyBezierTo(mHDC, theBezier.data(), int32_t(theBezier.size())) || !gdi::CloseFigure(mHDC) ||
        !gdi::EndPath(mHDC) || !gdi::FlattenPath(mHDC))
        return false;
    const int32_t theCount = gdi::GetPath(mHDC, nullptr, nullptr, 0);
    if (theCount <= 0) return false;
    outPolygon.resize(size_t(theCount));
    std::vector<uint8_t> theTypes(static_cast<size_t>(theCount));
    const bool theRead = gdi::GetPath(mHDC, outPolygon.data(), theTypes.data(), theCount) == theCount;
    gdi::AbortPath(mHDC);
    return theRead;
}

void DrawGDIShape::DrawTextOnPath() {
    const Params& theParams = *GetParams();
    const std::u16string& theText = theParams.mText;
    if (mPoints.size() < 2 || theText.empty()) return;
    gdi::TEXTMETRIC tm;
    if (!gdi::GetTextMetrics(mHDC, tm)) return;
    std::vector<gdi::POINT> thePolygon;
    if (!SmoothCurve(thePolygon) || thePolygon.size() < 2) return;

    const double theSpacing = theParams.mKerning * 0.001 * tm.tmMaxCharWidth;
    const double theShift = theParams.mOffset * 0.01 * tm.tmHeight;
    // The offset lifts the top of each character off the path. With GDI's default text alignment,
    // kTop puts the text above the path, kMiddle puts its baseline on it, and otherwise the text
    // hangs below; mOffset adds a percentage of the font height.
    double theOffset = theShift;
    if (theParams.mVAlign == VAlign::kTop) theOffset = tm.tmHeight + theShift;
    else if (theParams.mVAlign == VAlign::kMiddle) theOffset = theShift + tm.tmAscent;
    const int32_t n = int32_t(theText.size());

    if (theParams.mHAlign == HAlign::kLeft) {
        mCharsDrawn = PlaceTextAlongPath(theText, 0, n, thePolygon, 0, thePolygon[0].x, thePolygon[0].y, true,
                                         theOffset, theSpacing);
    } else if (theParams.mHAlign == HAlign::kRight) {
        // Starts at the far end and places the last character first, so what does not fit is lost
        // at the beginning of the text.
        const gdi::POINT theLast = thePolygon.back();
        mCharsDrawn = PlaceTextAlongPath(theText, 0, n, thePolygon, thePolygon.size() - 1, theLast.x, theLast.y, false,
                                         theOffset, theSpacing);
    } else {
        // The character at half the text's advance goes at half the curve's length.
        std::vector<int32_t> theWidths(static_cast<size_t>(n));
        gdi::SIZE theSize;
        double theTotal = 0;
        for (int32_t i = 0; i < n; ++i) {
            theWidths[size_t(i)] = gdi::GetTextExtentPoint32(mHDC, &theText[size_t(i)], 1, theSize) ? theSize.cx : 0;
            theTotal += theWidths[size_t(i)] + theSpacing;
        }
        // Five characters 10 wide without spacing total 50: the sums 10, 20, 30 pass 25 at index
        // 2, so characters 2 to 4 run forward, and 1 and 0 backward, from the same point.
        int32_t theMiddle = 0;
        for (double theSum = 0; theMiddle < n; ++theMiddle) {
            theSum += theWidths[size_t(theMiddle)] + theSpacing;
            if (theSum >= theTotal / 2) break;
        }
        // Leaves the forward run at least one character, as PlaceTextAlongPath asserts, even if
        // the loop ran to the end.
        theMiddle = std::min(theMiddle, n - 1);
        double theLength = 0;
        for (size_t i = 1; i < thePolygon.size(); ++i)
            theLength += std::hypot(thePolygon[i].x - thePolygon[i - 1].x, thePolygon[i].y - thePolygon[i - 1].y);
        // Finds the point at half the length: with segments of 30 and 70 it lies 20 / 70 along the
        // second. theVertex ends that segment and is where the forward run heads; the backward run
        // heads for the vertex before it.
        double theWalked = 0, x = thePolygon[0].x, y = thePolygon[0].y;
        size_t theVertex = 1;
        for (; theVertex < thePolygon.size(); ++theVertex) {
            const double dx = thePolygon[theVertex].x - thePolygon[theVertex - 1].x,
                         dy = thePolygon[theVertex].y - thePolygon[theVertex - 1].y, d = std::hypot(dx, dy);
            if (theWalked + d >= theLength / 2 && d > 0) {
                const double t = (theLength / 2 - theWalked) / d;
                x = thePolygon[theVertex - 1].x + dx * t;
                y = thePolygon[theVertex - 1].y + dy * t;
                break;
            }
            theWalked += d;
        }
        theVertex = std::min(theVertex, thePolygon.size() - 1);
        mCharsDrawn = PlaceTextAlongPath(theText, theMiddle, n - theMiddle, thePolygon, theVertex, x, y, true, theOffset,
                                         theSpacing);
        if (theMiddle > 0)
            mCharsDrawn += PlaceTextAlongPath(theText, 0, theMiddle, thePolygon, theVertex - 1, x, y, false, theOffset,
                                              theSpacing);
    }
}

// Gives each character the stretch from the current position to a point one advance width further,
// which becomes the next position. Returns how many were placed; characters for which the polygon
// is too short are dropped.
int32_t DrawGDIShape::PlaceTextAlongPath(const std::u16string& inText, int32_t inFirst, int32_t inCount,
                                         const std::vector<gdi::POINT>& inPolygon, size_t inFrom, double inStartX,
                                         double inStartY, bool inForward, double inOffset, double inSpacing) {
    MV_ASSERT(inCount != 0);
    MV_ASSERT(mHDC);
    MV_ASSERT(!inText.empty());
    double x = inStartX, y = inStartY;
    int64_t theVertex = int64_t(inFrom);
    const int64_t theStep = inForward ? 1 : -1;
    const int64_t theEnd = inForward ? int64_t(inPolygon.size()) : -1;
    // Moves the position on by inDistance along the polygon: false when the polygon runs out.
    auto Walk = [&](double inDistance, double& outX, double& outY) {
        // Distances are straight lines from the current position, so nearer vertices are skipped:
        // from (0, 0) with 10 to go, (6, 0) is passed over and (12, 0) gives (10, 0). theVertex
        // stays on the vertex found, as the next step may end before it too.
        for (; theVertex != theEnd; theVertex += theStep) {
            const double dx = inPolygon[size_t(theVertex)].x - x, dy = inPolygon[size_t(theVertex)].y - y;
            const double d = std::hypot(dx, dy);
            if (d >= inDistance && d > 0) {
                outX = x + dx * inDistance / d;
                outY = y + dy * inDistance / d;
                return true;
            }
        }
        return false;
    };
    int32_t thePlaced = 0;
    for (int32_t k = 0; k < inCount; ++k) {
        const int32_t i = inForward ? inFirst + k : inFirst + inCount - 1 - k;
        gdi::SIZE theSize;
        if (!gdi::GetTextExtentPoint32(mHDC, &inText[size_t(i)], 1, theSize)) break;
        double ex, ey;
        // At least 1, so that a character of zero width still moves on and has a direction.
        if (!Walk(std::max(1, theSize.cx), ex, ey)) break;
        TextOnPath(x, y, ex, ey, inText[size_t(i)], inForward, inOffset);
        ++thePlaced;
        x = ex, y = ey;
        if (inSpacing > 0) {
            if (!Walk(inSpacing, ex, ey)) break;
            x = ex, y = ey;
        }
    }
    return thePlaced;
}

void DrawGDIShape::TextOnPath(double x1, double y1, double x2, double y2, char16_t inChar, bool inForward,
                              double inOffset) {
    double theAngle = 0;
    const int32_t theEscapement = TextOnPathEscapement(x2 - x1, y2 - y1, inForward, theAngle);
    // lfEscapement records the direction last chosen, so neighbours on a straight stretch share a
    // font without another SelectObject. Orientation follows it, which turns the glyphs along with
    // the line of text.
    if (theEscapement != mLogFont.lfEscapement) {
        mLogFont.lfEscapement = mLogFont.lfOrientation = theEscapement;
        gdi::HFONT& theFont = mTurnedFonts[theEscapement];  // made once per direction
        if (!theFont) theFont = gdi::CreateFontIndirect(mLogFont);
        if (!theFont) return;
        gdi::SelectObject(mHDC, theFont);
    }
    // A character starts at the left end of its stretch, which a backward walk reaches last. The
    // offset acts at right angles to the direction: at angle 0 it lifts the text straight up, at
    // 90 degrees it moves it left.
    const double x = inForward ? x1 : x2, y = inForward ? y1 : y2;
    gdi::TextOut(mHDC, RoundAway(x - std::sin(theAngle) * inOffset), RoundAway(y - std::cos(theAngle) * inOffset),
                 &inChar, 1);
}
