#include "platform/kernel/Win32Error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

namespace {

TEST(Win32Error, ErrnoValuesMapToTheirWin32Codes) {
    struct Case {
        int errnoValue;
        int32_t code;
    };
    const Case kCases[] = {
        {0, ERROR_SUCCESS},          {ENOENT, ERROR_FILE_NOT_FOUND},    {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED}, {ENOMEM, ERROR_NOT_ENOUGH_MEMORY}, {EEXIST, ERROR_FILE_EXISTS},
        {ENOSPC, ERROR_DISK_FULL},   {EINVAL, ERROR_INVALID_PARAMETER},  {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {EMFILE, ERROR_TOO_MANY_OPEN_FILES}, {ETIMEDOUT, ERROR_TIMEOUT}, {EHOSTDOWN, ERROR_GEN_FAILURE},
    };
    for (const Case& theCase : kCases) EXPECT_EQ(Win32ErrorFromErrno(theCase.errnoValue), theCase.code) << theCase.errnoValue;
}

TEST(Win32Error, LastErrorBelongsToEachThread) {
    EXPECT_EQ(SetLastErrorFromErrno(ENOENT), ERROR_FILE_NOT_FOUND);
    int32_t theOtherThread = -1;
    std::thread([&] {
        theOtherThread = GetLastError();
        SetLastError(ERROR_ACCESS_DENIED);
    }).join();
    EXPECT_EQ(theOtherThread, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Win32Error, MessageTextsAreTheSystemSentencesWithInsertsLeftAlone) {
    EXPECT_STREQ(SystemMessageText(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified.");
    EXPECT_STREQ(SystemMessageText(ERROR_ACCESS_DENIED), "Access is denied.");
    EXPECT_STREQ(SystemMessageText(ERROR_BAD_EXE_FORMAT), "%1 is not a valid Win32 application.");
    EXPECT_EQ(SystemMessageText(123456), nullptr);
    EXPECT_EQ(SystemMessageText(-1), nullptr);
}

TEST(Win32Error, EveryMappedCodeHasAMessage) {
    for (int theErrno = 1; theErrno < 134; ++theErrno) {
        EXPECT_NE(SystemMessageText(Win32ErrorFromErrno(theErrno)), nullptr) << theErrno;
    }
}

}  // namespace
