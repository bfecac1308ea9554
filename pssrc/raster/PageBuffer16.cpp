/*
 * Stores a page as 16-bit component planes and three 16-bit alpha planes, and hands its rows out
 * as 8-bit, 16-bit or floating-point data. Rows are made lazily: erasing or changing the backdrop
 * only clears one valid bit per row, and ensureRow fills a row from the backdrop or the erase
 * colour when it is first needed. Code that touches the planes directly must therefore make the
 * row ready first. Whole pages can be blended over a colour, replayed into a renderer, painted
 * through matrices, or reduced 4 x 4 in place.
 */
#include "pssrc/raster/PageBuffer16.h"

#include <algorithm>
#include <cstring>

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/ScanAlD.h"
#include "pssrc/raster/BufferImage.h"
#include "pssrc/raster/PlaneAlloc.h"

namespace {

// Alpha runs from 0 to 32768, so a product with an alpha is scaled back by >> 15 and full alpha
// leaves a value unchanged. Components use the whole range 0..65535.
constexpr int kFull16 = 0x8000;

// Gives back exactly any 8-bit value that was widened by 257: 65535 * 255 + 255 is 255 * 65536 and
// yields 255, and 257 yields 1. Values between are rounded down, so 32768 yields 127.
inline uint8_t to8(uint16_t inV) { return static_cast<uint8_t>((uint32_t{inV} * 255 + 255) >> 16); }
// A uint16_t can hold more than full alpha; the cap keeps the weights and shifts below within
// their ranges.
inline int full(int inV) { return std::min(inV, kFull16); }

}  // namespace

PageBuffer16::PageBuffer16(const int inSize[2], const ClrDef& inDef) : AABuffer(inSize, inDef, 16, 0) { allocate(); }

// The copy gets planes of its own and no pixels: its rows all start unmade. The flags are cleared
// first so that it does not claim the other buffer's planes as allocated or owned.
PageBuffer16::PageBuffer16(const PageBuffer16& inOther) : AABuffer(inOther) {
    flags = 0;
    allocate();
}

void PageBuffer16::allocate() {
    rowBytes = saturate32(int64_t{width} * 2);
    mErase.mDef = clrdef;
    // Returns before kAllPlanes is set, so a buffer with too many components is left without
    // planes.
    if (clrdef.ncomp() > kMaxPlanes) return;
    mComps = clrdef.ncomp();
    flags = kOwnsPlanes;
    const size_t thePlane = size_t(width) * size_t(height) * sizeof(uint16_t);
    // Holds the components first, then A, B, C and the valid bits. It starts as nulls, so a block
    // that was not obtained is stored as null.
    uint8_t* theBlocks[kMaxPlanes + 4] = {};
    // One bit for each row, rounded up to whole bytes: 10 rows take 2 bytes.
    const bool theAll = allocPlanes(theBlocks, mComps + 3, thePlane) && allocPlanes(&theBlocks[mComps + 3], 1, (size_t(height) + 7) / 8);
    // The pointers are stored before success is checked, so that after a partial failure the
    // destructor still frees the blocks that were obtained.
    for (int i = 0; i < mComps; ++i) mPlanes[i] = reinterpret_cast<uint16_t*>(theBlocks[i]);
    mA = reinterpret_cast<uint16_t*>(theBlocks[mComps]);
    mB = reinterpret_cast<uint16_t*>(theBlocks[mComps + 1]);
    mC = reinterpret_cast<uint16_t*>(theBlocks[mComps + 2]);
    mValid = theBlocks[mComps + 3];
    if (!theAll) return;
    std::memset(mValid, 0, (size_t(height) + 7) / 8);
    // This row gets no memory of its own: getclr16 points it into the page's planes.
    mRow16.init(clrdef, width, RowAlloc::No);
    // The 8-bit row read out covers every column, as the page's own rows do.
    mRow8.init(clrdef, width, RowAlloc::No);
    mRow8.setcover(0, width - 1, 0);
    // Set last, once every block exists and all rows are marked unmade.
    flags |= kAllPlanes;
}

PageBuffer16::~PageBuffer16() {
    // These pointers were borrowed from the page's planes by getclr16; they are dropped before
    // those planes are freed.
    mRow16.mShape = mRow16.mAlpha1 = mRow16.mAlpha2 = nullptr;
    for (uint16_t* thePlane : mPlanes) MemoryPool::freeMem(thePlane);
    MemoryPool::freeMem(mA);
    MemoryPool::freeMem(mB);
    MemoryPool::freeMem(mC);
    MemoryPool::freeMem(mValid);
}

