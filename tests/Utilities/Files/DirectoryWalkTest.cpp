#include "Utilities/Files/DirectoryWalk.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int32_t Collect(const char* inPath, void* inData) {
    static_cast<std::vector<std::string>*>(inData)->push_back(inPath);
    return 0;
}

int32_t StopAtB(const char* inPath, void*) { return std::string(inPath).ends_with("/b") ? 42 : 0; }

class DirectoryWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(mDir / "sub/deeper");
        for (const char* theName : {"a", "b", "sub/c", "sub/deeper/d"}) mvtest::WriteFileBytes(mDir / theName, "x");
        std::filesystem::create_directory_symlink(mDir / "sub", mDir / "loop");
    }
    std::vector<std::string> Walk(int32_t inMaxDepth) {
        std::vector<std::string> theFiles;
        EXPECT_EQ(0, FindInDirectory(mDir.path().c_str(), &Collect, inMaxDepth, &theFiles));
        for (auto& theFile : theFiles) theFile = theFile.substr(mDir.path().string().size() + 1);
        std::sort(theFiles.begin(), theFiles.end());
        return theFiles;
    }
    mvtest::TempDir mDir;
};

TEST_F(DirectoryWalkTest, TheMaximumDepthLimitsTheFoldersVisited) {
    // A link to a folder is handed over as a file and never walked into.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "loop"}), Walk(1));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "loop", "sub/c"}), Walk(2));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "loop", "sub/c", "sub/deeper/d"}), Walk(5));
}

TEST_F(DirectoryWalkTest, TheFirstNonZeroAnswerStopsTheWalk) {
    EXPECT_EQ(42, FindInDirectory(mDir.path().c_str(), &StopAtB, 5, nullptr));
}

TEST_F(DirectoryWalkTest, StartsThatAreFilesMissingOrTooLong) {
    std::vector<std::string> theFiles;
    const std::string theFile = (mDir / "a").string();
    EXPECT_EQ(0, FindInDirectory(theFile.c_str(), &StopAtB, 1, &theFiles));
    EXPECT_EQ(0, FindInDirectory(theFile.c_str(), &Collect, 1, &theFiles));
    EXPECT_EQ(std::vector<std::string>{theFile}, theFiles);
    EXPECT_EQ(0, FindInDirectory((mDir / "missing").c_str(), &Collect, 1, &theFiles));
    EXPECT_EQ(0, FindInDirectory("", &Collect, 1, &theFiles));
    EXPECT_EQ(0, FindInDirectory((mDir.path().string() + "/" + std::string(260, 'x')).c_str(), &Collect, 1, &theFiles));
    EXPECT_EQ(1u, theFiles.size());
}

}  // namespace
