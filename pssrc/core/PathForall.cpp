#include "pssrc/core/PathForall.h"

#include <utility>

#include "pssrc/core/ExtObject.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"

namespace {

constexpr int32_t kLoopMark = 0;
constexpr int kFrameSize = 6;

class PathForallRecord : public ExtObject {
public:
    PathForallRecord(PSContext& ioContext, PathEnumeration&& ioSteps, size_t inCharged)
        : ExtObject(ioContext, ExtLink::Yes, "pathforall"), steps(std::move(ioSteps)), charged(inCharged) {}
    ~PathForallRecord() override { context().memory().release(charged); }

    PathEnumeration steps;
    size_t nextKind = 0;
    size_t nextCoord = 0;
    size_t charged;
};

}  // namespace

PSError pushPathForallFrame(Interpreter& ioInterp, const PSObject inProcedures[4], PathEnumeration&& ioSteps) {
    ObjStack& theExec = ioInterp.execStack();
    if (theExec.reserve(kFrameSize) != PSError::noerror) return PSError::execstackoverflow;
    const size_t theBytes = sizeof(PathForallRecord) + ioSteps.kinds.size() * sizeof(UserPathOp) +
                            ioSteps.coords.size() * sizeof(double);
    PSContext& theContext = ioInterp.context();
    theContext.memory().charge(theBytes);
    auto* theRecord = new PathForallRecord(theContext, std::move(ioSteps), theBytes);
    theExec.push(PSObject::makeMark(kLoopMark));
    for (int i = 0; i < 4; ++i) theExec.push(inProcedures[i]);
    PSObject theControl = PSObject::makeOfType(OT_PATHFORALLCTL, true);
    theControl.mValue.ext = theRecord;
    theExec.push(theControl);
    return PSError::noerror;
}

void pathForallStep(Interpreter& ioInterp, const PSObject& inControl) {
    ObjStack& theExec = ioInterp.execStack();
    const PSObject theControl = inControl;  // the stacks may move below
    auto* theRecord = static_cast<PathForallRecord*>(theControl.mValue.ext);
    // A control object met outside its frame (a copy of the execution stack run again) does nothing.
    if (!theRecord || theExec.depth() < kFrameSize || theExec.top(kFrameSize - 1).type() != OT_MARK) {
        theExec.pop();
        return;
    }
    if (theRecord->nextKind >= theRecord->steps.kinds.size()) {
        theExec.pop(kFrameSize);
        return;
    }
    const UserPathOp theKind = theRecord->steps.kinds[theRecord->nextKind];
    const int theCount = theKind == UserPathOp::curveto ? 6 : theKind == UserPathOp::closepath ? 0 : 2;
    ObjStack& theOperands = ioInterp.operands();
    if (theOperands.endPointer() - theOperands.topPointer() < theCount &&
        theOperands.reserve(theCount) != PSError::noerror) {
        theExec.pop();
        ioInterp.raiseError(PSError::stackoverflow, &theControl);
        return;
    }
    ++theRecord->nextKind;
    const double* theCoords = theRecord->steps.coords.data() + theRecord->nextCoord;
    theRecord->nextCoord += static_cast<size_t>(theCount);
    for (int i = 0; i < theCount; ++i) theOperands.pushIfRoom(PSObject::makeReal(theCoords[i]));
    // Procedures from the top down: closepath 1, curveto 2, lineto 3, moveto 4.
    const int theSlot = theKind == UserPathOp::moveto ? 4 : theKind == UserPathOp::lineto ? 3
                      : theKind == UserPathOp::curveto ? 2 : 1;
    const PSObject theProcedure = theExec.top(theSlot);
    if (!theExec.push(theProcedure)) {
        theExec.pop();
        ioInterp.raiseError(PSError::execstackoverflow, &theControl);
    }
}
