// Regions (rectangular here), 3 x 3 matrices and 16.16 numbers.
#include "platform/quicktime/engine/EngineCalls.h"

#include <algorithm>
#include <cmath>

namespace qt::engine {

// A null pointer cannot say why it is null, so the reason goes to qdError, where QDError finds it.
Region NewRegion() {
    try {
        return new RegionRec();
    } catch (const std::bad_alloc&) {
        State().qdError = kMemFull;
        return nullptr;
    }
}

void RectRegion(Region inRegion, const QDRect* inRect) {
    if (inRegion == nullptr || inRect == nullptr) return;
    // An empty or inverted rectangle becomes the all-zero box, so every empty region looks the
    // same.
    inRegion->box = (inRect->right > inRect->left && inRect->bottom > inRect->top) ? *inRect : QDRect{};
}

void DisposeRegion(Region inRegion) { delete inRegion; }

Fixed FloatToFixed(double inValue) { return FixedFromDouble(inValue); }

double FixedToFloat(Fixed inValue) { return double(inValue) / 65536.0; }

// Rounds to the nearest integer, halves upward: 1.5 gives 2 and -1.5 gives -1. The sum is made in
// 64 bits because adding a half to the largest Fixed would overflow 32.
int32_t FixedToInt(Fixed inValue) { return int32_t((int64_t(inValue) + 0x8000) >> 16); }

Fixed IntToFixed(int32_t inValue) {
    // Whole numbers outside the 16 bits of a Fixed are held at its ends instead of wrapping round.
    // The shift below is done unsigned so that negative values keep their bit pattern.
    if (inValue > 32767) return INT32_MAX;
    if (inValue < -32768) return INT32_MIN;
    return Fixed(uint32_t(inValue) << 16);
}

// Takes the first two columns only and leaves the third out, so the callers treat each matrix as
// affine. A point is a row vector: x' = x * a + y * c + tx and y' = x * b + y * d + ty.
AffineValues MatrixValues(const Matrix& inMatrix) {
    return {FixedToFloat(inMatrix.m[0][0]), FixedToFloat(inMatrix.m[0][1]), FixedToFloat(inMatrix.m[1][0]),
            FixedToFloat(inMatrix.m[1][1]), FixedToFloat(inMatrix.m[2][0]), FixedToFloat(inMatrix.m[2][1])};
}

void SetIdentityMatrix(Matrix* outMatrix) {
    if (outMatrix == nullptr) return;
    *outMatrix = Matrix{};
    outMatrix->m[0][0] = kFixedOne;
    outMatrix->m[1][1] = kFixedOne;
    // The last element has a scale of its own, not the 16.16 of the other two on the diagonal.
    outMatrix->m[2][2] = kFract30One;
}

void CopyMatrix(const Matrix* inMatrix, Matrix* outMatrix) {
    if (inMatrix != nullptr && outMatrix != nullptr) *outMatrix = *inMatrix;
}

bool InvertMatrix(const Matrix* inMatrix, Matrix* outInverse) {
    if (inMatrix == nullptr || outInverse == nullptr) return false;
    // The values are copied out before anything is written, so a matrix can be inverted in place.
    const AffineValues v = MatrixValues(*inMatrix);
    const double theDet = v.a * v.d - v.b * v.c;
    // Products of 16.16 values are multiples of 2^-32, about 2.3e-10, so this limit in effect
    // means zero. The output is left as it was.
    if (std::fabs(theDet) < 1e-12) return false;
    const double a = v.d / theDet, b = -v.b / theDet, c = -v.c / theDet, d = v.a / theDet;
    // Undoes the offset after the inverse scale: for x' = 2x + 10, a is 0.5 and tx is -5, so 16
    // goes back to 8 - 5 = 3.
    const double tx = -(v.tx * a + v.ty * c), ty = -(v.tx * b + v.ty * d);
    SetIdentityMatrix(outInverse);
    outInverse->m[0][0] = FloatToFixed(a);
    outInverse->m[0][1] = FloatToFixed(b);
    outInverse->m[1][0] = FloatToFixed(c);
    outInverse->m[1][1] = FloatToFixed(d);
    outInverse->m[2][0] = FloatToFixed(tx);
    outInverse->m[2][1] = FloatToFixed(ty);
    return true;
}

// Answers the upright box around the transformed corners. All four are needed, since a turn or a
// flip can make any of them the extreme: with a = 0, b = 1, c = -1, d = 0, a rectangle 10 wide and
// 4 high at 0, 0 becomes left -4, top 0, right 0, bottom 10.
bool TransformRect(const Matrix* inMatrix, QDRect* ioRect) {
    if (inMatrix == nullptr || ioRect == nullptr) return false;
    const AffineValues v = MatrixValues(*inMatrix);
    const double xs[2] = {double(ioRect->left), double(ioRect->right)};
    const double ys[2] = {double(ioRect->top), double(ioRect->bottom)};
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (double x : xs)
        for (double y : ys) {
            const double theX = x * v.a + y * v.c + v.tx, theY = x * v.b + y * v.d + v.ty;
            x0 = std::min(x0, theX), x1 = std::max(x1, theX);
            y0 = std::min(y0, theY), y1 = std::max(y1, theY);
        }
    // Clamped before the cast, because converting a double outside the range of int16_t is
    // undefined.
    auto theClamp = [](double inValue) { return int16_t(std::clamp(std::round(inValue), -32768.0, 32767.0)); };
    *ioRect = QDRect{theClamp(y0), theClamp(x0), theClamp(y1), theClamp(x1)};
    return true;
}

void RectMatrix(const QDRect* inFrom, const QDRect* inTo, Matrix* outMatrix) {
    if (inFrom == nullptr || inTo == nullptr || outMatrix == nullptr) return;
    SetIdentityMatrix(outMatrix);
    const int32_t theFromWidth = inFrom->right - inFrom->left, theFromHeight = inFrom->bottom - inFrom->top;
    // A source without width cannot give a scale, so it keeps 1 and is only moved.
    const double sx = theFromWidth == 0 ? 1.0 : double(inTo->right - inTo->left) / theFromWidth;
    const double sy = theFromHeight == 0 ? 1.0 : double(inTo->bottom - inTo->top) / theFromHeight;
    outMatrix->m[0][0] = FloatToFixed(sx);
    outMatrix->m[1][1] = FloatToFixed(sy);
    // Chosen so that the left edges meet: 10..110 onto 50..250 gives a scale of 2 and an offset of
    // 50 - 20 = 30, and 110 * 2 + 30 is 250.
    outMatrix->m[2][0] = FloatToFixed(inTo->left - inFrom->left * sx);
    outMatrix->m[2][1] = FloatToFixed(inTo->top - inFrom->top * sy);
}

}  // namespace qt::engine
