// The settings functions exported for the settings program, which binds them by name.
//
// Each exported number has a get and a put: _NSettings_get_<Name> returns the setting (its default when
// missing) and _NSettings_put_<Name> stores it, reporting nothing. ELF symbol names cannot carry the
// "@0"/"@4" argument-size suffix, so the functions are exported under their names without it.
#include "Utilities/Errors/EventLog.h"
#include "Utilities/MVExport.h"
#include "Utilities/Settings/GhostscriptDiscovery.h"
#include "Utilities/Settings/Settings.h"
#include "platform/com/BStr.h"
#include "platform/kernel/Win32Error.h"

#include <climits>
#include <cstdio>
#include <cstdint>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

// The body's answer, or inFailure when it throws (memory exhausted): no exception leaves an export.
template <class Result, class Body>
Result Guarded(Result inFailure, Body inBody) noexcept {
    try {
        return inBody();
    } catch (...) {
        return inFailure;
    }
}

template <class Body>
void Guarded(Body inBody) noexcept {
    try {
        inBody();
    } catch (...) {
    }
}

}  // namespace

// exported name, setting
#define MV_EXPORTED_NUMBERS(X)                                                                              \
    X(LogErrors, LogErrors) X(MaxSize, MaxSize) X(EnableImpersonation, EnableImpersonation)                  \
    X(AutoRecover, AutoRecover) X(IJLImport, IJLImport) X(IJLExport, IJLExport) X(IMImport, IMImport)        \
    X(IMExport, IMExport) X(IMInfo, IMInfo) X(QTLoad, UseQuickTime) X(QTUnload, UnloadQuickTime)             \
    X(QTUnloadPeriod, UnloadQuickTimePeriod) X(QTImport, QTImport) X(QTExport, QTExport) X(QTInfo, QTInfo)   \
    X(QTMemoryIP, QTMemoryIP) X(QTMemoryOP, QTMemoryOP) X(QTImportMovies, QTImportMovies)                    \
    X(QTImportMPEG, QTImportMPEG) X(QTInfoMovies, QTInfoMovies) X(IPLTransform, IPLTransform)                \
    X(LogOperations, LogOperations) X(MaxOperationTime, MaxOperationTime) X(LogMaxFileSize, LogMaxFileSize)  \
    X(LittleCMS, LittleCMS) X(EPSFImport, EPSFImport) X(EPSFInfo, EPSFInfo) X(JPEGInfo, JPEGInfo)            \
    X(LogAsserts, LogAsserts) X(VetJPEGs, VetJPEGs) X(ReduceDepth, ReduceDepth)                              \
    X(GDIPlusImport, GDIPlusImport) X(PSPDFImport, PSImport) X(APSPDFImport, APSImport)                      \
    X(MaxTxtFile, MaxTxtFile) X(TXTImport, TXTImport) X(PSPDFInfo, PSInfo)

// The C++ names avoid identifiers reserved to the implementation; the assembler names are the exported ones.
#define MV_DEFINE_GET_PUT(exported, setting)                                                                 \
    extern "C" MV_EXPORT int32_t NSettings_get_##exported() noexcept __asm__("_NSettings_get_" #exported);   \
    extern "C" MV_EXPORT void NSettings_put_##exported(int32_t) noexcept __asm__("_NSettings_put_" #exported); \
    int32_t NSettings_get_##exported() noexcept {                                                            \
        return Guarded(SettingInfo(Setting::setting).defaultValue, [] { return ReadSetting(Setting::setting); }); \
    }                                                                                                        \
    void NSettings_put_##exported(int32_t inValue) noexcept {                                                \
        Guarded([inValue] { WritePrefLong(SettingInfo(Setting::setting).name, inValue); });                  \
    }

MV_EXPORTED_NUMBERS(MV_DEFINE_GET_PUT)

// The folder settings as new BSTRs (the caller frees them), stored from BSTRs as UTF-8 text; a null BSTR
// stores an empty text.
#define MV_DEFINE_FOLDER_GET_PUT(exported)                                                                  \
    extern "C" MV_EXPORT BSTR NSettings_get_##exported() noexcept __asm__("_NSettings_get_" #exported);      \
    extern "C" MV_EXPORT void NSettings_put_##exported(BSTR) noexcept __asm__("_NSettings_put_" #exported);  \
    BSTR NSettings_get_##exported() noexcept {                                                               \
        return Guarded(BSTR(nullptr), [] { return platform::com::AllocBStrUtf8(Get##exported()); });        \
    }                                                                                                        \
    void NSettings_put_##exported(BSTR inText) noexcept {                                                    \
        Guarded([inText] {                                                                                   \
            std::string theText = platform::com::BStrToUtf8(inText);                                         \
            WritePrefString(#exported, theText.data(), theText.size());                                      \
        });                                                                                                  \
    }

MV_DEFINE_FOLDER_GET_PUT(LogDirectory)
MV_DEFINE_FOLDER_GET_PUT(ColorProfileDirectory)

// _NSettings_get_QuickTime, which starts QuickTime, lives with the QuickTime lookups
// (ImportExport/quicktime/QTSettingsText.cpp).

extern "C" MV_EXPORT int32_t NSettings_get_GhostscriptOK() noexcept __asm__("_NSettings_get_GhostscriptOK");
int32_t NSettings_get_GhostscriptOK() noexcept {
    return Guarded(0, [] { return FindPSRenderer().empty() ? 0 : 1; });
}

namespace {

// The path of this library as loaded in the process, else the process's own program file.
std::string LoadedModulePath() {
    Dl_info theInfo{};
    if (dladdr(reinterpret_cast<void*>(&LoadedModulePath), &theInfo) && theInfo.dli_fname && theInfo.dli_fname[0] == '/')
        return theInfo.dli_fname;
    char thePath[PATH_MAX] = {};
    ssize_t theLength = readlink("/proc/self/exe", thePath, sizeof thePath - 1);
    return theLength > 0 ? std::string(thePath, static_cast<size_t>(theLength)) : std::string();
}

}  // namespace

// Records where the library lives and registers its event source; the flag becomes 1.
extern "C" MV_EXPORT int32_t NSettings_register_NET(int32_t* outFlag) noexcept __asm__("_NSettings_register_NET");
int32_t NSettings_register_NET(int32_t* outFlag) noexcept {
    return Guarded(int32_t(ERROR_NOT_ENOUGH_MEMORY), [outFlag] {
        WriteModulePath(LoadedModulePath().c_str());
        int32_t theResult = InstallEventSource(nullptr, kEventSource);
        if (outFlag) *outFlag = 1;
        return theResult;
    });
}
