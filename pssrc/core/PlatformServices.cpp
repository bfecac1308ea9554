/*
 * Implements the per-context services and the few lookups of system folders and paths. Stream
 * handles and job variables sit in small bounded vectors that are searched from the front. Job
 * variables are written to their own table and are looked up before the values captured from the
 * process at construction. Refusals come back as error codes or result values, not as exceptions
 * of this code's own.
 */
#include "pssrc/core/PlatformServices.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "pssrc/core/CPSStream.h"

int32_t HandleTable::add(CPSStream& inStream) {
    // Stopping at INT32_MAX keeps the counter from overflowing, since numbers are not reused even
    // after entries are forgotten.
    if (mEntries.size() >= kMaxHandles || mLast == INT32_MAX) return 0;
    mEntries.emplace_back(++mLast, &inStream);
    inStream.setFlags(inStream.flags() | kExtHandle);
    return mLast;
}

CPSStream* HandleTable::find(int32_t inHandle) const {
    for (const auto& [theHandle, theStream] : mEntries) {
        if (theHandle == inHandle) return theStream;
    }
    return nullptr;
}

void HandleTable::forget(const CPSStream& inStream) {
    // Removes every entry of the stream, as adding one stream twice gives it two handles.
    std::erase_if(mEntries, [&inStream](const auto& inEntry) { return inEntry.second == &inStream; });
}

PlatformServices::PlatformServices() : mConsole(std::make_unique<NullConsole>()) {
    for (const char* theName : {"QUENNPS", "QUENNPSRC"}) {
        // The value is copied, so later changes to the process environment do not show. An unset
        // variable gets no entry and is reported as not found.
        if (const char* theValue = std::getenv(theName)) mHostVariables.emplace_back(theName, theValue);
    }
}

PSError PlatformServices::setSearchText(std::string inText) {
    if (inText.size() > kMaxSearchText) return PSError::limitcheck;
    mSearchText = std::move(inText);
    return PSError::noerror;
}

PSError PlatformServices::getVariable(const std::string& inName, std::string& outValue, bool& outFound) const {
    outFound = false;
    if (inName.size() > kMaxVariableName) return PSError::limitcheck;
    // The job's table comes first, so a job's own QUENNPS hides the host's value without changing
    // it.
    for (const auto* theTable : {&mVariables, &mHostVariables}) {
        for (const auto& [theName, theValue] : *theTable) {
            if (theName != inName) continue;
            outValue = theValue;
            outFound = true;
            return PSError::noerror;
        }
    }
    return PSError::noerror;
}

PSError PlatformServices::putVariable(const std::string& inText, int32_t& outResult) {
    if (inText.size() > kMaxVariableText) return PSError::limitcheck;
    outResult = -1;
    const size_t theEquals = inText.find('=');
    // Only the first equals sign splits the text: "A=B=C" sets A to "B=C", and "A=" sets A to an
    // empty value. "=x" has no name and leaves the result at -1.
    if (theEquals == 0 || theEquals == std::string::npos) return PSError::noerror;
    std::string theName = inText.substr(0, theEquals);
    std::string theValue = inText.substr(theEquals + 1);
    for (auto& theEntry : mVariables) {
        if (theEntry.first != theName) continue;
        theEntry.second = std::move(theValue);
        outResult = 0;
        return PSError::noerror;
    }
    // Tested after the search, so a full table still lets existing variables change.
    if (mVariables.size() >= kMaxVariables) return PSError::noerror;
    mVariables.emplace_back(std::move(theName), std::move(theValue));
    outResult = 0;
    return PSError::noerror;
}

int64_t PlatformServices::elapsedMillis() {
    timespec theTime{};
    clock_gettime(CLOCK_MONOTONIC, &theTime);
    const int64_t theNow = int64_t{theTime.tv_sec} * 1000 + theTime.tv_nsec / 1'000'000;
    if (mClockStart < 0) mClockStart = theNow;
    // Adding 1 to the last answer keeps the answers rising within one millisecond: the first call
    // gives max(0, -1 + 1) = 0, a second at the same time max(0, 0 + 1) = 1. Rapid calls can
    // therefore run ahead of the real clock.
    mLastMillis = std::max(theNow - mClockStart, mLastMillis + 1);
    return mLastMillis;
}

std::string fontsFolder() { return "/usr/share/fonts"; }

std::string tempFolder() {
    const char* theFolder = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return theFolder && *theFolder ? theFolder : "/tmp";
}

bool iccFolder(const std::string& inOption, size_t inLimit, std::string& outFolder) {
    if (inOption.empty()) {
        outFolder = "/usr/share/color/icc";
        return true;
    }
    // Too long for the caller: refused, without falling back to the system folder.
    if (inOption.size() >= inLimit) return false;
    outFolder = inOption;
    return true;
}

bool isAbsolutePath(const char* inPath) {
    if (!inPath || !*inPath) return false;
    if (inPath[0] == '/' || inPath[0] == '\\') return true;
    // The tests run left to right and stop at the terminator, so a one-character path is not read
    // past its end. "C:x" is not absolute, as no separator follows the colon.
    return inPath[1] == ':' && (inPath[2] == '\\' || inPath[2] == '/');
}
