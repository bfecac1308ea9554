#include "Utilities/Errors/CanvasTimingLog.h"
#include "Utilities/Errors/OperationTimingLog.h"
#include "Utilities/Errors/TimingLog.h"

#include "Utilities/Settings/Settings.h"
#include "platform/kernel/Win32Error.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <string>

namespace {

// 2026-03-05 07:08:09 UTC.
constexpr int64_t kStartTime = 1772694489;
constexpr char kStartText[] = "Mar 05 07:08:09 2026";

int64_t gCounter = 0;  // nanoseconds
int64_t Counter() { return gCounter; }
int64_t Calendar() { return kStartTime; }
constexpr TimingLog::Clocks kFixedClocks{Counter, Calendar};

std::string Hex(uint32_t inValue) {
    char theText[16];
    snprintf(theText, sizeof theText, "%x", inValue);
    return theText;
}

// Local time is UTC while it lives.
class UTCTime {
public:
    UTCTime() {
        mZone.emplace("TZ", "UTC0");
        tzset();
    }
    ~UTCTime() {
        mZone.reset();
        tzset();
    }

private:
    std::optional<mvtest::ScopedEnv> mZone;
};

class TimingLogTest : public testing::Test {
protected:
    TimingLogTest() {
        TimingLog::SetClocksForTesting(&kFixedClocks);
        gCounter = 5000000000;
        EXPECT_EQ(SetLogDirectory(mDir.path().string().c_str()), ERROR_SUCCESS);
    }
    ~TimingLogTest() override { TimingLog::SetClocksForTesting(nullptr); }
    void Elapse(int64_t inMilliseconds) { gCounter += inMilliseconds * 1000000; }
    std::string Log(const char* inName) const { return mvtest::ReadFileBytes(mDir / inName); }
    bool Exists(const char* inName) const { return std::filesystem::exists(mDir / inName); }

