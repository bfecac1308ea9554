/*
 * Keeps the coordinate mapping, save stack and object table of a metafile in playback and mirrors
 * them into a DC. GDI's own page mapping stays at MM_TEXT; window, viewport, map mode, world
 * matrix and playback matrix are multiplied here into one matrix and set as the DC's world
 * transform. Setters change mState and then call Apply, and Save and Restore move mState in step
 * with the DC's own save levels.
 */
#include "ImportExport/metafile/MetafileContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace gdi = platform::gdi;

namespace {

constexpr double kMaxCoordinate = 1e9;

bool Finite(const MetafileMatrix& inMatrix) {
    // Bounds the elements and refuses a determinant near zero, which would flatten the picture to
    // a line or a point.
    for (double v : {inMatrix.a, inMatrix.b, inMatrix.c, inMatrix.d, inMatrix.e, inMatrix.f})
        if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate) return false;
    return std::fabs(inMatrix.a * inMatrix.d - inMatrix.b * inMatrix.c) > 1e-12;
}

// Units of the fixed map modes in millimetres.
double MillimetresPerUnit(int32_t inMode) {
    switch (inMode) {
        case gdi::MM_LOMETRIC: return 0.1;
        case gdi::MM_HIMETRIC: return 0.01;
        case gdi::MM_LOENGLISH: return 0.254;
        case gdi::MM_HIENGLISH: return 0.0254;
        // A twip is 1/1440 inch, about 0.0176 mm.
        case gdi::MM_TWIPS: return 25.4 / 1440;
        default: return 0;
    }
}

}  // namespace

// Applies this matrix first and n second, with points as row vectors: scaling by 2 and then moving
// by 10 takes 3 to 16, while the other order gives 26.
MetafileMatrix MetafileMatrix::Then(const MetafileMatrix& n) const {
    return {a * n.a + b * n.c, a * n.b + b * n.d, c * n.a + d * n.c, c * n.b + d * n.d, e * n.a + f * n.c + n.e,
            e * n.b + f * n.d + n.f};
}

MetafileContext::MetafileContext(gdi::HDC inDC, Mapping inMapping, const MetafileMatrix& inPlayback)
    : mDC(inDC), mMapping(inMapping), mPlayback(inPlayback) {
    // Saved before the first change, so that the destructor can give the DC back as it came.
    mSavedLevel = gdi::SaveDC(mDC);
    // GDI accepts a world transform only in advanced mode, so this has to precede Apply.
    gdi::SetGraphicsMode(mDC, gdi::GM_ADVANCED);
    gdi::SetMapMode(mDC, gdi::MM_TEXT);
    if (mMapping == Mapping::kWindowToTarget) mState.mapMode = gdi::MM_ANISOTROPIC;
    Apply();
}

MetafileContext::~MetafileContext() {
    // Restoring comes first because it takes the metafile's objects out of the DC, and GDI does
    // not delete a pen or brush that is still selected. It also drops save levels the metafile
    // left open.
    if (mSavedLevel > 0) gdi::RestoreDC(mDC, mSavedLevel);
    for (gdi::HGDIOBJ theObject : mObjects)
        if (theObject) gdi::DeleteObject(theObject);
}

bool MetafileContext::AddObject(gdi::HGDIOBJ inObject) {
    auto theFree = std::find(mObjects.begin(), mObjects.end(), gdi::HGDIOBJ());
    // The lowest free slot is reused, as records name objects by slot: with 0, 1 and 2 in use and
    // 1 deleted, the next object gets 1.
    if (theFree != mObjects.end()) return *theFree = inObject, true;
    if (mObjects.size() >= kMaxObjects) {
        // The table owns what it is given, so an object it has no room for must be deleted here or
        // it would leak.
        if (inObject) gdi::DeleteObject(inObject);
        return false;
    }
    mObjects.push_back(inObject ? inObject : gdi::HGDIOBJ(0));
    return true;
}

void MetafileContext::PutObject(uint32_t inIndex, gdi::HGDIOBJ inObject) {
    // Without the limit a damaged index would make the resize below allocate a huge table.
    if (inIndex >= kMaxObjects) {
        if (inObject) gdi::DeleteObject(inObject);
        return;
    }
    if (inIndex >= mObjects.size()) mObjects.resize(size_t(inIndex) + 1);
    if (mObjects[inIndex]) gdi::DeleteObject(mObjects[inIndex]);
    mObjects[inIndex] = inObject;
}

void MetafileContext::SelectObject(uint32_t inIndex) {
    if (inIndex < mObjects.size() && mObjects[inIndex]) gdi::SelectObject(mDC, mObjects[inIndex]);
}

void MetafileContext::DeleteObject(uint32_t inIndex) {
    if (inIndex >= mObjects.size() || !mObjects[inIndex]) return;
    gdi::DeleteObject(mObjects[inIndex]);
    mObjects[inIndex] = gdi::HGDIOBJ();
}

