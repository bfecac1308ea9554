// The execution loop's contracts that the differential cases cannot show: unhandled errors end the
// job with their report, runaway jobs end within their limits, and the context serves the next job.
#include "pssrc/core/Interpreter.h"

#include <gtest/gtest.h>

#include <chrono>

#include "pssrc/core/PSContext.h"

namespace {

// Runs one job and answers what it wrote.
std::string run(PSContext& ioContext, const char* inProgram) {
    Interpreter& theInterp = ioContext.interpreter();
    theInterp.beginJob();
    theInterp.runString(inProgram, -1);
    return ioContext.takeOutput();
}

int32_t topInt(PSContext& ioContext) {
    ObjStack& theOperands = ioContext.operands();
    EXPECT_GT(theOperands.depth(), 0);
    return theOperands.depth() > 0 && theOperands.top().isInt() ? theOperands.top().mValue.i : -999;
}

TEST(Interpreter, UnhandledErrorReportsAndEndsTheJob) {
    struct Case {
        const char* program;
        const char* report;
    };
    const Case kCases[] = {
        {"1 (a) add 5", "/typecheck in --add--"},
        {"nosuchname 5", "/undefined in nosuchname"},
        {"{ 1 0 idiv } exec 5", "/undefinedresult in --idiv--"},
        {"mark 1 ] ] 5", "/unmatchedmark in --]--"},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.program);
        PSContext theContext;
        const std::string theOutput = run(theContext, theCase.program);
        EXPECT_TRUE(theContext.interpreter().failed());
        EXPECT_EQ(theContext.interpreter().errorText(), theCase.report);
        EXPECT_EQ(theOutput, std::string(theCase.report) + "\n");
        const ObjStack& theOperands = theContext.operands();
        EXPECT_TRUE(theOperands.depth() == 0 || !theOperands.top().isInt() || theOperands.top().mValue.i != 5)
            << "the job went on after the error";
        EXPECT_EQ(theContext.interpreter().execStack().depth(), 0);
        // The next job runs normally.
        EXPECT_EQ(run(theContext, "clear 1 2 add ="), "3\n");
        EXPECT_FALSE(theContext.interpreter().failed());
    }
}

TEST(Interpreter, UserHandleErrorRunsWithTheBuiltInPutBack) {
    PSContext theContext;
    const std::string theOutput =
        run(theContext, "errordict /handleerror { (mine) = } put 1 (a) add 5");
    EXPECT_EQ(theOutput, "mine\n");
    EXPECT_TRUE(theContext.interpreter().failed());
    EXPECT_EQ(run(theContext, "clear errordict /handleerror get type ="), "arraytype\n");
}

TEST(Interpreter, StopOutsideStoppedEndsTheProgramQuietly) {
    PSContext theContext;
    EXPECT_EQ(run(theContext, "1 stop 2"), "");
    EXPECT_EQ(topInt(theContext), 1);
    EXPECT_FALSE(theContext.interpreter().failed());
    EXPECT_EQ(run(theContext, "clear 1 quit 2"), "");
    EXPECT_EQ(topInt(theContext), 1);
}

TEST(Interpreter, RunawayJobsEndWithinTheDeadline) {
    const char* const kPrograms[] = {
        "{ } loop",
        "{ 1 pop } loop",
        "{ { { } loop } stopped pop } loop",  // catching timeout does not keep it alive
        "/f { f } def f",                     // a tail call that never ends
        "/g { true { g } if } def g",         // the same through if
        "/h { 1 2 lt { } { } ifelse 0 0 0 0 4 2 roll pop pop pop pop h } def h",
        "0 { 1 add 1 1 3 { pop } for } loop",
    };
    for (const char* theProgram : kPrograms) {
        SCOPED_TRACE(theProgram);
        PSJobLimits theLimits;
        theLimits.timeLimit = std::chrono::milliseconds(200);
        PSContext theContext(theLimits);
        const auto theStart = std::chrono::steady_clock::now();
        run(theContext, theProgram);
        const auto theElapsed = std::chrono::steady_clock::now() - theStart;
        EXPECT_LT(theElapsed, std::chrono::seconds(3));
        EXPECT_TRUE(theContext.interpreter().failed());
        EXPECT_NE(theContext.interpreter().errorText().find("timeout"), std::string::npos)
            << theContext.interpreter().errorText();
        EXPECT_EQ(run(theContext, "clear 2 3 mul ="), "6\n");
    }
}

