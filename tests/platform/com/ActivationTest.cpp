// Activation end to end: the test server registered in a private registry, found by ProgID, loaded,
// attached, asked for objects, and unloaded again.
#include "platform/com/Activation.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/ServerLibrary.h"
#include "platform/com/Utf16.h"
#include "platform/kernel/Win32Error.h"
#include "platform/registry/Registry.h"
#include "tests/platform/com/ComTestSupport.h"
#include "tests/platform/com/testserver/TestServerIds.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace reg = platform::registry;
using platform::com::ComPtr;
using platform::com::ServerRegistration;

namespace {

const std::string kServer = MV_TEST_SERVER;

class ActivationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Unloads whatever an earlier test left behind, so registration starts with the server not
        // loaded. Registration itself then writes one attach and one detach to the log before each
        // test body runs.
        CoFreeUnusedLibraries();
        ASSERT_EQ(S_OK, platform::com::CallServerRegistration(kServer, ServerRegistration::Register));
    }
    // Runs before the members are destroyed, so a server unloaded here still finds its log
    // variable and the folder it writes to.
    void TearDown() override { CoFreeUnusedLibraries(); }

    std::string Log() const { return mvtest::ReadFileBytes(mDir / "server.log"); }

    // Answers a value under the classes root as text without its closing zeros. A missing value
    // reads "(missing)", which keeps it apart from one that exists but is empty.
    static std::string Text(std::string_view inKey, std::string_view inName = "") {
        reg::Value theValue;
        if (reg::GetValue(reg::Root::ClassesRoot, inKey, inName, theValue) != ERROR_SUCCESS) return "(missing)";
        std::string theText(theValue.data.begin(), theValue.data.end());
        while (!theText.empty() && theText.back() == '\0') theText.pop_back();
        return theText;
    }

    // Declared first so that it is destroyed last: the variables below name paths inside this
    // folder. All of them are in place before SetUp registers the server, which keeps the
    // registration out of any other registry.
    mvtest::TempDir mDir;
    mvtest::ScopedEnv mRegistry{"MORVELLAN_REGISTRY", mDir.path().string()};
    mvtest::ScopedEnv mLog{testserver::kLogVariable, (mDir / "server.log").string()};
    // Cleared for each test, so a value from the surrounding environment cannot make the server
    // refuse to attach.
    mvtest::ScopedEnv mRefuse{testserver::kRefuseVariable, std::nullopt};
};

// Reads a property without arguments and turns it into text with its type, such as "BSTR:widget".
// A failed call reads "failed", so two objects can be compared by their texts alone.
std::string Describe(IDispatch* inObject, DISPID inMember) {
    DISPPARAMS theNone{nullptr, nullptr, 0, 0};
    VARIANT theValue;
    HRESULT theResult = inObject->Invoke(inMember, IID_NULL, 0, DISPATCH_PROPERTYGET, &theNone, &theValue, nullptr, nullptr);
    std::string theText = SUCCEEDED(theResult) ? comtest::Describe(theValue) : "failed";
    VariantClear(&theValue);
    return theText;
}

