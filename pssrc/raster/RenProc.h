// The render procedure: every piece of the interpreter that turns coverage into pixels. Render
// procedures form a chain: each holds the next (not owned) and every operation a class does not
// implement is passed on to it unchanged ("forwards"); without a next a forwarded call does nothing
// and answers 0 or null. The device that builds a chain owns its members; a chain belongs to one
// thread at a time. Rows passed in follow the row conventions (8-bit alpha 0..128, 16-bit 0..0x8000,
// double 0..1) and are acted on over their first..last only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pssrc/pixel/ClrDef.h"
#include "pssrc/base/MemoryPool.h"

class ClrBlend;
class ClrComp;
class ScanAl16;
class ScanAl8;
class ScanAlBW;
class ScanAlClr16;
class PageBuffer8;
class ScanAlClr8;
class ScanAlClrBW;
class ScanAlClrD;
class ScanAlD;
struct SpanBatch;

// What getInfo fills: the size, the dirty rectangle (empty when the minima equal the size and the
// maxima are 0), the colour definition, the sample depth, plane flags and the bytes of one row.
struct BufferInfo {
    int32_t width = 0, height = 0;
    int32_t dirtyX0 = 0, dirtyX1 = 0, dirtyY0 = 0, dirtyY1 = 0;
    ClrDef clrdef;
    int32_t bits = 0;
    int32_t flags = 0;     // the planes present beside the components
    int32_t rowBytes = 0;  // one interleaved row of all planes, counted as each buffer counts it

    static constexpr int32_t kHasAlpha = 2;  // an 8-bit page's one alpha plane
    static constexpr int32_t kShapePlane = 2, kAlpha1Plane = 4, kAlpha2Plane = 8;
};

class RenProc : public PoolObject {
public:
    explicit RenProc(RenProc* inNext = nullptr) : next(inNext) {}
    RenProc(const RenProc&) = delete;
    RenProc& operator=(const RenProc&) = delete;
    // Frees the scratch block; never touches next.
    virtual ~RenProc();

    virtual void setnext(RenProc* inNext) { next = inNext; }
    virtual void setblend(const ClrBlend* inBlend);
    virtual void setcolor(const ClrComp* inColour);
    // The row at which the rows that follow begin (a band's first row).
    virtual void setorigin(int inY);
    // The rows the next render calls will touch, inclusive.
    virtual void setrange(int inY0, int inY1);
    // Sent at the end of a filled figure.
    virtual void reserved2();
    virtual void getInfo(BufferInfo* outInfo);
    // Empties the dirty rectangle; buffers first erase it to the colour (null: their default).
    virtual void resetDirty(const ClrComp* inColour);
    virtual void addDirtySpan(int inY, int inX0, int inX1);
    // Paints every span with the current colour at full coverage.
    virtual void renderspans(const SpanBatch* inBatch);
    virtual void renderbwal(const ScanAlBW* inRow);
    // The buffer's own rows positioned on a row, valid until the next call; the base reports STUBBED.
    virtual ScanAlClrBW* getbw(int inY);
    virtual int getclr8(ScanAlClr8* ioRow);
    virtual ScanAlClr8* getclr8(int inY);
    virtual int getclr16(ScanAlClr16* ioRow);
    virtual ScanAlClr16* getclr16(int inY);
    // Holds its place in the chain's operations; passed on, given a body by no class.
    virtual int reserved3(int inValue);
    // Paint the current colour under a coverage row.
    virtual void renderalpha(const ScanAlD* inRow);
    virtual void renderalpha(const ScanAl8* inRow);
    virtual void renderalpha(const ScanAl16* inRow);  // the base reports STUBBED
    // Paint a row that carries its own colour and alpha.
    virtual void rendercolor(const ScanAlClrD* inRow);
    virtual void rendercolor(const ScanAlClr8* inRow);
    virtual void rendercolor(const ScanAlClr16* inRow);  // the base reports STUBBED
    virtual int getalphaD(ScanAlD* ioRow);
    virtual int getclrD(ScanAlClrD* ioRow);
    // This stage when it is a page of 8-bit samples that painters may write straight into; else null.
    virtual PageBuffer8* pageBuffer8() { return nullptr; }

    RenProc* getnext() const { return next; }
    // A block of at least inBytes owned by this render procedure, kept and grown as needed; its
    // contents are not kept across growth beyond what reallocation keeps.
    uint8_t* scratch(size_t inBytes);

protected:
    RenProc* next;

private:
    uint8_t* mScratch = nullptr;
    size_t mScratchBytes = 0;
};

// A render procedure with a second target beside next: the colour and every painting call go to next
// first, then to the second target (each when set); everything else reaches next only. The targets
// are not owned. Feeds one coverage stream to two renderers.
class RenProcTee : public RenProc {
public:
    RenProcTee(RenProc* inFirst, RenProc* inSecond) : RenProc(inFirst), mSecond(inSecond) {}

    void setTargets(RenProc* inFirst, RenProc* inSecond);
    RenProc* second() const { return mSecond; }

    void setcolor(const ClrComp* inColour) override;
    void renderspans(const SpanBatch* inBatch) override;
    void renderbwal(const ScanAlBW* inRow) override;
    void renderalpha(const ScanAlD* inRow) override;
    void renderalpha(const ScanAl8* inRow) override;
    void renderalpha(const ScanAl16* inRow) override;
    void rendercolor(const ScanAlClrD* inRow) override;
    void rendercolor(const ScanAlClr8* inRow) override;
    void rendercolor(const ScanAlClr16* inRow) override;

private:
    template <class Arg>
    void both(void (RenProc::*inOperation)(Arg), Arg inArg) {
        if (next) (next->*inOperation)(inArg);
        if (mSecond) (mSecond->*inOperation)(inArg);
    }

    RenProc* mSecond;
};
