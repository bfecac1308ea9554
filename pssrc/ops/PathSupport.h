// What the path, painting and insideness operators share: number operands and matrices read in place,
// user paths read from their PostScript forms and the matrix a user path may carry (included by the
// ops/ files only).
#pragma once

#include <vector>

#include "pssrc/core/PSObject.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/gstate/GraphicsState.h"

class Interpreter;
class ObjStack;
class PSPath;
class SubPath;

// An array or a packed array.
bool isArray(const PSObject& inObject);
// The inCount objects from inBelow below the top (0: the top) as numbers, the deepest first:
// stackunderflow or typecheck (booleans are no numbers). The stack is not changed.
PSError peekNumbers(const ObjStack& inStack, int inCount, double* outNumbers, int inBelow = 0);
// A six-element array of numbers as a matrix: typecheck for anything else (rangecheck for another
// length of array).
PSError matrixOf(const PSObject& inArray, QPSMatrix& outM);
// Whether the object reads as a matrix (an array of six numbers).
bool isMatrix(const PSObject& inObject);

// Reads the user path (array or encoded form) into ioPath, mapping through inM. The numbers the array
// form leaves over go onto the operand stack. Answers the user path's error: typecheck for an object
// that is no user path, or the code of the last operator run.
PSError readUserPath(Interpreter& ioInterp, const PSObject& inUserPath, PSPath& ioPath, const QPSMatrix& inM);

// The optional matrix on top of a user path (ustroke, inustroke): 1 when there is one, outM then being
// it × the CTM of inState, else the CTM.
int strokeMatrix(Interpreter& ioInterp, const GraphicsState& inState, QPSMatrix& outM);
