// TIFF fixtures for the decoder tests: files made by ImageMagick from its built-in picture "rose:"
// (70 x 46) and optionally rewritten by tiffcp, ImageMagick's reading of them, and the decoder's output
// in the same form.
#pragma once

#include "ImportExport/DecoderType.h"
#include "tests/support/TestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

class ErrorList;
class Params;

namespace tifftest {

inline constexpr char kTiffcp[] = "/usr/bin/tiffcp";

// What a comparison looks at: colour after the colour stages with alpha (gray as r = g = b), or the
// CMYK samples as the file holds them.
enum class Channels { kRGBA, kCMYK };

// Four bytes per pixel, rows top to bottom.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bytes;
};

struct Difference {
    int color = 0, alpha = 0;      // the largest differences
    int64_t colorAt = -1, alphaAt = -1;  // the pixel where each was found
};

// "rose:" with the convert options written as a TIFF (then tiffcp with its options when given); the
// file's path, empty when a tool failed.
std::string MakeTiff(const mvtest::TempDir& inDir, const std::vector<std::string>& inConvert,
                     const std::vector<std::string>& inTiffcp = {});
// ImageMagick's reading of page inPage (from 1) as 8-bit RGBA or CMYK.
Picture ReadWithImageMagick(const mvtest::TempDir& inDir, const std::string& inFile, int inPage, Channels inChannels);
// The TIFF module's decoding of the bytes: drawn rows for kRGBA (alpha 0..128 widened as the canvas
// does), the planes before the colour stages for kCMYK. Empty when the factory refuses the data.
Picture Decode(const std::string& inBytes, Params* inParams, ErrorList* inErrors, Channels inChannels = Channels::kRGBA,
               DecoderType inModule = DecoderType::kTIF);
Difference Compare(const Picture& inA, const Picture& inB, Channels inChannels);

}  // namespace tifftest
