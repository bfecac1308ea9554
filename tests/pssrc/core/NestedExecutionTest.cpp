// PostScript run from C++ inside an operator (as glyph procedures, forms and page procedures are): the
// nested level reclaims, unwinds through the operator's frame, ends with the job and pauses at pages only
// at the outermost level; and a context serves several threads one at a time, a thread several contexts.
#include "pssrc/core/Interpreter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pssrc/core/Operator.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/DeviceOutput.h"

namespace {

int gFramesLeft = 0;  // operator frames left, by return or by an exception passing through

struct FrameCount {
    ~FrameCount() { ++gFramesLeft; }
};

// Objects a C++ structure keeps, registered as a reclaim root while it lives.
struct Keeper : RootHolder {
    std::vector<PSObject> objects;
    void markRoots(PSContext& ioContext) const override {
        for (const PSObject& theObject : objects) theObject.mark(ioContext, 0);
    }
};

enum NestedKind { kRun, kKeepOperand, kKeepInHolder, kStopFirst, kDeferred };

// proc execnested bool: runs proc through Interpreter::execute and pushes what execute answered.
// obj proc keepnested obj / obj proc holdnested obj: run proc, then push obj as kept by the operand slot
// the loop gave back / by a registered holder.
// proc stopnested: asks the job to stop, then runs proc. string deferrun: schedules the text.
PSError opNested(Interpreter& ioInterp, int inKind) {
    const FrameCount theFrame;
    PSContext& theContext = ioInterp.context();
    if (inKind == kDeferred) {
        const PSObject& theText = ioInterp.operand(0);
        const std::string theCopy(reinterpret_cast<const char*>(theText.mValue.bytes), theText.mLen);
        return ioInterp.runString(theCopy.data(), static_cast<int64_t>(theCopy.size()), RunMode::Deferred)
                   ? PSError::noerror
                   : PSError::VMerror;
    }
    const PSObject theProc = ioInterp.operand(0);
    Keeper theKeeper;
    const RootGuard theRoot(theContext, theKeeper);
    if (inKind == kKeepInHolder) theKeeper.objects.push_back(ioInterp.operand(1));
    if (inKind == kStopFirst) ioInterp.requestStop();
    const bool theDone = ioInterp.execute(theProc);
    if (!ioInterp.operand(0).equals(theProc) || ioInterp.currentOperator().mValue.ptr == nullptr ||
        ioInterp.poppedCount() != (inKind == kRun || inKind == kStopFirst ? 1 : 2))
        return PSError::unregistered;  // the loop did not give the operator's state back
    switch (inKind) {
    case kKeepOperand: return ioInterp.push(ioInterp.operand(1)) ? PSError::noerror : PSError::stackoverflow;
    case kKeepInHolder: return ioInterp.push(theKeeper.objects[0]) ? PSError::noerror : PSError::stackoverflow;
    default: return ioInterp.push(PSObject::makeBool(theDone)) ? PSError::noerror : PSError::stackoverflow;
    }
}

constexpr OpSpec kSpecProc{1, {OT_ARRAY}};
constexpr OpSpec kSpecObjectProc{2, {OT_ARRAY, OT_NULL}};
const OpEntry kNestedOps[] = {
    {"execnested", &kSpecProc, opNested, kRun, 0},
    {"keepnested", &kSpecObjectProc, opNested, kKeepOperand, 0},
    {"holdnested", &kSpecObjectProc, opNested, kKeepInHolder, 0},
    {"stopnested", &kSpecProc, opNested, kStopFirst, 0},
    {"deferrun", &kSpecString, opNested, kDeferred, 0},
};

void defineNestedOps(PSContext& ioContext) {
    PSObject theUserDict = ioContext.interpreter().wellKnown(WellKnown::UserDict);
    for (const OpEntry& theEntry : kNestedOps) {
        PSObject theOperator = PSObject::makeOfType(OT_OPERATOR, true);
        theOperator.mValue.ptr = const_cast<OpEntry*>(&theEntry);
        ASSERT_EQ(theUserDict.dictPutByName(ioContext, theEntry.name, theOperator), PSError::noerror);
    }
}

std::string run(PSContext& ioContext, const char* inProgram) {
    Interpreter& theInterp = ioContext.interpreter();
    theInterp.beginJob();
    theInterp.runString(inProgram, -1);
    return ioContext.takeOutput();
}

// The operand stack as text, bottom first.
std::string stackText(PSContext& ioContext) {
    const std::string theText = run(ioContext, "count array astore { 100 string cvs print ( ) print } forall");
    ioContext.operands().clear();
    return theText;
}

std::string stackAfter(PSContext& ioContext, const char* inProgram) {
    ioContext.operands().clear();
    run(ioContext, inProgram);
    return stackText(ioContext);
}

TEST(NestedExecution, GarbageIsReclaimedInsideANestedLevel) {
    // About 80 MB of strings under an 8 MB cap, made inside an operator; what the operator keeps across
    // the nested run (in its operand slots, in a registered holder) survives the reclaims.
    PSJobLimits theLimits;
    theLimits.memoryCap = int64_t{8} << 20;
    PSContext theContext(theLimits);
    defineNestedOps(theContext);
    const char* const kGarbage = "{ 1 1 400000 { pop 200 string pop } for }";
    const std::string kPrograms[] = {
        std::string(kGarbage) + " execnested =",
        std::string("[ (kept) 5 ] ") + kGarbage + " keepnested { 20 string cvs print } forall (\n) print",
        std::string("[ (held) 6 ] ") + kGarbage + " holdnested { 20 string cvs print } forall (\n) print",
        std::string("[ (deep) 7 ] { ") + kGarbage + " execnested pop } keepnested { 20 string cvs print } forall (\n) print",
    };
    const char* const kOutputs[] = {"true\n", "kept5\n", "held6\n", "deep7\n"};
    for (size_t i = 0; i < std::size(kPrograms); ++i) {
        SCOPED_TRACE(kPrograms[i]);
        EXPECT_EQ(run(theContext, kPrograms[i].c_str()), kOutputs[i]) << theContext.interpreter().errorText();
        EXPECT_FALSE(theContext.interpreter().failed());
    }
}

TEST(NestedExecution, StopExitAndErrorsUnwindThroughTheOperatorsFrame) {
    struct Case {
        const char* program;
        const char* stack;
        int frames;  // operator frames left
    };
    const Case kCases[] = {
        {"{ { stop } execnested 99 } stopped", "true ", 1},
        {"{ 1 { 2 exit 3 } execnested 99 } loop 7", "1 2 7 ", 1},
        {"{ { 1 0 idiv } execnested 99 } stopped $error /errorname get", "1 0 true undefinedresult ", 1},
        {"{ { { { stop } execnested } execnested } execnested 99 } stopped", "true ", 3},
        {"{ { { stop } stopped } execnested } execnested", "true true true ", 2},
        {"{ [ (x) 1 ] { stop } keepnested } stopped", "true ", 1},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.program);
        PSContext theContext;
        defineNestedOps(theContext);
        gFramesLeft = 0;
        EXPECT_EQ(stackAfter(theContext, theCase.program), theCase.stack);
        EXPECT_EQ(gFramesLeft, theCase.frames);
        EXPECT_FALSE(theContext.interpreter().failed()) << theContext.interpreter().errorText();
        EXPECT_FALSE(theContext.interpreter().running());
        EXPECT_EQ(theContext.interpreter().execStack().depth(), 0);
        EXPECT_EQ(stackAfter(theContext, "1 2 add"), "3 ") << "the context goes on";
    }
    // An unhandled error inside the nested level ends the whole job with its report.
    PSContext theContext;
    defineNestedOps(theContext);
    gFramesLeft = 0;
    EXPECT_EQ(run(theContext, "{ nosuchname } execnested (after) ="), "/undefined in nosuchname\n");
    EXPECT_EQ(gFramesLeft, 1);
    EXPECT_TRUE(theContext.interpreter().failed());
}

