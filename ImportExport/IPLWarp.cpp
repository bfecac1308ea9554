#include "ImportExport/IPLWarp.h"

#include "Graphics/Bitmap.h"
#include "Graphics/BitmapLock.h"
#include "Graphics/GDIHandle.h"
#include "Utilities/Errors/Assertions.h"
#include "platform/gdi/Gdi.h"
#include "platform/ipl/IPL.h"

#include <cmath>

namespace gdi = platform::gdi;
namespace ipl = platform::ipl;

namespace {

double Snap(double inValue) {
    for (double theTarget : {0.0, 1.0, -1.0})
        if (std::fabs(inValue - theTarget) < 0.00001) return theTarget;
    return inValue;
}

// The view points into the locked pixels, so the caller must keep ioLock alive as long as it uses
// the view. A depth other than 32 is refused.
bool ViewOf(Bitmap& inBitmap, BitmapLock& ioLock, ipl::ImageView& outView) {
    LockedPixels thePixels;
    if (!ioLock.Lock(thePixels) || thePixels.pixelSize != 32) return false;
    outView.pixels = thePixels.base;
    outView.rowBytes = thePixels.rowBytes;
    outView.width = thePixels.width;
    outView.height = thePixels.rows;
    return true;
}

}  // namespace

IPLWarp::IPLWarp() = default;

IPLWarp::~IPLWarp() = default;

void IPLWarp::SetSource(Bitmap* inSource) {
    MV_ASSERT(inSource && !mSrcBM);
    mSrcBM = inSource;
}

void IPLWarp::SetSourceImage(GDIHandle& inImage) {
    MV_ASSERT(!mSrcBM);
    if (mSrcBM) return;
    gdi::BITMAP theRecord;
    const gdi::HBITMAP theBitmap = inImage.GetHBM();
    // Leaving without an error still ends in a failure: mSrcBM stays null and Execute reports
    // kBadArgument.
    if (!theBitmap || gdi::GetObject(theBitmap, theRecord) == 0) return;
    const gdi::HDC theDC = inImage.GetHDC();
    auto theCopy = std::make_unique<Bitmap>();
    if (!theDC || theCopy->SetSize(theRecord.bmWidth, theRecord.bmHeight, 32, nullptr) != 0 ||
        theCopy->CopyFromDC(theDC) != 0) {
        mErr = ipl::kNoMemory;
        return;
    }
    mOwnedSource = std::move(theCopy);
    mSrcBM = mOwnedSource.get();
}

void IPLWarp::SetDestination(Bitmap* inDest) {
    MV_ASSERT(inDest && !mDstBM && !mDstBMCopy);
    mDstBM = inDest;
    if (!mDstBM || mDstBM->Focus() != 0 || mDstBM->mDepth == 32) return;
    mDstBMCopy = std::make_unique<Bitmap>();
    // The copy starts with the destination's present pixels, so that areas the warp does not write
    // survive when the whole copy is put back.
    if (mDstBMCopy->SetSize(mDstBM->mWidth, mDstBM->mHeight, 32, nullptr) != 0 ||
        mDstBMCopy->CopyFromDC(mDstBM->GetHDC()) != 0)
        mErr = ipl::kNoMemory;
}

void IPLWarp::SetMatrix(const AffineMatrix& inMatrix) {
    mCoeffs[0][0] = Snap(inMatrix.a), mCoeffs[0][1] = Snap(inMatrix.c), mCoeffs[0][2] = Snap(inMatrix.tx);
    mCoeffs[1][0] = Snap(inMatrix.b), mCoeffs[1][1] = Snap(inMatrix.d), mCoeffs[1][2] = Snap(inMatrix.ty);
}

void IPLWarp::SetSourceRect(const IntRect& inRect) {
    if (mErr || !mSrcBM) return;
    const int64_t w = RectWidth(inRect), h = RectHeight(inRect);
    if (w > 0 && h > 0 && (w < mSrcBM->mWidth || h < mSrcBM->mHeight)) {
        mRegion = inRect;
        mHasRegion = true;
    }
}

// Drops coefficients whose effect over the entire source is below a tenth of a pixel: at width
// 1000, b = 0.00005 shifts by 0.05 and becomes 0. The first column multiplies x and is weighed by
// the width, the second multiplies y and is weighed by the height. It must run before IsScaleOnly
// is asked, since a tiny leftover shear would force the affine path.
void IPLWarp::CleanMatrix() {
    const double theWidth = mSrcBM ? mSrcBM->mWidth : 0, theHeight = mSrcBM ? mSrcBM->mHeight : 0;
    if (std::fabs(theWidth * mCoeffs[0][0]) < 0.1) mCoeffs[0][0] = 0;  // a
    if (std::fabs(theWidth * mCoeffs[1][0]) < 0.1) mCoeffs[1][0] = 0;  // b
    if (std::fabs(theHeight * mCoeffs[0][1]) < 0.1) mCoeffs[0][1] = 0;  // c
    if (std::fabs(theHeight * mCoeffs[1][1]) < 0.1) mCoeffs[1][1] = 0;  // d
}

