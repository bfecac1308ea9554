// Metafiles come from files and EPS previews: any bytes must be identified, measured and played into a
// small bitmap without reading outside them, allocating without bound or looping without end.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Graphics/Bitmap.h"
#include "ImportExport/metafile/WMFPlayer.h"

// Text records start fontconfig, which keeps a little of its configuration past exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    IdentifyMetafile(bytes);
    MetafileSize(bytes);
    static Bitmap* target = [] {
        auto* theBitmap = new Bitmap(AllowQuickTime::No);
        theBitmap->SetSize(32, 32, 32, nullptr);
        return theBitmap;
    }();
    PlayMetafile(target->GetHDC(), bytes, IntRect{0, 0, 32, 32});
    return 0;
}
