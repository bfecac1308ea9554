// Function dictionaries: every kind on grids in and outside its Domain against a reference written
// from the published definitions (function_reference.py), the Domain each kind answers, and the
// errors of bad or hostile dictionaries and calculator programs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/func/Calculator.h"
#include "pssrc/func/PSFunction.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

// Builds functions by two routes and checks what they answer. In the first, a Job runs PostScript
// text in its own interpreter context, takes the object left on the operand stack and hands it to
// makeFunction; in the second, calculator text goes straight to CalculatorProgram as bytes, with
// no context at all. Expected numbers come from a Python script run as a child process or from
// literal tables in the tests. The tables pin exact error codes, and each test makes its own Job,
// so definitions made in one context do not carry over to another test.
constexpr char kPython[] = "/usr/bin/python3";

// One context serves many builds in a row. Operands are cleared after each program, but
// definitions it made with def stay, which the last test depends on.
struct Job {
    PSContext context;
    // The object the program leaves on top, or null when the program failed.
    PSObject made(const std::string& inProgram) {
        ObjStack& theStack = context.operands();
        // The depth before the run marks where this program's own results begin, so a program that
        // leaves two objects yields the upper one and both are dropped.
        const int32_t theBase = theStack.depth();
        context.interpreter().runString(inProgram.c_str(), -1);
        // Less-than as well as equal, because a program may also have consumed operands that lay
        // below the mark.
        if (theStack.depth() <= theBase) return PSObject();
        // Taken before the pop, which removes its place on the stack.
        const PSObject theObject = theStack.top(0);
        theStack.pop(theStack.depth() - theBase);
        return theObject;
    }
    // The error returned is makeFunction's, not the interpreter's: a program that leaves nothing
    // passes on a null object.
    PSError build(const std::string& inProgram, Ref<PSFunction>& outFunction) {
        return makeFunction(context, made(inProgram), outFunction);
    }
};

// Reads up to the first token that is not a number, so "0 1] " gives 0 and 1 and callers need not
// trim a closing bracket. Empty text gives an empty vector.
std::vector<double> numbersOf(const std::string& inText) {
    std::istringstream theStream(inText);
    std::vector<double> theNumbers;
    for (double x; theStream >> x;) theNumbers.push_back(x);
    return theNumbers;
}

