// GSDecoder: the decoder of module "PS" that draws a PDF page or a PostScript file (not EPS, which it
// leaves to the preview decoder) through Ghostscript. Load measures the page; DrawInto renders straight
// into the destination Bitmap (it sets kDrawsIntoBitmap). Life and threads as ImageDecoder.
#pragma once

#include "ImportExport/ImageDecoder.h"
#include "ImportExport/ghostscript/GSRenderer.h"

class GSDecoder : public ImageDecoder {
public:
    GSDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly);
    ~GSDecoder() override;

    DecodeStatus OpenFile(const char* inPath) override;
    DecodeStatus OpenData(const char* inData, int32_t inLength, const char* inType) override;
    // Once: the page at "res" dpi ("image" picks a PDF page), rotated pages at their displayed size.
    // Answers Ok for a PDF or a PostScript page; Failed for EPS and anything else ("Not a valid image.").
    DecodeStatus Load(int32_t inArgument) override;
    // Renders, reads the BMP and, for colour space CMYK (PostScript's default), simulates CMYK.
    // Answers Ok when the picture is in the bitmap; Failed with the error in the list otherwise.
    DecodeStatus DrawInto(Bitmap* inTarget) override;
    int CanDraw() override { return 1; }
    DecoderType GetType() override { return DecoderType::kPS; }

private:
    GSRenderer mRenderer;
    ErrorList mOwnErrors;  // used while the decoder has no list of its own
};
