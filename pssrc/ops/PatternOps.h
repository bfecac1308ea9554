// Patterns: makepattern, setpattern, the Pattern colour space and its colours (reached through
// setcolorspace and setcolor), and the instantiation of pattern dictionaries behind them.
#pragma once

#include "pssrc/core/PSError.h"
#include "pssrc/device/DevGState.h"

class Interpreter;
class PSContext;
class QPSMatrix;
struct PSObject;

// The instance of pattern dictionary inDict under inMatrix (pattern space to user space, concatenated
// with the CTM): a read-only copy of the dictionary with "Implementation" holding its paint. A tiling
// pattern's PaintProc runs once here, painting the cell. Dictionary errors name the entry as the
// message; a cell that cannot be held (the job's memory, a lattice of cells finer than the pixels) or
// a pattern instantiated inside its own PaintProc is a limitcheck.
PSError makePatternInstance(Interpreter& ioInterp, const PSObject& inDict, const QPSMatrix& inMatrix, PSObject& outPattern);

// setcolorspace with a Pattern space (the name, or an array with or without an underlying space) for
// inWhich; the colour becomes the empty pattern, which paints nothing.
PSError setPatternSpace(Interpreter& ioInterp, const PSObject& inSpace, DevGState::Which inWhich);
// setcolor and currentcolor in a Pattern space, with opSetcolor's sub-codes: an instantiated pattern
// on top, under it the underlying space's components for an uncoloured pattern.
PSError patternColor(Interpreter& ioInterp, int inSubCode);

// makepattern 0, setpattern 1.
PSError opPattern(Interpreter& ioInterp, int inSubCode);
