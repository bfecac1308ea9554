/*
 * Asks the engine for its number of exporters, then collects their names one index at a time.
 */
#include "ImportExport/quicktime/QTExporterList.h"

#include "Graphics/QuickTimeAvailability.h"
#include "ImportExport/quicktime/QTLookup.h"

std::vector<std::string> QTExporterList() {
    std::vector<std::string> theNames;
    if (!IsQuickTimeAvailable()) return theNames;
    int32_t theCount = 0;
    if (GetGraphicsExporterInfo(-1, nullptr, nullptr, &theCount) != 0) return theNames;
    for (int32_t i = 0; i < theCount; ++i) {
        char theName[256] = {}, theInfo[256] = {};
        // A failing entry ends the list, but the names gathered before it are still returned.
        if (GetGraphicsExporterInfo(i, theName, theInfo, nullptr) != 0) break;
        theNames.push_back(theName);
    }
    return theNames;
}
