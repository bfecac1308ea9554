/*
 * Records a page's paint calls and renders them, when rows are read, into a raster one band high.
 * open picks the band height from the memory limit and makes the band device; paint and group
 * calls then append records that carry the page rows they can reach. Reading a row goes through
 * makeBandCurrent, which moves the band device to that row's band, erases it and replays the
 * records that meet it. mCurrentBand names the band the raster holds; open, showpage, erasepage
 * and compositeBackdrop set it to -1, so the next row read renders afresh.
 */
#include "pssrc/device/SSDeviceOutput.h"

#include <algorithm>
#include <cmath>

#include "pssrc/core/PSContext.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/device/DisplayList.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/device/RasDeviceOutput.h"
#include "pssrc/geom/ImageMap.h"
#include "pssrc/raster/AAShade.h"
#include "pssrc/raster/ImageRaster.h"

namespace {

// A row in 32 bits: NaN and values beyond the range become the range's ends.
int32_t clampedRow(double inRow, int32_t inIfNaN) {
    // The test precedes the clamp, which would let a NaN through to a cast that is undefined for
    // it. A stroke with a NaN line width gets here through its margin and so takes all rows.
    if (std::isnan(inRow)) return inIfNaN;
    // Clamping while still in double keeps the cast defined: the infinite rows paintcacheitem
    // starts from end at INT32_MIN and INT32_MAX.
    return static_cast<int32_t>(std::clamp(inRow, double(INT32_MIN), double(INT32_MAX)));
}

// Kinds with four raster rows and columns to a page pixel: open takes mScale 4 for them.
bool isSupersampled(DeviceKind inKind) { return inKind == DeviceKind::AAPixmap || inKind == DeviceKind::AATransparency; }

}  // namespace

SSDeviceOutput::SSDeviceOutput(PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2], const uint8_t* inOrder,
                               DeviceKind inBandKind, int64_t inRowBytes, int64_t inMemoryLimit)
    : DeviceOutput("SSDeviceOutput", inCtx, inClrDef),
      mPageSize{inPageSize[0], inPageSize[1]},
      mBandKind(inBandKind),
      mRowBytes(inRowBytes),
      mMemoryLimit(inMemoryLimit),
      mList(std::make_unique<DisplayList>()) {
    // Four entries are read; with a null order mOrder keeps its 0, 1, 2, 3.
    if (inOrder) std::copy(inOrder, inOrder + 4, mOrder);
    // Fully transparent until the host gives a backdrop, as a raster device's.
    mPageColour.initonly(inClrDef, ClrBlend());
    mPageColour.transparent(0, 0, 0);
    mBackdrop = mPageColour;
}

// Defined here because the header only declares DisplayList, and the unique_ptr needs the whole
// type to delete it.
SSDeviceOutput::~SSDeviceOutput() = default;

int32_t SSDeviceOutput::bandRows(int64_t inMemoryLimit, int64_t inRowBytes, int32_t inPageHeight, bool inSupersampled) {
    if (inMemoryLimit <= 0 || inRowBytes <= 0 || inPageHeight <= 0) return 0;
    // With 4194304 bytes and 40000 a row, 104 rows fit. A page of 100 rows is then one band
    // without margins; a page of 5000 gets 104 - 2 = 102 rows, rounded down to 100, or kept at 102
    // when supersampled.
    const int64_t theFit = inMemoryLimit / inRowBytes;
    if (theFit >= inPageHeight) return inPageHeight;
    // Supersampled band rows are four raster rows each: their raster rows are a multiple of 4 already.
    const int64_t theRows = theFit - 2 * kMarginRows;
    return theRows <= 0 ? 0 : static_cast<int32_t>(inSupersampled ? theRows : theRows & ~int64_t{3});
}

