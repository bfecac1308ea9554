/*
 * Takes in the output depth and path a writer needs before Write.
 */
#include "ImportExport/Exporter.h"

#include "Utilities/Params/Keywords.h"

#include <cstring>

void Exporter::SetDepth(int32_t inColors) { depth = ColorsToDepth(inColors); }

void Exporter::SetPath(const char* inPath) {
    // At most 259 characters fit, leaving a byte for the zero.
    if (inPath && std::strlen(inPath) < size_t(kPathCapacity)) std::strcpy(path, inPath);
    toFile = 1;
}
