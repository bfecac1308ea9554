/*
 * Keeps a page as 8-bit planes, one per component and one of alpha (0..128), paints spans, masks
 * and colour rows into it, and hands rows back at 8, 16 or floating-point precision. Erasing the
 * whole page stores the colour and clears a row bitmap; painting calls ensureRow before it touches
 * a row, while readers go through alphaRow and planeRow, which also serve rows not yet set up. The
 * alpha plane exists only when needed: a null mAlpha means that the whole page is opaque. Row
 * painters first pass rowToPaint, which cuts the columns and records the dirty area, then share
 * paintCoverage, paintScaled or compositeRow.
 */
#include "pssrc/raster/PageBuffer8.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include <sys/mman.h>

#include "pssrc/base/CpuClones.h"
#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAlBW.h"
#include "pssrc/pixel/ScanAlD.h"
#include "pssrc/raster/BufferImage.h"
#include "pssrc/raster/SpanBatch.h"

namespace {

// Asks for huge pages over the plane's whole 2 MB blocks: a page touched row by row then faults
// once per block rather than once per 4 kB (advice only; refused advice changes nothing).
void adviseHugePages(uint8_t* inPlane, size_t inBytes) {
    // The start is rounded up and the end down, so the advice stays inside the plane. A plane at
    // 0x300000 of 0x500000 bytes gives 0x400000..0x800000, two whole blocks.
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    const uintptr_t theStart = (reinterpret_cast<uintptr_t>(inPlane) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t theEnd = (reinterpret_cast<uintptr_t>(inPlane) + inBytes) & ~(kHuge - 1);
    // A small plane may hold no whole block, and its rounded end can even lie below its start; the
    // unsigned length would then wrap to a huge number.
    if (theEnd > theStart) madvise(reinterpret_cast<void*>(theStart), theEnd - theStart, MADV_HUGEPAGE);
}

// n samples of three planes, and of four, as pixels of three or four samples: with byte shuffles
// where the processor has them (the baseline instruction set has none that three planes can use).
MV_AVX2_CLONES
void interleave3(const uint8_t* __restrict inA, const uint8_t* __restrict inB, const uint8_t* __restrict inC, int inCount,
                 uint8_t* __restrict outRow) {
    // The restrict qualifiers promise that outRow overlaps none of the planes, which lets the loop
    // load and store many samples at a time.
    for (int i = 0; i < inCount; ++i) {
        outRow[3 * i] = inA[i];
        outRow[3 * i + 1] = inB[i];
        outRow[3 * i + 2] = inC[i];
    }
}

MV_AVX2_CLONES
void interleave4(const uint8_t* __restrict inA, const uint8_t* __restrict inB, const uint8_t* __restrict inC,
                 const uint8_t* __restrict inD, int inCount, uint8_t* __restrict outRow) {
    for (int i = 0; i < inCount; ++i) {
        outRow[4 * i] = inA[i];
        outRow[4 * i + 1] = inB[i];
        outRow[4 * i + 2] = inC[i];
        outRow[4 * i + 3] = inD[i];
    }
}

// e (0..128) of c over old.
inline uint8_t over8(int inOld, int inC, int inE) { return static_cast<uint8_t>(((128 - inE) * inOld + inC * inE) >> 7); }
// The union of two alphas.
inline uint8_t unite8(int inOld, int inE) { return static_cast<uint8_t>(inOld + inE - inOld * inE / 128); }

}  // namespace

// rowBytes is the step within one plane, one byte per column, and not the size of an interleaved
// pixel row.
PageBuffer8::PageBuffer8(const int inSize[2], const ClrDef& inDef) : AABuffer(inSize, inDef, 8, 0) {
    rowBytes = width;
    mComps = inDef.ncomp();
    allocate();
}

// Takes the size and definition of the other buffer but fresh planes, with no row valid; painted
// contents are not carried over.
PageBuffer8::PageBuffer8(const PageBuffer8& inOther) : AABuffer(inOther) {
    // The base copy brought the other buffer's flags. Were they kept, the early return in allocate
    // would leave a buffer that claims planes it does not have.
    flags = 0;
    mComps = inOther.mComps;
    allocate();
}

// Obtains the planes, the row bitmap and the erased row. kAllPlanes is set only after every
// request succeeded, and the painting and reading methods test it before they touch a plane.
void PageBuffer8::allocate() {
    if (mComps > kMaxPlanes) return;
    const size_t thePlane = size_t(width) * size_t(height);
    try {
        mAlpha = MemoryPool::allocMem(thePlane, nullptr);
        for (int i = 0; i < mComps; ++i) mPlanes[i] = MemoryPool::allocMem(thePlane, nullptr);
        // One bit per row, rounded up to whole bytes: 10 rows take 2 bytes.
        mValid = MemoryPool::allocMem((size_t(height) + 7) / 8, nullptr);
        // One row of alpha followed by one row per component, each width bytes long, holding what
        // an untouched row reads as.
        mErased = MemoryPool::allocMem(size_t(width) * size_t(mComps + 1), nullptr);
    } catch (const VMerror&) {
        flags = kOwnsPlanes;  // what was obtained is freed with the buffer
        return;
    } catch (...) {
        // Past the job's memory cap: the error ends the job, and no buffer is left to free the planes.
        MemoryPool::freeMem(mAlpha);
        for (uint8_t*& thePlane : mPlanes) MemoryPool::freeMem(std::exchange(thePlane, nullptr));
        MemoryPool::freeMem(mValid);
        mAlpha = mValid = nullptr;
        throw;
    }
    flags = kOwnsPlanes | kAllPlanes;
    adviseHugePages(mAlpha, thePlane);
    for (int i = 0; i < mComps; ++i) adviseHugePages(mPlanes[i], thePlane);
    // Only the bitmap is cleared. The planes stay unset, so no row may be read from them before
    // its valid bit is set.
    std::memset(mValid, 0, (size_t(height) + 7) / 8);
    std::memset(mErased, 0, size_t(width) * size_t(mComps + 1));
    // The row gets no memory of its own; getclr8 and readRow point it into the planes or the
    // erased row.
    mRow.init(clrdef, width, RowAlloc::No);
    // The working row covers every column, so that the paint renderers reach all of it.
    mRow.mFirst = 0;
    mRow.mLast = width - 1;
}

PageBuffer8::~PageBuffer8() {
    // mData is borrowed from the alpha plane or the erased row, so the pointer is dropped before
    // that memory is freed.
    mRow.mData = nullptr;
    // Tests ownership rather than completeness, so a partly obtained buffer is released too.
    // mAlpha may be null here after an opaque erase.
    if (!(flags & kOwnsPlanes)) return;
    MemoryPool::freeMem(mAlpha);
    for (uint8_t* thePlane : mPlanes) MemoryPool::freeMem(thePlane);
    MemoryPool::freeMem(mValid);
    MemoryPool::freeMem(mErased);
}

// Brings back the alpha plane that an opaque erase gave up. Rows already valid were opaque, so
// they get 128; the others stay unset until eraseRow fills them with the erase colour's alpha. If
// the allocation throws, mAlpha is still null and the page is still opaque.
void PageBuffer8::makeAlphaPlane() const {
    const size_t thePlane = size_t(width) * size_t(height);
    mAlpha = MemoryPool::allocMem(thePlane, nullptr);
    adviseHugePages(mAlpha, thePlane);
    for (int y = 0; y < height; ++y) {
        if (rowValid(y)) std::memset(mAlpha + size_t(y) * rowBytes, 128, width);
    }
}

// Writes the stored erase colour into a row's planes and marks it valid. It can be const because
// the row already read as that colour. Calling it on a painted row would wipe the paint.
void PageBuffer8::eraseRow(int inY) const {
    const size_t theOffset = size_t(inY) * rowBytes;
    if (mAlpha) std::memset(mAlpha + theOffset, mErase.alpha, width);
    for (int p = 0; p < mComps; ++p) std::memset(mPlanes[p] + theOffset, mErase.comp[std::min(p, 7)], width);
    setBit(mValid, inY);
}

// Sets up every remaining row, for code that indexes the planes directly. mAllValid spares the
// walk on later calls until a whole erase resets it.
void PageBuffer8::settleRows() const {
    if (mAllValid || !(flags & kAllPlanes)) return;
    for (int y = 0; y < height; ++y) ensureRow(y);
    mAllValid = true;
}

// A null colour keeps the previous paint.
void PageBuffer8::setcolor(const ClrComp* inColour) {
    if (inColour) mPaint.set(*inColour);
}

// Reports the size of a row with alpha and components together, not the step of one plane: 100
// columns of 3 components give 400 bytes.
void PageBuffer8::getInfo(BufferInfo* outInfo) {
    AABuffer::getInfo(outInfo);
    outInfo->flags = BufferInfo::kHasAlpha;
    outInfo->rowBytes = width * (mComps + 1);
}

// Erases only the dirty rectangle, so pixels outside it keep what they held even when inColour
// differs from the earlier erase colour. The rectangle must be emptied after the erase, which
// takes its bounds from it.
void PageBuffer8::resetDirty(const ClrComp* inColour) {
    if (!dirtyEmpty()) {
        const int theRows[2] = {dirtyY0, dirtyY1}, theCols[2] = {dirtyX0, dirtyX1};
        erase(inColour, theRows, theCols);
    }
    emptyDirty();
}

// Cuts an inclusive column range to the buffer and returns false when nothing is left. With width
// 100, -5..120 becomes 0..99, while 100..120 becomes the empty 100..99.
bool PageBuffer8::cutColumns(int* ioX0, int* ioX1) const {
    *ioX0 = std::max(*ioX0, 0);
    *ioX1 = std::min(*ioX1, width - 1);
    return *ioX0 <= *ioX1;
}

// Paints spans of constant opacity with the current paint. A fully transparent paint returns
// before any dirty area is recorded.
void PageBuffer8::renderspans(const SpanBatch* inBatch) {
    const int a = mPaint.alpha;
    if (a == 0 || !(flags & kAllPlanes)) return;
    for (int i = 0; i < inBatch->count; ++i) {
        const Span& theSpan = inBatch->spans[i];
        if (theSpan.y < 0 || theSpan.y >= height) continue;
        if (!(theSpan.x0 <= theSpan.x1)) continue;
        int x0 = spanColumn(theSpan.x0, -1, width), x1 = spanColumn(theSpan.x1, -1, width);
        if (!cutColumns(&x0, &x1)) continue;
        addDirtySpan(theSpan.y, x0, x1);
        // Must come before the blend, which reads the old samples; a row still marked invalid
        // would also be erased over the new paint at its next touch.
        ensureRow(theSpan.y);
        const size_t theOffset = size_t(theSpan.y) * rowBytes;
        const int n = x1 - x0 + 1;
        // Over an opaque page alpha stays 128 whatever is painted.
        uint8_t* theAlpha = mAlpha ? mAlpha + theOffset + x0 : nullptr;
        if (a == 128) {
            for (int p = 0; p < mComps; ++p) {
                // Components that the paint's definition does not paint keep their old value,
                // though alpha still rises below.
                if (mPaint.def.paint(p)) std::memset(mPlanes[p] + theOffset + x0, mPaint.comp[p], n);
            }
            if (theAlpha) std::memset(theAlpha, 128, n);
            continue;
        }
        for (int p = 0; p < mComps; ++p) {
            if (!mPaint.def.paint(p)) continue;
            uint8_t* thePlane = mPlanes[p] + theOffset + x0;
            const int c = mPaint.comp[p];
            // With a = 64, c = 200 and an old sample of 100 this gives (12800 + 6400) >> 7 = 150.
            for (int x = 0; x < n; ++x) thePlane[x] = static_cast<uint8_t>((a * c + (128 - a) * thePlane[x]) >> 7);
        }
        if (!theAlpha) continue;
        // The union never passes 128: 64 over 64 gives 64 + 64 - 32 = 96, and anything over 128
        // stays 128.
        for (int x = 0; x < n; ++x) theAlpha[x] = unite8(theAlpha[x], a);
    }
}

// Paints the current colour through a coverage row, or through inConstant when inCoverage is null.
// The coverage is taken as the whole opacity; mPaint.alpha enters only as the constant renderbwal
// passes. The row must be set up and the columns already cut, both done by rowToPaint.
void PageBuffer8::paintCoverage(int inY, int inX0, int inX1, const uint8_t* inCoverage, int inConstant) {
    const size_t theOffset = size_t(inY) * rowBytes;
    uint8_t* theAlpha = mAlpha ? mAlpha + theOffset : nullptr;
    uint8_t* thePlanes[kMaxPlanes];
    int theColours[kMaxPlanes];
    int theCount = 0;
    // Gathers only the planes that are painted, so the pixel loop need not ask the definition
    // again.
    for (int p = 0; p < mComps; ++p) {
        if (!mPaint.def.paint(p)) continue;
        thePlanes[theCount] = mPlanes[p] + theOffset;
        theColours[theCount++] = mPaint.comp[p];
    }
    // Values above 128 count as full coverage; unclamped, they would give the old sample a
    // negative weight.
    auto theCover = [&](int x) { return std::min<int>(inCoverage ? inCoverage[x] : inConstant, 128); };
    // One pass over the coverage: runs of full coverage are filled, runs of none passed over, and
    // partly covered pixels blended.
    for (int x = inX0; x <= inX1;) {
        const int e = theCover(x);
        int theEnd = x;
        // Coverage 0 0 128 128 128 40 is handled in three steps: two pixels skipped, three filled,
        // one blended.
        if (e == 128 || e == 0) {
            while (theEnd < inX1 && theCover(theEnd + 1) == e) ++theEnd;
            if (e == 128) {
                const int n = theEnd - x + 1;
                for (int k = 0; k < theCount; ++k) std::memset(thePlanes[k] + x, theColours[k], n);
                if (theAlpha) std::memset(theAlpha + x, 128, n);
            }
        } else {
            // Coverage 32 of colour 100 over 200 gives (96 x 200 + 100 x 32) >> 7 = 175.
            for (int k = 0; k < theCount; ++k) thePlanes[k][x] = over8(thePlanes[k][x], theColours[k], e);
            if (theAlpha) theAlpha[x] = unite8(theAlpha[x], e);
        }
        // For a partly covered pixel theEnd is still x, so the loop moves on by one.
        x = theEnd + 1;
    }
}

// The common entry of the row painters: refuses rows outside the buffer, cuts the columns, and
// only then records the dirty span and sets up the row. On false nothing has been recorded and the
// caller must not paint.
bool PageBuffer8::rowToPaint(const ScanB& inRow, int* outX0, int* outX1) {
    if (inRow.mY < 0 || inRow.mY >= height || !(flags & kAllPlanes)) return false;
    *outX0 = inRow.mFirst;
    *outX1 = inRow.mLast;
    if (!cutColumns(outX0, outX1)) return false;
    addDirtySpan(inRow.mY, *outX0, *outX1);
    ensureRow(inRow.mY);
    return true;
}

// Blends the current paint with finer coverage than paintCoverage: components use inCover16
// (0..0x8000), alpha uses inCover8 (0..128). Both callables must keep to their range, since 0x8000
// - f would otherwise go negative.
template <class Cover16, class Cover8>
void PageBuffer8::paintScaled(int inY, int inX0, int inX1, Cover16 inCover16, Cover8 inCover8) {
    const size_t theOffset = size_t(inY) * rowBytes;
    for (int p = 0; p < mComps; ++p) {
        if (!mPaint.def.paint(p)) continue;
        uint8_t* thePlane = mPlanes[p] + theOffset;
        const int c = mPaint.comp[p];
        for (int x = inX0; x <= inX1; ++x) {
            const int f = inCover16(x);
            // With c = 200, f = 0x4000 and an old sample of 100 the result is 150. The largest
            // product, 255 x 0x8000, fits easily in an int.
            thePlane[x] = static_cast<uint8_t>((c * f + (0x8000 - f) * thePlane[x]) >> 15);
        }
    }
    if (!mAlpha) return;
    uint8_t* theAlpha = mAlpha + theOffset;
    for (int x = inX0; x <= inX1; ++x) theAlpha[x] = unite8(theAlpha[x], inCover8(x));
}

// Lays a row carrying its own colours over the planes; the current paint plays no part. Components
// the row lacks keep their old value. inAlpha must give 0..128, and the components are weighted
// here by that alpha, so they must not be multiplied by it beforehand.
template <class Alpha, class Component>
void PageBuffer8::compositeRow(int inY, int inX0, int inX1, int inComps, Alpha inAlpha, Component inComponent) {
    const size_t theOffset = size_t(inY) * rowBytes;
    for (int p = 0; p < std::min(mComps, inComps); ++p) {
        uint8_t* thePlane = mPlanes[p] + theOffset;
        for (int x = inX0; x <= inX1; ++x) {
            const int e = inAlpha(x);
            // Full alpha stores the component directly, the value over8 would give, without
            // reading the old sample.
            if (e == 128) {
                thePlane[x] = static_cast<uint8_t>(inComponent(p, x));
            } else if (e > 0) {
                thePlane[x] = over8(thePlane[x], inComponent(p, x), e);
            }
        }
    }
    // Without an alpha plane the page is opaque, and the union of 128 with anything is 128, so
    // there is nothing to write.
    if (!mAlpha) return;
    uint8_t* theAlpha = mAlpha + theOffset;
    for (int x = inX0; x <= inX1; ++x) theAlpha[x] = unite8(theAlpha[x], inAlpha(x));
}

// Paints the set bits of a one-bit mask at the paint's opacity. Bits are gathered into runs so
// that an opaque paint fills each run at once. Bit x belongs to column x of the page, not to the
// row's first column.
void PageBuffer8::renderbwal(const ScanAlBW* inRow) {
    int x0, x1;
    if (!rowToPaint(*inRow, &x0, &x1)) return;
    auto theSet = [&](int x) { return bitAt(inRow->mData, x); };
    for (int x = x0; x <= x1;) {
        if (!theSet(x)) {
            ++x;
            continue;
        }
        int theEnd = x;
        while (theEnd < x1 && theSet(theEnd + 1)) ++theEnd;
        paintCoverage(inRow->mY, x, theEnd, nullptr, mPaint.alpha);
        x = theEnd + 1;
    }
}

void PageBuffer8::renderalpha(const ScanAl8* inRow) {
    int x0, x1;
    if (rowToPaint(*inRow, &x0, &x1)) paintCoverage(inRow->mY, x0, x1, inRow->mData, 0);
}

// Uses mAlpha2 of the row's alpha planes. Its full value 0x8000 becomes 128 after the shift by 8,
// and 0x4000 becomes 64.
void PageBuffer8::renderalpha(const ScanAl16* inRow) {
    int x0, x1;
    if (!rowToPaint(*inRow, &x0, &x1)) return;
    paintScaled(inRow->mY, x0, x1, [&](int x) { return std::min<int>(inRow->mAlpha2[x], 0x8000); },
                [&](int x) { return std::min(inRow->mAlpha2[x] >> 8, 128); });
}

namespace {

// A unit value (0..1) on an integer scale, truncated; NaN and negatives give 0.
int unitScaled(double inV, int inScale) { return inV > 0 ? static_cast<int>(std::min(inV, 1.0) * inScale) : 0; }

}  // namespace

// Alpha 0.5 becomes 0x4000 for the components and 64 for the alpha plane.
void PageBuffer8::renderalpha(const ScanAlD* inRow) {
    int x0, x1;
    if (!rowToPaint(*inRow, &x0, &x1)) return;
    paintScaled(inRow->mY, x0, x1, [&](int x) { return unitScaled(inRow->mAlpha2[x], 0x8000); },
                [&](int x) { return unitScaled(inRow->mAlpha2[x], 128); });
}

void PageBuffer8::rendercolor(const ScanAlClr8* inRow) {
    int x0, x1;
    if (!rowToPaint(*inRow, &x0, &x1)) return;
    compositeRow(inRow->mY, x0, x1, inRow->mDef.ncomp(), [&](int x) { return std::min<int>(inRow->mData[x], 128); },
                 [&](int p, int x) { return inRow->mPlane[p][x]; });
}

// Components are scaled down by truncation: 65535 gives 255 and 32768 gives 127.
void PageBuffer8::rendercolor(const ScanAlClr16* inRow) {
    int x0, x1;
    if (!rowToPaint(*inRow, &x0, &x1)) return;
    compositeRow(inRow->mY, x0, x1, inRow->mDef.ncomp(), [&](int x) { return std::min(inRow->mAlpha2[x] >> 8, 128); },
                 [&](int p, int x) { return inRow->mPlane[p][x] * 255 / 65535; });
}

// Both alpha and components are cut to 0..1 before scaling, so values out of range cannot wrap in
// a byte.
void PageBuffer8::rendercolor(const ScanAlClrD* inRow) {
    int x0, x1;
    if (!rowToPaint(*inRow, &x0, &x1)) return;
    compositeRow(inRow->mY, x0, x1, inRow->mDef.ncomp(), [&](int x) { return unitScaled(inRow->mAlpha2[x], 128); },
                 [&](int p, int x) { return unitScaled(inRow->mPlane[p][x], 255); });
}

// Copies into the caller's own planes at the same column positions. A row inside the buffer
// returns 1 even when no column overlaps, leaving the caller's data untouched; 0 means the row was
// refused.
int PageBuffer8::getclr8(ScanAlClr8* ioRow) {
    if (ioRow->mY < 0 || ioRow->mY >= height || !(flags & kAllPlanes)) return 0;
    int x0 = ioRow->mFirst, x1 = ioRow->mLast;
    if (!cutColumns(&x0, &x1)) return 1;
    std::memcpy(ioRow->mData + x0, alphaRow(ioRow->mY) + x0, x1 - x0 + 1);
    for (int p = 0; p < std::min(mComps, ioRow->mDef.ncomp()); ++p) {
        std::memcpy(ioRow->mPlane[p] + x0, planeRow(p, ioRow->mY) + x0, x1 - x0 + 1);
    }
    return 1;
}

// Returns the shared working row pointing straight into the planes, so what is written through it
// lands on the page. The next call for another row repoints the same object.
ScanAlClr8* PageBuffer8::getclr8(int inY) {
    if (inY < 0 || inY >= height || !(flags & kAllPlanes)) return nullptr;
    ensureRow(inY);  // the caller may paint through the row
    const size_t theOffset = size_t(inY) * rowBytes;
    mRow.mY = inY;
    // With no alpha plane the first width bytes of mErased stand in; they hold 128 from the opaque
    // erase and are shared by all rows.
    mRow.mData = mAlpha ? mAlpha + theOffset : mErased;
    for (int p = 0; p < mComps; ++p) mRow.mPlane[p] = mPlanes[p] + theOffset;
    return &mRow;
}

// The reading counterpart of getclr8: it does not set up the row, so the pointers may lead to the
// shared erased row and must not be written through. It reuses mRow, so a row obtained earlier
// from either method changes with it.
const ScanAlClr8* PageBuffer8::readRow(int inY) {
    if (inY < 0 || inY >= height || !(flags & kAllPlanes)) return nullptr;
    mRow.mY = inY;
    mRow.mData = const_cast<uint8_t*>(alphaRow(inY));
    for (int p = 0; p < mComps; ++p) mRow.mPlane[p] = const_cast<uint8_t*>(planeRow(p, inY));
    return &mRow;
}

int PageBuffer8::getclr16(ScanAlClr16* ioRow) {
    if (ioRow->mY < 0 || ioRow->mY >= height || !(flags & kAllPlanes)) return 0;
    int x0 = ioRow->mFirst, x1 = ioRow->mLast;
    if (!cutColumns(&x0, &x1)) return 1;
    const uint8_t* theAlpha = alphaRow(ioRow->mY);
    for (int x = x0; x <= x1; ++x) {
        // The single alpha plane serves as shape and both alphas: 128 becomes 0x8000.
        const uint16_t a = static_cast<uint16_t>(theAlpha[x] << 8);
        ioRow->mShape[x] = ioRow->mAlpha1[x] = ioRow->mAlpha2[x] = a;
    }
    for (int p = 0; p < std::min(mComps, ioRow->mDef.ncomp()); ++p) {
        const uint8_t* thePlane = planeRow(p, ioRow->mY);
        // Multiplying by 257 repeats the byte, so 255 reaches 65535 exactly.
        for (int x = x0; x <= x1; ++x) ioRow->mPlane[p][x] = static_cast<uint16_t>(thePlane[x] * 257);
    }
    return 1;
}

int PageBuffer8::getalphaD(ScanAlD* ioRow) {
    if (ioRow->mY < 0 || ioRow->mY >= height || !(flags & kAllPlanes)) return 0;
    int x0 = ioRow->mFirst, x1 = ioRow->mLast;
    if (!cutColumns(&x0, &x1)) return 1;
    const uint8_t* theAlpha = alphaRow(ioRow->mY);
    for (int x = x0; x <= x1; ++x) ioRow->mShape[x] = ioRow->mAlpha1[x] = ioRow->mAlpha2[x] = theAlpha[x] / 128.0;
    return 1;
}

// getalphaD makes the row checks and fills the alpha planes. It also returns 1 when no column
// overlaps, so the columns are cut again here.
int PageBuffer8::getclrD(ScanAlClrD* ioRow) {
    if (!getalphaD(ioRow)) return 0;
    int x0 = ioRow->mFirst, x1 = ioRow->mLast;
    if (!cutColumns(&x0, &x1)) return 1;
    for (int p = 0; p < std::min(mComps, ioRow->mDef.ncomp()); ++p) {
        const uint8_t* thePlane = planeRow(p, ioRow->mY);
        for (int x = x0; x <= x1; ++x) ioRow->mPlane[p][x] = thePlane[x] / 255.0;
    }
    return 1;
}

// Writes interleaved samples, output sample p coming from plane inOrder[p]. Output begins at the
// first column left after the cut: for the range -2..5, outRow[0] belongs to column 0. Unlike
// getclr8, an empty range returns 0.
int PageBuffer8::getScanLine(int inY, const int inRange[2], const int* inOrder, uint8_t* outRow) {
    if (inY < 0 || inY >= height || !(flags & kAllPlanes)) return 0;
    int x0 = inRange[0], x1 = inRange[1];
    if (!cutColumns(&x0, &x1)) return 0;
    if (mComps == 1) {
        std::memcpy(outRow, planeRow(inOrder[0], inY) + x0, x1 - x0 + 1);
        return 1;
    }
    const uint8_t* thePlanes[kMaxPlanes];
    for (int p = 0; p < mComps; ++p) thePlanes[p] = planeRow(inOrder[p], inY);
    if (!rowValid(inY)) {
        // A row nothing painted is the erase colour throughout: one pixel, then copies of what is written.
        const size_t thePixel = size_t(mComps), theBytes = size_t(x1 - x0 + 1) * thePixel;
        for (int p = 0; p < mComps; ++p) outRow[p] = thePlanes[p][0];
        // Each pass copies what is already written, so source and target never overlap. Ten pixels
        // of 3 components grow as 3, 6, 12, 24, then the last 6 bytes to 30.
        for (size_t theDone = thePixel; theDone < theBytes; theDone *= 2) {
            std::memcpy(outRow + theDone, outRow, std::min(theDone, theBytes - theDone));
        }
        return 1;
    }
    const int n = x1 - x0 + 1;
    if (mComps == 3) {
        interleave3(thePlanes[0] + x0, thePlanes[1] + x0, thePlanes[2] + x0, n, outRow);
    } else if (mComps == 4) {
        interleave4(thePlanes[0] + x0, thePlanes[1] + x0, thePlanes[2] + x0, thePlanes[3] + x0, n, outRow);
    } else {
        for (int x = x0; x <= x1; ++x) {
            for (int p = 0; p < mComps; ++p) *outRow++ = thePlanes[p][x];
        }
    }
    return 1;
}

int PageBuffer8::getAlphaScanBuffer8(int inY, const int inRange[2], uint8_t* outRow) {
    if (inY < 0 || inY >= height || !(flags & kAllPlanes)) return 0;
    int x0 = inRange[0], x1 = inRange[1];
    if (!cutColumns(&x0, &x1)) return 0;
    const uint8_t* theAlpha = alphaRow(inY);
    // Stretches 0..128 to 0..255: 128 gives 255 and 64 gives 127.
    for (int x = x0; x <= x1; ++x) *outRow++ = static_cast<uint8_t>(theAlpha[x] * 255 >> 7);
    return 1;
}

int PageBuffer8::getAlphaRow(ScanAl8* ioRow) const {
    if (ioRow->mY < 0 || ioRow->mY >= height || !(flags & kAllPlanes)) return 0;
    int x0 = ioRow->mFirst, x1 = ioRow->mLast;
    if (!cutColumns(&x0, &x1)) return 1;
    std::memcpy(ioRow->mData + x0, alphaRow(ioRow->mY) + x0, x1 - x0 + 1);
    return 1;
}

int PageBuffer8::getAlphaRow16(ScanAl16* ioRow) const {
    if (ioRow->mY < 0 || ioRow->mY >= height || !(flags & kAllPlanes)) return 0;
    // The caller's row may be narrower than this buffer, so its own width bounds the columns as
    // well.
    int x0 = ioRow->mFirst, x1 = std::min(ioRow->mLast, ioRow->mWidth - 1);
    if (!cutColumns(&x0, &x1)) return 1;
    const uint8_t* theAlpha = alphaRow(ioRow->mY);
    for (int x = x0; x <= x1; ++x) {
        ioRow->mShape[x] = ioRow->mAlpha1[x] = ioRow->mAlpha2[x] = static_cast<uint16_t>(theAlpha[x] << 8);
    }
    return 1;
}

// Uses this buffer as a mask and colour source for the caller's row. Columns are those of the
// caller; subtracting inOrigin gives the position in this buffer, and columns falling outside it
// become fully transparent rather than being dropped.
void PageBuffer8::renclrspan(const int inOrigin[2], const int inRange[2], const ScanAlClr16* inRow, RenProc* inRenderer) {
    // The difference is taken in 64 bits, so extreme origins cannot overflow before the range
    // test.
    const int64_t y = int64_t{inRow->mY} - inOrigin[1];
    if (!inRenderer || y < 0 || y >= height || !(flags & kAllPlanes) || !inRow->mAlpha2) return;
    const int x0 = std::max(inRange[0], 0), x1 = std::min(inRange[1], inRow->mWidth - 1);
    if (x1 < x0) return;
    // The caller's row is lent: the lowered copy goes on.
    ScanAlClr16 theRow;
    // A buffer without components acts as a pure mask; the row then takes the caller's definition.
    const ClrDef theDef = mComps > 0 ? clrdef : inRow->mDef;
    theRow.init(theDef, inRow->mWidth, RowAlloc::No);
    // The size comes from reqbytes, so init must have set the definition and width first.
    theRow.distmem(scratch(theRow.reqbytes()));
    theRow.setcover(x0, x1, inRow->mY);
    const uint8_t* theAlpha = alphaRow(int(y));
    for (int x = x0; x <= x1; ++x) {
        const int64_t bx = int64_t{x} - inOrigin[0];
        const bool theInside = bx >= 0 && bx < width;
        const uint16_t theLimit = theInside ? static_cast<uint16_t>(theAlpha[bx] << 8) : 0;
        // The smaller value wins, not the product: an alpha of 0x6000 under a buffer alpha of 64
        // (0x4000) becomes 0x4000.
        theRow.mShape[x] = std::min(inRow->mShape[x], theLimit);
        theRow.mAlpha1[x] = std::min(inRow->mAlpha1[x], theLimit);
        theRow.mAlpha2[x] = std::min(inRow->mAlpha2[x], theLimit);
        for (int p = 0; p < mComps; ++p) theRow.mPlane[p][x] = theInside ? static_cast<uint16_t>(planeRow(p, int(y))[bx] * 257) : 0;
    }
    if (mComps == 0) {
        // The cast picks the alpha-only overload, as there are no colours to lend.
        inRenderer->renderalpha(static_cast<const ScanAl16*>(&theRow));
    } else {
        inRenderer->rendercolor(&theRow);
    }
}

// Erasing the whole buffer only records the colour and marks every row as untouched; a smaller
// rectangle is written at once. A null range means all rows or all columns, and bounds outside the
// buffer are cut.
void PageBuffer8::erase(const ClrComp* inColour, const int* inRows, const int* inCols) {
    if (!(flags & kAllPlanes)) return;
    Clr8 theColour;
    if (inColour) {
        theColour.set(*inColour);
    } else {
        theColour.init(255);
    }
    int y0 = inRows ? inRows[0] : 0, y1 = inRows ? inRows[1] : height - 1;
    int x0 = inCols ? inCols[0] : 0, x1 = inCols ? inCols[1] : width - 1;
    if (y0 >= height || x0 >= width) return;
    y0 = std::max(y0, 0);
    x0 = std::max(x0, 0);
    y1 = std::min(y1, height - 1);
    x1 = std::min(x1, width - 1);
    if (y1 < y0 || x1 < x0) return;
    const int n = x1 - x0 + 1;
    // A page erased whole is painted at full size again after a 4 x 4 reduction.
    if (!inRows && !inCols) mRow.mLast = width - 1;
    if (y0 == 0 && y1 == height - 1 && x0 == 0 && n == width) {
        // An opaque page needs no alpha plane; any other colour needs one.
        if (theColour.alpha == 128) {
            MemoryPool::freeMem(std::exchange(mAlpha, nullptr));
        } else if (!mAlpha) {
            // Done before the new colour is stored, so a failed allocation leaves the old page as
            // it was.
            makeAlphaPlane();
        }
        mErase = theColour;
        // Records that pixels outside the dirty area have alpha 0. A partial erase with any other
        // alpha withdraws it below.
        mClearOutsideDirty = mErase.alpha == 0;
        std::memset(mErased, mErase.alpha, width);
        for (int p = 0; p < mComps; ++p) std::memset(mErased + size_t(p + 1) * width, mErase.comp[std::min(p, 7)], width);
        std::memset(mValid, 0, (size_t(height) + 7) / 8);
        mAllValid = false;
        return;
    }
    if (!mAlpha && theColour.alpha != 128) makeAlphaPlane();
    if (theColour.alpha != 0) mClearOutsideDirty = false;
    for (int y = y0; y <= y1; ++y) {
        // The rest of the row must hold its old erase colour before part of it is overwritten, or
        // a later first touch would erase the new rectangle.
        ensureRow(y);
        const size_t theOffset = size_t(y) * rowBytes + x0;
        if (mAlpha) std::memset(mAlpha + theOffset, theColour.alpha, n);
        for (int p = 0; p < mComps; ++p) std::memset(mPlanes[p] + theOffset, theColour.comp[std::min(p, 7)], n);
    }
}

// Puts the colour behind what is painted, from the top left corner within inSize. The alpha plane
// is read as the weight and stays unchanged.
void PageBuffer8::compositeBackdrop(const ClrComp& inColour, const int* inSize) {
    if (!(flags & kAllPlanes)) return;
    Clr8 theColour;
    theColour.set(inColour);
    // Over an opaque page the backdrop shows nowhere.
    if (theColour.alpha == 0 || !mAlpha) return;
    const int w = inSize ? std::min(inSize[0], width) : width;
    const int h = inSize ? std::min(inSize[1], height) : height;
    for (int y = 0; y < h; ++y) {
        ensureRow(y);
        const size_t theOffset = size_t(y) * rowBytes;
        const uint8_t* theAlpha = mAlpha + theOffset;
        for (int p = 0; p < mComps; ++p) {
            uint8_t* thePlane = mPlanes[p] + theOffset;
            const int c = theColour.comp[p];
            for (int x = 0; x < w; ++x) {
                const int a = std::min<int>(theAlpha[x], 128);
                // A sample of 200 at alpha 32 over colour 100 gives (6400 + 9600) >> 7 = 125.
                thePlane[x] = static_cast<uint8_t>((thePlane[x] * a + (128 - a) * c) >> 7);
            }
        }
    }
}

// Averages each 4 x 4 block into one pixel, written to the top left part of the same planes. This
// works in place because a result never lands on a sample that a later block still has to read.
// Columns and rows left over from a multiple of 4 are dropped.
void PageBuffer8::ssreduce(const ClrComp* inColour) {
    if (!(flags & kAllPlanes)) return;
    Clr8 theColour;
    if (inColour) {
        theColour.set(*inColour);
    } else {
        theColour.init(255);
    }
    // The loops below read mAlpha and the planes directly, so an opaque page needs a real alpha
    // plane and every row must be set up.
    if (!mAlpha) makeAlphaPlane();
    settleRows();
    static constexpr int kAlphaWeight[4][4] = {{8, 14, 14, 8}, {14, 28, 28, 14}, {14, 28, 28, 14}, {8, 14, 14, 8}};
    // These weights add up to 65536, so a block wholly at 128 gives exactly 128 after the shift by
    // 16.
    static constexpr int kCoverWeight[4][4] = {
        {1820, 3640, 3640, 1820}, {3640, 7284, 7284, 3640}, {3640, 7284, 7284, 3640}, {1820, 3640, 3640, 1820}};
    const int theCols = width / 4, theRows = height / 4;
    for (int p = 0; p < mComps; ++p) {
        uint8_t* thePlane = mPlanes[p];
        for (int Y = 0; Y < theRows; ++Y) {
            for (int X = 0; X < theCols; ++X) {
                int64_t theW = 0, theSum = 0;
                for (int j = 0; j < 4; ++j) {
                    const size_t theOffset = size_t(4 * Y + j) * rowBytes + 4 * X;
                    for (int i = 0; i < 4; ++i) {
                        // Weighting by alpha keeps unpainted samples out of the colour: one sample
                        // of 200 at alpha 128 among fifteen at alpha 0 still averages to 200.
                        const int wa = kAlphaWeight[j][i] * mAlpha[theOffset + i];
                        theW += wa;
                        theSum += int64_t(wa) * thePlane[theOffset + i];
                    }
                }
                thePlane[size_t(Y) * rowBytes + X] =
                    theW == 0 ? theColour.comp[std::min(p, 7)] : static_cast<uint8_t>(std::min<int64_t>(theSum / theW, 255));
            }
        }
    }
    // Alpha is reduced last, because every component pass needs it at full size. With only the
    // four centre samples at 128, the sum is 29136 x 128, giving 56.
    for (int Y = 0; Y < theRows; ++Y) {
        for (int X = 0; X < theCols; ++X) {
            int64_t theSum = 0;
            for (int j = 0; j < 4; ++j) {
                const size_t theOffset = size_t(4 * Y + j) * rowBytes + 4 * X;
                for (int i = 0; i < 4; ++i) theSum += int64_t(kCoverWeight[j][i]) * mAlpha[theOffset + i];
            }
            mAlpha[size_t(Y) * rowBytes + X] = static_cast<uint8_t>(std::min<int64_t>(theSum >> 16, 128));
        }
    }
    dirtyDiv4();
}

// Narrows the working row to the reduced columns as well, so painters using it stop there: width
// 100 leaves 0..24. A whole erase with null ranges widens it again.
void PageBuffer8::dirtyDiv4() {
    AABuffer::dirtyDiv4();
    mRow.mFirst = 0;
    mRow.mLast = width / 4 - 1;
}

void PageBuffer8::renbuffer8(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer) {
    renderRows(inM, inM2, inRenderer, 1);
}

void PageBuffer8::renbuffer8AA(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer) {
    renderRows(inM, inM2, inRenderer, 4);
}

// Supplies paintBufferImage with a callback that fetches one source pixel into column x of an
// 8-bit row. The callback does not check its source position, which must lie inside the buffer;
// untouched rows are read without being set up.
void PageBuffer8::renderRows(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer, int inScale) {
    if (!(flags & kAllPlanes) || !inRenderer || width == 0 || height == 0) return;
    paintBufferImage<ScanAlClr8>(*this, mComps, inM, inM2, inRenderer, inScale,
                                 [this](ScanAlClr8& ioRow, int x, int inSourceX, int inSourceY, int inComps) {
                                     ioRow.mData[x] = alphaRow(inSourceY)[inSourceX];
                                     for (int p = 0; p < inComps; ++p) ioRow.mPlane[p][x] = planeRow(p, inSourceY)[inSourceX];
                                 });
}