int64_t SSDeviceOutput::bandBytes(int64_t inMemoryLimit, int64_t inRowBytes) {
    int64_t theRows = 0;
    // A product too large for 64 bits is above any limit, so the limit is the answer. At 200000
    // bytes a row the 34 rows take 6800000 bytes, more than kBandBytes, and bandRows gets exactly
    // 32 rows out of them.
    if (__builtin_mul_overflow(inRowBytes, kMinBandRows + 2 * kMarginRows, &theRows)) return inMemoryLimit;
    return std::min(inMemoryLimit, std::max(kBandBytes, theRows));
}

int SSDeviceOutput::open(const QPSMatrix& inAxis) {
    // Dropped first, so that each failing return below leaves mBand null, which the other methods
    // test before they use it.
    mBand.reset();
    mList->clear();
    mCurrentBand = -1;
    const bool theSupersampled = isSupersampled(mBandKind);
    mScale = theSupersampled ? 4 : 1;
    mBandRows = bandRows(bandBytes(mMemoryLimit, mRowBytes), mRowBytes, mPageSize[1], theSupersampled);
    if (mBandRows <= 0) {
        if (ctx) ctx->message("Not enough memory for one real scanline");
        return -1;
    }
    // Rounded up to count a short last band: 5001 rows in bands of 100 make 51. The sum is 64-bit
    // because a tall page plus a band could pass 32 bits.
    mBandCount = static_cast<int32_t>((int64_t{mPageSize[1]} + mBandRows - 1) / mBandRows);
    // A single band is the whole page and has no neighbouring rows to hold as margins.
    mBufferRows = mBandCount == 1 ? mBandRows : mBandRows + 2 * kMarginRows;
    const int theBandSize[2] = {mPageSize[0], mBufferRows};
    Ref<DeviceOutput> theDevice = makeDevice({mBandKind, 0}, ctx, clrdef, theBandSize, mOrder);
    // A null device and one that is not a raster device both end as null here.
    Ref<RasDeviceOutput> theBand(dynamic_cast<RasDeviceOutput*>(theDevice.get()));
    if (!theBand) return -1;
    // Set before open, since that is where a raster device makes its buffers.
    theBand->setAlphaPlane(flags & kAlphaPlane ? 1 : 0);
    const int theResult = theBand->open(inAxis);
    if (theResult < 0) return theResult;
    mBand = theBand;
    mAxis = inAxis;
    const int thePageSize[2] = {mPageSize[0], mPageSize[1]};
    // The window spans the whole page, not the band, in raster pixels: paintcacheitem measures
    // items through its matrix, and getclippath passes it on in place of the band's own window.
    mPageWindow.set(inAxis, thePageSize);
    mPageWindow.scaleBy(mScale);
    if (theSupersampled) flags |= kSupersampled;
    mSMaskIds.reset();
    return theResult;
}

void SSDeviceOutput::initGState(GraphicsState& ioState) {
    if (mBand) mBand->initGState(ioState);
}

int SSDeviceOutput::bitsPerComponent() { return mBand ? mBand->bitsPerComponent() : DeviceOutput::bitsPerComponent(); }

Ref<DeviceOutput> SSDeviceOutput::newCacheDevice(const CharMetrics& inMetrics, const ClrDef& inDef, int inFlags,
                                                 int64_t inByteLimit) {
    return mBand ? mBand->newCacheDevice(inMetrics, inDef, inFlags, inByteLimit) : Ref<DeviceOutput>();
}

Ref<CachedItem> SSDeviceOutput::detachRaster() { return {}; }

bool SSDeviceOutput::paintsRaster(const CachedItem& inItem) const { return mBand && mBand->paintsRaster(inItem); }

DisplayRecord& SSDeviceOutput::newPaint(RecordKind inKind, DevGState* inGState) {
    flags |= kMarked;
    DisplayRecord& theRecord = mList->newRecord(inKind);
    if (!inGState) return theRecord;
    // For these kinds the caller stores the colour in the record itself, so the state can be kept
    // without one.
    const bool theColourKept = inKind == RecordKind::Fill || inKind == RecordKind::Stroke ||
                               inKind == RecordKind::CacheItemAt || inKind == RecordKind::CacheItem;
    // A state nothing holds is the caller's own: the record keeps a copy.
    theRecord.gstate = theColourKept              ? mList->colourlessState(*inGState)
                       : inGState->holders() > 0 ? DevGStateRef(inGState)
                                                 : DevGStateRef(new DevGState(*inGState));
    return theRecord;
}

