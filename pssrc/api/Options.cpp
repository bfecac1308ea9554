/*
 * Finds options in the text of QUENNPSRC and applies them to a context. The lookup functions split
 * the text into items and compare names ignoring case; the two apply functions read the
 * environment themselves and pass the results to the platform services, resource manager, font
 * state and file rights. A lookup that finds nothing leaves the caller's variable alone, so the
 * defaults are the values those variables start with.
 */
#include "pssrc/api/Options.h"

#include "pssrc/core/PSContext.h"
#include "pssrc/font/FontState.h"
#include "pssrc/resource/ResourceManager.h"
#include "pssrc/stream/FileAccess.h"

#include <cstdlib>
#include <strings.h>

namespace {

// The option text is read into a buffer of this size, as it always was; the rest is ignored.
constexpr size_t kListLimit = 999;

// Spaces and empty items are kept: "a=1,,b=2" gives three items, and an empty list gives one empty
// item.
std::vector<std::string> items(const std::string& inList) {
    std::vector<std::string> theItems;
    const std::string theList = inList.substr(0, kListLimit);
    size_t theStart = 0;
    for (;;) {
        const size_t theComma = theList.find(',', theStart);
        theItems.push_back(theList.substr(theStart, theComma == std::string::npos ? std::string::npos : theComma - theStart));
        if (theComma == std::string::npos) return theItems;
        theStart = theComma + 1;
    }
}

bool sameIgnoringCase(const std::string& inA, const std::string& inB) {
    return inA.size() == inB.size() && strcasecmp(inA.c_str(), inB.c_str()) == 0;
}

}  // namespace

std::string optionList() {
    const char* theValue = std::getenv("QUENNPSRC");
    // A string must not be built from a null pointer, which getenv returns when the variable is
    // unset.
    return theValue ? theValue : "";
}

bool getBoolOption(const std::string& inList, const char* inName, bool& outValue) {
    const std::string theTrue = std::string(inName) + "=true";
    const std::string theFalse = std::string(inName) + "=false";
    bool theGiven = false;
    // Other values, such as "verbose=1", match neither text and are passed over.
    for (const std::string& theItem : items(inList)) {
        if (sameIgnoringCase(theItem, theTrue)) {
            outValue = true;
            theGiven = true;
        } else if (sameIgnoringCase(theItem, theFalse)) {
            outValue = false;
            theGiven = true;
        }
    }
    return theGiven;
}

bool getStringOption(const std::vector<std::string>& inArguments, const std::string& inList, const char* inName,
                     std::string& outValue) {
    const std::string theFlag = std::string("-") + inName;
    // Stops one short of the end, so that a flag with no value after it is not matched and
    // inArguments[i + 1] exists.
    for (size_t i = 0; i + 1 < inArguments.size(); ++i) {
        if (sameIgnoringCase(inArguments[i], theFlag)) {
            outValue = inArguments[i + 1];
            return true;
        }
    }
    for (const std::string& theItem : items(inList)) {
        const size_t theEquals = theItem.find('=');
        if (theEquals != std::string::npos && sameIgnoringCase(theItem.substr(0, theEquals), inName)) {
            outValue = theItem.substr(theEquals + 1);
            return true;
        }
    }
    return false;
}

void applyHostOptions(PSContext& ioContext, const std::string& inSearch) {
    PlatformServices& thePlatform = ioContext.platform();
    const std::string theOptions = optionList();
    bool theOption = false;
    getBoolOption(theOptions, "verbose", theOption);
    thePlatform.setVerbose(theOption);
    thePlatform.setSearchText(inSearch.substr(0, PlatformServices::kMaxSearchText));
    std::string theMap;
    if (getStringOption({}, theOptions, "resourcefile", theMap)) ResourceManager::of(ioContext).setMapName(theMap);
    bool theHints = true;
    // Hinting is only ever switched off here; an absent option or "t1hints=true" makes no call.
    if (getBoolOption(theOptions, "t1hints", theHints) && !theHints) FontState::of(ioContext).setHintingAllowed(false);
}

void applyFileRights(PSContext& ioContext, const std::string& inSearch) {
    const std::string theOptions = optionList();
    std::string theIccFolder;
    getStringOption({}, theOptions, "iccfolder", theIccFolder);
    setFileRoots(ioContext, inSearch, theIccFolder);
    ioContext.platform().setIccFolderOption(theIccFolder);
    // Writing needs an explicit "wrfiles=true"; the right is assigned in either case, so an
    // earlier value does not remain.
    bool theWrite = false;
    getBoolOption(theOptions, "wrfiles", theWrite);
    ioContext.fileRights().writeFiles = theWrite;
}
