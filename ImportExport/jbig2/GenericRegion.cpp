/*
 * Decodes the bitmap of a JBIG2 generic region in either of its codings. DecodeGenericRegion takes
 * arithmetic-coded bits pixel by pixel, choosing the context from neighbours already decoded;
 * DecodeMMRRegion hands the rows to the fax decoder. Both take their bitmap from the budget and
 * pay for the pixel work before doing it, so a region that costs too much ends in the budget's
 * fault.
 */
#include "ImportExport/jbig2/GenericRegion.h"

#include <algorithm>

#include "ImportExport/fax/FaxDecoder.h"

namespace {

struct TemplatePixel {
    int8_t dx;
    int8_t dy;
    int8_t at;  // index of the adaptive pixel that replaces this position, or -1
};

// The context bits of each template, most significant first; adaptive pixels keep the bit of their
// nominal place wherever they are moved.
const std::vector<TemplatePixel> kTemplates[4] = {
    {{-2, -2, 3}, {-1, -2, -1}, {0, -2, -1}, {1, -2, -1}, {2, -2, 2}, {-3, -1, 1}, {-2, -1, -1}, {-1, -1, -1},
     {0, -1, -1}, {1, -1, -1}, {2, -1, -1}, {3, -1, 0}, {-4, 0, -1}, {-3, 0, -1}, {-2, 0, -1}, {-1, 0, -1}},
    {{-1, -2, -1}, {0, -2, -1}, {1, -2, -1}, {2, -2, -1}, {-2, -1, -1}, {-1, -1, -1}, {0, -1, -1}, {1, -1, -1},
     {2, -1, -1}, {3, -1, 0}, {-3, 0, -1}, {-2, 0, -1}, {-1, 0, -1}},
    {{-1, -2, -1}, {0, -2, -1}, {1, -2, -1}, {-2, -1, -1}, {-1, -1, -1}, {0, -1, -1}, {1, -1, -1}, {2, -1, 0},
     {-2, 0, -1}, {-1, 0, -1}},
    {{-3, -1, -1}, {-2, -1, -1}, {-1, -1, -1}, {0, -1, -1}, {1, -1, -1}, {2, -1, 0}, {-4, 0, -1}, {-3, 0, -1},
     {-2, 0, -1}, {-1, 0, -1}},
};

// The context that codes the typical-prediction bit of each template.
constexpr uint32_t kTypicalContexts[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};

}  // namespace

// ioContexts is indexed by the whole context, so it needs 65536 entries for template 0, 8192 for
// template 1 and 1024 for templates 2 and 3.
std::unique_ptr<JBIG2Bitmap> DecodeGenericRegion(const GenericRegionParams& inParams, MQDecoder& ioDecoder,
                                                 std::vector<MQContext>& ioContexts, JBIG2Budget& ioBudget) {
    auto region = ioBudget.NewBitmap(inParams.width, inParams.height);
    const int templateId = inParams.templateId & 3;
    struct Offset {
        int dx, dy;
    };
    std::vector<Offset> offsets;
    for (const TemplatePixel& pixel : kTemplates[templateId]) {
        if (pixel.at >= 0) offsets.push_back({inParams.at[pixel.at * 2], inParams.at[pixel.at * 2 + 1]});
        else offsets.push_back({pixel.dx, pixel.dy});
    }
    const int64_t width = inParams.width;
    int typical = 0;
    for (uint32_t y = 0; y < inParams.height; ++y) {
        // The extra unit charges rows of width 0 too, so a huge height is not free.
        ioBudget.Spend(static_cast<uint64_t>(width) + 1);
        if (inParams.typicalPrediction) {
            // The bit toggles a state that lasts over the rows: after a 1, rows repeat the one
            // above until another 1 arrives.
            typical ^= ioDecoder.Decode(ioContexts[kTypicalContexts[templateId]]);
            if (typical) {
                if (y > 0) region->CopyRow(y, y - 1);
                continue;
            }
        }
        uint8_t* row = region->Row(y);
        for (int64_t x = 0; x < width; ++x) {
            // A skipped pixel takes no bit from the decoder and stays as allocated.
            if (inParams.skip && inParams.skip->Get(x, y)) continue;
            uint32_t context = 0;
            // The first offset ends up highest: in template 2 a lone set pixel at (-1, -2) gives
            // 512, one at (-1, 0) gives 1. Near the edges the offsets point outside the bitmap.
            for (const Offset& offset : offsets) context = (context << 1) | region->Get(x + offset.dx, int64_t{y} + offset.dy);
            if (ioDecoder.Decode(ioContexts[context])) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    }
    return region;
}

std::unique_ptr<JBIG2Bitmap> DecodeMMRRegion(uint32_t inWidth, uint32_t inHeight, JBIG2Data& ioData,
                                             JBIG2Budget& ioBudget) {
    auto region = ioBudget.NewBitmap(inWidth, inHeight);
    ioBudget.Spend(static_cast<uint64_t>(inWidth) * inHeight);
    FaxDecoder decoder(ioData.Current(), ioData.Remaining(), inWidth);
    for (uint32_t y = 0; y < inHeight; ++y)
        if (decoder.DecodeRow(region->Row(y)) != FaxDecoder::RowResult::Row) {
            std::fill(region->Row(y), region->Row(y) + region->Stride(), 0);  // a failed row is left white
            break;
        }
    decoder.SkipEndOfBlock();
    // Moves the shared data past the coded rows, so that the caller goes on behind them.
    ioData.Skip(std::min(decoder.BytesUsed(), ioData.Remaining()));
    return region;
}
