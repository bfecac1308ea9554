// The wrapper every automation method follows, over a toy class with an engine object: argument checks,
// the one engine call, the reports of failures and exceptions, and the fatal report of a fault.
#include "COM_Object/AutomationObject.h"
#include "Utilities/Errors/ComError.h"
#include "Utilities/Settings/Settings.h"
#include "platform/com/Registrar.h"
#include "tests/COM_Object/AutomationTestSupport.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using automationtest::TakeErrorDetails;
using platform::com::ComPtr;

namespace {

// The id ties the toy to the registration made in SetUp, from which the reports take their source
// name.
constexpr CLSID kToyClass{0x5C0F3F6E, 0x1B7A, 0x4C55, {0x9E, 0x1D, 0x27, 0x63, 0x3B, 0xB0, 0x51, 0x0A}};

struct IToy : IDispatch {
    static constexpr IID kIID{0x7E4A8B21, 0x6D0C, 0x4F7B, {0xA3, 0x55, 0x10, 0x2E, 0x9B, 0x4C, 0x77, 0x01}};
    virtual HRESULT get_Value(int32_t* outValue) = 0;
    virtual HRESULT Poke(int32_t inHow) = 0;

protected:
    // Protected and not virtual, so the object cannot be deleted through an interface pointer.
    ~IToy() = default;
};

// The values matter: kFailWithList is 1, and that 1 turns up in the expected text "Set Toy Value
// =  1".
enum How : int32_t { kSucceed, kFailWithList, kFailWithStatus, kThrowComError, kThrowOther, kFault };

// Being volatile, the null address is unknown to the compiler, which therefore cannot drop or
// rewrite the faulting read. gSink keeps the result in use for the same reason.
volatile uintptr_t gNowhere = 0;
volatile int gSink = 0;

// The sanitizers are turned off for this function, or they would report the bad read themselves
// before the fault reached the handler under test.
__attribute__((noinline, no_sanitize("address", "undefined"))) int ReadNowhere() {
    return *reinterpret_cast<volatile int*>(gNowhere);
}

class EToy : public EObject {
public:
    // Returns 0 for success, the convention CallEngine reads; mCalls lets a test prove whether the
    // engine was reached at all.
    int32_t GetValue(int32_t& outValue) {
        ++mCalls;
        outValue = 42;
        return 0;
    }
    int32_t Poke(int32_t inHow) {
        ++mCalls;
        // Each way of failing takes its own route: an entry in the error list, a status reported
        // to that list, a thrown ComError, a foreign exception, or a memory fault that ends the
        // process before its return.
        switch (inHow) {
            case kFailWithList: return SetPropertyError("Toy Value", inHow, 0, 0);
            case kFailWithStatus: return ReportStatus(mComError);
            case kThrowComError: throw ComError(mComError);
            case kThrowOther: throw std::runtime_error("not a status");
            case kFault: gSink = ReadNowhere(); return 0;
            default: return 0;
        }
    }
    int mCalls = 0;
    // The status used by both kFailWithStatus and kThrowComError, so a test can send one value
    // down both routes.
    HRESULT mComError = E_OUTOFMEMORY;
};

class Toy final : public AutomationObject<Toy, IToy> {
public:
    static constexpr CLSID kClassId = kToyClass;
    using AutomationObject::AutomationObject;
    static const platform::com::DispatchTable& Table() {
        using M = platform::com::DispatchMembers<Toy>;
        // The numbers are the dispatch ids; the Invoke test calls Poke by its 2. Both tables are
        // static, so the reference returned stays valid.
        static constexpr platform::com::DispatchMember kMembers[] = {
            M::PropertyGet<&Toy::get_Value>(u"Value", 1),
            M::Method<&Toy::Poke>(u"Poke", 2),
        };
        static constexpr platform::com::DispatchTable kTable{IToy::kIID, kMembers};
        return kTable;
    }