void PageBuffer16::getInfo(BufferInfo* outInfo) {
    AABuffer::getInfo(outInfo);
    outInfo->flags = BufferInfo::kShapePlane | BufferInfo::kAlpha1Plane | BufferInfo::kAlpha2Plane;
    outInfo->rowBytes = saturate32(int64_t{mComps + 3} * width);
}

// The erase clears the valid bits but leaves the dirty rectangle alone, so that is emptied
// separately.
void PageBuffer16::resetDirty(const ClrComp* inColour) {
    erase(inColour, nullptr, nullptr);
    emptyDirty();
}

// A parent is accepted only with the same colour space and component count, because ensureRow
// copies its planes without conversion. The pointer is kept and read later, as rows are first
// needed, so the parent must stay alive until then.
void PageBuffer16::setBackdrop(AABuffer* inParent) {
    emptyDirty();
    mBackdrop = inParent && inParent->clrdef.space() == clrdef.space() && inParent->clrdef.ncomp() == clrdef.ncomp()
                    ? inParent
                    : nullptr;
    // Rows already made hold the old backdrop or erase colour, so all are marked unmade and filled
    // again.
    if (valid()) std::memset(mValid, 0, (size_t(height) + 7) / 8);
}

void PageBuffer16::ensureRow(int inY) {
    if (rowValid(inY)) return;
    uint16_t* theA = planeA(inY);
    const ScanAlClr16* theBack = mBackdrop ? mBackdrop->getclr16(inY) : nullptr;
    // A backdrop row narrower than the page would be read past its end by the copies below; such a
    // row is ignored and the erase colour is used.
    if (theBack && (theBack->mWidth < width || !theBack->mAlpha1)) theBack = nullptr;
    const size_t theBytes = size_t(width) * sizeof(uint16_t);
    // C starts at zero in both cases; blendColour depends on this, as a fresh row then takes its
    // colour in full.
    std::memset(planeC(inY), 0, theBytes);
    if (theBack) {
        // A group started from its backdrop: the backdrop's colour and total alpha, nothing of its own.
        std::memset(theA, 0, theBytes);
        std::memcpy(planeB(inY), theBack->mAlpha2, theBytes);
        const int theComps = std::min(mComps, theBack->mDef.ncomp());
        for (int p = 0; p < mComps; ++p) {
            if (p < theComps) {
                std::memcpy(plane(p, inY), theBack->mPlane[p], theBytes);
            } else {
                std::fill_n(plane(p, inY), width, mErase.mComp[p]);
            }
        }
    } else {
        // The erase colour is all that was composited so far: paints on a page erased opaque blend
        // into it, as they do on 8-bit pages, while a group erased transparent starts empty.
        std::fill_n(theA, width, mErase.mAlpha);
        std::fill_n(planeB(inY), width, mErase.mAlpha);
        for (int p = 0; p < mComps; ++p) std::fill_n(plane(p, inY), width, mErase.mComp[p]);
    }
    // Marked only after all planes are filled; from here on the row is kept until the next erase
    // or change of backdrop.
    markValid(inY);
}

void PageBuffer16::lowerRow(int inY, int inX0, int inX1, int inComps, ScanAlClr8& ioRow) const {
    const uint16_t* theC = planeC(inY);
    // Lowers 0..32768 to the 8-bit alpha scale of 0..128: full alpha gives 32768 >> 8 = 128.
    for (int x = inX0; x <= inX1; ++x) ioRow.mData[x] = static_cast<uint8_t>(full(theC[x]) >> 8);
    for (int p = 0; p < inComps; ++p) {
        const uint16_t* thePlane = plane(p, inY);
        for (int x = inX0; x <= inX1; ++x) ioRow.mPlane[p][x] = to8(thePlane[x]);
    }
}

ScanAlClr8* PageBuffer16::getclr8(int inY) {
    if (!readable(inY)) return nullptr;
    // The 8-bit row gets its memory at the first read, so a page never read this way does not pay
    // for it.
    if (!mRow8.mData) mRow8.init(clrdef, width, RowAlloc::Yes);
    lowerRow(inY, 0, width - 1, mComps, mRow8);
    // Only the row number is set, so a cover narrowed by dirtyDiv4 stays in force. The same row is
    // refilled by the next call, so a caller must be done with it by then.
    mRow8.mY = inY;
    return &mRow8;
}