TEST_F(ActivationTest, RegistrationWritesAndRemovesTheClassKeys) {
    const std::string theClassKey = "CLSID\\" + platform::com::GuidToString(testserver::kWidgetClass);
    EXPECT_EQ("Widget Class", Text("MvTest.Widget"));
    // The name without a version leads through CurVer to the versioned name, and that one holds
    // the class id.
    EXPECT_EQ("MvTest.Widget.1", Text("MvTest.Widget\\CurVer"));
    EXPECT_EQ(platform::com::GuidToString(testserver::kWidgetClass), Text("MvTest.Widget.1\\CLSID"));
    EXPECT_EQ("Widget Class", Text(theClassKey));
    EXPECT_EQ("MvTest.Widget.1", Text(theClassKey + "\\ProgID"));
    EXPECT_EQ("MvTest.Widget", Text(theClassKey + "\\VersionIndependentProgID"));
    EXPECT_TRUE(reg::KeyExists(reg::Root::ClassesRoot, theClassKey + "\\Programmable"));
    EXPECT_EQ(kServer, Text(theClassKey + "\\InprocServer32"));
    EXPECT_EQ("Neutral", Text(theClassKey + "\\InprocServer32", "ThreadingModel"));
    EXPECT_EQ("Required", Text(theClassKey + "\\InprocServer32", "Synchronization"));
    // The second class is registered without this value, so it is written per class and not for
    // the whole server.
    EXPECT_EQ("(missing)", Text("CLSID\\" + platform::com::GuidToString(testserver::kSoloClass) + "\\InprocServer32",
                                "Synchronization"));
    EXPECT_EQ("attach\ndetach\n", Log()) << "registration loads the library and lets it go again";

    ASSERT_EQ(S_OK, platform::com::CallServerRegistration(kServer, ServerRegistration::Unregister));
    EXPECT_FALSE(reg::KeyExists(reg::Root::ClassesRoot, "MvTest.Widget"));
    EXPECT_FALSE(reg::KeyExists(reg::Root::ClassesRoot, "MvTest.Widget.1"));
    EXPECT_FALSE(reg::KeyExists(reg::Root::ClassesRoot, theClassKey));
    EXPECT_TRUE(reg::KeyExists(reg::Root::ClassesRoot, "CLSID")) << "the CLSID key itself stays";
    // Win32 error 126 says that the module was not found.
    EXPECT_EQ(platform::com::CallServerRegistration(kServer + ".missing", ServerRegistration::Register),
              HRESULT_FROM_WIN32(126));
}

TEST_F(ActivationTest, MvregRegistersAndUnregistersALibrary) {
    mvtest::TempDir theDir;
    const auto theMvreg = [&theDir](const char* inCommand, const std::string& inLibrary) {
        // The tool is a process of its own, yet it works on the private registry because the
        // fixture's variable is in the environment. That is why the checks below see its changes.
        return mvtest::RunProgram(MV_BINARY_DIR "/mvreg", {inCommand, inLibrary}, theDir.path()).exitCode;
    };
    // SetUp has already registered the server, so unregistering comes first; the register after it
    // then has something to prove.
    ASSERT_EQ(0, theMvreg("unregister", kServer));
    EXPECT_FALSE(reg::KeyExists(reg::Root::ClassesRoot, "MvTest.Widget"));
    ASSERT_EQ(0, theMvreg("register", kServer));
    EXPECT_EQ("MvTest.Widget.1", Text("MvTest.Widget\\CurVer"));
    EXPECT_NE(0, theMvreg("register", kServer + ".missing"));
}

TEST_F(ActivationTest, ProgIdsAndClassIdsMapBothWays) {
    CLSID theClass;
    for (const char16_t* theProgId : {u"MvTest.Widget", u"MvTest.Widget.1", u"mvtest.WIDGET"}) {
        // Cleared in each round, so a class found by the round before cannot pass for a fresh
        // answer. The third spelling shows that case does not matter.
        theClass = CLSID{};
        EXPECT_EQ(S_OK, CLSIDFromProgID(theProgId, &theClass));
        EXPECT_EQ(testserver::kWidgetClass, theClass);
    }
    // The name becomes part of a registry path, so separators, dots that climb and control
    // characters must not reach a key. "MvTest.Widget\CLSID", for example, would otherwise name a
    // path below a real ProgID.
    for (const char16_t* theBad : {u"MvTest.Nothing", u"", u"MvTest.Widget\\CLSID", u"../MvTest.Widget", u"..",
                                   u"MvTest/Widget", u"MvTest.Widget\n"}) {
        EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(theBad, &theClass)) << platform::com::Utf16ToUtf8(theBad);
    }
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(std::u16string(300, u'a').c_str(), &theClass));
    // A null name is a bad argument, unlike a name that merely cannot be found.
    EXPECT_EQ(E_INVALIDARG, CLSIDFromProgID(nullptr, &theClass));

    LPOLESTR theProgId = nullptr;
    ASSERT_EQ(S_OK, ProgIDFromCLSID(testserver::kWidgetClass, &theProgId));
    EXPECT_EQ(u"MvTest.Widget.1", std::u16string_view(theProgId));
    // The text belongs to the caller, who frees it with the task allocator.
    CoTaskMemFree(theProgId);
    // An interface id is not a registered class. The pointer still holds the address just freed,
    // so finding null afterwards shows that the failing call overwrote it.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, ProgIDFromCLSID(testserver::kWidgetInterface, &theProgId));
    EXPECT_EQ(nullptr, theProgId);
}

