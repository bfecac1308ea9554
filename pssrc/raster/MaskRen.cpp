/*
 * Marks coverage into one-bit planes, cuts rows down to a one-bit mask, and replays a one-bit
 * raster as coverage rows. Filtered spans and one-bit rows become bit rows built in the scratch
 * block; alpha and colour rows are copied there and lose their alpha wherever the mask bit is
 * clear, so the caller's row stays untouched. One filter reads the mask at the device pixel
 * itself, the other steps through its samples by an image map and collects the kept bits in
 * scratch first. Scratch is shared between these steps, so the order in which it is requested and
 * filled matters.
 */
#include "pssrc/raster/MaskRen.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/pixel/ScanAl.h"
#include "pssrc/raster/BitSpans.h"
#include "pssrc/raster/PageBufferBW.h"
#include "pssrc/raster/SpanBatch.h"

namespace {

// The columns of a span, truncated, within 0..inWidth - 1; false when none is left.
bool spanColumns(const Span& inSpan, int inWidth, int* outX0, int* outX1) {
    // An empty or reversed span is dropped before its ends are truncated: one from 5.9 to 5.2
    // would otherwise run from column 5 to column 5 and cover a pixel.
    if (!(inSpan.x0 <= inSpan.x1)) return false;
    *outX0 = std::max(spanColumn(inSpan.x0, -1, inWidth), 0);
    *outX1 = std::min(spanColumn(inSpan.x1, -1, inWidth), inWidth - 1);
    // When all columns lie left of the row, the start is raised to 0 and the end stays below it;
    // when all lie right, the end is lowered to inWidth - 1 and the start stays beyond it. Both
    // fail here.
    return *outX0 <= *outX1;
}

// The last column a one-bit row can hold.
int lastBitColumn(const ScanAlBW& inRow) { return std::min(inRow.mWidth, inRow.mBytew * 8) - 1; }

// Alpha and components of columns x0..x1 copied between rows of one type; alpha cleared at a column.
void copyAlpha(const ScanAl8& inFrom, ScanAl8& outTo, int inX0, int inX1) {
    // Expects a range that is not reversed, since a negative count would turn into a huge size_t;
    // passKept returns on an empty range before it lends a row.
    std::memcpy(outTo.mData + inX0, inFrom.mData + inX0, size_t(inX1 - inX0 + 1));
}
void copyAlpha(const ScanAl16& inFrom, ScanAl16& outTo, int inX0, int inX1) {
    // The count is in bytes while the plane pointers move in elements: columns 2..5 copy 8 bytes,
    // starting 4 bytes into each plane.
    const size_t n = size_t(inX1 - inX0 + 1) * sizeof(uint16_t);
    std::memcpy(outTo.mShape + inX0, inFrom.mShape + inX0, n);
    std::memcpy(outTo.mAlpha1 + inX0, inFrom.mAlpha1 + inX0, n);
    std::memcpy(outTo.mAlpha2 + inX0, inFrom.mAlpha2 + inX0, n);
}
void copyAlpha(const ScanAlD& inFrom, ScanAlD& outTo, int inX0, int inX1) {
    const size_t n = size_t(inX1 - inX0 + 1) * sizeof(double);
    std::memcpy(outTo.mShape + inX0, inFrom.mShape + inX0, n);
    std::memcpy(outTo.mAlpha1 + inX0, inFrom.mAlpha1 + inX0, n);
    std::memcpy(outTo.mAlpha2 + inX0, inFrom.mAlpha2 + inX0, n);
}
// Clears every alpha plane the row type has; the components of a colour row stay as they were
// copied.
void clearAlpha(ScanAl8& ioRow, int inX) { ioRow.mData[inX] = 0; }
void clearAlpha(ScanAl16& ioRow, int inX) { ioRow.mShape[inX] = ioRow.mAlpha1[inX] = ioRow.mAlpha2[inX] = 0; }
void clearAlpha(ScanAlD& ioRow, int inX) { ioRow.mShape[inX] = ioRow.mAlpha1[inX] = ioRow.mAlpha2[inX] = 0; }

// A copy of inRow over x0..x1 (alpha and, for colour rows, components) in memory at inBlock, which
// holds the row's reqbytes.
template <class Row>
void lendRow(const Row& inRow, Row& outRow, uint8_t* inBlock, int inX0, int inX1) {
    // The planes have to lie in the block before anything is copied: the clearing that follows
    // must write there and not into the caller's row.
    outRow.distmem(inBlock);
    outRow.setcover(inX0, inX1, inRow.mY);
    copyAlpha(inRow, outRow, inX0, inX1);
    // Alpha row types have no mDef, so the test is made at compile time and one template serves
    // both alpha and colour rows.
    if constexpr (requires { inRow.mDef; }) {
        const int theComps = std::min(inRow.mDef.ncomp(), kMaxClrComps);
        for (int p = 0; p < theComps; ++p) {
            std::memcpy(outRow.mPlane[p] + inX0, inRow.mPlane[p] + inX0, size_t(inX1 - inX0 + 1) * sizeof(*inRow.mPlane[p]));
        }
    }
}

// Rows are lent after the bit row at the front of the scratch block, aligned for doubles.
size_t bitRowBytes(int inWidth) { return ((size_t(std::max(inWidth, 0)) + 7) / 8 + 15) & ~size_t{15}; }

// Passes columns x0..x1 of inRow on with alpha cleared where inKept(x) is false; the row passed is
// trimmed to its first and last kept column; nothing when none is kept.
template <class Row, class Kept, class Pass>
void passKept(RenProc& inOwner, const Row* inRow, int inX0, int inX1, size_t inFront, Kept inKept, Pass inPass) {
    while (inX0 <= inX1 && !inKept(inX0)) ++inX0;
    while (inX1 >= inX0 && !inKept(inX1)) --inX1;
    // Also reached with a range that was empty from the start: neither loop then runs or reads a
    // mask bit.
    if (inX1 < inX0) return;
    Row theRow(*inRow);
    // Front part and row are requested as one block, because the kept bits of an image mask live
    // in the front and inKept still reads them while the row behind is being filled.
    uint8_t* theBlock = inOwner.scratch(inFront + theRow.reqbytes()) + inFront;
    lendRow(*inRow, theRow, theBlock, inX0, inX1);
    // Clears the holes between the kept ends: with columns 3, 4 and 7 kept out of 0..9, the row
    // covers 3..7 and columns 5 and 6 get zero alpha.
    for (int x = inX0; x <= inX1; ++x) {
        if (!inKept(x)) clearAlpha(theRow, x);
    }
    inPass(&theRow);
}

}  // namespace

