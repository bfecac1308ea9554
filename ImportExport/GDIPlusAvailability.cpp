#include "ImportExport/GDIPlusAvailability.h"

#include "Utilities/Errors/EventLog.h"
#include "platform/gdiplus/GdiPlus.h"

#include <atomic>

namespace {
std::atomic<bool> gGDIPlusAbsenceLogged = false;
}  // namespace

bool StartGDIPlus() {
    if (platform::gdiplus::Start()) return true;
    if (!gGDIPlusAbsenceLogged.exchange(true))
        LogEvent("Unable to access GDI+: libgdiplus or its helper program mvgdiplus is missing", EventType::Warning);
    return false;
}