    HRESULT get_Value(int32_t* outValue) override {
        MV_SE_TRANSLATOR();
        // Checked outside CallEngine, so a null pointer returns at once, with no engine call and
        // no error details.
        if (!outValue) return E_POINTER;
        return CallEngine(mEngine, [&] { return mEngine.GetValue(*outValue); });
    }
    // Two lines below this one stands the MV_SE_TRANSLATOR() of Poke, the line a fault report
    // names. A line inserted between them breaks the death test.
    static constexpr int kPokeLine = __LINE__ + 2;
    HRESULT Poke(int32_t inHow) override {
        MV_SE_TRANSLATOR();
        return CallEngine(mEngine, [&] { return mEngine.Poke(inHow); });
    }

    EToy mEngine;
};

class AutomationCallTest : public EventFileFixture {
protected:
    void SetUp() override {
        // The library path need not exist, since the fixture makes the toy directly in this
        // program.
        ASSERT_EQ(platform::com::RegisterInprocClass(
                      {kToyClass, "Toy", "MvTest.AutomationToy", "1", "Neutral", "Required", "/nowhere/libtoy.so"}),
                  S_OK);
    }
    // The cast holds because mToy is made as a Toy in this fixture and not replaced.
    Toy& Engine() { return *static_cast<Toy*>(mToy.get()); }

