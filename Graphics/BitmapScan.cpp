// Bitmap as a pipeline stage: rows written into the pixels (PutRowClr8) and pushed out of them
// (drawdownstream).
#include "Graphics/Bitmap.h"

#include "Graphics/BitmapLock.h"
#include "Graphics/BitmapWN.h"
#include "platform/gdi/Gdi.h"
#include "pssrc/pixel/ScanAl.h"

#include <algorithm>
#include <cstring>

namespace gdi = platform::gdi;

namespace {

// Where the covered part of one row lands: columns first..last of the row, pixel first at (col, row) of
// the picture, each next pixel one step (dcol, drow) further.
struct Placement {
    int32_t first = 0, last = -1;
    int32_t col = 0, row = 0;
    int32_t dcol = 0, drow = 0;

    int32_t Count() const { return last - first + 1; }
};

// Pixel x of row y goes to (x, y) at rotation 0, (W-1-y, x) at 90, (W-1-x, H-1-y) at 180 and
// (y, H-1-x) at 270, in a picture of W x H pixels. Columns that would fall outside the picture (or
// outside the row's own planes) are cut off, never wrapped into a neighbouring row. False when
// nothing of the row lands.
bool Place(int32_t inRotation, const ScanAlClr8& inRow, int32_t inWidth, int32_t inHeight, Placement& outPlace) {
    int32_t y = inRow.mY;
    bool theTurned = inRotation == 90 || inRotation == 270;
    if (inRotation != 0 && inRotation != 90 && inRotation != 180 && inRotation != 270) return false;
    if (y < 0 || y >= (theTurned ? inWidth : inHeight)) return false;
    outPlace.first = std::max(inRow.mFirst, 0);
    outPlace.last = std::min({inRow.mLast, inRow.mWidth - 1, (theTurned ? inHeight : inWidth) - 1});
    if (outPlace.first > outPlace.last) return false;
    int32_t x = outPlace.first;
    switch (inRotation) {
    case 0: outPlace.col = x, outPlace.row = y, outPlace.dcol = 1; break;
    case 90: outPlace.col = inWidth - 1 - y, outPlace.row = x, outPlace.drow = 1; break;
    case 180: outPlace.col = inWidth - 1 - x, outPlace.row = inHeight - 1 - y, outPlace.dcol = -1; break;
    default: outPlace.col = y, outPlace.row = inHeight - 1 - x, outPlace.drow = -1; break;
    }
    return true;
}

// The red, green and blue planes of a row (its one plane three times for a gray row); false when the
// row lacks them.
bool ColorPlanes(const ScanAlClr8& inRow, const uint8_t* outPlanes[3]) {
    int theCount = inRow.mDef.ncomp();
    if (theCount != 1 && theCount < 3) return false;
    for (int c = 0; c < 3; ++c) outPlanes[c] = inRow.mPlane[theCount == 1 ? 0 : c];
    return inRow.mData != nullptr && outPlanes[0] != nullptr && outPlanes[1] != nullptr && outPlanes[2] != nullptr;
}

// Byte offsets of red, green, blue and alpha in a 32-bit pixel.
struct ChannelBytes {
    int32_t index[4];
};

// A shift of 8, 16 or 24 names its byte; any other shift byte 0.
ChannelBytes BytesOf(const int32_t inShifts[4]) {
    ChannelBytes theBytes;
    for (int c = 0; c < 4; ++c)
        theBytes.index[c] = inShifts[c] == 8 || inShifts[c] == 16 || inShifts[c] == 24 ? inShifts[c] / 8 : 0;
    return theBytes;
}

constexpr ChannelBytes kDibBytes = {{2, 1, 0, 3}};  // B, G, R, A

void WritePixels(const ScanAlClr8& inRow, const Placement& inPlace, uint8_t* inStart, ptrdiff_t inStep,
                 const ChannelBytes& inBytes) {
    const uint8_t* thePlanes[3];
    ColorPlanes(inRow, thePlanes);
    const uint8_t* theAlpha = inRow.mData;
    uint8_t* p = inStart;
    for (int32_t x = inPlace.first; x <= inPlace.last; ++x, p += inStep) {
        p[inBytes.index[kRed]] = thePlanes[0][x];
        p[inBytes.index[kGreen]] = thePlanes[1][x];
        p[inBytes.index[kBlue]] = thePlanes[2][x];
        p[inBytes.index[kAlpha]] = uint8_t(std::min<uint32_t>(theAlpha[x], 128) * 255 >> 7);
    }
}

}  // namespace