// Fills only the columns within the row's cover, its width and the page. An empty overlap still
// returns 1 and leaves the row as it was.
int PageBuffer16::getclr8(ScanAlClr8* ioRow) {
    if (!readable(ioRow->mY)) return 0;
    const int x0 = std::max(ioRow->mFirst, 0), x1 = std::min({ioRow->mLast, width - 1, ioRow->mWidth - 1});
    lowerRow(ioRow->mY, x0, x1, std::min(mComps, ioRow->mDef.ncomp()), *ioRow);
    return 1;
}

// Nothing is copied: the row returned points straight into the planes, so writing to it changes
// the page. It is one shared row, moved to another line by the next call.
ScanAlClr16* PageBuffer16::getclr16(int inY) {
    if (!readable(inY)) return nullptr;
    mRow16.setcover(0, width - 1, inY);
    mRow16.mShape = planeA(inY);
    mRow16.mAlpha1 = planeC(inY);
    mRow16.mAlpha2 = planeB(inY);
    for (int p = 0; p < mComps; ++p) mRow16.mPlane[p] = plane(p, inY);
    return &mRow16;
}

int PageBuffer16::getalpha16(ScanAl16* ioRow) {
    if (!readable(ioRow->mY)) return 0;
    const int x0 = std::max(ioRow->mFirst, 0), x1 = std::min({ioRow->mLast, width - 1, ioRow->mWidth - 1});
    // An empty overlap counts as success, and leaving here keeps a negative count from becoming a
    // huge size_t below.
    if (x1 < x0) return 1;
    const size_t n = size_t(x1 - x0 + 1) * sizeof(uint16_t);
    std::memcpy(ioRow->mShape + x0, planeA(ioRow->mY) + x0, n);
    std::memcpy(ioRow->mAlpha1 + x0, planeC(ioRow->mY) + x0, n);
    std::memcpy(ioRow->mAlpha2 + x0, planeB(ioRow->mY) + x0, n);
    return 1;
}

int PageBuffer16::getclr16(ScanAlClr16* ioRow) {
    if (!getalpha16(ioRow)) return 0;
    const int x0 = std::max(ioRow->mFirst, 0), x1 = std::min({ioRow->mLast, width - 1, ioRow->mWidth - 1});
    const int theComps = std::min(mComps, ioRow->mDef.ncomp());
    // getalpha16 also returns 1 when no column overlaps, so the range is tested again before a
    // byte count is made from it.
    for (int p = 0; p < theComps && x0 <= x1; ++p) {
        std::memcpy(ioRow->mPlane[p] + x0, plane(p, ioRow->mY) + x0, size_t(x1 - x0 + 1) * sizeof(uint16_t));
    }
    return 1;
}

int PageBuffer16::getalphaD(ScanAlD* ioRow) {
    if (!readable(ioRow->mY)) return 0;
    const int x0 = std::max(ioRow->mFirst, 0), x1 = std::min({ioRow->mLast, width - 1, ioRow->mWidth - 1});
    const uint16_t *theA = planeA(ioRow->mY), *theB = planeB(ioRow->mY), *theC = planeC(ioRow->mY);
    for (int x = x0; x <= x1; ++x) {
        ioRow->mShape[x] = full(theB[x]) / 32768.0;
        ioRow->mAlpha1[x] = full(theC[x]) / 32768.0;
        ioRow->mAlpha2[x] = full(theA[x]) / 32768.0;
    }
    return 1;
}

int PageBuffer16::getclrD(ScanAlClrD* ioRow) {
    if (!getalphaD(ioRow)) return 0;
    const int x0 = std::max(ioRow->mFirst, 0), x1 = std::min({ioRow->mLast, width - 1, ioRow->mWidth - 1});
    const int theComps = std::min(mComps, ioRow->mDef.ncomp());
    for (int p = 0; p < theComps; ++p) {
        const uint16_t* thePlane = plane(p, ioRow->mY);
        // Components are full at 65535, unlike the alphas, which are full at 32768.
        for (int x = x0; x <= x1; ++x) ioRow->mPlane[p][x] = thePlane[x] / 65535.0;
    }
    return 1;
}

namespace {

// The component planes in delivery order; false when the order names a component the buffer lacks.
bool orderedPlanes(const PageBuffer16& inBuffer, int inY, const int* inOrder, const uint16_t** outPlanes) {
    for (int i = 0; i < inBuffer.components(); ++i) {
        // Without an order the planes come as stored. An order needs one entry for each component:
        // 2, 1, 0 delivers three components back to front.
        const int theIndex = inOrder ? inOrder[i] : i;
        if (theIndex < 0 || theIndex >= inBuffer.components()) return false;
        outPlanes[i] = inBuffer.plane(theIndex, inY);
    }
    return true;
}

}  // namespace

