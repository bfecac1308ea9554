// Reduces four colour sub-rows at four times the device width to one device row with 4 × 4 weights
// (1, 2, 2, 1 per sub-column and sub-row), handing it to the next render procedure. Page buffers use
// it to paint a raster anti-aliased. Made per painting call; its block holds every plane.
#pragma once

#include <cstdint>

#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/raster/RenProc.h"

class AASampler : public RenProc {
public:
    // inWidth device pixels; inMode 0 thresholds the alpha at half coverage (0 or 128).
    AASampler(const ClrDef& inDef, int inWidth, int inMode);
    ~AASampler() override;

    // Takes one sub-row (y mod 4): alpha and components over first..last.
    void rendercolor(const ScanAlClr8* inRow) override;
    void addDirtySpan(int inY, int inX0, int inX1) override;
    // The next render procedure's information, width and height × 4.
    void getInfo(BufferInfo* outInfo) override;
    // Clears every plane and empties the touched range.
    void clearCover();
    // Reduces the four sub-rows to row inY and sends it; then clears them.
    virtual void reduce(int inY);

    // Sub-row inSub mod 4 for writing in place (call addDirtySpan with what was written).
    ScanAlClr8& subRow(int inSub);

    static const uint16_t kWeights[4][4];

private:
    void allocate();

    ClrDef mDef;
    int mWidth;
    int mMode;
    ScanAlClr8 mSub[4];
    ScanAlClr8 mOut;
    uint8_t* mBlock = nullptr;
    size_t mBlockBytes = 0;
    int mTouchedMin, mTouchedMax;  // sub-pixel columns
};

// The same at 16 bits (sub-rows of 16-bit colour rows, their second alpha plane the coverage): the
// 16-bit page buffer paints a raster anti-aliased through it. The reduced row carries the alpha in all
// three planes; mode 0 thresholds it at half coverage (0 or 0x8000).
class AASampler16 : public RenProc {
public:
    AASampler16(const ClrDef& inDef, int inWidth, int inMode);

    void addDirtySpan(int inY, int inX0, int inX1) override;
    // Reduces the four sub-rows to row inY and sends it as a 16-bit colour row; then clears them.
    void reduce(int inY);
    // Sub-row inSub mod 4 for writing in place (call addDirtySpan with what was written).
    ScanAlClr16& subRow(int inSub);

private:
    void clearCover();

    ClrDef mDef;
    int mWidth;
    int mMode;
    ScanAlClr16 mSub[4];
    ScanAlClr16 mOut;
    int mTouchedMin, mTouchedMax;  // sub-pixel columns
};