// --- BWMarkRen ------------------------------------------------------------------------------------

BWMarkRen::BWMarkRen(PageBufferBW* inBuffer) : RenProc(inBuffer), mBuffer(inBuffer) {}

// mBuffer is the next stage held under its own type, so both change together; otherwise marks
// would go to one buffer and calls passed down the chain to another.
void BWMarkRen::setBuffer(PageBufferBW* inBuffer) {
    mBuffer = inBuffer;
    setnext(inBuffer);
}

void BWMarkRen::renderspans(const SpanBatch* inBatch) {
    if (!mBuffer || !mBuffer->valid()) return;
    for (int i = 0; i < std::min(inBatch->count, SpanBatch::kCapacity); ++i) {
        const Span& theSpan = inBatch->spans[i];
        int x0, x1;
        // The row is tested here and the columns by spanColumns, so markSpan gets positions inside
        // the buffer only. A span outside is skipped and the rest of the batch still drawn.
        if (theSpan.y < 0 || theSpan.y >= mBuffer->height || !spanColumns(theSpan, mBuffer->width, &x0, &x1)) continue;
        mBuffer->markSpan(theSpan.y, x0, x1);
    }
}

void BWMarkRen::renderbwal(const ScanAlBW* inRow) {
    if (!mBuffer || !mBuffer->valid() || !inRow->mData) return;
    const int y = inRow->mY;
    if (y < 0 || y >= mBuffer->height) return;
    const int x0 = std::max(inRow->mFirst, 0);
    // Three limits hold the right end: the row's cover, the buffer's width and the bits the row
    // can store. A 20-column row with 2 bytes of data stops at column 15.
    const int x1 = std::min({inRow->mLast, mBuffer->width - 1, lastBitColumn(*inRow)});
    int theFirst, theLast;
    // A row whose bits are all clear returns here, so it does not grow the dirty rectangle.
    if (!setBitRange(inRow->mData, x0, x1, &theFirst, &theLast)) return;
    // Plane -1 is the alpha plane and components count from 0. Bits are ORed in, so earlier marks
    // survive.
    if (mBuffer->alphaPlane()) orSpanBits(theFirst, theLast, mBuffer->row(-1, y), inRow->mData);
    for (int p = 0; p < mBuffer->components(); ++p) orSpanBits(theFirst, theLast, mBuffer->row(p, y), inRow->mData);
    mBuffer->addDirtySpan(y, theFirst, theLast);
}