void MetafileContext::SetMapMode(int32_t inMode) {
    // In kWindowToTarget the mode stays anisotropic, as the constructor set it.
    if (mMapping == Mapping::kWindowToTarget || inMode < gdi::MM_TEXT || inMode > gdi::MM_ANISOTROPIC) return;
    mState.mapMode = inMode;
    Apply();
}

void MetafileContext::SetWindowOrg(double inX, double inY) { mState.windowOrgX = inX, mState.windowOrgY = inY, Apply(); }

void MetafileContext::SetWindowExt(double inX, double inY) {
    // PageTransform divides by the window extents, so a zero keeps the old ones.
    if (inX == 0 || inY == 0) return;
    mState.windowExtX = inX, mState.windowExtY = inY;
    Apply();
}

void MetafileContext::SetViewportOrg(double inX, double inY) {
    if (mMapping == Mapping::kWindowToTarget) return;
    mState.viewportOrgX = inX, mState.viewportOrgY = inY;
    Apply();
}

void MetafileContext::SetViewportExt(double inX, double inY) {
    if (mMapping == Mapping::kWindowToTarget || inX == 0 || inY == 0) return;
    mState.viewportExtX = inX, mState.viewportExtY = inY;
    Apply();
}

void MetafileContext::SetWorldTransform(const MetafileMatrix& inMatrix) {
    if (!Finite(inMatrix)) return;
    mState.world = inMatrix;
    Apply();
}

void MetafileContext::ModifyWorldTransform(const MetafileMatrix& inMatrix, uint32_t inMode) {
    switch (inMode) {
        case gdi::MWT_IDENTITY: mState.world = {}; break;
        // Left means that the new matrix acts before the current one, right that it acts after.
        // Both go through SetWorldTransform, so an unusable product leaves the old matrix in
        // place.
        case gdi::MWT_LEFTMULTIPLY: SetWorldTransform(inMatrix.Then(mState.world)); return;
        case gdi::MWT_RIGHTMULTIPLY: SetWorldTransform(mState.world.Then(inMatrix)); return;
        default: return;
    }
    Apply();
}

void MetafileContext::SetReferenceDevice(double inPixelsPerMillimetreX, double inPixelsPerMillimetreY) {
    if (std::isfinite(inPixelsPerMillimetreX) && inPixelsPerMillimetreX > 0) mPixelsPerMillimetreX = inPixelsPerMillimetreX;
    if (std::isfinite(inPixelsPerMillimetreY) && inPixelsPerMillimetreY > 0) mPixelsPerMillimetreY = inPixelsPerMillimetreY;
}

void MetafileContext::Save() {
    // Nothing is pushed unless GDI saved too; otherwise the two stacks would differ in depth and
    // Restore would reach the wrong level.
    if (mSaved.size() >= kMaxObjects || gdi::SaveDC(mDC) == 0) return;
    mSaved.push_back(mState);
}

void MetafileContext::Restore(int32_t inLevel) {
    // Relative levels only: a metafile's absolute level counts from the start of its own playback.
    const int64_t theDepth = int64_t(mSaved.size());
    // With 3 saved states, -1 gives index 2 and a GDI restore of -1, while 1 gives index 0 and a
    // restore of -3. Zero gives -1 and is ignored. The relative form is needed because the DC also
    // holds the level saved by the constructor.
    const int64_t theTarget = inLevel < 0 ? theDepth + inLevel : int64_t(inLevel) - 1;
    if (theTarget < 0 || theTarget >= theDepth) return;
    gdi::RestoreDC(mDC, -int32_t(theDepth - theTarget));
    mState = mSaved[size_t(theTarget)];
    mSaved.resize(size_t(theTarget));
    Apply();
}

MetafileMatrix MetafileContext::PageTransform() const {
    const MappingState& s = mState;
    double theScaleX = 1, theScaleY = 1;
    switch (s.mapMode) {
        case gdi::MM_TEXT: break;
        case gdi::MM_ISOTROPIC:
        case gdi::MM_ANISOTROPIC:
            theScaleX = s.viewportExtX / s.windowExtX;
            theScaleY = s.viewportExtY / s.windowExtY;
            if (s.mapMode == gdi::MM_ISOTROPIC) {
                // Both axes take the smaller scale but keep their directions: 0.2 and -0.5 become
                // 0.2 and -0.2.
                const double theScale = std::min(std::fabs(theScaleX), std::fabs(theScaleY));
                theScaleX = std::copysign(theScale, theScaleX), theScaleY = std::copysign(theScale, theScaleY);
            }
            break;
        default:
            theScaleX = MillimetresPerUnit(s.mapMode) * mPixelsPerMillimetreX;
            // The fixed modes have y pointing up, hence the minus: MM_LOMETRIC at 4 pixels per mm
            // scales by 0.4 and -0.4.
            theScaleY = -MillimetresPerUnit(s.mapMode) * mPixelsPerMillimetreY;
            break;
    }
    // The offsets put the window origin on the viewport origin: with scale 0.4, window origin 100
    // and viewport origin 10 the offset is -30, and 100 maps to 10.
    return {theScaleX, 0, 0, theScaleY, s.viewportOrgX - s.windowOrgX * theScaleX,
            s.viewportOrgY - s.windowOrgY * theScaleY};
}