TEST(FunctionDictionary, KindsAgreeWithTheReferenceOnGrids) {
    MV_REQUIRE_ORACLES(kPython);
    mvtest::TempDir theFolder;
    const auto theRun = mvtest::RunProgram(kPython, {MV_SOURCE_DIR "/tests/pssrc/func/function_reference.py"},
                                           theFolder.path());
    ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
    Job theJob;
    std::istringstream theLines(theRun.out);
    std::string theLine, theName, theKind;
    double theTolerance = 0;
    Ref<PSFunction> theFunction;
    int theCases = 0, thePoints = 0;
    // The reference prints a small line protocol whose state carries over from line to line:
    // "case" sets name, tolerance and tolerance kind, "ps" sets the function, and any other tag is
    // a point tested against both. A case's lines must therefore come in that order.
    while (std::getline(theLines, theLine)) {
        const std::string theTag = theLine.substr(0, theLine.find(' '));
        // The tag must be followed by a space; on a line without one the start lies past the end
        // and substr throws.
        const std::string theRest = theLine.substr(theTag.size() + 1);
        if (theTag == "case") {
            std::istringstream theFields(theRest);
            theFields >> theName >> theTolerance >> theKind;
            ++theCases;
            continue;
        }
        SCOPED_TRACE(theName);
        if (theTag == "ps") {
            // Lets go of the former case's function, so its points cannot be mixed with those of
            // the new one.
            theFunction.reset();
            if (theRest[0] == '[') {  // a procedure: Domain, Range, procedure
                // For "[0 1] [0 2] {dup}" theRange is 6 and theProcedure 12: the Domain is read
                // from "0 1] " and the Range from "0 2] ", cut at its bracket. Any text that
                // starts with a bracket takes this path, so an array of functions cannot be given
                // here.
                const size_t theRange = theRest.find('[', 1), theProcedure = theRest.find('{');
                const std::vector<double> theDomain = numbersOf(theRest.substr(1, theRange - 1));
                std::string theRangeText = theRest.substr(theRange + 1, theProcedure - theRange - 1);
                theRangeText.erase(theRangeText.find(']'));
                const std::vector<double> theRangeValues = numbersOf(theRangeText);
                // Made directly, without makeFunction, since a bare procedure has no dictionary.
                // Domain and Range hold a low and a high per argument, hence the halved sizes:
                // four Domain numbers mean two inputs.
                theFunction = makeRef<PSFunction, CalcFunction>(
                    theJob.context, int(theDomain.size() / 2), int(theRangeValues.size() / 2),
                    theJob.made(theRest.substr(theProcedure)), theDomain.data(), theRangeValues.data());
            } else {
                // Only the start of the text is shown on failure, as a sampled function's data can
                // be long.
                ASSERT_EQ(theJob.build(theRest, theFunction), PSError::noerror) << theRest.substr(0, 200);
            }
            continue;
        }
        ASSERT_TRUE(theFunction);
        const size_t theColon = theRest.find(':');
        const std::vector<double> theIn = numbersOf(theRest.substr(0, theColon));
        const std::vector<double> theExpected = numbersOf(theRest.substr(theColon + 1));
        // Both counts are checked before eval, which gets bare pointers without lengths and could
        // otherwise run past either vector.
        ASSERT_EQ(int(theIn.size()), theFunction->inputs());
        ASSERT_EQ(int(theExpected.size()), theFunction->outputs());
        // Filled with -99 so that an output eval leaves unwritten shows up instead of passing as a
        // plausible 0.
        std::vector<double> theOut(theExpected.size(), -99);
        ASSERT_TRUE(theFunction->eval(theIn.data(), theOut.data())) << theRest;
        for (size_t j = 0; j < theOut.size(); ++j) {
            // A "rel" tolerance grows with the expected value but never falls below the plain one:
            // 0.01 allows 0.5 around 50 and still 0.01 around 0.2. Any other kind is absolute.
            const double theAllowed =
                theKind == "rel" ? theTolerance * std::max(1.0, std::fabs(theExpected[j])) : theTolerance;
            EXPECT_NEAR(theOut[j], theExpected[j], theAllowed) << theTag << " " << theRest << " output " << j;
        }
        ++thePoints;
    }
    // Without this, a script that exits with 0 but prints nothing would pass, as the loop would
    // check no points.
    EXPECT_GE(theCases, 20) << "the reference printed its cases";
    std::printf("%d cases, %d points\n", theCases, thePoints);
}

// Each kind answers its own Domain (the table of a sampled function is not squeezed onto (0, 1)).
TEST(FunctionDictionary, EachKindAnswersItsDomain) {
    Job theJob;
    struct Case {
        const char* function;
        // The Domain pair of the first input in the order it was written, so low may be the
        // greater number, as in the [3 1] row.
        double low, high;
    };
    // The two-input calculator row expects its first pair, 5 and 9, and the array row expects the
    // Domain of its first member, not a union of both.
    const Case kCases[] = {
        {"<< /FunctionType 0 /Domain [-2 6] /Range [0 1] /Size [2] /BitsPerSample 8 /DataSource <00ff> >>", -2, 6},
        {"<< /FunctionType 2 /Domain [1 3] /N 1 >>", 1, 3},
        {"<< /FunctionType 2 /Domain [3 1] /N 1 >>", 3, 1},  // given high first
        {"<< /FunctionType 3 /Domain [-1 4] /Bounds [] /Encode [0 1] /Functions [<< /FunctionType 2 /Domain [0 1] "
         "/N 1 >>] >>",
         -1, 4},
        {"<< /FunctionType 4 /Domain [5 9 0 1] /Range [0 1] /DataSource ({add}) >>", 5, 9},
        {"[<< /FunctionType 2 /Domain [0.5 2] /N 1 >> << /FunctionType 2 /Domain [0 1] /N 1 >>]", 0.5, 2},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.function);
        Ref<PSFunction> theFunction;
        ASSERT_EQ(theJob.build(theCase.function, theFunction), PSError::noerror);
        // Two doubles have to be enough for the two-input row as well, where only the first
        // input's pair is compared.
        double theDomain[2] = {};
        theFunction->getDomain(theDomain);
        EXPECT_EQ(theDomain[0], theCase.low);
        EXPECT_EQ(theDomain[1], theCase.high);
        // A table over the function spans that Domain: its ends are the function's ends.
        auto theTable = makeRef<FunctionTable>(theFunction, 256);
        // A table takes functions of one input. The refusal is kept in error() rather than
        // returned, so it has to be looked at before eval.
        if (theFunction->inputs() != 1) {
            EXPECT_EQ(theTable->error(), PSError::rangecheck);
            continue;
        }
        // Sized for the maximum because the array row gives two outputs, one per member, though
        // only the first is compared.
        double theTop[PSFunction::kMaxArgs], theTableTop[PSFunction::kMaxArgs];
        ASSERT_TRUE(theFunction->eval(&theCase.high, theTop));
        ASSERT_TRUE(theTable->eval(&theCase.high, theTableTop));
        // Exact equality needs the table's last entry to be taken at the high end itself. The
        // exponential on [1 3] gives 3 there; a table made over 0 to 1 would give 1.
        EXPECT_EQ(theTop[0], theTableTop[0]);
    }
}

