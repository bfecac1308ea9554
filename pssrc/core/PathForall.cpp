/*
 * Runs a path enumeration as a loop driven from the execution stack instead of by recursion.
 * Pushing the frame stores the four procedures and a control object pointing to a heap record that
 * holds the path and the position in it. Each step reads that record, pushes one element's
 * coordinates on the operand stack and leaves the matching procedure above the control object. The
 * frame is removed when the walk has no more elements.
 */
#include "pssrc/core/PathForall.h"

#include "pssrc/core/ExtObject.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/geom/UserPath.h"

namespace {

constexpr int32_t kLoopMark = 0;
// One mark, four procedures and the control object.
constexpr int kFrameSize = 6;

class PathForallRecord : public ExtObject {
public:
    PathForallRecord(PSContext& ioContext, const Ref<PSPath>& inPath, const QPSMatrix& inCtm)
        : ExtObject(ioContext, ExtLink::Yes, "pathforall"), path(inPath), walk(*inPath, inCtm) {}

    // Declared before walk, which is built from the path it refers to.
    Ref<PSPath> path;  // kept while the walk lasts
    PathEnumerator walk;
};

}  // namespace

PSError pushPathForallFrame(Interpreter& ioInterp, const PSObject inProcedures[4], const Ref<PSPath>& inPath,
                            const QPSMatrix& inCtm) {
    ObjStack& theExec = ioInterp.execStack();
    // Room for the whole frame is reserved before the record is made, so a full stack leaves
    // neither a record nor part of a frame.
    if (theExec.reserve(kFrameSize) != PSError::noerror) return PSError::execstackoverflow;
    auto* theRecord = new PathForallRecord(ioInterp.context(), inPath, inCtm);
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
    UserPathOp theKind;
    double theCoords[6];
    // Copies of the control object share one record, so a null path tells a late copy that the
    // walk is already over.
    if (!theRecord->path || !theRecord->walk.next(theKind, theCoords)) {
        theRecord->path.reset();  // the current path is its holders' alone again
        theExec.pop(kFrameSize);
        return;
    }
    const int theCount = theKind == UserPathOp::curveto ? 6 : theKind == UserPathOp::closepath ? 0 : 2;
    ObjStack& theOperands = ioInterp.operands();
    // Room for all the coordinates is secured before the first is pushed, so a stackoverflow
    // leaves no partial point behind.
    if (theOperands.endPointer() - theOperands.topPointer() < theCount &&
        theOperands.reserve(theCount) != PSError::noerror) {
        theExec.pop();
        ioInterp.raiseError(PSError::stackoverflow, &theControl);
        return;
    }
    for (int i = 0; i < theCount; ++i) theOperands.pushIfRoom(PSObject::makeReal(theCoords[i]));
    // Procedures from the top down: closepath 1, curveto 2, lineto 3, moveto 4.
    const int theSlot = theKind == UserPathOp::moveto ? 4 : theKind == UserPathOp::lineto ? 3
                      : theKind == UserPathOp::curveto ? 2 : 1;
    // Copied out before the push, which may move the stack. The control object is top(0), so the
    // procedures, pushed moveto first, lie at 4 down to 1.
    const PSObject theProcedure = theExec.top(theSlot);
    if (!theExec.push(theProcedure)) {
        theExec.pop();
        ioInterp.raiseError(PSError::execstackoverflow, &theControl);
    }
}
