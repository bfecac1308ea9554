// IPLWarp: places one picture on another through an affine matrix with an interpolating resampler
// (platform/ipl), choosing a plain resize when the matrix only scales and supersampling when it
// shrinks a lot. The pixels are used in place; a destination that is not 32 bits deep is warped
// through a 32-bit copy that is copied back.
//
// Calling order: construct; SetInterpolation and SetEdgeSmoothing; SetSource; SetDestination;
// SetMatrix; SetSourceRect; Execute once (a status, 0 = done; GetErrorText tells a failure); destroy.
// Both bitmaps are borrowed and must outlive Execute. One thread.
#pragma once

#include "Utilities/Geometry/AffineMatrix.h"
#include "Utilities/Geometry/IntRect.h"

#include <cstdint>
#include <memory>

class Bitmap;
class GDIHandle;

class IPLWarp {
public:
    // Automatic interpolation: supersampling for a strong shrink, else linear.
    static constexpr int32_t kAutomatic = -1;

    IPLWarp();
    ~IPLWarp();
    IPLWarp(const IPLWarp&) = delete;
    IPLWarp& operator=(const IPLWarp&) = delete;

    void SetSource(Bitmap* inSource);
    // The picture of a script's handle (a bitmap or a memory device context) as the source: a 32-bit
    // copy of it, owned by the warp. Nothing is set when the handle holds no bitmap.
    void SetSourceImage(GDIHandle& inImage);
    void SetDestination(Bitmap* inDest);
    // x' = a x + c y + tx, y' = b x + d y + ty on pixel indices; coefficients within 0.00001 of 0, 1
    // or -1 become exactly that.
    void SetMatrix(const AffineMatrix& inMatrix);
    // A rectangle with a positive size that is smaller than the source becomes the region read.
    void SetSourceRect(const IntRect& inRect);
    // kAutomatic, or a platform::ipl::Interpolation value (0 nearest .. 3 supersampling).
    void SetInterpolation(int32_t inInterpolation) { mInterpolation = inInterpolation; }
    void SetEdgeSmoothing(bool inSmooth) { mEdgeSmoothing = inSmooth ? 16 : 0; }
    int32_t Execute();
    const char* GetErrorText() const;

    // The steps Execute takes, open for tests.
    void CleanMatrix();
    bool IsScaleOnly() const;
    bool UseSupersample() const;
    int32_t GetInterpolation() const;
    // The size a scale-only run resizes to: trunc((side - 1) x scale + 1.5), at least 1.
    IntSize ResizedSize() const;

private:
    int32_t Run();

    int32_t mErr = 0;
    Bitmap* mSrcBM = nullptr;
    std::unique_ptr<Bitmap> mOwnedSource;  // the copy SetSourceImage made
    Bitmap* mDstBM = nullptr;
    std::unique_ptr<Bitmap> mDstBMCopy;
    double mCoeffs[2][3] = {{1, 0, 0}, {0, 1, 0}};  // {a, c, tx}, {b, d, ty}
    IntRect mRegion;
    bool mHasRegion = false;
    int32_t mInterpolation = kAutomatic;
    int32_t mEdgeSmoothing = 16;
};
