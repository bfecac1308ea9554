// Bytes drawn as a script's DrawData would draw them, at a thumbnail's width: any data must be drawn
// or refused through the error list, within the pixel limit, whatever decoder or module takes it
// (JPEG, JBIG2, a MacBinary wrapping of either, PostScript or EPS through the interpreter, plain text,
// or none). A page description ends at a one-second time-out.
#include <cstddef>
#include <cstdint>

#include "Graphics/Bitmap.h"
#include "ImportExport/ImageDecoder.h"
#include "ImportExport/PictureSource.h"
#include "Operations/GraphicDrawer.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > INT32_MAX) return 0;
    Params params;
    params.Parse("width=64 timeout=1");
    ErrorList errors;
    IntRect drawn;
    Bitmap canvas;
    PictureSource source = PictureSource::FromBytes(data, int32_t(size));
    GraphicDrawer drawer(source, errors, params, drawn);
    drawer.DrawWithDecoder(canvas, nullptr);
    return 0;
}
