#include "ImportExport/Importer.h"

#include "Utilities/Errors/ErrorList.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<Importer::EmbeddedDrawing> gEmbeddedDrawing{nullptr};

}  // namespace

void Importer::SetEmbeddedDrawing(EmbeddedDrawing inDrawing) { gEmbeddedDrawing.store(inDrawing); }

void Importer::DrawEmbedded(Bitmap& ioTarget, std::span<const uint8_t> inData, const Params& inParams,
                            ErrorList& ioErrors) {
    if (const EmbeddedDrawing theDrawing = gEmbeddedDrawing.load())
        theDrawing(ioTarget, inData, inParams, ioErrors);
    else
        ioErrors.AddError("Unable to draw the embedded picture.");
}

DecodeStatus Importer::OpenFileBytes(const void* inData, int32_t inLength, const char*) { return OpenData(inData, inLength); }

Importer::Placement Importer::DrawOnto(ImportTarget&) { return Placement::kByDrawer; }

void Importer::SetType(const char* inType) {
    if (!inType || !*inType || std::strlen(inType) >= kTypeCapacity) return;
    type = inType;
}

void Importer::SetGraphicsMode(uint16_t inMode, uint16_t inRed, uint16_t inGreen, uint16_t inBlue) {
    graphicsMode = inMode;
    modeColor[0] = inRed, modeColor[1] = inGreen, modeColor[2] = inBlue;
}