TEST(NestedExecution, ExecuteReportsAPushThatFails) {
    PSContext theContext;
    Interpreter& theInterp = theContext.interpreter();
    while (theInterp.pushExec(PSObject())) {
    }
    const int32_t theDepth = theInterp.execStack().depth();
    EXPECT_FALSE(theInterp.execute(PSObject::makeInt(1)));
    EXPECT_EQ(theInterp.execStack().depth(), theDepth);
    theInterp.execStack().clear();
    EXPECT_TRUE(theInterp.execute(PSObject::makeInt(1)));
}

TEST(NestedExecution, AStopRequestEndsTheWholeJob) {
    PSContext theContext;
    defineNestedOps(theContext);
    // The request comes while the nested level runs; neither level goes on.
    EXPECT_EQ(run(theContext, "1 { 2 1 1 100000 { pop } for (inner) = } stopnested (outer) ="), "");
    EXPECT_FALSE(theContext.interpreter().failed()) << "a stop is no error";
    EXPECT_EQ(theContext.interpreter().execStack().depth(), 0);
    EXPECT_EQ(stackText(theContext), "1 2 ");
    EXPECT_EQ(run(theContext, "(next) ="), "next\n");
}

TEST(NestedExecution, TheDeadlineEndsTheWholeJob) {
    PSJobLimits theLimits;
    theLimits.timeLimit = std::chrono::milliseconds(200);
    PSContext theContext(theLimits);
    defineNestedOps(theContext);
    // The nested level catches the first report and runs on; the job ends at the next poll.
    EXPECT_EQ(run(theContext, "{ { { } loop } stopped pop { } loop } execnested (outer) = { } loop"), "");
    EXPECT_TRUE(theContext.interpreter().failed());
    EXPECT_NE(theContext.interpreter().errorText().find("timeout"), std::string::npos)
        << theContext.interpreter().errorText();
    EXPECT_EQ(theContext.interpreter().execStack().depth(), 0);
}

