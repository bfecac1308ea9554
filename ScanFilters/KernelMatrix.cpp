/*
 * Computes bell-shaped weights in two passes: the first evaluates each cell in double precision
 * and sums them, the second divides by that sum and rounds to 1/65536 units.
 */
#include "ScanFilters/KernelMatrix.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32_t kLargestSize = 4096;

}  // namespace

bool KernelMatrix::Build() {
    if (mSize < 1 || mSize > kLargestSize) return false;
    const size_t theCells = size_t(mSize) * size_t(mSize);
    const double theWidth = 2.0 / mSize;
    std::vector<double> theWeights(theCells);
    double theSum = 0;
    for (int32_t theRow = 0; theRow < mSize; ++theRow) {
        const double y = -1 + theWidth * (theRow + 0.5);
        for (int32_t theColumn = 0; theColumn < mSize; ++theColumn) {
            const double x = -1 + theWidth * (theColumn + 0.5);
            const double theWeight = std::pow(2.0, -2 * (x * x + y * y));
            theWeights[size_t(theRow) * size_t(mSize) + size_t(theColumn)] = theWeight;
            theSum += theWeight;
        }
    }
    mWeights = std::make_unique<int32_t[]>(theCells);
    // Size 2 gives four equal cells of 16384; size 1 computes 65536, which the clamp lowers to
    // 65535.
    for (size_t i = 0; i < theCells; ++i)
        mWeights[i] = std::clamp(static_cast<int32_t>(theWeights[i] / theSum * 65536 + 0.5), 0, 65535);
    return true;
}
