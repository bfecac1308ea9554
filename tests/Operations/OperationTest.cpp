// Operation: the operation text, the parse error, impersonation, the run's exception policy and the
// timing records.
#include "Operations/Operation.h"

#include "Utilities/Errors/ComError.h"
#include "Graphics/Bitmap.h"
#include "Utilities/Errors/CanvasTimingLog.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Settings/Settings.h"
#include "platform/kernel/Win32Error.h"
#include "tests/Utilities/Errors/EventFileFixture.h"
#include "tests/Utilities/Threads/LogonConfig.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// A canvas whose size is recorded but which has no pixels yet (its buffer handle reads 0).
class RecordedCanvas final : public Bitmap {
public:
    RecordedCanvas() {
        // The expected texts below print these two figures as "Width=10 Height=20". Depth is not
        // set here, so the 32 beside them comes from Bitmap itself.
        mWidth = 10;
        mHeight = 20;
    }
};

// Smallest concrete Operation: Do records that it was reached, then hands over to whatever mWork a
// test installs. A test tells a refused run from a completed one by mCalls staying 0 or becoming
// 1.
class TestOperation final : public Operation {
public:
    explicit TestOperation(Impersonation inImpersonation = Impersonation::Allowed)
        : Operation("Test Op:", inImpersonation) {}
    // With the caller's block: borrowed, or owned from now on.
    explicit TestOperation(Params& inBorrowed) : Operation("Test Op:", inBorrowed) {}
    explicit TestOperation(std::unique_ptr<Params> inOwned) : Operation("Test Op:", std::move(inOwned)) {}
    std::function<void()> mWork;
    int mCalls = 0;
    // Starts at -1 so that a 0 found later must have been stored by Do.
    int32_t mLastErrorSeen = -1;

protected:
    int32_t Do(Bitmap&) override {
        // Counted before mWork runs, so work that throws still counts as a call.
        ++mCalls;
        // Read before mWork, which could itself change the thread's last error.
        mLastErrorSeen = GetLastError();
        // Calling an empty std::function throws std::bad_function_call, which would make a test
        // without work look like a failed operation.
        if (mWork) mWork();
        return 0;
    }
};

class OperationTest : public EventFileFixture {
protected:
    // Runs the operation with the parameter string and answers the list's text ("" without errors).
    std::string Run(TestOperation& ioOperation, const char* inParameters,
                    Operation::CanvasLine inLine = Operation::CanvasLine::Log) {
        ioOperation.SetParameters(inParameters);
        ioOperation.Run(mCanvas, nullptr, inLine);
        // A successful run still leaves a list, only an empty one, and after TakeError there is
        // none, so both the pointer and HasErrors are checked.
        ErrorList* theList = ioOperation.GetError();
        return theList && theList->HasErrors() ? theList->GetText() : "";
    }
    RecordedCanvas mCanvas;
};

TEST_F(OperationTest, AParseErrorStopsTheRunBeforeImpersonationAndWork) {
    TestOperation theOperation;
    const std::string theText = Run(theOperation, "user=bob foo=1");
    // The user is named on purpose: impersonation is off by default and would add its own message
    // if it were reached. The text masks the user's value but shows foo's as given.
    EXPECT_EQ(theText, "Do not recognise parameter \"foo\"\n\n"
                       "Test Op: Parameters={user=**** foo=1} Canvas={Width=10 Height=20 Depth=32 Buffer=0}");
    EXPECT_EQ(theOperation.mCalls, 0);
}

TEST_F(OperationTest, ASuccessfulRunWorksOnceOnTheDestinationRectangle) {
    TestOperation theOperation;
    // Plants a stale error, so the 0 seen inside Do shows that Run clears the thread's last error
    // before the work.
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(Run(theOperation, "rect=1,2,30,40"), "");
    EXPECT_EQ(theOperation.mCalls, 1);
    EXPECT_EQ(theOperation.mLastErrorSeen, 0);
    EXPECT_EQ(theOperation.GetRect(), (IntRect{1, 2, 30, 40}));
    EXPECT_EQ(theOperation.GetText(),
              "Test Op: Parameters={rect=1,2,30,40} Canvas={Width=10 Height=20 Depth=32 Buffer=0}");
    // TakeError removes the list from the operation, so the GetError that follows finds none.
    ASSERT_NE(theOperation.TakeError(), nullptr);
    EXPECT_EQ(theOperation.GetError(), nullptr);
}

