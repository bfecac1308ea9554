/*
 * Keeps a recorded size and depth beside the real pixels, which belong to a QuickTime or Windows
 * back end. Focus brings the two into line: it creates, resizes or frees the pixels, reads the
 * channel masks and paints new areas with the background. Sizing, clearing and copying call it
 * first, so a recorded change takes effect at the next of these calls. Attaching swaps in a
 * Windows back end around a foreign handle and takes the recorded values from it.
 */
#include "Graphics/Bitmap.h"

#include "Graphics/BitmapQT.h"
#include "Graphics/BitmapWN.h"
#include "Graphics/OpenGLBinding.h"
#include "Graphics/QuickTimeAvailability.h"
#include "Utilities/Geometry/AffineMatrix.h"
#include "Utilities/Errors/Assertions.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiFill.h"
#include "platform/kernel/Win32Error.h"

namespace gdi = platform::gdi;

namespace {

gdi::RECT ToRECT(const IntRect& inRect) { return {inRect.left, inRect.top, inRect.right, inRect.bottom}; }

// A side derived from the other one and the source's aspect ratio, rounded half up, at least 1.
int32_t ScaledSide(int32_t inSide, int32_t inOther, int32_t inRecordedOther) {
    if (inOther == 0) return inRecordedOther;
    return ClampToInt32(double(inSide) * inRecordedOther / inOther + 0.5);
}

}  // namespace

// --- Lifetime ----------------------------------------------------------------------------------------

Bitmap::Bitmap(AllowQuickTime inAllowQT) {
    // Opaque white, with 16 bits per channel; painting uses the high byte, so 0xFFFF becomes 255.
    mBackground.red = mBackground.green = mBackground.blue = mBackground.alpha = 0xFFFF;
    mBackground.pattern = 0;
    AcquireQuickTime(&mQTError, &mQTAvailable);
    mUseQT = mQTAvailable != 0 && inAllowQT == AllowQuickTime::Yes;
    // One back end is created in either case, since the other methods use mGNBM without a null
    // test.
    if (mUseQT) mGNBM = std::make_unique<BitmapQT>();
    else mGNBM = std::make_unique<BitmapWN>();
}

Bitmap::~Bitmap() {
    Free();
    mStrip.reset();
    // The back end may be the QuickTime one, so it goes before the reference is released.
    mGNBM.reset();
    ReleaseQuickTime();
}

int32_t Bitmap::Free() {
    int32_t theResult = mGNBM->Free();
    mStrip.reset();
    // With both sides at 0, a later Focus creates nothing until a size is recorded again.
    mWidth = mHeight = 0;
    mDepth = 32;
    mChannelOrder = ChannelOrder::Native;
    ForgetMasks();
    return theResult;
}

void* Bitmap::GetGLContext() {
    if (!HasPixels() || LoadOpenGL() == 0) return nullptr;
    // The caller's last error is saved and put back, so fetching the context does not change it.
    const int32_t theError = GetLastError();
    void* theContext = ThreadGLContext();
    SetLastError(theError);
    return theContext;
}

// Asks the back end rather than the recorded size, which can be set before any pixels exist.
bool Bitmap::HasPixels() const { return bool(mGNBM->GetHDC()); }

// --- Size ----------------------------------------------------------------------------------------------

IntSize Bitmap::ComputeSize(int32_t inWidth, int32_t inHeight, const AffineMatrix* inMatrix) const {
    if (inMatrix != nullptr) {
        // A transformed source counts with its bounding box, so a 100 x 50 picture turned by 90
        // degrees asks for 50 x 100.
        IntRect theBounds = inMatrix->TransformRect(0, 0, inWidth, inHeight);
        inWidth = ClampToInt32(RectWidth(theBounds));
        inHeight = ClampToInt32(RectHeight(theBounds));
    }
    IntSize theSize{inWidth, inHeight};
    // Recorded sides win over the source. With only a height of 150 recorded, a 400 x 300 source
    // gives a width of 400 * 150 / 300 = 200; with neither side recorded, the source size is used.
    if (mWidth > 0 && mHeight > 0) {
        theSize = {mWidth, mHeight};
    } else if (mHeight > 0) {
        theSize = {ScaledSide(inWidth, inHeight, mHeight), mHeight};
    } else if (mWidth > 0) {
        theSize = {mWidth, ScaledSide(inHeight, inWidth, mWidth)};
    }
    // A very thin source can scale to 0, and Focus creates pixels only when both sides are at
    // least 1.
    theSize.width = std::max(theSize.width, 1);
    theSize.height = std::max(theSize.height, 1);
    return theSize;
}

