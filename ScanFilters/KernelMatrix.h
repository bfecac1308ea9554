// A square smoothing kernel: n x n weights in 1/65536 units (0..65535) that add up to about 65536,
// highest in the centre. The subsampling filter averages each output pixel's source cells with it.
#pragma once

#include <cstdint>
#include <memory>

class KernelMatrix {
public:
    // Records the size; the weights exist after Build.
    explicit KernelMatrix(int32_t inSize) : mSize(inSize) {}

    // The weight of the cell centred at (x, y) of the square -1..1 cut into n x n cells is
    // 2^(-2(x² + y²)), divided by the sum of all weights. False for a size below 1 or above 4096.
    bool Build();

    int32_t Size() const { return mSize; }
    // Row by row; null before Build.
    const int32_t* Weights() const { return mWeights.get(); }
    int32_t Weight(int32_t inRow, int32_t inColumn) const { return mWeights[size_t(inRow) * size_t(mSize) + size_t(inColumn)]; }

private:
    int32_t mSize;
    std::unique_ptr<int32_t[]> mWeights;
};
