// WMFDecoder: the decoder of module "WMF" (file-format code WMF), reached through the extensions wmf
// and emf and by the EPS preview decoder. Plays Windows, placeable and enhanced metafiles with the
// player of WMFPlayer.h into a 32-bit Bitmap (it sets kDrawsIntoBitmap); its rows come through a bitmap
// of its own. Life and threads as ImageDecoder.
#pragma once

#include "ImportExport/ImageDecoder.h"
#include "ImportExport/metafile/WMFPlayer.h"

class WMFDecoder : public ImageDecoder {
public:
    // The size starts as the destination rectangle's ("rect" or position and size), 200 wide and as
    // high as wide when not given.
    WMFDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly);

    DecodeStatus OpenFile(const char* inPath) override;
    DecodeStatus OpenData(const char* inData, int32_t inLength, const char* inType) override;
    // Once: Ok for a metafile, whose size (at 96 dpi) replaces the starting one when it has one.
    DecodeStatus Load(int32_t inArgument) override;
    // Plays the metafile over mCropRect, then makes every pixel opaque. Failed when it cannot be played, or
    // when it plays past the call's time-out (counted from the decoder's making), with ERROR_TIMEOUT.
    DecodeStatus DrawInto(Bitmap* inTarget) override;
    RowFlow drawdownstream() override;
    int CanDraw() override { return 1; }
    DecoderType GetType() override { return DecoderType::kWMF; }
    void SetSize(int32_t inWidth, int32_t inHeight);

private:
    MetafileStop mStopAt = kNoMetafileStop;
};
