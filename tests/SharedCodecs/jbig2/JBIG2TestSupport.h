// Decoding JBIG2 data in tests: a whole file decoded by JB2Document.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ImportExport/jbig2/JB2Document.h"

namespace jbig2test {

struct Decoded {
    std::unique_ptr<std::string> bytes;  // held apart, so that moving the result keeps them in place
    std::unique_ptr<JBIG2SpanReader> reader;
    std::unique_ptr<JB2Document> document;
    int fault = 0;  // what JB2Document::DecodeFile answered
    const std::vector<std::unique_ptr<JBIG2Bitmap>>& pages() const { return document->Pages(); }
};

inline Decoded DecodeFile(const std::string& inBytes, uint64_t inMaxPixels = JBIG2Budget::kDefaultMaxPixels) {
    Decoded result;
    result.bytes = std::make_unique<std::string>(inBytes);
    result.reader = std::make_unique<JBIG2SpanReader>(reinterpret_cast<const uint8_t*>(result.bytes->data()),
                                                      result.bytes->size());
    result.document = std::make_unique<JB2Document>(result.reader.get());
    result.document->SetMaxPixels(inMaxPixels);
    result.fault = result.document->DecodeFile();
    return result;
}

}  // namespace jbig2test
