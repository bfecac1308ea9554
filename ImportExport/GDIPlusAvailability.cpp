#include "ImportExport/GDIPlusAvailability.h"

bool StartGDIPlus() { return false; }