void SSDeviceOutput::setRows(DisplayRecord& ioRecord, const double inBox[4], double inMargin) {
    // All four corners go through the axis, because under a rotation any of them can hold the
    // extreme row. With b = 0, d = -1, f = 800 and y from 100 to 200, the rows run from 600 to 700
    // and the record gets 599 to 701.
    double theLow = HUGE_VAL, theHigh = -HUGE_VAL;
    for (const double x : {inBox[0], inBox[2]}) {
        for (const double y : {inBox[1], inBox[3]}) {
            const double theRow = mAxis.b * x + mAxis.d * y + mAxis.f;
            theLow = std::min(theLow, theRow);
            theHigh = std::max(theHigh, theRow);
        }
    }
    // One row more on each side than the box reaches covers the converters' rounding.
    ioRecord.firstRow = clampedRow(std::floor(theLow - inMargin) - 1, DisplayRecord::kAllRows[0]);
    ioRecord.lastRow = clampedRow(std::ceil(theHigh + inMargin) + 1, DisplayRecord::kAllRows[1]);
    // The open group must reach as far as its contents, or a band could replay this paint without
    // the push and pop around it.
    mList->widenGroup(ioRecord.firstRow, ioRecord.lastRow);
}

void SSDeviceOutput::setAllRows(DisplayRecord& ioRecord) {
    ioRecord.firstRow = DisplayRecord::kAllRows[0];
    ioRecord.lastRow = DisplayRecord::kAllRows[1];
    mList->widenGroup(ioRecord.firstRow, ioRecord.lastRow);
}

void SSDeviceOutput::fill(SubPath& inPath, int inFlags, const ClrComp& inColour, DevGState* inGState) {
    DisplayRecord& theRecord = newPaint(RecordKind::Fill, inGState);
    theRecord.argument = inFlags;
    theRecord.colour = inColour;
    // Replay comes long after this call, so the record needs a path of its own to hold; the box
    // below is measured on that one.
    theRecord.path = mList->keptPath(inPath);
    const PathBBox theBox = theRecord.path->bbox();
    if (!theBox.valid) return;  // nothing to paint: the record replays nowhere
    const double theCorners[4] = {theBox.x0, theBox.y0, theBox.x1, theBox.y1};
    setRows(theRecord, theCorners, 0);
}

void SSDeviceOutput::stroke(SubPath& inPath, const QPSMatrix& inM, int inFlags, const ClrComp& inColour,
                            DevGState* inGState) {
    DisplayRecord& theRecord = newPaint(RecordKind::Stroke, inGState);
    theRecord.argument = inFlags;
    theRecord.colour = inColour;
    theRecord.matrix = inM;
    theRecord.path = mList->keptPath(inPath);
    const PathBBox theBox = theRecord.path->bbox();
    if (!theBox.valid) return;
    // The pen's reach from the path: half the line width through the matrix (its Frobenius norm is at
    // least its largest stretch), times the miter limit for miter joins or the diagonal of a square
    // cap, plus the thinnest line the device draws. Without a state the raster devices stroke thin.
    const PageDevice* thePage = ctx ? ctx->pageDevice() : nullptr;
    // Width 2, miter joins with limit 10 and an identity matrix give 2 / 2 * 1.414 * 10 = 14.14,
    // and with a thinnest line of 1 the margin is 16.14 pixels. Too large a margin only costs
    // replays; too small a one would cut the stroke at a band's edge.
    const double theWidth = inGState ? inGState->lineWidth : 1;
    const double theMiter = inGState && inGState->lineJoin == 0 ? std::max(inGState->miterLimit, M_SQRT2)
                            : inGState                        ? M_SQRT2
                                                              : 10;
    const double theStretch = std::sqrt(inM.a * inM.a + inM.b * inM.b + inM.c * inM.c + inM.d * inM.d);
    const double theMargin =
        std::fabs(theWidth) / 2 * theStretch * theMiter + (thePage ? thePage->minLineWidth : 1) + 1;
    const double theCorners[4] = {theBox.x0, theBox.y0, theBox.x1, theBox.y1};
    setRows(theRecord, theCorners, theMargin);
}

