/*
 * Answers questions about the installation: build, QuickTime version, fonts, exporters and two
 * stored settings. The settings go through the settings store at each call and nothing of them is
 * kept here, so a write is not held back until later. The charset is the object's own state: it is
 * parsed from text, formatted back, and used to choose the fonts listed. Methods answer 0, or 1 on
 * failure; the setting writers also leave an error list for the caller to take.
 */
#include "ESource/EGestalt.h"

#include "Graphics/QuickTimeAvailability.h"
#include "ImportExport/imagemagick/IMFormatList.h"
#include "ImportExport/quicktime/QTExporterList.h"
#include "Utilities/Errors/EventLog.h"
#include "Utilities/Params/Keywords.h"
#include "Utilities/Params/ValueText.h"
#include "Utilities/Settings/Settings.h"
#include "Utilities/Text/InstalledFonts.h"

#include <string>

namespace {

constexpr int32_t kBuildNumber = 6116;

}  // namespace

// No error or availability result is asked for; the reference is paired with the release in the
// destructor, so each object must be destroyed once for the count to balance.
EGestalt::EGestalt() { AcquireQuickTime(nullptr, nullptr); }

EGestalt::~EGestalt() { ReleaseQuickTime(); }

int32_t EGestalt::GetVersion(std::string& outVersion) {
    outVersion = FormatLong(kBuildNumber);
    return 0;
}

int32_t EGestalt::GetQuickTime(std::string& outVersion) {
    // Without QuickTime the version query answers zeros; an error of the engine's own answers 1.
    int32_t theMajor = 0, theMinor = 0, theFix = 0;
    // The output is emptied on failure so that the caller cannot mistake an earlier text for a
    // version.
    if (GetQuickTimeVersion(&theMajor, &theMinor, &theFix) != 0) {
        outVersion.clear();
        return 1;
    }
    outVersion = std::to_string(theMajor) + "." + std::to_string(theMinor) + "." + std::to_string(theFix);
    return 0;
}

int32_t EGestalt::GetLogErrors(int32_t& outOn) {
    // The comparison reduces the stored number to 0 or 1, so a stored 5 reads as 1.
    outOn = ReadSetting(Setting::LogErrors) != 0;
    return 0;
}

int32_t EGestalt::SetLogErrors(int32_t inOn) {
    const int32_t theValue = inOn ? 1 : 0;
    // The error list shows the normalised value: a failed write of 7 is reported as LogErrors = 1.
    // The store's code goes in as the Windows error, with 0 for QuickTime.
    if (const int32_t theError = WritePrefLong("LogErrors", theValue)) return SetPropertyError("LogErrors", theValue, 0, theError);
    return 0;
}

int32_t EGestalt::GetMaxSize(int32_t& outSize) {
    outSize = ReadSetting(Setting::MaxSize);
    return 0;
}

int32_t EGestalt::SetMaxSize(int32_t inSize) {
    if (const int32_t theError = WritePrefLong("MaxSize", inSize)) return SetPropertyError("MaxSize", inSize, 0, theError);
    return 0;
}

int32_t EGestalt::GetTextCharset(std::string& outCharset) {
    outCharset = FormatCharset(mTextCharset);
    return 0;
}

int32_t EGestalt::SetTextCharset(const std::string& inCharset) {
    // The parser writes straight into mTextCharset, so the next GetFontNames uses the new charset.
    ParseCharset(inCharset, mTextCharset);
    return 0;
}

int32_t EGestalt::Log(const std::string& inMessage) {
    LogEvent(inMessage, EventType::Warning);
    return 0;
}

std::vector<std::string> EGestalt::GetFontNames() const {
    std::vector<std::string> theNames;
    EnumFontFamiliesForCharset(mTextCharset, "", 0, theNames);
    return theNames;
}

std::vector<std::string> EGestalt::GetExporterNames() {
    std::vector<std::string> theNames = QTExporterList();
    // Order matters to callers that index the list: QuickTime's names come first, then the
    // ImageMagick formats, then the two fixed names.
    for (const IMFormat& theFormat : IMFormatList()) theNames.push_back(theFormat.name + " - " + theFormat.description);
    theNames.push_back("GIF");
    theNames.push_back("JPG");
    return theNames;
}
