// psrun's command line: both modes take a deadline and a memory cap, what a job prints goes out as it
// comes (%stderr to the standard error), --help answers the usage and a bad argument is named.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr char kPsrun[] = MV_BINARY_DIR "/psrun";

TEST(Psrun, TheRenderModeEndsAFileAtItsDeadlineAndItsMemoryCap) {
    mvtest::TempDir theDir;
    const struct {
        const char* job;
        std::vector<std::string> limit;
        const char* message;
    } kCases[] = {
        {"{ } loop", {"-t", "1"}, "psrun: page 1 failed: /timeout"},
        {"[ { 60000 string } loop ]", {"-m", "32"}, "psrun: page 1 failed: /VMerror"},
    };
    for (const auto& c : kCases) {
        mvtest::WriteFileBytes(theDir.path() / "job.ps", std::string("%!PS\n") + c.job + "\n");
        std::vector<std::string> theArguments = {"-r", "72", "-o", (theDir.path() / "x").string(),
                                                 (theDir.path() / "job.ps").string()};
        theArguments.insert(theArguments.begin(), c.limit.begin(), c.limit.end());
        const auto theRun = mvtest::RunProgram(kPsrun, theArguments, theDir.path());
        EXPECT_EQ(theRun.exitCode, 1) << c.job;
        EXPECT_EQ(theRun.err.rfind(c.message, 0), 0u) << theRun.err;
        EXPECT_FALSE(fs::exists(theDir.path() / "x-1.png")) << c.job;
    }
}

TEST(Psrun, WhatAJobPrintsGoesOutAsItComesNotHeldToTheEnd) {
    mvtest::TempDir theDir;
    // 64 MB printed under a 32 MB cap: held until the job ends, it would be VMerror.
    const auto theRun = mvtest::RunProgram(
        kPsrun, {"-m", "32", "-c", "/s 65535 string def 1024 { s print } repeat (end) print flush"}, theDir.path());
    EXPECT_EQ(theRun.exitCode, 0) << theRun.err << theRun.out.substr(theRun.out.size() - std::min<size_t>(theRun.out.size(), 300));
    EXPECT_EQ(theRun.out.size(), size_t{1024} * 65535 + 3);
    EXPECT_EQ(theRun.out.substr(theRun.out.size() - 3), "end");
}

// What a job writes to %stderr reaches the standard error as it comes, never the output nor the job's
// memory: 16 MB under an 8 MB cap, and the page is still drawn. The verbose option's lines on the files
// a job opens come there too.
TEST(Psrun, WhatAJobWritesToStderrGoesToTheStandardError) {
    mvtest::TempDir theDir;
    mvtest::WriteFileBytes(theDir.path() / "job.ps", "%!PS\n/e (%stderr) (w) file def /s 65535 string def\n"
                                                    "256 { e s writestring } repeat e (note\\n) writestring\n"
                                                    "0 0 20 20 rectfill showpage\n");
    const auto theRender = mvtest::RunProgram(kPsrun, {"-m", "8", "-r", "72", "-p", "100x100", "-o", (theDir.path() / "x").string(),
                                                       (theDir.path() / "job.ps").string()},
                                              theDir.path());
    EXPECT_EQ(theRender.exitCode, 0) << theRender.err.substr(theRender.err.size() - std::min<size_t>(theRender.err.size(), 300));
    EXPECT_TRUE(fs::exists(theDir.path() / "x-1.png"));
    EXPECT_EQ(theRender.err.size(), size_t{256} * 65535 + 5);
    EXPECT_EQ(theRender.err.substr(theRender.err.size() - 5), "note\n");
    EXPECT_EQ(theRender.out, "");

    const mvtest::ScopedEnv theVerbose("QUENNPSRC", std::optional<std::string>("verbose=true"));
    const auto theRun = mvtest::RunProgram(
        kPsrun, {"-c", "(%stderr) (w) file (to stderr\\n) writestring (to stdout) print (resource.map) (r) file closefile"},
        theDir.path());
    EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
    EXPECT_EQ(theRun.out, "to stdout");
    EXPECT_NE(theRun.err.find("to stderr\n"), std::string::npos) << theRun.err;
    EXPECT_NE(theRun.err.find("Mapped: resource.map\n"), std::string::npos) << theRun.err;
}

