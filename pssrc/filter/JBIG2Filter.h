// The JBIG2Decode filter.
#pragma once

#include <cstdint>
#include <vector>

#include "pssrc/core/CPSFilter.h"
#include "pssrc/filter/FilterParams.h"

struct FilterArgs;

// On its first read decodes the segments of the JBIG2Globals stream (when the parameters give one)
// and then its source's, both from their first byte, as one embedded JBIG2 page; then serves the page
// rows, 0 = black, (width + 7) / 8 bytes each. A fault of the data (a segment cut short, a bad value,
// a page past the limits) ends the decoding: the page as far as it was decoded is served. The page's
// memory is charged to the job while the filter holds it, and decoding stays within what the job has
// left.
class JBIG2Filter : public CPSFilter {
public:
    explicit JBIG2Filter(const FilterArgs& inArgs);

protected:
    bool refill() override;

private:
    void load();

    bool mLoaded = false;
    MemoryCharge mCharge;
    std::vector<uint8_t> mPage;
};

// The filter table's maker.
PSError makeJBIG2Decode(const FilterArgs& inArgs, CPSStream*& outFilter);