RowFlow Bitmap::PutRowClr8(ScanAlClr8* inRow) {
    const uint8_t* thePlanes[3];
    if (inRow == nullptr || !ColorPlanes(*inRow, thePlanes)) return RowFlow::Stop;
    BitmapLock theLock(*this);
    LockedPixels thePixels;
    if (!theLock.Lock(thePixels)) return RowFlow::Continue;
    Placement thePlace;
    if (!Place(mRotation, *inRow, thePixels.width, thePixels.rows, thePlace)) return RowFlow::Continue;

    if (thePixels.pixelSize == 32) {
        ReadMasks();
        uint8_t* theStart = thePixels.base + thePlace.row * thePixels.rowBytes + 4 * ptrdiff_t(thePlace.col);
        ptrdiff_t theStep = thePlace.drow * thePixels.rowBytes + 4 * thePlace.dcol;
        WritePixels(*inRow, thePlace, theStart, theStep, BytesOf(mShifts));
        return RowFlow::Continue;
    }

    // Another depth: the row is written into a 32-bit strip along its path and copied from there, so GDI
    // converts the colours as it converts any copy (alpha has no place in these pixels).
    bool theAcross = thePlace.drow == 0;
    int32_t theStripWidth = theAcross ? thePixels.width : 1, theStripHeight = theAcross ? 1 : thePixels.rows;
    int32_t d, w = 0, h = 0;
    if (mStrip) mStrip->GetInfo(d, w, h);
    if (w != theStripWidth || h != theStripHeight) {
        mStrip = std::make_unique<BitmapWN>();
        if (mStrip->Create(32, theStripWidth, theStripHeight) != 0) return RowFlow::Stop;
    }
    LockedPixels theStrip;
    if (!mStrip->Lock(theStrip)) return RowFlow::Stop;
    uint8_t* theStart = theAcross ? theStrip.base + 4 * ptrdiff_t(thePlace.col)
                                  : theStrip.base + thePlace.row * theStrip.rowBytes;
    ptrdiff_t theStep = theAcross ? 4 * thePlace.dcol : thePlace.drow * theStrip.rowBytes;
    WritePixels(*inRow, thePlace, theStart, theStep, kDibBytes);
    mStrip->Unlock();

    // The part of the strip written: from its lowest pixel on, n pixels along the strip.
    int32_t n = thePlace.Count();
    int32_t theCol = theAcross ? std::min(thePlace.col, thePlace.col + thePlace.dcol * (n - 1)) : thePlace.col;
    int32_t theRow = theAcross ? thePlace.row : std::min(thePlace.row, thePlace.row + thePlace.drow * (n - 1));
    bool ok = theAcross ? gdi::BitBlt(GetHDC(), theCol, theRow, n, 1, mStrip->GetHDC(), theCol, 0, gdi::SRCCOPY)
                        : gdi::BitBlt(GetHDC(), theCol, theRow, 1, n, mStrip->GetHDC(), 0, theRow, gdi::SRCCOPY);
    return ContinueIf(ok);
}

namespace {

// Rows pushed out of the pixels, one kind per depth.
class RowSource {
public:
    explicit RowSource(const LockedPixels& inPixels, const uint32_t inMasks[4], const int32_t inShifts[4])
        : mPixels(inPixels), mBytes(BytesOf(inShifts)) {
        std::copy_n(inMasks, 4, mMasks);
    }

    // Fills and pushes row y; the downstream stage's answer.
    virtual RowFlow Push(ScanFilter& inNext, int32_t inY) = 0;
    virtual ~RowSource() = default;

protected:
    const uint8_t* Source(int32_t inY) const { return mPixels.base + inY * mPixels.rowBytes; }
    int32_t Width() const { return mPixels.width; }

    LockedPixels mPixels;
    ChannelBytes mBytes;
    uint32_t mMasks[4];
};

class ColorRows : public RowSource {
public:
    ColorRows(const LockedPixels& inPixels, const uint32_t inMasks[4], const int32_t inShifts[4], int inComponents)
        : RowSource(inPixels, inMasks, inShifts) {
        mRow.init(ClrDef(inComponents == 1 ? CS_DeviceGray : CS_DeviceRGB, inComponents), Width(), RowAlloc::Yes);
        std::memset(mRow.mData, 128, size_t(Width()));
    }

