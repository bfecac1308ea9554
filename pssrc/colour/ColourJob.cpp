/*
 * Finds or creates the colour state kept in a context, and compares the keys under which ICCBased
 * stages are reused.
 */
#include "pssrc/colour/ColourJob.h"

#include "pssrc/colour/CMSColor.h"

#include <algorithm>
#include <cstring>

bool ColourJob::ICCKey::operator==(const ICCKey& inOther) const {
    // Ranges count only when both keys have them, and count is compared first: 3 components
    // compare 6 doubles.
    return std::memcmp(digest, inOther.digest, sizeof digest) == 0 && size == inOther.size && count == inOther.count &&
           ranged == inOther.ranged && (!ranged || std::equal(ranges, ranges + 2 * count, inOther.ranges)) &&
           target == inOther.target && intent == inOther.intent;
}

ColourJob::ColourJob() = default;
ColourJob::~ColourJob() = default;

ColourJob& ColourJob::of(PSContext& ioContext) {
    auto* theJob = static_cast<ColourJob*>(ioContext.colour());
    if (!theJob) {
        auto theNew = std::make_unique<ColourJob>();
        // The pointer is taken before the move empties theNew.
        theJob = theNew.get();
        ioContext.setColour(std::move(theNew));
    }
    return *theJob;
}
