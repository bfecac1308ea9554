// EPSFDecoder: the decoder of module "EPSF" (file-format code EPS). Shows the preview an EPS file
// carries: Load measures the bounding box (one pixel a point) when there is a preview; drawdownstream
// has the preview's own decoder (metafile, TIFF, or the PICT of a Macintosh resource fork) push its rows
// into this decoder's downstream. Life and threads as ImageDecoder.
#pragma once

#include "ImportExport/ImageDecoder.h"
#include "Utilities/Files/StreamHolder.h"

#include <memory>
#include <vector>

class EPSFStream;

class EPSFDecoder : public ImageDecoder {
public:
    EPSFDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly);
    ~EPSFDecoder() override;

    DecodeStatus OpenFile(const char* inPath) override;
    DecodeStatus OpenData(const char* inData, int32_t inLength, const char* inType) override;
    // Keeps the path, which leads to the file's resource fork.
    DecodeStatus OpenFileBytes(const char* inData, int32_t inLength, const char* inPath) override;
    // Once: Ok for EPS with a preview; Failed with "Not a valid image." or "EPSF does not contain preview.".
    DecodeStatus Load(int32_t inArgument) override;
    RowFlow drawdownstream() override;
    int CanDraw() override { return 1; }
    DecoderType GetType() override { return DecoderType::kEPSF; }

private:
    EPSFStream* Stream();

    StreamHolder mHolder;
    std::unique_ptr<EPSFStream> mStream;
    std::vector<uint8_t> mPICT;  // the PICT taken from a resource fork, with its 512-byte file header
};
