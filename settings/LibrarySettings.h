// The settings functions of the graphics library, bound by name at run time: the library is loaded on the
// first call (and again on a later call while it cannot be loaded), and each function is looked up on its
// first call. A library name without a folder is looked for first in the program's own folder, then by the
// system's normal search. A library or function that cannot be found fails that
// call only. Texts travel as BSTRs: the program frees what a get returns and keeps what a put is given.
// One thread at a time.
#pragma once

#include "settings/SettingsApi.h"

#include <map>

class LibrarySettings final : public SettingsApi {
public:
    static constexpr const char* kLibraryName = "libMorvellan6.so";

    explicit LibrarySettings(std::string inLibraryName = kLibraryName);
    ~LibrarySettings() override;
    LibrarySettings(const LibrarySettings&) = delete;
    LibrarySettings& operator=(const LibrarySettings&) = delete;

    std::optional<int32_t> GetNumber(const std::string& inName) override;
    bool PutNumber(const std::string& inName, int32_t inValue) override;
    std::optional<std::string> GetText(const std::string& inName) override;
    bool PutText(const std::string& inName, const std::string& inText) override;

    // Why the last failed call failed (the loader's text); empty when none has failed.
    const std::string& LastError() const { return mLastError; }

private:
    // The exported function, or null (with LastError set).
    void* Function(const std::string& inExportedName);

    std::string mLibraryName;
    void* mLibrary = nullptr;
    std::map<std::string, void*> mFunctions;
    std::string mLastError;
};