MetafileMatrix MetafileContext::Full() const { return mState.world.Then(PageTransform()).Then(mPlayback); }

void MetafileContext::Apply() { Apply(Full()); }

void MetafileContext::Apply(const MetafileMatrix& theAll) {
    // An unusable product leaves the DC with its previous transform, although mState already holds
    // the new values.
    if (!Finite(theAll)) return;
    const gdi::XFORM theForm{float(theAll.a), float(theAll.b), float(theAll.c),
                             float(theAll.d), float(theAll.e), float(theAll.f)};
    gdi::SetWorldTransform(mDC, theForm);
}

MetafileContext::UprightText::UprightText(MetafileContext& ioContext, double inX, double inY) : mContext(ioContext) {
    MetafileMatrix m = mContext.Full();
    // Acts on a plain vertical flip, which would draw the letters upside down; rotated, sheared
    // and upright mappings stay as they are.
    if (m.b != 0 || m.c != 0 || m.d >= 0) return;
    // Has to run while m.d is still negative. With d = -2, f = 100 and y = 10 the point lies at
    // 80; f becomes 60 and d becomes 2, which gives 80 again.
    m.f += 2 * m.d * inY;  // the reference point stays where it was
    m.d = -m.d;
    mContext.Apply(m);
    mChanged = true;
}

MetafileContext::UprightText::~UprightText() {
    // mState was not touched, so Apply rebuilds the flipped transform from it.
    if (mChanged) mContext.Apply();
}

bool MetafileContext::StretchDIB(int32_t inX, int32_t inY, int32_t inWidth, int32_t inHeight, int32_t inSrcX,
                                 int32_t inSrcY, int32_t inSrcWidth, int32_t inSrcHeight,
                                 std::span<const uint8_t> inHeader, std::span<const uint8_t> inBits) {
    if (inHeader.size() < sizeof(gdi::BITMAPINFOHEADER)) return false;
    auto theInfo = std::make_unique<gdi::BITMAPINFO>();
    // Copied out because the bytes in the record need not be aligned for the structure.
    std::memcpy(&theInfo->bmiHeader, inHeader.data(), sizeof(gdi::BITMAPINFOHEADER));
    const gdi::BITMAPINFOHEADER& h = theInfo->bmiHeader;
    if (h.biSize < sizeof(gdi::BITMAPINFOHEADER) || h.biSize > inHeader.size() || h.biCompression != 0 ||
        h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN)
        return false;
    // Up to 8 bits per pixel there is a colour table: biClrUsed entries when that is below the
    // full count, otherwise the full count. With 4 bits, 10 stays 10, while 0 or 20 means 16.
    // Deeper bitmaps have none.
    const uint32_t theColors = h.biBitCount <= 8 ? (h.biClrUsed && h.biClrUsed < (1u << h.biBitCount) ? h.biClrUsed : 1u << h.biBitCount) : 0;
    const std::span<const uint8_t> theTable = inHeader.subspan(h.biSize);
    if (theTable.size() < uint64_t(theColors) * 4) return false;
    std::memcpy(theInfo->bmiColors, theTable.data(), size_t(theColors) * 4);
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits and take 16 bytes.
    const uint64_t theStride = ((uint64_t(h.biWidth) * h.biBitCount + 31) / 32) * 4;
    const uint64_t theRows = uint64_t(std::abs(int64_t(h.biHeight)));
    if (theStride * theRows > inBits.size() || theStride * theRows > gdi::kMaxDibBytes) return false;
    void* thePixels = nullptr;
    const gdi::HBITMAP theBitmap = gdi::CreateDIBSection(*theInfo, &thePixels);
    if (!theBitmap || !thePixels) return false;
    std::memcpy(thePixels, inBits.data(), size_t(theStride * theRows));
    const gdi::HDC theSource = gdi::CreateCompatibleDC(mDC);
    bool theDone = false;
    if (theSource) {
        const gdi::HGDIOBJ theOld = gdi::SelectObject(theSource, theBitmap);
        // Records count source rows from the bottom of a bottom-up bitmap.
        const int32_t theTop = h.biHeight > 0 ? int32_t(theRows) - inSrcY - inSrcHeight : inSrcY;
        theDone = gdi::StretchBlt(mDC, inX, inY, inWidth, inHeight, theSource, inSrcX, theTop, inSrcWidth, inSrcHeight,
                                  gdi::SRCCOPY);
        // The bitmap has to leave the source DC before it can be deleted below.
        gdi::SelectObject(theSource, theOld);
        gdi::DeleteDC(theSource);
    }
    gdi::DeleteObject(theBitmap);
    return theDone;
}
