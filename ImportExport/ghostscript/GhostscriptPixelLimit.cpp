/*
 * Squares the side limit in 64 bits; doubling both sides makes four times the pixels.
 */
#include "ImportExport/ghostscript/GhostscriptPixelLimit.h"

#include "Utilities/Settings/Settings.h"

int64_t GhostscriptPixelLimit(bool inDoubled) {
    const int64_t theSide = ReadSetting(Setting::MaxSize);
    return theSide * theSide * (inDoubled ? 4 : 1);
}
