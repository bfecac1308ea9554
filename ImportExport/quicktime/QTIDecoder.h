// QTIDecoder: the QuickTime picture module of the decoder factory ("QTI"). It only recognises and measures
// the pictures a graphics importer of the media engine reads: Load answers whether the image of the
// "image" parameter exists and sets its size, resolution and format code. It cannot draw (CanDraw 0): the
// drawing operation draws through the QuickTime import module. A caller that still pulls rows from it
// gets none. Ownership and threads as ImageDecoder says.
#pragma once

#include "ImportExport/ImageDecoder.h"

#include <memory>

class QTGraphicInfo;

class QTIDecoder final : public ImageDecoder {
public:
    QTIDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly);
    ~QTIDecoder() override;

    // Both keep an importer over the source and answer Ok; Load tells whether the engine reads it.
    DecodeStatus OpenFile(const char* inPath) override;
    DecodeStatus OpenData(const char* inData, int32_t inLength, const char* inType) override;
    // The file's bytes, the importer found by the path's extension.
    DecodeStatus OpenFileBytes(const char* inData, int32_t inLength, const char* inPath) override {
        return OpenData(inData, inLength, inPath);
    }
    DecodeStatus Load(int32_t inArgument) override;
    DecoderType GetType() override { return DecoderType::kQTI; }

private:
    std::unique_ptr<QTGraphicInfo> NewInfo() const;

    std::unique_ptr<QTGraphicInfo> mQTInfo;
};
