// Shape, text, selection, colour-reduction, information and canvas-drawing calls of a canvas with the parameter string a
// script would pass: any string must draw within the canvas or fail through the error list, within
// bounded time and memory. The first byte chooses the call, the rest is the parameter string.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ESource/ECanvas.h"
#include "platform/com/BStr.h"
#include "platform/com/Variant.h"

// fontconfig keeps a little of its configuration past exit, and OSMesa one buffer record per size.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libOSMesa.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    const std::string params(reinterpret_cast<const char*>(data + 1), size - 1);
    ECanvas canvas;
    canvas.SetWidth(48);
    canvas.SetHeight(32);
    canvas.Erase();
    std::string rect;
    const std::u16string text = u"Hello, world\tand\r\nmore lines of text";
    static const char* const kShapes[] = {"rect", "oval", "polygon", "roundrect", "line", "text"};
    static const char* const kSelections[] = {"color", "notcolor", "all", "none"};
    switch (data[0] % 6) {
    case 0: canvas.DrawShape(kShapes[(data[0] / 6) % 6], params, rect); break;
    case 1: canvas.DrawText(text, params, rect); break;
    case 2: {
        platform::com::UniqueVariant w, h, lh;
        canvas.TextArea(text, params, w.get(), h.get(), lh.get(), rect);
        break;
    }
    case 3: canvas.Select(kSelections[(data[0] / 6) % 4], params); break;
    case 4: {
        platform::com::UniqueVariant palette;
        palette->vt = VT_BSTR;
        palette->bstrVal = platform::com::AllocBStrUtf8(params);
        canvas.ReduceColors(*palette.get(), data[0], data[0] & 1);
        break;
    }
    default:
        if ((data[0] / 6) % 2 == 0) {
            platform::com::UniqueVariant info;
            canvas.GetInfo(params, info.get());
        } else {
            // Another canvas placed with the parameters: the warp or the transformed copy.
            ECanvas picture;
            picture.SetWidth(16);
            picture.SetHeight(12);
            picture.SetColor("#336699");
            picture.Erase();
            picture.DrawShape("oval", "rect=2,2,14,10 paintcolor=#ff8000", rect);
            uint32_t image = 0;
            picture.GetHDC(image);
            canvas.DrawCanvas(image, params, rect);
        }
        break;
    }
    return 0;
}
