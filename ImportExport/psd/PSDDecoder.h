// PSDDecoder: reads Photoshop documents ("PSD") of 8 or 16 bits per channel in the gray, indexed, RGB,
// CMYK and Lab modes (bitmap mode loads but does not draw). The "image" parameter 1 (or below, or no
// parameters) delivers the composite; k >= 2 delivers layer k - 1 in file order, placed at the layer's
// position. Raw and PackBits channel data; one channel past the colour ones is transparency; the rows
// go through the colour stages (indexed, CMYK, Lab and profiled RGB to RGB; 16 to 8 bits) downstream.
//
// Failures other than "Not .PSD format" and "PSDDecoder: image resource block has unknown signature."
// answer Failed without a text, so the factory moves on. Every length and count from the file is checked
// against the data. Ownership and threads as ImageDecoder says; the data handed to OpenData must
// outlive the decoder.
#pragma once

#include "ImportExport/ImageDecoder.h"

#include <array>
#include <memory>

class PSDDocument;

class PSDDecoder : public ImageDecoder {
public:
    PSDDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly);
    ~PSDDecoder() override;

    // Both answer Ok; the reading happens in Load.
    DecodeStatus OpenFile(const char* inPath) override;
    DecodeStatus OpenData(const char* inData, int32_t inLength, const char* inType) override;
    DecodeStatus Load(int32_t inArgument) override;
    int GetInfo(ImageInfo* outInfo, int32_t inPage) override;
    RowFlow drawdownstream() override;
    int CanDraw() override { return 1; }
    DecoderType GetType() override { return DecoderType::kPSD; }

private:
    struct Plane;
    int32_t Page() const;
    bool DecodeRows(int32_t inPage);

    std::unique_ptr<PSDDocument> mPSD;
    std::array<int8_t, 24> mPlaneOf{};  // per channel: colour plane, or -1 for alpha
    int32_t mPlaneCount = 0;
    bool mInvertCMYK = false;
};
