/*
 * Passes each rendering call to the paint source along with the renderer currently set as next, so
 * the source decides what reaches it.
 */
#include "pssrc/raster/PaintSource.h"

#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/pixel/ScanAlD.h"

void PaintRen::setblend(const ClrBlend* inBlend) { mSource.setblend(inBlend); }
void PaintRen::renderspans(const SpanBatch* inBatch) { mSource.renderspans(inBatch, next); }
void PaintRen::renderbwal(const ScanAlBW* inRow) { mSource.renderbwal(inRow, next); }
void PaintRen::renderalpha(const ScanAl8* inRow) { mSource.renderalpha(inRow, next); }
void PaintRen::renderalpha(const ScanAlD* inRow) { mSource.renderalpha(inRow, next); }
// Choosing renderalpha hands over the row's coverage, letting the source supply its own colour.
void PaintRen::rendercolor(const ScanAlClr8* inRow) { mSource.renderalpha(inRow, next); }
void PaintRen::rendercolor(const ScanAlClrD* inRow) { mSource.renderalpha(inRow, next); }