int32_t Bitmap::SetSize(int32_t inWidth, int32_t inHeight, int32_t inDepth, const AffineMatrix* inMatrix) {
    // Applies what is already recorded. If that yields pixels, the requested size and depth are
    // ignored and the call succeeds.
    int32_t theError = Focus();
    MV_ASSERT((inWidth > 0) && (inHeight > 0));
    if (theError != 0) return theError;
    if (HasPixels()) return 0;
    IntSize theSize = ComputeSize(inWidth, inHeight, inMatrix);
    mWidth = theSize.width;
    mHeight = theSize.height;
    // A negative depth keeps the recorded one.
    if (inDepth >= 0) mDepth = inDepth;
    if ((theError = Focus()) != 0) return theError;
    return HasPixels() ? 0 : -50;
}

// Returns 0 without pixels while a side is still missing, so callers that need pixels must test
// HasPixels as well.
int32_t Bitmap::Focus() {
    int32_t theError = 0;
    if (!HasPixels()) {
        if (mWidth >= 1 && mHeight >= 1) {
            theError = mGNBM->Create(mDepth, mWidth, mHeight);
            if (theError == 0) {
                ReadMasks();
                // An old size of 0 x 0 makes the whole bitmap count as new.
                PaintNewAreas(0, 0);
            }
        }
    } else {
        int32_t theDepth, theWidth, theHeight;
        mGNBM->GetInfo(theDepth, theWidth, theHeight);
        if (theDepth != mDepth || theWidth != mWidth || theHeight != mHeight) {
            if (mWidth != 0 && mHeight != 0) {
                theError = mGNBM->Resize(mDepth, mWidth, mHeight);
                // What the pixels are now (the old ones when the change was refused).
                mGNBM->GetInfo(mDepth, mWidth, mHeight);
                if (theError == 0) {
                    // ReadMasks skips masks it already has, so they must be forgotten for the new
                    // depth's masks to be read.
                    if (mDepth != theDepth) ForgetMasks();
                    ReadMasks();
                    PaintNewAreas(theWidth, theHeight);
                }
            } else {
                // A side set to 0 drops the pixels but keeps the other recorded side, from which
                // ComputeSize can later derive the missing one.
                mGNBM->Free();
                ForgetMasks();
            }
        }
    }
    // Also serves an attached bitmap, whose masks were forgotten when it was attached and which
    // needs no create or resize here.
    ReadMasks();
    return theError;
}

void Bitmap::ForgetMasks() {
    for (int c = 0; c < 4; ++c) mMasks[c] = 0, mShifts[c] = -1;
}

void Bitmap::ReadMasks() {
    // A red mask of 0 marks the masks as unread.
    if (mMasks[kRed] == 0 && HasPixels()) mGNBM->GetMasks(mShifts, mMasks);
}

void Bitmap::PaintNewAreas(int32_t inOldWidth, int32_t inOldHeight) {
    int32_t theDepth, theWidth, theHeight;
    mGNBM->GetInfo(theDepth, theWidth, theHeight);
    if (inOldWidth >= theWidth && inOldHeight >= theHeight) return;
    gdi::COLORREF theColor = gdi::RGB(uint8_t(mBackground.red >> 8), uint8_t(mBackground.green >> 8),
                                      uint8_t(mBackground.blue >> 8));
    HDC theDC = mGNBM->GetHDC();
    // Growing from 100 x 50 to 120 x 80 fills 100,0,120,80 here and 0,50,100,80 next, so the
    // strips do not overlap and the old pixels keep their colour.
    if (inOldWidth < theWidth) gdi::FillSolidRect(theDC, {inOldWidth, 0, theWidth, theHeight}, theColor);
    if (inOldHeight < theHeight) gdi::FillSolidRect(theDC, {0, inOldHeight, inOldWidth, theHeight}, theColor);
    // A COLORREF carries no alpha, so alpha is written separately, after the colour fills.
    FillAlpha(mOpaqueNewAreas ? 255 : 0);
}

int32_t Bitmap::Clear() {
    int32_t theError = Focus();
    // After a refused resize the old pixels are still there and are painted, while the error is
    // answered.
    if (HasPixels()) PaintNewAreas(0, 0);
    return theError;
}

// Reports the real pixels, which can differ from the recorded size until the next Focus.
IntRect Bitmap::GetBounds() {
    int32_t theDepth, theWidth, theHeight;
    mGNBM->GetInfo(theDepth, theWidth, theHeight);
    return {0, 0, theWidth, theHeight};
}

