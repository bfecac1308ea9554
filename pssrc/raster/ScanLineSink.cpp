/*
 * Keeps one 8-bit row and lets it stand for every row of a buffer, so that a page can be rendered
 * without storing it. A painter gets the row from getclr8, writes into it, and the getters convert
 * the same contents to 16-bit or floating-point form. The row number is only a label: contents
 * carry over from one row to the next until erase or resetDirty clears them.
 */
#include "pssrc/raster/ScanLineSink.h"

#include <algorithm>
#include <cstring>

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAlD.h"
#include "pssrc/raster/Clr8.h"
#include "pssrc/raster/PlaneAlloc.h"

ScanLineSink::ScanLineSink(const int inSize[2], const ClrDef& inDef)
    : AABuffer(inSize, inDef, 16, 0), mSize{width, height} {
    rowBytes = width;
    try {
        mRow.init(clrdef, width, RowAlloc::Yes);
    } catch (const VMerror&) {
        // Without the row the all-planes bit is not set here, and that bit is what erase and the
        // getters test before using the row.
        return;
    }
    std::memset(mRow.mData, 0, mRow.reqbytes());
    mRow.setcover(0, width - 1, 0);
    flags = kOwnsPlanes | kAllPlanes;
}

ScanLineSink::~ScanLineSink() = default;

void ScanLineSink::getInfo(BufferInfo* outInfo) {
    AABuffer::getInfo(outInfo);
    outInfo->flags = BufferInfo::kShapePlane | BufferInfo::kAlpha1Plane | BufferInfo::kAlpha2Plane;
    // Three planes are counted beside the components, matching the shape and two alpha planes
    // announced above: three components give 6 x width, saturated to 32 bits.
    outInfo->rowBytes = saturate32(int64_t{clrdef.ncomp() + 3} * width);
}

void ScanLineSink::resetDirty(const ClrComp* inColour) {
    erase(inColour, nullptr, nullptr);
    emptyDirty();
}

void ScanLineSink::erase(const ClrComp* inColour, const int*, const int* inCols) {
    if (!(flags & kAllPlanes)) return;
    const int x0 = inCols ? std::max(inCols[0], 0) : 0;
    const int x1 = inCols ? std::min(inCols[1], width - 1) : width - 1;
    // A range wholly outside the row or a reversed one leaves the row as it is, and also keeps n
    // below from wrapping.
    if (x0 >= width || x1 < x0) return;
    Clr8 theColour;
    theColour.init(0);
    if (inColour) theColour.set(*inColour);
    const size_t n = size_t(x1 - x0 + 1);
    std::memset(mRow.mData + x0, theColour.alpha, n);
    for (int p = 0; p < std::min(mRow.mDef.ncomp(), kMaxClrComps); ++p) {
        // Components beyond those an 8-bit colour carries are cleared, so no old values remain in
        // them.
        std::memset(mRow.mPlane[p] + x0, p < Clr8::kComps ? theColour.comp[p] : 0, n);
    }
}

ScanAlClr8* ScanLineSink::getclr8(int inY) {
    if (!inside(inY)) return nullptr;
    // Only the position changes, so a pointer handed out earlier refers to this same row.
    mRow.mY = inY;
    return &mRow;
}

int ScanLineSink::getalpha16(ScanAl16* ioRow) {
    if (!inside(ioRow->mY)) return 0;
    // The last column is held within both this row and the caller's, which may be narrower.
    const int x0 = std::max(ioRow->mFirst, 0), x1 = std::min({ioRow->mLast, width - 1, ioRow->mWidth - 1});
    for (int x = x0; x <= x1; ++x) {
        // Alpha runs to 128 here and to 32768 in 16 bits: 64 becomes 16384, and anything above 128
        // is limited to it first.
        ioRow->mShape[x] = ioRow->mAlpha1[x] = ioRow->mAlpha2[x] = static_cast<uint16_t>(std::min<int>(mRow.mData[x], 128) << 8);
    }
    return 1;
}

int ScanLineSink::getclr16(ScanAlClr16* ioRow) {
    // The row number is not checked, unlike in the other getters, since the one row answers for
    // any y.
    if (!(flags & kAllPlanes)) return 0;
    const int x0 = std::max(ioRow->mFirst, 0), x1 = std::min({ioRow->mLast, width - 1, ioRow->mWidth - 1});
    for (int x = x0; x <= x1; ++x) {
        ioRow->mShape[x] = ioRow->mAlpha1[x] = ioRow->mAlpha2[x] = static_cast<uint16_t>(std::min<int>(mRow.mData[x], 128) << 8);
    }
    const int theComps = std::min(mRow.mDef.ncomp(), ioRow->mDef.ncomp());
    for (int p = 0; p < theComps; ++p) {
        // Multiplying by 257 maps the full range exactly: 0 stays 0 and 255 becomes 65535.
        for (int x = x0; x <= x1; ++x) ioRow->mPlane[p][x] = static_cast<uint16_t>(mRow.mPlane[p][x] * 257);
    }
    return 1;
}

int ScanLineSink::getalphaD(ScanAlD* ioRow) {
    if (!inside(ioRow->mY)) return 0;
    const int x0 = std::max(ioRow->mFirst, 0), x1 = std::min({ioRow->mLast, width - 1, ioRow->mWidth - 1});
    for (int x = x0; x <= x1; ++x) ioRow->mShape[x] = ioRow->mAlpha1[x] = ioRow->mAlpha2[x] = std::min<int>(mRow.mData[x], 128) / 128.0;
    return 1;
}

int ScanLineSink::getclrD(ScanAlClrD* ioRow) {
    // The alpha getter also does the row check, so a refused row is left untouched.
    if (!getalphaD(ioRow)) return 0;
    const int x0 = std::max(ioRow->mFirst, 0), x1 = std::min({ioRow->mLast, width - 1, ioRow->mWidth - 1});
    const int theComps = std::min(mRow.mDef.ncomp(), ioRow->mDef.ncomp());
    for (int p = 0; p < theComps; ++p) {
        for (int x = x0; x <= x1; ++x) ioRow->mPlane[p][x] = mRow.mPlane[p][x] / 255.0;
    }
    return 1;
}
