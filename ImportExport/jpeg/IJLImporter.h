// IJLImporter: the JPEG-kit import module. It reads the picture with platform/ijl at the largest
// reduction (1/2, 1/4, 1/8) that still covers the size the placement gives it, then has the drawer place
// it like any picture; a four-channel (CMYK) picture is converted to RGB through its embedded profile.
// The kit's failures are reported as "JPEG Error - " and the kit's text. It reads
// the bytes it is given, or the file itself when it is given a path. Life as Importer.
#pragma once

#include "ImportExport/Importer.h"

#include <cstdint>
#include <string>

class IJLImporter final : public Importer {
public:
    DecodeStatus OpenFile(const char* inPath) override;
    DecodeStatus OpenData(const void* inData, int32_t inLength) override;
    Placement DrawOnto(ImportTarget& ioTarget) override;
    // Measured and drawn through DrawOnto only.
    IntRect GetNaturalRect() override { return {}; }
    void Draw(Bitmap*, Params*) override {}

private:
    const uint8_t* mData = nullptr;
    int32_t mLength = 0;
    std::string mPath;
};
