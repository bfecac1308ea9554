/*
 * Stores pixels as packed bits in one plane per component plus an optional alpha plane, and hands
 * them back as bit rows, 8-bit rows or masked colour rows. The constructors obtain the planes
 * through allocate, and the drawing and reading methods do nothing or answer 0 or null until
 * valid() holds. markSpan is where bits are set and the dirty rectangle grows; resetDirty uses
 * that rectangle to clear just the touched rows. The image painters share paintImage, which
 * differs between them by row type and scale.
 */
#include "pssrc/raster/PageBufferBW.h"

#include <algorithm>
#include <cstring>

#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/raster/BitSpans.h"
#include "pssrc/raster/BufferImage.h"
#include "pssrc/raster/PlaneAlloc.h"

namespace {

}  // namespace

PageBufferBW::PageBufferBW(const int inSize[2], const ClrDef& inDef, bool inWithAlpha) : AABuffer(inSize, inDef, 1, 0) {
    allocate(inWithAlpha);
}

PageBufferBW::PageBufferBW(const PageBufferBW& inOther) : AABuffer(inOther) {
    // The base copy brings the other buffer's flags along; they are cleared so that a failed
    // allocation here cannot leave kAllPlanes claiming planes this buffer never got.
    flags = 0;
    allocate(inOther.mAlpha != nullptr);
}

void PageBufferBW::allocate(bool inWithAlpha) {
    // Widened to 64 bits so that adding 7 cannot overflow for a width near the int limit. A width
    // of 17 gives 24 / 8 = 3 bytes, the last 7 bits being padding.
    mBytesPerRow = static_cast<int>((int64_t{width} + 7) / 8);
    rowBytes = mBytesPerRow;
    mPlaneBytes = size_t(mBytesPerRow) * size_t(height);
    mView.init(clrdef, width, RowAlloc::No);
    if (clrdef.ncomp() > kMaxPlanes) return;
    mComps = clrdef.ncomp();
    // Set before the planes are requested: after a partial failure the buffer still owns what it
    // got, while the absent kAllPlanes keeps valid() false.
    flags = kOwnsPlanes;
    if (!allocPlanes(mPlanes, mComps, mPlaneBytes)) return;
    if (inWithAlpha && !allocPlanes(&mAlpha, 1, mPlaneBytes)) return;
    flags |= kAllPlanes;
}

PageBufferBW::~PageBufferBW() {
    // The view merely borrows the alpha plane, so its pointer is dropped before the planes are
    // freed.
    mView.mData = nullptr;
    freePlanes(mPlanes, kMaxPlanes);
    freePlanes(&mAlpha, 1);
}

void PageBufferBW::resetDirty(const ClrComp*) {
    if (!dirtyEmpty() && valid()) {
        // Passing no column range is enough, since erase clears whole rows; bits left and right of
        // the dirty columns go too.
        const int theRows[2] = {dirtyY0, dirtyY1};
        erase(nullptr, theRows, nullptr);
    }
    emptyDirty();
}

// Every call repoints the same mView, so a row obtained earlier changes with the next call.
// Nothing is copied: writing through the view writes the buffer, without widening the dirty
// rectangle.
ScanAlClrBW* PageBufferBW::getbw(int inY) {
    if (inY < 0 || inY >= height || !valid()) return nullptr;
    mView.mY = inY;
    mView.mFirst = dirtyX0;
    mView.mLast = dirtyX1;
    mView.mData = mAlpha ? row(-1, inY) : nullptr;
    for (int p = 0; p < mComps; ++p) mView.mPlane[p] = row(p, inY);
    return &mView;
}

int PageBufferBW::getclr8(ScanAlClr8* ioRow) {
    if (ioRow->mY < 0 || ioRow->mY >= height || !valid()) return 0;
    const int x0 = std::max(ioRow->mFirst, 0), x1 = std::min({ioRow->mLast, width - 1, ioRow->mWidth - 1});
    const uint8_t* theAlpha = mAlpha ? row(-1, ioRow->mY) : nullptr;
    for (int x = x0; x <= x1; ++x) ioRow->mData[x] = !theAlpha || bitAt(theAlpha, x) ? 128 : 0;
    // Planes the row has beyond this buffer's components are left as they were.
    const int theComps = std::min(mComps, ioRow->mDef.ncomp());
    for (int p = 0; p < theComps; ++p) {
        const uint8_t* thePlane = row(p, ioRow->mY);
        for (int x = x0; x <= x1; ++x) ioRow->mPlane[p][x] = bitAt(thePlane, x) ? 0xFF : 0;
    }
    return 1;
}

