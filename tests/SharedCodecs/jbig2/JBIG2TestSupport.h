// Decoding JBIG2 data in tests: a byte reader over a string, and a whole file decoded by JB2Document.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ImportExport/jbig2/JB2Document.h"

namespace jbig2test {

class StringReader : public JBIG2ByteReader {
public:
    explicit StringReader(std::string inBytes) : mBytes(std::move(inBytes)) {}
    int ReadByte() override {
        if (mPos >= mBytes.size()) JBIG2Fail(kJBIG2EndOfData);
        return static_cast<uint8_t>(mBytes[mPos++]);
    }
    void Read(uint8_t* outBuffer, uint32_t inCount) override {
        if (inCount > mBytes.size() - mPos) JBIG2Fail(kJBIG2EndOfData);
        std::memcpy(outBuffer, mBytes.data() + mPos, inCount);
        mPos += inCount;
    }
    void Skip(uint32_t inCount) override {
        if (inCount > mBytes.size() - mPos) JBIG2Fail(kJBIG2EndOfData);
        mPos += inCount;
    }

private:
    std::string mBytes;
    size_t mPos = 0;
};

struct Decoded {
    std::unique_ptr<StringReader> reader;
    std::unique_ptr<JB2Document> document;
    int fault = 0;  // what JB2Document::DecodeFile answered
    const std::vector<std::unique_ptr<JBIG2Bitmap>>& pages() const { return document->Pages(); }
};

inline Decoded DecodeFile(const std::string& inBytes, uint64_t inMaxPixels = JBIG2Budget::kDefaultMaxPixels) {
    Decoded result;
    result.reader = std::make_unique<StringReader>(inBytes);
    result.document = std::make_unique<JB2Document>(result.reader.get());
    result.document->SetMaxPixels(inMaxPixels);
    result.fault = result.document->DecodeFile();
    return result;
}

}  // namespace jbig2test
