// The images a GIF, PNM or TIFF file states, counted from their headers before a reader decodes any: any
// bytes must give a count without a crash, a read past them or a hang (a directory chain that loops, a
// PNM of text samples). The first byte chooses how many images are counted (0: all) and where the count
// stops.
#include <cstddef>
#include <cstdint>
#include <span>

#include "ImportExport/StatedImages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> theBytes(data + 1, size - 1);
    StatedImages theImages;
    CountStatedImages(theBytes, data[0] & 7, (data[0] & 8) != 0 ? 20000 : 0, theImages);
    StatedImagesRefusal(theBytes, data[0] & 7, 10000);
    return 0;
}