TEST_F(ActivationTest, CurVerChainsAreFollowedAndLoopsEnd) {
    const auto theClass = platform::com::GuidToString(testserver::kSoloClass);
    // Chain carries a class of its own as well as a CurVer. The two lead to different classes, so
    // the answer tells which path was taken: Chain to Chain.2 gives the Solo class, Chain's own
    // CLSID the Widget.
    reg::SetString(reg::Root::ClassesRoot, "Chain", "", "");
    reg::SetString(reg::Root::ClassesRoot, "Chain\\CurVer", "", "Chain.2");
    reg::SetString(reg::Root::ClassesRoot, "Chain\\CLSID", "", platform::com::GuidToString(testserver::kWidgetClass));
    reg::SetString(reg::Root::ClassesRoot, "Chain.2\\CLSID", "", theClass);
    CLSID theFound;
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"Chain", &theFound));
    EXPECT_EQ(testserver::kSoloClass, theFound) << "the current version wins";

    reg::SetString(reg::Root::ClassesRoot, "Chain\\CurVer", "", "Chain.3");
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"Chain", &theFound));
    EXPECT_EQ(testserver::kWidgetClass, theFound) << "a CurVer naming nothing falls back to the ProgID's own class";

    // Neither name has a class id, so the lookup can only go round from LoopA to LoopB and back.
    // It must stop and fail.
    reg::SetString(reg::Root::ClassesRoot, "LoopA\\CurVer", "", "LoopB");
    reg::SetString(reg::Root::ClassesRoot, "LoopB\\CurVer", "", "LoopA");
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(u"LoopA", &theFound));
    reg::SetString(reg::Root::ClassesRoot, "Broken\\CLSID", "", "not a guid");
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(u"Broken", &theFound));
}

TEST_F(ActivationTest, CreatesObjectsThroughTheRegisteredServer) {
    ComPtr<IDispatch> theFirst, theSecond;
    ASSERT_EQ(S_OK, CoCreateInstance(testserver::kWidgetClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, theFirst.putVoid()));
    ASSERT_EQ(S_OK, CoCreateInstance(testserver::kWidgetClass, nullptr, CLSCTX_ALL, IID_IDispatch, theSecond.putVoid()));
    EXPECT_EQ("BSTR:widget", Describe(theFirst.get(), DISPID_VALUE));
    EXPECT_NE(Describe(theFirst.get(), 4), Describe(theSecond.get(), 4)) << "two objects";
    // The first attach and detach come from the registration in SetUp. The third line is the load
    // for the first object, and the second object adds none.
    EXPECT_EQ("attach\ndetach\nattach\n", Log()) << "one load serves every object";

    ComPtr<IClassFactory> theFactory, theAgain;
    ASSERT_EQ(S_OK, CoGetClassObject(testserver::kWidgetClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, theFactory.putVoid()));
    ASSERT_EQ(S_OK, CoGetClassObject(testserver::kWidgetClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, theAgain.putVoid()));
    // Equal pointers are only telling because both references are held at once.
    EXPECT_EQ(theFactory.get(), theAgain.get()) << "the factory is cached";
    // A factory held without LockServer does not keep its library: let it go before the library may.
    theFactory.reset();
    theAgain.reset();

    CoFreeUnusedLibraries();
    EXPECT_EQ("attach\ndetach\nattach\n", Log()) << "live objects keep the library";
    theFirst.reset();
    theSecond.reset();
    // With both objects gone nothing holds the library any more, and this second request unloads
    // it.
    CoFreeUnusedLibraries();
    EXPECT_EQ("attach\ndetach\nattach\ndetach\n", Log());
}

