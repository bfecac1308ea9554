#include "pssrc/device/TRDeviceOutput.h"

#include <algorithm>
#include <vector>

#include "pssrc/colour/ClrChain.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/func/PSFunction.h"
#include "pssrc/pixel/PixelScale.h"
#include "pssrc/raster/BlendRen.h"
#include "pssrc/raster/CompositeRen.h"
#include "pssrc/raster/PageBuffer16.h"
#include "pssrc/raster/SMaskBuffer.h"
#include "pssrc/raster/SMaskRen.h"

struct TRDeviceOutput::Level {
    ClrComp colour;                        // the colour and blend the group is composited with
    std::unique_ptr<PageBuffer16> buffer;  // levels 1..99: kept after a pop for the next push here
    AABuffer* backdrop = nullptr;
    int flags = 0;
};

namespace {

bool sameDef(const ClrDef& inA, const ClrDef& inB) { return inA.space() == inB.space() && inA.ncomp() == inB.ncomp(); }

// The colour with its components, fully transparent: what an empty group holds.
ClrComp transparentColour(const ClrComp& inColour) {
    ClrComp theColour = inColour;
    theColour.mBlend.mShape = 0;
    theColour.mBlend.mOpacity = 0;
    return theColour;
}

// The mask transfer sampled from a function of one input over 0..1.
MaskTransfer sampledTransfer(PSFunction* inFunction) {
    if (!inFunction || inFunction->inputs() != 1 || inFunction->outputs() < 1) return {};
    std::vector<double> theValues(size_t(MaskTransfer::kSteps) + 1);
    double theOut[PSFunction::kMaxArgs] = {};
    for (size_t i = 0; i < theValues.size(); ++i) {
        const double theIn = double(i) / MaskTransfer::kSteps;
        theValues[i] = inFunction->eval(&theIn, theOut) ? theOut[0] : theIn;
    }
    return MaskTransfer(std::move(theValues));
}

// The rows of a finished group converted into its parent's colour space on the way.
class GroupClrConvert : public RenProc {
public:
    GroupClrConvert(RenProc* inNext, const ClrChain* inChain) : RenProc(inNext), mChain(inChain) {}

    void rendercolor(const ScanAlClrD* inRow) override { convert(inRow); }
    void rendercolor(const ScanAlClr16* inRow) override { convert(inRow); }

private:
    // The row in double precision with room for the chain's widest stage, converted, sent on.
    template <typename Row>
    void convert(const Row* inRow) {
        if (!next) return;
        ScanAlClrD& theLine = mLine.reserve(ClrDef(inRow->mDef.space(), std::max(inRow->mDef.ncomp(), mChain->maxComp())),
                                            inRow->mWidth);
        theLine.setcover(std::max(inRow->mFirst, 0), std::min(inRow->mLast, inRow->mWidth - 1), inRow->mY);
        theLine.setcolor(inRow);
        mChain->convertLineD(theLine);
        next->rendercolor(&theLine);
    }

    const ClrChain* mChain;
    WorkLineD mLine;
};

}  // namespace

TRDeviceOutput::TRDeviceOutput(PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2], const uint8_t* inOrder)
    : TRDeviceOutput(inCtx, inClrDef, inPageSize, inOrder, 1) {}

TRDeviceOutput::TRDeviceOutput(PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2], const uint8_t* inOrder,
                               int inScale)
    : PMDeviceOutput(inCtx, inClrDef, inPageSize, inOrder, inScale), mLevels(new Level[kMaxLevels]) {
    name = "TRDeviceOutput";
    mBackdropLine = std::make_unique<CompositeLine16>(inPageSize[0] * inScale, inClrDef);
    mClosingLine = std::make_unique<CompositeLine16>(inPageSize[0] * inScale, inClrDef);
    mAdditive = std::make_unique<BlendRenD16>(nullptr);
    mSubtractive = std::make_unique<BlendRenD16Sub>(nullptr);
    mPlainRen = std::make_unique<BlendRen16Knock>(nullptr, nullptr, false);
    mMaskRen = std::make_unique<SMaskApplyRen>(nullptr);
}

TRDeviceOutput::~TRDeviceOutput() = default;

