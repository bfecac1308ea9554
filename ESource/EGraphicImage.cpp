/*
 * Stores an image's description and turns its rectangle for quarter-turn rotations.
 */
#include "ESource/EGraphicImage.h"

void EGraphicImage::Set(int32_t inDepth, double inResolution, int32_t inColorSpace, int32_t inProfile,
                        const IntRect& inRect, double inTime, int32_t inRotation, bool inAutoRotate) {
    time = inTime;
    resolution = inResolution;
    depth = inDepth;
    colorSpace = inColorSpace;
    profile = inProfile;
    rect = inRect;
    rotation = inRotation;
    if (!inAutoRotate) return;
    int64_t theRotation = inRotation;
    // Adds just enough whole turns: -90 gives 360 * (449 / 360) = 360, hence 270. The 64-bit copy
    // keeps the negation from overflowing.
    if (theRotation < 0) theRotation += 360 * ((-theRotation + 359) / 360);
    if (theRotation == 90 || theRotation == 270) {
        const int64_t theHeight = int64_t(inRect.bottom) - inRect.top;
        // For 0,0,640,480 this gives 0,0,480,640.
        rect = IntRect{int32_t(-int64_t(inRect.top)), inRect.left, int32_t(-int64_t(inRect.top) + theHeight), inRect.right};
    }
}
