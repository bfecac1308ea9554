// IJLDecoder: decodes JPEG files and data ("IJL", the only decoder that reduces while decoding, by
// 2, 4 or 8). The work is done by the IJLScanFilter it owns; Load reads only the parameters, the pixels
// are decoded on the first drawdownstream. Ownership and threads as ImageDecoder says.
#pragma once

#include "ImportExport/jpeg/IJLScanFilter.h"
#include "ImportExport/ImageDecoder.h"

#include <memory>

class IJLDecoder : public ImageDecoder {
public:
    IJLDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly);
    ~IJLDecoder() override;

    DecodeStatus OpenFile(const char* inPath) override;
    DecodeStatus OpenData(const char* inData, int32_t inLength, const char* inType) override;
    DecodeStatus Load(int32_t inArgument) override;
    // Always 1: both rectangles become the reduced size.
    int SetReduction(int32_t inFactor) override;
    int32_t GetReduction() override;
    RowFlow drawdownstream() override;
    int CanDraw() override { return 1; }
    DecoderType GetType() override { return DecoderType::kIJL; }

    IJLScanFilter* GetReader() const { return mReader.get(); }
    Params* GetParams() const { return mParams; }

private:
    std::unique_ptr<IJLScanFilter> mReader;
};
