// The insideness operators: a point (x y) or an aperture (a user path) tested against the current
// path (infill, ineofill, instroke) or a user path (inufill, inueofill, inustroke). Points and
// apertures go through the CTM; the tolerance is the flatness of the graphics state. Areas are tested
// for overlap on a grid (pathsOverlap).
#include <memory>

#include "pssrc/geom/PSPath.h"
#include "pssrc/gstate/GStateStack.h"
#include "pssrc/ops/OperatorSupport.h"
#include "pssrc/ops/PathSupport.h"
#include "pssrc/paint/PathOverlap.h"

namespace {

// The operands of one test, taken off the stack; put back as they were when the test fails.
class TakenOperands {
public:
    TakenOperands(ObjStack& ioStack, int inCount) : mStack(ioStack), mCount(inCount), mBase(ioStack.depth() - inCount) {
        for (int i = 0; i < inCount; ++i) mObjects[i] = ioStack.top(inCount - 1 - i);
        ioStack.pop(inCount);
    }
    // The object inIndex from the deepest.
    const PSObject& operator[](int inIndex) const { return mObjects[inIndex]; }
    PSError restore(PSError inError) {
        if (inError == PSError::noerror) return inError;
        mStack.pop(mStack.depth() - mBase);
        for (int i = 0; i < mCount; ++i) mStack.push(mObjects[i]);
        return inError;
    }

private:
    ObjStack& mStack;
    int mCount;
    int32_t mBase;
    PSObject mObjects[4];
};

// What is tested: a device point, or an aperture path.
struct Probe {
    bool isPoint = true;
    QPSPnt point;
    std::unique_ptr<PSPath> aperture;
};

// The operands below inBelow that give the probe: two numbers or a user path. Their count, or 0 with
// the error.
int probeOperands(const ObjStack& inStack, int inBelow, PSError& outError) {
    outError = PSError::noerror;
    if (inStack.depth() < inBelow + 1) {
        outError = PSError::stackunderflow;
        return 0;
    }
    const PSObject& theTop = inStack.top(inBelow);
    if (isArray(theTop)) return 1;
    if (!theTop.isNumber()) {
        outError = PSError::typecheck;
        return 0;
    }
    double p[2];
    outError = peekNumbers(inStack, 2, p, inBelow);
    return outError == PSError::noerror ? 2 : 0;
}

PSError makeProbe(Interpreter& ioInterp, const TakenOperands& inTaken, int inCount, const QPSMatrix& inCtm,
                  Probe& outProbe) {
    if (inCount == 2) {
        const double p[2] = {inTaken[0].numberValue(), inTaken[1].numberValue()};
        inCtm.mul(p, &outProbe.point.x);
        return PSError::noerror;
    }
    outProbe.isPoint = false;
    outProbe.aperture = std::make_unique<PSPath>(&ioInterp.context());
    return readUserPath(ioInterp, inTaken[0], *outProbe.aperture, inCtm);
}

bool test(SubPath& ioArea, Probe& ioProbe, int inRule, double inFlatness) {
    if (ioProbe.isPoint) return ioArea.contains(ioProbe.point, inRule, inFlatness) != 0;
    return pathsOverlap(ioArea, *ioProbe.aperture->root, inRule, inFlatness) != 0;
}

// infill 0, ineofill 1, instroke 2: against the current path.
PSError opInsideness(Interpreter& ioInterp, int inSubCode) {
    ObjStack& theOperands = ioInterp.operands();
    PSError theError;
    const int theCount = probeOperands(theOperands, 0, theError);
    if (theCount == 0) return theError;
    GraphicsState& theState = currentGState(ioInterp.context());
    TakenOperands theTaken(theOperands, theCount);
    Probe theProbe;
    if (const PSError theFailed = makeProbe(ioInterp, theTaken, theCount, theState.ctm, theProbe);
        theFailed != PSError::noerror) {
        return theTaken.restore(theFailed);
    }
    const double theFlatness = theState.dev->flatness;
    bool theInside;
    if (inSubCode == 2) {
        PSPath theOutline(*theState.path);
        theOutline.root->strokepath(theState.ctm, strokeParamsOf(*theState.dev));
        theInside = test(*theOutline.root, theProbe, SubPath::kWinding, theFlatness);
    } else {
        theInside = test(*theState.path->root, theProbe, inSubCode == 0 ? SubPath::kWinding : 0, theFlatness);
    }
    if (!theOperands.pushBool(theInside)) return theTaken.restore(PSError::stackoverflow);
    return PSError::noerror;
}

// inufill 0, inueofill 1 (user path on top), inustroke 2 (user path, then an optional matrix on top).
PSError opInUserPath(Interpreter& ioInterp, int inSubCode) {
    ObjStack& theOperands = ioInterp.operands();
    if (theOperands.depth() < 1) return PSError::stackunderflow;
    GraphicsState& theState = currentGState(ioInterp.context());
    QPSMatrix theStrokeMatrix = theState.ctm;
    const int theMatrices = inSubCode == 2 ? strokeMatrix(ioInterp, theState, theStrokeMatrix) : 0;
    if (theOperands.depth() < theMatrices + 1) return PSError::stackunderflow;
    if (!isArray(theOperands.top(theMatrices))) return PSError::typecheck;
    PSError theError;
    const int theCount = probeOperands(theOperands, theMatrices + 1, theError);
    if (theCount == 0) return theError;
    TakenOperands theTaken(theOperands, theCount + 1 + theMatrices);
    Probe theProbe;
    PSPath theArea(&ioInterp.context());
    if (const PSError theFailed = makeProbe(ioInterp, theTaken, theCount, theState.ctm, theProbe);
        theFailed != PSError::noerror) {
        return theTaken.restore(theFailed);
    }
    if (const PSError theFailed = readUserPath(ioInterp, theTaken[theCount], theArea, theState.ctm);
        theFailed != PSError::noerror) {
        return theTaken.restore(theFailed);
    }
    const double theFlatness = theState.dev->flatness;
    int theRule = inSubCode == 1 ? 0 : SubPath::kWinding;
    if (inSubCode == 2) theArea.root->strokepath(theStrokeMatrix, strokeParamsOf(*theState.dev));
    const bool theInside = test(*theArea.root, theProbe, theRule, theFlatness);
    if (!theOperands.pushBool(theInside)) return theTaken.restore(PSError::stackoverflow);
    return PSError::noerror;
}

const OpEntry kEntries[] = {
    {"infill", nullptr, opInsideness, 0, kOpSystemDict},
    {"ineofill", nullptr, opInsideness, 1, kOpSystemDict},
    {"instroke", nullptr, opInsideness, 2, kOpSystemDict},
    {"inufill", nullptr, opInUserPath, 0, kOpSystemDict},
    {"inueofill", nullptr, opInUserPath, 1, kOpSystemDict},
    {"inustroke", nullptr, opInUserPath, 2, kOpSystemDict},
};

}  // namespace

const OpGroup kInsideOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 6};
