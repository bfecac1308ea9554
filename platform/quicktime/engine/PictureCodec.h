// Still pictures in and out of the engine: the formats it reads and writes, told apart by their
// bytes, decoded into 32-bit BGRA and encoded from it.
//
// Decoding reads only the bytes given: each picture is one packet handed to a decoder of the allowed
// list (no demuxer, no file, no protocol), TIFF pages go through libtiff and PICT files through MagickCore's
// PICT coder over the same bytes. Sizes are bounded by the calling thread's OperationLimits.
#pragma once

#include "platform/quicktime/QTTypes.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qt::engine {

enum class PictureFormat { None, BMP, GIF, JPEG, PNG, TIFF, Targa, SGI, JPEG2000, PSD, PICT };

// The format of the bytes by their signature; None when unknown (a Targa file has none).
PictureFormat SniffPicture(std::span<const uint8_t> inBytes);

struct DecodedPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bgra;  // rows of width x 4 bytes, top first
    bool hasAlpha = false;
    int16_t depth = 24;         // the source's depth as the image description gives it (40: 8-bit gray)
    Fixed hRes = 72 << 16;
    Fixed vRes = 72 << 16;
    std::vector<uint8_t> iccProfile;
    // A four-component JPEG's samples as they are: C, M, Y, K per pixel (0: no ink), rows as bgra's;
    // empty for every other picture. bgra holds them turned to RGB without a profile.
    std::vector<uint8_t> cmyk;
    // The number of pictures in the bytes as CountPictures gives it, when the decode counted them (a TIFF's
    // pages); 0: unknown.
    uint32_t count = 0;
    // A picture a codec worker decoded keeps its pixels where the worker sent them (read-only shared memory,
    // held here): bgra and cmyk are then empty, and these name the two.
    std::shared_ptr<const void> sent;
    std::span<const uint8_t> sentBGRA, sentCMYK;

    // The pixels, wherever they are.
    std::span<const uint8_t> BGRA() const { return sent ? sentBGRA : std::span<const uint8_t>(bgra); }
    std::span<const uint8_t> CMYK() const { return sent ? sentCMYK : std::span<const uint8_t>(cmyk); }
};

// The number of pictures in the bytes (the pages of a TIFF, else 1).
OSErr CountPictures(PictureFormat inFormat, std::span<const uint8_t> inBytes, uint32_t& outCount);
// Picture inIndex (0-based) of the bytes (a TIFF's with the count of its pages).
OSErr DecodePicture(PictureFormat inFormat, std::span<const uint8_t> inBytes, uint32_t inIndex,
                    DecodedPicture& outPicture);

struct EncodeOptions {
    int32_t quality = 512;  // 0 .. 1024
    int32_t depth = 24;     // 32 keeps alpha, 8 gray (where the format has it), else 24
    Fixed hRes = 72 << 16;
    Fixed vRes = 72 << 16;
};

// The file bytes of a BGRA picture (rows of width x 4 bytes, top first).
OSErr EncodePicture(PictureFormat inFormat, const uint8_t* inBGRA, int32_t inWidth, int32_t inHeight,
                    const EncodeOptions& inOptions, std::vector<uint8_t>& outBytes);

}  // namespace qt::engine
