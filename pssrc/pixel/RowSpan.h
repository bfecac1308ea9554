// Loops over the covered columns first..last of a row plane. Internal to the interpreter library.
#pragma once

#include <algorithm>
#include <cstddef>

namespace rowspan {

// A covered range as pointer offsets; empty when inLast < inFirst.
struct Cover {
    ptrdiff_t mBegin;
    ptrdiff_t mEnd;  // one past the last column
    Cover(int inFirst, int inLast) : mBegin(inFirst), mEnd(std::max<ptrdiff_t>(inFirst, ptrdiff_t{inLast} + 1)) {}
    bool empty() const { return mEnd <= mBegin; }
};

template <class T>
void fill(T* inPlane, Cover inCover, T inValue) {
    std::fill(inPlane + inCover.mBegin, inPlane + inCover.mEnd, inValue);
}

template <class T>
void copy(const T* inFrom, T* inTo, Cover inCover) {
    std::copy(inFrom + inCover.mBegin, inFrom + inCover.mEnd, inTo + inCover.mBegin);
}

// Reverses the columns of the cover in place; a missing plane is skipped.
template <class T>
void reverse(T* inPlane, Cover inCover) {
    if (inPlane) std::reverse(inPlane + inCover.mBegin, inPlane + inCover.mEnd);
}

// Applies inFunction(from, to) column by column.
template <class From, class To, class Function>
void map(const From* inFrom, To* inTo, Cover inCover, Function inFunction) {
    for (ptrdiff_t x = inCover.mBegin; x < inCover.mEnd; ++x) inTo[x] = inFunction(inFrom[x]);
}

}  // namespace rowspan
