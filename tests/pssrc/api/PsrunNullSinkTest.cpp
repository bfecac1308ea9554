// psrun's null sink (-f null): every page is rendered and every row read, no file is written, and a
// page that fails still fails the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPsrun[] = MV_BINARY_DIR "/psrun";

struct NullSinkCase {
    const char* what;
    const char* document;
    std::vector<std::string> options;
    int exitCode;
};

TEST(PsrunNullSink, RendersEveryPageAndWritesNothing) {
    const NullSinkCase kCases[] = {
        {"two gray pages", "0 setgray 0 0 moveto 300 300 lineto stroke showpage showpage", {"-d", "gray"}, 0},
        {"CMYK, aliased, in bands", "0.5 setgray 10 10 500 700 rectfill showpage",
         {"-d", "cmyk", "-a", "0", "-B", "1"}, 0},
        {"one bit, with a prefix given", "0 0 100 100 rectfill showpage", {"-d", "mono", "-o", "page"}, 0},
        {"an error on the second page", "showpage nosuchoperator showpage", {}, 1},
    };
    for (const NullSinkCase& c : kCases) {
        SCOPED_TRACE(c.what);
        mvtest::TempDir theFolder;
        mvtest::WriteFileBytes(theFolder / "job.ps", std::string("%!PS\n") + c.document + "\n");
        std::vector<std::string> theArguments = {"-r", "72", "-f", "null"};
        theArguments.insert(theArguments.end(), c.options.begin(), c.options.end());
        theArguments.push_back((theFolder / "job.ps").string());
        const auto theRun = mvtest::RunProgram(kPsrun, theArguments, theFolder.path());
        EXPECT_EQ(theRun.exitCode, c.exitCode) << theRun.err;
        for (const auto& theEntry : fs::directory_iterator(theFolder.path())) {
            const std::string theName = theEntry.path().filename().string();
            EXPECT_TRUE(theName == "job.ps" || theName.ends_with(".txt")) << "written: " << theName;
        }
    }
}

// -f png and -f pnm still need a prefix; -f null needs none, and other formats are refused.
TEST(PsrunNullSink, OnlyTheNullSinkGoesWithoutAPrefix) {
    mvtest::TempDir theFolder;
    mvtest::WriteFileBytes(theFolder / "job.ps", "%!PS\nshowpage\n");
    const std::string theJob = (theFolder / "job.ps").string();
    EXPECT_EQ(mvtest::RunProgram(kPsrun, {"-r", "72", "-f", "pnm", theJob}, theFolder.path()).exitCode, 2);
    EXPECT_EQ(mvtest::RunProgram(kPsrun, {"-r", "72", "-f", "nul", theJob}, theFolder.path()).exitCode, 2);
    EXPECT_EQ(mvtest::RunProgram(kPsrun, {"-r", "72", "-f", "null", theJob}, theFolder.path()).exitCode, 0);
}

}  // namespace