TEST_F(ActivationTest, AnswersAsComDoes) {
    ComPtr<IUnknown> theObject;
    const CLSID theUnknown{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(theUnknown, nullptr, CLSCTX_ALL, IID_IUnknown, theObject.putVoid()));
    // The class is registered with an in-process server only, so asking for a local server finds
    // none.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(testserver::kWidgetClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, theObject.putVoid()));
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, CoCreateInstance(testserver::kItemsClass, nullptr, CLSCTX_ALL, IID_IUnknown, theObject.putVoid()))
        << "registered, but its server makes no such objects";
    // The class exists and can be made, but its object does not offer the interface asked for.
    // None of the failures so far may leave anything in theObject.
    EXPECT_EQ(E_NOINTERFACE, CoCreateInstance(testserver::kWidgetClass, nullptr, CLSCTX_ALL, IID_IClassFactory, theObject.putVoid()));
    EXPECT_FALSE(theObject);

    comtest::CountedObject theOuter;
    // An aggregated object must first be asked for IUnknown, so IDispatch is refused although
    // Widget can be aggregated, as the third call shows. Solo refuses an outer object even when
    // asked for IUnknown.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(testserver::kWidgetClass, &theOuter, CLSCTX_ALL, IID_IDispatch, theObject.putVoid()));
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(testserver::kSoloClass, &theOuter, CLSCTX_ALL, IID_IUnknown, theObject.putVoid()));
    ASSERT_EQ(S_OK, CoCreateInstance(testserver::kWidgetClass, &theOuter, CLSCTX_ALL, IID_IUnknown, theObject.putVoid()))
        << "an aggregated Widget";
    // theOuter was declared later and so is destroyed first. The inner object has to go now, while
    // its outer object still exists.
    theObject.reset();

    const std::string theServerKey = "CLSID\\" + platform::com::GuidToString(testserver::kSoloClass) + "\\InprocServer32";
    // A registered path to a file that is not there fails as a missing module (126). Once the
    // server key is deleted, the same request fails as an unregistered class, although the class
    // key above it was not deleted.
    reg::SetString(reg::Root::ClassesRoot, theServerKey, "", (mDir / "no-such-library.so").string());
    EXPECT_EQ(HRESULT_FROM_WIN32(126), CoCreateInstance(testserver::kSoloClass, nullptr, CLSCTX_ALL, IID_IUnknown, theObject.putVoid()));
    reg::DeleteKeyTree(reg::Root::ClassesRoot, theServerKey);
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(testserver::kSoloClass, nullptr, CLSCTX_ALL, IID_IUnknown, theObject.putVoid()));
}

TEST_F(ActivationTest, RefusedAttachFailsTheLoad) {
    // Set after SetUp has registered the server, because registration has to load the library too.
    // Error 1114 says that a library's initialisation failed.
    mvtest::ScopedEnv theRefuse(testserver::kRefuseVariable, "1");
    ComPtr<IDispatch> theObject;
    EXPECT_EQ(HRESULT_FROM_WIN32(1114), CoCreateInstance(testserver::kWidgetClass, nullptr, CLSCTX_ALL, IID_IDispatch, theObject.putVoid()));
    EXPECT_FALSE(theObject);
}

TEST_F(ActivationTest, ErrorSourceIsTheRegisteredProgId) {
    ComPtr<IDispatch> theWidget;
    ASSERT_EQ(S_OK, CoCreateInstance(testserver::kWidgetClass, nullptr, CLSCTX_ALL, IID_IDispatch, theWidget.putVoid()));
    // Calls a method that raises an error with the given text and answers the source the error
    // names. Description and code are checked on the way, so each use proves the whole exception
    // record.
    auto Fail = [&] {
        VARIANT theText = comtest::MakeText(u"No good");
        DISPPARAMS theParams{&theText, nullptr, 1, 0};
        EXCEPINFO theException{};
        EXPECT_EQ(DISP_E_EXCEPTION, theWidget->Invoke(7, IID_NULL, 0, DISPATCH_METHOD, &theParams, nullptr, &theException, nullptr));
        VariantClear(&theText);
        std::string theSource = platform::com::BStrToUtf8(theException.bstrSource);
        EXPECT_EQ("No good", platform::com::BStrToUtf8(theException.bstrDescription));
        EXPECT_EQ(E_FAIL, theException.scode);
        // The strings in the record belong to the caller. The source was copied out above, before
        // they are released.
        platform::com::ClearExcepInfo(&theException);
        return theSource;
    };
    EXPECT_EQ("MvTest.Widget.1", Fail());
    // The widget stays alive while its class key goes. The next failure then has no source, so the
    // ProgID is looked up when the error is raised and not kept from creation.
    reg::DeleteKeyTree(reg::Root::ClassesRoot, "CLSID\\" + platform::com::GuidToString(testserver::kWidgetClass));
    EXPECT_EQ("", Fail()) << "no source for a class that is not registered";
}

}  // namespace
