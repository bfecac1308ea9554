#include "pssrc/raster/MaskCoverage.h"

#include "pssrc/geom/ImageMap.h"
#include "pssrc/raster/AACoverage.h"
#include "pssrc/raster/BitSpans.h"
#include "pssrc/raster/PageBufferBW.h"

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

}  // namespace

void paintMaskCoverage(const PageBufferBW& inMask, const ImageMap& inMap, AACoverage& ioCoverage, RenProc* inTarget,
                       const int inBox[4], double inSpread) {
    const int thePlane = inMask.maskPlane();
    if (!inTarget || !inMask.valid() || thePlane < -1 || inMask.width <= 0 || inMask.height <= 0) return;
    if (inBox[1] < inBox[0] || inBox[3] < inBox[2]) return;
    QPSMatrix theToImage;
    if (!theToImage.invert(QPSMatrix(inMap.imageMatrix, inMap.concatMatrix))) return;
    const MaskCoverageLoan theLoan(ioCoverage, inTarget);
    // One sub-column to the right moves the sample point by a quarter of the inverse's first column.
    const double du = theToImage.a / 4, dv = theToImage.b / 4;
    // The points a centre also looks at, inSpread sub-pixels around it, as steps in mask samples.
    QPSPnt theProbes[8];
    int theProbeCount = 0;
    if (inSpread > 0) {
        for (const double oy : {-inSpread, 0.0, inSpread}) {
            for (const double ox : {-inSpread, 0.0, inSpread}) {
                if (ox != 0 || oy != 0) theToImage.dmul(QPSPnt{ox / 4, oy / 4}, &theProbes[theProbeCount++]);
            }
        }
    }
    const double theWidth = inMask.width, theHeight = inMask.height;
    const auto paints = [&](double u, double v) {
        return u >= 0 && u < theWidth && v >= 0 && v < theHeight &&
               bitAt(inMask.row(thePlane, static_cast<int>(v)), static_cast<int>(u));
    };
    const int theFirst = 4 * inBox[0], theLast = 4 * inBox[1] + 3;
    inTarget->setrange(inBox[2], inBox[3]);
    for (int y = inBox[2]; y <= inBox[3]; ++y) {
        for (int s = 0; s < 4; ++s) {
            // The centre of the row's first sub-pixel, in mask samples.
            QPSPnt theStart;
            theToImage.mul(QPSPnt{(theFirst + 0.5) / 4, y + (s + 0.5) / 4}, &theStart);
            int theRun = -1;
            for (int c = theFirst; c <= theLast; ++c) {
                const double u = theStart.x + (c - theFirst) * du, v = theStart.y + (c - theFirst) * dv;
                bool thePaints = paints(u, v);
                for (int p = 0; p < theProbeCount && !thePaints; ++p) thePaints = paints(u + theProbes[p].x, v + theProbes[p].y);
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