TEST(Interpreter, HostileProgramsEndInPostScriptErrors) {
    struct Case {
        const char* program;
        const char* error;
    };
    const Case kCases[] = {
        {"{ 1 } loop", "stackoverflow"},
        {"/f { f 1 } def f", "execstackoverflow"},
        {"[ { 65535 string } loop", "VMerror"},
        {"{ 100 dict begin } loop", "dictstackoverflow"},
        {"1000000000 array", "rangecheck"},
        {"2147483647 string", "rangecheck"},
        {"100000 dict", "rangecheck"},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.program);
        PSJobLimits theLimits;
        theLimits.memoryCap = int64_t{64} << 20;
        theLimits.maxOperandStack = 100'000;
        // Far above what any case needs, so a loaded machine cannot turn an overflow into a time-out.
        theLimits.timeLimit = std::chrono::milliseconds(30000);
        PSContext theContext(theLimits);
        run(theContext, theCase.program);
        EXPECT_TRUE(theContext.interpreter().failed());
        EXPECT_NE(theContext.interpreter().errorText().find(theCase.error), std::string::npos)
            << theContext.interpreter().errorText();
        // Once the stacks are cleared and the unreachable storage reclaimed, the context works again.
        run(theContext, "clear cleardictstack");
        theContext.reclaim();
        EXPECT_EQ(run(theContext, "1 2 add ="), "3\n");
    }
}

TEST(Interpreter, OutputCountsAgainstTheMemoryCap) {
    // Each program writes without end; the text collected for %stdout is what grows.
    const char* const kPrograms[] = {
        "{ (xxxxxxxx) print } loop",
        "{ /name == } loop",
        "1 setobjectformat /a 1000 array def { a 0 printobject } loop",
    };
    for (const char* theProgram : kPrograms) {
        SCOPED_TRACE(theProgram);
        PSJobLimits theLimits;
        theLimits.memoryCap = int64_t{4} << 20;
        theLimits.timeLimit = std::chrono::milliseconds(30000);
        PSContext theContext(theLimits);
        const int64_t theBefore = theContext.memory().used();
        const auto theStart = std::chrono::steady_clock::now();
        const std::string theOutput = run(theContext, theProgram);
        EXPECT_LT(std::chrono::steady_clock::now() - theStart, std::chrono::seconds(20)) << "ended by the cap, not the deadline";
        EXPECT_TRUE(theContext.interpreter().failed());
        EXPECT_EQ(theContext.interpreter().errorText().find("/VMerror in --"), 0u) << theContext.interpreter().errorText();
        EXPECT_GT(theOutput.size(), size_t{1} << 20) << "what fitted was kept";
        EXPECT_LE(theOutput.size(), size_t{4} << 20);
        // Taking the text gives its memory back: the next job writes again.
        EXPECT_LT(theContext.memory().used() - theBefore, int64_t{1} << 20);
        EXPECT_EQ(run(theContext, "clear 0 setobjectformat 1 2 add ="), "3\n");
    }
}

