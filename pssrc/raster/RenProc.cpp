/*
 * Supplies the default behaviour of a chain stage, which hands a call to next, and the tee that
 * repeats painting calls to two targets. Some operations do not forward: getbw, both getclr8 forms
 * and the 16-bit renderalpha and rendercolor report a stub and stop there. A stage that must let
 * those through has to override them. Stages also share a growable scratch block facility, freed
 * with the stage.
 */
#include "pssrc/raster/RenProc.h"

#include "pssrc/base/StubReport.h"

RenProc::~RenProc() { MemoryPool::freeMem(mScratch); }

void RenProc::setblend(const ClrBlend* inBlend) { if (next) next->setblend(inBlend); }
void RenProc::setcolor(const ClrComp* inColour) { if (next) next->setcolor(inColour); }
void RenProc::setorigin(int inY) { if (next) next->setorigin(inY); }
void RenProc::setrange(int inY0, int inY1) { if (next) next->setrange(inY0, inY1); }
void RenProc::reserved2() { if (next) next->reserved2(); }
// With no next, outInfo keeps whatever the caller put in it.
void RenProc::getInfo(BufferInfo* outInfo) { if (next) next->getInfo(outInfo); }
void RenProc::resetDirty(const ClrComp* inColour) { if (next) next->resetDirty(inColour); }
void RenProc::addDirtySpan(int inY, int inX0, int inX1) { if (next) next->addDirtySpan(inY, inX0, inX1); }
void RenProc::renderspans(const SpanBatch* inBatch) { if (next) next->renderspans(inBatch); }
void RenProc::renderbwal(const ScanAlBW* inRow) { if (next) next->renderbwal(inRow); }

ScanAlClrBW* RenProc::getbw(int inY) {
    reportStubbed("RenProc::getbw(int y)", "renproc", __LINE__);
    return nullptr;
}

// Answers 0 even when a later stage could supply the row, unlike getclr16, which asks next.
int RenProc::getclr8(ScanAlClr8* ioRow) {
    reportStubbed("RenProc::getclr8(ScanAlClr8)", "renproc", __LINE__);
    return 0;
}

ScanAlClr8* RenProc::getclr8(int inY) {
    reportStubbed("RenProc::getclr8(y)", "renproc", __LINE__);
    return nullptr;
}

int RenProc::getclr16(ScanAlClr16* ioRow) { return next ? next->getclr16(ioRow) : 0; }
ScanAlClr16* RenProc::getclr16(int inY) { return next ? next->getclr16(inY) : nullptr; }
int RenProc::reserved3(int inValue) { return next ? next->reserved3(inValue) : 0; }
void RenProc::renderalpha(const ScanAlD* inRow) { if (next) next->renderalpha(inRow); }
void RenProc::renderalpha(const ScanAl8* inRow) { if (next) next->renderalpha(inRow); }

// The row ends here and next never sees it, so a stage in a 16-bit chain needs its own override.
void RenProc::renderalpha(const ScanAl16* inRow) {
    reportStubbed("RenProc::renderalpha(ScanAl16)", "renproc", __LINE__);
}

void RenProc::rendercolor(const ScanAlClrD* inRow) { if (next) next->rendercolor(inRow); }
void RenProc::rendercolor(const ScanAlClr8* inRow) { if (next) next->rendercolor(inRow); }

void RenProc::rendercolor(const ScanAlClr16* inRow) {
    reportStubbed("RenProc::rendercolor(ScanAl16)", "renproc", __LINE__);
}

int RenProc::getalphaD(ScanAlD* ioRow) { return next ? next->getalphaD(ioRow) : 0; }
int RenProc::getclrD(ScanAlClrD* ioRow) { return next ? next->getclrD(ioRow) : 0; }

// Grows but never shrinks: requests of 100, 60 and 200 bytes allocate 100, reuse it, then
// reallocate to 200. Growth may move the block, so a pointer from an earlier call must not be used
// after a larger request.
uint8_t* RenProc::scratch(size_t inBytes) {
    if (!mScratch) {
        mScratch = MemoryPool::allocMem(inBytes, nullptr);
        mScratchBytes = inBytes;
    } else if (mScratchBytes < inBytes) {
        uint8_t* theBlock = MemoryPool::reAllocMem(mScratch, inBytes, nullptr);
        // Thrown before the members change, so mScratch and mScratchBytes still agree.
        if (!theBlock) throw VMerror{};
        mScratch = theBlock;
        mScratchBytes = inBytes;
    }
    return mScratch;
}

void RenProcTee::setTargets(RenProc* inFirst, RenProc* inSecond) {
    setnext(inFirst);
    mSecond = inSecond;
}

void RenProcTee::setcolor(const ClrComp* inColour) { both(&RenProc::setcolor, inColour); }
void RenProcTee::renderspans(const SpanBatch* inBatch) { both(&RenProc::renderspans, inBatch); }
void RenProcTee::renderbwal(const ScanAlBW* inRow) { both(&RenProc::renderbwal, inRow); }
// The explicit argument type names the overload meant; the call through the member pointer is
// still virtual, so each target's own override runs.
void RenProcTee::renderalpha(const ScanAlD* inRow) { both<const ScanAlD*>(&RenProc::renderalpha, inRow); }
void RenProcTee::renderalpha(const ScanAl8* inRow) { both<const ScanAl8*>(&RenProc::renderalpha, inRow); }
// Without this override, 16-bit rows would end in the base's stub report and reach neither target.
void RenProcTee::renderalpha(const ScanAl16* inRow) { both<const ScanAl16*>(&RenProc::renderalpha, inRow); }
void RenProcTee::rendercolor(const ScanAlClrD* inRow) { both<const ScanAlClrD*>(&RenProc::rendercolor, inRow); }
void RenProcTee::rendercolor(const ScanAlClr8* inRow) { both<const ScanAlClr8*>(&RenProc::rendercolor, inRow); }
void RenProcTee::rendercolor(const ScanAlClr16* inRow) { both<const ScanAlClr16*>(&RenProc::rendercolor, inRow); }