    mvtest::TempDir mDir;
    mvtest::ScopedEnv mRegistry{"MORVELLAN_REGISTRY", (mDir / "registry").string()};
    UTCTime mTimeZone;
};

const std::string kCanvasHeader = "Version\tID\tStartTime\tDuration(ms)\tMemory(KB)\r\n";
const std::string kOperationHeader = "Version\tID\tStartTime\tDuration(ms)\tType\tCanvasID\tPath\r\n";

TEST_F(TimingLogTest, TimesAreShownWithoutWeekdayAndWithATwoDigitDay) {
    EXPECT_EQ(FormatLogTime(kStartTime), kStartText);
    EXPECT_EQ(FormatLogTime(0), "Jan 01 00:00:00 1970");
    EXPECT_EQ(FormatLogTime(1767225599), "Dec 31 23:59:59 2025");
}

TEST_F(TimingLogTest, IDsAreTwo15BitDraws) {
    uint32_t theFirst = NewTimingLogID();
    uint32_t theSecond = NewTimingLogID();
    EXPECT_NE(theFirst, theSecond);
    EXPECT_EQ((theFirst | theSecond) & 0x80008000u, 0u);
}

TEST_F(TimingLogTest, ACanvasLineIsWrittenOnlyWhenLoggingAndSlowEnough) {
    {
        CanvasTimingLog theQuietLog;  // LogOperations is off by default
        Elapse(5000);
        theQuietLog.Finish();
    }
    EXPECT_FALSE(Exists("Canvas.log"));

    ASSERT_EQ(WritePrefLong("LogOperations", 1), ERROR_SUCCESS);
    CanvasTimingLog theFastLog;
    Elapse(999);
    theFastLog.Finish();
    EXPECT_FALSE(Exists("Canvas.log"));

    CanvasTimingLog theLog;
    theLog.NoteMemory(5000000);
    theLog.NoteMemory(1000);
    Elapse(1000);
    theLog.Finish();
    EXPECT_EQ(Log("Canvas.log"),
              kCanvasHeader + "1\t" + Hex(theLog.GetID()) + "\t" + kStartText + "\t1000\t4882\r\n");
}

TEST_F(TimingLogTest, AnOperationWritesItsLineAndItsSaveLine) {
    ASSERT_EQ(WritePrefLong("LogOperations", 1), ERROR_SUCCESS);
    ASSERT_EQ(WritePrefLong("MaxOperationTime", 1500), ERROR_SUCCESS);
    OperationTimingLog theLog;
    theLog.SetType("Save As:");
    theLog.SetCanvasID(0xabc);
    theLog.SetPath("/srv/out/a b.png");
    Elapse(1500);
    theLog.Finish();
    const std::string theLine =
        "1\t" + Hex(theLog.GetID()) + "\t" + kStartText + "\t1500\tSave As:\tabc\t/srv/out/a b.png\r\n";
    EXPECT_EQ(Log("Operation.log"), kOperationHeader + theLine);
    EXPECT_EQ(Log("SaveAs.log"), kOperationHeader + theLine);
}

TEST_F(TimingLogTest, ASaveIsLoggedWhateverLogOperationsSays) {
    OperationTimingLog theLog;
    theLog.SetType("Save As:");
    theLog.SetPath("/srv/out/\ta\r\nb.png");
    Elapse(3);
    theLog.Finish();
    EXPECT_FALSE(Exists("Operation.log"));
    EXPECT_EQ(Log("SaveAs.log"), kOperationHeader + "1\t" + Hex(theLog.GetID()) + "\t" + kStartText +
                                     "\t3\tSave As:\t0\t/srv/out/ a  b.png\r\n");

    OperationTimingLog theUnsaved;
    theUnsaved.SetPath(std::string(256, 'p').c_str());  // too long: ignored
    theUnsaved.Finish();
    OperationTimingLog theLongType;
    theLongType.SetType(("\xc3\xa9" + std::string(300, 't')).c_str());
    theLongType.SetPath(std::string(255, 'p').c_str());
    theLongType.Finish();
    std::string theSaves = Log("SaveAs.log");
    EXPECT_NE(theSaves.find("\t\xc3\xa9" + std::string(253, 't') + "\t0\t" + std::string(255, 'p') + "\r\n"),
              std::string::npos);
    EXPECT_EQ(std::count(theSaves.begin(), theSaves.end(), '\n'), 3);
}

TEST_F(TimingLogTest, AFileAboveTheLimitStartsOverWithItsHeader) {
    ASSERT_EQ(WritePrefLong("LogOperations", 1), ERROR_SUCCESS);
    ASSERT_EQ(WritePrefLong("MaxOperationTime", 0), ERROR_SUCCESS);
    mvtest::WriteFileBytes(mDir / "Canvas.log", std::string(70000, 'x'));
    CanvasTimingLog theLog;
    theLog.Finish();
    const std::string theLine = "1\t" + Hex(theLog.GetID()) + "\t" + kStartText + "\t0\t0\r\n";
    EXPECT_EQ(Log("Canvas.log"), kCanvasHeader + theLine);

    // At the limit the file is kept and only the line is added.
    mvtest::WriteFileBytes(mDir / "Canvas.log", std::string(65535, 'x'));
    theLog.Finish();
    EXPECT_EQ(Log("Canvas.log"), std::string(65535, 'x') + theLine);

    ASSERT_EQ(WritePrefLong("LogMaxFileSize", 100), ERROR_SUCCESS);
    mvtest::WriteFileBytes(mDir / "Canvas.log", std::string(101, 'x'));
    theLog.Finish();
    EXPECT_EQ(Log("Canvas.log"), kCanvasHeader + theLine);
}

TEST_F(TimingLogTest, AnExistingEmptyFileGetsNoHeader) {
    ASSERT_EQ(WritePrefLong("LogOperations", 1), ERROR_SUCCESS);
    ASSERT_EQ(WritePrefLong("MaxOperationTime", 0), ERROR_SUCCESS);
    mvtest::WriteFileBytes(mDir / "Canvas.log", "");
    CanvasTimingLog theLog;
    theLog.Finish();
    EXPECT_EQ(Log("Canvas.log"), "1\t" + Hex(theLog.GetID()) + "\t" + kStartText + "\t0\t0\r\n");
}

TEST_F(TimingLogTest, TheBaseRecordWritesTheDefaultLog) {
    TimingLog theLog;
    Elapse(42);
    theLog.Finish();
    EXPECT_EQ(Log("default.log"), "Version\tID\tStartTime\tDuration(ms)\r\n1\t" + Hex(theLog.GetID()) + "\t" +
                                      kStartText + "\t42\r\n");
}

TEST_F(TimingLogTest, AFolderTooLongForTheFileNameLosesTheLine) {
    std::filesystem::path theFolder = mDir.path() / std::string(248 - mDir.path().string().size(), 'd');
    std::filesystem::create_directory(theFolder);
    ASSERT_EQ(theFolder.string().size() + 1, 250u);
    ASSERT_EQ(SetLogDirectory(theFolder.string().c_str()), ERROR_SUCCESS);
    OperationTimingLog theLog;
    EXPECT_EQ(theLog.GetPath(), theFolder.string() + "/");
    theLog.SetPath("/srv/out/a.png");
    theLog.Finish();
    EXPECT_EQ(theLog.Append("lost"), 0);
    EXPECT_TRUE(std::filesystem::is_empty(theFolder));
}

TEST_F(TimingLogTest, ALinkOrAnythingButAFileIsNotWritten) {
    mvtest::WriteFileBytes(mDir / "victim", "precious");
    std::filesystem::create_symlink(mDir / "victim", mDir / "SaveAs.log");
    ASSERT_EQ(mkfifo((mDir / "Operation.log").c_str(), 0600), 0);
    OperationTimingLog theLog;
    EXPECT_EQ(theLog.Append("line"), 0);  // the FIFO, not waited on
    theLog.SetPath("/srv/out/a.png");
    theLog.Finish();
    EXPECT_EQ(mvtest::ReadFileBytes(mDir / "victim"), "precious");
}

}  // namespace
