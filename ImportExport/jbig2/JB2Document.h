// The whole-file JBIG2 decoding of the graphics library: a JBIG2Page that keeps every completed page,
// and the decoding of a file in the organisation its header names. Owns its pages; borrows the reader.
// One thread.
#pragma once

#include <memory>
#include <vector>

#include "SharedCodecs/jbig2/JBIG2Page.h"

class JB2Document : public JBIG2Page {
public:
    static constexpr int kNotJBIG2 = -1;

    using JBIG2Page::JBIG2Page;

    // Reads the file header and decodes the whole file. Answers 0, kNotJBIG2 when the data is no JBIG2
    // file, or the fault thrown while decoding; the pages completed before a fault are kept.
    int DecodeFile();

    const std::vector<std::unique_ptr<JBIG2Bitmap>>& Pages() const { return mPages; }

protected:
    void PageComplete() override;

private:
    std::vector<std::unique_ptr<JBIG2Bitmap>> mPages;
};
