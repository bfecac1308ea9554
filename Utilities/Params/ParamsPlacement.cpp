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

// Floats hold whole numbers exactly only up to 16777216 either way; larger coordinates are rounded
// here.
FloatPoint Corner(int32_t inX, int32_t inY) {
    return {static_cast<float>(inX), static_cast<float>(inY)};
}

// The rectangle less one pixel at its right and bottom.
IntRect Exclusive(const IntRect& inRect) {
    // The subtraction runs in 64 bits and is then clamped, so an edge at the lowest 32-bit value
    // stays there instead of wrapping round.
    return {inRect.left, inRect.top, ClampToInt32(int64_t{inRect.right} - 1), ClampToInt32(int64_t{inRect.bottom} - 1)};
}

bool FitsInt32(int64_t inValue) {
    return inValue >= std::numeric_limits<int32_t>::min() && inValue <= std::numeric_limits<int32_t>::max();
}

}  // namespace

// A given rectangle wins over position and size. With position 10,20, size 100 by 50, move 5,0 and
// inset 2,2 the result is 17,22,113,68: the move shifts both edges of an axis, the inset pulls
// them towards each other.
IntRect Params::GetDestRect() const {
    IntRect theRect;
    if (mSizeFlags & kRectGiven) {
        theRect = mRect;
    } else {
        // Right and bottom start equal to left and top. BuildTransformForSize counts on this when
        // it adds a picture's size to the result.
        theRect = {mPosition.x, mPosition.y, mPosition.x, mPosition.y};
        if (mSizeFlags & kSizeComplete) {
            theRect.right = ClampToInt32(int64_t{mPosition.x} + mSize.width);
            theRect.bottom = ClampToInt32(int64_t{mPosition.y} + mSize.height);
        }
    }
    // The leading 64-bit operand makes each whole sum 64 bits wide, so it is clamped once at the
    // end and not at a step in between.
    return {ClampToInt32(int64_t{theRect.left} + mMove.x + mInset.x),
            ClampToInt32(int64_t{theRect.top} + mMove.y + mInset.y),
            ClampToInt32(int64_t{theRect.right} + mMove.x - mInset.x),
            ClampToInt32(int64_t{theRect.bottom} + mMove.y - mInset.y)};
}

IntRect Params::GetSourceRect(const IntRect& inDefault) const {
    return mHasSourceRect ? mSourceRect : inDefault;
}

// Works on a copy, so mTransform keeps the caller's value however often this is called. The order
// of the two matters, as matrix products do not commute.
AffineMatrix Params::GetTransform() const {
    AffineMatrix theMatrix = mTransform;
    theMatrix.Concat(mPostTransform);
    return theMatrix;
}

SizeRequest Params::RequestSize(int32_t inImageWidth, int32_t inImageHeight, const SizeRules& inRules) const {
    using Side = SizeRequest::Side;
    const uint16_t theFlags = mSizeFlags;
    SizeRequest theRequest;
    // Both values are filled in even when nothing is asked; they mean something only for a side
    // marked kSet.
    theRequest.widthAsked = mSize.width;
    theRequest.heightAsked = mSize.height;
    if (inRules.takeCompleteSize && (theFlags & kSizeComplete)) {
        theRequest.asked = true;
        theRequest.width = theRequest.height = Side::kSet;
        return theRequest;
    }
    const bool theWidthGiven = (theFlags & kWidthGiven) != 0, theHeightGiven = (theFlags & kHeightGiven) != 0;
    if (!(theFlags & kWidthOrHeightGiven) || !(theWidthGiven || theHeightGiven)) return theRequest;
    theRequest.asked = true;
    // A given side is set unless its bound leaves the picture's own side as it is.
    const auto theSide = [&](int32_t inAsked, int32_t inImage, uint16_t inMaximum, uint16_t inMinimum) {
        // With a maximum of 800, a picture 600 or 800 wide keeps its width and one 1000 wide is
        // set to 800.
        if ((theFlags & inMaximum) && inImage <= inAsked) return Side::kKept;
        if (inRules.keepLargerPicture && (theFlags & inMinimum) && inImage >= inAsked) return Side::kKept;
        return Side::kSet;
    };
    // With both sides given each is read on its own; with one, the other follows it.
    if (theWidthGiven && theHeightGiven) {
        // Reading each side on its own can change the aspect ratio: a 1000 by 300 picture with a
        // maximum of 500 on both sides becomes 500 by 300.
        theRequest.width = theSide(mSize.width, inImageWidth, kWidthIsMaximum, kWidthIsMinimum);
        theRequest.height = theSide(mSize.height, inImageHeight, kHeightIsMaximum, kHeightIsMinimum);
    } else if (theWidthGiven) {
        theRequest.width = theSide(mSize.width, inImageWidth, kWidthIsMaximum, kWidthIsMinimum);
        theRequest.height = Side::kFollows;
    } else {
        theRequest.height = theSide(mSize.height, inImageHeight, kHeightIsMaximum, kHeightIsMinimum);
        theRequest.width = Side::kFollows;
    }
    return theRequest;
}