int PageBufferBW::getScanLineBW(int inY, const int inRange[2], const int* inOrder, uint8_t* outRow) {
    if (inY < 0 || inY >= height || !valid() || mComps == 0) return 0;
    const int x0 = std::max(inRange[0], 0), x1 = std::min(inRange[1], width - 1);
    if (x1 < x0) return 0;
    // Whole bytes are copied without shifting, so column x0 lands at bit x0 mod 8 of the output.
    // For columns 10 to 20, bytes 1 and 2 are copied and column 10 is bit 2 of the first.
    if (mComps == 1) {
        // Through the byte holding x1, no further: a destination sized for the range holds it.
        std::memcpy(outRow, row(0, inY) + x0 / 8, size_t(x1 / 8 - x0 / 8 + 1));
        return 1;
    }
    const uint8_t* thePlanes[kMaxPlanes];
    for (int i = 0; i < mComps; ++i) {
        const int theIndex = inOrder ? inOrder[i] : i;
        if (theIndex < 0 || theIndex >= mComps) return 0;
        thePlanes[i] = row(theIndex, inY);
    }
    // Here, unlike the single plane case, x0 starts at output bit 0. Columns 3 to 5 with three
    // components make 9 bits in 2 bytes, and column 4 begins at bit 3. The bytes are zeroed first
    // because only set bits are written.
    const size_t theBits = size_t(x1 - x0 + 1) * size_t(mComps);
    std::memset(outRow, 0, (theBits + 7) / 8);
    size_t theBit = 0;
    for (int x = x0; x <= x1; ++x) {
        for (int i = 0; i < mComps; ++i, ++theBit) {
            if (bitAt(thePlanes[i], x)) setBit(outRow, theBit);
        }
    }
    return 1;
}

int PageBufferBW::getAlphaScanBuffer8(int inY, const int inRange[2], uint8_t* outRow) {
    if (inY < 0 || inY >= height || !valid() || !mAlpha) return 0;
    const int x0 = std::max(inRange[0], 0), x1 = std::min(inRange[1], width - 1);
    if (x1 < x0) return 0;
    std::memcpy(outRow, row(-1, inY) + x0 / 8, size_t(x1 / 8 - x0 / 8 + 1));
    return 1;
}

void PageBufferBW::erase(const ClrComp*, const int* inRows, const int*) {
    if (!valid()) return;
    int y0 = 0, y1 = height - 1;
    if (inRows) {
        y0 = std::max(inRows[0], 0);
        y1 = std::min(inRows[1], height - 1);
    }
    if (y1 < y0) return;
    const size_t theOffset = size_t(y0) * mBytesPerRow, theBytes = size_t(y1 - y0 + 1) * mBytesPerRow;
    for (int p = 0; p < mComps; ++p) std::memset(mPlanes[p] + theOffset, 0, theBytes);
    if (mAlpha) std::memset(mAlpha + theOffset, 0, theBytes);
}

void PageBufferBW::markSpan(int inY, int inX0, int inX1) {
    if (mAlpha) setSpanBits(inX0, inX1, row(-1, inY));
    for (int p = 0; p < mComps; ++p) setSpanBits(inX0, inX1, row(p, inY));
    addDirtySpan(inY, inX0, inX1);
}

void PageBufferBW::renclrspan(const int inOrigin[2], const int inRange[2], const ScanAlClr16* inRow,
                              RenProc* inRenderer) {
    const int y = inRow->mY - inOrigin[1];
    if (y < 0 || y >= height || !valid() || !inRenderer) return;
    const int x0 = std::max(inRange[0], 0), x1 = std::min(inRange[1], inRow->mWidth - 1);
    if (x1 < x0) return;
    // The caller's row is lent: the masked copy goes on.
    ScanAlClr16 theRow;
    theRow.init(inRow->mDef, inRow->mWidth, RowAlloc::No);
    theRow.distmem(scratch(theRow.reqbytes()));
    theRow.setcover(x0, x1, inRow->mY);
    // With components the first plane is the mask, even when an alpha plane exists; alpha serves
    // only a buffer without components. With neither, every column over the buffer is kept.
    const uint8_t* theMask = mComps > 0 ? row(0, y) : mAlpha ? row(-1, y) : nullptr;
    for (int x = x0; x <= x1; ++x) {
        // The row's columns are shifted into the buffer's: with origin x 100, column 103 tests bit
        // 3. Columns falling outside the buffer get zero coverage rather than being cut from the
        // row.
        const int bx = x - inOrigin[0];
        const bool theKept = bx >= 0 && bx < width && (!theMask || bitAt(theMask, bx));
        theRow.mShape[x] = theKept ? inRow->mShape[x] : 0;
        theRow.mAlpha1[x] = theKept ? inRow->mAlpha1[x] : 0;
        theRow.mAlpha2[x] = theKept ? inRow->mAlpha2[x] : 0;
    }
    // A buffer without components has no colour to give, so the row goes on as coverage alone.
    if (mComps == 0) {
        inRenderer->renderalpha(static_cast<const ScanAl16*>(&theRow));
        return;
    }
    const int theComps = std::min(mComps, inRow->mDef.ncomp());
    for (int p = 0; p < theComps; ++p) {
        const uint8_t* thePlane = row(p, y);
        for (int x = x0; x <= x1; ++x) {
            const int bx = x - inOrigin[0];
            theRow.mPlane[p][x] = bx >= 0 && bx < width && bitAt(thePlane, bx) ? 0xFFFF : 0;
        }
    }
    inRenderer->rendercolor(&theRow);
}