// The host's option t1hints=false turns Type 1 and CFF hinting off for every job, as a job's own
// /t1hints false does for itself: the two pages are the same, and differ from the hinted page.
TEST(Psrun, TheHintingOptionTurnsHintingOff) {
    mvtest::TempDir theDir;
    const std::string theText = "/Times-Roman findfont 9 scalefont setfont 10 10 moveto (Hinted stems: mnHIl) show showpage\n";
    auto render = [&](const char* inName, const std::string& inJob, const char* inOptions) {
        mvtest::WriteFileBytes(theDir.path() / "job.ps", "%!PS\n" + inJob);
        const mvtest::ScopedEnv theOptions("QUENNPSRC", inOptions ? std::optional<std::string>(inOptions) : std::nullopt);
        const auto theRun = mvtest::RunProgram(kPsrun, {"-r", "72", "-a", "0", "-d", "gray", "-o", (theDir.path() / inName).string(),
                                                        (theDir.path() / "job.ps").string()},
                                               theDir.path());
        EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
        return mvtest::ReadFileBytes(theDir.path() / (std::string(inName) + "-1.png"));
    };
    const std::string theHinted = render("hinted", theText, nullptr);
    const std::string theOption = render("option", theText, "t1hints=false");
    const std::string theJob = render("job", "/t1hints false def\n" + theText, nullptr);
    ASSERT_FALSE(theOption.empty());
    EXPECT_EQ(theOption, theJob);
    EXPECT_NE(theOption, theHinted);
}

TEST(Psrun, HelpAnswersTheUsageAndABadArgumentIsNamed) {
    mvtest::TempDir theDir;
    const auto theHelp = mvtest::RunProgram(kPsrun, {"--help"}, theDir.path());
    EXPECT_EQ(theHelp.exitCode, 0);
    EXPECT_EQ(theHelp.out.rfind("usage: psrun", 0), 0u) << theHelp.out;
    for (const char* theValue : {"device (", "standard (", "CMYK ICC"})
        EXPECT_NE(theHelp.out.find(theValue), std::string::npos) << theValue;
    // A profile file psrun cannot use is named, never passed over for the standard profile.
    const std::string theRGBProfile = (theDir.path() / "rgb.icc").string();
    const std::string theMissing = (theDir.path() / "nosuch.icc").string();
    mvtest::WriteFileBytes(theRGBProfile, std::string(16, '\0') + "RGB " + std::string(16, '\0') + "acsp" + std::string(88, '\0'));
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } kCases[] = {
        {{"-x", "-c", "1"}, "psrun: unknown option -x"},
        {{"--verbose", "-c", "1"}, "psrun: unknown option --verbose"},
        {{"-c"}, "psrun: -c needs a value"},
        {{"-t", "soon", "-c", "1"}, "psrun: bad value soon for -t"},
        {{"-r", "72", "-o", "x", "-q", "1", "f.ps"}, "psrun: unknown option -q"},
        {{"-r", "72", "-o", "x", "f.ps", "-t"}, "psrun: -t needs a value"},
        {{"-r", "72", "-o", "x", "-m", "0", "f.ps"}, "psrun: bad value 0 for -m"},
        {{"-r", "72", "-o", "x", "f.ps", "--cmyk-profile"}, "psrun: --cmyk-profile needs a value"},
        {{"-r", "72", "-o", "x", "--cmyk-profile", "", "f.ps"}, "psrun: --cmyk-profile needs a value"},
        {{"-r", "72", "-o", "x", "--cmyk-profile", theMissing, "f.ps"}, "psrun: cannot read the CMYK profile " + theMissing},
        {{"-r", "72", "-o", "x", "--cmyk-profile", theRGBProfile, "f.ps"}, "psrun: " + theRGBProfile + " is not a CMYK ICC profile"},
    };
    for (const auto& c : kCases) {
        const auto theRun = mvtest::RunProgram(kPsrun, c.arguments, theDir.path());
        EXPECT_EQ(theRun.exitCode, 2) << c.message;
        EXPECT_EQ(theRun.err.rfind(c.message + "\n", 0), 0u) << theRun.err;
        EXPECT_NE(theRun.err.find("usage: psrun"), std::string::npos) << theRun.err;
    }
}

}  // namespace
