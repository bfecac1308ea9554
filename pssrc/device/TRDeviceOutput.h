// The raster device of pages with transparency: sixteen-bit buffers, a stack of transparency groups
// each with a buffer of its own, every paint composited into the innermost group with its blend
// mode, opacity and shape (through the soft mask in force), and a finished group composited into
// its parent or kept as a soft mask. AATRDeviceOutput renders four times wider and higher and
// reduces 4 x 4 when the page is read.
//
// Group and mask buffers take the size of the raster the device paints (a band's rows on a band
// raster): nothing here assumes a whole page. A push refused (99 levels, or no memory for the
// buffer) is counted, and the pop that matches it does nothing.
//
// Counted as every device. One thread.
#pragma once

#include <memory>

#include "pssrc/device/PMDeviceOutput.h"
#include "pssrc/pixel/ClrComp.h"

class BlendRen16Knock;
class BlendRenD16;
class BlendRenD16Sub;
class CompositeLine16;
class PageBuffer16;
class SMaskApplyRen;
class SMaskBuffer;

class TRDeviceOutput : public PMDeviceOutput {
public:
    static constexpr int kMaxLevels = 100;  // the page and 98 nested groups (a push to 100 is refused)
    static constexpr int kMaxSMasks = 100;
    // Group flags.
    static constexpr int kTransparencyGroup = 0x1, kKnockout = 0x2, kIsolated = 0x4, kNoSMask = 0x10,
                         kLuminositySMask = 0x20, kAlphaSMask = 0x40, kShapeSMask = 0x80;

    TRDeviceOutput(PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2], const uint8_t* inOrder);
    ~TRDeviceOutput() override;

    // A sixteen-bit page buffer (delivered at the page device's bits) as level 0.
    int open(const QPSMatrix& inAxis) override;

    int pushTrStack(int inGroupFlags, const ClrComp* inGroupColour) override;
    void popTrStack(const ClrComp* inBackdrop, DevGState* inGState, ClrChain* inChain, PSFunction* inTransfer,
                    int inSMaskId) override;
    int popSMask() override { return mLastSMask; }
    void recycleSMask(int inSMaskId) override;

    // The page is done: the group buffers kept for reuse are dropped.
    void showpage() override;
    // Drops the soft masks and returns to page level (the group buffers are kept for reuse).
    void erasepage(const ClrComp& inColour) override;
    using RasDeviceOutput::erasepage;
    void getClrDef(ClrDef& outDef) override;

    // Levels in use, the page's included: 0 before open, 1 at page level.
    int groupCount() const { return mCount; }
    // The soft mask of an id, or null.
    SMaskBuffer* softMask(int inId) const;

protected:
    TRDeviceOutput(PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2], const uint8_t* inOrder, int inScale);
    RenProc* deviceRenderer(const ClrComp& inColour, const DevGState* inGState, int inWhich) override;
    // The raster's buffer for a raster of inSize (owned by the caller; null: none): a sixteen-bit
    // page, which is also the page level.
    virtual AABuffer* makeRasterBuffer(const int inSize[2]);
    // The page level's sixteen-bit buffer: the raster's.
    virtual PageBuffer16* pageLevel() const;
    // Where the compositing renderers of level inLevel write: the level's buffer.
    virtual RenProc* levelTarget(int inLevel, PageBuffer16* inBuffer);

private:
    struct Level;

    // The compositing renderer of the innermost level for a paint in inColour, with the soft mask of
    // inSMaskId in front of it unless the level ignores masks.
    RenProc* getRenderer(const ClrComp& inColour, int inSMaskId);
    // The backdrop of level inLevel: its backdrop buffer, or ioLine filled with the level's colour.
    RenProc* backdropOf(int inLevel, CompositeLine16& ioLine);
    PageBuffer16* levelBuffer(int inLevel) const;
    void dropGroupBuffers();

    std::unique_ptr<Level[]> mLevels;
    int mCount = 0;
    int mRefused = 0;
    int mLastSMask = -1;
    std::unique_ptr<SMaskBuffer> mSMasks[kMaxSMasks];
    std::unique_ptr<CompositeLine16> mBackdropLine;
    std::unique_ptr<CompositeLine16> mClosingLine;  // the backdrop of a closing group without a buffer
    std::unique_ptr<BlendRenD16> mAdditive;
    std::unique_ptr<BlendRenD16Sub> mSubtractive;
    std::unique_ptr<BlendRen16Knock> mPlainRen;
    std::unique_ptr<SMaskApplyRen> mMaskRen;
};

class AATRDeviceOutput : public TRDeviceOutput {
public:
    AATRDeviceOutput(PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2], const uint8_t* inOrder);

    void showpage() override;
    void erasepage(const ClrComp& inColour) override;
    using RasDeviceOutput::erasepage;
    int getScanLine(int32_t inRow, const int32_t inColumns[2], const int* inOrder, uint8_t* outRow) override;
    const ScanAlClr8* getScanLine(int32_t inRow) override;
    int getAlphaScanLine(int32_t inRow, const int32_t inColumns[2], uint8_t* outRow) override;

private:
    void reduce();
    bool mReduced = false;
};
