// The batch of spans that crosses from scan conversion to the render procedures: up to 300 spans,
// each a row and an x interval; a render procedure paints row y from trunc(x0) through trunc(x1).
#pragma once

#include <bit>
#include <cstdint>

struct Span {
    int32_t y;
    int32_t kind;  // kSpanBetweenCrossings or kSpanFlatEdge
    double x0;     // x0 <= x1
    double x1;
};

inline constexpr int32_t kSpanBetweenCrossings = 0;
inline constexpr int32_t kSpanFlatEdge = 1;  // the extent of an edge that crosses no sample row

// The column of a span end: truncated toward zero and kept within [inLo, inHi] (render procedures
// cut spans to their rows; NaN gives inHi, so a span holding one ends empty after the cut).
inline int spanColumn(double inX, int inLo, int inHi) {
    if (!(inX >= inLo)) return inX < inLo ? inLo : inHi;
    return inX >= inHi ? inHi : static_cast<int>(inX);
}

// The double next to inX toward zero, as std::nextafter(inX, 0.0) gives it without the library call
// (a span end one step inside a boundary column, on every clipped span): 0 and NaN stay as they are.
inline double stepTowardZero(double inX) {
    if (inX == 0) return 0.0;
    if (inX != inX) return inX;
    return std::bit_cast<double>(std::bit_cast<uint64_t>(inX) - 1);
}

struct SpanBatch {
    static constexpr int kCapacity = 300;
    Span spans[kCapacity];
    int32_t count = 0;
};
