// Procedures run as functions: inputs clamped to the domain, results to the range, the operand stack
// left as it was, and the 4096 cells of the cached form.
#include "pssrc/func/PSFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"

namespace {

struct Job {
    PSContext context;
    PSObject made(const char* inProgram) {
        context.interpreter().runString(inProgram, -1);
        const PSObject theObject = context.operands().top(0);
        context.operands().pop();
        return theObject;
    }
};

TEST(CalcFunction, ClampsInputsAndResultsAndLeavesTheStackAsItWas) {
    struct Case {
        const char* procedure;
        double in[2];
        bool good;
        double out[2];
    };
    const double kDomain[4] = {0, 1, -1, 1};
    const double kRange[4] = {0, 0.5, 1, -1};  // a pair given high first still bounds
    const Case kCases[] = {
        {"{}", {0.25, -0.5}, true, {0.25, -0.5}},
        {"{}", {2, -3}, true, {0.5, -1}},           // inputs to the domain, then results to the range
        {"{exch}", {0.25, 0.75}, true, {0.5, 0.25}},
        {"{pop pop 1 2 3}", {0, 0}, true, {0.5, 1}},  // the top two are the results
        {"{pop}", {0, 0}, false, {}},               // too few results
        {"{pop pop (a) 1}", {0, 0}, false, {}},     // a result that is no number
    };
    Job theJob;
    ObjStack& theStack = theJob.context.operands();
    theStack.pushInt(42);
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.procedure);
        auto theFunction = makeRef<PSFunction, CalcFunction>(theJob.context, 2, 2, theJob.made(theCase.procedure), kDomain, kRange);
        double theOut[2] = {-9, -9};
        EXPECT_EQ(theFunction->eval(theCase.in, theOut), theCase.good);
        if (theCase.good) {
            EXPECT_NEAR(theOut[0], theCase.out[0], 1e-6);
            EXPECT_NEAR(theOut[1], theCase.out[1], 1e-6);
        }
        ASSERT_GE(theStack.depth(), 1);
        EXPECT_EQ(theStack.top(0).mValue.i, 42) << "the caller's operands are untouched";
        theStack.pop(theStack.depth() - 1);
    }
    EXPECT_EQ(CalcFunction(theJob.context, 65, 1, theJob.made("{}"), nullptr, nullptr).error(), PSError::rangecheck);
}

TEST(CalcFunction, RunsOnTheOperandsThatAreThereWhenCalledOnTheStack) {
    Job theJob;
    auto theFunction = makeRef<PSFunction, CalcFunction>(theJob.context, 1, 1, theJob.made("{3 mul}"), nullptr, nullptr);
    theJob.context.operands().pushInt(5);
    EXPECT_TRUE(theFunction->callOnStack(theJob.context));
    EXPECT_EQ(theJob.context.operands().top(0).numberValue(), 15) << "no clamping on the stack";
}

TEST(CachedCalcFunction, ACellKeepsItsFirstResult) {
    Job theJob;
    // Counts its runs in a dictionary entry, answering the count: a cached cell answers without a run.
    theJob.context.interpreter().runString("/runs 0 def", -1);
    auto theFunction = makeRef<CachedCalcFunction>(theJob.context, theJob.made("{pop /runs runs 1 add def runs}"), nullptr, nullptr);
    const double kCellWidth = 1.0 / 4095;
    double theOut = 0;
    EXPECT_FALSE(theFunction->lookup(0.5, theOut));
    double theIn = 0.5;
    ASSERT_TRUE(theFunction->eval(&theIn, &theOut));
    EXPECT_EQ(theOut, 1);
    // 0.5 * 4095 = 2047.5: its cell runs from 2047 / 4095 to 2048 / 4095 (truncation, no half added).
    for (double theOther : {2047 * kCellWidth + 1e-9, 0.5 + 0.4 * kCellWidth}) {
        ASSERT_TRUE(theFunction->eval(&theOther, &theOut));
        EXPECT_EQ(theOut, 1) << theOther;
    }
    theIn = 2048 * kCellWidth + 1e-9;
    ASSERT_TRUE(theFunction->eval(&theIn, &theOut));
    EXPECT_EQ(theOut, 1) << "results are clamped to the range (0 1)";
    EXPECT_TRUE(theFunction->lookup(2048 * kCellWidth + 1e-9, theOut));
    for (double theOutside : {-5.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_TRUE(theFunction->eval(&theOutside, &theOut));  // cell 0, filled now
        EXPECT_TRUE(theFunction->lookup(0, theOut));
    }
    theJob.context.interpreter().runString("runs", -1);
    EXPECT_EQ(theJob.context.operands().top(0).numberValue(), 3);
    theFunction->reset();
    EXPECT_FALSE(theFunction->lookup(0.5, theOut));
    EXPECT_FALSE(theFunction->wantsTable());
}

TEST(CachedCalcFunction, AProcedureThatFailsFillsNoCell) {
    Job theJob;
    auto theFunction = makeRef<CachedCalcFunction>(theJob.context, theJob.made("{pop}"), nullptr, nullptr);
    double theIn = 0.3, theOut = -1;
    EXPECT_FALSE(theFunction->eval(&theIn, &theOut));
    EXPECT_FALSE(theFunction->lookup(0.3, theOut));
}

}  // namespace
