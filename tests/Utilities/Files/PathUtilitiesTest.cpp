/*
 * Checks the splitting of paths into extension, name and folder, the recognition of URLs, and
 * string copies bounded by an array size. Tests that pass bad input run on the event fixture,
 * because a refused argument or a cut copy must also leave its condition as text in the event log.
 */
#include "Utilities/Files/PathUtilities.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

namespace {

using PathUtilities = EventFileFixture;

TEST_F(PathUtilities, ExtensionsNamesAndFolders) {
    // Both separators count, and a folder keeps its trailing one. A drive letter without a
    // backslash still gives a folder, "C:\", although the name keeps the drive.
    const struct {
        const char* path;
        const char* extension;
        const char* name;
        const char* folder;  // null: none
    } kCases[] = {
        {"C:\\a.b\\c", "b\\c", "c", "C:\\a.b\\"},  // the last dot anywhere counts
        {"C:\\a\\c", "", "c", "C:\\a\\"},
        {"C:file.tif", "tif", "C:file.tif", "C:\\"},
        {"/tmp/Morvellan/mv512.tif", "tif", "mv512.tif", "/tmp/Morvellan/"},
        {"picture", "", "picture", nullptr},
        {"dir/", "", "", "dir/"},
        {"", "", "", nullptr},
    };
    for (const auto& theCase : kCases) {
        EXPECT_STREQ(theCase.extension, GetPathExtension(theCase.path)) << theCase.path;
        EXPECT_STREQ(theCase.name, GetPathFileName(theCase.path)) << theCase.path;
        // Starts with old text so that the cases without a folder prove the output is emptied and
        // not merely left alone.
        std::string theFolder = "stale";
        EXPECT_EQ(theCase.folder != nullptr, GetPathFolder(theCase.path, theFolder)) << theCase.path;
        EXPECT_EQ(theCase.folder ? theCase.folder : "", theFolder) << theCase.path;
    }
    EXPECT_STREQ("", GetPathExtension(nullptr));
    EXPECT_NE(std::string::npos, Events().find("(inPath)")) << Events();
}

TEST(PathUtilitiesURL, OnlyTheNetworkSchemesAreURLs) {
    EXPECT_TRUE(IsURL("HTTP://example/x.mov"));
    EXPECT_TRUE(IsURL("rtsp://host"));
    EXPECT_TRUE(IsURL("ftp://host"));
    EXPECT_FALSE(IsURL("file:///tmp/x"));
    EXPECT_FALSE(IsURL("http:/"));
    EXPECT_FALSE(IsURL(nullptr));
}

TEST_F(PathUtilities, BoundedCopiesCutToTheCapacity) {
    char theBuffer[8];
    EXPECT_TRUE(CopyBounded(theBuffer, "1234567", sizeof theBuffer));
    EXPECT_STREQ("1234567", theBuffer);
    // Eight bytes hold seven characters and the terminator, so "123456789" is cut after the 7 and
    // the cut is answered with false.
    EXPECT_FALSE(CopyBounded(theBuffer, "123456789", sizeof theBuffer));
    EXPECT_STREQ("1234567", theBuffer);
    EXPECT_TRUE(CopyBounded(theBuffer, "ab", sizeof theBuffer));
    EXPECT_TRUE(ConcatBounded(theBuffer, "cdefg", sizeof theBuffer));
    EXPECT_STREQ("abcdefg", theBuffer);
    // The buffer already holds seven characters, so nothing of the addition fits and the text
    // stays as it was, still terminated.
    EXPECT_FALSE(ConcatBounded(theBuffer, "h", sizeof theBuffer));
    EXPECT_STREQ("abcdefg", theBuffer);
    EXPECT_NE(std::string::npos, Events().find("(len < inArraySize)")) << Events();
    EXPECT_NE(std::string::npos, Events().find("(len1 + len2 < inArraySize)")) << Events();
}

}  // namespace
