// The output device the interpreter paints into: every painting operation ends in one of its
// virtual operations. This base is the null device: it accepts every call and paints nothing. It
// holds the data every device shares; the raster, band and callback devices derive from it.
//
// Of its operations only the fill of a path exists so far, which SubPath::paint calls.
#pragma once

#include <cstdint>

#include "pssrc/pixel/ClrDef.h"
#include "pssrc/base/MemoryPool.h"

class ClrComp;
class DevGState;
class PSContext;
class SubPath;

class DeviceOutput : public PoolObject {
public:
    // keepFlags
    static constexpr int kPinned = 1;  // deleted by the context that made it, not by its last user
    // Fill flags: the even-odd rule; without it the non-zero winding rule.
    static constexpr int kEvenOdd = 8;

    int refcount = 0;
    int keepFlags = 0;
    const char* name;  // the class's name: "null" for the bare null device
    PSContext* ctx;    // the owner
    uint16_t pagesShown = 0;
    uint16_t endPageReason = 0;
    int flags = 0;
    ClrDef clrdef;  // colour space and component count of the device

    DeviceOutput(const char* inName, PSContext* inCtx, ClrDef inClrDef) : name(inName), ctx(inCtx), clrdef(inClrDef) {}
    DeviceOutput(const DeviceOutput&) = delete;
    DeviceOutput& operator=(const DeviceOutput&) = delete;
    virtual ~DeviceOutput() = default;

    // Fills inPath (device space) with inColour under inFlags (kEvenOdd), with the device-level
    // graphics state inGState (clip, transfer, render chain; may be null). The null device paints
    // nothing.
    virtual void fill(SubPath& inPath, int inFlags, const ClrComp& inColour, DevGState* inGState) {}
};