TEST(NestedExecution, APageShownAtANestedLevelPausesTheJobAtTheOutermost) {
    PSContext theContext;
    defineNestedOps(theContext);
    DeviceOutput theDevice("null", &theContext, ClrDef());
    theContext.setDevice(&theDevice);
    Interpreter& theInterp = theContext.interpreter();
    theInterp.beginJob();
    {
        // Scheduled from a temporary copy: the text is the interpreter's own from here.
        const std::string theJob = "{ showpage (rest of the procedure) = } execnested pop (page 2) = showpage (end) =";
        ASSERT_TRUE(theInterp.runString(theJob.data(), static_cast<int64_t>(theJob.size()), RunMode::Deferred));
    }
    EXPECT_EQ(theInterp.execLoop(0), 1);
    EXPECT_EQ(theContext.takeOutput(), "rest of the procedure\n");
    EXPECT_EQ(theDevice.pagesShown, 1);
    EXPECT_EQ(theInterp.execLoop(0), 1);
    EXPECT_EQ(theContext.takeOutput(), "page 2\n");
    EXPECT_EQ(theInterp.execLoop(0), 0);
    EXPECT_EQ(theContext.takeOutput(), "end\n");
    EXPECT_EQ(theDevice.pagesShown, 2);
    EXPECT_FALSE(theInterp.failed()) << theInterp.errorText();
}

TEST(NestedExecution, DeferredTextRunsAfterTheCallingOperator) {
    PSContext theContext;
    defineNestedOps(theContext);
    EXPECT_EQ(run(theContext, "{ (1 = (2) =) deferrun (3) = } exec (4) ="), "1\n2\n3\n4\n");
    // Scheduled inside a save: it belongs to the level, so a restore below it while it runs is refused,
    // and a restore after it ran takes it.
    EXPECT_EQ(stackAfter(theContext, "save (/s exch def { s restore } stopped) deferrun"), "--savetype 1-- true ");
    EXPECT_EQ(stackAfter(theContext, "s restore 5"), "5 ");
    EXPECT_EQ(stackAfter(theContext, "/s save def (1 2) deferrun s restore"), "1 2 ");
}

// A context used by two threads, one after the other, and two contexts used by one thread in turns:
// each keeps its own stacks, dictionaries, save levels and nested levels.
TEST(NestedExecution, ContextsAndThreadsInTurns) {
    constexpr int kRounds = 20;
    const char* const kJob =
        "/n n 1 add def save [ 0 1 999 { } for ] { 3000 array pop } execnested pop length exch restore "
        "{ n } execnested pop";
    {
        PSContext theShared;
        defineNestedOps(theShared);
        run(theShared, "/n 0 def");
        std::mutex theLock;
        std::vector<std::thread> theThreads;
        for (int t = 0; t < 2; ++t) {
            theThreads.emplace_back([&] {
                for (int i = 0; i < kRounds; ++i) {
                    const std::lock_guard<std::mutex> theTurn(theLock);
                    run(theShared, kJob);
                }
            });
        }
        for (std::thread& theThread : theThreads) theThread.join();
        EXPECT_FALSE(theShared.interpreter().failed()) << theShared.interpreter().errorText();
        EXPECT_EQ(theShared.operands().depth(), 2 * 2 * kRounds);
        EXPECT_EQ(run(theShared, "clear n ="), std::to_string(2 * kRounds) + "\n");
    }
    PSContext theFirst;
    PSContext theSecond;
    defineNestedOps(theFirst);
    defineNestedOps(theSecond);
    run(theFirst, "/n 0 def");
    run(theSecond, "/n 100 def");
    for (int i = 0; i < kRounds; ++i) {
        run(theFirst, kJob);
        run(theSecond, kJob);
    }
    EXPECT_EQ(run(theFirst, "clear n ="), std::to_string(kRounds) + "\n");
    EXPECT_EQ(run(theSecond, "clear n ="), std::to_string(100 + kRounds) + "\n");
    EXPECT_FALSE(theFirst.interpreter().failed() || theSecond.interpreter().failed());
}

}  // namespace
