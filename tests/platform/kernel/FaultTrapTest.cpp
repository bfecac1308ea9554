#include "platform/kernel/FaultTrap.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::kernel::FaultRecord;
using platform::kernel::FaultTrapScope;

constexpr int kHandledExit = 42;

bool NotHandledByTheTrap(int inStatus) { return !(WIFEXITED(inStatus) && WEXITSTATUS(inStatus) == kHandledExit); }

// Prints the record for the death test to match and ends the process as a real handler would.
void PrintAndExit(const FaultRecord& inFault, void* inContext) {
    char theText[160];
    int theLength = snprintf(theText, sizeof theText, "%s code=%08" PRIx32 " access=%" PRIu32 " target=%" PRIxPTR "\n",
                             static_cast<const char*>(inContext), inFault.code, inFault.access, inFault.target);
    (void)!write(STDERR_FILENO, theText, static_cast<size_t>(theLength));
    _exit(kHandledExit);
}

volatile uintptr_t gAddress = 0;
volatile int gZero = 0;
volatile int gSink = 0;

__attribute__((noinline, no_sanitize("address", "undefined"))) int ReadAt(uintptr_t inAddress) {
    return *reinterpret_cast<volatile int*>(inAddress);
}

__attribute__((noinline, no_sanitize("address", "undefined"))) void WriteAt(uintptr_t inAddress) {
    *reinterpret_cast<volatile int*>(inAddress) = 1;
}

__attribute__((noinline, no_sanitize("undefined"))) int Divide(int inValue) { return inValue / gZero; }

uintptr_t NoAccessPage() {
    void* thePage = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return reinterpret_cast<uintptr_t>(thePage);
}

TEST(FaultTrapDeathTest, AReadOfAddressZeroIsAnAccessViolationReadingZero) {
    EXPECT_EXIT(
        {
            FaultTrapScope theScope(PrintAndExit, const_cast<char*>("outer"));
            gSink = ReadAt(gAddress);
        },
        testing::ExitedWithCode(kHandledExit), "outer code=c0000005 access=0 target=0\n");
}

TEST(FaultTrapDeathTest, AWriteIsAnAccessViolationWritingItsTarget) {
    uintptr_t thePage = NoAccessPage();
    char theExpected[96];
    snprintf(theExpected, sizeof theExpected, "inner code=c0000005 access=1 target=%" PRIxPTR "\n", thePage + 8);
    EXPECT_EXIT(
        {
            FaultTrapScope theOuter(PrintAndExit, const_cast<char*>("outer"));
            FaultTrapScope theInner(PrintAndExit, const_cast<char*>("inner"));
            WriteAt(thePage + 8);
        },
        testing::ExitedWithCode(kHandledExit), theExpected);
}

TEST(FaultTrapDeathTest, ADivisionByZeroHasItsOwnCode) {
    EXPECT_EXIT(
        {
            FaultTrapScope theScope(PrintAndExit, const_cast<char*>("div"));
            gSink = Divide(7);
        },
        testing::ExitedWithCode(kHandledExit), "div code=c0000094 access=0 target=0\n");
}

TEST(FaultTrapDeathTest, AfterTheScopeAFaultCrashesAsBefore) {
    EXPECT_EXIT(
        {
            { FaultTrapScope theScope(PrintAndExit, const_cast<char*>("gone")); }
            gSink = ReadAt(gAddress);
        },
        NotHandledByTheTrap, "");
}

TEST(FaultTrapDeathTest, ASignalSentByKillIsNotAFault) {
    EXPECT_EXIT(
        {
            FaultTrapScope theScope(PrintAndExit, const_cast<char*>("kill"));
            raise(SIGFPE);
        },
        NotHandledByTheTrap, "");
}

}  // namespace
