/*
 * Multiplies the coverage passing down a chain of renderers by the samples of a mapped mask image.
 * setSource has to come first: until it has stored a valid mask, sampleRow refuses every row and
 * nothing is passed on. Each render call bounds its columns, has sampleRow fill the scratch rows
 * and narrow the columns to those the image covers, then builds the outgoing coverage from the
 * samples. Spans and one-bit rows leave as 8-bit alpha rows through passCoverage, while alpha and
 * colour rows go through scaleCoverage and keep their kind.
 */
#include "pssrc/raster/ImagePixRen.h"

#include <algorithm>

#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/pixel/ScanAlBW.h"
#include "pssrc/raster/BitSpans.h"
#include "pssrc/raster/ImageRaster.h"
#include "pssrc/raster/PageBuffer16.h"
#include "pssrc/raster/PageBuffer8.h"
#include "pssrc/raster/PageBufferBW.h"
#include "pssrc/raster/SampleBuffer.h"
#include "pssrc/raster/SpanBatch.h"

namespace {

// The width the rows of a call take: the next renderer's, or more when the row reaches beyond it.
int nextRowWidth(RenProc* inNext, int inLast) {
    BufferInfo theInfo;
    inNext->getInfo(&theInfo);
    // Rows are indexed by device column, so column inLast needs inLast + 1 entries even when the
    // next renderer is narrower.
    return std::max(theInfo.width, inLast + 1);
}

}  // namespace

void ImagePixRen::setSource(const ImageRaster* inMask, const QPSMatrix& inDevice) {
    mMask = inMask && inMask->valid() ? inMask : nullptr;
    // The box is emptied (last before first) ahead of the early return, so no box of an earlier
    // mask survives.
    mBox[0] = mBox[2] = 0;
    mBox[1] = mBox[3] = -1;
    if (!mMask) return;
    // The mask's own matrix is set up first and the device matrix appended; the box is taken only
    // afterwards, as it must reflect both.
    mMap.setup(mMask->imageToDevice, mMask->width, mMask->height);
    mMap.setupConcat(inDevice);
    mScan.setMap(&mMap);
    mMap.deviceBBox(mBox);
    // Packed samples stand for their share of the full scale; a gray lookup gives their decoded level.
    const int theBits = std::clamp(mMask->samples->bits, 1, 8), theMax = (1 << theBits) - 1;
    const ClrLookupRen* theLookup = mMask->lookup.get();
    const bool theGray = theLookup && theLookup->outputDef().ncomp() == 1 && theLookup->table(0);
    for (int v = 0; v < 256; ++v) {
        // Without a gray table the code is stretched linearly: with 2 bits the maximum is 3, so
        // code 2 gives 2 * 255 / 3 = 170. Codes above the maximum count as full, which keeps all
        // 256 entries within a byte.
        mScale[v] = theGray ? theLookup->table(0)[v] : static_cast<uint8_t>(std::min(v, theMax) * 255 / theMax);
    }
}

