#include "Graphics/QuickTimeAvailability.h"

#include "Utilities/Errors/Assertions.h"
#include "Utilities/Errors/EventLog.h"
#include "Utilities/Settings/Settings.h"
#include "Utilities/Threads/NamedMutex.h"
#include "platform/quicktime/QTEngineLoader.h"

#include <atomic>

namespace {

constexpr char kQTInitMutex[] = "QTInitMutex";
constexpr uint32_t kAcquireTimeoutMs = 600000;
constexpr uint32_t kReleaseTimeoutMs = 15000;

std::atomic<int32_t> gQTReferenceCount{0};
bool gQTStarted = false;
int16_t gQTError = 0;
std::atomic<bool> gQTAvailable{false};
int32_t gQTReleaseCount = 0;
bool gQTReportStartFailure = true;
// The engine the start loaded; null while not started.
std::atomic<const qt::Engine*> gEngine{nullptr};

// The version query of a started engine: major in byte 3, minor and fix in the nibbles of byte 2.
int16_t QueryVersion(const qt::Engine& inEngine, int32_t& outMajor, int32_t& outMinor, int32_t& outFix) {
    int32_t theAnswer = 0;
    const int16_t theError = inEngine.systemQuery(qt::kVersionSelector, &theAnswer);
    if (theError != 0) return theError;
    outMajor = (theAnswer >> 24) & 0xFF;
    outMinor = (theAnswer >> 20) & 0xF;
    outFix = (theAnswer >> 16) & 0xF;
    return 0;
}

// The engine's version into the outputs (each may be null; zeros without an engine); inAbsentError
// without an engine, else the query's error.
int16_t ReportVersion(const qt::Engine* inEngine, int16_t inAbsentError, int32_t* outMajor, int32_t* outMinor,
                      int32_t* outFix) {
    int32_t theMajor = 0, theMinor = 0, theFix = 0;
    const int16_t theError = inEngine == nullptr ? inAbsentError : QueryVersion(*inEngine, theMajor, theMinor, theFix);
    if (outMajor != nullptr) *outMajor = theMajor;
    if (outMinor != nullptr) *outMinor = theMinor;
    if (outFix != nullptr) *outFix = theFix;
    return theError;
}

// Starts the client and enters the movie services; the error of the failing step, else 0.
int16_t StartClientAndMovies(const qt::Engine& inEngine) {
    int16_t theError = inEngine.startClient();
    if (theError != 0) return theError;
    theError = inEngine.enterMovies();
    if (theError != 0) inEngine.stopClient();
    return theError;
}

// Loads and starts the engine and checks its version; "QTInitMutex" held.
void StartQuickTime(int16_t& outError, bool& outAvailable) {
    outAvailable = false;
    qt::OSErr theLoadError = 0;
    const qt::Engine* theEngine = platform::quicktime::LoadEngine(&theLoadError);
    int16_t theError = theEngine == nullptr ? theLoadError : StartClientAndMovies(*theEngine);
    int32_t theMajor = 0, theMinor = 0, theFix = 0;
    if (theError == 0) {
        theError = QueryVersion(*theEngine, theMajor, theMinor, theFix);
        if (theError == 0 && (theMajor > 4 || (theMajor == 4 && theMinor >= 1))) outAvailable = true;
    }
    outError = theError;
    gEngine = theError == 0 ? theEngine : nullptr;
    if (gQTReportStartFailure && !outAvailable) {
        gQTReportStartFailure = false;
        if (theError != 0) LogEventFormat("Unable to access QuickTime (%ld)", EventType::Warning, long(theError));
        else
            LogEventFormat("QuickTime %ld.%ld.%ld is too old. Please upgrade.", EventType::Warning, long(theMajor),
                           long(theMinor), long(theFix));
    }
}

}  // namespace

