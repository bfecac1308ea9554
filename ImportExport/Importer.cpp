/*
 * Supplies the defaults: a file's bytes open as plain data, and placing falls to the drawer.
 */
#include "ImportExport/Importer.h"

DecodeStatus Importer::OpenFileBytes(const void* inData, int32_t inLength, const char*) { return OpenData(inData, inLength); }

Importer::Placement Importer::DrawOnto(ImportTarget& ioTarget) {
    mTarget = &ioTarget;
    return Placement::kByDrawer;
}
