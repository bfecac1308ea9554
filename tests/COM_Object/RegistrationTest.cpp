// DllRegisterServer and DllUnregisterServer: exactly the class and type-library rows, the module path,
// the event source and the success event; and activation by ProgID through the rows written.
#include "COM_Object/Module.h"

#include "COM_Object/Registration.h"
#include "COM_Object/XColor.h"
#include "Utilities/Errors/EventLog.h"
#include "Utilities/Settings/Settings.h"
#include "platform/com/Activation.h"
#include "platform/registry/Registry.h"
#include "tests/COM_Object/AutomationTestSupport.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <set>
#include <string>

namespace reg = platform::registry;
using platform::com::ComPtr;

namespace {

// Every key of HKEY_CLASSES_ROOT as "KEY", every value as "KEY|name=text".
void Collect(const std::string& inKey, std::set<std::string>& ioRows) {
    // Values of the key come first, then its subkeys by recursion. A default value has an empty
    // name, so its row reads "KEY|=text", the form that ExpectedRows builds too.
    for (const std::string& theName : reg::EnumValues(reg::Root::ClassesRoot, inKey)) {
        reg::Value theValue;
        reg::GetValue(reg::Root::ClassesRoot, inKey, theName, theValue);
        std::string theText(theValue.data.begin(), theValue.data.end());
        // String data may end in a terminating zero. One is dropped, as the expected texts have
        // none and the rows would otherwise differ invisibly.
        if (!theText.empty() && theText.back() == '\0') theText.pop_back();
        ioRows.insert(inKey + "|" + theName + "=" + theText);
    }
    for (const std::string& theName : reg::EnumKeys(reg::Root::ClassesRoot, inKey)) {
        // The root has the empty path; joining it with a backslash would give every top-level key
        // a leading one.
        const std::string theKey = inKey.empty() ? theName : inKey + "\\" + theName;
        // The key gets a row of its own, so that a key without values, such as Programmable, is
        // still noticed when missing or left over.
        ioRows.insert(theKey);
        Collect(theKey, ioRows);
    }
}

// Starts at the empty path and so takes in the whole root. Keys written by anything else in the
// same registry would show up in the comparison as well.
std::set<std::string> ClassesRoot() {
    std::set<std::string> theRows;
    Collect("", theRows);
    return theRows;
}

// The type library's id, which each class and each interface refers to. It also appears as a key
// under CLSID, where it holds the implemented categories.
constexpr const char* kLibId = "{7C4EED07-C8BC-4CD3-9669-87DFFC384B3C}";

// What differs between the classes; ExpectedRows derives the rest. A class added to registration
// needs an entry here, or its rows count as unexpected and the exact comparisons fail.
struct ClassRows {
    const char* name;
    const char* clsid;
    const char* interfaceName;
    const char* iid;
    const char* progId;
    bool both = false;  // ThreadingModel "Both" without Synchronization, else "Neutral" and "Required"
};

// The classes built so far, as their registration scripts name them.
constexpr ClassRows kClasses[] = {
    {"Graphic", "{1B45F035-10AD-4172-8962-4B5E074E56A6}", "IGraphic", "{ADBB55E9-88C3-4B08-B8F3-9865EDE5B12F}",
     "Morvellan6.Graphic"},
    {"Canvas", "{E224980C-50D9-48EF-A9F9-D0F37EA00D7C}", "ICanvas", "{E1AD6BA4-A196-43A7-9AC5-DF707D843D1B}",
     "Morvellan6.Canvas"},
    {"GraphicImage", "{F85CAA53-83D0-47A1-BFE2-C91718EB4BC8}", "IGraphicImage", "{2AF415A0-C32A-4A6D-9E49-147053EB1F56}",
     "Morvellan6.GraphicImage"},
    {"Fonts", "{B413380F-5377-435C-ACF9-EDB2671F9AE4}", "IFonts", "{35FD22FB-B07E-4EB4-B704-3607CD2741CA}",
     "Morvellan6.Fonts"},
    {"Exporters", "{38C9019B-6569-4217-AA64-072686168DDF}", "IExporters", "{F31C10ED-6C0E-42BA-A35F-74FB70A58D78}",
     "Morvellan6.Exporters"},
    {"Gestalt", "{688699B6-DEE9-48BF-8AD2-0824A18505F7}", "IGestalt", "{439FA68A-987C-4926-9122-3D0383609067}",
     "Morvellan6.Gestalt"},
    {"XColor", "{04ED248D-EA2C-480C-A94D-25A4F94817B3}", "IXColor", "{B36D7C02-D669-44AE-B912-94BF1059F78F}",
     "Morvellan6.XColor"},
    {"XRect", "{83F8AB3A-FE26-4B61-97AD-B37804C00FF2}", "IXRect", "{B32AA12D-4420-4377-A1EE-EBCDEE3F1051}",
     "Morvellan6.XRect"},
    {"XPoint", "{C8A033DD-9985-481E-9C66-5C8AA0F0D890}", "IXPoint", "{E34B1D97-0D93-4ED9-908A-58DAE0FE9ACD}",
     "Morvellan6.XPoint"},
    {"IPTCItem", "{BAC5351D-0417-4F69-BB21-85905EC7762C}", "IIPTCItem", "{3797169B-7997-444B-B0D0-1579E992D023}",
     "Morvellan6.IPTCItem"},
    {"GraphicIPTC", "{BECA5D47-83BF-46F7-9B7D-EAA9271A79BC}", "IGraphicIPTC", "{F861C6F7-6529-410A-B4CD-4E60FB95DB8D}",
     "Morvellan6.GraphicIPTC"},
    {"XTextInfo", "{5A84E5BA-4D85-44AF-A22F-5EF0CE7130DD}", "IXTextInfo", "{D6EDC624-3D77-482D-B22B-EF87253AAE10}",
     "Rundoba.XTextInfo"},
    {"GraphicExif", "{A9A326A5-F2B4-40E7-8E03-4B0C82E20B51}", "IGraphicExif", "{A09BC02A-F8DE-4A43-90AE-A720E3E488A2}",
     "MVCOM.GraphicExif", true},
    {"ExifRec", "{2B1694AA-FD60-44C9-9215-CE120E763828}", "IExifRec", "{F8625DB4-FEAA-4879-8808-EC84D10FBA2D}",
     "MVCOM.ExifRec", true},
};

// Builds the rows that Collect should find after registration, with inPath as the server and type
// library path. The three parent keys are listed by hand because Collect reports each key on the
// way down, not just those with values.
std::set<std::string> ExpectedRows(const std::string& inPath) {
    std::set<std::string> theRows{"CLSID", "Interface", "TypeLib"};
    auto Key = [&](const std::string& inKey) { theRows.insert(inKey); };
    // A value implies its key, so both rows are added. The set swallows repeats, which lets
    // several values share a key, as InprocServer32 does.
    auto Value = [&](const std::string& inKey, const std::string& inName, const std::string& inText) {
        theRows.insert(inKey);
        theRows.insert(inKey + "|" + inName + "=" + inText);
    };
    for (const ClassRows& theClass : kClasses) {
        const std::string theProgId = theClass.progId;
        const std::string theDescription = std::string(theClass.name) + " Class";
        const std::string theClassKey = std::string("CLSID\\") + theClass.clsid;
        // Both ProgIDs lead to the class: "Morvellan6.XColor.1" is the versioned one, and
        // "Morvellan6.XColor" names it in CurVer. The class key points back to each through ProgID
        // and VersionIndependentProgID.
        Value(theProgId + ".1", "", theDescription);
        Value(theProgId + ".1\\CLSID", "", theClass.clsid);
        Value(theProgId, "", theDescription);
        Value(theProgId + "\\CLSID", "", theClass.clsid);
        Value(theProgId + "\\CurVer", "", theProgId + ".1");
        Value(theClassKey, "", theDescription);
        Value(theClassKey + "\\ProgID", "", theProgId + ".1");
        Value(theClassKey + "\\VersionIndependentProgID", "", theProgId);
        Key(theClassKey + "\\Programmable");
        Value(theClassKey + "\\InprocServer32", "", inPath);
        Value(theClassKey + "\\InprocServer32", "ThreadingModel", theClass.both ? "Both" : "Neutral");
        // Classes with "Both" must not have this row at all; a Synchronization value of any text
        // would break the exact comparison.
        if (!theClass.both) Value(theClassKey + "\\InprocServer32", "Synchronization", "Required");
        Value(theClassKey + "\\TypeLib", "", kLibId);
        const std::string theInterfaceKey = std::string("Interface\\") + theClass.iid;
        Value(theInterfaceKey, "", theClass.interfaceName);
        Value(theInterfaceKey + "\\TypeLib", "", kLibId);
        Value(theInterfaceKey + "\\TypeLib", "Version", "1.0");
    }
    const std::string theTypeLib = std::string("TypeLib\\") + kLibId;
    // The library key has no value of its own, since its name stands one level down under the
    // version. That leaves room for other versions beside 1.0.
    Key(theTypeLib);
    Value(theTypeLib + "\\1.0", "", "Morvellan 6.0 Image Manipulation Library");
    Key(theTypeLib + "\\1.0\\409");
    Value(theTypeLib + "\\1.0\\409\\win64", "", inPath);
    const std::string theCategories = std::string("CLSID\\") + kLibId + "\\Implemented Categories";
    Key(std::string("CLSID\\") + kLibId);
    Key(theCategories);
    Key(theCategories + "\\{40FC6ED5-2438-11CF-A3DB-080036F12502}");
    return theRows;
}

class RegistrationTest : public EventFileFixture {
protected:
    // The path expected in each InprocServer32 row, in the win64 row and as the stored module
    // path.
    const std::string mPath = ServerLibraryPath();
};

TEST_F(RegistrationTest, RegistrationWritesExactlyTheRowsOfTheClassesAndTheTypeLibrary) {
    // With an empty path, rows holding an empty path would match each other and the comparison
    // below would prove nothing.
    ASSERT_FALSE(mPath.empty());
    ASSERT_EQ(DllRegisterServer(), S_OK);
    // Set equality works both ways: a missing row fails, and so does one too many.
    EXPECT_EQ(ClassesRoot(), ExpectedRows(mPath));

    std::string theModulePath;
    EXPECT_EQ(ReadModulePath(nullptr, theModulePath), 0);
    EXPECT_EQ(theModulePath, mPath);
    EXPECT_EQ(EventSourceExists(nullptr, kEventSource), 0);
    EXPECT_EQ(Events(), "4\tMorvellan\t1\t4096\tMorvellan Registered Successfully\n");
}

TEST_F(RegistrationTest, RegisteringAgainRebuildsEachClassKey) {
    ASSERT_EQ(DllRegisterServer(), S_OK);
    // The class is damaged in two ways. Writing the rows again would be enough to repair the
    // changed ThreadingModel, but the Stale subkey goes only if the old class key is deleted
    // first.
    const std::string theServerKey = std::string("CLSID\\") + kClasses[0].clsid + "\\InprocServer32";
    ASSERT_EQ(reg::SetString(reg::Root::ClassesRoot, theServerKey, "ThreadingModel", "Apartment"), 0);
    ASSERT_EQ(reg::CreateKey(reg::Root::ClassesRoot, std::string("CLSID\\") + kClasses[0].clsid + "\\Stale"), 0);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(ClassesRoot(), ExpectedRows(mPath));
}

TEST_F(RegistrationTest, UnregistrationRemovesTheRowsAndKeepsTheRest) {
    ASSERT_EQ(DllRegisterServer(), S_OK);
    // Two neighbours that must survive: another server's class under CLSID, and another version
    // under this library's own TypeLib key. Removing either parent as a whole would take them
    // along.
    const std::string theForeignClass = "CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32";
    const std::string theOtherVersion = std::string("TypeLib\\") + kLibId + "\\2.0";
    ASSERT_EQ(reg::SetString(reg::Root::ClassesRoot, theForeignClass, "", "/opt/other.so"), 0);
    ASSERT_EQ(reg::SetString(reg::Root::ClassesRoot, theOtherVersion, "", "a later library"), 0);

    ASSERT_EQ(DllUnregisterServer(), S_OK);
    // The shared parents stay, even Interface, which is empty by now. The library's id stays too,
    // because version 2.0 still lives under it.
    const std::set<std::string> theLeft{"CLSID",
                                        "CLSID\\{11111111-2222-3333-4444-555555555555}",
                                        theForeignClass,
                                        theForeignClass + "|=/opt/other.so",
                                        "Interface",
                                        "TypeLib",
                                        std::string("TypeLib\\") + kLibId,
                                        theOtherVersion,
                                        theOtherVersion + "|=a later library"};
    EXPECT_EQ(ClassesRoot(), theLeft);
    std::string theModulePath;
    // The module path and the event source outlive unregistration; a result of 0 means that they
    // are still found.
    EXPECT_EQ(ReadModulePath(nullptr, theModulePath), 0);
    EXPECT_EQ(EventSourceExists(nullptr, kEventSource), 0);

    // Nothing left to remove is no failure.
    EXPECT_EQ(DllUnregisterServer(), S_OK);
}

TEST_F(RegistrationTest, ARegistryThatCannotBeWrittenFailsWithoutTheSuccessEvent) {
    // A plain file stands where the registry path needs a folder, so nothing can be created below
    // it, whatever rights the user running the test has.
    mvtest::WriteFileBytes(mDir / "plain-file", "not a folder");
    mvtest::ScopedEnv theBlocked("MORVELLAN_REGISTRY", (mDir / "plain-file" / "registry").string());
    EXPECT_TRUE(FAILED(DllRegisterServer()));
    // Only the success text is ruled out; the failure may leave events of its own.
    EXPECT_EQ(Events().find("Registered Successfully"), std::string::npos);
}

TEST_F(RegistrationTest, ClassesAreActivatedByProgIdThroughTheRowsWritten) {
    // Registered by the built library itself, so that activation loads it (this program carries the
    // library's code too, but a program cannot be loaded as a server).
    void* theLibrary = dlopen(MV_BINARY_DIR "/libMorvellan6.so", RTLD_NOW);
    ASSERT_NE(nullptr, theLibrary) << dlerror();
    // Looked up through the handle, because a direct call would run the copy linked into this
    // program.
    auto theRegister = reinterpret_cast<HRESULT (*)()>(dlsym(theLibrary, "DllRegisterServer"));
    ASSERT_NE(nullptr, theRegister);
    ASSERT_EQ(theRegister(), S_OK);
    CLSID theClass;
    ASSERT_EQ(CLSIDFromProgID(u"Morvellan6.XColor", &theClass), S_OK);
    EXPECT_EQ(theClass, XColor::kClassId);
    // The lookup went in with the ProgID without version; the way back gives the versioned one,
    // which the class key stores under ProgID.
    LPOLESTR theProgId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(XColor::kClassId, &theProgId), S_OK);
    EXPECT_EQ(std::u16string(theProgId), u"Morvellan6.XColor.1");
    // The text is allocated for the caller, who must free it with the COM task allocator.
    CoTaskMemFree(theProgId);