int TRDeviceOutput::open(const QPSMatrix& inAxis) {
    const PageDevice* thePage = ctx ? ctx->pageDevice() : nullptr;
    mBits = thePage && thePage->bitsPerComponent == 16 ? 16 : 8;
    const double s = mScale;
    const QPSMatrix theMatrix(inAxis.a * s, inAxis.b * s, inAxis.c * s, inAxis.d * s, inAxis.e * s, inAxis.f * s);
    const int theSize[2] = {pageWidth() * mScale, pageHeight() * mScale};
    if (theSize[0] <= 0 || theSize[1] <= 0 || theSize[0] / mScale != pageWidth() || theSize[1] / mScale != pageHeight())
        return -1;
    dropGroupBuffers();
    mCount = 0;
    const int theResult = openRaster(theMatrix, theSize, makeRasterBuffer(theSize));
    if (theResult < 0) return theResult;
    mLevels[0] = Level();
    mLevels[0].colour = pageColour();
    mCount = 1;
    mRefused = 0;
    mBackdropLine->reset(theSize[0], clrdef);
    mClosingLine->reset(theSize[0], clrdef);
    return theResult;
}

AABuffer* TRDeviceOutput::makeRasterBuffer(const int inSize[2]) { return makePageBuffer(clrdef, inSize, 16); }

PageBuffer16* TRDeviceOutput::pageLevel() const { return static_cast<PageBuffer16*>(buffer()); }

RenProc* TRDeviceOutput::levelTarget(int, PageBuffer16* inBuffer) { return inBuffer; }

PageBuffer16* TRDeviceOutput::levelBuffer(int inLevel) const {
    if (inLevel == 0) return pageLevel();
    return inLevel > 0 && inLevel < mCount ? mLevels[inLevel].buffer.get() : nullptr;
}

void TRDeviceOutput::dropGroupBuffers() {
    for (int i = 1; i < kMaxLevels && mLevels; ++i) mLevels[i] = Level();
}

void TRDeviceOutput::getClrDef(ClrDef& outDef) {
    const PageBuffer16* theBuffer = mCount >= 1 ? levelBuffer(mCount - 1) : nullptr;
    outDef = theBuffer ? theBuffer->clrdef : clrdef;
}

SMaskBuffer* TRDeviceOutput::softMask(int inId) const {
    return inId >= 0 && inId < kMaxSMasks ? mSMasks[inId].get() : nullptr;
}

void TRDeviceOutput::recycleSMask(int inSMaskId) {
    if (inSMaskId >= 0 && inSMaskId < kMaxSMasks) mSMasks[inSMaskId].reset();
}

int TRDeviceOutput::pushTrStack(int inGroupFlags, const ClrComp* inGroupColour) {
    const int n = mCount;
    PageBuffer16* theParent = n >= 1 ? levelBuffer(n - 1) : nullptr;
    if (!theParent || n + 1 >= kMaxLevels || mRefused > 0) {
        // Refused pushes are counted so that their pops do not composite the parent.
        ++mRefused;
        return -1;
    }
    Level& theLevel = mLevels[n];
    // A buffer kept from an earlier group of this level serves only a group of its colours: one left
    // by a gray soft mask would take a colour group's paint in one component.
    const ClrDef& theDef = inGroupColour ? inGroupColour->mDef : theParent->clrdef;
    if (theLevel.buffer && !sameDef(theLevel.buffer->clrdef, theDef)) theLevel.buffer.reset();
    if (!theLevel.buffer) {
        const int theSize[2] = {theParent->width, theParent->height};
        theLevel.buffer.reset(new PageBuffer16(theSize, theDef));
        if (!theLevel.buffer->valid()) {
            theLevel.buffer.reset();
            ++mRefused;
            return -1;
        }
    }
    PageBuffer16& theBuffer = *theLevel.buffer;
    int theFlags = inGroupFlags;
    // A mask group's backdrop is its BC, taken when the mask is made, never the page: started from the
    // page, the unpainted pixels inside its painted rectangle would take the page's colour and alpha,
    // so the mask would follow the rectangle's extent (and a band's share of it).
    if (!sameDef(theBuffer.clrdef, theParent->clrdef) || (theFlags & (kLuminositySMask | kAlphaSMask))) theFlags |= kIsolated;
    ClrComp theColour;
    if (inGroupColour) {
        theColour = *inGroupColour;
    } else {
        theColour = ClrComp(theBuffer.clrdef, ClrBlend(0, 0), 1.0);
    }
    // A group starts empty (transparent), whatever colour it is composited with later.
    const ClrComp theEmpty = transparentColour(theColour);
    theBuffer.resetDirty(&theEmpty);
    if (theFlags & kIsolated) {
        theBuffer.setBackdrop(nullptr);
        theLevel.backdrop = nullptr;
    } else if (theFlags & kTransparencyGroup) {
        theBuffer.setBackdrop(theParent);
        theLevel.backdrop = theParent;
    } else {
        theBuffer.setBackdrop(nullptr);
        theLevel.backdrop = mLevels[n - 1].backdrop;
    }
    theLevel.flags = theFlags;
    theLevel.colour = theColour;
    mCount = n + 1;
    if (!(theFlags & (kLuminositySMask | kAlphaSMask))) return -1;
    for (int i = 0; i < kMaxSMasks; ++i)
        if (!mSMasks[i]) return i;
    return -1;
}

