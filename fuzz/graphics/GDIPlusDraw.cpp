// Bytes drawn through the GDI+ module alone ("modules=GDI"), on the page or frame the first byte picks:
// any data must be drawn or refused through the error list, within the pixel limit, and a picture whose
// size the information search knows to be too large must not be decoded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Graphics/Bitmap.h"
#include "ImportExport/ImageDecoder.h"
#include "ImportExport/PictureSource.h"
#include "Operations/GraphicDrawer.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > INT32_MAX) return 0;
    Params params;
    params.Parse(("modules=GDI width=64 image=" + std::to_string(data[0] % 4)).c_str());
    ErrorList errors;
    IntRect drawn;
    Bitmap canvas;
    PictureSource source = PictureSource::FromBytes(data + 1, int32_t(size - 1));
    GraphicDrawer drawer(source, errors, params, drawn);
    drawer.DrawWithDecoder(canvas, nullptr);
    return 0;
}
