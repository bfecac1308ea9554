// The built-in spot functions: values at the points where their formulas change, and the names that
// are not in the set.
#include <gtest/gtest.h>

#include <cmath>

#include "pssrc/core/PSContext.h"
#include "pssrc/func/SpotFunction.h"

namespace {

constexpr int kSimpleDot = 1859, kInvertedSimpleDot = 1860, kLine = 1866, kRound = 1869, kEllipse = 1870,
              kSquare = 1876, kCross = 1877, kDiamond = 1879;

TEST(SpotFunction, ValuesAtTheBranchPoints) {
    const struct {
        int name;
        double x, y, value;
    } kCases[] = {
        {kSimpleDot, 0, 0, 1},
        {kSimpleDot, 1, 0, 0},
        {kInvertedSimpleDot, 0, 0, -1},
        {kInvertedSimpleDot, 0.5, 0.5, -0.5},
        {kLine, 0.7, 0, 1},
        {kLine, -0.3, 1, -1},
        {kLine, 0.9, -1, -1},
        {kRound, 0.5, 0.5, 0.5},                   // abs(x) + abs(y) = 1: the first branch
        {kRound, 0.75, 0.75, -0.875},               // (0.25)^2 x 2 - 1
        {kEllipse, 0, 0, 1},                        // w < 0
        {kEllipse, 1, 0, 0.5},                      // w = 0: 0.5 - w
        {kEllipse, 1, 1, -1},                       // w > 1
        {kDiamond, 0.375, 0.375, 1 - 2 * 0.140625},  // s = 0.75: the first branch still
        {kDiamond, 0.615, 0.615, 1 - 1.85 * 0.615},  // s = 1.23: the second branch still
        {kDiamond, 1, 1, -1},
        {kSquare, -0.25, 0.5, -0.5},
        {kCross, -0.25, 0.5, -0.25},
        {1858, 0.5, 0, 0.75},  // outside the set: SimpleDot
        {1880, 0.5, 0, 0.75},
        {-1, 0.5, 0, 0.75},
    };
    for (const auto& c : kCases) {
        SpotFunction::Routine theRoutine = SpotFunction::routineOf(c.name);
        EXPECT_NEAR(theRoutine(c.x, c.y), c.value, 1e-12) << c.name << " at " << c.x << ", " << c.y;
    }
}

TEST(SpotFunction, DoubleDotsAnswerToBothSpellings) {
    PSContext theContext;
    const struct {
        const char* name;
        double value;  // at (0.25, 0)
    } kCases[] = {
        {"DoubeDot", 0.5},          {"DoubleDot", 0.5}, {"InvertedDoubeDot", -0.5}, {"InvertedDoubleDot", -0.5},
        {"DoubleDotX", 1 - 0.0625},  // not in the set: SimpleDot
    };
    for (const auto& c : kCases) {
        PSObject theName;
        ASSERT_TRUE(theName.makeName(theContext, c.name, TextStorage::Static));
        SpotFunction theFunction{theName};
        const double theIn[2] = {0.25, 0};
        double theOut[1] = {0};
        EXPECT_TRUE(theFunction.eval(theIn, theOut));
        EXPECT_NEAR(theOut[0], c.value, 1e-12) << c.name;
    }
}

TEST(SpotFunction, EvaluatesThroughTheFunctionInterface) {
    SpotFunction theFunction{PSObject()};  // not a name: SimpleDot
    const double theIn[2] = {0.6, 0.8};
    double theOut[1] = {0};
    EXPECT_TRUE(theFunction.eval(theIn, theOut));
    EXPECT_NEAR(theOut[0], 0, 1e-12);
    EXPECT_EQ(theFunction.inputs(), 2);
    EXPECT_EQ(theFunction.outputs(), 1);
}

}  // namespace
