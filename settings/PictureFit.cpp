/*
 * Turns a picture's size into twips, shrinks it in up to two steps to fit the frame and centres
 * the result.
 */
#include "settings/PictureFit.h"

TwipsRect FitPicture(int64_t inWidth, int64_t inHeight, int64_t inFrameWidth, int64_t inFrameHeight) {
    int64_t theWidth = inWidth * 567 / 1000;
    int64_t theHeight = inHeight * 567 / 1000;
    if (theWidth > inFrameWidth) {
        theHeight = theHeight * inFrameWidth / theWidth;
        theWidth = inFrameWidth;
    }
    // Tests the height left by the width step, so both limits hold.
    if (theHeight > inFrameHeight) {
        theWidth = theWidth * inFrameHeight / theHeight;
        theHeight = inFrameHeight;
    }
    return {(inFrameWidth - theWidth) / 2, (inFrameHeight - theHeight) / 2, theWidth, theHeight};
}
