#include "ImportExport/GDIPlusAvailability.h"

#include "platform/gdiplus/GdiPlus.h"

bool StartGDIPlus() { return platform::gdiplus::Start(); }
