// JBIG2 data straight from files and PDF streams: any bytes must decode to pages or end in the
// decoder's thrown fault, within its pixel and work limits. Data with a file header is decoded in the
// organisation it names; other data as an embedded stream (sequential segments without a header).
#include <cstddef>
#include <cstdint>

#include "SharedCodecs/jbig2/JBIG2Page.h"

namespace {

class Document : public JBIG2Page {
public:
    using JBIG2Page::JBIG2Page;

protected:
    void PageComplete() override { TakePageBitmap(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    JBIG2SpanReader reader(data, size);
    Document document(&reader);
    document.SetMaxPixels(uint64_t{1} << 18);  // room for the seeds' 399 x 400 pages, little for more
    try {
        if (document.ReadFileHeader()) {
            if (document.IsSequential()) document.DecodeSequential();
            else document.DecodeRandomAccess();
        } else {
            reader.Rewind();
            document.DecodeSequential();
        }
    } catch (const JBIG2Error&) {
    }
    return 0;
}
