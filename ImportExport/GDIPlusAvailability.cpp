/*
 * Starts GDI+ through the platform layer, with or without a deadline, and reduces its status to a
 * yes or no, logging an absence once per process.
 */
#include "ImportExport/GDIPlusAvailability.h"

#include "Utilities/Errors/EventLog.h"
#include "platform/gdiplus/GdiPlus.h"

#include <atomic>

namespace {

std::atomic<bool> gGDIPlusAbsenceLogged = false;

// A start still under way is not an absence.
bool Started(platform::gdiplus::Status inStatus) {
    if (inStatus == platform::gdiplus::kOk) return true;
    // The exchange is evaluated last, so other statuses leave the flag alone, and of several
    // threads failing together one logs.
    if (inStatus == platform::gdiplus::kNotStarted && !gGDIPlusAbsenceLogged.exchange(true))
        LogEvent("Unable to access GDI+: libgdiplus or its helper program mvgdiplus is missing", EventType::Warning);
    return false;
}

}  // namespace

bool StartGDIPlus() { return Started(platform::gdiplus::Start()); }

bool StartGDIPlus(std::chrono::steady_clock::time_point inDeadline) {
    return Started(platform::gdiplus::Start(inDeadline));
}
