// The frame pathforall leaves on the execution stack, and its enumeration step. Frame, bottom to top:
// mark 0 (exit ends it), the moveto, lineto, curveto and closepath procedures, and the control object
// (OT_PATHFORALLCTL) whose record holds the path laid out in user space. The record is a copy: what
// the procedures do to the current path does not change the enumeration.
#pragma once

#include "pssrc/core/PSObject.h"
#include "pssrc/geom/UserPath.h"

class Interpreter;

// Pushes the frame (execstackoverflow when the stack cannot take it). The record, charged to the job's
// memory, goes with the current save level.
PSError pushPathForallFrame(Interpreter& ioInterp, const PSObject inProcedures[4], PathEnumeration&& ioSteps);
// One round: the next element's coordinates onto the operand stack and its procedure onto the
// execution stack; the frame goes when the elements are done.
void pathForallStep(Interpreter& ioInterp, const PSObject& inControl);
