// A form dictionary as execform runs it: its BBox (required) and Matrix (identity when absent or
// unreadable), fitted onto a target box when one is given, and its PaintProc run under a graphics
// state of its own that the procedure cannot pop. PostScript forms are not clipped to their BBox.
#pragma once

#include "pssrc/core/PSError.h"
#include "pssrc/core/PSObject.h"
#include "pssrc/geom/QPSMatrix.h"

class Interpreter;
class PSContext;

class FormDict {
public:
    // inTarget: x0 y0 x1 y1 to map the transformed BBox onto, or null. Problems are reported through
    // the context's messages and kept as error().
    FormDict(PSContext& ioContext, const PSObject& inForm, const double* inTarget = nullptr);

    PSError error() const { return mError; }
    const QPSMatrix& matrix() const { return mMatrix; }
    // llx lly urx ury.
    const double* bbox() const { return mBBox; }

    // Runs PaintProc with the form dictionary on the operand stack, the CTM the form matrix times
    // the current one; the graphics-state stack is as deep afterwards as before, whatever PaintProc
    // did to it.
    PSError run(Interpreter& ioInterp);
    // Runs inContent (PaintProc, or a PDF form's executable content stream) the same way; the form
    // dictionary goes onto the operand stack first when inPushForm.
    PSError runContent(Interpreter& ioInterp, const PSObject& inContent, bool inPushForm);

private:
    PSContext& mContext;
    PSObject mForm;
    PSError mError = PSError::noerror;
    double mBBox[4] = {};
    QPSMatrix mMatrix{MATINIT_Ident};
};
