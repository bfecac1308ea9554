// The frame pathforall leaves on the execution stack, and its enumeration step. Frame, bottom to top:
// mark 0 (exit ends it), the moveto, lineto, curveto and closepath procedures, and the control object
// (OT_PATHFORALLCTL) whose record keeps the path and walks it (PathEnumerator): the current path's
// holders copy it before they change it, so what the procedures do to it does not reach the walk.
#pragma once

#include "pssrc/base/RefCounted.h"
#include "pssrc/core/PSObject.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/geom/QPSMatrix.h"

class Interpreter;

// Pushes the frame (execstackoverflow when the stack cannot take it). The record goes with the current
// save level.
PSError pushPathForallFrame(Interpreter& ioInterp, const PSObject inProcedures[4], const Ref<PSPath>& inPath,
                            const QPSMatrix& inCtm);
// One round: the next element's coordinates onto the operand stack and its procedure onto the
// execution stack; the frame goes when the elements are done.
void pathForallStep(Interpreter& ioInterp, const PSObject& inControl);
