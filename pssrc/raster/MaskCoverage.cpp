#include "pssrc/raster/MaskCoverage.h"

#include "pssrc/geom/ImageMap.h"
#include "pssrc/raster/AACoverage.h"
#include "pssrc/raster/BitSpans.h"
#include "pssrc/raster/PageBufferBW.h"
#include "pssrc/raster/RenProc.h"
#include "pssrc/raster/SpanBatch.h"

namespace {

// Lends a device's shared coverage to one mask: centre sampling into the mask's target, given back
// however the paint ends.
class MaskCoverageLoan {
public:
    MaskCoverageLoan(AACoverage& ioCoverage, RenProc* inTarget)
        : mSampling(ioCoverage, AACoverage::Sampling::kSampleCentres), mCoverage(ioCoverage), mNext(ioCoverage.getnext()) {
        ioCoverage.setnext(inTarget);
        ioCoverage.reset();
    }
    ~MaskCoverageLoan() { mCoverage.setnext(mNext); }
    MaskCoverageLoan(const MaskCoverageLoan&) = delete;
    MaskCoverageLoan& operator=(const MaskCoverageLoan&) = delete;

private:
    const AASamplingScope mSampling;
    AACoverage& mCoverage;
    RenProc* mNext;
};

// Whether a one-bit mask paints at a point of mask space, or (with a spread) at one of the eight points
// that far from it across, along or diagonally on the device: the mask's strokes widened at each edge.
class MaskProbe {
public:
    // inToImage: device to mask samples; inSpread in device pixels (0: the point alone).
    MaskProbe(const PageBufferBW& inMask, int inPlane, const QPSMatrix& inToImage, double inSpread)
        : mMask(inMask), mPlane(inPlane), mWidth(inMask.width), mHeight(inMask.height) {
        if (inSpread <= 0) return;
        for (const double oy : {-inSpread, 0.0, inSpread}) {
            for (const double ox : {-inSpread, 0.0, inSpread}) {
                if (ox != 0 || oy != 0) inToImage.dmul(QPSPnt{ox, oy}, &mProbes[mCount++]);
            }
        }
    }
    bool paintsNear(double u, double v) const {
        if (paints(u, v)) return true;
        for (int p = 0; p < mCount; ++p) {
            if (paints(u + mProbes[p].x, v + mProbes[p].y)) return true;
        }
        return false;
    }

private:
    bool paints(double u, double v) const {
        return u >= 0 && u < mWidth && v >= 0 && v < mHeight && bitAt(mMask.row(mPlane, static_cast<int>(v)), static_cast<int>(u));
    }

    const PageBufferBW& mMask;
    int mPlane;
    double mWidth, mHeight;
    QPSPnt mProbes[8];
    int mCount = 0;
};

// The mask's plane and the device-to-mask matrix; false when there is nothing to paint.
bool maskSetup(const PageBufferBW& inMask, const ImageMap& inMap, RenProc* inTarget, const int inBox[4], QPSMatrix& outToImage) {
    if (!inTarget || !inMask.valid() || inMask.maskPlane() < -1 || inMask.width <= 0 || inMask.height <= 0) return false;
    if (inBox[1] < inBox[0] || inBox[3] < inBox[2]) return false;
    return outToImage.invert(QPSMatrix(inMap.imageMatrix, inMap.concatMatrix));
}

}  // namespace

void paintMaskCoverage(const PageBufferBW& inMask, const ImageMap& inMap, AACoverage& ioCoverage, RenProc* inTarget,
                       const int inBox[4], double inSpread) {
    QPSMatrix theToImage;
    if (!maskSetup(inMask, inMap, inTarget, inBox, theToImage)) return;
    const MaskCoverageLoan theLoan(ioCoverage, inTarget);
    // One sub-column to the right moves the sample point by a quarter of the inverse's first column.
    const double du = theToImage.a / 4, dv = theToImage.b / 4;
    const MaskProbe theProbe(inMask, inMask.maskPlane(), theToImage, inSpread / 4);
    const int theFirst = 4 * inBox[0], theLast = 4 * inBox[1] + 3;
    inTarget->setrange(inBox[2], inBox[3]);
    for (int y = inBox[2]; y <= inBox[3]; ++y) {
        for (int s = 0; s < 4; ++s) {
            // The centre of the row's first sub-pixel, in mask samples.
            QPSPnt theStart;
            theToImage.mul(QPSPnt{(theFirst + 0.5) / 4, y + (s + 0.5) / 4}, &theStart);
            int theRun = -1;
            for (int c = theFirst; c <= theLast; ++c) {
                const bool thePaints = theProbe.paintsNear(theStart.x + (c - theFirst) * du, theStart.y + (c - theFirst) * dv);
                if (thePaints && theRun < 0) {
                    theRun = c;
                } else if (!thePaints && theRun >= 0) {
                    ioCoverage.addSpan(theRun, c - 1, s);
                    theRun = -1;
                }
            }
            if (theRun >= 0) ioCoverage.addSpan(theRun, theLast, s);
        }
        ioCoverage.flush(y);
    }
}

void paintMaskSpread(const PageBufferBW& inMask, const ImageMap& inMap, RenProc* inTarget, const int inBox[4], double inSpread) {
    QPSMatrix theToImage;
    if (!maskSetup(inMask, inMap, inTarget, inBox, theToImage)) return;
    const MaskProbe theProbe(inMask, inMask.maskPlane(), theToImage, inSpread);
    inTarget->setrange(inBox[2], inBox[3]);
    SpanBatch theBatch;
    const auto addSpan = [&](int inY, int inX0, int inX1) {
        theBatch.spans[theBatch.count++] = {inY, kSpanBetweenCrossings, double(inX0), double(inX1)};
        if (theBatch.count == SpanBatch::kCapacity) {
            inTarget->renderspans(&theBatch);
            theBatch.count = 0;
        }
    };
    for (int y = inBox[2]; y <= inBox[3]; ++y) {
        // The centre of the row's first pixel, in mask samples.
        QPSPnt theStart;
        theToImage.mul(QPSPnt{inBox[0] + 0.5, y + 0.5}, &theStart);
        int theRun = -1;
        for (int x = inBox[0]; x <= inBox[1]; ++x) {
            const int theStep = x - inBox[0];
            const bool thePaints = theProbe.paintsNear(theStart.x + theStep * theToImage.a, theStart.y + theStep * theToImage.b);
            if (thePaints && theRun < 0) {
                theRun = x;
            } else if (!thePaints && theRun >= 0) {
                addSpan(y, theRun, x - 1);
                theRun = -1;
            }
        }
        if (theRun >= 0) addSpan(y, theRun, inBox[1]);
    }
    if (theBatch.count > 0) inTarget->renderspans(&theBatch);
}
