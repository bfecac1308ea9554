/*
 * Writes and removes the registry entries that let clients find the library's classes, interfaces
 * and type library. RegisterServer and UnregisterServer drive it: ForEachEntry takes the map's
 * rows through UpdateRegistry, and the type library follows only if every class succeeded.
 * RegistryRun groups related registry operations and boils them down to one HRESULT. The category
 * key, the module path and the event source are handled outside that chain, so their outcome does
 * not affect the result returned.
 */
#include "COM_Object/Registration.h"

#include "COM_Object/ObjectMap.h"
#include "Utilities/Errors/EventLog.h"
#include "Utilities/Settings/Settings.h"
#include "platform/com/Registrar.h"
#include "platform/kernel/Win32Error.h"
#include "platform/registry/Registry.h"

#include <functional>

namespace registry = platform::registry;
using platform::com::GuidToString;
using platform::com::InprocClassRegistration;

namespace {

constexpr auto kClassesRoot = registry::Root::ClassesRoot;

// CATID_Programmable: the category of classes that scripts may program.
constexpr GUID kCatIdProgrammable{0x40FC6ED5, 0x2438, 0x11CF, {0xA3, 0xDB, 0x08, 0x00, 0x36, 0xF1, 0x25, 0x02}};

enum class Action { Register, Unregister };

// Keeps the first failure of a run of registry writes or removals.
class RegistryRun {
public:
    void Write(const std::string& inKey, std::string_view inName, std::string_view inText) {
        Keep(registry::SetString(kClassesRoot, inKey, inName, inText));
    }
    void Create(const std::string& inKey) { Keep(registry::CreateKey(kClassesRoot, inKey)); }
    void Remove(const std::string& inKey) {
        // A key that is already gone counts as removed, so unregistering twice or after a partial
        // registration is not reported as an error here.
        const int32_t theError = registry::DeleteKeyTree(kClassesRoot, inKey);
        if (theError != ERROR_FILE_NOT_FOUND && theError != ERROR_PATH_NOT_FOUND) Keep(theError);
    }
    // Removes the key when it holds neither subkeys nor values.
    void RemoveIfEmpty(const std::string& inKey) {
        if (registry::KeyExists(kClassesRoot, inKey) && registry::EnumKeys(kClassesRoot, inKey).empty() &&
            registry::EnumValues(kClassesRoot, inKey).empty())
            Remove(inKey);
    }
    // ERROR_SUCCESS becomes S_OK, while a Win32 code such as 5 (access denied) becomes 0x80070005.
    HRESULT Result() const { return HRESULT_FROM_WIN32(mError); }

private:
    void Keep(int32_t inError) {
        // Later errors do not replace the first one. Recording an error does not stop the run
        // either: the writes and removals that follow are still attempted.
        if (mError == ERROR_SUCCESS) mError = inError;
    }
    int32_t mError = ERROR_SUCCESS;
};

std::string ClassKey(const CLSID& inClass) { return "CLSID\\" + GuidToString(inClass); }
std::string TypeLibKey() { return "TypeLib\\" + GuidToString(kTypeLibId); }
std::string TypeLibVersionKey() { return TypeLibKey() + "\\" + std::string(kTypeLibVersion); }
std::string InterfaceKey(const IID& inInterface) { return "Interface\\" + GuidToString(inInterface); }
std::string CategoryKey() { return ClassKey(kTypeLibId) + "\\Implemented Categories"; }

// The class's rows: the registrar's, then its TypeLib key.
HRESULT UpdateRegistry(const ClassEntry& inEntry, const std::string& inServerPath, Action inAction) {
    // The threading model decides two values together: XColor gets "Neutral" with Synchronization
    // "Required", GraphicExif gets "Both" with an empty Synchronization text.
    const bool theNeutral = inEntry.threading == ThreadingModel::Neutral;
    const InprocClassRegistration theClass{inEntry.clsid,
                                           inEntry.className,
                                           inEntry.progId,
                                           "1",
                                           theNeutral ? "Neutral" : "Both",
                                           theNeutral ? "Required" : "",
                                           inServerPath};
    if (inAction == Action::Unregister) return platform::com::UnregisterInprocClass(theClass);
    HRESULT theResult = platform::com::RegisterInprocClass(theClass);
    if (FAILED(theResult)) return theResult;
    RegistryRun theRun;
    // Written only after the registrar has succeeded. It links the class to the type library by
    // LIBID, and an empty value name means the key's default value.
    theRun.Write(ClassKey(inEntry.clsid) + "\\TypeLib", "", GuidToString(kTypeLibId));
    return theRun.Result();
}

// Every entry of the map, the automatic ones last, until the first failure.
HRESULT ForEachEntry(const std::function<HRESULT(const ClassEntry&)>& inStep) {
    for (MapSection theSection : {MapSection::Main, MapSection::Automatic}) {
        for (const ClassEntry& theEntry : ObjectMap()) {
            if (theEntry.section != theSection) continue;
            // Stops at the first failing row. Rows handled before it stay as they are, since
            // nothing is rolled back.
            if (HRESULT theResult = inStep(theEntry); FAILED(theResult)) return theResult;
        }
    }
    return S_OK;
}

HRESULT RegisterTypeLibrary(const std::string& inServerPath) {
    RegistryRun theRun;
    theRun.Write(TypeLibVersionKey(), "", kTypeLibHelp);
    theRun.Write(TypeLibVersionKey() + "\\" + std::string(kTypeLibLocale) + "\\win64", "", inServerPath);
    // Interface keys are taken from each row's dispatch table, so the IID registered is the one
    // the table itself carries.
    for (const ClassEntry& theEntry : ObjectMap()) {
        const std::string theKey = InterfaceKey(theEntry.table().iid);
        theRun.Write(theKey, "", theEntry.interfaceName);
        theRun.Write(theKey + "\\TypeLib", "", GuidToString(kTypeLibId));
        theRun.Write(theKey + "\\TypeLib", "Version", kTypeLibVersion);
    }
    return theRun.Result();
}

HRESULT UnregisterTypeLibrary() {
    RegistryRun theRun;
    for (const ClassEntry& theEntry : ObjectMap()) theRun.Remove(InterfaceKey(theEntry.table().iid));
    theRun.Remove(TypeLibVersionKey());
    // The LIBID key is the parent of the version keys, so it goes only when no other version or
    // value is left beneath it.
    theRun.RemoveIfEmpty(TypeLibKey());
    return theRun.Result();
}

// The run's result is not asked for, so a failure to create the category leaves the answer of
// RegisterServer unchanged.
void RegisterCategory() {
    RegistryRun theRun;
    theRun.Create(CategoryKey() + "\\" + GuidToString(kCatIdProgrammable));
}

void UnregisterCategory() {
    RegistryRun theRun;
    // Works from the innermost key outwards, because each parent can only be found empty once its
    // child has gone.
    theRun.Remove(CategoryKey() + "\\" + GuidToString(kCatIdProgrammable));
    theRun.RemoveIfEmpty(CategoryKey());
    theRun.RemoveIfEmpty(ClassKey(kTypeLibId));
}

}  // namespace

