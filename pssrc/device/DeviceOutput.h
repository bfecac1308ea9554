// The output device the interpreter paints into: every painting operation ends in one of its
// virtual operations, called by the paint layer only. This base is the null device: it accepts every
// call, paints nothing and keeps the page flags. It holds the data every device shares; the raster,
// band and callback devices derive from it.
//
// Counted: the context and whatever paints or runs pages through a device keep it for as long as they
// use it; the last drop deletes it. Used by the thread that runs its context.
#pragma once

#include <cstdint>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/base/RefCounted.h"
#include "pssrc/core/PSError.h"
#include "pssrc/device/RefHolders.h"
#include "pssrc/pixel/ClrDef.h"

class CachedItem;
class ClipNode;
class ClrChain;
class ClrComp;
class CPoly;
class DevClipRect;
class GraphicsState;
class PSContext;
class PSFunction;
class QPSMatrix;
class ScanAlClr8;
class SubPath;
struct CharMetrics;
class QPSPnt;

class DeviceOutput : public RefCounted, public PoolObject {
public:
    // flags
    static constexpr int kGlyphCache = 0x1;     // a cache device: paints coverage only
    static constexpr int kOwnsRaster = 0x2;     // the page raster goes with the device
    static constexpr int kSupersampled = 0x40;  // band device rendering supersampled bands
    static constexpr int kMarked = 0x80;        // something was painted since the last erase
    static constexpr int kShown = 0x100;        // showpage ran since the last erase
    static constexpr int kBackdropSet = 0x400;  // a backdrop colour was recorded
    static constexpr int kAlphaPlane = 0x800;   // keep a coverage plane beside the colour planes
    // The glyph cache keeps outlines, not pixels. A callback device without it (its host takes glyph
    // bitmaps) gets the font engine's own renderings; the raster devices render glyphs themselves.
    static constexpr int kOutlineGlyphs = 0x1000;
    static constexpr int kCallbackOpen = 0x2000;
    static constexpr int kCMYKOverprint = 0x4000;
    // Fill flags: the even-odd rule; without it the non-zero winding rule. A glyph outline is
    // sampled as the device samples glyphs (GraphicsState::kPaintGlyph).
    static constexpr int kEvenOdd = 8;
    static constexpr int kGlyphOutline = 0x40;

    const char* name;  // the class's name: "null" for the bare null device
    PSContext* ctx;    // the owner
    uint16_t pagesShown = 0;
    uint16_t endPageReason = 0;
    int flags = 0;
    ClrDef clrdef;  // colour space and component count of the device

    DeviceOutput(const char* inName, PSContext* inCtx, ClrDef inClrDef) : name(inName), ctx(inCtx), clrdef(inClrDef) {}
    DeviceOutput(const DeviceOutput&) = delete;
    DeviceOutput& operator=(const DeviceOutput&) = delete;

    // Set-up. open makes the page raster under the axis matrix (page orientation) and answers the
    // component count, or -1 when the raster cannot be had (the installer's vmerror).
    virtual int open(const QPSMatrix& inAxis);
    // Prepares a fresh graphics state for painting on this device.
    virtual void initGState(GraphicsState& ioState);

    // The glyph cache: a device the size of the glyph (null when over inByteLimit), the finished
    // raster or outline it made (the caller owns it), and painting a cached item at inPosition (null:
    // at the item's own origin). inFlags kCacheOutline asks for an outline (devices with kOutlineGlyphs).
    static constexpr int kCacheOutline = 2;
    virtual Ref<DeviceOutput> newCacheDevice(const CharMetrics& inMetrics, const ClrDef& inDef, int inFlags,
                                             int64_t inByteLimit);
    virtual Ref<CachedItem> detachRaster();
    virtual void paintcacheitem(CachedItem& inItem, const QPSPnt* inPosition, const ClrComp& inColour,
                                DevGState* inGState);
    // Whether paintcacheitem paints inItem: a raster made by a cache device of this device's kind,
    // resolution and converters. None in the base.
    virtual bool paintsRaster(const CachedItem& inItem) const;