    // Created before SetUp registers the class, so the source name in a report has to be looked up
    // when the failure happens, not at construction.
    ComPtr<IToy> mToy = automationtest::Make<Toy, IToy>();
};

TEST_F(AutomationCallTest, ANullOutPointerIsRefusedBeforeTheEngineIsCalled) {
    EXPECT_EQ(mToy->get_Value(nullptr), E_POINTER);
    EXPECT_EQ(Engine().mEngine.mCalls, 0);
    EXPECT_FALSE(TakeErrorDetails().present);
    int32_t theValue = 0;
    EXPECT_EQ(mToy->get_Value(&theValue), S_OK);
    EXPECT_EQ(theValue, 42);
    EXPECT_EQ(Engine().mEngine.mCalls, 1);
}

TEST_F(AutomationCallTest, AnEngineFailureIsReportedWithTheClassProgIdAndInterface) {
    EXPECT_EQ(mToy->Poke(kFailWithList), E_FAIL);
    EXPECT_EQ(Engine().mEngine.mCalls, 1);
    EXPECT_EQ(Engine().mEngine.GetError(), nullptr);  // taken and deleted by the report
    const automationtest::ErrorDetails theError = TakeErrorDetails();
    ASSERT_TRUE(theError.present);
    // The source is the registered program id with the version joined by a dot:
    // "MvTest.AutomationToy" and "1".
    EXPECT_EQ(theError.source, "MvTest.AutomationToy.1");
    EXPECT_EQ(theError.guid, IToy::kIID);
    EXPECT_EQ(theError.description, "Unable to set property.\n\nSet Toy Value  =  1");

    // A success after a failure leaves no old entry in the engine's list.
    EXPECT_EQ(mToy->Poke(kSucceed), S_OK);
    EXPECT_EQ(Engine().mEngine.GetError(), nullptr);
}

TEST_F(AutomationCallTest, AnUnregisteredClassReportsWithoutASource) {
    // Only the registration goes; the object already made keeps working, and its reports lose the
    // source but not the description.
    ASSERT_EQ(platform::com::UnregisterInprocClass({kToyClass, "Toy", "MvTest.AutomationToy", "1", "", "", ""}), S_OK);
    EXPECT_EQ(mToy->Poke(kFailWithList), E_FAIL);
    const automationtest::ErrorDetails theError = TakeErrorDetails();
    ASSERT_TRUE(theError.present);
    EXPECT_EQ(theError.source, "");
    EXPECT_EQ(theError.description, "Unable to set property.\n\nSet Toy Value  =  1");
}

TEST_F(AutomationCallTest, LogErrorsWritesEachReportAsOneWarning) {
    EXPECT_EQ(mToy->Poke(kFailWithList), E_FAIL);
    // Without the setting a failure writes no event, so the one line expected below comes from the
    // second Poke alone.
    EXPECT_EQ(Events(), "");

    ASSERT_EQ(WritePrefLong("LogErrors", 1), 0);
    EXPECT_EQ(mToy->Poke(kFailWithList), E_FAIL);
    const std::string theDescription = TakeErrorDetails().description;
    std::string theOneLine = theDescription;
    // An event takes one line in the file, so the description's line breaks are expected as
    // spaces.
    for (char& theChar : theOneLine)
        if (theChar == '\n') theChar = ' ';
    EXPECT_EQ(Events(), "2\tMorvellan\t1\t4096\t" + theOneLine + "\n");
}

// A status thrown out of the engine and one the engine reports in its list read alike.
TEST_F(AutomationCallTest, ExceptionsAndReportedStatusesBecomeEFailWithTheirTexts) {
    struct Case {
        HRESULT error;
        const char* text;
    };
    // The third status lies 0x10 above 0x80040200, which gives the number 16 in its text. The
    // fourth has no known text and is shown as its hexadecimal value.
    const Case kCases[] = {
        {E_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
        {E_INVALIDARG, "The parameter is incorrect."},
        {MakeHResult(0x80040210), "IDispatch error #16"},
        {MakeHResult(0x80991234), "Unknown error 0x80991234"},
    };
    for (const Case& theCase : kCases) {
        Engine().mEngine.mComError = theCase.error;
        for (How theHow : {kThrowComError, kFailWithStatus}) {
            EXPECT_EQ(mToy->Poke(theHow), E_FAIL);
            const automationtest::ErrorDetails theError = TakeErrorDetails();
            EXPECT_EQ(theError.description, theCase.text) << theHow;
            EXPECT_EQ(theError.source, "MvTest.AutomationToy.1");
        }
    }
    // An exception that is not a ComError gets a fixed text; its own message, "not a status", does
    // not appear.
    EXPECT_EQ(mToy->Poke(kThrowOther), E_FAIL);
    EXPECT_EQ(TakeErrorDetails().description, "Unknown exception thrown");
}

TEST_F(AutomationCallTest, ErrorInformationIsOfferedForTheClassInterfaceOnly) {
    ComPtr<ISupportErrorInfo> theSupport = mToy.As<ISupportErrorInfo>();
    ASSERT_TRUE(theSupport);
    EXPECT_EQ(theSupport->InterfaceSupportsErrorInfo(IToy::kIID), S_OK);
    // The toy also implements the two base interfaces, yet error details are offered for IToy
    // alone.
    EXPECT_EQ(theSupport->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    EXPECT_EQ(theSupport->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
}

TEST_F(AutomationCallTest, FailuresThroughIDispatchCarryTheDescriptionAndSource) {
    VARIANT theHow;
    theHow.vt = VT_I4;
    theHow.lVal = kFailWithList;
    // One positional argument and no named ones.
    DISPPARAMS theParams{&theHow, nullptr, 1, 0};
    EXCEPINFO theException{};
    // Through Invoke the method's E_FAIL moves into scode, and the call itself answers
    // DISP_E_EXCEPTION.
    EXPECT_EQ(mToy->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &theParams, nullptr, &theException, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(theException.scode, E_FAIL);
    EXPECT_EQ(platform::com::BStrToUtf8(theException.bstrSource), "MvTest.AutomationToy.1");
    EXPECT_EQ(platform::com::BStrToUtf8(theException.bstrDescription), "Unable to set property.\n\nSet Toy Value  =  1");
    // The caller of Invoke owns the strings in the structure and frees them.
    platform::com::ClearExcepInfo(&theException);
}

// googletest runs suites whose names end in DeathTest before the others.
class AutomationCallDeathTest : public AutomationCallTest {};

TEST_F(AutomationCallDeathTest, AFaultInsideAMethodIsOneErrorEventAndExitCodeOne) {
    // The fault ends a child process, not the test itself; the event it wrote is then read back
    // from the file here. The empty pattern accepts any error output.
    EXPECT_EXIT(mToy->Poke(kFault), testing::ExitedWithCode(1), "");
    const std::string theEvents = Events();
    // rfind with position 0 tests for a prefix. The code address after it changes from run to run
    // and is left out of the comparison.
    EXPECT_EQ(theEvents.rfind("1\tMorvellan\t1\t4096\tCode at 0x", 0), 0u) << theEvents;
    EXPECT_NE(theEvents.find("attempted to read from 0x00000000. System Error caught at line " +
                             std::to_string(Toy::kPokeLine) + " of AutomationCallTest.cpp. Base at 0x00000000.\n"),
              std::string::npos)
        << theEvents;
}

}  // namespace
