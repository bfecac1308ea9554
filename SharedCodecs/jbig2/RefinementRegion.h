// Generic refinement region decoding: a new bitmap coded against a reference bitmap placed at an
// offset, with typical prediction and (template 0) adaptive pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "SharedCodecs/jbig2/JBIG2Bitmap.h"
#include "SharedCodecs/jbig2/JBIG2Budget.h"
#include "SharedCodecs/jbig2/MQDecoder.h"

struct RefinementRegionParams {
    uint32_t width = 0;
    uint32_t height = 0;
    int templateId = 0;  // 0 or 1
    bool typicalPrediction = false;
    int8_t at[4] = {};   // template 0: the adaptive pixel of the new bitmap, then of the reference
    const JBIG2Bitmap* reference = nullptr;
    int64_t referenceDX = 0;
    int64_t referenceDY = 0;
};

std::unique_ptr<JBIG2Bitmap> DecodeRefinementRegion(const RefinementRegionParams& inParams, MQDecoder& ioDecoder,
                                                    std::vector<MQContext>& ioContexts, JBIG2Budget& ioBudget);