    RowFlow Push(ScanFilter& inNext, int32_t inY) override {
        mRow.setcover(0, Width() - 1, inY);
        Fill(Source(inY));
        return inNext.PutRowClr8(&mRow);
    }

protected:
    virtual void Fill(const uint8_t* inSource) = 0;
    ScanAlClr8 mRow;
};

// 32 bits: red, green and blue from their bytes; alpha 0..255 to 0..128 as (a + 1) >> 1, the inverse of
// the 2v - 1 (v x 255 >> 7) that rows are written in with: every alpha a row can leave in the pixels
// pushes out as the row that left it, and any other alpha as its lower neighbour's row.
class Rows32 final : public ColorRows {
public:
    Rows32(const LockedPixels& p, const uint32_t m[4], const int32_t s[4]) : ColorRows(p, m, s, 3) {}
    void Fill(const uint8_t* inSource) override {
        const int32_t* b = mBytes.index;
        for (int32_t x = 0; x < Width(); ++x, inSource += 4) {
            mRow.mPlane[0][x] = inSource[b[kRed]];
            mRow.mPlane[1][x] = inSource[b[kGreen]];
            mRow.mPlane[2][x] = inSource[b[kBlue]];
            mRow.mData[x] = uint8_t((inSource[b[kAlpha]] + 1) >> 1);
        }
    }
};

// 24 bits: bytes blue, green, red; opaque.
class Rows24 final : public ColorRows {
public:
    Rows24(const LockedPixels& p, const uint32_t m[4], const int32_t s[4]) : ColorRows(p, m, s, 3) {}
    void Fill(const uint8_t* inSource) override {
        for (int32_t x = 0; x < Width(); ++x, inSource += 3) {
            mRow.mPlane[0][x] = inSource[2];
            mRow.mPlane[1][x] = inSource[1];
            mRow.mPlane[2][x] = inSource[0];
        }
    }
};

// 16 bits (5-5-5 through the masks): each channel widened by repeating its top bits; opaque.
class Rows16 final : public ColorRows {
public:
    Rows16(const LockedPixels& p, const uint32_t m[4], const int32_t s[4]) : ColorRows(p, m, s, 3) {
        for (int c = 0; c < 3; ++c) mShift[c] = s[c] < 0 ? 0 : s[c];
    }
    void Fill(const uint8_t* inSource) override {
        for (int32_t x = 0; x < Width(); ++x, inSource += 2) {
            uint32_t p = uint32_t(inSource[0]) | uint32_t(inSource[1]) << 8;
            for (int c = 0; c < 3; ++c) {
                uint32_t v = (p & mMasks[c]) >> mShift[c] & 31;
                mRow.mPlane[c][x] = uint8_t(v << 3 | v >> 2);
            }
        }
    }

private:
    int32_t mShift[3];
};

// 8 and 4 bits: the colour-table indices as they are, in a one-component row; opaque.
class IndexRows final : public ColorRows {
public:
    IndexRows(const LockedPixels& p, const uint32_t m[4], const int32_t s[4]) : ColorRows(p, m, s, 1) {}
    void Fill(const uint8_t* inSource) override {
        if (mPixels.pixelSize == 8) {
            std::memcpy(mRow.mPlane[0], inSource, size_t(Width()));
        } else {
            for (int32_t x = 0; x < Width(); ++x)
                mRow.mPlane[0][x] = x & 1 ? inSource[x / 2] & 15 : inSource[x / 2] >> 4;
        }
    }
};

// 1 bit: the row's bytes as they are, fully covered.
class Rows1 final : public RowSource {
public:
    Rows1(const LockedPixels& p, const uint32_t m[4], const int32_t s[4]) : RowSource(p, m, s) {
        mRow.init(ClrDef(CS_DeviceGray, 1), Width(), RowAlloc::Yes);
        std::memset(mRow.mData, 0xFF, size_t(mRow.bytew()));
    }
    RowFlow Push(ScanFilter& inNext, int32_t inY) override {
        mRow.setcover(0, Width() - 1, inY);
        std::memcpy(mRow.mPlane[0], Source(inY), size_t(mRow.bytew()));
        return inNext.PutRowClrBW(&mRow);
    }

private:
    ScanAlClrBW mRow;
};

std::unique_ptr<RowSource> MakeRowSource(const LockedPixels& inPixels, const uint32_t inMasks[4],
                                         const int32_t inShifts[4]) {
    switch (inPixels.pixelSize) {
    case 32: return std::make_unique<Rows32>(inPixels, inMasks, inShifts);
    case 24: return std::make_unique<Rows24>(inPixels, inMasks, inShifts);
    case 16: return std::make_unique<Rows16>(inPixels, inMasks, inShifts);
    case 8:
    case 4: return std::make_unique<IndexRows>(inPixels, inMasks, inShifts);
    case 1: return std::make_unique<Rows1>(inPixels, inMasks, inShifts);
    default: return nullptr;
    }
}

}  // namespace

RowFlow Bitmap::drawdownstream() {
    BitmapLock theLock(*this);
    LockedPixels thePixels;
    if (!theLock.Lock(thePixels)) return RowFlow::Stop;
    ReadMasks();
    std::unique_ptr<RowSource> theRows;
    try {
        theRows = MakeRowSource(thePixels, mMasks, mShifts);
    } catch (...) {  // the row's memory could not be had
        return RowFlow::Stop;
    }
    if (!theRows) return RowFlow::Stop;
    ScanFilter::Begin(thePixels.width, 0, thePixels.rows - 1);
    ScanFilter* theNext = GetDownstream();
    if (theNext == nullptr) return ContinueIf(thePixels.rows == 0);
    for (int32_t y = 0; y < thePixels.rows; ++y)
        if (theRows->Push(*theNext, y) == RowFlow::Stop) return RowFlow::Stop;
    return RowFlow::Continue;
}
