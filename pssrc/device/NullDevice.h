// The output device until the raster devices exist: it accepts every page and paints nothing, keeping
// only what a job runner needs to know of a page (marked, shown) and the count of pages shown.
#pragma once

#include <cstdint>

class NullDevice {
public:
    // A new page: nothing marked or shown yet.
    void beginPage() { mMarked = mShown = false; }
    void markPage() { mMarked = true; }
    void erasePage() { mMarked = false; }
    void showPage() {
        mShown = true;
        ++mPagesShown;
    }
    bool markedOrShown() const { return mMarked || mShown; }
    int32_t pagesShown() const { return mPagesShown; }

private:
    bool mMarked = false;
    bool mShown = false;
    int32_t mPagesShown = 0;
};
