/*
 * Holds what pixel buffers have in common: size, depth, colour definition and the dirty rectangle
 * that painting widens. Storing and reading pixels is left to subclasses; the base versions here
 * write no pixels, and those that report as stubbed answer 0 or null where they return a value.
 * The factories build a concrete buffer and pass it through whenComplete, so a caller receives
 * either a buffer with all its planes or null.
 */
#include "pssrc/raster/AABuffer.h"

#include <algorithm>
#include <climits>

#include "pssrc/base/StubReport.h"
#include "pssrc/raster/PageBuffer16.h"
#include "pssrc/raster/PageBuffer8.h"
#include "pssrc/raster/PageBufferBW.h"

namespace {

constexpr const char* kFile = "pssrc\\aabuffer";

}  // namespace

AABuffer::AABuffer(const int inSize[2], const ClrDef& inDef, int inBits, int inFlags)
    : width(std::max(inSize[0], 0)), height(std::max(inSize[1], 0)), bits(inBits), flags(inFlags), clrdef(inDef) {
    emptyDirty();
}

AABuffer::AABuffer(int inWidth, int inHeight, uint8_t* inData, int inBits, int inFlags)
    : width(std::max(inWidth, 0)), height(std::max(inHeight, 0)), bits(inBits), flags(inFlags), data(inData) {
    // Bits are rounded up to whole bytes: 10 columns of 1 bit take (10 + 7) / 8 = 2. The product
    // is made in 64 bits and capped before it is narrowed, so a huge width cannot wrap to a
    // negative row size.
    rowBytes = static_cast<int32_t>(std::min<int64_t>((int64_t{std::max(inBits, 0)} * width + 7) / 8, INT32_MAX));
    emptyDirty();
}

// The data pointer is copied, not the samples, so the caller's block must outlive both buffers.
// RenProc is built from null instead of from inOther.
AABuffer::AABuffer(const AABuffer& inOther)
    : RenProc(nullptr), width(inOther.width), height(inOther.height), rowBytes(inOther.rowBytes),
      bits(inOther.bits), flags(inOther.flags), dirtyX0(inOther.dirtyX0), dirtyX1(inOther.dirtyX1),
      dirtyY0(inOther.dirtyY0), dirtyY1(inOther.dirtyY1), clrdef(inOther.clrdef), data(inOther.data) {}

// The bounds start inverted so that the first span wins each min and max: in a buffer 100 wide,
// columns 10..20 turn x 100..0 into 10..20.
void AABuffer::emptyDirty() {
    dirtyX0 = width;
    dirtyY0 = height;
    dirtyX1 = 0;
    dirtyY1 = 0;
}

void AABuffer::getInfo(BufferInfo* outInfo) {
    outInfo->width = width;
    outInfo->height = height;
    outInfo->dirtyX0 = dirtyX0;
    outInfo->dirtyX1 = dirtyX1;
    outInfo->dirtyY0 = dirtyY0;
    outInfo->dirtyY1 = dirtyY1;
    outInfo->clrdef = clrdef;
    outInfo->bits = bits;
}

// Bounds are taken as given, without the clamping addDirty does, so the caller passes a span
// inside the buffer.
void AABuffer::addDirtySpan(int inY, int inX0, int inX1) {
    dirtyX0 = std::min(dirtyX0, inX0);
    dirtyX1 = std::max(dirtyX1, inX1);
    dirtyY0 = std::min(dirtyY0, inY);
    dirtyY1 = std::max(dirtyY1, inY);
}

void AABuffer::addDirty(int inX0, int inY0, int inX1, int inY1) {
    inX0 = std::max(inX0, 0);
    inY0 = std::max(inY0, 0);
    // Both ends are inclusive, hence the last column is width - 1: columns -5..120 in a buffer 100
    // wide become 0..99.
    inX1 = std::min(inX1, width - 1);
    inY1 = std::min(inY1, height - 1);
    dirtyX0 = std::min(dirtyX0, inX0);
    dirtyX1 = std::max(dirtyX1, inX1);
    dirtyY0 = std::min(dirtyY0, inY0);
    dirtyY1 = std::max(dirtyY1, inY1);
}

// Builds a plain AABuffer, so a subclass needs its own override to be cloned as its own kind.
std::unique_ptr<AABuffer> AABuffer::clone() { return std::make_unique<AABuffer>(*this); }