// Uses the default rules, so a minimum sets the side just as an exact value does, even for a
// larger picture.
bool Params::ResolveSize(int32_t inImageWidth, int32_t inImageHeight) {
    using Side = SizeRequest::Side;
    const SizeRequest theRequest = RequestSize(inImageWidth, inImageHeight);
    if (!theRequest.asked) return true;
    // The aspect ratio of a picture without width or height is no ratio at all.
    if (inImageWidth <= 0 || inImageHeight <= 0) return false;

    // A kept side is the picture's own, so the side following it is the picture's own too.
    int64_t theWidth = theRequest.width == Side::kSet ? theRequest.widthAsked : inImageWidth;
    int64_t theHeight = theRequest.height == Side::kSet ? theRequest.heightAsked : inImageHeight;
    // RequestSize lets at most one side follow, so these two lines never feed each other. The
    // 64-bit product of two 32-bit values cannot overflow, and the division drops the fraction: a
    // 300 by 200 picture set to width 100 gets height 66.
    if (theRequest.height == Side::kFollows) theHeight = int64_t{inImageHeight} * theWidth / inImageWidth;
    if (theRequest.width == Side::kFollows) theWidth = int64_t{inImageWidth} * theHeight / inImageHeight;

    // Out-of-range results are refused, not clamped, and before mSize is touched. A picture 1 wide
    // and 1000 high set to width 3000000 would need a height of 3000000000.
    if (!FitsInt32(theWidth) || !FitsInt32(theHeight)) return false;
    mSize = {static_cast<int32_t>(theWidth), static_cast<int32_t>(theHeight)};
    // From here on GetDestRect and GetAlignedRect use mSize for the box.
    mSizeFlags |= kSizeComplete;
    return true;
}

bool Params::GetAlignedRect(const IntRect& inImageRect, const IntRect& inDefaultBox, IntRect& outRect) const {
    const bool theSized = (mSizeFlags & (kSizeComplete | kRectGiven)) != 0;
    // Without a size or rectangle the box is the picture's own rectangle, shifted so that its top
    // left lands on mPosition. Move and inset act only through GetDestRect.
    IntRect theBox = theSized ? GetDestRect()
                              : OffsetRectBy(inImageRect, int64_t{mPosition.x} - inImageRect.left,
                                             int64_t{mPosition.y} - inImageRect.top);
    if (!mFit) {
        outRect = theBox;
        return true;
    }
    // A fit needs a box other than the picture's own, so the caller's default replaces it, and
    // mPosition then plays no part.
    if (!theSized) theBox = inDefaultBox;
    return FitRect(inImageRect, theBox, AlignFraction(static_cast<int32_t>(mHAlign)),
                   AlignFraction(static_cast<int32_t>(mVAlign)), outRect);
}

AffineMatrix Params::BuildTransform(const IntRect& inDest, const IntRect& inImage, Inclusive inInclusive) const {
    AffineMatrix theMatrix;
    // An empty picture has no three corners that span a plane, so no mapping can be made; the
    // transform keys still apply.
    if (!IsRectEmpty(inImage)) {
        const IntRect theDest = inInclusive == Inclusive::kYes ? Exclusive(inDest) : inDest;
        const IntRect theImage = inInclusive == Inclusive::kYes ? Exclusive(inImage) : inImage;
        // Three corner pairs fix an affine map, provided both lists name the corners in the same
        // order. A picture 0,0,100,50 drawn to 10,10,210,110 is doubled and shifted by 10.
        const FloatPoint theFrom[3] = {Corner(theImage.left, theImage.top), Corner(theImage.right, theImage.top),
                                       Corner(theImage.right, theImage.bottom)};
        const FloatPoint theTo[3] = {Corner(theDest.left, theDest.top), Corner(theDest.right, theDest.top),
                                     Corner(theDest.right, theDest.bottom)};
        theMatrix.MapTriangle(theFrom, theTo);
    }
    theMatrix.Concat(GetTransform());

    // Without a pin the limits below scale about the zero point.
    const IntPoint thePin = mHasPin ? mPin : IntPoint{};
    if (mHasPin) {
        // Moves the top left of the mapped bounds onto the pin: bounds starting at 30 with a pin
        // at 100 shift by 70. This must come before the limits, which scale about the pin and so
        // leave that corner in place.
        const IntRect theMapped = theMatrix.TransformRect(inImage);
        theMatrix.Translate(static_cast<float>(int64_t{thePin.x} - theMapped.left),
                            static_cast<float>(int64_t{thePin.y} - theMapped.top));
    }
    if (mHasLimitWidth) {
        const int64_t theWidth = RectWidth(theMatrix.TransformRect(inImage));
        // Limits only shrink, and by the same factor on both axes, so the proportions stay.
        if (theWidth > mLimitWidth && theWidth > 0) {
            const float theScale = static_cast<float>(mLimitWidth) / static_cast<float>(theWidth);
            theMatrix.ScaleAbout(theScale, theScale, static_cast<float>(thePin.x), static_cast<float>(thePin.y));
        }
    }
    if (mHasLimitHeight) {
        // Measured afresh after the width limit, so the two do not shrink twice for the same
        // excess. Bounds of 800 by 600 with limits 400 and 200 become 400 by 300, then about 267
        // by 200.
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
    // With no size of any kind, the picture's own size is added: a 100 by 50 picture at position
    // 10,10 goes to 10,10,110,60, unscaled when there is no inset.
    if (!(mSizeFlags & (kSizeComplete | kRectGiven | kWidthOrHeightGiven))) {
        theDest.right = ClampToInt32(int64_t{theDest.right} + inWidth);
        theDest.bottom = ClampToInt32(int64_t{theDest.bottom} + inHeight);
    }
    return BuildTransform(theDest, {0, 0, inWidth, inHeight}, Inclusive::kNo);
}