uint64_t Bitmap::GetByteSize() {
    int32_t theDepth, theWidth, theHeight;
    mGNBM->GetInfo(theDepth, theWidth, theHeight);
    // Widened before multiplying so that large bitmaps do not overflow. At 32 bits per pixel, 100
    // x 50 gives 160000 / 8 = 20000 bytes; row padding is not counted.
    return uint64_t(BitsPerPixel(theDepth)) * uint64_t(theWidth) * uint64_t(theHeight) / 8;
}

// --- Platform access -------------------------------------------------------------------------------------

Bitmap::HDC Bitmap::GetHDC() const { return mGNBM->GetHDC(); }

Bitmap::HBITMAP Bitmap::GetHBITMAP() const { return mGNBM->GetHBITMAP(); }

qt::GWorld Bitmap::GetGWorld() { return mGNBM->GetGWorld(); }

void Bitmap::SetQTFlags(int32_t inFlags) { mGNBM->SetQTFlags(inFlags); }

bool Bitmap::Lock(LockedPixels& outPixels) { return mGNBM->Lock(outPixels); }

void Bitmap::Unlock() { mGNBM->Unlock(); }

void Bitmap::SetColorTable(const RGBQUAD* inEntries, int32_t inCount) { mGNBM->SetColorTable(inEntries, inCount); }

int32_t Bitmap::GetColorTable(RGBQUAD outEntries[256]) {
    HDC theDC = GetHDC();
    // Answers the number of entries copied, or 0 when there is no device context.
    return theDC ? int32_t(gdi::GetDIBColorTable(theDC, 0, 256, outEntries)) : 0;
}

// Hands out pointers to the members, valid while this object lives; Focus must have run for the
// values to match the pixels.
int Bitmap::GetMasks(const uint32_t*& outMasks, const int32_t*& outShifts) const {
    outMasks = mMasks;
    outShifts = mShifts;
    return 1;
}

DrawingSettings& Bitmap::Settings() { return mGNBM->mSettings; }

// --- Copies ----------------------------------------------------------------------------------------------

int32_t Bitmap::CopyFromDC(HDC inSource) {
    if (int32_t theError = Focus()) return theError;
    gdi::RECT theAll{0, 0, mWidth, mHeight};
    // The same rectangle serves as source and destination, so pixels are copied unscaled from the
    // source's origin.
    return mGNBM->BlitFrom(inSource, theAll, theAll);
}

int32_t Bitmap::CopyFromDCRect(HDC inSource, const IntRect& inSourceRect, const IntRect& inDestRect) {
    if (int32_t theError = Focus()) return theError;
    return mGNBM->BlitFrom(inSource, ToRECT(inSourceRect), ToRECT(inDestRect));
}

int32_t Bitmap::CopyFromDCTransformed(HDC inSource, const IntRect& inRect, const XFORM* inTransform) {
    if (int32_t theError = Focus()) return theError;
    return mGNBM->BlitFromTransformed(inSource, ToRECT(inRect), inTransform ? *inTransform : XFORM());
}

void Bitmap::AttachDC(HDC inDC) {
    // Tested before Free, so a handle of another type leaves the canvas as it was.
    if (gdi::GetObjectType(inDC) != gdi::OBJ_MEMDC) return;
    Free();
    auto theBM = std::make_unique<BitmapWN>();
    theBM->AttachDC(inDC);
    mGNBM = std::move(theBM);
    mUseQT = false;
    // Taking over the real values keeps the next Focus from seeing a difference and resizing the
    // attached bitmap.
    mGNBM->GetInfo(mDepth, mWidth, mHeight);
}

void Bitmap::AttachHBITMAP(HBITMAP inBitmap) {
    if (gdi::GetObjectType(inBitmap) != gdi::OBJ_BITMAP) return;
    Free();
    auto theBM = std::make_unique<BitmapWN>();
    theBM->AttachHBITMAP(inBitmap);
    mGNBM = std::move(theBM);
    // The new back end is the Windows one, whatever the constructor chose.
    mUseQT = false;
    mGNBM->GetInfo(mDepth, mWidth, mHeight);
}

// The handle is the back end's own bitmap, not a copy, so the caller must not delete it.
Bitmap::HBITMAP Bitmap::GetVanillaHBITMAP() { return HasPixels() ? GetHBITMAP() : HBITMAP(); }

void Bitmap::ReleaseVanillaHBITMAP(HBITMAP) {}  // a DIB back end hands out its own bitmap
