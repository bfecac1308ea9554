// The path operators against a recording device (what operands cannot show: which paint and clip calls
// they make, with their flags (the painting flags: 1 close, 2 stroke, 4 fill, 8 even-odd fill, 16 and
// 32 clip after), colours and path boxes, the PDF painting operators and their pending
// clip), and the bad input they must end in a PostScript error: hostile user paths, rectangle strings,
// pathforall procedures that change the path, exit, restore or run while VM is reclaimed.
#include <gtest/gtest.h>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/Operator.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/gstate/GStateStack.h"
#include "tests/pssrc/support/RecordingDevice.h"

namespace {

// A context painting on a recording device, with the identity CTM and the PDF operators in the
// dictionary PDF.
class PathContext {
public:
    PSContext context;
    Ref<RecordingDevice> device;

    PathContext() : device(new RecordingDevice(&context)) {
        context.setDevice(device.get());
        PSObject thePdf;
        EXPECT_EQ(PSObject::newDict(context, 100, thePdf), PSError::noerror);
        context.interpreter().defineOperators(thePdf, kOpPDFDict);
        PSObject theName;
        theName.makeName(context, "PDF", TextStorage::Static);
        context.interpreter().def(theName, thePdf);
        run("[1 0 0 1 0 0] setmatrix");
        device->calls.clear();
    }
    ~PathContext() { context.setDevice(nullptr); }

    // Runs a job; its error report, empty when it ran through.
    std::string run(const std::string& inProgram) {
        Interpreter& theInterp = context.interpreter();
        theInterp.beginJob();
        theInterp.runString(inProgram.c_str(), -1);
        context.takeOutput();
        return theInterp.failed() ? theInterp.errorText() : std::string();
    }
    int32_t topInt() {
        ObjStack& theOperands = context.operands();
        return theOperands.depth() > 0 && theOperands.top().isInt() ? theOperands.top().mValue.i : -999;
    }
};

TEST(PathOps, PaintCallsCarryFlagsColoursAndBoxes) {
    const struct {
        const char* program;
        const char* calls;
    } kCases[] = {
        {"0 0 moveto 10 0 lineto 10 10 lineto closepath 0.5 setgray fill", "fill 4 [0.5] 0 0 10 10\n"},
        {"0 0 moveto 10 0 lineto 10 10 lineto eofill", "fill 8 [0] 0 0 10 10\n"},
        {"0 0 moveto 10 0 lineto stroke", "stroke 2 [0] 0 0 10 0\n"},
        {"newpath fill newpath stroke", ""},
        {"[0 0 10 10 20 20 5 5] rectfill", "fill 4 [0] 0 0 25 25\n"},
        {"<95200008 0000 0000 000a 000a 0014 0014 0005 0005> rectfill", "fill 4 [0] 0 0 25 25\n"},
        {"2 3 4 5 rectfill", "fill 4 [0] 2 3 6 8\n"},
        {"0 0 10 10 rectclip", "clip 0 [] 0 0 10 10\n"},
        {"[0 0 10 10 20 20 5 5] rectstroke", "stroke 2 [0] 0 0 10 10\nstroke 2 [0] 20 20 25 25\n"},
        {"{ 0 0 10 10 setbbox 0 0 moveto 10 0 lineto 10 10 lineto closepath } ufill", "fill 4 [0] 0 0 10 10\n"},
        {"{ 0 0 10 10 setbbox 0 0 moveto 10 0 lineto 10 10 lineto closepath } ueofill", "fill 8 [0] 0 0 10 10\n"},
        {"{ 0 0 10 10 setbbox 0 0 moveto 10 0 lineto } [2 0 0 2 0 0] ustroke", "stroke 2 [0] 0 0 10 0\n"},
        {"0 0 moveto 10 0 lineto 10 10 lineto closepath clip eoclip", "clip 0 [] 0 0 10 10\nclip 1 [] 0 0 10 10\n"},
        // PDF painting, the pending clip of W and W* taken by the next painting operator only.
        {"PDF begin 0 0 m 10 0 l 10 10 l h W n end", "clip 0 [] 0 0 10 10\n"},
        {"PDF begin 0 0 m 10 0 l 10 10 l h W* f* 0 0 m 5 5 l S end",
         "fill 41 [0] 0 0 10 10\nclip 1 [] 0 0 10 10\nstroke 2 [0] 0 0 5 5\n"},
        {"PDF begin 0 0 m 10 0 l 10 10 l W f end", "fill 21 [0] 0 0 10 10\nclip 0 [] 0 0 10 10\n"},
        {"PDF begin 1 2 10 5 re F end", "fill 5 [0] 1 2 11 7\n"},
        {"PDF begin 0 0 m 10 0 l 10 10 l b* end", "fill 11 [0] 0 0 10 10\nstroke 11 [0] 0 0 10 10\n"},
        {"PDF begin 0 0 m 10 0 l 10 5 10 10 v 0 10 0 0 y s end", "stroke 3 [0] 0 0 10 10\n"},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.program);
        PathContext c;
        EXPECT_EQ(c.run(theCase.program), "");
        EXPECT_EQ(c.device->describe(), theCase.calls);
    }
}