// The caller's columns are changed only on success; after false they and the rows must not be
// used.
bool ImagePixRen::sampleRow(int inY, int* ioX0, int* ioX1, Rows& outRows) {
    if (!next || !mMask || inY < mBox[2] || inY > mBox[3]) return false;
    // The 0 keeps negative columns from indexing in front of the scratch rows when the image box
    // starts left of the device.
    const int theRange[2] = {std::max({*ioX0, mBox[0], 0}), std::min(*ioX1, mBox[1])};
    if (theRange[1] < theRange[0]) return false;
    int theRun[2];
    PixelStepper theStep;
    if (!mScan.scanSpan(inY, theRange, theRun, &theStep)) return false;
    const int theWidth = nextRowWidth(next, theRun[1]);
    // One block holds three rows end to end: at width 100 they start at offsets 0, 100 and 200.
    uint8_t* theBlock = scratch(3 * size_t(theWidth));
    outRows = {theBlock, theBlock + theWidth, theBlock + 2 * size_t(theWidth), theWidth};
    AABuffer* theSamples = mMask->samples.get();
    const int w = theSamples->width, h = theSamples->height;
    const BufferKind theKind = theSamples->bufferType();
    if (theKind == kBufferSample) {
        ScanAlClr8 theGray;
        theGray.init(ClrDef(CS_DeviceGray), theWidth, RowAlloc::No);
        theGray.mData = outRows.alpha;
        theGray.mPlane[0] = outRows.samples;
        theGray.setcover(theRun[0], theRun[1], inY);
        SampleLookup theLookup;
        theLookup.def = ClrDef(CS_DeviceGray);
        // Packed samples pass through mScale here; the other buffer kinds below are brought to
        // 0..255 without it.
        theLookup.plane[0] = mScale;
        static_cast<const SampleBuffer*>(theSamples)->fetchRow(&theGray, &theLookup, &theStep);
        theGray.mData = nullptr;
    } else {
        int theReady = -1;  // the 16-bit row made ready last: a row once as the run reaches it, not a pixel at a time
        for (int x = theRun[0]; x <= theRun[1]; ++x, theStep.step()) {
            // The clamp keeps a position that falls just off the image on its border pixel, so the
            // buffer reads stay in range.
            const int sx = std::clamp(theStep.column(), 0, w - 1), sy = std::clamp(theStep.row(), 0, h - 1);
            int theAlpha = 128, theSample = 0;
            switch (theKind) {
                case kBuffer8: {
                    auto* theBuffer = static_cast<PageBuffer8*>(theSamples);
                    theAlpha = std::min<int>(theBuffer->alphaRow(sy)[sx], 128);
                    // A buffer without colour components uses its alpha as the sample: 64 gives 64
                    // * 255 >> 7 = 127.
                    theSample = theBuffer->components() > 0 ? theBuffer->planeRow(0, sy)[sx] : theAlpha * 255 >> 7;
                    // That alpha is already in the sample, so it is reset to full (128) to keep it
                    // from being multiplied in twice.
                    if (theBuffer->components() == 0) theAlpha = 128;
                    break;
                }
                case kBuffer16: {
                    auto* theBuffer = static_cast<PageBuffer16*>(theSamples);
                    if (sy != theReady) theBuffer->ensureRow(theReady = sy);
                    // Full opacity is 0x8000 here; shifted right by 8 it becomes the 128 the alpha
                    // row uses.
                    const int theOpacity = std::min<int>(theBuffer->planeB(sy)[sx], 0x8000);
                    theSample = theBuffer->components() > 0 ? theBuffer->plane(0, sy)[sx] >> 8 : theOpacity * 255 >> 15;
                    if (theBuffer->components() > 0) theAlpha = theOpacity >> 8;
                    break;
                }
                case kBufferBW: {
                    auto* theBuffer = static_cast<PageBufferBW*>(theSamples);
                    // The alpha plane takes precedence over plane 0; with neither, the sample is 0
                    // and masks the pixel out.
                    const uint8_t* theBits = theBuffer->alphaPlane() ? theBuffer->row(-1, sy) : theBuffer->plane(0) ? theBuffer->row(0, sy) : nullptr;
                    theSample = theBits && bitAt(theBits, sx) ? 255 : 0;
                    break;
                }
                default: break;
            }
            outRows.alpha[x] = static_cast<uint8_t>(theAlpha);
            outRows.samples[x] = static_cast<uint8_t>(theSample);
        }
    }
    // The mask image's own mask (colour keys) leaves nothing where it is clear.
    for (int x = theRun[0]; x <= theRun[1]; ++x) {
        // Alpha 128 leaves the sample unchanged, and 64 turns 200 into 100.
        outRows.samples[x] = static_cast<uint8_t>(outRows.samples[x] * std::min<int>(outRows.alpha[x], 128) >> 7);
    }
    *ioX0 = theRun[0];
    *ioX1 = theRun[1];
    return true;
}

