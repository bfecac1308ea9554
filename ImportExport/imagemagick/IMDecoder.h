// IMDecoder: the ImageMagick module of the decoder factory ("IM"). It only recognises and measures
// pictures that ImageMagick reads (PNG, GIF, BMP and the other allowed raster formats): Load answers
// whether the picture of the "image" parameter exists and sets its size and format code; it cannot draw
// (CanDraw 0), so the draw operation draws through the import routes, a JPEG through the JPEG kit's.
// Only headers are read. Ownership and threads as ImageDecoder says.
#pragma once

#include "ImportExport/ImageDecoder.h"

#include <memory>

class IMReader;

class IMDecoder : public ImageDecoder {
public:
    IMDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly);
    ~IMDecoder() override;

    // Both read and answer Ok whatever the reading did; Load tells.
    DecodeStatus OpenFile(const char* inPath) override;
    DecodeStatus OpenData(const char* inData, int32_t inLength, const char* inType) override;
    DecodeStatus Load(int32_t inArgument) override;
    DecoderType GetType() override { return DecoderType::kIM; }

private:
    std::unique_ptr<IMReader> mReader;
};