void SSDeviceOutput::paintImage(const ImageRef& inImage, const ClrComp& inColour, const DevGStateRef& inGState) {
    DisplayRecord& theRecord = newPaint(RecordKind::Image, inGState.get());
    theRecord.image = inImage;
    theRecord.colour = inColour;
    setImageRows(theRecord, inImage);
}

void SSDeviceOutput::paintMaskedImage(const ImageRef& inImage, const ImageRef& inMask, const DevGStateRef& inGState) {
    DisplayRecord& theRecord = newPaint(RecordKind::MaskedImage, inGState.get());
    theRecord.image = inImage;
    theRecord.mask = inMask;
    setImageRows(theRecord, inImage);
}

void SSDeviceOutput::setImageRows(DisplayRecord& ioRecord, const ImageRef& inImage) {
    // Without a usable image the record keeps the rows it was created with, and the open group is
    // not widened.
    if (!inImage || !inImage->valid()) return;
    ImageMap theMap;
    theMap.setup(inImage->imageToDevice, inImage->width, inImage->height);
    theMap.setupConcat(mAxis);
    int theBox[4];
    theMap.deviceBBox(theBox);
    // This box is ordered x0, x1, y0, y1, unlike the one setRows takes. The step of one row is
    // done in double so that it cannot overflow an int at the ends of the range.
    ioRecord.firstRow = clampedRow(double(theBox[2]) - 1, DisplayRecord::kAllRows[0]);
    ioRecord.lastRow = clampedRow(double(theBox[3]) + 1, DisplayRecord::kAllRows[1]);
    mList->widenGroup(ioRecord.firstRow, ioRecord.lastRow);
}

void SSDeviceOutput::paintShading(const ShadingRef& inShading, const DevGStateRef& inGState) {
    DisplayRecord& theRecord = newPaint(RecordKind::Shading, inGState.get());
    theRecord.shading = inShading;
    // No extent is worked out for a shading, so it and the groups around it replay in every band.
    setAllRows(theRecord);
}

void SSDeviceOutput::paintcacheitem(CachedItem& inItem, const QPSPnt* inPosition, const ClrComp& inColour,
                                    DevGState* inGState) {
    DisplayRecord& theRecord = newPaint(inPosition ? RecordKind::CacheItemAt : RecordKind::CacheItem, inGState);
    theRecord.item = Ref<CachedItem>(&inItem);
    if (inPosition) theRecord.position = *inPosition;
    theRecord.colour = inColour;
    // The item's box in raster pixels; an item that gives none replays in every band.
    double theBox[4] = {0, -HUGE_VAL, 0, HUGE_VAL};
    inItem.deviceBBox(mPageWindow.matrix, inPosition, theBox);
    // The box may be upside down, hence min and max, and dividing by mScale turns raster rows into
    // page rows. At scale 4, raster rows 40 to 50 become 10 to 12.5, and the record gets 8 to 15.
    const double theLow = std::min(theBox[1], theBox[3]) / mScale, theHigh = std::max(theBox[1], theBox[3]) / mScale;
    theRecord.firstRow = clampedRow(std::floor(theLow) - 2, DisplayRecord::kAllRows[0]);
    theRecord.lastRow = clampedRow(std::ceil(theHigh) + 2, DisplayRecord::kAllRows[1]);
    mList->widenGroup(theRecord.firstRow, theRecord.lastRow);
}

