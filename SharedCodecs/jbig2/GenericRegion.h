// Generic region decoding: arithmetic (templates 0-3, typical prediction, adaptive pixels, skipped
// pixels) and MMR. Each procedure returns a new bitmap owned by the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "SharedCodecs/jbig2/JBIG2Bitmap.h"
#include "SharedCodecs/jbig2/JBIG2Budget.h"
#include "SharedCodecs/jbig2/MQDecoder.h"

struct GenericRegionParams {
    uint32_t width = 0;
    uint32_t height = 0;
    int templateId = 0;       // 0 to 3
    bool typicalPrediction = false;
    int8_t at[8] = {};        // adaptive pixels (x, y) pairs; template 0 uses four, the others one
    const JBIG2Bitmap* skip = nullptr;  // pixels set here stay 0 and are not decoded
};

std::unique_ptr<JBIG2Bitmap> DecodeGenericRegion(const GenericRegionParams& inParams, MQDecoder& ioDecoder,
                                                 std::vector<MQContext>& ioContexts, JBIG2Budget& ioBudget);

// Decodes rows from inData until the region is full or the data fails (the rest stays 0); inData
// moves past the bytes used, and past an end-of-block code that follows them.
std::unique_ptr<JBIG2Bitmap> DecodeMMRRegion(uint32_t inWidth, uint32_t inHeight, JBIG2Data& ioData,
                                             JBIG2Budget& ioBudget);
