// The band device: a page whose raster would pass the buffer-memory limit is recorded call by call in
// a display list and rendered band by band into one band-sized raster device of the kind the page
// would have had in memory. A row is delivered from the band that holds it; asking for a row of
// another band renders that band first, so reading the rows in order renders each band once.
//
// Counted as every device; owns its band device and display list. One thread.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>

#include "pssrc/device/DeviceFactory.h"
#include "pssrc/device/DeviceOutput.h"
#include "pssrc/geom/DevClipRect.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/pixel/ClrComp.h"

class DisplayList;
struct DisplayRecord;
enum class RecordKind : uint16_t;
class RasDeviceOutput;

class SSDeviceOutput : public DeviceOutput {
public:
    static constexpr int kSoftMaskIds = 100;
    // Rows the band raster holds beyond a band on each side when the page takes several bands.
    static constexpr int kMarginRows = 1;
    // What a band raster takes at most under a larger limit, unless a band of kMinBandRows rows needs
    // more: a small band keeps a page's memory small and stays in the processor's caches while the
    // records replay into it, and more bands cost only the records that cross them.
    static constexpr int64_t kBandBytes = 4 << 20;
    static constexpr int64_t kMinBandRows = 32;

    // A page of inPageSize pixels whose bands render on a device of inBandKind, one page row of which
    // costs inRowBytes; the bands take at most inMemoryLimit bytes. inOrder as makeDevice's.
    SSDeviceOutput(PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2], const uint8_t* inOrder,
                   DeviceKind inBandKind, int64_t inRowBytes, int64_t inMemoryLimit);
    ~SSDeviceOutput() override;

    // The page rows of a band under the limit: every row when they all fit, else the rows that fit
    // less the margins, rounded down to a multiple of 4 (any count on supersampled pages, whose band
    // rows are four raster rows each); 0 when not even that fits.
    static int32_t bandRows(int64_t inMemoryLimit, int64_t inRowBytes, int32_t inPageHeight, bool inSupersampled);
    // The bytes the bands of a page whose rows cost inRowBytes keep within under the limit: kBandBytes,
    // or the bytes of kMinBandRows rows when they are more, but never more than the limit.
    static int64_t bandBytes(int64_t inMemoryLimit, int64_t inRowBytes);

    // Makes the band device and an empty display list: the component count, or -1 (with the message
    // "Not enough memory for one real scanline" when no band fits the limit).
    int open(const QPSMatrix& inAxis) override;
    void initGState(GraphicsState& ioState) override;
    int bitsPerComponent() override;
    Ref<DeviceOutput> newCacheDevice(const CharMetrics& inMetrics, const ClrDef& inDef, int inFlags,
                                     int64_t inByteLimit) override;
    // Null: cache devices hand over their own rasters, and the band device's raster never leaves it.
    Ref<CachedItem> detachRaster() override;
    // The rasters the band device paints: glyphs shown again paint from their rasters here as on the
    // whole page, so that each band gets the page's pixels.
    bool paintsRaster(const CachedItem& inItem) const override;

    // Painting is recorded.
    void fill(SubPath& inPath, int inFlags, const ClrComp& inColour, DevGState* inGState) override;
    void stroke(SubPath& inPath, const QPSMatrix& inM, int inFlags, const ClrComp& inColour,
                DevGState* inGState) override;
    void paintImage(const ImageRef& inImage, const ClrComp& inColour, const DevGStateRef& inGState) override;
    void paintMaskedImage(const ImageRef& inImage, const ImageRef& inMask, const DevGStateRef& inGState) override;
    void paintShading(const ShadingRef& inShading, const DevGStateRef& inGState) override;
    void paintcacheitem(CachedItem& inItem, const QPSPnt* inPosition, const ClrComp& inColour,
                        DevGState* inGState) override;

    // Groups are recorded; a soft-mask group gets the lowest free id of 100 (-1 when all are taken).
    int pushTrStack(int inGroupFlags, const ClrComp* inGroupColour) override;
    void popTrStack(const ClrComp* inBackdrop, DevGState* inGState, ClrChain* inChain, PSFunction* inTransfer,
                    int inSMaskId) override;
    int popSMask() override;
    void recycleSMask(int inSMaskId) override;

    // Clips are the band device's, whose outlines stay in page pixels; the clip path is the page's.
    Ref<ClipNode> clip(SubPath& inPath, ClipNode* inCurrent, DevGState* inGState, bool inEvenOdd) override;
    PSError getclippath(ClipNode* inClip, SubPath& ioPath) override;

    void showpage() override;
    // Forgets the page's records; bands are erased to inColour.
    void erasepage(const ClrComp& inColour) override;
    void erasepage() override;
    void setBackdrop(const ClrComp& inBackdrop) override;
    // Kept, and applied to each band as it is rendered.
    void compositeBackdrop(const ClrComp& inBackdrop, const int32_t* inSize) override;

    int getScanLine(int32_t inRow, const int32_t inColumns[2], const int* inOrder, uint8_t* outRow) override;
    const ScanAlClr8* getScanLine(int32_t inRow) override;
    int getAlphaScanLine(int32_t inRow, const int32_t inColumns[2], uint8_t* outRow) override;
    int getRenderLimits(int32_t outX[2], int32_t outY[2]) override;
    int getDefaultMatrix(QPSMatrix& outM) override;
    // The whole page's window (supersampled on supersampled pages).
    DevClipRect* getCC() override;
    // The colour space of the innermost open group with a colour, else the device's.
    void getClrDef(ClrDef& outDef) override;

    int32_t bandHeight() const { return mBandRows; }
    int32_t bandCount() const { return mBandCount; }
    // Bands rendered since the device was made: how often rows made a band current.
    int64_t bandsRendered() const { return mBandsRendered; }
    const DisplayList& displayList() const { return *mList; }

private:
    // The band holding page row inRow rendered into the band device, unless it is there already.
    void makeBandCurrent(int32_t inRow);
    // Sets the record's rows from a box of page pixels {x0, y0, x1, y1} grown by inMargin pixels, and
    // widens the open group by them.
    void setRows(DisplayRecord& ioRecord, const double inBox[4], double inMargin);
    void setAllRows(DisplayRecord& ioRecord);
    // Sets the record's rows from the image's rectangle on the page (a masked image paints within it
    // whatever the mask does).
    void setImageRows(DisplayRecord& ioRecord, const ImageRef& inImage);
    // Starts a record of a paint: the page is marked, the state held (copied when nothing holds it).
    DisplayRecord& newPaint(RecordKind inKind, DevGState* inGState);

    int mPageSize[2];
    uint8_t mOrder[4] = {0, 1, 2, 3};
    DeviceKind mBandKind;
    int64_t mRowBytes, mMemoryLimit;
    Ref<RasDeviceOutput> mBand;
    std::unique_ptr<DisplayList> mList;
    QPSMatrix mAxis{MATINIT_Ident};  // page pixels to page raster rows and columns
    DevClipRect mPageWindow;
    int mScale = 1;                  // raster pixels per page pixel on each axis
    int32_t mBandRows = 0, mBandCount = 0;
    int32_t mBufferRows = 0;          // rows of the band raster
    int32_t mOrigin = 0;              // the page row in the band raster's first row
    int32_t mCurrentBand = -1;       // -1: none rendered
    int64_t mBandsRendered = 0;
    int mLastSMaskId = -1;
    std::bitset<kSoftMaskIds> mSMaskIds;
    ClrComp mPageColour, mBackdrop;
};
