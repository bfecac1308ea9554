// What a context keeps of the system around it: the console, the job's search text, the verbose
// setting, its environment variables, its clock, and the table of stream handles
// that integers on the stacks stand for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pssrc/core/PSError.h"
#include "pssrc/core/StdioConsole.h"

class CPSStream;

// Stream handles: a job holds an integer, never a pointer (_execfilestopped, _fileFILE). A handle is
// valid while its stream lives: the stream's destruction forgets it, so a stale or made-up integer
// finds nothing.
class QPS_EXPORT HandleTable {
public:
    static constexpr size_t kMaxHandles = 256;
    // A new handle for the stream (1 and up, never reused), or 0 when the table is full.
    int32_t add(CPSStream& inStream);
    CPSStream* find(int32_t inHandle) const;
    void forget(const CPSStream& inStream);

private:
    std::vector<std::pair<int32_t, CPSStream*>> mEntries;
    int32_t mLast = 0;
};

// Ownership: one per context, owned by it; used by the context's thread only. Nothing here reaches
// the process's own environment, working folder or console state except through the console the host
// chose: two contexts on two threads share nothing.
class QPS_EXPORT PlatformServices {
public:
    // Longest texts a job may hand over; longer ones are refused (limitcheck), never cut.
    static constexpr size_t kMaxVariableName = 20;
    static constexpr size_t kMaxVariableText = 400;
    static constexpr size_t kMaxVariables = 100;
    static constexpr size_t kMaxSearchText = 1999;

    // Reads QUENNPS and QUENNPSRC once, for _getenv.
    PlatformServices();
    PlatformServices(const PlatformServices&) = delete;
    PlatformServices& operator=(const PlatformServices&) = delete;

    // --- console ------------------------------------------------------------------------------
    StdioConsole& console() { return *mConsole; }
    void setConsole(std::unique_ptr<StdioConsole> inConsole) { mConsole = std::move(inConsole); }

    // --- settings ----------------------------------------------------------------------------
    // The search text of the job (_getsearchlist, _setsearchlist): it starts as the host's search list
    // and names where names are looked for; it grants nothing (the host's roots decide what is read).
    const std::string& searchText() const { return mSearchText; }
    PSError setSearchText(std::string inText);
    bool verbose() const { return mVerbose; }
    void setVerbose(bool inOn) { mVerbose = inOn; }
    // The host's colour profiles (kRGBProfile, kCMYKProfile, kGrayProfile): "device" (none), "standard"
    // (the built-in one; also what an empty setting means) or a file. The option iccfolder (empty: the
    // system's folder).
    enum ProfileKind { kRGBProfile = 0, kCMYKProfile = 1, kGrayProfile = 2 };
    const std::string& profileSetting(int inKind) const { return mProfiles[inKind]; }
    void setProfileSetting(int inKind, std::string inSetting) { mProfiles[inKind] = std::move(inSetting); }
    const std::string& iccFolderOption() const { return mIccFolder; }
    void setIccFolderOption(std::string inFolder) { mIccFolder = std::move(inFolder); }

    // --- environment -------------------------------------------------------------------------
    // A job's variables live in its context (_putenv never reaches the process, so no job can change
    // the options a later context reads). _getenv sees them, then QUENNPS and QUENNPSRC as the process
    // had them; nothing else of the process's environment.
    // false when the name is not set; limitcheck for a name longer than kMaxVariableName.
    PSError getVariable(const std::string& inName, std::string& outValue, bool& outFound) const;
    // "name=value": 0 when set, -1 when the text has no name or the table is full; limitcheck for a
    // text longer than kMaxVariableText.
    PSError putVariable(const std::string& inText, int32_t& outResult);

    // --- clock -------------------------------------------------------------------------------
    // Milliseconds since the first call on this context; every call answers more than the one before.
    int64_t elapsedMillis();

    HandleTable& handles() { return mHandles; }

private:
    std::unique_ptr<StdioConsole> mConsole;
    std::string mSearchText;
    bool mVerbose = false;
    std::string mProfiles[3];
    std::string mIccFolder;
    std::vector<std::pair<std::string, std::string>> mVariables;
    std::vector<std::pair<std::string, std::string>> mHostVariables;  // QUENNPS, QUENNPSRC
    int64_t mClockStart = -1;
    int64_t mLastMillis = -1;
    HandleTable mHandles;
};

// The folders of the system the interpreter uses: fonts, temporary files and colour profiles.
std::string fontsFolder();
std::string tempFolder();
// The option iccfolder when given (empty, with false, when it is longer than inLimit), else the
// system's profile folder.
bool iccFolder(const std::string& inOption, size_t inLimit, std::string& outFolder);
// A path beginning with '/' or '\', or a drive letter, a colon and a separator.
bool isAbsolutePath(const char* inPath);