// Writes the components interleaved, pixel by pixel. Output starts at the first column inside the
// page and not at inRange[0]: for a range of -2..5, outRow[0] belongs to column 0.
int PageBuffer16::getScanLine(int inY, const int inRange[2], const int* inOrder, uint8_t* outRow) {
    const uint16_t* thePlanes[kMaxPlanes];
    const int x0 = std::max(inRange[0], 0), x1 = std::min(inRange[1], width - 1);
    if (x1 < x0 || !readable(inY) || !orderedPlanes(*this, inY, inOrder, thePlanes)) return 0;
    for (int x = x0; x <= x1; ++x) {
        for (int p = 0; p < mComps; ++p) *outRow++ = to8(thePlanes[p][x]);
    }
    return 1;
}

// Same layout and clipping as getScanLine, with the stored 16-bit values unchanged.
int PageBuffer16::getScanLine16(int inY, const int inRange[2], const int* inOrder, uint16_t* outRow) {
    const uint16_t* thePlanes[kMaxPlanes];
    const int x0 = std::max(inRange[0], 0), x1 = std::min(inRange[1], width - 1);
    if (x1 < x0 || !readable(inY) || !orderedPlanes(*this, inY, inOrder, thePlanes)) return 0;
    for (int x = x0; x <= x1; ++x) {
        for (int p = 0; p < mComps; ++p) *outRow++ = thePlanes[p][x];
    }
    return 1;
}

int PageBuffer16::getAlphaScanBuffer8(int inY, const int inRange[2], uint8_t* outRow) {
    const int x0 = std::max(inRange[0], 0), x1 = std::min(inRange[1], width - 1);
    if (x1 < x0 || !readable(inY)) return 0;
    const uint16_t* theA = planeA(inY);
    // Stretches 0..32768 to 0..255: full alpha gives exactly 255 and 16384 gives 127.
    for (int x = x0; x <= x1; ++x) *outRow++ = static_cast<uint8_t>(full(theA[x]) * 255 >> 15);
    return 1;
}

int PageBuffer16::getAlphaScanBuffer16(int inY, const int inRange[2], uint16_t* outRow) {
    const int x0 = std::max(inRange[0], 0), x1 = std::min(inRange[1], width - 1);
    if (x1 < x0 || !readable(inY)) return 0;
    const uint16_t* theA = planeA(inY);
    // The cap also keeps the product within an int: 32768 * 65535 is 2147450880, just below the
    // limit, while a larger stored value would overflow.
    for (int x = x0; x <= x1; ++x) *outRow++ = static_cast<uint16_t>(full(theA[x]) * 0xFFFF >> 15);
    return 1;
}

// Erases the whole page whatever ranges are given, and writes no pixels: it records the colour,
// and each row takes it up when ensureRow next makes it. A null colour leaves the default Clr16.
void PageBuffer16::erase(const ClrComp* inColour, const int*, const int*) {
    mErase = Clr16();
    mErase.mDef = clrdef;
    if (inColour) mErase.set(*inColour);
    if (valid()) std::memset(mValid, 0, (size_t(height) + 7) / 8);
    // A page erased is painted at full size again after a 4 x 4 reduction.
    mRow8.setcover(0, width - 1, mRow8.mY);
}

// Puts the colour behind the rectangle's pixels and makes them opaque. Doing it twice changes
// nothing more, since full alpha keeps the stored component as it is.
void PageBuffer16::blendColour(int inY0, int inY1, int inX0, int inX1, const ClrComp& inColour) {
    if (!valid()) return;
    inY0 = std::max(inY0, 0), inY1 = std::min(inY1, height - 1);
    inX0 = std::max(inX0, 0), inX1 = std::min(inX1, width - 1);
    if (inY1 < inY0 || inX1 < inX0) return;
    Clr16 theColour;
    theColour.set(inColour);
    for (int y = inY0; y <= inY1; ++y) {
        ensureRow(y);  // a fresh row has C = 0, so it takes the colour
        uint16_t* theC = planeC(y);
        for (int p = 0; p < mComps; ++p) {
            uint16_t* thePlane = plane(p, y);
            const uint32_t c = theColour.mComp[p];
            for (int x = inX0; x <= inX1; ++x) {
                const uint32_t w = static_cast<uint32_t>(full(theC[x]));
                // A weighted mean of the stored component and the colour: with w = 16384, 65535
                // over 0 gives 32767. As w is capped at 32768, the unsigned difference cannot wrap
                // and the sum fits in 32 bits.
                thePlane[x] = static_cast<uint16_t>((w * thePlane[x] + (kFull16 - w) * c) >> 15);
            }
        }
        // The alphas are raised only after all components are done, because each component loop
        // takes its weights from C.
        std::fill(planeA(y) + inX0, planeA(y) + inX1 + 1, kFull16);
        std::fill(planeB(y) + inX0, planeB(y) + inX1 + 1, kFull16);
        std::fill(theC + inX0, theC + inX1 + 1, kFull16);
    }
}

