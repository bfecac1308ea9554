// Operations over all of a row's planes, written once for the precisions whose samples are whole bytes,
// 16-bit words or doubles; the rows' members call them. Internal to the interpreter library. Each
// works on first..last of the row it names (the cover it is given, for mapAlpha) and, like the rows,
// does not check plane pointers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <type_traits>

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/PixelScale.h"
#include "pssrc/pixel/RowSpan.h"

namespace rowplanes {

// The largest component value: 255, 0xFFFF or 1.
template <class Sample>
constexpr Sample fullComponent() {
    if constexpr (std::is_floating_point_v<Sample>)
        return 1;
    else
        return std::numeric_limits<Sample>::max();
}

// Each of ioRow's alpha planes over inCover from inSource's plane at the same place in the block (its
// only plane when it has one), through inConvert.
template <class Row, class Source, class Convert>
void mapAlpha(Row& ioRow, const Source& inSource, rowspan::Cover inCover, Convert inConvert) {
    constexpr auto kTo = Row::alphaPlanes();
    constexpr auto kFrom = Source::alphaPlanes();
    for (size_t i = 0; i < kTo.size(); ++i)
        rowspan::map(inSource.*kFrom[kFrom.size() == 1 ? 0 : i], ioRow.*kTo[i], inCover, inConvert);
}

// The definition of inColour; each of count planes over first..last is inConvert of the component.
template <class Row, class Convert>
void fillComponents(Row& ioRow, const ClrComp& inColour, Convert inConvert) {
    ioRow.mDef = inColour.mDef;
    const int theCount = pixelscale::compCount(ioRow.mDef);
    for (int i = 0; i < theCount; ++i)
        rowspan::fill(ioRow.mPlane[i], rowspan::Cover(ioRow.mFirst, ioRow.mLast), inConvert(inColour.mComp[i]));
}

// The definition of inSource; each of count planes over ioRow's first..last is inConvert of
// inSource's value.
template <class Row, class Source, class Convert>
void mapComponents(Row& ioRow, const Source& inSource, Convert inConvert) {
    ioRow.mDef = inSource.mDef;
    const int theCount = pixelscale::compCount(ioRow.mDef);
    for (int i = 0; i < theCount; ++i)
        rowspan::map(inSource.mPlane[i], ioRow.mPlane[i], rowspan::Cover(ioRow.mFirst, ioRow.mLast), inConvert);
}

// outRow's count planes of inRow's definition, over inRow's first..last: the full value less inRow's.
template <class Row>
void invertComponents(const Row& inRow, Row& outRow) {
    using Sample = typename Row::Sample;
    const int theCount = pixelscale::compCount(inRow.mDef);
    for (int i = 0; i < theCount; ++i)
        rowspan::map(inRow.mPlane[i], outRow.mPlane[i], rowspan::Cover(inRow.mFirst, inRow.mLast),
                     [](Sample v) { return static_cast<Sample>(fullComponent<Sample>() - v); });
}

// Reverses columns first..last in every alpha plane and every component plane.
template <class Row>
void reverse(Row& ioRow) {
    const rowspan::Cover theCover(ioRow.mFirst, ioRow.mLast);
    for (auto thePlane : Row::alphaPlanes()) rowspan::reverse(ioRow.*thePlane, theCover);
    const int theCount = pixelscale::compCount(ioRow.mDef);
    for (int i = 0; i < theCount; ++i) rowspan::reverse(ioRow.mPlane[i], theCover);
}

// What cmykToRgb leaves in the k plane.
enum class KPlane { Kept, Cleared };

// DeviceCMYK rows with a fourth plane only: over first..last planes 0..2 become
// full - min(full, value + k); the definition becomes DeviceRGB.
template <class Row>
void cmykToRgb(Row& ioRow, KPlane inK) {
    using Sample = typename Row::Sample;
    using Sum = std::conditional_t<std::is_floating_point_v<Sample>, double, int>;
    constexpr Sum kFull = fullComponent<Sample>();
    if (ioRow.mDef.mSpace != CS_DeviceCMYK || !ioRow.mPlane[3]) return;
    const rowspan::Cover theCover(ioRow.mFirst, ioRow.mLast);
    Sample* const theK = ioRow.mPlane[3];
    for (int i = 0; i < 3; ++i) {
        Sample* const thePlane = ioRow.mPlane[i];
        for (ptrdiff_t x = theCover.mBegin; x < theCover.mEnd; ++x)
            thePlane[x] = static_cast<Sample>(kFull - std::min<Sum>(kFull, Sum{thePlane[x]} + theK[x]));
    }
    if (inK == KPlane::Cleared) rowspan::fill(theK, theCover, Sample{0});
    ioRow.mDef.def(CS_DeviceRGB, 3);
}

// DeviceRGB rows only, when outRow has a fourth plane: over inRow's first..last outRow's planes 0..2
// become the full value less inRow's and plane 3 becomes 0; outRow's definition becomes DeviceCMYK.
// outRow may be inRow.
template <class Row>
void rgbToCmyk(const Row& inRow, Row& outRow) {
    using Sample = typename Row::Sample;
    if (inRow.mDef.mSpace != CS_DeviceRGB || !outRow.mPlane[3]) return;
    const rowspan::Cover theCover(inRow.mFirst, inRow.mLast);
    for (int i = 0; i < 3; ++i)
        rowspan::map(inRow.mPlane[i], outRow.mPlane[i], theCover,
                     [](Sample v) { return static_cast<Sample>(fullComponent<Sample>() - v); });
    rowspan::fill(outRow.mPlane[3], theCover, Sample{0});
    outRow.mDef.def(CS_DeviceCMYK, 4);
}

}  // namespace rowplanes