// --- ClipMaskRen ----------------------------------------------------------------------------------

ClipMaskRen::ClipMaskRen(RenProc* inNext, PageBufferBW* inMask) : RenProc(inNext), mMask(inMask) {}

// Null means that nothing passes in this row, whether the mask is missing, has no dirty pixels
// there or has no plane to read. Callers must stop on it rather than paint unclipped.
const uint8_t* ClipMaskRen::maskRow(int inY) const {
    if (!mMask || !mMask->valid() || mMask->dirtyEmpty()) return nullptr;
    if (inY < std::max(mMask->dirtyY0, 0) || inY > std::min(mMask->dirtyY1, mMask->height - 1)) return nullptr;
    const int thePlane = mMask->maskPlane();
    return thePlane < -1 ? nullptr : mMask->row(thePlane, inY);
}

// When the two ranges do not meet, the next stage is told nothing; rows that arrive all the same
// fail the dirty-row test in maskRow.
void ClipMaskRen::setrange(int inY0, int inY1) {
    if (!mMask || !next) return;
    inY0 = std::max(inY0, mMask->dirtyY0);
    inY1 = std::min(inY1, mMask->dirtyY1);
    if (inY0 <= inY1) next->setrange(inY0, inY1);
}

// A null inBits stands for a span, where every column is covered, so the mask's own bits are the
// result and no AND is needed.
void ClipMaskRen::passBits(int inY, int inX0, int inX1, const uint8_t* inBits) {
    const uint8_t* theMask = maskRow(inY);
    if (!theMask || !next) return;
    inX0 = std::max({inX0, mMask->dirtyX0, 0});
    inX1 = std::min({inX1, mMask->dirtyX1, mMask->width - 1});
    if (inX1 < inX0) return;
    // Bits sit at their device columns, as in the mask row, so the two combine without shifting.
    // The block is not cleared first, so only bits within the cover passed on have a meaning.
    uint8_t* theBits = scratch(size_t(mMask->bytesPerRow()));
    if (inBits) {
        copySpanBits(inX0, inX1, theBits, inBits);
        andSpanBits(inX0, inX1, theBits, theMask);
    } else {
        copySpanBits(inX0, inX1, theBits, theMask);
    }
    int theFirst, theLast;
    if (!setBitRange(theBits, inX0, inX1, &theFirst, &theLast)) return;
    ScanAlBW theRow(theBits, inY, theFirst, theLast);
    theRow.init(mMask->width);
    next->renderbwal(&theRow);
}

// Each span goes on as a row of its own: two spans on one row make two calls of renderbwal.
void ClipMaskRen::renderspans(const SpanBatch* inBatch) {
    if (!mMask) return;
    for (int i = 0; i < std::min(inBatch->count, SpanBatch::kCapacity); ++i) {
        int x0, x1;
        if (spanColumns(inBatch->spans[i], mMask->width, &x0, &x1)) passBits(inBatch->spans[i].y, x0, x1, nullptr);
    }
}

void ClipMaskRen::renderbwal(const ScanAlBW* inRow) {
    if (!inRow->mData) return;
    passBits(inRow->mY, inRow->mFirst, std::min(inRow->mLast, lastBitColumn(*inRow)), inRow->mData);
}

// The callers' lambdas use next without a test of their own; they rely on the return here when it
// is null.
template <class Row, class Clear>
void ClipMaskRen::passMasked(const Row* inRow, Clear inPass) {
    const uint8_t* theMask = maskRow(inRow->mY);
    if (!theMask || !next) return;
    const int x0 = std::max({inRow->mFirst, mMask->dirtyX0, 0});
    const int x1 = std::min({inRow->mLast, mMask->dirtyX1, mMask->width - 1, inRow->mWidth - 1});
    // The front size is 0 because the mask bits are read from the mask buffer, which the scratch
    // copy of the row does not overwrite.
    passKept(*this, inRow, x0, x1, 0, [&](int x) { return bitAt(theMask, x); }, inPass);
}