void TRDeviceOutput::popTrStack(const ClrComp* inBackdrop, DevGState* inGState, ClrChain* inChain,
                                PSFunction* inTransfer, int inSMaskId) {
    if (mRefused > 0) {
        --mRefused;
        return;
    }
    if (mCount <= 1) return;
    const int theGroup = mCount - 1;
    Level& theLevel = mLevels[theGroup];
    PageBuffer16& theBuffer = *theLevel.buffer;
    const ClrComp theColour = inBackdrop ? *inBackdrop : theLevel.colour;
    if (theLevel.flags & (kLuminositySMask | kAlphaSMask)) {
        mCount = theGroup;
        if (inSMaskId < 0 || inSMaskId >= kMaxSMasks) {
            if (ctx) ctx->message("%s", "SMask smid limitcheck..");
            return;
        }
        std::unique_ptr<SMaskBuffer>& theMask = mSMasks[inSMaskId];
        const int theSize[2] = {theBuffer.width, theBuffer.height};
        theMask = std::make_unique<SMaskBuffer>(theSize, (theLevel.flags & kShapeSMask) != 0);
        const MaskTransfer theTransfer = sampledTransfer(inTransfer);
        const int theMade = theLevel.flags & kLuminositySMask
                                ? makeLuminositySMask(*theMask, theBuffer, theColour, theTransfer)
                                : makeAlphaSMask(*theMask, theBuffer, theTransfer);
        if (!theMade) {
            theMask.reset();
            return;
        }
        mLastSMask = inSMaskId;
        return;
    }
    // The group's backdrop, apart from the line the parent's renderer takes.
    RenProc* theSource = backdropOf(theGroup, *mClosingLine);
    mCount = theGroup;
    RenProc* theTarget = getRenderer(theColour, inGState ? inGState->softMaskId : -1);
    if (!theTarget) return;
    theTarget->setblend(&theColour.mBlend);
    std::unique_ptr<GroupClrConvert> theConvert;
    const PageBuffer16* theParent = levelBuffer(theGroup - 1);
    if (inChain && theParent && !sameDef(theBuffer.clrdef, theParent->clrdef)) {
        theConvert = std::make_unique<GroupClrConvert>(theTarget, inChain);
        theTarget = theConvert.get();
    }
    GroupCompositor theCompositor(theTarget, theSource);
    flags |= kMarked;
    theBuffer.replay(&theCompositor);
}

RenProc* TRDeviceOutput::backdropOf(int inLevel, CompositeLine16& ioLine) {
    if (inLevel == 0 || !mLevels[inLevel].backdrop) {
        const ClrComp theColour = inLevel == 0 ? pageColour() : transparentColour(mLevels[inLevel].colour);
        ioLine.setcolor(&theColour);
        return &ioLine;
    }
    return mLevels[inLevel].backdrop;
}