    ComPtr<IXColor> theColor;
    ASSERT_EQ(CoCreateInstance(XColor::kClassId, nullptr, CLSCTX_INPROC_SERVER, IXColor::kIID, theColor.putVoid()), S_OK);
    BSTR theText = nullptr;
    ASSERT_EQ(theColor->get_String(&theText), S_OK);
    EXPECT_EQ(automationtest::Text(theText), "0.0,0.0,0.0,100.0");

    CLSID theTextInfo;
    // XTextInfo is registered, so its ProgID resolves, yet it has no class factory to offer. The
    // failure therefore comes from the library and not from a missing row.
    ASSERT_EQ(CLSIDFromProgID(u"Rundoba.XTextInfo", &theTextInfo), S_OK);
    void* theObject = this;
    EXPECT_EQ(CoCreateInstance(theTextInfo, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &theObject),
              CLASS_E_CLASSNOTAVAILABLE);
    // A plain colour serves as the outer object. The refusal is due to the interface asked for: an
    // aggregated object may be requested only as IUnknown.
    platform::com::ComPtr<IUnknown> theOuter;
    ASSERT_EQ(CoCreateInstance(XColor::kClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, theOuter.putVoid()), S_OK);
    EXPECT_EQ(CoCreateInstance(XColor::kClassId, theOuter.get(), CLSCTX_INPROC_SERVER, IXColor::kIID, &theObject),
              CLASS_E_NOAGGREGATION);
}

}  // namespace
