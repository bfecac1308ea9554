// The matrix group: the current transformation matrix of the current graphics state, and arithmetic
// on matrix operands (arrays of six numbers [a b c d tx ty]). A result that a real cannot hold (a
// non-finite or too large value) is undefinedresult, never a stored infinity.
#include <cfloat>
#include <cmath>

#include "pssrc/font/FontState.h"
#include "pssrc/gstate/GStateStack.h"
#include "pssrc/ops/OperatorSupport.h"

namespace {

constexpr OpSpec kSpecTwoArrays{2, {OT_ARRAY, OT_ARRAY}};
constexpr OpSpec kSpecThreeArrays{3, {OT_ARRAY, OT_ARRAY, OT_ARRAY}};
constexpr OpSpec kSpecSixNumbers{6, {OT_NUMBER, OT_NUMBER, OT_NUMBER, OT_NUMBER, OT_NUMBER, OT_NUMBER}};

// Whether a value fits a real.
bool fitsReal(double inValue) { return std::fabs(inValue) <= FLT_MAX; }

bool fitsReal(const QPSMatrix& inMatrix) {
    for (int i = 0; i < 6; ++i) {
        if (!fitsReal(inMatrix[i])) return false;
    }
    return true;
}

bool isArray(const PSObject& inObject) { return inObject.type() == OT_ARRAY; }

// A matrix operand: typecheck for a non-array or a non-number element, invalidaccess when it cannot
// be read, rangecheck unless it has six elements.
PSError readMatrix(const PSObject& inArray, QPSMatrix& outMatrix) {
    if (!isArray(inArray)) return PSError::typecheck;
    if (!inArray.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    if (inArray.mLen != 6) return PSError::rangecheck;
    double theValues[6];
    MV_TRY(inArray.getReals(theValues, 6));
    outMatrix.set(theValues);
    return PSError::noerror;
}

// Writes a matrix into a six-element array operand; nothing is written on an error.
PSError writeMatrix(PSContext& ioContext, PSObject& ioArray, const QPSMatrix& inMatrix) {
    if (!isArray(ioArray)) return PSError::typecheck;
    if (!ioArray.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    if (ioArray.mLen != 6) return PSError::rangecheck;
    if (!fitsReal(inMatrix)) return PSError::undefinedresult;
    const double theValues[6] = {inMatrix.a, inMatrix.b, inMatrix.c, inMatrix.d, inMatrix.e, inMatrix.f};
    ioArray.noteWrite(ioContext);
    return ioArray.setReals(theValues, 6);
}

// The CTM becomes inMatrix unless a real cannot hold one of its values.
PSError setCTM(GraphicsState& ioState, QPSMatrix inMatrix) {
    if (!fitsReal(inMatrix)) return PSError::undefinedresult;
    inMatrix.setFlags();
    ioState.ctm = inMatrix;
    return PSError::noerror;
}

// The rotation by inDegrees, exact at multiples of 90 degrees.
QPSMatrix rotation(double inDegrees) {
    double theCos, theSin;
    const double theTurns = inDegrees / 90.0;
    if (theTurns == std::floor(theTurns) && std::fabs(theTurns) < 1e9) {
        static constexpr double kCos[4] = {1, 0, -1, 0};
        static constexpr double kSin[4] = {0, 1, 0, -1};
        const int theQuarter = static_cast<int>(static_cast<int64_t>(theTurns) & 3);
        theCos = kCos[theQuarter];
        theSin = kSin[theQuarter];
    } else {
        const double theRadians = inDegrees * 0.017453292519943295;
        theCos = std::cos(theRadians);
        theSin = std::sin(theRadians);
    }
    return QPSMatrix(theCos, theSin, -theSin, theCos, 0.0, 0.0);
}

// Pushes a new six-element array holding inMatrix.
PSError pushNewMatrix(Interpreter& ioInterp, const QPSMatrix& inMatrix) {
    PSObject theArray;
    MV_TRY(PSObject::newArray(ioInterp.context(), 6, theArray));
    const double theValues[6] = {inMatrix.a, inMatrix.b, inMatrix.c, inMatrix.d, inMatrix.e, inMatrix.f};
    theArray.setReals(theValues, 6);
    MV_PUSH(ioInterp, theArray);
    return PSError::noerror;
}

// matrix: a new identity matrix.
PSError opMatrix(Interpreter& ioInterp, int) { return pushNewMatrix(ioInterp, QPSMatrix(MATINIT_Ident)); }

// identmatrix 0, currentmatrix 1, defaultmatrix 2 fill their operand; setmatrix 3 and concat 4 read it.
PSError opMatrixOps(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    GraphicsState& theState = currentGState(theContext);
    PSObject& theArray = ioInterp.operand(0);
    if (inSubCode >= 3) {
        QPSMatrix theMatrix;
        MV_TRY(readMatrix(theArray, theMatrix));
        if (inSubCode == 4) theMatrix = QPSMatrix(theMatrix, theState.ctm);
        return setCTM(theState, theMatrix);
    }
    const QPSMatrix theMatrix = inSubCode == 0   ? QPSMatrix(MATINIT_Ident)
                                : inSubCode == 1 ? theState.ctm
                                                 : pageDefaultMatrix(theContext);
    MV_TRY(writeMatrix(theContext, theArray, theMatrix));
    MV_PUSH(ioInterp, theArray);
    return PSError::noerror;
}

// invertmatrix (matrix1 matrix2): a target of another length than six is syntaxerror.
PSError opInvertmatrix(Interpreter& ioInterp, int) {
    PSObject& theTarget = ioInterp.operand(0);
    if (theTarget.mLen != 6) return PSError::syntaxerror;
    QPSMatrix theMatrix;
    MV_TRY(readMatrix(ioInterp.operand(1), theMatrix));
    QPSMatrix theInverse(MATINIT_Ident);
    if (!std::isfinite(theMatrix.determinate()) || !theInverse.invert(theMatrix)) return PSError::undefinedresult;
    MV_TRY(writeMatrix(ioInterp.context(), theTarget, theInverse));
    MV_PUSH(ioInterp, theTarget);
    return PSError::noerror;
}

// concatmatrix (m1 m2 m3): m3 = m1 x m2.
PSError opConcatmatrix(Interpreter& ioInterp, int) {
    QPSMatrix theFirst, theSecond;
    MV_TRY(readMatrix(ioInterp.operand(2), theFirst));
    MV_TRY(readMatrix(ioInterp.operand(1), theSecond));
    PSObject& theTarget = ioInterp.operand(0);
    MV_TRY(writeMatrix(ioInterp.context(), theTarget, QPSMatrix(theFirst, theSecond)));
    MV_PUSH(ioInterp, theTarget);
    return PSError::noerror;
}

PSError opInitmatrix(Interpreter& ioInterp, int) {
    PSContext& theContext = ioInterp.context();
    return setCTM(currentGState(theContext), pageDefaultMatrix(theContext));
}

// How an operator with a matrix form tells it from its numbers form.
enum class MatrixForm {
    Otherwise,     // the numbers form when the top operands are numbers (rotate, scale, translate)
    ArrayOnTop,    // the matrix form when an array is on top (transform and its kin)
};

// The operands of an operator that takes inNumbers numbers and, in its matrix form, a matrix on top,
// which needs one more operand, an array on top and numbers below it.
PSError numbersOrMatrix(ObjStack& ioOperands, int inNumbers, MatrixForm inRule, bool& outMatrixForm) {
    const auto theNumbersFrom = [&ioOperands, inNumbers](int inFirst) {
        for (int i = inFirst; i < inFirst + inNumbers; ++i) {
            if (!ioOperands.top(i).isNumber()) return false;
        }
        return true;
    };
    outMatrixForm = false;
    if (inRule == MatrixForm::ArrayOnTop && (ioOperands.depth() == 0 || !isArray(ioOperands.top(0)))) {
        if (ioOperands.depth() < inNumbers) return PSError::stackunderflow;
        return theNumbersFrom(0) ? PSError::noerror : PSError::typecheck;
    }
    if (ioOperands.depth() >= inNumbers && theNumbersFrom(0)) return PSError::noerror;
    outMatrixForm = true;
    if (ioOperands.depth() < inNumbers + 1) return PSError::stackunderflow;
    if (!isArray(ioOperands.top(0))) return PSError::typecheck;
    return theNumbersFrom(1) ? PSError::noerror : PSError::typecheck;
}

// rotate 0, scale 1, translate 2: change the CTM, or with a matrix on top fill it with the rotation,
// scaling or translation and push it.
PSError opChangeCTM(Interpreter& ioInterp, int inSubCode) {
    ObjStack& theOperands = ioInterp.operands();
    const int theNumbers = inSubCode == 0 ? 1 : 2;
    bool theMatrixForm;
    MV_TRY(numbersOrMatrix(theOperands, theNumbers, MatrixForm::Otherwise, theMatrixForm));
    const int theFirst = theMatrixForm ? 1 : 0;
    const double theX = theOperands.top(theFirst + theNumbers - 1).numberValue();
    const double theY = theOperands.top(theFirst).numberValue();
    QPSMatrix theChange = inSubCode == 0   ? rotation(theX)
                          : inSubCode == 1 ? QPSMatrix(theX, 0.0, 0.0, theY, 0.0, 0.0)
                                           : QPSMatrix(1.0, 0.0, 0.0, 1.0, theX, theY);
    PSContext& theContext = ioInterp.context();
    if (theMatrixForm) {
        PSObject theArray = theOperands.top(0);
        MV_TRY(writeMatrix(theContext, theArray, theChange));
        theOperands.pop(theNumbers + 1);
        theOperands.push(theArray);
        return PSError::noerror;
    }
    GraphicsState& theState = currentGState(theContext);
    MV_TRY(setCTM(theState, QPSMatrix(theChange, theState.ctm)));
    theOperands.pop(theNumbers);
    return PSError::noerror;
}

// (x, y) through inM (inDistance: its linear part only), or through its inverse (inInverse): false
// when the matrix is singular. Written out rather than through QPSMatrix, whose inverse is classified
// for later mapping: transform runs in loops.
inline __attribute__((always_inline)) bool mapPoint(const QPSMatrix& inM, bool inDistance, bool inInverse,
                                                   double& ioX, double& ioY) {
    const double theX = ioX, theY = ioY;
    if (!inInverse) {
        ioX = inM.a * theX + inM.c * theY + (inDistance ? 0 : inM.e);
        ioY = inM.b * theX + inM.d * theY + (inDistance ? 0 : inM.f);
        return true;
    }
    const double theDet = inM.a * inM.d - inM.b * inM.c;
    if (theDet == 0 || !std::isfinite(theDet)) return false;
    const double theScale = 1 / theDet;
    const double theDX = inDistance ? theX : theX - inM.e;
    const double theDY = inDistance ? theY : theY - inM.f;
    ioX = (theDX * inM.d - theDY * inM.c) * theScale;
    ioY = (theDY * inM.a - theDX * inM.b) * theScale;
    return true;
}

// transform 0, dtransform 1, itransform 2, idtransform 3 in every form: (x y [matrix]) through the
// matrix, or the CTM without one; the inverse forms are undefinedresult for a singular matrix.
__attribute__((noinline)) PSError transformAnyForm(Interpreter& ioInterp, int inSubCode) {
    ObjStack& theOperands = ioInterp.operands();
    bool theMatrixForm;
    MV_TRY(numbersOrMatrix(theOperands, 2, MatrixForm::ArrayOnTop, theMatrixForm));
    QPSMatrix theOperand;
    const QPSMatrix* theMatrix = &theOperand;
    if (theMatrixForm) {
        MV_TRY(readMatrix(theOperands.top(0), theOperand));
    } else {
        theMatrix = &currentGState(ioInterp.context()).ctm;
    }
    const int theFirst = theMatrixForm ? 1 : 0;
    double theX = theOperands.top(theFirst + 1).numberValue();
    double theY = theOperands.top(theFirst).numberValue();
    if (!mapPoint(*theMatrix, inSubCode & 1, inSubCode >= 2, theX, theY)) return PSError::undefinedresult;
    if (!fitsReal(theX) || !fitsReal(theY)) return PSError::undefinedresult;
    if (theMatrixForm) theOperands.pop();
    theOperands.top(1) = PSObject::makeReal(theX);
    theOperands.top(0) = PSObject::makeReal(theY);
    return PSError::noerror;
}

// The common form of the four, through the CTM, as loops use it; every other form and every error are
// left to transformAnyForm, kept out of line so that its frame does not weigh on this path. One
// function per operator, so that the mapping is chosen at compile time.
template <int kSubCode>
PSError opTransform(Interpreter& ioInterp, int) {
    ObjStack& theOperands = ioInterp.operands();
    if (theOperands.depth() < 2 || !theOperands.top(0).isNumber() || !theOperands.top(1).isNumber())
        return transformAnyForm(ioInterp, kSubCode);
    double theX = theOperands.top(1).numberValue();
    double theY = theOperands.top(0).numberValue();
    if (!mapPoint(currentGState(ioInterp.context()).ctm, kSubCode & 1, kSubCode >= 2, theX, theY) ||
        !fitsReal(theX) || !fitsReal(theY))
        return transformAnyForm(ioInterp, kSubCode);
    theOperands.top(1) = PSObject::makeReal(theX);
    theOperands.top(0) = PSObject::makeReal(theY);
    return PSError::noerror;
}

// cm 0: CTM = M x CTM. Tm 1: the text matrix and the line matrix of the open text object (none:
// syntaxerror).
PSError opPDFMatrix(Interpreter& ioInterp, int inSubCode) {
    double theValues[6];
    for (int i = 0; i < 6; ++i) theValues[i] = ioInterp.operand(5 - i).numberValue();
    QPSMatrix theMatrix;
    theMatrix.set(theValues);
    if (inSubCode == 1) {
        FontState::TextObject* theText = FontState::of(ioInterp.context()).currentTextObject();
        if (!theText) return PSError::syntaxerror;
        theMatrix.setFlags();
        theText->textMatrix = theMatrix;
        theText->lineMatrix = theMatrix;
        if (theText->show) {
            theText->show->textMatrix = theMatrix;
            theText->show->updateTextMatrix();
        }
        return PSError::noerror;
    }
    GraphicsState& theState = currentGState(ioInterp.context());
    MV_TRY(setCTM(theState, QPSMatrix(theMatrix, theState.ctm)));
    // Inside a text object the glyphs that follow are drawn under the new CTM.
    FontState::TextObject* theText = FontState::of(ioInterp.context()).currentTextObject();
    if (theText && theText->show) theText->show->updateTextMatrix();
    return PSError::noerror;
}

// cTm: the text matrix of the open text object as a new array; without one syntaxerror.
PSError opPDFcTm(Interpreter& ioInterp, int) {
    const FontState::TextObject* theText = FontState::of(ioInterp.context()).currentTextObject();
    if (!theText) return PSError::syntaxerror;
    return pushNewMatrix(ioInterp, theText->textMatrix);
}

const OpEntry kEntries[] = {
    {"matrix", &kSpecNone, opMatrix, 0, kOpSystemDict},
    {"identmatrix", &kSpecArray, opMatrixOps, 0, kOpSystemDict},
    {"currentmatrix", &kSpecArray, opMatrixOps, 1, kOpSystemDict},
    {"defaultmatrix", &kSpecArray, opMatrixOps, 2, kOpSystemDict},
    {"setmatrix", &kSpecArray, opMatrixOps, 3, kOpSystemDict},
    {"concat", &kSpecArray, opMatrixOps, 4, kOpSystemDict},
    {"invertmatrix", &kSpecTwoArrays, opInvertmatrix, 0, kOpSystemDict},
    {"concatmatrix", &kSpecThreeArrays, opConcatmatrix, 0, kOpSystemDict},
    {"initmatrix", &kSpecNone, opInitmatrix, 0, kOpSystemDict},
    {"rotate", nullptr, opChangeCTM, 0, kOpSystemDict},
    {"scale", nullptr, opChangeCTM, 1, kOpSystemDict},
    {"translate", nullptr, opChangeCTM, 2, kOpSystemDict},
    {"transform", nullptr, opTransform<0>, 0, kOpSystemDict},
    {"dtransform", nullptr, opTransform<1>, 1, kOpSystemDict},
    {"itransform", nullptr, opTransform<2>, 2, kOpSystemDict},
    {"idtransform", nullptr, opTransform<3>, 3, kOpSystemDict},
    {"cm", &kSpecSixNumbers, opPDFMatrix, 0, kOpPDFDict},
    {"Tm", &kSpecSixNumbers, opPDFMatrix, 1, kOpPDFDict},
    {"cTm", &kSpecNone, opPDFcTm, 0, kOpPDFDict},
};

}  // namespace

const OpGroup kMatrixOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 19};