void AcquireQuickTime(int16_t* outError, int32_t* outAvailable) {
    NamedMutex theMutex(kQTInitMutex, kAcquireTimeoutMs);
    const bool theLocked = theMutex.Lock() != 0;
    if (!theLocked) ReportAssertion(__FILE_NAME__, __LINE__, "theLock");
    int16_t theError = 0;
    bool theAvailable = false;
    if (theLocked) {
        if (gQTReferenceCount < 0) ReportAssertion(__FILE_NAME__, __LINE__, "gQTReferenceCount >= 0");
        if (++gQTReferenceCount == 1 && ReadSetting(Setting::UseQuickTime) != 0 && !gQTStarted) {
            bool theStarted = false;
            StartQuickTime(gQTError, theStarted);
            gQTAvailable = theStarted;
            gQTStarted = true;
        }
        theError = gQTError;
        theAvailable = gQTAvailable;
    }
    // Without the lock the count is left alone: the caller then holds no reference, and its release
    // (which must follow) is refused the same way or reported.
    if (outError != nullptr) *outError = theError;
    if (outAvailable != nullptr) *outAvailable = theAvailable ? 1 : 0;
}

void ShutDownQuickTime() {
    NamedMutex theMutex(kQTInitMutex, kReleaseTimeoutMs);
    if (theMutex.Lock() == 0) {
        ReportAssertion(__FILE_NAME__, __LINE__, "theLock");
        return;
    }
    if (!gQTStarted || gQTReferenceCount != 0) return;
    const qt::Engine* theEngine = gEngine.exchange(nullptr);
    if (gQTError == 0 && theEngine != nullptr) {
        theEngine->exitMovies();
        theEngine->stopClient();
    }
    platform::quicktime::UnloadEngine();
    gQTStarted = false;
    gQTError = 0;
    gQTAvailable = false;
}

void ReleaseQuickTime() {
    NamedMutex theMutex(kQTInitMutex, kReleaseTimeoutMs);
    if (theMutex.Lock() == 0) {
        ReportAssertion(__FILE_NAME__, __LINE__, "theLock");
        return;
    }
    // Never below 0: a release without a reference is reported and leaves the count alone.
    if (gQTReferenceCount <= 0) {
        ReportAssertion(__FILE_NAME__, __LINE__, "gQTReferenceCount > 0");
        return;
    }
    --gQTReferenceCount;
    if (ReadSetting(Setting::UnloadQuickTime) != 0) {
        const int32_t thePeriod = ReadSetting(Setting::UnloadQuickTimePeriod);
        if (gQTReleaseCount++ >= thePeriod) {
            ShutDownQuickTime();  // the mutex is recursive for its holder
            if (!gQTStarted) gQTReleaseCount = 0;
        }
    }
}

bool IsQuickTimeAvailable() { return gQTAvailable; }

int32_t QuickTimeReferenceCount() { return gQTReferenceCount.load(); }

const qt::Engine* QuickTimeEngine() { return gQTAvailable ? gEngine.load() : nullptr; }

int16_t GetQuickTimeVersion(int32_t* outMajor, int32_t* outMinor, int32_t* outFix) {
    return ReportVersion(QuickTimeEngine(), 0, outMajor, outMinor, outFix);
}

int16_t QueryQuickTimeVersion(int32_t* outMajor, int32_t* outMinor, int32_t* outFix) {
    return ReportVersion(platform::quicktime::LoadedEngine(), int16_t(kQTNotInstalledError), outMajor, outMinor, outFix);
}

// The engine library stays loaded after the stand-alone start: only ShutDownQuickTime unloads it.
int16_t StartQuickTimeMovies() {
    qt::OSErr theError = 0;
    const qt::Engine* theEngine = platform::quicktime::LoadEngine(&theError);
    if (theEngine == nullptr) return theError;
    return StartClientAndMovies(*theEngine);
}

void StopQuickTimeMovies(int16_t inStartError) {
    if (inStartError != 0) return;
    if (const qt::Engine* theEngine = platform::quicktime::LoadedEngine()) {
        theEngine->exitMovies();
        theEngine->stopClient();
    }
}

namespace {

struct Version {
    int32_t majorNumber = 0, minorNumber = 0, fixNumber = 0;
};

// The version as first read in the process.
const Version& VersionOnce() {
    static const Version theVersion = [] {
        Version theRead;
        GetQuickTimeVersion(&theRead.majorNumber, &theRead.minorNumber, &theRead.fixNumber);
        return theRead;
    }();
    return theVersion;
}

}  // namespace

bool IsQuickTime5OrLater() { return VersionOnce().majorNumber > 4; }

bool IsQuickTime60() { return 10 * VersionOnce().majorNumber + VersionOnce().minorNumber == 60; }
