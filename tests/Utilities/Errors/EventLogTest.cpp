/*
 * Checks what reports leave in the event log, the registry and stderr, and when a fatal one ends
 * the process. Events, assertions and fatal reports become one-line records in the fixture's
 * private file, so a test can compare the whole file. The first event also registers its source,
 * but only if a module path was stored, which is why WriteModulePath comes first where
 * registration is expected. Assertions are logged and recoverable reports return unless the
 * preferences LogAsserts and AutoRecover are set to 0.
 */
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Errors/EventLog.h"

#include "Utilities/Settings/Settings.h"
#include "platform/kernel/Win32Error.h"
#include "platform/registry/Registry.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

namespace reg = platform::registry;

const std::string kSourceKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Morvellan";

class EventLogTest : public EventFileFixture {};

// Builds a line as the events file holds it, with the type number first, the text last and tabs
// between. Joining such lines gives the full expected file, so a missing or extra event fails the
// comparison.
std::string Record(int inType, const std::string& inText) {
    return std::to_string(inType) + "\tMorvellan\t1\t4096\t" + inText + "\n";
}

TEST_F(EventLogTest, TheFirstEventRegistersTheSourceAndEveryEventIsWritten) {
    ASSERT_EQ(WriteModulePath("/opt/morvellan/libMorvellan6.so"), ERROR_SUCCESS);
    EXPECT_EQ(EventSourceExists(nullptr, kEventSource), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(LogEvent("first", EventType::Information), 0);
    EXPECT_EQ(EventSourceExists("", kEventSource), ERROR_SUCCESS);

    reg::Value theValue;
    ASSERT_EQ(reg::GetValue(reg::Root::LocalMachine, kSourceKey, "CategoryCount", theValue), ERROR_SUCCESS);
    EXPECT_EQ(theValue.type, reg::REG_DWORD);
    // A REG_DWORD is stored with its low byte first, so these four bytes are the number 1.
    EXPECT_EQ(theValue.data, (std::vector<uint8_t>{1, 0, 0, 0}));
    ASSERT_EQ(reg::GetValue(reg::Root::LocalMachine, kSourceKey, "TypesSupported", theValue), ERROR_SUCCESS);
    EXPECT_EQ(theValue.data, (std::vector<uint8_t>{7, 0, 0, 0}));
    for (const char* theName : {"CategoryMessageFile", "EventMessageFile"}) {
        ASSERT_EQ(reg::GetValue(reg::Root::LocalMachine, kSourceKey, theName, theValue), ERROR_SUCCESS);
        EXPECT_EQ(theValue.type, reg::REG_SZ);
        // The path has 31 characters; the length of 32 takes in the terminating zero, which is
        // stored with the string.
        EXPECT_EQ(std::string(theValue.data.begin(), theValue.data.end()), std::string("/opt/morvellan/libMorvellan6.so", 32));
    }

    // Later events only write.
    ASSERT_EQ(reg::DeleteValue(reg::Root::LocalMachine, kSourceKey, "TypesSupported"), ERROR_SUCCESS);
    LogEvent("second", EventType::Error);
    // The deleted value would be back if the second event had registered the source again.
    EXPECT_EQ(reg::GetValue(reg::Root::LocalMachine, kSourceKey, "TypesSupported", theValue), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Events(), Record(4, "first") + Record(1, "second"));
}

TEST_F(EventLogTest, WithoutAModulePathTheSourceStaysUnregisteredButTheEventIsWritten) {
    // No module path has been stored in this test's registry, so there is no message file to
    // register.
    EXPECT_EQ(InstallEventSource(nullptr, kEventSource), ERROR_FILE_NOT_FOUND);
    LogEvent("still written", EventType::Warning);
    EXPECT_FALSE(reg::KeyExists(reg::Root::LocalMachine, kSourceKey));
    EXPECT_EQ(Events(), Record(2, "still written"));
}

TEST_F(EventLogTest, SourceNamesAndMachinesAreChecked) {
    ASSERT_EQ(WriteModulePath("/opt/morvellan/libMorvellan6.so"), ERROR_SUCCESS);
    std::string theLongName(65, 's');
    EXPECT_EQ(EventSourceExists(nullptr, theLongName.c_str()), ERROR_INVALID_DATA);
    EXPECT_EQ(InstallEventSource(nullptr, theLongName.c_str()), ERROR_INVALID_DATA);
    // 64 characters is the longest source name accepted; the 65 above are refused by both calls.
    EXPECT_EQ(InstallEventSource(nullptr, std::string(64, 's').c_str()), ERROR_SUCCESS);
    EXPECT_EQ(EventSourceExists("faraway", kEventSource), ERROR_BAD_NETPATH);
    EXPECT_EQ(WriteEventLog("faraway", kEventSource, "lost", EventType::Error), ERROR_BAD_NETPATH);
    // The local machine may be named, and only this event reaches the file; the one for the other
    // machine is dropped with an error.
    EXPECT_EQ(WriteEventLog("localhost", kEventSource, "kept", EventType::Error), 0);
    EXPECT_EQ(Events(), Record(1, "kept"));
}

TEST_F(EventLogTest, FinishedTextsAreWrittenAsTheyAreOnOneLine) {
    // LogEvent takes finished text, so the percent signs stay. The carriage return and the newline
    // each become a blank, which gives two blanks in the record.
    LogEvent("100% done\r\nnext %s %n", EventType::Warning);
    // The %s inside the argument is not expanded again once it has been inserted.
    LogEventFormat("Unable to delete file '%s' (%d)", EventType::Warning, "a%sb\nc", 5);
    // Formatted text is cut to 1023 characters.
    LogEventFormat("%s", EventType::Error, std::string(2000, 'x').c_str());
    EXPECT_EQ(Events(), Record(2, "100% done  next %s %n") + Record(2, "Unable to delete file 'a%sb c' (5)") +
                            Record(1, std::string(1023, 'x')));
}

TEST_F(EventLogTest, AssertionsAreErrorsWhileLogAssertsIsOn) {
    EXPECT_EQ(ReportAssertion("Bitmap.cpp", 42, "theLock"), 0);
    // The next statement takes its own line number minus one, so it must stay directly below this
    // assertion with nothing between them. The record names the source file without its
    // directories.
    MV_ASSERT(1 + 1 == 3);
    const int theLine = __LINE__ - 1;
    ReportAssertion("F.cpp", 1, std::string(300, 'e').c_str());
    std::string theLong = "Assertion Failed in F.cpp line 1 (" + std::string(300, 'e');
    // The whole message is cut to 255 characters, so the closing parenthesis is lost along with
    // part of the expression.
    theLong.resize(255);
    EXPECT_EQ(Events(), Record(1, "Assertion Failed in Bitmap.cpp line 42 (theLock)") +
                            Record(1, "Assertion Failed in EventLogTest.cpp line " + std::to_string(theLine) +
                                          " (1 + 1 == 3)") +
                            Record(1, theLong));
}

TEST_F(EventLogTest, AssertionsAreSilentWhenLogAssertsIsOff) {
    ASSERT_EQ(WritePrefLong("LogAsserts", 0), ERROR_SUCCESS);
    // The answer is 0 as before, so callers cannot tell from it whether the assertion was logged.
    EXPECT_EQ(ReportAssertion("Bitmap.cpp", 42, "theLock"), 0);
    EXPECT_EQ(Events(), "");
}

TEST_F(EventLogTest, ARecoverableFatalReportReturnsWhileAutoRecoverIsOn) {
    // The text ends in a bare percent sign, which must reach the log as it is.
    EXPECT_EQ(ReportFatal("Code at 0x00401000 caused a System Exception 0xc0000094. 100%", EventType::Error,
                          Recoverable::Yes),
              0);
    EXPECT_EQ(Events(), Record(1, "Code at 0x00401000 caused a System Exception 0xc0000094. 100%"));
}

// A suite of its own, because GoogleTest runs suites whose names end in DeathTest before the
// others.
class EventLogDeathTest : public EventFileFixture {};

TEST_F(EventLogDeathTest, AFatalReportEndsTheProcessUnlessRecoverable) {
    // The report runs in a child process that ends with code 1. Its record is in the shared events
    // file, which the parent reads at the end of the test.
    EXPECT_EXIT(ReportFatal("not recoverable", EventType::Error, Recoverable::No), testing::ExitedWithCode(1), "");
    // With recovery switched off, even a report marked recoverable ends the process.
    ASSERT_EQ(WritePrefLong("AutoRecover", 0), ERROR_SUCCESS);
    EXPECT_EXIT(ReportFatal("recovery off", EventType::Warning, Recoverable::Yes), testing::ExitedWithCode(1), "");
    EXPECT_EQ(Events(), Record(1, "not recoverable") + Record(2, "recovery off"));
}

TEST(DebugPrintf, FormatsShortFormatsAndPassesLongOnesUnformatted) {
    mvtest::ScopedEnv theEnv("MORVELLAN_DEBUG", "1");
    testing::internal::CaptureStderr();
    DebugPrintf("page %d of %s", 3, "a.pdf");
    // At 259 characters this format is too long to be expanded, so it is printed with its %d
    // intact and the argument is ignored.
    std::string theLongFormat = std::string(257, 'l') + "%d";
    DebugPrintf(theLongFormat.c_str(), 3);
    // Expanded text is cut to 511 characters; the prefix and the newline are not counted in that.
    DebugPrintf("%s", std::string(600, 'z').c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Morvellan: page 3 of a.pdf\nMorvellan: " + theLongFormat +
                                                          "\nMorvellan: " + std::string(511, 'z') + "\n");
}

}  // namespace
