// Jobs that end at a stack or memory limit through psrun: the error report is printed as for any other
// error (the job could not run its own handler), once; a user parameter given a value it cannot hold
// keeps the value in force, and MaxOpStack, MaxDictStack and MaxExecStack read the stacks' limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

constexpr char kPsrun[] = MV_BINARY_DIR "/psrun";

struct LimitCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    const char* output;  // a part of the standard output
};

TEST(PsrunLimits, ReportsAndParametersAtTheLimits) {
    const LimitCase kCases[] = {
        {"execution stack overflow", {"-c", "/a { a 1 } def a"}, 1, "/execstackoverflow in "},
        {"VMerror in a growing path", {"-m", "32", "-c", "0 0 moveto { 1 0 rlineto } loop"}, 1, "/VMerror in "},
        {"MaxExecStack 10^7",
         {"-c", "currentuserparams /MaxExecStack get << /MaxExecStack 10000000 >> setuserparams "
                "currentuserparams /MaxExecStack get eq ="},
         0, "true"},
        {"MaxExecStack is the depth execstackoverflow comes at",
         {"-c", "/r { globaldict /n countexecstack put r 1 } def r", "-c",
          "currentuserparams /MaxExecStack get globaldict /n get sub ="},
         1, "/execstackoverflow in r\n0\n"},
        {"MaxDictStack 10^7",
         {"-c", "currentuserparams /MaxDictStack get << /MaxDictStack 10000000 >> setuserparams "
                "currentuserparams /MaxDictStack get eq ="},
         0, "true"},
        {"MaxDictStack in range", {"-c", "<< /MaxDictStack 3000 >> setuserparams currentuserparams /MaxDictStack get ="}, 0,
         "3000"},
        {"MaxDictStack is the depth dictstackoverflow comes at",
         {"-c", "{ { 1 dict begin } loop } stopped pop countdictstack = currentuserparams /MaxDictStack get = "
                "<< /MaxDictStack 30 >> setuserparams { { 1 dict begin } loop } stopped pop countdictstack ="},
         0, "19\n19\n30\n"},
        {"MaxDictStack below the depth",
         {"-c", "<< /MaxDictStack 30 >> setuserparams 25 { 1 dict begin } repeat << /MaxDictStack 20 >> setuserparams "
                "currentuserparams /MaxDictStack get = << /MaxDictStack 2 >> setuserparams clear "
                "cleardictstack currentuserparams /MaxDictStack get ="},
         0, "28\n28\n"},
        {"MaxOpStack is the depth stackoverflow comes at",
         {"-c", "currentuserparams /MaxOpStack get = << /MaxOpStack 2000 >> setuserparams "
                "currentuserparams /MaxOpStack get = 2000 { 1 } repeat pop count = clear 2001 { 1 } repeat"},
         1, "1000000\n2000\n1999\n/stackoverflow in 1"},
        {"MaxOpStack below the starting size, and beyond the job's",
         {"-c", "<< /MaxOpStack 10 >> setuserparams currentuserparams /MaxOpStack get = "
                "<< /MaxOpStack 10000000 >> setuserparams currentuserparams /MaxOpStack get ="},
         0, "500\n500\n"},
    };
    const mvtest::TempDir theFolder;
    for (const LimitCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const mvtest::ProgramRun theRun = mvtest::RunProgram(kPsrun, c.arguments, theFolder.path());
        EXPECT_EQ(theRun.exitCode, c.exitCode) << theRun.err;
        EXPECT_NE(theRun.out.find(c.output), std::string::npos) << theRun.out;
    }
}

// A failing job's report is printed once, whether it went out with the job's output (past the
// size the output is held to, or at a flush) or could not be written by the job.
TEST(PsrunLimits, PrintsTheReportOnce) {
    const struct {
        const char* name;
        const char* job;
        const char* report;
    } kCases[] = {
        {"held output", "(x) print foo", "/undefined in foo\n"},
        {"after a flush", "(x) print flush foo", "/undefined in foo\n"},
        {"after 4 KB of output", "4090 string print foo", "/undefined in foo\n"},
        {"not written by the job", "/a { a 1 } def a", "/execstackoverflow in "},
    };
    const mvtest::TempDir theFolder;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const mvtest::ProgramRun theRun = mvtest::RunProgram(kPsrun, {"-c", c.job}, theFolder.path());
        EXPECT_EQ(theRun.exitCode, 1) << theRun.err;
        const size_t theFirst = theRun.out.find(c.report);
        ASSERT_NE(theFirst, std::string::npos) << theRun.out;
        EXPECT_EQ(theRun.out.find(c.report, theFirst + 1), std::string::npos) << theRun.out.substr(theFirst);
    }
}

}  // namespace