void ClipMaskRen::renderalpha(const ScanAlD* inRow) {
    passMasked(inRow, [&](const ScanAlD* inKept) { next->renderalpha(inKept); });
}
void ClipMaskRen::renderalpha(const ScanAl8* inRow) {
    passMasked(inRow, [&](const ScanAl8* inKept) { next->renderalpha(inKept); });
}
void ClipMaskRen::renderalpha(const ScanAl16* inRow) {
    passMasked(inRow, [&](const ScanAl16* inKept) { next->renderalpha(inKept); });
}
void ClipMaskRen::rendercolor(const ScanAlClrD* inRow) {
    passMasked(inRow, [&](const ScanAlClrD* inKept) { next->rendercolor(inKept); });
}
void ClipMaskRen::rendercolor(const ScanAlClr8* inRow) {
    passMasked(inRow, [&](const ScanAlClr8* inKept) { next->rendercolor(inKept); });
}
void ClipMaskRen::rendercolor(const ScanAlClr16* inRow) {
    passMasked(inRow, [&](const ScanAlClr16* inKept) { next->rendercolor(inKept); });
}

// --- ImageClipRen ---------------------------------------------------------------------------------

ImageClipRen::ImageClipRen(RenProc* inNext, PageBufferBW* inMask, const ImageMap& inMap, bool inTouching)
    : RenProc(inNext), mMask(inMask), mMap(inMap), mScan(nullptr) {
    // The scan works on the member copy of the map, so the caller's map is not needed once the
    // constructor returns.
    mScan.setMap(&mMap);
    mScan.setTouching(inTouching);
    mMap.deviceBBox(mBox);
}

// Tests one mask sample for each device column and leaves the result as bits at the front of the
// scratch block, where passBits and passMasked pick it up. On success the range can only have
// become narrower.
bool ImageClipRen::keptBits(int inY, int* ioX0, int* ioX1) {
    if (!mMask || !mMask->valid() || mMask->width == 0 || mMask->height == 0 || !next) return false;
    if (inY < mBox[2] || inY > mBox[3]) return false;
    const int thePlane = mMask->maskPlane();
    if (thePlane < -1) return false;
    const int theRange[2] = {std::max({*ioX0, mBox[0], 0}), std::min(*ioX1, mBox[1])};
    if (theRange[1] < theRange[0]) return false;
    int theRun[2];
    PixelStepper theStep;
    if (!mScan.scanSpan(inY, theRange, theRun, &theStep)) return false;
    // Room for bits from column 0 up to the run's end, rounded up to 16 bytes: a run ending at
    // column 129 needs 17 bytes and gets 32. Only the run itself is cleared.
    uint8_t* theBits = scratch(bitRowBytes(theRun[1] + 1));
    clearSpanBits(theRun[0], theRun[1], theBits);
    for (int x = theRun[0]; x <= theRun[1]; ++x, theStep.step()) {
        // A step at the mask's edge may land just outside the samples, so it is held to the
        // nearest one: in a mask 8 wide, column 8 reads 7 and column -1 reads 0.
        const int sx = std::clamp(theStep.column(), 0, mMask->width - 1);
        const int sy = std::clamp(theStep.row(), 0, mMask->height - 1);
        if (bitAt(mMask->row(thePlane, sy), sx)) setBit(theBits, x);
    }
    return setBitRange(theBits, theRun[0], theRun[1], ioX0, ioX1);
}

void ImageClipRen::passBits(int inY, int inX0, int inX1, const uint8_t* inBits) {
    if (!keptBits(inY, &inX0, &inX1)) return;
    // Asks for no further room and so gets back the block that keptBits has just filled.
    uint8_t* theBits = scratch(0);
    if (inBits) andSpanBits(inX0, inX1, theBits, inBits);
    int theFirst, theLast;
    // The AND may have cleared bits at either end, so the range is trimmed a second time.
    if (!setBitRange(theBits, inX0, inX1, &theFirst, &theLast)) return;
    ScanAlBW theRow(theBits, inY, theFirst, theLast);
    // The row is declared just wide enough for its last set bit, not as wide as the device.
    theRow.init(theLast + 1);
    next->addDirtySpan(inY, theFirst, theLast);
    next->renderbwal(&theRow);
}

void ImageClipRen::renderspans(const SpanBatch* inBatch) {
    for (int i = 0; i < std::min(inBatch->count, SpanBatch::kCapacity); ++i) {
        const Span& theSpan = inBatch->spans[i];
        int x0, x1;
        // The box's right end serves as the row width here; if it is negative, the mapped mask
        // lies left of the device and every span is dropped.
        if (spanColumns(theSpan, mBox[1] + 1, &x0, &x1)) passBits(theSpan.y, x0, x1, nullptr);
    }
}