namespace {

// One output row of the one-bit image painter, 8 or 16 bits.
template <class Row>
struct ImageRow;

template <>
struct ImageRow<ScanAlClr8> {
    static void pixel(ScanAlClr8& ioRow, int inX, bool inAlpha, const bool* inBits, int inComps) {
        ioRow.mData[inX] = inAlpha ? 128 : 0;
        if (inComps == 1) {
            ioRow.mPlane[0][inX] = inBits[0] ? 1 : 0;  // one component keeps the raw sample
            return;
        }
        for (int p = 0; p < inComps; ++p) ioRow.mPlane[p][inX] = inBits[p] ? 0xFF : 0;
    }
};

template <>
struct ImageRow<ScanAlClr16> {
    static void pixel(ScanAlClr16& ioRow, int inX, bool inAlpha, const bool* inBits, int inComps) {
        const uint16_t a = inAlpha ? 0x8000 : 0;
        ioRow.mShape[inX] = ioRow.mAlpha1[inX] = ioRow.mAlpha2[inX] = a;
        for (int p = 0; p < inComps; ++p) ioRow.mPlane[p][inX] = inBits[p] ? 0xFFFF : 0;
    }
};

}  // namespace

template <class Row>
void PageBufferBW::paintImage(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer, int inScale) {
    if (!valid() || !inRenderer || width == 0 || height == 0) return;
    // The lambda is called with an output column and the source pixel chosen for it; without an
    // alpha plane each such pixel counts as covered.
    paintBufferImage<Row>(*this, mComps, inM, inM2, inRenderer, inScale,
                          [this](Row& ioRow, int x, int inSourceX, int inSourceY, int inComps) {
                              bool theBits[kMaxPlanes];
                              for (int p = 0; p < inComps; ++p) theBits[p] = bitAt(row(p, inSourceY), inSourceX);
                              ImageRow<Row>::pixel(ioRow, x, !mAlpha || bitAt(row(-1, inSourceY), inSourceX), theBits, inComps);
                          });
}

void PageBufferBW::renbuffer8(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer) {
    paintImage<ScanAlClr8>(inM, inM2, inRenderer, 1);
}

void PageBufferBW::renbuffer8AA(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer) {
    paintImage<ScanAlClr8>(inM, inM2, inRenderer, 4);
}

void PageBufferBW::renbuffer16(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer) {
    paintImage<ScanAlClr16>(inM, inM2, inRenderer, 1);
}

int PageBufferBW::applyColorKey(const int* inRange) {
    if (!valid() || !mAlpha || mComps == 0 || !inRange || inRange[0] != inRange[1]) return 0;
    if (inRange[0] == 0) {
        // Set samples become covered and zero samples masked: a plane byte 0xF0 gives alpha 0xF0
        // here and 0x0F for key 1. The former alpha is overwritten, not combined.
        std::memcpy(mAlpha, mPlanes[0], mPlaneBytes);
    } else if (inRange[0] == 1) {
        for (size_t i = 0; i < mPlaneBytes; ++i) mAlpha[i] = static_cast<uint8_t>(~mPlanes[0][i]);
    } else {
        return 0;
    }
    // The count is capped because the return type is int; the planes are still processed in full.
    return static_cast<int>(std::min<size_t>(mPlaneBytes, INT32_MAX));
}

size_t PageBufferBW::invertAlpha() {
    if (!valid() || !mAlpha) return 0;
    // Padding bits past the width flip as well, so whole alpha bytes cannot be read as pixels
    // there.
    for (size_t i = 0; i < mPlaneBytes; ++i) mAlpha[i] = static_cast<uint8_t>(~mAlpha[i]);
    return mPlaneBytes;
}
