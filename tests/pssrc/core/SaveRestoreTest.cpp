// save and restore beyond what the differential table shows: the hooks that carry state kept outside
// VM, streams held on the stacks, and the error protocol when the operand stack is full.
#include "pssrc/core/Interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"

namespace {

std::string run(PSContext& ioContext, const char* inProgram) {
    Interpreter& theInterp = ioContext.interpreter();
    theInterp.beginJob();
    theInterp.runString(inProgram, -1);
    return ioContext.takeOutput();
}

struct RecordingHook : SaveHook {
    std::string name;
    std::vector<std::string>* events;
    RecordingHook(std::string inName, std::vector<std::string>& ioEvents) : name(std::move(inName)), events(&ioEvents) {}
    void saved(int inLevel) override { events->push_back(name + " saved " + std::to_string(inLevel)); }
    void restoring(int inLevel) override { events->push_back(name + " restoring " + std::to_string(inLevel)); }
};

TEST(SaveRestore, HooksHearOfEachSaveAndRestoreWhileRegistered) {
    PSContext theContext;
    std::vector<std::string> theEvents;
    RecordingHook theGlyphs("glyphs", theEvents);
    RecordingHook theStates("states", theEvents);
    {
        const SaveHookGuard theFirst(theContext.interpreter(), theGlyphs);
        const SaveHookGuard theSecond(theContext.interpreter(), theStates);
        // Refused restores (a newer array on the stack, a stale save object) reach no hook.
        EXPECT_EQ(run(theContext, "/a save def /b save def [ 1 ] { b restore } stopped = pop pop "
                                  "b restore { b restore } stopped = a restore"),
                  "true\ntrue\n");
        const std::vector<std::string> kExpected = {"glyphs saved 1", "states saved 1", "glyphs saved 2", "states saved 2",
                                                    "states restoring 1", "glyphs restoring 1", "states restoring 0",
                                                    "glyphs restoring 0"};
        EXPECT_EQ(theEvents, kExpected);
    }
    theEvents.clear();
    run(theContext, "save restore");
    EXPECT_TRUE(theEvents.empty()) << "a hook whose guard ended hears nothing";
    EXPECT_FALSE(theContext.interpreter().failed()) << theContext.interpreter().errorText();
}

// With the verbose option a refused restore prints what holds it back, with its stack and levels;
// without it, nothing.
TEST(SaveRestore, ARefusedRestoreIsReportedWhenVerbose) {
    for (const bool theVerbose : {true, false}) {
        PSContext theContext;
        theContext.platform().setVerbose(theVerbose);
        const std::string theOutput = run(theContext, "/a save def [ 1 (x) ] { a restore } stopped = pop");
        EXPECT_EQ(theOutput, theVerbose ? "[1 (x)]\nOperand stack invalid restore (1 > 0)\ntrue\n" : "true\n");
    }
}

TEST(SaveRestore, StreamsOnAnyStackKeepTheirLevel) {
    PSContext theContext;
    Interpreter& theInterp = theContext.interpreter();
    static const uint8_t kText[] = "1 2";
    PSObject theOuter;
    ASSERT_EQ(theInterp.save(theOuter), PSError::noerror);
    auto* const theOld = new StringDataSource(theContext, kText, 3, StreamMode::Read, ExtLink::Yes);
    PSObject theSave;
    ASSERT_EQ(theInterp.save(theSave), PSError::noerror);
    auto* const theNew = new StringDataSource(theContext, kText, 3, StreamMode::Read, ExtLink::Yes);
    const auto fileOf = [](CPSStream* inStream) {
        PSObject theFile = PSObject::makeOfType(OT_FILE);
        theFile.mValue.stream = inStream;
        return theFile;
    };
    // A stream made after the save, on the operand, dictionary or execution stack, refuses the restore.
    for (ObjStack* theStack : {&theContext.operands(), &theContext.dictionaries(), &theInterp.execStack()}) {
        SCOPED_TRACE(theStack->name());
        ASSERT_TRUE(theStack->push(fileOf(theNew)));
        EXPECT_EQ(theInterp.restore(theSave), PSError::invalidrestore);
        theStack->pop();
    }
    // One made before it does not; the restore deletes the newer one (ASan sees a use or a leak).
    ASSERT_TRUE(theContext.operands().push(fileOf(theOld)));
    EXPECT_EQ(theInterp.restore(theSave), PSError::noerror);
    EXPECT_EQ(theContext.operands().top().mValue.stream, theOld);
    EXPECT_EQ(theInterp.restore(theOuter), PSError::invalidrestore);
    theContext.operands().clear();
    EXPECT_EQ(theInterp.restore(theOuter), PSError::noerror);
}

TEST(SaveRestore, AnErrorWithAFullOperandStackKeepsTheStackInAnArray) {
    PSJobLimits theLimits;
    theLimits.maxOperandStack = 1000;
    PSContext theContext(theLimits);
    EXPECT_EQ(run(theContext, "{ 0 { 1 } loop } stopped count = = dup type = dup length = "
                              "dup 0 get = dup 999 get = pop $error /errorname get = $error /command get ="),
              "2\ntrue\narraytype\n1000\n0\n1\nstackoverflow\n1\n");
    EXPECT_FALSE(theContext.interpreter().failed()) << theContext.interpreter().errorText();
}

}  // namespace