    // Transparency groups. pushTrStack answers the soft-mask id of the group, or -1. popTrStack
    // borrows the colour-conversion chain and the soft mask's transfer function (either may be null).
    virtual int pushTrStack(int inGroupFlags, const ClrComp* inGroupColour);
    virtual void popTrStack(const ClrComp* inBackdrop, DevGState* inGState, ClrChain* inChain,
                            PSFunction* inTransfer, int inSMaskId);
    // The soft-mask id the last soft-mask group made.
    virtual int popSMask();
    virtual void recycleSMask(int inSMaskId);

    // Images and shadings.
    virtual void paintMaskedImage(const ImageRef& inImage, const ImageRef& inMask, const DevGStateRef& inGState);
    virtual void paintImage(const ImageRef& inImage, const ClrComp& inColour, const DevGStateRef& inGState);
    virtual void paintShading(const ShadingRef& inShading, const DevGStateRef& inGState);

    // Clipping. Each answers the clip to use from now on (it may be inCurrent itself); initclip
    // answers the whole page's clip, null for an unclipped page. rectclip clips by the rectangle with
    // corners inRect[0] and inRect[1].
    virtual Ref<ClipNode> rectclip(PSContext& ioContext, const QPSPnt inRect[2], ClipNode* inCurrent,
                                   DevGState* inGState);
    virtual Ref<ClipNode> clip(SubPath& inPath, ClipNode* inCurrent, DevGState* inGState, bool inEvenOdd);
    virtual Ref<ClipNode> initclip();
    // Appends the clip's outline to ioPath; noerror or the error.
    virtual PSError getclippath(ClipNode* inClip, SubPath& ioPath);
    virtual void recycleclip(ClipNode* inClip);

    // Painting, in device space. Fill flags: kEvenOdd; the stroke flags are the band records'.
    // inGState (the device-level graphics state: clip, transfer, render chain) may be null.
    virtual void fillCPoly(CPoly& inPoly, int inFlags, const ClrComp& inColour, DevGState* inGState);
    virtual void fill(SubPath& inPath, int inFlags, const ClrComp& inColour, DevGState* inGState);
    virtual void strokeCPoly(CPoly& inPoly, const QPSMatrix& inM, int inFlags, const ClrComp& inColour,
                             DevGState* inGState);
    virtual void stroke(SubPath& inPath, const QPSMatrix& inM, int inFlags, const ClrComp& inColour,
                        DevGState* inGState);

    // Pages. showpage ends the page: shown, no longer marked, one more page shown, EndPage reason 0.
    virtual void showpage();
    virtual void copypage();
    // Shows a marked page that was not shown yet.
    virtual void flushpage();
    // A fresh page, neither marked nor shown (the raster devices paint it in inColour).
    virtual void erasepage(const ClrComp& inColour);
    virtual void erasepage();

    // After the page: compositing over the backdrop (inSize null: the whole page), band by band
    // delivery, and the rows. The row operations answer non-zero on success.
    virtual void compositeBackdrop(const ClrComp& inBackdrop, const int32_t* inSize);
    virtual void setBackdrop(const ClrComp& inBackdrop);
    virtual int nextBand(int32_t ioBand[4]);
    // Row inRow, columns inColumns[0]..inColumns[1], in the delivery component order inOrder.
    virtual int getScanLine(int32_t inRow, const int32_t inColumns[2], const int* inOrder, uint8_t* outRow);
    // The device's own row for reading (owned by the device), or null.
    virtual const ScanAlClr8* getScanLine(int32_t inRow);
    virtual int getAlphaScanLine(int32_t inRow, const int32_t inColumns[2], uint8_t* outRow);
    // The painted rows and columns; non-zero when limits were given.
    virtual int getRenderLimits(int32_t outX[2], int32_t outY[2]);
    virtual void reduce2char();

    // Queries and settings.
    virtual void setAlphaPlane(int inOn);
    // The device's default matrix; 1 when it is not the identity.
    virtual int getDefaultMatrix(QPSMatrix& outM);
    // The device window of the page raster, or null.
    virtual DevClipRect* getCC();
    virtual void getClrDef(ClrDef& outDef);
    // Bits per component of the delivery.
    virtual int bitsPerComponent();

    // The answer of the page's EndPage procedure (a boolean as 0 or 1, a real truncated): 0 keeps
    // the page from delivery.
    void answerEndPage(int32_t inAnswer) {
        if (inAnswer == 0) flags &= ~kMarked;
    }
    bool markedOrShown() const { return flags & (kMarked | kShown); }
};