TEST(FunctionDictionary, BadDictionariesAreErrors) {
    const std::string kStitchMember = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";
    std::string theDeep = kStitchMember;
    // Each pass wraps the text as the sole member of a new stitching function, so twelve passes
    // nest thirteen functions. Every level is well formed by itself, which leaves depth as the
    // only cause of the limitcheck.
    for (int i = 0; i < 12; ++i)
        theDeep = "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [" + theDeep + "] >>";
    struct Case {
        // An owned string, since several rows are joined from temporaries that would not outlive
        // the table as bare pointers.
        std::string function;
        PSError error;
    };
    // Codes differ between kinds: two Range pairs for one output are a rangecheck for an
    // exponential function but a typecheck for stitching, and a string as Size is a rangecheck
    // while a number as Functions is a typecheck. Among the limits, 65536 cubed is 2^48, which
    // wraps to 0 in 32 bits, so a narrow product would let it through. The seven-input row
    // declares a single sample, so its limitcheck comes from the inputs and cubic order, not from
    // the table size.
    const Case kCases[] = {
        {"<< /Domain [0 1] >>", PSError::undefined},
        {"<< /FunctionType 1 /Domain [0 1] >>", PSError::undefined},
        {"<< /FunctionType 5 /Domain [0 1] >>", PSError::undefined},
        {"<< /FunctionType (2) >>", PSError::typecheck},
        {"{1 exch sub}", PSError::undefined},  // an array of functions: its first element is none
        {"[]", PSError::rangecheck},
        {"7", PSError::undefined},
        // exponential
        {"<< /FunctionType 2 /Domain [0 1] >>", PSError::undefined},
        {"<< /FunctionType 2 /Domain [0 1 2] /N 1 >>", PSError::rangecheck},
        {"<< /FunctionType 2 /Domain [0 (a)] /N 1 >>", PSError::typecheck},
        {"<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0] /C1 [1] >>", PSError::rangecheck},
        {"<< /FunctionType 2 /Domain [0 1] /N 1 /Range [0 1 0 1] >>", PSError::rangecheck},
        // stitching
        {"<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] >>", PSError::undefined},
        {"<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions 3 >>", PSError::typecheck},
        {"<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1] /Functions [" + kStitchMember + "] >>",
         PSError::typecheck},
        {"<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1 0] /Functions [" + kStitchMember + "] >>",
         PSError::rangecheck},
        {"<< /FunctionType 3 /Domain [0 1] /Bounds [0.7] /Encode [0 1 0 1] /Functions [" + kStitchMember + " " +
             kStitchMember + "] /Range [0 1 0 1] >>",
         PSError::typecheck},
        {"<< /FunctionType 3 /Domain [0 1] /Bounds [1.5] /Encode [0 1 0 1] /Functions [" + kStitchMember + " " +
             kStitchMember + "] >>",
         PSError::rangecheck},
        {"<< /FunctionType 3 /Domain [1 0] /Bounds [] /Encode [0 1] /Functions [" + kStitchMember + "] >>",
         PSError::rangecheck},
        {theDeep, PSError::limitcheck},
        // sampled
        {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>", PSError::undefined},
        {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /DataSource <00ff> >>", PSError::undefined},
        {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 7 /DataSource <00ff> >>",
         PSError::rangecheck},
        {"<< /FunctionType 0 /Domain [0 1] /Range [0 1 0] /Size [2] /BitsPerSample 8 /DataSource <00ff> >>",
         PSError::rangecheck},
        {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8 /DataSource <00ff> >>",
         PSError::rangecheck},
        {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size (2) /BitsPerSample 8 /DataSource <00ff> >>",
         PSError::rangecheck},
        {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8 /DataSource <00ff> >>",
         PSError::rangecheck},
        {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /Encode [0] /BitsPerSample 8 /DataSource <00> >>",
         PSError::rangecheck},
        {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /Order 2 /BitsPerSample 8 /DataSource <00> >>",
         PSError::rangecheck},
        // the limits: tables, inputs, cubic nets
        {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2147483647] /BitsPerSample 8 /DataSource <00> >>",
         PSError::limitcheck},
        {"<< /FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1] /Size [65536 65536 65536] /BitsPerSample 8 "
         "/DataSource <00> >>",
         PSError::limitcheck},
        {"<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1] "
         "/Size [1048576] /BitsPerSample 8 /DataSource <00> >>",
         PSError::limitcheck},
        {"<< /FunctionType 0 /Domain [0 1 0 1 0 1 0 1 0 1 0 1 0 1] /Range [0 1] /Size [1 1 1 1 1 1 1] /Order 3 "
         "/BitsPerSample 8 /DataSource <00> >>",
         PSError::limitcheck},
        // calculator
        {"<< /FunctionType 4 /Domain [0 1] /DataSource ({}) >>", PSError::undefined},
        {"<< /FunctionType 4 /Domain [0 1] /Range [0 1 0] /DataSource ({}) >>", PSError::rangecheck},
        {"<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", PSError::undefined},
        {"<< /FunctionType 4 /Domain [0 1] /Range [0 1] /DataSource 5 >>", PSError::typecheck},
    };
    Job theJob;
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.function.substr(0, 160));
        Ref<PSFunction> theFunction;
        EXPECT_EQ(theJob.build(theCase.function, theFunction), theCase.error);
        // A failed build must leave the reference empty, so callers cannot pick up a half-made
        // function.
        EXPECT_FALSE(theFunction);
    }
}

