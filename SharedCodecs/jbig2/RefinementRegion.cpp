/*
 * Decodes a bitmap pixel by pixel, predicting each pixel from neighbours already decoded and from
 * the matching area of a reference bitmap. The template is first turned into a list of offsets;
 * the pixels found there form the context number handed to the arithmetic decoder. Where typical
 * prediction is on and the reference is uniform around a pixel, the value is copied without
 * decoding a bit.
 */
#include "SharedCodecs/jbig2/RefinementRegion.h"

namespace {

struct RefinementPixel {
    bool reference;  // from the reference bitmap, else from the bitmap being decoded
    int8_t dx;
    int8_t dy;
    int8_t at;       // index of the adaptive pixel that replaces this position, or -1
};

// The context bits of each template, most significant first.
const std::vector<RefinementPixel> kTemplates[2] = {
    {{true, -1, -1, 1}, {true, 0, -1, -1}, {true, 1, -1, -1}, {true, -1, 0, -1}, {true, 0, 0, -1},
     {true, 1, 0, -1}, {true, -1, 1, -1}, {true, 0, 1, -1}, {true, 1, 1, -1}, {false, -1, -1, 0},
     {false, 0, -1, -1}, {false, 1, -1, -1}, {false, -1, 0, -1}},
    {{true, 0, -1, -1}, {true, -1, 0, -1}, {true, 0, 0, -1}, {true, 1, 0, -1}, {true, 0, 1, -1},
     {true, 1, 1, -1}, {false, -1, -1, -1}, {false, 0, -1, -1}, {false, 1, -1, -1}, {false, -1, 0, -1}},
};

// The typical-prediction bit is coded in the context of a lone black reference pixel at (0, 0).
constexpr uint32_t kTypicalContexts[2] = {0x0100, 0x0080};

}  // namespace

std::unique_ptr<JBIG2Bitmap> DecodeRefinementRegion(const RefinementRegionParams& inParams, MQDecoder& ioDecoder,
                                                    std::vector<MQContext>& ioContexts, JBIG2Budget& ioBudget) {
    auto region = ioBudget.NewBitmap(inParams.width, inParams.height);
    const JBIG2Bitmap& reference = *inParams.reference;
    const int templateId = inParams.templateId & 1;
    struct Offset {
        bool reference;
        int dx, dy;
    };
    std::vector<Offset> offsets;
    for (const RefinementPixel& pixel : kTemplates[templateId]) {
        // Adaptive pixel 0 takes at[0] and at[1], pixel 1 takes at[2] and at[3]; the position
        // stored in the template is then ignored.
        if (pixel.at >= 0) offsets.push_back({pixel.reference, inParams.at[pixel.at * 2], inParams.at[pixel.at * 2 + 1]});
        else offsets.push_back({pixel.reference, pixel.dx, pixel.dy});
    }
    const int64_t width = inParams.width;
    int typical = 0;
    for (uint32_t y = 0; y < inParams.height; ++y) {
        // The extra 1 makes rows of zero width cost something too, so a huge height still draws on
        // the budget.
        ioBudget.Spend(static_cast<uint64_t>(width) + 1);
        // The coded bit toggles the state instead of setting it: bits 1, 0, 1 give rows on, on,
        // off.
        if (inParams.typicalPrediction) typical ^= ioDecoder.Decode(ioContexts[kTypicalContexts[templateId]]);
        uint8_t* row = region->Row(y);
        const int64_t refY = int64_t{y} - inParams.referenceDY;
        for (int64_t x = 0; x < width; ++x) {
            const int64_t refX = x - inParams.referenceDX;
            int bit;
            if (typical && reference.NeighbourhoodIs(refX, refY, 0)) {
                bit = 0;
            } else if (typical && reference.NeighbourhoodIs(refX, refY, 1)) {
                bit = 1;
            } else {
                uint32_t context = 0;
                for (const Offset& offset : offsets) {
                    const int pixel = offset.reference ? reference.Get(refX + offset.dx, refY + offset.dy)
                                                       : region->Get(x + offset.dx, int64_t{y} + offset.dy);
                    // The first offset ends up in the highest bit. Template 0 has 13 offsets and
                    // template 1 has 10, so ioContexts needs 8192 or 1024 entries.
                    context = (context << 1) | static_cast<uint32_t>(pixel);
                }
                bit = ioDecoder.Decode(ioContexts[context]);
            }
            // Written before the next pixel is decoded, because its context reads this one at dx
            // -1. Pixel 10 is mask 0x20 of byte 1.
            if (bit) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    }
    return region;
}
