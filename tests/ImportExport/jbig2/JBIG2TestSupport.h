// Decoding JBIG2 data in tests: a byte reader over a string and a document that keeps every page.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ImportExport/jbig2/JBIG2Page.h"

namespace jbig2test {

class StringReader : public JBIG2ByteReader {
public:
    explicit StringReader(std::string inBytes) : mBytes(std::move(inBytes)) {}
    int ReadByte() override {
        if (mPos >= mBytes.size()) throw 1;
        return static_cast<uint8_t>(mBytes[mPos++]);
    }
    void Read(uint8_t* outBuffer, uint32_t inCount) override {
        if (inCount > mBytes.size() - mPos) throw 1;
        std::memcpy(outBuffer, mBytes.data() + mPos, inCount);
        mPos += inCount;
    }
    void Skip(uint32_t inCount) override {
        if (inCount > mBytes.size() - mPos) throw 1;
        mPos += inCount;
    }

private:
    std::string mBytes;
    size_t mPos = 0;
};

class PageKeeper : public JBIG2Page {
public:
    using JBIG2Page::JBIG2Page;
    std::vector<std::unique_ptr<JBIG2Bitmap>> pages;

protected:
    void PageComplete() override { pages.push_back(TakePageBitmap()); }
};

struct Decoded {
    int fault = 0;  // the thrown value, 0 when none; -1 when the data is not a JBIG2 file
    std::vector<std::unique_ptr<JBIG2Bitmap>> pages;
};

// Decodes a JBIG2 file (both organisations).
inline Decoded DecodeFile(const std::string& inBytes, uint64_t inMaxPixels = JBIG2Budget::kDefaultMaxPixels) {
    StringReader reader(inBytes);
    PageKeeper document(&reader);
    document.SetMaxPixels(inMaxPixels);
    Decoded result;
    if (!document.ReadFileHeader()) {
        result.fault = -1;
        return result;
    }
    try {
        if (document.IsSequential()) document.DecodeSequential();
        else document.DecodeRandomAccess();
    } catch (int fault) {
        result.fault = fault;
    }
    result.pages = std::move(document.pages);
    return result;
}

}  // namespace jbig2test