void PageBuffer16::fillDirty(const ClrComp& inColour) {
    if (!dirtyEmpty()) blendColour(dirtyY0, dirtyY1, dirtyX0, dirtyX1, inColour);
}

// The size is counted from the page's origin, so its last row and column are size - 1; a size
// larger than the page is clipped by blendColour.
void PageBuffer16::compositeBackdrop(const ClrComp& inColour, const int* inSize) {
    blendColour(0, inSize ? inSize[1] - 1 : height - 1, 0, inSize ? inSize[0] - 1 : width - 1, inColour);
}

void PageBuffer16::replay(RenProc* inTarget) {
    if (!inTarget || !valid() || dirtyEmpty()) return;
    const int y0 = std::max(dirtyY0, 0), y1 = std::min(dirtyY1, height - 1);
    const int x0 = std::max(dirtyX0, 0), x1 = std::min(dirtyX1, width - 1);
    if (y1 < y0 || x1 < x0) return;
    // The row range is announced before the first row is sent.
    inTarget->setrange(y0, y1);
    for (int y = y0; y <= y1; ++y) {
        ScanAlClr16* theRow = getclr16(y);
        // Narrows the shared row to the dirty columns for this call only; getclr16 sets the full
        // cover again for the next row.
        theRow->setcover(x0, x1, y);
        inTarget->rendercolor(theRow);
    }
}

// Sends the caller's coverage on with this page's colours, each alpha limited to what plane B
// holds at that pixel. The origin is the page's position: with an origin of 10, column 12 of the
// row reads page column 2.
void PageBuffer16::renclrspan(const int inOrigin[2], const int inRange[2], const ScanAlClr16* inRow, RenProc* inRenderer) {
    const int y = inRow->mY - inOrigin[1];
    if (!inRenderer || !readable(y)) return;
    const int x0 = std::max(inRange[0], 0), x1 = std::min(inRange[1], inRow->mWidth - 1);
    if (x1 < x0) return;
    // The caller's row is lent: the lowered copy goes on.
    ScanAlClr16 theRow;
    // A page without components has no colour of its own to describe, so the row is laid out by
    // the incoming row's definition.
    ClrDef theDef = mComps > 0 ? clrdef : inRow->mDef;
    theRow.init(theDef, inRow->mWidth, RowAlloc::No);
    theRow.distmem(scratch(theRow.reqbytes()));
    theRow.setcover(x0, x1, inRow->mY);
    const uint16_t* theB = planeB(y);
    for (int x = x0; x <= x1; ++x) {
        const int bx = x - inOrigin[0];
        // Columns beyond the page's edges get a limit of 0, which brings all three alphas to zero
        // there.
        const uint16_t theLimit = bx >= 0 && bx < width ? theB[bx] : 0;
        theRow.mShape[x] = std::min(inRow->mShape[x], theLimit);
        theRow.mAlpha1[x] = std::min(inRow->mAlpha1[x], theLimit);
        theRow.mAlpha2[x] = std::min(inRow->mAlpha2[x], theLimit);
        for (int p = 0; p < mComps; ++p) theRow.mPlane[p][x] = bx >= 0 && bx < width ? plane(p, y)[bx] : 0;
    }
    // Without components the loop above fills no colour planes, so only the alpha part of the row
    // may go on.
    if (mComps == 0) {
        inRenderer->renderalpha(static_cast<const ScanAl16*>(&theRow));
    } else {
        inRenderer->rendercolor(&theRow);
    }
}

void PageBuffer16::renbuffer8(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer) {
    renbuffer16(inM, inM2, inRenderer);
}

void PageBuffer16::renbuffer16(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer) {
    renderRows(inM, inM2, inRenderer, 1);
}

