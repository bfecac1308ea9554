// PDF data comes from users: any bytes must open as a document or be refused, every page of what opened
// must answer its boxes and rotation, and the document must write back, without crash, hang or unbounded
// allocation.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "PDFLib/Objects/PDFPage.h"
#include "PDFLib/PDFRect.h"
#include "PDFLib/PDFDocInfo.h"
#include "PDFLib/PDFStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    std::unique_ptr<PDFDocInfo> document(OpenPDFDocument(data, size, &error));
    if (!document)
        return 0;
    const int32_t count = std::min(document->GetPageCount(), 2000);
    for (int32_t n = 1; n <= count; ++n) {
        PDFPage* page = document->GetPage(n);
        if (!page)
            continue;
        PDFRect box;
        page->GetMediaBox(box);
        page->GetCropBox(box);
        page->GetRotate();
        page->GetAnnotCount();
    }
    document->GetOutlines();
    PDFMemStream written;
    document->Write(written);
    return 0;
}
