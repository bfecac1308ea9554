#include "ImportExport/Importer.h"

#include <cstring>

int Importer::OpenFileBytes(const void* inData, int32_t inLength, const char*) { return OpenData(inData, inLength); }

Importer::Placement Importer::DrawOnto(ImportTarget&) { return Placement::kByDrawer; }

void Importer::SetType(const char* inType) {
    if (!inType || !*inType || std::strlen(inType) >= kTypeCapacity) return;
    type = inType;
}

void Importer::SetGraphicsMode(uint16_t inMode, uint16_t inRed, uint16_t inGreen, uint16_t inBlue) {
    graphicsMode = inMode;
    modeColor[0] = inRed, modeColor[1] = inGreen, modeColor[2] = inBlue;
}
