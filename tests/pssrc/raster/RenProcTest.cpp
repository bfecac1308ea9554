// The render procedure's chain: what is passed on, what stops with a STUBBED report, the two-target
// form and the scratch block.
#include "pssrc/raster/RenProc.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/ScanAl.h"
#include "pssrc/raster/SpanBatch.h"

namespace {

// Records every call that reaches it, with its name and the identity of its argument, and answers
// 7 (or a row of its own) where an answer is asked for.
class Recorder : public RenProc {
public:
    // The log is held by reference, so it must be declared before the recorder and outlive it. The
    // name goes in front of each entry, which lets two recorders share one log and still be told
    // apart.
    explicit Recorder(std::vector<std::string>& ioLog, std::string inName = "") : mLog(ioLog), mName(std::move(inName)) {}

    void setblend(const ClrBlend* inBlend) override { note("setblend", inBlend); }
    void setcolor(const ClrComp* inColour) override { note("setcolor", inColour); }
    void setorigin(int inY) override { note("setorigin", inY); }
    // Both rows are packed into one number so that a single argument covers the call: setrange(3,
    // 9) is noted as 3 * 100 + 9 = 309. The packing is unambiguous only while the second value
    // stays between 0 and 99.
    void setrange(int inY0, int inY1) override { note("setrange", inY0 * 100 + inY1); }
    void reserved2() override { note("reserved2", 0); }
    void getInfo(BufferInfo* outInfo) override { note("getInfo", outInfo); }
    void resetDirty(const ClrComp* inColour) override { note("resetDirty", inColour); }
    // Packed like setrange, with two decimal digits for each column: (4, 5, 6) becomes 40000 + 500
    // + 6 = 40506. Swapped or dropped arguments therefore change the number.
    void addDirtySpan(int inY, int inX0, int inX1) override { note("addDirtySpan", inY * 10000 + inX0 * 100 + inX1); }
    void renderspans(const SpanBatch* inBatch) override { note("renderspans", inBatch); }
    void renderbwal(const ScanAlBW* inRow) override { note("renderbwal", inRow); }
    // The comma operator notes the call first and then yields 7, a value that a link without a
    // next stage does not give (it answers 0).
    int getclr16(ScanAlClr16* ioRow) override { return note("getclr16", ioRow), 7; }
    // This overload is noted under a name of its own, so that a call landing on the row form
    // instead shows in the log. It hands out the recorder's own row, so the pointer is valid only
    // as long as the recorder lives.
    ScanAlClr16* getclr16(int inY) override { return note("getclr16(y)", inY), &mRow16; }
    int reserved3(int inValue) override { return note("reserved3", inValue), 7; }
    // The overloads of renderalpha and rendercolor differ only in the row type; the suffix in the
    // noted name proves that a call was passed on to the same overload and not to a neighbour.
    void renderalpha(const ScanAlD* inRow) override { note("renderalphaD", inRow); }
    void renderalpha(const ScanAl8* inRow) override { note("renderalpha8", inRow); }
    void renderalpha(const ScanAl16* inRow) override { note("renderalpha16", inRow); }
    void rendercolor(const ScanAlClrD* inRow) override { note("rendercolorD", inRow); }
    void rendercolor(const ScanAlClr8* inRow) override { note("rendercolor8", inRow); }
    void rendercolor(const ScanAlClr16* inRow) override { note("rendercolor16", inRow); }
    int getalphaD(ScanAlD* ioRow) override { return note("getalphaD", ioRow), 7; }
    int getclrD(ScanAlClrD* ioRow) override { return note("getclrD", ioRow), 7; }

    ScanAlClr16 mRow16;

private:
    // Pointers are noted by address, so the tests check that the very same object arrives and
    // never look at its contents.
    void note(const char* inCall, const void* inArg) { note(inCall, reinterpret_cast<uintptr_t>(inArg)); }
    // Every entry ends up here in the form name, call, '#', decimal number, for example
    // "1:setrange#102". The function tag() must build the same text, so the two have to be changed
    // together.
    void note(const char* inCall, uintptr_t inArg) { mLog.push_back(mName + inCall + "#" + std::to_string(inArg)); }
    // The literal 0 in reserved2 picks this overload, since int is an exact match and a null
    // pointer is not. A negative value would wrap to a huge unsigned number here but keep its
    // minus sign in tag(), so the cases use values from 0 up.
    void note(const char* inCall, int inArg) { note(inCall, static_cast<uintptr_t>(inArg)); }

