// The control group: loops, conditionals, exec, stop and stopped, the closing brackets, bind and the
// attribute operators.
#include <cmath>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/LoopFrames.h"
#include "pssrc/core/UserParams.h"
#include "pssrc/ops/OperatorSupport.h"
#include "pssrc/resource/ResourceManager.h"

namespace {

// Carries out PostScript control flow by changing the execution stack instead of calling
// procedures from C++. Conditionals and exec push an object there, loops push a frame through
// pushLoopFrame or pushForFrame, and the handler then returns to let the interpreter run what was
// pushed. stopped leaves a mark below its object, exit and stop go to the interpreter's unwind,
// and quit empties the stack. The closing brackets, bind and the attribute operators work on the
// operand stack instead, with bind also rewriting the elements of procedures.
constexpr int32_t kStopMark = 1;
// The outermost procedure has depth 0 and the deepest one bound has depth 100. Anything nested
// further stays unbound and writable, and bind still succeeds.
constexpr int kMaxBindDepth = 100;
// What bind charges the poll for one element: a dictionary-stack lookup, about as much as moving a
// few dozen bytes.
constexpr uint64_t kBindCostPerElement = 32;

// The elements of an array and their count: arrays that share them are one procedure to bind.
struct ElementsHash {
    size_t operator()(const std::pair<const PSObject*, int32_t>& inKey) const {
        // The length takes part because arrays that start at the same element but differ in length
        // are separate keys. A collision costs only time, since the set still compares the whole
        // pair.
        return std::hash<const PSObject*>()(inKey.first) ^ (size_t(inKey.second) << 1);
    }
};

// Looks at the type alone, so a literal array counts as a procedure here too.
bool isProcedureType(const PSObject& inObject) {
    return inObject.type() == OT_ARRAY || inObject.type() == OT_PACKEDARRAY;
}

// The container's type selects the control object that will step through it, and the container
// goes into the loop frame. An empty container gets no special treatment here.
PSError opForall(Interpreter& ioInterp, int) {
    const PSObject& theProcedure = ioInterp.operand(0);
    const PSObject& theContainer = ioInterp.operand(1);
    ObjType theControl;
    switch (theContainer.type()) {
    case OT_STRING: theControl = OT_STRFORALLCTL; break;
    case OT_ARRAY: theControl = OT_ARRFORALLCTL; break;
    case OT_PACKEDARRAY: theControl = OT_COUNTCTL; break;
    case OT_DICT: theControl = OT_DICTFORALLCTL; break;
    default: return PSError::typecheck;
    }
    if (!theContainer.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    return pushLoopFrame(ioInterp, theProcedure, theControl, 0, &theContainer);
}

// Works out the number of runs in advance and stores it in the frame, so the loop does not depend
// on comparing a running value with the limit. The three numbers are copied because toReal changes
// them in place.
PSError opFor(Interpreter& ioInterp, int) {
    const PSObject& theProcedure = ioInterp.operand(0);
    PSObject theLimit = ioInterp.operand(1);
    PSObject theIncrement = ioInterp.operand(2);
    PSObject theInitial = ioInterp.operand(3);
    if (!theLimit.isNumber() || !theIncrement.isNumber() || !theInitial.isNumber()) return PSError::typecheck;
    if (!theProcedure.checkAccess(Access::ExecuteOnly)) return PSError::invalidaccess;
    // One real among the three makes the whole loop real.
    const bool theReal = theLimit.isReal() || theIncrement.isReal() || theInitial.isReal();
    int64_t theCount;
    if (theReal) {
        theLimit.toReal();
        theIncrement.toReal();
        theInitial.toReal();
        const double theStep = theIncrement.mValue.r;
        const double theSpan = static_cast<double>(theLimit.mValue.r) - static_cast<double>(theInitial.mValue.r);
        // A zero step gives one run and keeps the division below from dividing by zero.
        if (theStep == 0) {
            theCount = 1;
        } else {
            // From 0 to 1 by 0.25 the quotient is 4, which makes 5 runs: both ends count.
            const double theQuotient = std::floor(theSpan / theStep);
            // A negative quotient means the step leads away from the limit, so nothing runs and
            // that is no error. Written as a negation, the test also catches NaN.
            if (!(theQuotient >= 0)) return PSError::noerror;
            // Converting a double beyond the int64_t range is undefined, so huge or infinite
            // quotients are capped first.
            theCount = theQuotient > 4e18 ? int64_t{4'000'000'000'000'000'000} : static_cast<int64_t>(theQuotient) + 1;
        }
    } else {
        const int64_t theStep = theIncrement.mValue.i;
        // Widened before subtracting: from -2147483648 to 2147483647 the span is 4294967295, too
        // large for 32 bits.
        const int64_t theSpan = int64_t{theLimit.mValue.i} - theInitial.mValue.i;
        if (theStep == 0) {
            theCount = 1;
        } else {
            // A span of the other sign than the step runs nothing, however small.
            if ((theSpan < 0) != (theStep < 0) && theSpan != 0) return PSError::noerror;
            // Span and step now agree in sign, so the truncating division rounds down: from 10 to
            // 1 by -4, -9 / -4 is 2, giving 3 runs (10, 6, 2). Without the sign test, a span of -1
            // with step 2 would give 0 + 1 and run once.
            theCount = theSpan / theStep + 1;
        }
    }
    return pushForFrame(ioInterp, theInitial, theIncrement, theLimit, theProcedure, theReal, theCount);
}

PSError opRepeat(Interpreter& ioInterp, int) {
    const PSObject& theProcedure = ioInterp.operand(0);
    if (!theProcedure.checkAccess(Access::ExecuteOnly)) return PSError::invalidaccess;
    const int32_t theCount = truncatedInt(ioInterp.operand(1));
    // Zero or a negative count succeeds without a frame, but only after the access test, so a
    // procedure that may not be executed fails even then.
    if (theCount <= 0) return PSError::noerror;
    return pushLoopFrame(ioInterp, theProcedure, OT_REPEATCTL, theCount, nullptr);
}

PSError opLoop(Interpreter& ioInterp, int) {
    const PSObject& theProcedure = ioInterp.operand(0);
    if (!theProcedure.checkAccess(Access::ExecuteOnly)) return PSError::invalidaccess;
    // The 0 is no run count: loop has no limit of its own and goes on until something such as exit
    // or stop ends it.
    return pushLoopFrame(ioInterp, theProcedure, OT_LOOPCTL, 0, nullptr);
}

// ] (0) and >> (1).
PSError opCloseBracket(Interpreter& ioInterp, int inSubCode) {
    ObjStack& theOperands = ioInterp.operands();
    int32_t theCount = 0;
    MV_TRY(theOperands.countToMark(theCount, 0));
    PSObject theResult;
    if (inSubCode == 0) {
        // An array's length must fit the 16-bit mLen.
        if (theCount > 65535) return PSError::limitcheck;
        // top(theCount - 1) is the deepest object above the mark, so the elements keep the order
        // in which they were pushed: for [ 1 2 3 it is top(2), the 1. An empty array passes null,
        // as there is no such object.
        MV_TRY(PSObject::newArrayFrom(ioInterp.context(), theCount ? &theOperands.top(theCount - 1) : nullptr,
                                      theCount, theResult));
    } else {
        // Keys and values come in pairs, so << /A 1 /B leaves 3 objects and fails.
        if (theCount % 2 != 0) return PSError::syntaxerror;
        MV_TRY(PSObject::dictFromStack(ioInterp.context(), theOperands, theCount, theResult));
    }
    // Popping waits until the result exists, so the failures above return before this pop. The
    // extra 1 is the mark, and its slot guarantees room for the push.
    theOperands.pop(theCount + 1);
    theOperands.push(theResult);
    return PSError::noerror;
}

// stop (1) and exit (0).
PSError opUnwind(Interpreter& ioInterp, int inCode) {
    // The table's sub-code is the unwind code; the 1 of stop equals kStopMark, which stopped puts
    // on its mark.
    ioInterp.unwind(inCode);
    return PSError::noerror;
}

PSError opQuit(Interpreter& ioInterp, int) {
    // The marks left by stopped go as well, so no enclosing stopped catches a quit.
    ioInterp.execStack().clear();
    return PSError::noerror;
}

PSError opIf(Interpreter& ioInterp, int) {
    // The procedure is only pushed; it runs after this handler has returned. A false condition
    // pushes nothing and so cannot overflow.
    if (truncatedInt(ioInterp.operand(1)) != 0 && !ioInterp.pushExec(ioInterp.operand(0))) return PSError::execstackoverflow;
    return PSError::noerror;
}

PSError opIfElse(Interpreter& ioInterp, int) {
    // The procedure for true was pushed first and therefore lies below the one for false.
    const PSObject& theChosen = truncatedInt(ioInterp.operand(2)) != 0 ? ioInterp.operand(1) : ioInterp.operand(0);
    return ioInterp.pushExec(theChosen) ? PSError::noerror : PSError::execstackoverflow;
}

// Replaces executable names bound to operators by the operators, in the procedure and in the
// procedures inside it that are still writable (which become read-only). A procedure that many others
// share is gone through once, and the work is charged to the job's poll: a procedure of shared
// sub-procedures, each named 65535 times, would otherwise cost its length to the power of its depth.
PSError bindProcedure(Interpreter& ioInterp, PSObject& ioProcedure) {
    // An explicit work list takes the place of recursion, so deep nesting does not use up the C++
    // stack. The copies in it point to the same elements as the originals, which is how changes
    // reach ioProcedure.
    std::vector<std::pair<PSObject, int>> thePending{{ioProcedure, 0}};
    std::unordered_set<std::pair<const PSObject*, int32_t>, ElementsHash> theBound;
    JobEnvironment& theJob = JobEnvironment::current();
    while (!thePending.empty()) {
        auto [theArray, theDepth] = thePending.back();
        thePending.pop_back();
        // Read-only procedures are passed over, and so are packed arrays: bind accepts them but
        // leaves them as they are.
        if (theArray.type() != OT_ARRAY || !theArray.checkAccess(Access::Unlimited)) continue;
        if (!theBound.emplace(theArray.mValue.elems, theArray.mLen).second) continue;
        // Charged before the elements are visited; a full array of 65535 costs 2097120.
        theJob.spend(uint64_t(theArray.mLen) * kBindCostPerElement);
        for (int32_t i = 0; i < theArray.mLen; ++i) {
            PSObject theElement = theArray.mValue.elems[i];
            if (theElement.type() == OT_NAME && theElement.isExec()) {
                PSObject theValue;
                // Names that are not found, or that stand for anything but an operator, stay names
                // and are looked up when the procedure runs.
                if (ioInterp.lookup(theElement, theValue) == PSError::noerror &&
                    (theValue.type() == OT_OPERATOR || theValue.type() == OT_DIRECTOP)) {
                    theArray.put(ioInterp.context(), i, theValue);
                }
            } else if (theElement.type() == OT_ARRAY && theElement.isExec() &&
                       theElement.checkAccess(Access::Unlimited) && theDepth < kMaxBindDepth) {
                // Queued before its access is lowered: the queued copy must still pass the
                // Unlimited test at the top of the loop, or the inner procedure would never be
                // bound. The read-only copy then replaces the element in the outer array.
                thePending.emplace_back(theElement, theDepth + 1);
                theElement.setAccess(Access::ReadOnly);
                theArray.put(ioInterp.context(), i, theElement);
            }
        }
    }
    return PSError::noerror;
}

// Idiom recognition, with the user parameter IdiomRecognition on: a procedure structurally equal to
// the template of an idiom ([template replacement], an entry of an IdiomSet instance; local instances
// first, then global) becomes that idiom's replacement.
void recognizeIdiom(Interpreter& ioInterp, PSObject& ioProcedure) {
    PSContext& theContext = ioInterp.context();
    if (!(theContext.localVM().userParams().flags & kUserIdiomRecognition)) return;
    ResourceManager& theManager = ResourceManager::of(theContext);
    PSObject theCategory, theImpl;
    if (!theCategory.makeName(theContext, "IdiomSet", TextStorage::Static) || !theManager.lookupCategory(theCategory, theImpl))
        return;
    for (const char* theInstances : {"LocalResInstances", "GlobalResInstances"}) {
        PSObject theSets;
        if (theImpl.dictGetByName(theContext, theInstances, theSets) != PSError::noerror || theSets.type() != OT_DICT) continue;
        // Walks slots up to the capacity, not the entry count, and skips those for which dictEntry
        // reports an error.
        for (int32_t i = 0; i < theSets.dictCapacity(); ++i) {
            PSObject theKey, theSet;
            if (theSets.dictEntry(i, theKey, theSet) != PSError::noerror || theSet.type() != OT_DICT) continue;
            for (int32_t j = 0; j < theSet.dictCapacity(); ++j) {
                PSObject theName, theIdiom, theTemplate, theReplacement;
                // An entry that is not a pair with a procedure as its template is skipped without
                // an error.
                if (theSet.dictEntry(j, theName, theIdiom) != PSError::noerror || !isProcedureType(theIdiom) ||
                    theIdiom.mLen != 2 || theIdiom.get(0, theTemplate) != PSError::noerror ||
                    theIdiom.get(1, theReplacement) != PSError::noerror || !isProcedureType(theTemplate))
                    continue;
                // bind calls this after bindProcedure, so the template is compared with a
                // procedure whose operator names have already been replaced.
                if (theTemplate.arraysEqual(ioProcedure)) {
                    // ioProcedure is the top operand itself, so this puts the replacement on the
                    // stack. The first match ends the search, and the replacement is not matched
                    // again.
                    ioProcedure = theReplacement;
                    return;
                }
            }
        }
    }
}

// The attribute group on the top object: bind, cvx, cvlit, executeonly, readonly, noaccess, exec,
// stopped, rcheck, xcheck, wcheck (sub-codes 0-10).
PSError opAttribute(Interpreter& ioInterp, int inSubCode) {
    ObjStack& theOperands = ioInterp.operands();
    // The table gives these operators kSpecNone, so the test for an operand is made here.
    if (theOperands.depth() < 1) return PSError::stackunderflow;
    PSObject& theTop = theOperands.top();
    switch (inSubCode) {
    case 0:
        // An operator stays as it is; a direct operator (exit, stop ...) is no procedure to bind.
        if (theTop.type() == OT_OPERATOR) return PSError::noerror;
        if (!isProcedureType(theTop)) return PSError::typecheck;
        MV_TRY(bindProcedure(ioInterp, theTop));
        recognizeIdiom(ioInterp, theTop);
        return PSError::noerror;
    case 1: theTop.setExec(true); return PSError::noerror;
    case 2: theTop.setExec(false); return PSError::noerror;
    case 3:
    case 4:
    case 5: {
        // Indexed by the sub-code less 3: executeonly is 3, readonly 4 and noaccess 5.
        static constexpr Access kLevels[] = {Access::ExecuteOnly, Access::ReadOnly, Access::None};
        const ObjType theType = theTop.type();
        if (theType != OT_ARRAY && theType != OT_PACKEDARRAY && theType != OT_STRING && theType != OT_DICT &&
            theType != OT_FILE && theType != OT_GSTATE) {
            return PSError::typecheck;
        }
        // Dictionaries and graphics states take readonly and noaccess but not executeonly.
        if ((theType == OT_DICT || theType == OT_GSTATE) && inSubCode == 3) return PSError::typecheck;
        theTop.setAccess(kLevels[inSubCode - 3]);
        return PSError::noerror;
    }
    case 6: {
        const PSObject theObject = theTop;
        // Pushed before the operand is popped, so an overflow leaves the operand stack unchanged.
        if (!ioInterp.pushExec(theObject)) return PSError::execstackoverflow;
        theOperands.pop();
        return PSError::noerror;
    }
    case 7: {
        const PSObject theObject = theTop;
        ObjStack& theExec = ioInterp.execStack();
        // Room for both entries is secured first; otherwise the mark might go on without its
        // object. The mark lies below the object and is reached once the object has finished.
        if (theExec.reserve(2) != PSError::noerror) return PSError::execstackoverflow;
        theExec.pushMark(kStopMark);
        theExec.push(theObject);
        theOperands.pop();
        return PSError::noerror;
    }
    default: {
        const PSObject theObject = theTop;
        bool theAnswer;
        // rcheck (8) asks for ReadOnly and wcheck (10) for Unlimited, while xcheck (9) looks only
        // at the executable attribute. The answer overwrites the operand, so the stack depth stays
        // the same.
        if (inSubCode == 9) theAnswer = theObject.isExec();
        else theAnswer = theObject.checkAccess(inSubCode == 8 ? Access::ReadOnly : Access::Unlimited);
        theTop = PSObject::makeBool(theAnswer);
        return PSError::noerror;
    }
    }
}

constexpr OpSpec kSpecForall{2, {OT_NULL, OT_NULL}};
// Types are listed from the top of the stack down, matching operand(0) to operand(3): procedure,
// limit, increment, initial value.
constexpr OpSpec kSpecFor{4, {OT_NULL, OT_NUMBER, OT_NUMBER, OT_NUMBER}};
constexpr OpSpec kSpecRepeat{2, {OT_NULL, OT_NUMBER}};
constexpr OpSpec kSpecIf{2, {OT_NULL, OT_NUMBER}};
constexpr OpSpec kSpecIfElse{3, {OT_NULL, OT_NULL, OT_NUMBER}};

// The fourth column is the sub-code with which a shared handler picks its case, so it must agree
// with the switch in opAttribute and the tests in opCloseBracket. opQuit ignores its 1.
const OpEntry kEntries[] = {
    {"forall", &kSpecForall, opForall, 0, kOpSystemDict},
    {"for", &kSpecFor, opFor, 0, kOpSystemDict},
    {"repeat", &kSpecRepeat, opRepeat, 0, kOpSystemDict},
    {"loop", &kSpecAny, opLoop, 0, kOpSystemDict},
    {"]", &kSpecNone, opCloseBracket, 0, kOpSystemDict},
    {">>", &kSpecNone, opCloseBracket, 1, kOpSystemDict},
    {"exit", nullptr, opUnwind, 0, kOpSystemDict},
    {"if", &kSpecIf, opIf, 0, kOpSystemDict, OpInline::If},
    {"ifelse", &kSpecIfElse, opIfElse, 0, kOpSystemDict, OpInline::IfElse},
    {"bind", &kSpecNone, opAttribute, 0, kOpSystemDict},
    {"cvx", &kSpecNone, opAttribute, 1, kOpSystemDict},
    {"cvlit", &kSpecNone, opAttribute, 2, kOpSystemDict},
    {"executeonly", &kSpecNone, opAttribute, 3, kOpSystemDict},
    {"readonly", &kSpecNone, opAttribute, 4, kOpSystemDict},
    {"noaccess", &kSpecNone, opAttribute, 5, kOpSystemDict},
    {"exec", &kSpecNone, opAttribute, 6, kOpSystemDict},
    {"stopped", &kSpecNone, opAttribute, 7, kOpSystemDict},
    {"rcheck", &kSpecNone, opAttribute, 8, kOpSystemDict},
    {"xcheck", &kSpecNone, opAttribute, 9, kOpSystemDict},
    {"wcheck", &kSpecNone, opAttribute, 10, kOpSystemDict},
    {"stop", nullptr, opUnwind, 1, kOpSystemDict},
    {"quit", nullptr, opQuit, 1, kOpSystemDict},
};

}  // namespace

// The literal 22 matches the number of rows in kEntries and does not follow the table when a row
// is added.
const OpGroup kControlOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 22};
