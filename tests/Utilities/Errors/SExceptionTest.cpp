#include "Utilities/Errors/SException.h"
#include "Utilities/Errors/SETranslator.h"

#include "platform/kernel/FaultTrap.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace pk = platform::kernel;

pk::FaultRecord Fault(uint32_t inCode, uintptr_t inAddress, uint32_t inAccess, uintptr_t inTarget) {
    pk::FaultRecord theFault;
    theFault.code = inCode;
    theFault.address = inAddress;
    theFault.access = inAccess;
    theFault.target = inTarget;
    return theFault;
}

TEST(SException, DescriptionsNameTheAccessOrTheCode) {
    struct Case {
        pk::FaultRecord fault;
        const char* text;
    };
    const Case kCases[] = {
        {Fault(pk::kExceptionAccessViolation, 0x401000, pk::kAccessRead, 0),
         "Code at 0x00401000 attempted to read from 0x00000000. "},
        {Fault(pk::kExceptionAccessViolation, 0x401000, pk::kAccessWrite, 0x7fff12345678),
         "Code at 0x00401000 attempted to write to 0x7fff12345678. "},
        {Fault(pk::kExceptionAccessViolation, 0x10, pk::kAccessExecute, 0x10),
         "Code at 0x00000010 attempted to write to 0x00000010. "},
        {Fault(pk::kExceptionIntDivideByZero, 0x401000, 0, 0x1234),
         "Code at 0x00401000 caused a System Exception 0xc0000094. "},
    };
    for (const Case& theCase : kCases) {
        SException theException(theCase.fault);
        EXPECT_STREQ(theException.Describe(), theCase.text);
    }
    SException theOther(Fault(pk::kExceptionIntDivideByZero, 1, 1, 0x1234));
    EXPECT_EQ(theOther.mTarget, 0u);
    EXPECT_EQ(theOther.mAccess, 0u);
    EXPECT_EQ(theOther.mRead, 0);
}

TEST(SException, TheLocationFollowsWhenBothFitIn255Characters) {
    SException theException(Fault(pk::kExceptionAccessViolation, 0x401000, pk::kAccessRead, 0));
    EXPECT_STREQ(theException.AddLocation("Canvas.cpp", 120),
                 "Code at 0x00401000 attempted to read from 0x00000000. "
                 "System Error caught at line 120 of Canvas.cpp. Base at 0x00000000.");

    // 54 characters of description; the location without the file name takes 55 more.
    const std::string theDescription = "Code at 0x00401000 attempted to read from 0x00000000. ";
    const size_t theRoom = 255 - theDescription.size() - std::string("System Error caught at line 7 of . Base at 0x00000000.").size();
    std::string theFits(theRoom, 'f');
    EXPECT_EQ(std::string(theException.AddLocation(theFits.c_str(), 7)).size(), 255u);
    std::string theTooLong(theRoom + 1, 'f');
    EXPECT_EQ(std::string(theException.AddLocation(theTooLong.c_str(), 7)), theDescription);
}

volatile uintptr_t gNowhere = 0;
volatile int gSink = 0;

__attribute__((noinline, no_sanitize("address", "undefined"))) int ReadNowhere() {
    return *reinterpret_cast<volatile int*>(gNowhere);
}

constexpr int kGuardLine = __LINE__ + 2;
void FaultInsideAGuard() {
    MV_SE_TRANSLATOR();
    gSink = ReadNowhere();
}

class SETranslatorDeathTest : public EventFileFixture {};

TEST_F(SETranslatorDeathTest, AFaultInsideAnAutomationCallIsReportedAndEndsTheProcess) {
    EXPECT_EXIT(FaultInsideAGuard(), testing::ExitedWithCode(1), "");
    const std::string theEvents = Events();
    const std::string theHead = "1\tMorvellan\t1\t4096\tCode at 0x";
    const std::string theTail = " attempted to read from 0x00000000. System Error caught at line " +
                                std::to_string(kGuardLine) + " of SExceptionTest.cpp. Base at 0x00000000.\n";
    ASSERT_GT(theEvents.size(), theHead.size() + theTail.size()) << theEvents;
    EXPECT_EQ(theEvents.substr(0, theHead.size()), theHead);
    EXPECT_EQ(theEvents.substr(theEvents.size() - theTail.size()), theTail);
    const std::string theAddress = theEvents.substr(theHead.size(), theEvents.size() - theHead.size() - theTail.size());
    EXPECT_GE(theAddress.size(), 8u);
    EXPECT_EQ(theAddress.find_first_not_of("0123456789abcdef"), std::string::npos) << theAddress;
}

TEST_F(SETranslatorDeathTest, AfterTheCallAFaultIsNoLongerReported) {
    EXPECT_DEATH(
        {
            { SETranslator theGuard("Gone.cpp", 1); }
            gSink = ReadNowhere();
        },
        "");
    EXPECT_EQ(Events(), "");
}

}  // namespace
