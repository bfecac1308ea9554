// The compositing renderers of transparency groups. Every paint reaching a BlendRenD becomes one
// double line per row (shape, group alpha and total alpha planes 0..1, components 0..1) that its
// subclass composites into the 16-bit group row its next stage hands out (getclr16), against the
// group's backdrop row from its source: with the paint's shape and opacity, its blend mode and the
// group's knockout flag. GroupCompositor takes the rows of a finished group on towards the parent,
// removing the backdrop the group started from; CompositeLine16 is the constant backdrop row of a
// group that has no backdrop buffer.
//
// 16-bit rows: mAlpha2 the total alpha (everything composited so far, backdrop included), mAlpha1
// the group alpha (what was painted into the group itself), mShape the shape, all 0..0x8000.
#pragma once

#include "pssrc/pixel/ClrBlend.h"
#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAlD.h"
#include "pssrc/raster/ColumnRuns.h"
#include "pssrc/raster/RenProc.h"

// A double line kept for a renderer's lifetime, regrown when a wider line or more planes are needed.
class WorkLineD {
public:
    // The line set up for inWidth columns and inDef (planes for at least four components).
    ScanAlClrD& reserve(const ClrDef& inDef, int inWidth);

private:
    ScanAlClrD mLine;
    int mComps = 0;
};

class WorkRow16 {
public:
    ScanAlClr16& reserve(const ClrDef& inDef, int inWidth);

private:
    ScanAlClr16 mRow;
    int mComps = 0;
};

class BlendRenD : public RenProc {
public:
    static constexpr int kKnockout = 2, kIsolated = 4;

    explicit BlendRenD(RenProc* inNext);

    // The renderer whose rows are the group's backdrop.
    virtual void setsource(RenProc* inSource) { mSource = inSource; }
    RenProc* source() const { return mSource; }
    // The group's flags (kKnockout, kIsolated).
    void setflags(int inFlags) { mGroupFlags = inFlags; }
    bool knockout() const { return (mGroupFlags & kKnockout) != 0; }

    void setblend(const ClrBlend* inBlend) override;
    // Keeps the paint colour and passes it on.
    void setcolor(const ClrComp* inColour) override;
    void renderspans(const SpanBatch* inBatch) override;
    void renderbwal(const ScanAlBW* inRow) override;
    void renderalpha(const ScanAlD* inRow) override;
    void renderalpha(const ScanAl8* inRow) override;
    void renderalpha(const ScanAl16* inRow) override;
    void rendercolor(const ScanAlClr8* inRow) override;
    void rendercolor(const ScanAlClr16* inRow) override;
    void rendercolor(const ScanAlClrD* inRow) override = 0;

protected:
    // The working line over the columns of row inY that the target holds, components from the
    // paint colour; null when the target has no such columns.
    ScanAlClrD* paintLine(int inY, int inX0, int inX1);
    int targetWidth();

    RenProc* mSource = nullptr;
    int mGroupFlags = 0;
    ClrComp mColour;
    ClrBlend mBlend;
    WorkLineD mWork;
};

// Composites with the blend mode into a group of an additive colour space.
class BlendRenD16 : public BlendRenD {
public:
    explicit BlendRenD16(RenProc* inNext) : BlendRenD(inNext) {}
    using BlendRenD::rendercolor;
    void rendercolor(const ScanAlClrD* inRow) override;

protected:
    // Composites inLine (its first..last, inside D's width) into D against S and B.
    void composite(const ScanAlClrD& inLine, ScanAlClr16* D, const ScanAlClr16* S, const ScanAlClr16* B);

    WorkLineD mBlended;
    ColumnRuns mRuns;
};

// The same on complemented components, for subtractive spaces, so that the blend modes work on
// amounts of ink.
class BlendRenD16Sub : public BlendRenD16 {
public:
    explicit BlendRenD16Sub(RenProc* inNext) : BlendRenD16(inNext) {}
    using BlendRenD::rendercolor;
    void rendercolor(const ScanAlClrD* inRow) override;

private:
    WorkLineD mComplemented;
    WorkRow16 mGroupCopy, mBackdropCopy;
};

// One constant 16-bit row of the device width: the backdrop of a group without a backdrop buffer.
class CompositeLine16 : public RenProc {
public:
    CompositeLine16(int inWidth, const ClrDef& inDef);

    // Rows of a new width and definition, the colour forgotten.
    void reset(int inWidth, const ClrDef& inDef);
    // Fills the row with the colour: components, shape16 on the shape plane, alpha16 on both alphas.
    void setcolor(const ClrComp* inColour) override;
    // The row, on row inY, for every row.
    ScanAlClr16* getclr16(int inY) override;
    int getclr16(ScanAlClr16* ioRow) override;

private:
    ScanAlClr16 mRow;
    int mComps = 0;
    bool mFilled = false;
};

// The rows of a finished group on their way to the parent: the backdrop's contribution taken out,
// the total alpha set to the group alpha.
class GroupCompositor : public BlendRenD {
public:
    GroupCompositor(RenProc* inNext, RenProc* inSource) : BlendRenD(inNext) { mSource = inSource; }
    void rendercolor(const ScanAlClrD* inRow) override;
    void rendercolor(const ScanAlClr16* inRow) override;

private:
    WorkRow16 mRow;
    ColumnRuns mRuns;
};