// inKeep is asked with the device column; a rejected column gets 0 explicitly, because the scratch
// row has to be defined over the whole range.
template <class Keep>
void ImagePixRen::passCoverage(const Rows& inRows, int inY, int inX0, int inX1, Keep inKeep) {
    bool theAny = false;
    for (int x = inX0; x <= inX1; ++x) {
        // Sample 255 becomes 128, full coverage, and 0 stays 0.
        inRows.coverage[x] = inKeep(x) ? static_cast<uint8_t>((inRows.samples[x] + 1) >> 1) : 0;
        theAny = theAny || inRows.coverage[x];
    }
    if (!theAny) return;
    ScanAl8 theRow(inRows.width);
    theRow.mData = inRows.coverage;
    theRow.setcover(inX0, inX1, inY);
    next->renderalpha(&theRow);
    // The coverage belongs to the scratch block, so it is detached before the row object is
    // destroyed.
    theRow.mData = nullptr;
}

void ImagePixRen::scaleCoverage(const uint8_t* inAlpha, int inX0, int inX1, const Rows& inRows) {
    // Sample 255 multiplies by 256 / 256 and keeps the alpha exactly; sample 127 halves it, 128 to
    // 64.
    for (int x = inX0; x <= inX1; ++x) inRows.coverage[x] = static_cast<uint8_t>(inAlpha[x] * (inRows.samples[x] + 1) >> 8);
}

void ImagePixRen::renderspans(const SpanBatch* inBatch) {
    for (int i = 0; i < std::min(inBatch->count, SpanBatch::kCapacity); ++i) {
        const Span& theSpan = inBatch->spans[i];
        int x0 = spanColumn(theSpan.x0, 0, mBox[1]), x1 = spanColumn(theSpan.x1, 0, mBox[1]);
        Rows theRows;
        // The span's original end is tested, since x1 has already been limited to columns from 0
        // up.
        if (theSpan.x1 < 0 || !sampleRow(theSpan.y, &x0, &x1, theRows)) continue;
        passCoverage(theRows, theSpan.y, x0, x1, [](int) { return true; });
    }
}

void ImagePixRen::renderbwal(const ScanAlBW* inRow) {
    if (!inRow->mData) return;
    // The last column is held inside the incoming row, because bitAt reads that row at every
    // column kept.
    int x0 = inRow->mFirst, x1 = std::min(inRow->mLast, inRow->mWidth - 1);
    Rows theRows;
    if (!sampleRow(inRow->mY, &x0, &x1, theRows)) return;
    passCoverage(theRows, inRow->mY, x0, x1, [&](int x) { return bitAt(inRow->mData, x); });
}

// Unlike passCoverage, this passes the row on even when all its coverage has become 0.
void ImagePixRen::renderalpha(const ScanAl8* inRow) {
    if (!inRow->mData) return;
    int x0 = inRow->mFirst, x1 = std::min(inRow->mLast, inRow->mWidth - 1);
    Rows theRows;
    if (!sampleRow(inRow->mY, &x0, &x1, theRows)) return;
    scaleCoverage(inRow->mData, x0, x1, theRows);
    ScanAl8 theRow(theRows.width);
    theRow.mData = theRows.coverage;
    theRow.setcover(x0, x1, inRow->mY);
    next->renderalpha(&theRow);
    theRow.mData = nullptr;
}

void ImagePixRen::rendercolor(const ScanAlClr8* inRow) {
    if (!inRow->mData) return;
    int x0 = inRow->mFirst, x1 = std::min(inRow->mLast, inRow->mWidth - 1);
    Rows theRows;
    if (!sampleRow(inRow->mY, &x0, &x1, theRows)) return;
    scaleCoverage(inRow->mData, x0, x1, theRows);
    ScanAlClr8 theRow;
    theRow = *inRow;  // the incoming colour planes, borrowed
    theRow.mData = theRows.coverage;
    // The covered range shrinks to the columns sampled, as the coverage row is filled only there.
    theRow.mFirst = x0;
    theRow.mLast = x1;
    next->rendercolor(&theRow);
    theRow.mData = nullptr;
}
