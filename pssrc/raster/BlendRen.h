// The fixed-point paint renderers: they composite the paint colour under coverage, or a colour row,
// into the row their next stage hands out (getclr8 or getclr16 by row number) and report the span
// with addDirtySpan; a stage without such a row is not painted. The 8-bit forms work on rows of
// alpha 0..128 and components 0..255, the 16-bit forms on rows whose second alpha plane is the total
// alpha T and whose first is the group alpha G (0..0x8000), components 0..0xFFFF. The count of
// components painted is the smaller of the paint's (or input row's) and the target row's. A paint
// alpha of 0 paints nothing, except in the double-row forms, which take the row's alpha alone.
// setcolor and setblend are kept here and not passed on.
#pragma once

#include "pssrc/pixel/Clr16.h"
#include "pssrc/pixel/ClrBlend.h"
#include "pssrc/pixel/ClrComp.h"
#include "pssrc/raster/Clr8.h"
#include "pssrc/raster/ColumnRuns.h"
#include "pssrc/pixel/ScanB.h"
#include "pssrc/raster/RenProc.h"

class PageBuffer8;

class BlendRen8 : public RenProc {
public:
    explicit BlendRen8(RenProc* inNext);

    void setblend(const ClrBlend* inBlend) override;
    void setcolor(const ClrComp* inColour) override;
    void renderspans(const SpanBatch* inBatch) override;
    void renderbwal(const ScanAlBW* inRow) override;
    void renderalpha(const ScanAlD* inRow) override;
    void renderalpha(const ScanAl8* inRow) override;
    void renderalpha(const ScanAl16* inRow) override;
    void rendercolor(const ScanAlClrD* inRow) override;
    void rendercolor(const ScanAlClr8* inRow) override;
    void rendercolor(const ScanAlClr16* inRow) override;
    // The paint colour under the alpha rows of inCoverage (a buffer without components) shifted by
    // (inDx, inDy), over the page columns inRange[0]..[1] and rows inRange[2]..[3] the caller cut to
    // both: renderalpha's pixels, without a row handed over for each (a glyph's raster).
    void renderCoverage(const PageBuffer8& inCoverage, int inDx, int inDy, const int inRange[4]);

protected:
    // inOverprint: components whose paint (or row) value is 0 are left as they are.
    BlendRen8(RenProc* inNext, bool inOverprint);

private:
    // Paints the paint colour at alpha a over the columns of a span, full coverage.
    void paintSpan(int inY, int inX0, int inX1);
    // Composites values L(p, x) under weights e(x) (0..128) over x0..x1 of row y.
    template <class Weight, class Value>
    void composite(int inY, int inX0, int inX1, int inComps, Weight inWeight, Value inValue);
    // The planes coverage paints with the paint colour on a target of that many components
    // (overprint leaves a plane of paint value 0 alone), and their values.
    struct CoverPlanes {
        int count = 0;
        int index[Clr8::kComps];
        int value[Clr8::kComps];
    };
    CoverPlanes coverPlanes(int inTargetComps) const;
    // The paint colour under 8-bit coverage (0..128, inCoverage[0] at column x0) over x0..x1 of the
    // row, which holds them: composite's pixels, with its usual cases told apart.
    void coverRow(ScanAlClr8& ioRow, int inX0, int inX1, const uint8_t* inCoverage, const CoverPlanes& inPlanes) const;
    // renderCoverage onto a page whose pixels are all opaque, written straight into its planes.
    void coverOpaquePage(PageBuffer8& ioPage, const PageBuffer8& inCoverage, int inDx, int inDy,
                         const int inRange[4]) const;
    template <class Row, class Value>
    void compositeD(const Row* inRow, int inComps, Value inValue);

    bool mOverprint;
    ClrComp mColour;
    ClrBlend mBlend;
    Clr8 mPaint;
};

// BlendRen8 that leaves a component untouched where the paint's (or the row's) value is 0.
class BlendRen8Overprint : public BlendRen8 {
public:
    explicit BlendRen8Overprint(RenProc* inNext) : BlendRen8(inNext, true) {}
};

class BlendRen16 : public RenProc {
public:
    explicit BlendRen16(RenProc* inNext);

    void setblend(const ClrBlend* inBlend) override;
    void setcolor(const ClrComp* inColour) override;
    void renderspans(const SpanBatch* inBatch) override;
    void renderbwal(const ScanAlBW* inRow) override;
    void renderalpha(const ScanAlD* inRow) override;
    void renderalpha(const ScanAl8* inRow) override;
    void renderalpha(const ScanAl16* inRow) override;
    void rendercolor(const ScanAlClrD* inRow) override;
    void rendercolor(const ScanAlClr8* inRow) override;
    void rendercolor(const ScanAlClr16* inRow) override;

protected:
    ClrComp mColour;
    ClrBlend mBlend;
    Clr16 mPaint;

private:
    template <class Row, class Value>
    void compositeD(const Row* inRow, int inComps, Value inValue);
    template <class Alpha, class Value>
    void composite16(const ScanB& inRow, int inComps, Alpha inAlpha, Value inValue);
};

// Composites into a group's 16-bit rows without blending, after the general group formula: S is
// the source's row (the group's backdrop), B = S in a knockout group and the group's own row
// otherwise. Takes the colour and blend as BlendRen16 does.
class BlendRen16Knock : public BlendRen16 {
public:
    BlendRen16Knock(RenProc* inNext, RenProc* inSource, bool inKnockout);
    void setsource(RenProc* inSource) { mSource = inSource; }
    void setKnockout(bool inKnockout) { mKnockout = inKnockout; }

    void renderspans(const SpanBatch* inBatch) override;
    void renderbwal(const ScanAlBW* inRow) override;
    void renderalpha(const ScanAlD* inRow) override;
    void renderalpha(const ScanAl8* inRow) override;
    void renderalpha(const ScanAl16* inRow) override;
    void rendercolor(const ScanAlClrD* inRow) override;
    void rendercolor(const ScanAlClr8* inRow) override;
    void rendercolor(const ScanAlClr16* inRow) override;

private:
    // Row y columns x0..x1: source shape fs(x) and alpha as(x) (0..0x8000) with components X(p, x).
    template <class Shape, class Alpha, class Value>
    void knock(int inY, int inX0, int inX1, int inComps, Shape inShape, Alpha inAlpha, Value inValue);
    template <class Row, class Value>
    void knockD(const Row* inRow, int inComps, Value inValue);

    RenProc* mSource;
    bool mKnockout;
    ColumnRuns mRuns;
};