void PageBuffer16::renbuffer8AA(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer) {
    renderRows(inM, inM2, inRenderer, 4);
}

void PageBuffer16::renderRows(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer, int inScale) {
    if (!valid() || !inRenderer || width == 0 || height == 0) return;
    int theReady = -1;  // the row made ready last: a row once as a run reaches it, not a pixel at a time
    paintBufferImage<ScanAlClr16>(*this, mComps, inM, inM2, inRenderer, inScale,
                                  [this, &theReady](ScanAlClr16& ioRow, int x, int inSourceX, int inSourceY, int inComps) {
                                      // The planes are read directly here, so the source row must
                                      // be made first. The start value -1 matches no row, which
                                      // makes the first pixel trigger it.
                                      if (inSourceY != theReady) ensureRow(theReady = inSourceY);
                                      ioRow.mShape[x] = planeA(inSourceY)[inSourceX];
                                      ioRow.mAlpha1[x] = planeC(inSourceY)[inSourceX];
                                      ioRow.mAlpha2[x] = planeB(inSourceY)[inSourceX];
                                      for (int p = 0; p < inComps; ++p) ioRow.mPlane[p][x] = plane(p, inSourceY)[inSourceX];
                                  });
}

void PageBuffer16::ssreduce(const ClrComp* inColour) {
    if (!valid()) return;
    Clr16 theBack = mErase;
    if (inColour) theBack.set(*inColour);
    // The weights add up to 256 (two rows of 44 and two of 84), so a shift by 8 turns the weighted
    // alpha sum back into an alpha: sixteen full pixels give 32768 again.
    static constexpr int kWeight[4][4] = {{8, 14, 14, 8}, {14, 28, 28, 14}, {14, 28, 28, 14}, {8, 14, 14, 8}};
    // Columns and rows left over after the last whole block of four are not taken into the result.
    const int theCols = width / 4, theRows = height / 4;
    const size_t theTemp = size_t(theCols) * (mComps + 1) * sizeof(uint16_t);
    // Holds one reduced row, alpha first and then each component. At least 2 bytes are requested,
    // even when the page is narrower than four columns.
    uint16_t* theOut = reinterpret_cast<uint16_t*>(scratch(std::max<size_t>(theTemp, 2)));
    for (int r = 0; r < theRows; ++r) {
        // Rows never painted count as they would read: the erase colour at its alpha (or the backdrop).
        for (int j = 0; j < 4; ++j) ensureRow(4 * r + j);
        for (int c = 0; c < theCols; ++c) {
            int64_t theAlpha = 0, theWeights = 0;
            int64_t theSums[kMaxPlanes] = {};
            for (int j = 0; j < 4; ++j) {
                const int y = 4 * r + j;
                for (int i = 0; i < 4; ++i) {
                    const int x = 4 * c + i;
                    theAlpha += kWeight[j][i] * full(planeC(y)[x]);
                    // Colours are weighted by plane A as well, so pixels without coverage do not
                    // tint the mean. If only a corner is full, its weight is 8 * 128 = 1024, and
                    // dividing by the same 1024 gives its colour back.
                    const int64_t w = kWeight[j][i] * (full(planeA(y)[x]) >> 8);
                    theWeights += w;
                    for (int p = 0; p < mComps; ++p) theSums[p] += w * plane(p, y)[x];
                }
            }
            theOut[c] = static_cast<uint16_t>(theAlpha >> 8);
            for (int p = 0; p < mComps; ++p) {
                // A block with no weight has no mean colour; it takes the given colour, or the
                // erase colour, instead of dividing by zero.
                theOut[size_t(p + 1) * theCols + c] = theWeights == 0 ? theBack.mComp[p]
                    : static_cast<uint16_t>(std::min<int64_t>(theSums[p] / theWeights, 0xFFFF));
            }
        }
        // The reduction works in place: row r is written only after rows 4r to 4r + 3 were read,
        // and later blocks start below it, so no source row is overwritten too early.
        std::copy_n(theOut, theCols, planeC(r));
        for (int p = 0; p < mComps; ++p) std::copy_n(theOut + size_t(p + 1) * theCols, theCols, plane(p, r));
    }
    dirtyDiv4();
}

// After a reduction only the left quarter of the page counts, so the 8-bit row's cover shrinks
// with the dirty rectangle: a width of 400 leaves columns 0..99. The next erase restores the full
// cover.
void PageBuffer16::dirtyDiv4() {
    AABuffer::dirtyDiv4();
    mRow8.setcover(0, width / 4 - 1, mRow8.mY);
}