void ImageClipRen::renderbwal(const ScanAlBW* inRow) {
    if (!inRow->mData) return;
    passBits(inRow->mY, inRow->mFirst, std::min(inRow->mLast, lastBitColumn(*inRow)), inRow->mData);
}

template <class Row, class Clear>
void ImageClipRen::passMasked(const Row* inRow, Clear inPass) {
    int x0 = inRow->mFirst, x1 = std::min(inRow->mLast, inRow->mWidth - 1);
    // Replaces x0 and x1 by the kept range, and also returns false without a next stage, which the
    // callers' lambdas rely on.
    if (!keptBits(inRow->mY, &x0, &x1)) return;
    // The kept bits stay at the front of the scratch block, which keeps them when it grows for the
    // lent row: they are read from wherever the block is.
    passKept(*this, inRow, x0, x1, bitRowBytes(x1 + 1), [this](int x) { return bitAt(scratch(0), x); }, inPass);
}

void ImageClipRen::renderalpha(const ScanAlD* inRow) {
    passMasked(inRow, [&](const ScanAlD* inKept) { next->renderalpha(inKept); });
}
void ImageClipRen::renderalpha(const ScanAl8* inRow) {
    passMasked(inRow, [&](const ScanAl8* inKept) { next->renderalpha(inKept); });
}
void ImageClipRen::renderalpha(const ScanAl16* inRow) {
    passMasked(inRow, [&](const ScanAl16* inKept) { next->renderalpha(inKept); });
}
void ImageClipRen::rendercolor(const ScanAlClrD* inRow) {
    passMasked(inRow, [&](const ScanAlClrD* inKept) { next->rendercolor(inKept); });
}
void ImageClipRen::rendercolor(const ScanAlClr8* inRow) {
    passMasked(inRow, [&](const ScanAlClr8* inKept) { next->rendercolor(inKept); });
}
void ImageClipRen::rendercolor(const ScanAlClr16* inRow) {
    passMasked(inRow, [&](const ScanAlClr16* inKept) { next->rendercolor(inKept); });
}

// --- paintBWRaster --------------------------------------------------------------------------------

void paintBWRaster(const PageBufferBW& inRaster, const int inPos[2], RenProc* inRenderer) {
    if (!inRenderer || !inRaster.valid() || inRaster.dirtyEmpty()) return;
    const int thePlane = inRaster.maskPlane();
    if (thePlane < -1) return;
    BufferInfo theInfo;
    inRenderer->getInfo(&theInfo);
    // Position and dirty edge are added in 64 bits before clipping. A raster at x = -3 with dirty
    // columns 0..9 covers device columns 0..6.
    const int64_t theX = inPos[0], theY = inPos[1];
    const int y0 = static_cast<int>(std::max<int64_t>(theY + inRaster.dirtyY0, 0));
    const int y1 = static_cast<int>(std::min<int64_t>(theY + inRaster.dirtyY1, int64_t{theInfo.height} - 1));
    const int x0 = static_cast<int>(std::max<int64_t>(theX + inRaster.dirtyX0, 0));
    const int x1 = static_cast<int>(std::min<int64_t>(theX + inRaster.dirtyX1, int64_t{theInfo.width} - 1));
    if (y1 < y0 || x1 < x0) return;
    inRenderer->setrange(y0, y1);
    const size_t theBytes = (size_t(theInfo.width) + 7) / 8;
    std::vector<uint8_t, PoolAllocator<uint8_t>> theBits(theBytes);
    for (int y = y0; y <= y1; ++y) {
        // One bit row serves all rows and the loop below only sets bits, so the previous row's
        // bits have to go first.
        std::fill(theBits.begin(), theBits.end(), 0);
        const uint8_t* theSource = inRaster.row(thePlane, static_cast<int>(y - theY));
        for (int x = x0; x <= x1; ++x) {
            // Goes back from device to raster column: at position -3, device column 0 reads raster
            // column 3.
            if (bitAt(theSource, static_cast<int>(x - theX))) setBit(theBits.data(), x);
        }
        // The cover stays x0..x1 and is not trimmed to the set bits, so a row without any set bit
        // is passed on too.
        ScanAlBW theRow(theBits.data(), y, x0, x1);
        theRow.init(theInfo.width);
        inRenderer->renderbwal(&theRow);
    }
    // Sent once, after the last row; the early returns above send neither rows nor this call.
    inRenderer->reserved2();
}