// Sample data that ends early leaves the rest 0; a huge table that is declared is refused before any
// sample is read.
TEST(FunctionDictionary, ShortSampleDataReadsAsZero) {
    Job theJob;
    Ref<PSFunction> theFunction;
    ASSERT_EQ(theJob.build("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8 "
                           "/DataSource <ff> >>",
                           theFunction),
              PSError::noerror);
    // One byte for three samples gives 1, 0, 0 at inputs 0, 0.5 and 1. Input 0.25 lies halfway
    // between the first two and interpolates to 0.5.
    for (const auto& [theIn, theOut] : {std::pair{0.0, 1.0}, {0.25, 0.5}, {0.5, 0.0}, {1.0, 0.0}}) {
        double theValue = -1;
        ASSERT_TRUE(theFunction->eval(&theIn, &theValue));
        EXPECT_DOUBLE_EQ(theValue, theOut) << theIn;
    }
}

// A calculator program is scanned once: calculator operators only, nothing of the interpreter's
// reached (a redefined operator, exec, a name), nesting over 100 a limitcheck; a failing operator
// fails the evaluation, never the process.
TEST(CalculatorProgram, ScansOneProcedureOfCalculatorOperators) {
    struct Case {
        std::string text;
        PSError error;
    };
    // The outer braces count as one level, so kMaxNesting - 1 wraps reach the limit exactly and
    // compile, while one more wrap is refused.
    std::string theDeep = "1", theDeepest = "1";
    for (int i = 0; i < CalculatorProgram::kMaxNesting - 1; ++i) theDeep = "true {" + theDeep + "} if";
    for (int i = 0; i < CalculatorProgram::kMaxNesting; ++i) theDeepest = "true {" + theDeepest + "} if";
    // A procedure is legal only as an operand of if or ifelse directly after it, hence the errors
    // for a bare {1} and for a third one before ifelse. "1e" is no number, so it is looked up as
    // an operator like foo and is undefined. The padded row exceeds kMaxText by its two braces.
    const Case kCases[] = {
        {"{}", PSError::noerror},
        {"  % a comment\n{ 1 add % and another\n }  ", PSError::noerror},
        {"{" + theDeep + "}", PSError::noerror},
        {"{" + theDeepest + "}", PSError::limitcheck},
        {"{1 exec}", PSError::undefined},
        {"{/add}", PSError::syntaxerror},
        {"{(text)}", PSError::syntaxerror},
        {"{[1]}", PSError::syntaxerror},
        {"{foo}", PSError::undefined},
        {"{1 2 add", PSError::syntaxerror},
        {"{1} {2}", PSError::syntaxerror},
        {"1 2 add", PSError::syntaxerror},
        {"{{1}}", PSError::syntaxerror},
        {"{true {1} {2} {3} ifelse}", PSError::syntaxerror},
        {"{{1} 2 if}", PSError::syntaxerror},
        {"{if}", PSError::syntaxerror},
        {"{1e}", PSError::undefined},
        {"{" + std::string(CalculatorProgram::kMaxText, ' ') + "}", PSError::limitcheck},
        {"", PSError::syntaxerror},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.text.substr(0, 80));
        CalculatorProgram theProgram;
        EXPECT_EQ(theProgram.compile(reinterpret_cast<const uint8_t*>(theCase.text.data()), theCase.text.size()),
                  theCase.error);
    }
    struct Run {
        const char* text;
        bool good;
        // Compared only when good is true; the failing rows hold a placeholder 0.
        double result;
    };
    // The input 0.5 is already on the stack, so rows pop it or leave it beneath, and the output is
    // taken from the top. Rolling 1 2 3 4 5 by -2 gives 3 4 5 1 2, and four pops leave 3. Adding 1
    // to 2147483647 must become a real, not wrap. Shifting 1 left by 31 sets the sign bit, so the
    // shift back has to fill with zeros to give 1 and not -1. A boolean or an empty stack is no
    // valid output.
    const Run kRuns[] = {
        {"{pop 7 3 idiv}", true, 2},
        {"{pop -7 3 mod}", true, -1},
        {"{pop 1 0 div}", false, 0},
        {"{pop 1.5 2 idiv}", false, 0},
        {"{pop -1 sqrt}", false, 0},
        {"{pop 0 ln}", false, 0},
        {"{pop 0 0 atan}", false, 0},
        {"{pop 1e30 cvi}", false, 0},
        {"{pop true}", false, 0},
        {"{pop}", false, 0},
        {"{1 2 3 4 5 5 -2 roll pop pop pop pop}", true, 3},
        {"{2147483647 1 add 2147483648 sub}", true, 0},
        {"{pop 1 31 bitshift -31 bitshift}", true, 1},
        {"{pop 5 not}", true, -6},
        {"{pop 1 100 copy}", false, 0},
        {"{pop 1 2 2 index}", false, 0},
        {"{true {pop 2} {pop 3} ifelse}", true, 2},
        {"{false {pop 2} if}", true, 0.5},
    };
    std::string theOverflow = "{";
    // The input holds one slot already, so kMaxStack copies need one more than there is.
    for (int i = 0; i < CalculatorProgram::kMaxStack; ++i) theOverflow += "dup ";
    theOverflow += "}";
    std::vector<Run> theRuns(std::begin(kRuns), std::end(kRuns));
    // The row borrows the string's buffer, so theOverflow must be complete by now and outlive the
    // loop.
    theRuns.push_back({theOverflow.c_str(), false, 0});
    for (const Run& theRun : theRuns) {
        SCOPED_TRACE(theRun.text);
        CalculatorProgram theProgram;
        const PSError theError =
            theProgram.compile(reinterpret_cast<const uint8_t*>(theRun.text), std::strlen(theRun.text));
        // A bad program may be refused while compiling or while running; the table does not fix
        // which, only that a good one passes both.
        if (theError != PSError::noerror) {
            EXPECT_FALSE(theRun.good) << "compiles";
            continue;
        }
        const double theIn = 0.5;
        double theOut = -1;
        EXPECT_EQ(theProgram.run(&theIn, 1, &theOut, 1), theRun.good);
        if (theRun.good) {
            EXPECT_EQ(theOut, theRun.result);
        }
    }
}

TEST(CalculatorProgram, ReachesNothingOfTheInterpreter) {
    Job theJob;
    // Run for its definitions alone, which stay in the context; the object returned is not used.
    theJob.made("/add {pop pop 99} def /sub {(ran) print} def");
    Ref<PSFunction> theFunction;
    ASSERT_EQ(theJob.build("<< /FunctionType 4 /Domain [0 1] /Range [0 2] /DataSource ({1 add}) >>", theFunction),
              PSError::noerror);
    const double theIn = 0.25;
    double theOut = 0;
    ASSERT_TRUE(theFunction->eval(&theIn, &theOut));
    // The redefined add would leave 99, which the Range clips to 2, so 1.25 shows that the
    // built-in addition ran. The Range reaches 2 to keep 1.25 itself unclipped.
    EXPECT_EQ(theOut, 1.25);
    EXPECT_EQ(theJob.context.takeOutput(), "");
}

}  // namespace