int AABuffer::getScanLine(int inY, const int inRange[2], const int* inOrder, uint8_t* outRow) { return 0; }

uint8_t* AABuffer::getAlphaScanBuffer8() {
    reportStubbed("AABuffer::getAlphaScanBuffer8", kFile, __LINE__);
    return nullptr;
}

int AABuffer::getAlphaScanBuffer8(int inY, const int inRange[2], uint8_t* outRow) {
    reportStubbed("AABuffer::getAlphaScanBuffer8", kFile, __LINE__);
    return 0;
}

int AABuffer::getAlphaScanBuffer16(int inY, const int inRange[2], uint16_t* outRow) {
    reportStubbed("AABuffer::getAlphaScanBuffer16", kFile, __LINE__);
    return 0;
}

void AABuffer::ssreduce(const ClrComp* inColour) { reportStubbed("AABuffer::ssreduce", kFile, __LINE__); }

void AABuffer::ssreduce2char() { reportStubbed("AABuffer::ssreduce2char", kFile, __LINE__); }

void AABuffer::reduce2char() { reportStubbed("AABuffer::reduce2char", kFile, __LINE__); }

void AABuffer::reduce2whitechar() { reportStubbed("AABuffer::reduce2whitechar", kFile, __LINE__); }

// Turns bounds in 4 x 4 sub-pixels into pixel bounds. Division rounds down, which keeps the pixels
// holding both ends: 13..22 becomes 3..5.
void AABuffer::dirtyDiv4() {
    dirtyX0 /= 4;
    dirtyX1 /= 4;
    dirtyY0 /= 4;
    dirtyY1 /= 4;
}

void AABuffer::renclrspan(const int inOrigin[2], const int inRange[2], const ScanAlClr16* inRow, RenProc* inRenderer) {
    reportStubbed("AABuffer::renclrspan", kFile, __LINE__);
}

void AABuffer::renbuffer8(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer) {
    reportStubbed("AABuffer::renbuffer8", kFile, __LINE__);
}

void AABuffer::renbuffer8AA(const QPSMatrix& inM, const QPSMatrix& inM2, const SampleLookup& inLookup,
                            RenProc* inRenderer) {
    reportStubbed("AABuffer::renbuffer8AA(tbl)", kFile, __LINE__);
}

void AABuffer::renbuffer16(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer) {
    reportStubbed("AABuffer::renbuffer16", kFile, __LINE__);
}

namespace {

// The buffer when it obtained every plane; else none (the partial buffer is freed).
AABuffer* whenComplete(AABuffer* inBuffer) {
    // The flag is tested after construction because a buffer lacking planes is still a complete
    // object, which has to be deleted here.
    if (inBuffer->flags & AABuffer::kAllPlanes) return inBuffer;
    delete inBuffer;
    return nullptr;
}

}  // namespace

AABuffer* makePageBuffer(const ClrDef& inDef, const int inSize[2], int inBits) {
    if (inBits == 8) return whenComplete(new PageBuffer8(inSize, inDef));
    if (inBits == 16) return whenComplete(new PageBuffer16(inSize, inDef));
    return nullptr;
}

AABuffer* makeDeviceBuffer(const ClrDef& inDef, const int inSize[2], bool inWithAlpha) {
    return whenComplete(new PageBufferBW(inSize, inDef, inWithAlpha));
}

int64_t pageBytes8(const ClrDef& inDef, const int inSize[2]) {
    // The 64-bit first factor carries the whole product: 4 components at 1000 x 2000 give 6 x
    // 2,000,000 = 12,000,000 bytes. A negative side counts as 0.
    return (int64_t{inDef.ncomp()} + 2) * std::max(inSize[0], 0) * std::max(inSize[1], 0);
}

int64_t pageBytes1(const ClrDef& inDef, const int inSize[2]) {
    // Rows are padded to whole bytes, which also makes the later division by 8 exact. For 10 x 20
    // with 4 components the width becomes 16, a plane 40 bytes and the total 200; the extra plane
    // is counted unconditionally.
    const int64_t theWidth = (int64_t{std::max(inSize[0], 0)} + 7) / 8 * 8;
    return theWidth * std::max(inSize[1], 0) / 8 * (int64_t{inDef.ncomp()} + 1);
}