int SSDeviceOutput::pushTrStack(int inGroupFlags, const ClrComp* inGroupColour) {
    DisplayRecord& theRecord = mList->newRecord(RecordKind::PushGroup);
    // The caller's own colour bit is cleared, so the recorded bit is set exactly when the record's
    // colour was filled in.
    theRecord.argument = inGroupFlags & ~DisplayRecord::kGroupColour;
    if (inGroupColour) {
        theRecord.argument |= DisplayRecord::kGroupColour;
        theRecord.colour = *inGroupColour;
    }
    mList->openGroup(theRecord);
    if (!(inGroupFlags & DisplayRecord::kSoftMaskGroup)) return -1;
    // The id is only looked up here; popTrStack marks it taken, so the caller has to pass it back
    // there.
    for (int i = 0; i < kSoftMaskIds; ++i) {
        if (!mSMaskIds.test(size_t(i))) return i;
    }
    return -1;
}

void SSDeviceOutput::popTrStack(const ClrComp* inBackdrop, DevGState* inGState, ClrChain* inChain,
                                PSFunction* inTransfer, int inSMaskId) {
    if (inSMaskId >= 0 && inSMaskId < kSoftMaskIds) {
        mLastSMaskId = inSMaskId;
        mSMaskIds.set(size_t(inSMaskId));
    }
    DisplayRecord& theRecord = mList->newRecord(RecordKind::PopGroup);
    if (inGState) theRecord.gstate = inGState->holders() > 0 ? DevGStateRef(inGState) : DevGStateRef(new DevGState(*inGState));
    if (inBackdrop) {
        theRecord.colour = *inBackdrop;
        // Tells a backdrop that was given from the record's default colour.
        theRecord.hasColour = true;
    }
    // Copied, as the caller's chain need not last until the bands are rendered.
    if (inChain) theRecord.chain = std::make_unique<ClrChain>(*inChain);
    theRecord.transfer = Ref<PSFunction>(inTransfer);
    theRecord.argument = inSMaskId;
    mList->closeGroup(theRecord);
}

int SSDeviceOutput::popSMask() { return mLastSMaskId; }

void SSDeviceOutput::recycleSMask(int inSMaskId) {
    if (inSMaskId < 0 || inSMaskId >= kSoftMaskIds) return;
    // The id can be given out again at once. The record frees the band device's mask at this place
    // in the sequence, so paints recorded earlier still find it when they replay.
    mSMaskIds.reset(size_t(inSMaskId));
    // Every band, as the mask groups: the band device's mask table follows the page's.
    DisplayRecord& theRecord = mList->newRecord(RecordKind::RecycleSMask);
    theRecord.argument = inSMaskId;
    theRecord.firstRow = DisplayRecord::kAllRows[0];
    theRecord.lastRow = DisplayRecord::kAllRows[1];
}

Ref<ClipNode> SSDeviceOutput::clip(SubPath& inPath, ClipNode* inCurrent, DevGState* inGState, bool inEvenOdd) {
    // Clips are built at once, not recorded; the states kept in the records carry them. Without a
    // band device the current clip stays in force.
    return mBand ? mBand->clip(inPath, inCurrent, inGState, inEvenOdd) : Ref<ClipNode>(inCurrent);
}

PSError SSDeviceOutput::getclippath(ClipNode* inClip, SubPath& ioPath) {
    return mBand ? mBand->getclippathOver(mPageWindow, inClip, ioPath) : PSError::noerror;
}

void SSDeviceOutput::showpage() {
    DeviceOutput::showpage();
    mCurrentBand = -1;
}

void SSDeviceOutput::erasepage(const ClrComp& inColour) {
    flags &= ~(kMarked | kShown);
    mList->clear();
    mPageColour = inColour;
    // The raster still holds a band of the old page; without this, reading one of its rows would
    // deliver the erased contents.
    mCurrentBand = -1;
}

// Passes a copy, since the overload assigns its argument to mPageColour.
void SSDeviceOutput::erasepage() { erasepage(ClrComp(mPageColour)); }

void SSDeviceOutput::setBackdrop(const ClrComp& inBackdrop) { mPageColour = inBackdrop; }