RenProc* TRDeviceOutput::getRenderer(const ClrComp& inColour, int inSMaskId) {
    if (mCount < 1) return nullptr;
    const int theTop = mCount - 1;
    PageBuffer16* theBuffer = levelBuffer(theTop);
    if (!theBuffer) return nullptr;
    const int theFlags = theTop == 0 ? 0 : mLevels[theTop].flags;
    ClrComp theColour = inColour;
    if (!sameDef(theColour.mDef, theBuffer->clrdef)) {
        // Device colours convert between the device spaces; a group of another space takes the
        // components as they come.
        theColour = deviceColour(inColour, theBuffer->clrdef);
        theColour.mDef = ClrDef(theBuffer->clrdef.space(), theBuffer->clrdef.ncomp());
    }
    const bool theNormal = theColour.mBlend.blendMode() == BM_Normal;
    RenProc* theSource = backdropOf(theTop, *mBackdropLine);
    RenProc* theRenderer;
    if (theBuffer->clrdef.subtractive()) {
        BlendRenD* theBlend = theNormal ? static_cast<BlendRenD*>(mAdditive.get()) : mSubtractive.get();
        theBlend->setsource(theSource);
        theBlend->setflags(theFlags);
        theRenderer = theBlend;
    } else if (((theFlags & kIsolated) || theTop == 0) && theNormal) {
        // The page has no backdrop but its colour: it composites as an isolated group does.
        mPlainRen->setsource(theSource);
        mPlainRen->setKnockout((theFlags & kKnockout) != 0);
        theRenderer = mPlainRen.get();
    } else {
        mAdditive->setsource(theSource);
        mAdditive->setflags(theFlags);
        theRenderer = mAdditive.get();
    }
    theRenderer->setnext(levelTarget(theTop, theBuffer));
    theRenderer->setblend(&theColour.mBlend);
    SMaskBuffer* theMask = (theFlags & kNoSMask) ? nullptr : softMask(inSMaskId);
    if (!theMask) {
        theRenderer->setcolor(&theColour);
        return theRenderer;
    }
    mMaskRen->setnext(theRenderer);
    mMaskRen->setmask(theMask);
    mMaskRen->setblend(&theColour.mBlend);
    mMaskRen->setcolor(&theColour);
    return mMaskRen.get();
}

RenProc* TRDeviceOutput::deviceRenderer(const ClrComp& inColour, const DevGState* inGState, int) {
    return getRenderer(inColour, inGState ? inGState->softMaskId : -1);
}

void TRDeviceOutput::showpage() {
    dropGroupBuffers();
    PMDeviceOutput::showpage();
}

void TRDeviceOutput::erasepage(const ClrComp& inColour) {
    // The group buffers stay for the next page's groups, or the next band's: a band device erases its
    // raster before each band, and new buffers would cost their pages again.
    // Masks belong to the page they were made on: a band device erases before each band, and a mask
    // kept from the band before would reach paints that came before the mask on the page.
    for (std::unique_ptr<SMaskBuffer>& theMask : mSMasks) theMask.reset();
    mLastSMask = -1;
    mCount = buffer() ? 1 : 0;
    mRefused = 0;
    PMDeviceOutput::erasepage(inColour);
    mLevels[0].colour = pageColour();
}

AATRDeviceOutput::AATRDeviceOutput(PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2], const uint8_t* inOrder)
    : TRDeviceOutput(inCtx, inClrDef, inPageSize, inOrder, 4) {}

void AATRDeviceOutput::reduce() {
    AABuffer* theBuffer = buffer();
    if (mReduced || !theBuffer) return;
    theBuffer->ssreduce(&pageColour());
    mReduced = true;
}

void AATRDeviceOutput::showpage() {
    reduce();
    TRDeviceOutput::showpage();
}

void AATRDeviceOutput::erasepage(const ClrComp& inColour) {
    mReduced = false;
    TRDeviceOutput::erasepage(inColour);
}

int AATRDeviceOutput::getScanLine(int32_t inRow, const int32_t inColumns[2], const int* inOrder, uint8_t* outRow) {
    reduce();
    return TRDeviceOutput::getScanLine(inRow, inColumns, inOrder, outRow);
}

const ScanAlClr8* AATRDeviceOutput::getScanLine(int32_t inRow) {
    reduce();
    return TRDeviceOutput::getScanLine(inRow);
}

int AATRDeviceOutput::getAlphaScanLine(int32_t inRow, const int32_t inColumns[2], uint8_t* outRow) {
    reduce();
    return TRDeviceOutput::getAlphaScanLine(inRow, inColumns, outRow);
}
