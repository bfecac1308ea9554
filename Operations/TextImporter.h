// TextImporter: the plain-text import module. Data that looks like text (no zero byte, at least one
// white-space character in twenty, not a PostScript or PDF file), cut to MaxTxtFile bytes, is drawn
// through the text operation, as a script's DrawText would draw it, with the parameters of the draw call;
// it counts as drawn whatever that operation reports. It reads bytes only: given a path, it draws
// nothing. The text needs no pixel limit of its own. Life as Importer.
#pragma once

#include "ImportExport/Importer.h"

#include <cstdint>
#include <string_view>

class TextImporter final : public Importer {
public:
    DecodeStatus OpenFile(const char* inPath) override;
    DecodeStatus OpenData(const void* inData, int32_t inLength) override;
    Placement DrawOnto(ImportTarget& ioTarget) override;
    // Drawn through DrawOnto only.
    IntRect GetNaturalRect() override { return {}; }
    void Draw(Bitmap*, Params*) override {}

private:
    std::string_view mBytes;
};