void SSDeviceOutput::compositeBackdrop(const ClrComp& inBackdrop, const int32_t*) {
    mBackdrop = inBackdrop;
    flags |= kBackdropSet;
    // A band rendered before this call lacks the backdrop and has to be rendered again.
    mCurrentBand = -1;
}

void SSDeviceOutput::makeBandCurrent(int32_t inRow) {
    // Callers have checked mBand and that the row is on the page. Only one band is held: with
    // bands of 100 rows, reading rows 99, 100 and 99 renders three times.
    const int32_t theBand = inRow / mBandRows;
    if (theBand == mCurrentBand) return;
    mCurrentBand = theBand;
    ++mBandsRendered;
    // The raster holds the band and a margin row above and below, within the page: the rows the band
    // delivers then lie inside the window, where a paint or a clip sees them as on the whole page.
    const int32_t theFirst = theBand * mBandRows;
    // In bands of 100 rows on a page of 5000, row 250 is in band 2, so the raster holds rows 199
    // to 300. Band 0 has no row above and starts at 0; the last band starts at 4899 and holds 101
    // rows, ending with the page.
    mOrigin = std::max(theFirst - kMarginRows, 0);
    const int32_t theRows = std::min(mBufferRows, mPageSize[1] - mOrigin);
    // The origin is set before anything is drawn, in raster rows, while replayRange takes page
    // rows. The erase must come before the replay: on TRDeviceOutput it also drops the soft masks
    // of the band before, and on AATRDeviceOutput it lets the raster be reduced anew.
    mBand->setBandOrigin(mOrigin * mScale, theRows * mScale);
    mBand->erasepage(mPageColour);
    const int theReplayed = mList->replayRange(mOrigin, mOrigin + theRows - 1, *mBand);
    if (theReplayed > 0 && (flags & kBackdropSet)) {
        const int32_t theSize[2] = {mPageSize[0], mBandRows};
        mBand->compositeBackdrop(mBackdrop, theSize);
    }
}

int SSDeviceOutput::getScanLine(int32_t inRow, const int32_t inColumns[2], const int* inOrder, uint8_t* outRow) {
    if (!mBand || inRow < 0 || inRow >= mPageSize[1]) return 0;
    makeBandCurrent(inRow);
    // mOrigin is right for this row only after makeBandCurrent: row 250 in a raster starting at
    // 199 is raster row 51.
    return mBand->getScanLine(inRow - mOrigin, inColumns, inOrder, outRow);
}

const ScanAlClr8* SSDeviceOutput::getScanLine(int32_t inRow) {
    if (!mBand || inRow < 0 || inRow >= mPageSize[1]) return nullptr;
    makeBandCurrent(inRow);
    // Use the row before asking for one of another band, which is rendered into the same raster.
    return mBand->getScanLine(inRow - mOrigin);
}

int SSDeviceOutput::getAlphaScanLine(int32_t inRow, const int32_t inColumns[2], uint8_t* outRow) {
    if (!mBand || inRow < 0 || inRow >= mPageSize[1]) return 0;
    makeBandCurrent(inRow);
    return mBand->getAlphaScanLine(inRow - mOrigin, inColumns, outRow);
}

int SSDeviceOutput::getRenderLimits(int32_t outX[2], int32_t outY[2]) {
    // The limits are the whole page whatever was painted, since the raster knows only the band it
    // holds.
    outX[0] = 0;
    outX[1] = mPageSize[0];
    outY[0] = 0;
    outY[1] = mPageSize[1];
    return 1;
}

int SSDeviceOutput::getDefaultMatrix(QPSMatrix& outM) {
    return mBand ? mBand->getDefaultMatrix(outM) : DeviceOutput::getDefaultMatrix(outM);
}

DevClipRect* SSDeviceOutput::getCC() { return mBand ? &mPageWindow : nullptr; }

void SSDeviceOutput::getClrDef(ClrDef& outDef) {
    const ClrDef* theGroup = mList->openGroupSpace();
    outDef = theGroup ? *theGroup : clrdef;
}