TEST(PathOps, RectfillOfEightNumbersFillsTwoRectanglesAtOnce) {
    PathContext c;
    EXPECT_EQ(c.run("5 5 moveto [0 0 10 10 20 20 5 5] rectfill"), "");
    ASSERT_EQ(c.device->calls.size(), 1u);
    int theClosed = 0;
    for (ListElem* e = c.device->calls[0].path->elems.head; e; e = e->next) theClosed += static_cast<SubPath*>(e)->isClosed();
    EXPECT_EQ(theClosed, 2);
    EXPECT_TRUE(currentGState(c.context).path->hasCurrentPoint()) << "rectfill leaves the current path";
}

TEST(PathOps, BFillsWithTheFillColourThenStrokesWithTheStrokeColour) {
    PathContext c;
    DevGState& theDev = currentGState(c.context).uniqueDev();
    const double theFill = 0.25, theStroke = 0.75;
    theDev.setColor(&theFill, DevGState::kFill);
    theDev.setColor(&theStroke, DevGState::kStroke);
    EXPECT_EQ(c.run("PDF begin 0 0 m 10 0 l 10 10 l h B end"), "");
    EXPECT_EQ(c.device->describe(), "fill 6 [0.25] 0 0 10 10\nstroke 6 [0.75] 0 0 10 10\n");
    EXPECT_FALSE(currentGState(c.context).path->hasCurrentPoint());
}

TEST(PathOps, BadInputEndsInAnError) {
    const struct {
        const char* program;
        const char* report;  // the start of the error report; empty: no error
    } kCases[] = {
        {"{ 0 0 10 10 setbbox 1 1 moveto (x) lineto } uappend", "/typecheck in --uappend--"},
        {"{ 0 0 10 10 setbbox 1 moveto } uappend", "/stackunderflow in --uappend--"},
        {"5 uappend", "/typecheck in --uappend--"},
        {"[ (abc) <01> ] cvx uappend", "/typecheck in --uappend--"},
        {"[ 5 <01> ] cvx uappend", "/typecheck in --uappend--"},
        // Short operands and huge repeat counts run what the numbers allow.
        {"[ [1 2] <01 03 03 05> ] cvx uappend", ""},
        {"[ [1 1 2 2] <01 ff 03 ff 03 ff 05> ] cvx uappend", ""},
        {"newpath 0 0 moveto 700 { 1 1 rlineto } repeat false upath", "/limitcheck in --upath--"},
        {"(x) upath", "/typecheck in --upath--"},
        {"<95200008 00000000> rectfill", "/rangecheck in --rectfill--"},
        {"<9520000400010002000300040005> rectfill", "/rangecheck in --rectfill--"},
        {"<95300001 3f800000> rectstroke", "/rangecheck in --rectstroke--"},
        {"<96200004 00010002 00030004> rectclip", "/typecheck in --rectclip--"},
        {"<95> rectfill", "/typecheck in --rectfill--"},
        {"[1 2 3] rectfill", "/rangecheck in --rectfill--"},
        {"5 ustroke", "/typecheck in --ustroke--"},
        {"1 2 3 inufill", "/typecheck in --inufill--"},
        {"{ 0 0 1 1 setbbox } inueofill", "/stackunderflow in --inueofill--"},
        {"newpath 1 2 3 4 5 6 curveto", "/nocurrentpoint in --curveto--"},
        {"{} {} {} pathforall", "/stackunderflow in --pathforall--"},
        {"<< >> execform", "/undefined in --execform--"},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.program);
        PathContext c;
        const std::string theReport = c.run(theCase.program);
        EXPECT_EQ(theReport.substr(0, std::string(theCase.report).size()), theCase.report) << theReport;
        if (!*theCase.report) {
            EXPECT_EQ(theReport, "");
        }
    }
}