// The offsets must be zero too, as Resize is given a size but no position; a pure shift therefore
// goes through WarpAffine.
bool IPLWarp::IsScaleOnly() const {
    return mCoeffs[0][1] == 0 && mCoeffs[0][2] == 0 && mCoeffs[1][0] == 0 && mCoeffs[1][2] == 0;
}

// One strongly shrunk direction is enough if the other does not grow: scales 0.3 and 0.9 qualify,
// 0.3 and 1.2 do not.
bool IPLWarp::UseSupersample() const {
    const double a = mCoeffs[0][0], d = mCoeffs[1][1];
    return IsScaleOnly() && a <= 1 && d <= 1 && (a < 0.4 || d < 0.4);
}

int32_t IPLWarp::GetInterpolation() const {
    if (mInterpolation >= 0) return mInterpolation;
    return UseSupersample() ? int32_t(ipl::Interpolation::kSuper) : int32_t(ipl::Interpolation::kLinear);
}

IntSize IPLWarp::ResizedSize() const {
    const int32_t theWidth = mHasRegion ? int32_t(RectWidth(mRegion)) : (mSrcBM ? mSrcBM->mWidth : 0);
    const int32_t theHeight = mHasRegion ? int32_t(RectHeight(mRegion)) : (mSrcBM ? mSrcBM->mHeight : 0);
    const auto theSide = [](int32_t inSide, double inScale) {
        // Scales the last pixel index, rounds it and adds one. For side 10 at 0.3, index 9 lands
        // on 2.7, and trunc(2.7 + 1.5) gives 4 pixels.
        const double theValue = std::trunc((inSide - 1) * inScale + 1.5);
        return theValue < 1 ? 1 : ClampToInt32(theValue);
    };
    return {theSide(theWidth, mCoeffs[0][0]), theSide(theHeight, mCoeffs[1][1])};
}

int32_t IPLWarp::Run() {
    Bitmap& theTarget = mDstBMCopy ? *mDstBMCopy : *mDstBM;
    BitmapLock theSourceLock(*mSrcBM), theTargetLock(theTarget);
    ipl::ImageView theSource, theDest;
    if (!ViewOf(*mSrcBM, theSourceLock, theSource) || !ViewOf(theTarget, theTargetLock, theDest))
        return ipl::kBadArgument;
    if (mHasRegion) {
        theSource.hasRegion = true;
        theSource.region = {mRegion.left, mRegion.top, int32_t(RectWidth(mRegion)), int32_t(RectHeight(mRegion))};
    }
    int32_t theMode = GetInterpolation();
    if (!IsScaleOnly()) {
        // Reached with supersampling only when the caller set it, as the automatic choice needs a
        // scale-only matrix.
        if (theMode == int32_t(ipl::Interpolation::kSuper)) theMode = int32_t(ipl::Interpolation::kLinear);
        // Modes run from 0 to 3, so adding the smoothing value 16 cannot turn one mode into
        // another.
        return ipl::WarpAffine(theSource, theDest, mCoeffs, theMode + mEdgeSmoothing);
    }
    const IntSize theSize = ResizedSize();
    const int32_t theSourceWidth = mHasRegion ? theSource.region.width : theSource.width;
    const int32_t theSourceHeight = mHasRegion ? theSource.region.height : theSource.height;
    // Supersampling is kept only if both sides lose whole pixels. A 100 x 50 source at scales 0.3
    // and 1 gives 31 x 50, so it falls back to linear.
    if (theMode == int32_t(ipl::Interpolation::kSuper) &&
        !(theSize.width < theSourceWidth && theSize.height < theSourceHeight))
        theMode = int32_t(ipl::Interpolation::kLinear);
    return ipl::Resize(theSource, theDest, theSize.width, theSize.height, ipl::Interpolation(theMode));
}

int32_t IPLWarp::Execute() {
    if (!mErr) {
        if (!mSrcBM || !mDstBM || mSrcBM->Focus() != 0) {
            mErr = ipl::kBadArgument;
        } else {
            CleanMatrix();
            mErr = Run();
            // Copying back only after success leaves a destination of another depth unchanged when
            // the warp fails.
            if (!mErr && mDstBMCopy) mDstBM->CopyFromDC(mDstBMCopy->GetHDC());
        }
    }
    mDstBMCopy.reset();
    // The borrowed pointers are cleared before the owned source goes, so mSrcBM never dangles;
    // mErr stays for GetErrorText.
    mSrcBM = mDstBM = nullptr;
    mOwnedSource.reset();
    return mErr;
}

const char* IPLWarp::GetErrorText() const { return ipl::StatusText(ipl::Status(mErr)); }
