/*
 * Carries load, unload, class lookup and registration calls across the library's C boundary. Class
 * requests are answered from the object map, the unload question from gModule, and registration
 * goes to RegisterServer and UnregisterServer. The try blocks turn exceptions into return values
 * or swallow them, because an exception leaving a noexcept function ends the process.
 */
#include "COM_Object/Module.h"

#include "COM_Object/ObjectMap.h"
#include "COM_Object/Registration.h"
#include "ImportExport/imagemagick/ImageMagick.h"
#include "Utilities/Threads/ThreadStore.h"
#include "Utilities/Threads/XmlMem.h"
#include "platform/com/ClassFactory.h"

int32_t DllModuleAttach() noexcept {
    try {
        // A failed thread store refuses the load before any XML memory hook is installed.
        if (!ThreadStoreInit()) return 0;
        InstallXmlMemHooks();
        return 1;
    } catch (...) {
        return 0;
    }
}

void DllModuleDetach() noexcept {
    try {
        ShutDownImageMagick();
        ThreadStoreTerm();
    } catch (...) {
    }
}

HRESULT DllGetClassObject(REFCLSID inClass, REFIID inInterface, void** outObject) noexcept {
    if (!outObject) return E_POINTER;
    *outObject = nullptr;
    for (MapSection theSection : {MapSection::Main, MapSection::Automatic}) {
        for (const ClassEntry& theEntry : ObjectMap()) {
            // A row without a factory is skipped even when its CLSID matches, so asking for
            // GraphicImage ends at CLASS_E_CLASSNOTAVAILABLE.
            if (theEntry.section == theSection && theEntry.factory && theEntry.clsid == inClass) {
                try {
                    return theEntry.factory()->QueryInterface(inInterface, outObject);
                } catch (...) {
                    return E_OUTOFMEMORY;
                }
            }
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT DllCanUnloadNow() noexcept { return gModule.CanUnloadNow(); }

HRESULT DllRegisterServer() noexcept {
    try {
        return RegisterServer(ServerLibraryPath());
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT DllUnregisterServer() noexcept {
    try {
        return UnregisterServer();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