TEST(PathOps, OperatorsReportTheNumberArraysTheyRefuse) {
    const struct {
        const char* program;
        const char* message;  // what the context passed on before the error's own report
    } kCases[] = {
        {"[1 2 3 (x)] rectfill", "rectfill: typecheck in number array"},
        {"[1 2 3 (x)] rectstroke", ""},
        {"[1 2 3 (x)] rectclip", ""},
        {"<96200004 00010002 00030004> rectfill", "rectfill: expecting homogeneous number array"},
        {"<96200004 00010002 00030004> rectstroke", "rectstroke: expecting homogeneous number array"},
        {"<96200004 00010002 00030004> rectclip", ""},
        {"() rectfill", "rectfill: expecting homogeneous number array"},
        // An encoded user path's numbers in a string that is no homogeneous number array.
        {"[(abc) <00>] ufill", "interpretEnc: expecting Homogeneous number array"},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.program);
        PathContext c;
        std::vector<std::string> theMessages;
        c.context.setNotify([&](const std::string& inText) { theMessages.push_back(inText); });
        EXPECT_EQ(c.run(theCase.program).substr(0, 10), "/typecheck");
        const std::string theFirst = theMessages.empty() ? "" : theMessages.front();
        EXPECT_EQ(theFirst.rfind("/typecheck", 0) == 0 ? "" : theFirst, theCase.message);
    }
}

TEST(PathOps, PathforallWalksACopyWhateverItsProceduresDo) {
    PathContext c;
    // A long path, every element counted, while the procedures allocate enough for VM reclaim to run.
    EXPECT_EQ(c.run("newpath 0 0 moveto 1 1 20000 { dup lineto } for closepath 0 "
                    "{ pop pop 1 add } { pop pop 1 add 100 array pop } { 6 { pop } repeat } { 1 add } pathforall"),
              "");
    EXPECT_EQ(c.topInt(), 20002);
    // The procedures change the path, leave by exit, stop inside stopped, nest.
    EXPECT_EQ(c.run("clear newpath 0 0 moveto 1 1 lineto 2 2 lineto 0 { pop pop 1 add newpath 5 5 moveto } "
                    "{ pop pop 1 add 9 9 lineto } {} {} pathforall"), "");
    EXPECT_EQ(c.topInt(), 3) << "a newpath inside does not end the enumeration";
    EXPECT_EQ(c.run("clear newpath 0 0 moveto 1 1 lineto 2 2 lineto 0 { pop pop } { pop pop 1 add exit } {} {} "
                    "pathforall 1 add"), "");
    EXPECT_EQ(c.topInt(), 2);
    EXPECT_EQ(c.run("clear newpath 0 0 moveto 1 1 lineto { { pop pop stop } { } { } { } pathforall } stopped "
                    "{ 7 } { 8 } ifelse"), "");
    EXPECT_EQ(c.topInt(), 7);
    EXPECT_EQ(c.run("clear newpath 0 0 moveto 1 1 lineto 0 { pop pop { pop pop 1 add } { pop pop 1 add } {} {} "
                    "pathforall } { pop pop } {} {} pathforall"), "");
    EXPECT_EQ(c.topInt(), 2);
    // A restore below the enumeration's own level is refused while it runs.
    const std::string theReport = c.run("clear /s save def newpath 0 0 moveto 1 1 lineto { pop pop } "
                                        "{ pop pop s restore } {} {} pathforall");
    EXPECT_EQ(theReport.substr(0, 15), "/invalidrestore") << theReport;
}

TEST(PathOps, EncodedUserPathsLeaveTheirOperandsAsTheyWere) {
    PathContext c;
    EXPECT_EQ(c.run("/A [0 0 9 9 1 1 5 1] readonly def newpath A <00 01 03> 2 array astore cvx uappend A 4 get"), "");
    ASSERT_TRUE(c.context.operands().top().isInt()) << "an integer operand stays an integer";
    EXPECT_EQ(c.topInt(), 1);
}

}  // namespace
