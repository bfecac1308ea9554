/*
 * Checks the three outputs of the event log: the event file, the syslog socket and standard error.
 * Environment variables select the file and the debug output, and scoped helpers set them for one
 * test at a time; the syslog path is a global setting that its test must put back. Messages are
 * given line breaks and format characters on purpose, since a record has to stay on one line and
 * its text must not be read as a format.
 */
#include "platform/eventlog/EventLog.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using platform::eventlog::EventType;
using platform::eventlog::ReportEvent;

TEST(EventLog, EachRecordIsOneTabSeparatedLineInTheEventFile) {
    mvtest::TempDir theDir;
    mvtest::ScopedEnv theEnv("MORVELLAN_EVENTLOG", (theDir / "events.txt").string());
    // The carriage return and the line feed each become a blank, hence two blanks in the expected
    // line. The leading number is the event type: 2 for a warning, 1 for an error, 4 for
    // information.
    ReportEvent("Morvellan", EventType::Warning, 1, 4096, "first\r\nline %s %n 100%");
    ReportEvent("Morvellan", EventType::Error, 1, 4096, "second");
    // The length is given as 10 because a string built from the bare literal would end at the NUL
    // after three characters.
    ReportEvent("Morvellan", EventType::Information, 1, 4096, std::string("nul\0inside", 10));
    EXPECT_EQ(mvtest::ReadFileBytes(theDir / "events.txt"),
              "2\tMorvellan\t1\t4096\tfirst  line %s %n 100%\n"
              "1\tMorvellan\t1\t4096\tsecond\n"
              "4\tMorvellan\t1\t4096\tnul inside\n");
}

TEST(EventLog, LongTextsAreCutAtTheLimit) {
    mvtest::TempDir theDir;
    mvtest::ScopedEnv theEnv("MORVELLAN_EVENTLOG", (theDir / "events.txt").string());
    // The limit applies to the text alone: the fields before it are still written in full and the
    // 100 extra characters are dropped.
    ReportEvent("Morvellan", EventType::Error, 1, 4096, std::string(platform::eventlog::kMaxEventText + 100, 'x'));
    std::string theLine = mvtest::ReadFileBytes(theDir / "events.txt");
    EXPECT_EQ(theLine, "1\tMorvellan\t1\t4096\t" + std::string(platform::eventlog::kMaxEventText, 'x') + "\n");
}

TEST(EventLog, WithoutTheEventFileNothingIsWrittenThere) {
    mvtest::TempDir theDir;
    mvtest::ScopedEnv theEnv("MORVELLAN_EVENTLOG", std::nullopt);
    EXPECT_EQ(ReportEvent("Morvellan", EventType::Error, 1, 4096, "lost quietly"), 0);
}

TEST(EventLog, RecordsReachSyslogWithTheSourceAsIdent) {
    mvtest::TempDir theDir;
    std::string thePath = (theDir / "log").string();
    int theSocket = socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(theSocket, 0);
    sockaddr_un theAddress{};
    theAddress.sun_family = AF_UNIX;
    // The strict comparison leaves room for a final NUL, which the zeroed address already
    // provides.
    ASSERT_LT(thePath.size(), sizeof theAddress.sun_path);
    thePath.copy(theAddress.sun_path, thePath.size());
    // The receiving socket is bound before the path is handed over, so the first record already
    // finds a listener.
    ASSERT_EQ(bind(theSocket, reinterpret_cast<sockaddr*>(&theAddress), sizeof theAddress), 0);
    platform::eventlog::SetSyslogSocketPathForTesting(thePath.c_str());

    struct Case {
        EventType type;
        const char* priority;
    };
    // A syslog priority is the facility times 8 plus the severity. For the user facility, 1, an
    // error (3) gives 11, a warning (4) gives 12 and information (6) gives 14.
    for (Case theCase : {Case{EventType::Error, "<11>"}, Case{EventType::Warning, "<12>"},
                         Case{EventType::Information, "<14>"}}) {
        ReportEvent("Morvellan", theCase.type, 1, 4096, "disk\r\nfull");
        char theBuffer[512] = {};
        ssize_t theLength = recv(theSocket, theBuffer, sizeof theBuffer - 1, 0);
        ASSERT_GT(theLength, 0);
        std::string theMessage(theBuffer, static_cast<size_t>(theLength));
        EXPECT_EQ(theMessage.substr(0, 4), theCase.priority);
        // The time stamp differs from run to run, so the test compares the text on both sides of
        // it and checks the stamp by its length.
        std::string theTail = " Morvellan[" + std::to_string(getpid()) + "]: disk  full";
        ASSERT_GE(theMessage.size(), theTail.size());
        EXPECT_EQ(theMessage.substr(theMessage.size() - theTail.size()), theTail);
        EXPECT_EQ(theMessage.size(), 4 + 15 + theTail.size()) << theMessage;  // "Mmm dd hh:mm:ss"
    }
    // The path is global, so it is reset before the socket closes; later tests would otherwise
    // still send there.
    platform::eventlog::SetSyslogSocketPathForTesting(nullptr);
    close(theSocket);
}

TEST(EventLog, DebugOutputGoesToStandardErrorOnlyWhenAskedFor) {
    {
        mvtest::ScopedEnv theEnv("MORVELLAN_DEBUG", "1");
        testing::internal::CaptureStderr();
        platform::eventlog::OutputDebugString("state %d\n");
        // "%d" appears as written, and the message's own line feed becomes a blank before the one
        // that ends the line.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Morvellan: state %d \n");
    }
    // The variable being set is not enough: "0" and an empty value both keep the output off.
    for (const char* theValue : {"0", ""}) {
        mvtest::ScopedEnv theEnv("MORVELLAN_DEBUG", theValue);
        testing::internal::CaptureStderr();
        platform::eventlog::OutputDebugString("quiet");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

}  // namespace
