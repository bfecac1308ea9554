// IMImporter: the ImageMagick import module, for the raster formats ImageMagick may read (PNG, GIF, BMP
// ...). A header-only read checks the size against the limit, then the whole read (one job of the worker);
// the picture of the "image" parameter is converted into a 32-bit bitmap that the drawer places, or written
// straight onto the canvas where placing would copy it unchanged (ImportTarget::PlacesUnchanged: a canvas
// sized for it, unmoved and unscaled, mode copy) and its rows came for a drawing. Both reads are held to the
// draw's pixel limit and the call's deadline (a read cut there fails with ERROR_TIMEOUT). Failures are reported as
// "Morvellan(IM) Error - " and ImageMagick's text. It reads the bytes it is given, or the file when it is
// given a path. Life as Importer.
#pragma once

#include "ImportExport/Importer.h"

#include <cstdint>
#include <string>

struct _Image;
class IMReader;

class IMImporter final : public Importer {
public:
    DecodeStatus OpenFile(const char* inPath) override;
    DecodeStatus OpenData(const void* inData, int32_t inLength) override;
    Placement DrawOnto(ImportTarget& ioTarget) override;
    // Measured and drawn through DrawOnto only.
    IntRect GetNaturalRect() override { return {}; }
    void Draw(Bitmap*, Params*) override {}
    const char* GetRefusalText() override { return mRefusal.empty() ? nullptr : mRefusal.c_str(); }

private:
    Placement DrawImage(ImportTarget& ioTarget, _Image* inImage, IMReader& ioReader);

    const uint8_t* mData = nullptr;
    int32_t mLength = 0;
    bool mGotData = false;
    std::string mPath;
    std::string mRefusal;  // why a limit refused the read
};