HRESULT RegisterServer(const std::string& inServerPath) {
    HRESULT theResult =
        ForEachEntry([&](const ClassEntry& inEntry) { return UpdateRegistry(inEntry, inServerPath, Action::Register); });
    if (SUCCEEDED(theResult)) theResult = RegisterTypeLibrary(inServerPath);
    // This step and the two after it run even when a class or type library row failed; only the
    // success event depends on theResult.
    WriteModulePath(inServerPath.c_str());
    InstallEventSource(nullptr, kEventSource);
    RegisterCategory();
    if (SUCCEEDED(theResult)) LogEvent("Morvellan Registered Successfully", EventType::Information);
    return theResult;
}

HRESULT UnregisterServer() {
    // Comes first, so the category is removed even if a class row then fails and ends the
    // unregistration early.
    UnregisterCategory();
    HRESULT theResult =
        ForEachEntry([](const ClassEntry& inEntry) { return UpdateRegistry(inEntry, {}, Action::Unregister); });
    if (SUCCEEDED(theResult)) theResult = UnregisterTypeLibrary();
    return theResult;
}

// Uses the address of a function inside this library, so the module looked up is the library and
// not the program that loaded it.
std::string ServerLibraryPath() { return platform::com::ModulePathOf(reinterpret_cast<const void*>(&ServerLibraryPath)); }