TEST_F(OperationTest, WithoutTheCanvasLineNothingIsAddedBeforeTheWork) {
    TestOperation theOperation;
    EXPECT_EQ(Run(theOperation, "", Operation::CanvasLine::Omit), "");
    EXPECT_EQ(theOperation.GetText(), "Test Op: Parameters={}");
    EXPECT_EQ(theOperation.mCalls, 1);
}

TEST_F(OperationTest, ImpersonationIsRefusedOrReportedAndNothingIsDrawn) {
    {
        TestOperation theOperation;
        EXPECT_EQ(Run(theOperation, "user=bob password=Zq9secret"),
                  "Impersonation is not currently enabled.\n\nTest Op: Parameters={user=**** password=****} "
                  "Canvas={Width=10 Height=20 Depth=32 Buffer=0}");
        EXPECT_EQ(theOperation.mCalls, 0);
    }
    // The block above depends on the preference still being off; from here on a named user gets as
    // far as the logon.
    ASSERT_EQ(WritePrefLong("EnableImpersonation", 1), 0);
    mvtest::UseLogonConfig(mDir / "pam", mvtest::LogonAnswer::kDeny);
    {
        TestOperation theOperation;
        const std::string theText = Run(theOperation, "user=bob password=Zq9secret domain=corp");
        // rfind with position 0 matches only at the start of the text. The rest of the message
        // names the account running the tests, so it is not compared.
        EXPECT_EQ(theText.rfind("Unable to impersonate user.  Current client process running as ' ", 0), 0u) << theText;
        // Only a process that may switch users asks the logon service.
        EXPECT_EQ(theOperation.GetError()->mWinError, geteuid() == 0 ? ERROR_LOGON_FAILURE : ERROR_PRIVILEGE_NOT_HELD);
        EXPECT_EQ(theText.find("Zq9secret"), std::string::npos) << theText;
        EXPECT_EQ(theOperation.mCalls, 0);
    }
    {
        // An operation that may not impersonate ignores the user.
        TestOperation theOperation(Operation::Impersonation::Refused);
        // Impersonation is enabled and the logon service denies everyone at this point, so an
        // empty text shows that no logon was attempted.
        EXPECT_EQ(Run(theOperation, "user=bob"), "");
        EXPECT_EQ(theOperation.mCalls, 1);
    }
}

// The work runs as the user, and the thread is itself again when Run returns, while the operation (and
// its timing line) still lives: also when the work throws midway.
TEST_F(OperationTest, TheWorkOfAnOperationNamingAUserRunsAsThatUser) {
    if (geteuid() != 0 || !getpwnam("nobody")) GTEST_SKIP() << "switching users needs root and the user nobody";
    ASSERT_EQ(WritePrefLong("EnableImpersonation", 1), 0);
    mvtest::UseLogonConfig(mDir / "pam", mvtest::LogonAnswer::kPermit);
    const std::filesystem::path theSecret = mDir / "secret.txt";
    mvtest::WriteFileBytes(theSecret, "root only");
    // Readable by its owner, root, alone: whether a read succeeds tells which user the thread is
    // acting as.
    ASSERT_EQ(chmod(theSecret.c_str(), 0600), 0);
    for (const bool theThrows : {false, true}) {
        SCOPED_TRACE(theThrows ? "the work throws" : "the work returns");
        TestOperation theOperation;
        // A refused read gives "", so the starting value must differ for the check to show that
        // the work ran.
        std::string theRead = "not run";
        theOperation.mWork = [&] {
            theRead = mvtest::ReadFileBytes(theSecret);
            if (theThrows) throw std::runtime_error("midway");
        };
        const std::string theText = Run(theOperation, "user=nobody password=Zq9secret");
        EXPECT_EQ(theText.rfind(theThrows ? "Unknown exception thrown." : "", 0), 0u) << theText;
        EXPECT_EQ(theRead, "");  // refused to nobody
        EXPECT_EQ(mvtest::ReadFileBytes(theSecret), "root only");  // the thread is itself again
    }
}