TEST(Interpreter, GlobalContainersRefuseLocalObjectsMadeAfterASave) {
    // Global VM is never restored: a global container holding what a restore frees would dangle.
    const std::string kSetUp = "true setglobal /g 4 array def /gd 4 dict def false setglobal save ";
    struct Case {
        const char* program;
        const char* report;  // null: allowed
    };
    const Case kCases[] = {
        {"g 0 [ 1 ] put", "/invalidaccess in --put--"},
        {"gd /k (s) put", "/invalidaccess in --put--"},
        {"gd begin /k [ 1 ] def", "/invalidaccess in --def--"},
        {"gd begin /k 1 def /k [ 1 ] store", "/invalidaccess in --store--"},
        {"[ 1 ] 2 3 4 g astore", "/invalidaccess in --astore--"},
        {"g 0 [ [ 1 ] ] putinterval", "/invalidaccess in --putinterval--"},
        {"<< /k [ 1 ] >> gd copy", "/invalidaccess in --copy--"},
        {"1 dict begin g dictstack", "/invalidaccess in --dictstack--"},
        {"userdict /UserObjects g put 0 [ 1 ] defineuserobject", "/invalidaccess in --defineuserobject--"},
        {"[ 1 ] true setglobal [ exch ]", "/invalidaccess in --]--"},
        {"[ 1 ] true setglobal << /k 3 -1 roll >>", "/invalidaccess in -->>--"},
        {"/m [ 1 ] def true setglobal { //m }", "/invalidaccess in "},
        // Simple values, global values and local containers take anything.
        {"g 0 3 put g 1 /n put gd /k true setglobal [ 1 ] false setglobal put /l 1 array def l 0 [ 1 ] put", nullptr},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.program);
        PSContext theContext;
        run(theContext, (kSetUp + theCase.program).c_str());
        EXPECT_EQ(theContext.interpreter().failed(), theCase.report != nullptr);
        if (theCase.report) {
            EXPECT_EQ(theContext.interpreter().errorText().rfind(theCase.report, 0), 0u) << theContext.interpreter().errorText();
        }
    }
    // Local storage made before any save is never freed by a restore, so a global container may keep it.
    PSContext theContext;
    EXPECT_EQ(run(theContext, "true setglobal /g 1 array def false setglobal g 0 [ 7 ] put g 0 get 0 get ="), "7\n");
    // The refused put leaves nothing behind that the restore would free.
    EXPECT_EQ(run(theContext, "clear true setglobal /g 1 array def false setglobal /s save def "
                              "{ g 0 [ 1 2 3 ] put } stopped { pop pop pop } if s restore "
                              "g { dup type /arraytype eq { 0 get } if } forall =="),
              "null\n");
}

TEST(Interpreter, GarbageIsReclaimedDuringTheJob) {
    // Each program makes about 40 MB of arrays that nothing keeps, under an 8 MB cap, while it keeps
    // and runs over live objects (in dictionaries, in a running forall, in procedures).
    struct Case {
        const char* program;
        const char* output;
    };
    const Case kCases[] = {
        {"/keep 50 dict def "
         "0 1 299 { /i exch def /g 8191 array def g 0 [ i (text) ] put "
         "i 10 mod 0 eq { keep i [ i 1 add (s) ] put } if } for "
         "0 keep { exch pop 0 get add } forall = g 0 get 0 get =",
         "4380\n299\n"},
        {"0 [ 0 1 299 { } for ] { add 8191 array pop } forall =", "44850\n"},
        {"/p { 8191 array pop 1 add } def 0 300 { p } repeat =", "300\n"},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.program);
        PSJobLimits theLimits;
        theLimits.memoryCap = int64_t{8} << 20;
        PSContext theContext(theLimits);
        EXPECT_EQ(run(theContext, theCase.program), theCase.output) << theContext.interpreter().errorText();
        EXPECT_FALSE(theContext.interpreter().failed());
    }
}

TEST(Interpreter, NameCacheFollowsDefinitions) {
    PSContext theContext;
    const char* kProgram =
        "/x 1 def x "                         // cached from def
        "5 dict begin x /x 2 def x end x "    // shadowed, then the outer one again
        "userdict /x 3 put x "                // put forgets the cache
        "save /x 4 def x exch restore x "     // restore forgets it too
        "currentdict /x undef { x } stopped";
    run(theContext, kProgram);
    ObjStack& theOperands = theContext.operands();
    const int32_t kExpected[] = {1, 1, 2, 1, 3, 4, 3};
    ASSERT_EQ(theOperands.depth(), 7 + 1) << "the values, then true for the undefined name";
    for (int i = 0; i < 7; ++i) EXPECT_EQ(theOperands.at(i).mValue.i, kExpected[i]) << i;
}

TEST(Interpreter, DupKeepsItsObjectWhileTheOperandStackGrows) {
    // dup pushes the stack's own top: every growth of the stack moves it, past the first capacity too.
    PSContext theContext;
    std::string theProgram = "(abc) ";
    for (int i = 0; i < 3000; ++i) theProgram += "dup ";
    theProgram += "count = length =";
    EXPECT_EQ(run(theContext, theProgram.c_str()), "3001\n3\n") << theContext.interpreter().errorText();
}

}  // namespace
