// execform in a context painting on a recording device: the form matrix, the dictionary PaintProc
// receives, the graphics-state stack PaintProc cannot unbalance, and malformed or self-reaching forms,
// which end in an error with their message.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "tests/pssrc/support/RecordingDevice.h"

namespace {

// One interpreter with a recording device attached, for a single test case. The device is built
// from the address of the context, so the context must stay declared before it: members are built
// in that order and destroyed in reverse.
class FormContext {
public:
    PSContext context;
    Ref<RecordingDevice> device;

    FormContext() : device(new RecordingDevice(&context)) {
        context.setDevice(device.get());
        // Sets an identity matrix and keeps a copy as m0. The programs use "x y transform m0
        // itransform" to express a point in these starting coordinates, which makes the effect of
        // a form matrix readable as plain numbers. The device must already be set here, and m0
        // must outlive this job, since the programs run in a later one.
        run("[1 0 0 1 0 0] setmatrix /m0 matrix currentmatrix def");
        // Drops whatever the setup recorded, so that describe() shows only what the test's program
        // painted.
        device->calls.clear();
    }
    // Detaches the device while both objects still exist; the members are destroyed only after
    // this body.
    ~FormContext() { context.setDevice(nullptr); }

    // Runs a job; its error report, empty when it ran through.
    std::string run(const std::string& inProgram) {
        Interpreter& theInterp = context.interpreter();
        theInterp.beginJob();
        theInterp.runString(inProgram.c_str(), -1);
        // Takes the job's printed output and discards it; the tests look at the error, the
        // operands and the device calls.
        context.takeOutput();
        return theInterp.failed() ? theInterp.errorText() : std::string();
    }
    // The operand stack, numbers as integers where they are whole, top last.
    std::string stack() {
        std::string theText;
        ObjStack& theOperands = context.operands();
        // top(0) is the top operand, so counting down from the depth lists the stack from the
        // bottom up. An empty stack gives an empty string.
        for (int32_t i = theOperands.depth() - 1; i >= 0; --i) {
            const PSObject& o = theOperands.top(i);
            // Rounding absorbs the small errors of transform and itransform, so 6.9999 reads as 7.
            // An operand that is not a number shows as a question mark.
            theText += o.isNumber() ? std::to_string(static_cast<long>(std::lround(o.numberValue()))) : "?";
            theText += " ";
        }
        return theText;
    }
};

// The keys must be a string literal, because the macro relies on the compiler joining adjacent
// literals.
#define FORM(keys) "<< /FormType 1 " keys " >>"

// The numbers follow from the matrices. Under [2 0 0 2 5 5] the point 1 1 goes to 2*1+5 = 7 on
// both axes, and the rectangle from 0 to 10 fills from 5 to 25. If the states left by the gsave
// case stayed, 1 0 would come out as 2*1+7 = 9 and not as 1.
TEST(FormDict, ExecformRunsPaintProcUnderTheFormMatrix) {
    const struct {
        const char* program;
        const char* stack;
        const char* calls;
        const char* why;
    } kCases[] = {
        {FORM("/BBox [0 0 10 10] /Matrix [2 0 0 2 5 5] /PaintProc { pop 1 1 transform m0 itransform }") " execform",
         "7 7 ", "", "the form matrix comes before the CTM"},
        {FORM("/BBox [0 0 1 1] /Matrix [1 0 0 1 0 0] /PaintProc { /BBox get length }") " execform", "4 ", "",
         "PaintProc receives the form dictionary"},
        {FORM("/BBox [0 0 1 1] /PaintProc { pop 3 0 transform m0 itransform }") " execform", "3 0 ", "",
         "no Matrix: the identity"},
        {FORM("/BBox [0 0 1 1] /Matrix [3 0 0 3 0 0] /PaintProc { pop grestore grestore 1 0 transform m0 itransform }")
         " execform 1 0 transform m0 itransform", "1 0 1 0 ", "", "grestore in PaintProc cannot pop the form's state"},
        {FORM("/BBox [0 0 1 1] /Matrix [1 0 0 1 7 0] /PaintProc { pop gsave gsave 2 2 scale }")
         " execform 1 0 transform m0 itransform", "1 0 ", "", "states PaintProc leaves are popped"},
        {FORM("/BBox [0 0 10 10] /Matrix [2 0 0 2 5 5] /PaintProc { pop 0 0 10 10 rectfill }") " execform", "",
         "fill 4 [0] 5 5 25 25\n", "painting goes through the form matrix, unclipped"},
    };
    for (const auto& c : kCases) {
        // A fresh context for each case keeps operands, graphics states and recorded calls from
        // reaching the next one.
        FormContext f;
        EXPECT_EQ(f.run(c.program), "") << c.why;
        EXPECT_EQ(f.stack(), c.stack) << c.why;
        EXPECT_EQ(f.device->describe(), c.calls) << c.why;
    }
}

// Each malformed form has a single defect, so the error can come from nothing else. A BBox of
// three numbers, one that is no array and one holding a string must all give the same message. In
// the last case PaintProc receives its own form as operand and executes it again, without end but
// for the limit.
TEST(FormDict, BadFormsEndInAnError) {
    const struct {
        const char* program;
        const char* error;    // the start of the error report
        const char* message;  // the context's message, when one is given
    } kCases[] = {
        {FORM("/Matrix [1 0 0 1 0 0] /PaintProc { pop }") " execform", "/undefined", "FormDict: missing BBox"},
        {FORM("/BBox [0 0 10] /PaintProc { pop }") " execform", "/rangecheck", "FormDict: BBox wrong size or is not array"},
        {FORM("/BBox 5 /PaintProc { pop }") " execform", "/rangecheck", "FormDict: BBox wrong size or is not array"},
        {FORM("/BBox [0 0 1 (a)] /PaintProc { pop }") " execform", "/rangecheck", "FormDict: BBox wrong size or is not array"},
        {FORM("/BBox [0 0 1 1]") " execform", "/undefined", "FormDict: missing PaintProc"},
        {"5 execform", "/typecheck", nullptr},
        // A form that runs itself: the nesting limit ends it.
        {"/f " FORM("/BBox [0 0 1 1] /PaintProc { execform }") " def f execform", "Exceeded execute recursion limit", nullptr},
    };
    for (const auto& c : kCases) {
        FormContext f;
        const std::string theError = f.run(c.program);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test that ignores the rest of the report.
        EXPECT_EQ(theError.rfind(c.error, 0), 0u) << c.program << ": " << theError;
        if (c.message) {
            EXPECT_EQ(f.context.lastMessage(), c.message) << c.program;
        }
    }
}

TEST(FormDict, SingularMatrixPaintsNothingAndEndsCleanly) {
    FormContext f;
    // The error report is not looked at, because the point is the state after the form: the zero
    // matrix has no inverse, and the final transform works only if the caller's matrix is back.
    f.run(FORM("/BBox [0 0 1 1] /Matrix [0 0 0 0 0 0] /PaintProc { pop 0 0 10 10 rectfill 0 0 moveto 5 5 lineto "
               "stroke }") " execform 1 0 transform m0 itransform");
    // Only the last two numbers are compared, so operands left below them do not matter.
    EXPECT_EQ(f.stack().substr(f.stack().size() - 4), "1 0 ") << "the caller's state is back";
}

}  // namespace