TEST_F(OperationTest, ExceptionsFromTheWorkFailTheOperation) {
    TestOperation theStatus;
    theStatus.mWork = [] { throw ComError(E_OUTOFMEMORY); };
    EXPECT_NE(Run(theStatus, ""), "");
    // The ComError does not leave Run; its HRESULT is kept in the list's mWinError2.
    EXPECT_EQ(theStatus.GetError()->mWinError2, E_OUTOFMEMORY);

    TestOperation theOther;
    theOther.mWork = [] { throw std::runtime_error("boom"); };
    // An exception of another type gets a fixed message. The operation's text follows it directly,
    // so "boom" does not appear between them.
    EXPECT_EQ(Run(theOther, "").rfind("Unknown exception thrown.\n\nTest Op:", 0), 0u);
}

TEST_F(OperationTest, TheTimingRecordsLearnTheMemoryTheTypeAndTheCanvas) {
    ASSERT_EQ(WritePrefLong("LogOperations", 1), 0);
    ASSERT_EQ(WritePrefLong("MaxOperationTime", 0), 0);
    ASSERT_EQ(SetLogDirectory(mDir.path().c_str()), 0);
    CanvasTimingLog theCanvasLog;
    {
        // The inner block destroys the operation before either timing record is read.
        TestOperation theOperation;
        // 32 x 40 pixels at 4 bytes each are 5120 bytes, the 5 expected at the end of the canvas
        // line.
        mCanvas.mWidth = 32;  // 5 KB of pixels
        mCanvas.mHeight = 40;
        ASSERT_EQ(mCanvas.Focus(), 0);
        theOperation.SetParameters("");
        // Called directly because the fixture's Run passes no timing log.
        theOperation.Run(mCanvas, &theCanvasLog, Operation::CanvasLine::Log);
    }
    const std::string theLine = theCanvasLog.FormatLine();
    // The substring from the last tab onward is the line's final field, tab included.
    EXPECT_EQ(theLine.substr(theLine.rfind('\t')), "\t5");
    char theId[16];
    std::snprintf(theId, sizeof theId, "%x", theCanvasLog.GetID());
    const std::string theLog = mvtest::ReadFileBytes(mDir / "Operation.log");
    // The tabs on both sides make the ID match as a whole field: an ID of 1a would not pass for 1.
    EXPECT_NE(theLog.find(std::string("\tTest Op:\t") + theId + "\t"), std::string::npos) << theLog;
}

TEST_F(OperationTest, ParameterBlocksAreBorrowedOrOwned) {
    {
        TestOperation theOperation;
        ASSERT_NE(theOperation.GetParams(), nullptr);
    }
    Params theBorrowed;
    TestOperation theBorrowing(theBorrowed);
    EXPECT_EQ(theBorrowing.GetParams(), &theBorrowed);
    // A borrowed block is not the operation's to give away, so the caller gets null, yet the
    // operation lets go of it all the same.
    EXPECT_EQ(theBorrowing.TakeParams(), nullptr);
    EXPECT_EQ(theBorrowing.GetParams(), nullptr);

    auto theOwned = std::make_unique<Params>();
    // Noted before the move, which leaves theOwned null.
    Params* theAddress = theOwned.get();
    TestOperation theOwning(std::move(theOwned));
    EXPECT_EQ(theOwning.GetParams(), theAddress);
    EXPECT_EQ(theOwning.TakeParams().get(), theAddress);
}

TEST_F(OperationTest, AnOperationWhoseBlockCouldNotBeMadeRefusesToRun) {
    // Braces are needed: with parentheses this line would declare a function. The null block
    // stands for a failed allocation, and Run must report error 8 without calling Do.
    TestOperation theOperation{std::unique_ptr<Params>()};
    EXPECT_EQ(Run(theOperation, ""),
              "A Windows error occurred that indicates that there was not enough memory (8).\n\n"
              "Test Op: Parameters={} Canvas={Width=10 Height=20 Depth=32 Buffer=0}");
    EXPECT_EQ(theOperation.mCalls, 0);
}

}  // namespace
