#include "pssrc/ops/FormDict.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/gstate/GStateStack.h"

namespace {

// The first inCount elements of an array as numbers; false when it is not an array of as many numbers.
bool readNumbers(const PSObject& inArray, int inCount, double* outValues) {
    if ((inArray.type() != OT_ARRAY && inArray.type() != OT_PACKEDARRAY) || inArray.mLen < inCount) return false;
    for (int i = 0; i < inCount; ++i) {
        PSObject theElement;
        inArray.get(i, theElement);
        if (!theElement.isNumber()) return false;
        outValues[i] = theElement.numberValue();
        if (!std::isfinite(outValues[i])) return false;
    }
    return true;
}

}  // namespace

FormDict::FormDict(PSContext& ioContext, const PSObject& inForm, const double* inTarget)
    : mContext(ioContext), mForm(inForm) {
    PSObject theBBox;
    if (const PSError theError = inForm.dictGetByName(ioContext, "BBox", theBBox); theError != PSError::noerror) {
        ioContext.message("FormDict: missing BBox");
        mError = theError;
        return;
    }
    if (!readNumbers(theBBox, 4, mBBox)) {
        ioContext.message("FormDict: BBox wrong size or is not array");
        mError = PSError::rangecheck;
        return;
    }
    PSObject theMatrix;
    double m[6];
    if (inForm.dictGetByName(ioContext, "Matrix", theMatrix) == PSError::noerror && theMatrix.mLen == 6 &&
        readNumbers(theMatrix, 6, m))
        mMatrix = QPSMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    if (!inTarget) return;
    // The BBox through the matrix, fitted onto the target box.
    double theX[2] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    double theY[2] = {theX[0], theX[1]};
    for (int i = 0; i < 4; ++i) {
        const double p[2] = {mBBox[i & 1 ? 2 : 0], mBBox[i & 2 ? 3 : 1]};
        double q[2];
        mMatrix.dmul(p, q);
        theX[0] = std::min(theX[0], q[0]), theX[1] = std::max(theX[1], q[0]);
        theY[0] = std::min(theY[0], q[1]), theY[1] = std::max(theY[1], q[1]);
    }
    const double tx0 = std::min(inTarget[0], inTarget[2]), tx1 = std::max(inTarget[0], inTarget[2]);
    const double ty0 = std::min(inTarget[1], inTarget[3]), ty1 = std::max(inTarget[1], inTarget[3]);
    if (!(theX[1] - theX[0] > 0) || !(theY[1] - theY[0] > 0)) {
        mError = PSError::undefinedresult;
        return;
    }
    const double sx = (tx1 - tx0) / (theX[1] - theX[0]), sy = (ty1 - ty0) / (theY[1] - theY[0]);
    mMatrix = QPSMatrix(mMatrix, QPSMatrix(sx, 0, 0, sy, tx0 - theX[0] * sx, ty0 - theY[0] * sy));
}

PSError FormDict::run(Interpreter& ioInterp) {
    if (mError != PSError::noerror) return mError;
    PSObject theProcedure;
    if (const PSError theError = mForm.dictGetByName(mContext, "PaintProc", theProcedure); theError != PSError::noerror) {
        mContext.message("FormDict: missing PaintProc");
        return theError;
    }
    return runContent(ioInterp, theProcedure, true);
}

PSError FormDict::runContent(Interpreter& ioInterp, const PSObject& inContent, bool inPushForm) {
    if (mError != PSError::noerror) return mError;
    GStateStack& theStack = GStateStack::of(mContext);
    const int theDepth = theStack.depth();
    if (const PSError theError = theStack.gsave(); theError != PSError::noerror) return theError;
    GraphicsState& theState = theStack.current();
    // Marked, so that a grestore in PaintProc cannot pop it; level 0, so that no restore does.
    theState.flags |= GraphicsState::kSaveMark;
    theState.saveLevel = 0;
    theState.ctm = QPSMatrix(mMatrix, theState.ctm);
    // Whatever PaintProc leaves (or an error unwinding through here), the form's states go.
    struct Restore {
        GStateStack& stack;
        int depth;
        ~Restore() {
            while (stack.depth() > depth) {
                stack.current().flags &= ~GraphicsState::kSaveMark;
                stack.grestore();
            }
        }
    } theRestore{theStack, theDepth};
    if (inPushForm && !ioInterp.push(mForm)) return PSError::stackoverflow;
    return ioInterp.execute(inContent) ? PSError::noerror : PSError::invalidcontext;
}
