// The settings program's text about the QuickTime installation.
#include "Graphics/QuickTimeAvailability.h"
#include "ImportExport/quicktime/QTLookup.h"
#include "Utilities/MVExport.h"
#include "platform/com/BStr.h"

#include <cstdio>
#include <string>

namespace {

// Starts QuickTime on its own (outside the references objects hold), asks its version and counts its
// exporters, and stops it again.
std::string QuickTimeText() {
    char theText[96];
    const int16_t theStartError = StartQuickTimeMovies();
    if (theStartError != 0) {
        std::snprintf(theText, sizeof theText, "QuickTime Not Installed (%ld)", long(theStartError));
        return theText;
    }
    int32_t theMajor = 0, theMinor = 0, theFix = 0, theExporters = 0;
    int32_t theError = QueryQuickTimeVersion(&theMajor, &theMinor, &theFix);
    if (theError == 0) theError = GetGraphicsExporterInfo(-1, nullptr, nullptr, &theExporters);
    StopQuickTimeMovies(theStartError);
    if (theError != 0) std::snprintf(theText, sizeof theText, "QuickTime Not Installed (%ld)", long(int16_t(theError)));
    else
        std::snprintf(theText, sizeof theText,
                      theExporters > 5 ? "QuickTime %ld.%ld.%ld Full Installation" : "QuickTime %ld.%ld.%ld Incomplete Install",
                      long(theMajor), long(theMinor), long(theFix));
    return theText;
}

}  // namespace

// A new BSTR (the caller frees it); null only when no memory is left.
extern "C" MV_EXPORT BSTR NSettings_get_QuickTime() noexcept __asm__("_NSettings_get_QuickTime");
BSTR NSettings_get_QuickTime() noexcept {
    try {
        return platform::com::AllocBStrUtf8(QuickTimeText().c_str());
    } catch (...) {
        return nullptr;
    }
}