    std::vector<std::string>& mLog;
    std::string mName;
};

// Builds the entry expected from an unnamed Recorder. For a named one the caller puts the prefix
// into inCall, as in "1:getclrD".
std::string tag(const char* inCall, const void* inArg) {
    return std::string(inCall) + "#" + std::to_string(reinterpret_cast<uintptr_t>(inArg));
}
std::string tag(const char* inCall, int inArg) { return std::string(inCall) + "#" + std::to_string(inArg); }

// One object of each argument type, kept alive for the whole case so that the address passed in
// the call can be compared with the address in the log afterwards.
struct Arguments {
    ClrBlend blend;
    ClrComp colour;
    BufferInfo info;
    SpanBatch batch;
    ScanAlBW bw;
    ScanAl8 al8;
    ScanAl16 al16;
    ScanAlD alD;
    ScanAlClr8 clr8;
    ScanAlClr16 clr16;
    ScanAlClrD clrD;
};

struct ForwardCase {
    const char* what;
    // Everything is brought to long so that one table can hold all the signatures: void operations
    // return 0, and a returned pointer is turned into 1 or 0 by comparing it with nullptr.
    std::function<long(RenProc&, Arguments&)> call;
    std::function<std::string(Arguments&)> seen;  // what the next stage records
    // 7 is the Recorder's fixed answer, 1 stands for a pointer that is not null, and 0 belongs to
    // the operations that return nothing.
    long answer;                                  // with a next stage (without: 0)
};

TEST(RenProc, ForwardedOperationsReachTheNextStageOrAnswerZero) {
    const ForwardCase kCases[] = {
        {"setblend", [](RenProc& r, Arguments& a) { r.setblend(&a.blend); return 0L; }, [](Arguments& a) { return tag("setblend", &a.blend); }, 0},
        {"setcolor", [](RenProc& r, Arguments& a) { r.setcolor(&a.colour); return 0L; }, [](Arguments& a) { return tag("setcolor", &a.colour); }, 0},
        {"setorigin", [](RenProc& r, Arguments&) { r.setorigin(12); return 0L; }, [](Arguments&) { return tag("setorigin", 12); }, 0},
        {"setrange", [](RenProc& r, Arguments&) { r.setrange(3, 9); return 0L; }, [](Arguments&) { return tag("setrange", 309); }, 0},
        {"reserved2", [](RenProc& r, Arguments&) { r.reserved2(); return 0L; }, [](Arguments&) { return tag("reserved2", 0); }, 0},
        {"getInfo", [](RenProc& r, Arguments& a) { r.getInfo(&a.info); return 0L; }, [](Arguments& a) { return tag("getInfo", &a.info); }, 0},
        {"resetDirty", [](RenProc& r, Arguments& a) { r.resetDirty(&a.colour); return 0L; }, [](Arguments& a) { return tag("resetDirty", &a.colour); }, 0},
        {"addDirtySpan", [](RenProc& r, Arguments&) { r.addDirtySpan(4, 5, 6); return 0L; }, [](Arguments&) { return tag("addDirtySpan", 40506); }, 0},
        {"renderspans", [](RenProc& r, Arguments& a) { r.renderspans(&a.batch); return 0L; }, [](Arguments& a) { return tag("renderspans", &a.batch); }, 0},
        {"renderbwal", [](RenProc& r, Arguments& a) { r.renderbwal(&a.bw); return 0L; }, [](Arguments& a) { return tag("renderbwal", &a.bw); }, 0},
        {"getclr16 (row)", [](RenProc& r, Arguments& a) { return long(r.getclr16(&a.clr16)); }, [](Arguments& a) { return tag("getclr16", &a.clr16); }, 7},
        {"getclr16 (y)", [](RenProc& r, Arguments&) { return long(r.getclr16(5) != nullptr); }, [](Arguments&) { return tag("getclr16(y)", 5); }, 1},
        {"reserved3", [](RenProc& r, Arguments&) { return long(r.reserved3(8)); }, [](Arguments&) { return tag("reserved3", 8); }, 7},
        {"renderalpha (double)", [](RenProc& r, Arguments& a) { r.renderalpha(&a.alD); return 0L; }, [](Arguments& a) { return tag("renderalphaD", &a.alD); }, 0},
        {"renderalpha (8-bit)", [](RenProc& r, Arguments& a) { r.renderalpha(&a.al8); return 0L; }, [](Arguments& a) { return tag("renderalpha8", &a.al8); }, 0},
        {"rendercolor (double)", [](RenProc& r, Arguments& a) { r.rendercolor(&a.clrD); return 0L; }, [](Arguments& a) { return tag("rendercolorD", &a.clrD); }, 0},
        {"rendercolor (8-bit)", [](RenProc& r, Arguments& a) { r.rendercolor(&a.clr8); return 0L; }, [](Arguments& a) { return tag("rendercolor8", &a.clr8); }, 0},
        {"getalphaD", [](RenProc& r, Arguments& a) { return long(r.getalphaD(&a.alD)); }, [](Arguments& a) { return tag("getalphaD", &a.alD); }, 7},
        {"getclrD", [](RenProc& r, Arguments& a) { return long(r.getclrD(&a.clrD)); }, [](Arguments& a) { return tag("getclrD", &a.clrD); }, 7},
    };
    for (const ForwardCase& theCase : kCases) {
        // Arguments, log and chain are made afresh for each case, so nothing noted by one
        // operation can satisfy the check of the next.
        Arguments theArgs;
        std::vector<std::string> theLog;
        Recorder theEnd(theLog);
        RenProc theLink(&theEnd);
        EXPECT_EQ(theCase.call(theLink, theArgs), theCase.answer) << theCase.what;
        // The whole log is compared with a single entry, so a call that is lost, passed on twice
        // or sent to another overload fails just as a wrong argument does.
        EXPECT_EQ(theLog, std::vector<std::string>{theCase.seen(theArgs)}) << theCase.what;
        // A link built without a next stage has nobody to ask: the getters must answer 0 or a null
        // pointer by themselves, and the other operations must simply return.
        RenProc theLast;
        EXPECT_EQ(theCase.call(theLast, theArgs), 0) << theCase.what << " without a next stage";
    }
}

TEST(RenProc, UnimplementedOperationsStopWithAStubbedReport) {
    PSContext theContext;
    // Declared after the context, so the scope ends before the context whose environment it was
    // given is destroyed.
    const JobEnvironment::Scope theJob(theContext.environment());
    Arguments theArgs;
    struct Case {
        const char* report;
        std::function<long(RenProc&)> call;
    };
    const Case kCases[] = {
        {"RenProc::getbw(int y)", [](RenProc& r) { return long(r.getbw(2) != nullptr); }},
        {"RenProc::getclr8(ScanAlClr8)", [&](RenProc& r) { return long(r.getclr8(&theArgs.clr8)); }},
        {"RenProc::getclr8(y)", [](RenProc& r) { return long(r.getclr8(2) != nullptr); }},
        {"RenProc::renderalpha(ScanAl16)", [&](RenProc& r) { r.renderalpha(&theArgs.al16); return 0L; }},
        {"RenProc::rendercolor(ScanAl16)", [&](RenProc& r) { r.rendercolor(&theArgs.clr16); return 0L; }},
    };
    for (const Case& theCase : kCases) {
        std::vector<std::string> theLog;
        // A next stage is attached although none of these calls may reach it; without it the check
        // for an empty log would prove nothing.
        Recorder theEnd(theLog);
        RenProc theLink(&theEnd);
        EXPECT_EQ(theCase.call(theLink), 0) << theCase.report;
        EXPECT_TRUE(theLog.empty()) << theCase.report << " went on down the chain";
        // Taken once in every turn, so that the newline count below sees the report of this case
        // alone.
        const std::string theOutput = theContext.takeOutput();
        const std::string thePrefix = std::string("STUBBED ") + theCase.report + " renproc:";
        // Only the beginning of the report is fixed, and what follows "renproc:" is free. A report
        // shorter than the prefix fails the comparison without reading past its end.
        EXPECT_EQ(theOutput.substr(0, thePrefix.size()), thePrefix);
        EXPECT_EQ(std::count(theOutput.begin(), theOutput.end(), '\n'), 1) << theOutput;
    }
}

TEST(RenProc, TheTeePaintsItsFirstTargetFirstAndPassesTheRestToItAlone) {
    Arguments theArgs;
    std::vector<std::string> theLog;
    // Both targets write to the same log, which is what makes the order between them visible.
    Recorder theFirst(theLog, "1:"), theSecond(theLog, "2:");
    RenProcTee theTee(&theFirst, &theSecond);
    const std::vector<std::pair<const char*, std::function<void()>>> kPainting = {
        {"setcolor", [&] { theTee.setcolor(&theArgs.colour); }},
        {"renderspans", [&] { theTee.renderspans(&theArgs.batch); }},
        {"renderbwal", [&] { theTee.renderbwal(&theArgs.bw); }},
        {"renderalphaD", [&] { theTee.renderalpha(&theArgs.alD); }},
        {"renderalpha8", [&] { theTee.renderalpha(&theArgs.al8); }},
        {"renderalpha16", [&] { theTee.renderalpha(&theArgs.al16); }},
        {"rendercolorD", [&] { theTee.rendercolor(&theArgs.clrD); }},
        {"rendercolor8", [&] { theTee.rendercolor(&theArgs.clr8); }},
        {"rendercolor16", [&] { theTee.rendercolor(&theArgs.clr16); }},
    };
    for (const auto& [theName, theCall] : kPainting) {
        theLog.clear();
        theCall();
        // This must be an ASSERT: the lines below index the first two entries and would read
        // outside the vector if a target had been left out.
        ASSERT_EQ(theLog.size(), 2u) << theName;
        EXPECT_EQ(theLog[0].substr(0, theLog[0].find('#')), std::string("1:") + theName);
        EXPECT_EQ(theLog[1].substr(0, theLog[1].find('#')), std::string("2:") + theName);
        // Dropping two characters removes "1:" or "2:", so the recorder names must stay exactly
        // two characters long for this comparison.
        EXPECT_EQ(theLog[0].substr(2), theLog[1].substr(2)) << "the same argument to both";
    }
    theLog.clear();
    // Operations that do not paint go to the first target only: the log holds 1 * 100 + 2 = 102
    // from "1:" and no entry from "2:", and the 7 is the first target's answer.
    theTee.setrange(1, 2);
    EXPECT_EQ(theTee.getclrD(&theArgs.clrD), 7);
    EXPECT_EQ(theLog, (std::vector<std::string>{"1:setrange#102", tag("1:getclrD", &theArgs.clrD)}));

    // One target alone, either one.
    theLog.clear();
    // Either target may be null, and the tee then paints on the other alone. The targets are
    // exchanged between two calls, so the log shows the second target first.
    theTee.setTargets(nullptr, &theSecond);
    theTee.renderspans(&theArgs.batch);
    theTee.setTargets(&theFirst, nullptr);
    theTee.renderspans(&theArgs.batch);
    EXPECT_EQ(theLog, (std::vector<std::string>{tag("2:renderspans", &theArgs.batch), tag("1:renderspans", &theArgs.batch)}));
}

TEST(RenProc, TheScratchBlockGrowsAndIsKept) {
    RenProc theProc;
    uint8_t* theSmall = theProc.scratch(16);
    ASSERT_NE(theSmall, nullptr);
    // Marks the last byte of the small block, which shows whether growing carries over all 16
    // bytes up to the end.
    theSmall[15] = 0x5A;
    // Growing may move the block, so theSmall is not used after this call; the marker is read
    // through the new pointer.
    uint8_t* theLarge = theProc.scratch(4096);
    EXPECT_EQ(theLarge[15], 0x5A) << "growth keeps what was there";
    theLarge[4095] = 1;
    // Equal pointers show that asking for less, or for the same size again, neither shrinks nor
    // replaces the block.
    EXPECT_EQ(theProc.scratch(8), theLarge) << "a smaller request keeps the larger block";
    EXPECT_EQ(theProc.scratch(4096), theLarge);
}

}  // namespace
