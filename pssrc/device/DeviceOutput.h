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
#include "pssrc/pixel/ClrDef.h"

class ClrComp;
class DevGState;
class PSContext;
class SubPath;

class DeviceOutput : public RefCounted, public PoolObject {
public:
    // flags
    static constexpr int kMarked = 0x80;  // something was painted since the last erase
    static constexpr int kShown = 0x100;  // showpage ran since the last erase
    // Fill flags: the even-odd rule; without it the non-zero winding rule.
    static constexpr int kEvenOdd = 8;

    const char* name;  // the class's name: "null" for the bare null device
    PSContext* ctx;    // the owner
    uint16_t pagesShown = 0;
    uint16_t endPageReason = 0;
    int flags = 0;
    ClrDef clrdef;  // colour space and component count of the device

    DeviceOutput(const char* inName, PSContext* inCtx, ClrDef inClrDef) : name(inName), ctx(inCtx), clrdef(inClrDef) {}
    DeviceOutput(const DeviceOutput&) = delete;
    DeviceOutput& operator=(const DeviceOutput&) = delete;

    // Fills inPath (device space) with inColour under inFlags (kEvenOdd), with the device-level
    // graphics state inGState (clip, transfer, render chain; may be null). The null device paints
    // nothing.
    virtual void fill(SubPath& inPath, int inFlags, const ClrComp& inColour, DevGState* inGState) {}
    // Ends the page: shown, no longer marked, one more page shown.
    virtual void showpage() {
        flags = (flags | kShown) & ~kMarked;
        ++pagesShown;
        endPageReason = 0;
    }
    // A fresh page: neither marked nor shown.
    virtual void erasepage() { flags &= ~(kMarked | kShown); }
    // Shows a marked page that was not shown yet.
    void flushpage() {
        if ((flags & (kMarked | kShown)) == kMarked) showpage();
    }
    bool markedOrShown() const { return flags & (kMarked | kShown); }
};
