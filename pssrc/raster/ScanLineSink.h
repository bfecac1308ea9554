// A buffer of one 8-bit colour row that every row number maps onto: the callback device paints a
// row into it through the row getclr8 hands out and gives it to the host. Rows beyond the height
// are refused by getclr8 and by the getters that fill the caller's row.
#pragma once

#include <cstdint>

#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/raster/AABuffer.h"

class ScanAl16;

class ScanLineSink : public AABuffer {
public:
    // The row: width columns, the definition's components, zeroed; kAllPlanes once it is obtained.
    ScanLineSink(const int inSize[2], const ClrDef& inDef);
    ~ScanLineSink() override;

    void getInfo(BufferInfo* outInfo) override;
    // Erases, then empties the dirty rectangle.
    void resetDirty(const ClrComp* inColour) override;
    // The row (positioned on inY), or none outside 0..height-1.
    ScanAlClr8* getclr8(int inY) override;
    // The row in 16 bits into the caller's row; 1 for any y.
    int getclr16(ScanAlClr16* ioRow) override;
    int getalphaD(ScanAlD* ioRow) override;
    int getclrD(ScanAlClrD* ioRow) override;
    int getalpha16(ScanAl16* ioRow);

    // A new sink of the same size and definition with a fresh zeroed row.
    std::unique_ptr<AABuffer> clone() override { return std::make_unique<ScanLineSink>(size(), clrdef); }
    std::unique_ptr<ScanLineSink> makeLike(const int inSize[2]) const { return std::make_unique<ScanLineSink>(inSize, clrdef); }
    // Columns x0..min(x1, width - 1) (all without a range) take the colour's 8-bit alpha and
    // components; without a colour alpha and components 0. The rows are not used.
    void erase(const ClrComp* inColour, const int* inRows, const int* inCols) override;
    BufferKind bufferType() const override { return kBuffer16; }

    ScanAlClr8& row() { return mRow; }

private:
    const int* size() const { return mSize; }
    bool inside(int inY) const { return inY >= 0 && inY < height && (flags & kAllPlanes); }

    int mSize[2];
    ScanAlClr8 mRow;
};
