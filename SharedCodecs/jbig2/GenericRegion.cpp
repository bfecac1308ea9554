#include "SharedCodecs/jbig2/GenericRegion.h"

#include <algorithm>

#include "SharedCodecs/fax/FaxDecoder.h"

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

namespace {

// The pixels around the one being decoded, as sliding windows: for the two rows above, bit 16 - dx
// of a 32-bit window holds the pixel at column x + dx (dx from -15 to 16); for the current row, bit
// -dx - 1 holds the decoded pixel at x + dx (dx from -16 to -1). Template pixels beyond the windows
// (adaptive pixels placed far away) are read from the bitmap, each into a slot of its own.
class ContextWindows {
public:
    enum Slot { kTwoAbove = 0, kAbove = 1, kCurrent = 2, kFar = 3 };
    struct Tap {
        int slot;
        int shift;
        int dx, dy;  // for far pixels
    };

    static Tap TapFor(int inDX, int inDY, int& ioFarCount) {
        if ((inDY == -1 || inDY == -2) && inDX >= -15 && inDX <= 16) return {inDY == -1 ? kAbove : kTwoAbove, 16 - inDX, 0, 0};
        if (inDY == 0 && inDX >= -16 && inDX <= -1) return {kCurrent, -inDX - 1, 0, 0};
        return {kFar + ioFarCount++, 0, inDX, inDY};
    }

    ContextWindows(const JBIG2Bitmap& inBitmap, uint32_t inY) : mBitmap(inBitmap), mY(inY) {
        for (int row = 0; row < 2; ++row) {
            mRows[row] = inY >= static_cast<uint32_t>(2 - row) ? inBitmap.Row(inY - (2 - row)) : nullptr;
            for (int dx = 0; dx <= 16; ++dx) mWindow[row] = (mWindow[row] << 1) | Pixel(row, dx);
        }
    }
    uint32_t Bit(const Tap& inTap, int64_t inX) const {
        if (inTap.slot >= kFar) return static_cast<uint32_t>(mBitmap.Get(inX + inTap.dx, int64_t{mY} + inTap.dy));
        return (mWindow[inTap.slot] >> inTap.shift) & 1;
    }
    // Moves to column inX + 1 after the pixel at inX was decoded as inBit.
    void Advance(int64_t inX, uint32_t inBit) {
        for (int row = 0; row < 2; ++row) mWindow[row] = (mWindow[row] << 1) | Pixel(row, inX + 17);
        mWindow[kCurrent] = (mWindow[kCurrent] << 1) | inBit;
    }

private:
    uint32_t Pixel(int inRow, int64_t inX) const {
        if (!mRows[inRow] || inX >= mBitmap.Width()) return 0;
        return (mRows[inRow][inX >> 3] >> (7 - (inX & 7))) & 1;
    }

    const JBIG2Bitmap& mBitmap;
    uint32_t mY;
    const uint8_t* mRows[2] = {};
    uint32_t mWindow[3] = {};
};

}  // namespace

std::unique_ptr<JBIG2Bitmap> DecodeGenericRegion(const GenericRegionParams& inParams, MQDecoder& ioDecoder,
                                                 std::vector<MQContext>& ioContexts, JBIG2Budget& ioBudget) {
    auto region = ioBudget.NewBitmap(inParams.width, inParams.height);
    const int templateId = inParams.templateId & 3;
    std::vector<ContextWindows::Tap> taps;
    int farCount = 0;
    for (const TemplatePixel& pixel : kTemplates[templateId]) {
        const int dx = pixel.at >= 0 ? inParams.at[pixel.at * 2] : pixel.dx;
        const int dy = pixel.at >= 0 ? inParams.at[pixel.at * 2 + 1] : pixel.dy;
        taps.push_back(ContextWindows::TapFor(dx, dy, farCount));
    }
    const int64_t width = inParams.width;
    int typical = 0;
    for (uint32_t y = 0; y < inParams.height; ++y) {
        ioBudget.Spend(static_cast<uint64_t>(width) + 1);
        if (inParams.typicalPrediction) {
            typical ^= ioDecoder.Decode(ioContexts[kTypicalContexts[templateId]]);
            if (typical) {
                if (y > 0) region->CopyRow(y, y - 1);
                continue;
            }
        }
        uint8_t* row = region->Row(y);
        ContextWindows windows(*region, y);
        for (int64_t x = 0; x < width; ++x) {
            uint32_t bit = 0;
            if (!inParams.skip || !inParams.skip->Get(x, y)) {
                uint32_t context = 0;
                for (const auto& tap : taps) context = (context << 1) | windows.Bit(tap, x);
                bit = static_cast<uint32_t>(ioDecoder.Decode(ioContexts[context]));
                if (bit) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            }
            windows.Advance(x, bit);
        }
    }
    return region;
}

std::unique_ptr<JBIG2Bitmap> DecodeMMRRegion(uint32_t inWidth, uint32_t inHeight, JBIG2Data& ioData,
                                             JBIG2Budget& ioBudget) {
    auto region = ioBudget.NewBitmap(inWidth, inHeight);
    ioBudget.Spend(static_cast<uint64_t>(inWidth) * inHeight);
    FaxSpanSource source(ioData.Current(), ioData.Remaining());
    FaxParams params;
    params.flags = FaxParams::kEndOfBlock | FaxParams::kBlackIs1;
    params.K = -1;
    params.columns = inWidth;
    FaxDecoder decoder(source, params);
    for (uint32_t y = 0; y < inHeight; ++y)
        if (decoder.decodeRow(region->Row(y)) != FaxDecoder::kRow) {
            std::fill(region->Row(y), region->Row(y) + region->Stride(), 0);  // a row the data ended in stays white
            break;
        }
    decoder.skipEndOfBlock();
    ioData.Skip(std::min<uint64_t>(decoder.bytesUsed(), ioData.Remaining()));
    return region;
}
