// The placement methods of the parameter block: destination rectangle, fitting, size resolution and the
// drawing transform.
#include <limits>

#include "Utilities/Params/Params.h"

namespace {

// The alignment as a fraction of the free space: 0 at the start, 1 at the end, 0.5 in the middle.
double AlignFraction(int32_t inAlign) {
    if (inAlign == 0) return 0.0;
    if (inAlign == 2) return 1.0;
    return 0.5;
}

FloatPoint Corner(int32_t inX, int32_t inY) {
    return {static_cast<float>(inX), static_cast<float>(inY)};
}

// The rectangle less one pixel at its right and bottom.
IntRect Exclusive(const IntRect& inRect) {
    return {inRect.left, inRect.top, ClampToInt32(int64_t{inRect.right} - 1), ClampToInt32(int64_t{inRect.bottom} - 1)};
}

bool FitsInt32(int64_t inValue) {
    return inValue >= std::numeric_limits<int32_t>::min() && inValue <= std::numeric_limits<int32_t>::max();
}

}  // namespace

IntRect Params::GetDestRect() const {
    IntRect theRect;
    if (mSizeFlags & kRectGiven) {
        theRect = mRect;
    } else {
        theRect = {mPosition.x, mPosition.y, mPosition.x, mPosition.y};
        if (mSizeFlags & kSizeComplete) {
            theRect.right = ClampToInt32(int64_t{mPosition.x} + mSize.width);
            theRect.bottom = ClampToInt32(int64_t{mPosition.y} + mSize.height);
        }
    }
    return {ClampToInt32(int64_t{theRect.left} + mMove.x + mInset.x),
            ClampToInt32(int64_t{theRect.top} + mMove.y + mInset.y),
            ClampToInt32(int64_t{theRect.right} + mMove.x - mInset.x),
            ClampToInt32(int64_t{theRect.bottom} + mMove.y - mInset.y)};
}

IntRect Params::GetSourceRect(const IntRect& inDefault) const {
    return mHasSourceRect ? mSourceRect : inDefault;
}

AffineMatrix Params::GetTransform() const {
    AffineMatrix theMatrix = mTransform;
    theMatrix.Concat(mPostTransform);
    return theMatrix;
}

bool Params::ResolveSize(int32_t inImageWidth, int32_t inImageHeight) {
    const uint16_t theFlags = mSizeFlags;
    if (!(theFlags & kWidthOrHeightGiven) || !(theFlags & (kWidthGiven | kHeightGiven))) return true;
    // The aspect ratio of a picture without width or height is no ratio at all.
    if (inImageWidth <= 0 || inImageHeight <= 0) return false;

    int64_t theWidth = mSize.width;
    int64_t theHeight = mSize.height;
    bool theWidthCapped = false;
    bool theHeightCapped = false;
    if ((theFlags & kWidthIsMaximum) && inImageWidth < theWidth) {
        theWidth = inImageWidth;
        theWidthCapped = true;
    }
    if (!(theFlags & kWidthGiven)) theWidth = inImageWidth;
    if ((theFlags & kHeightIsMaximum) && inImageHeight < theHeight) {
        theHeight = inImageHeight;
        theHeightCapped = true;
    }
    if (!(theFlags & kHeightGiven)) theHeight = inImageHeight;

    if ((theFlags & kWidthGiven) && !(theFlags & kHeightGiven))
        theHeight = theWidthCapped ? inImageHeight : int64_t{inImageHeight} * theWidth / inImageWidth;
    else if (!(theFlags & kWidthGiven) && (theFlags & kHeightGiven))
        theWidth = theHeightCapped ? inImageWidth : int64_t{inImageWidth} * theHeight / inImageHeight;

    if (!FitsInt32(theWidth) || !FitsInt32(theHeight)) return false;
    mSize = {static_cast<int32_t>(theWidth), static_cast<int32_t>(theHeight)};
    mSizeFlags |= kSizeComplete;
    return true;
}

bool Params::GetAlignedRect(const IntRect& inImageRect, const IntRect& inDefaultBox, IntRect& outRect) const {
    const bool theSized = (mSizeFlags & (kSizeComplete | kRectGiven)) != 0;
    IntRect theBox = theSized ? GetDestRect()
                              : OffsetRectBy(inImageRect, int64_t{mPosition.x} - inImageRect.left,
                                             int64_t{mPosition.y} - inImageRect.top);
    if (!mFit) {
        outRect = theBox;
        return true;
    }
    if (!theSized) theBox = inDefaultBox;
    return FitRect(inImageRect, theBox, AlignFraction(static_cast<int32_t>(mHAlign)),
                   AlignFraction(static_cast<int32_t>(mVAlign)), outRect);
}

AffineMatrix Params::BuildTransform(const IntRect& inDest, const IntRect& inImage, Inclusive inInclusive) const {
    AffineMatrix theMatrix;
    if (!IsRectEmpty(inImage)) {
        const IntRect theDest = inInclusive == Inclusive::kYes ? Exclusive(inDest) : inDest;
        const IntRect theImage = inInclusive == Inclusive::kYes ? Exclusive(inImage) : inImage;
        const FloatPoint theFrom[3] = {Corner(theImage.left, theImage.top), Corner(theImage.right, theImage.top),
                                       Corner(theImage.right, theImage.bottom)};
        const FloatPoint theTo[3] = {Corner(theDest.left, theDest.top), Corner(theDest.right, theDest.top),
                                     Corner(theDest.right, theDest.bottom)};
        theMatrix.MapTriangle(theFrom, theTo);
    }
    theMatrix.Concat(GetTransform());

    const IntPoint thePin = mHasPin ? mPin : IntPoint{};
    if (mHasPin) {
        const IntRect theMapped = theMatrix.TransformRect(inImage);
        theMatrix.Translate(static_cast<float>(int64_t{thePin.x} - theMapped.left),
                            static_cast<float>(int64_t{thePin.y} - theMapped.top));
    }
    if (mHasLimitWidth) {
        const int64_t theWidth = RectWidth(theMatrix.TransformRect(inImage));
        if (theWidth > mLimitWidth && theWidth > 0) {
            const float theScale = static_cast<float>(mLimitWidth) / static_cast<float>(theWidth);
            theMatrix.ScaleAbout(theScale, theScale, static_cast<float>(thePin.x), static_cast<float>(thePin.y));
        }
    }
    if (mHasLimitHeight) {
        const int64_t theHeight = RectHeight(theMatrix.TransformRect(inImage));
        if (theHeight > mLimitHeight && theHeight > 0) {
            const float theScale = static_cast<float>(mLimitHeight) / static_cast<float>(theHeight);
            theMatrix.ScaleAbout(theScale, theScale, static_cast<float>(thePin.x), static_cast<float>(thePin.y));
        }
    }
    return theMatrix;
}

AffineMatrix Params::BuildTransformForSize(int32_t inWidth, int32_t inHeight) const {
    IntRect theDest = GetDestRect();
    if (!(mSizeFlags & (kSizeComplete | kRectGiven | kWidthOrHeightGiven))) {
        theDest.right = ClampToInt32(int64_t{theDest.right} + inWidth);
        theDest.bottom = ClampToInt32(int64_t{theDest.bottom} + inHeight);
    }
    return BuildTransform(theDest, {0, 0, inWidth, inHeight}, Inclusive::kNo);
}
