/*
 * Stores a dash pattern and steps through it. start uses up the offset and leaves index on the
 * length after the current one; next then hands out the following lengths, so start comes first.
 * next does not tell dash from gap: the caller alternates from start's answer.
 */
#include "pssrc/geom/QPSDashInfo.h"

#include <algorithm>
#include <cmath>

QPSDashInfo& QPSDashInfo::operator=(const QPSDashInfo& inOther) {
    offset = inOther.offset;
    index = inOther.index;
    count = std::clamp<int>(inOther.count, 0, kMaxLengths);
    std::copy(inOther.lengths, inOther.lengths + count, lengths);
    return *this;
}

void QPSDashInfo::set(double inOffset, const double* inLengths, int inCount) {
    const int theCount = std::clamp<int>(inCount, 0, kMaxLengths);
    std::copy(inLengths, inLengths + theCount, lengths);
    offset = inOffset;
    count = theCount;
}

int QPSDashInfo::start(double* outRemaining) {
    if (count <= 0) return 0;
    const int theCount = std::min<int>(count, kMaxLengths);
    double thePeriod = 0;
    for (int i = 0; i < theCount; ++i) {
        // The −1 sticks, so one bad length rejects the whole pattern.
        if (!(lengths[i] >= 0 && std::isfinite(lengths[i]))) thePeriod = -1;
        if (thePeriod >= 0) thePeriod += lengths[i];
    }
    if (!(thePeriod > 0) || !std::isfinite(offset)) {
        *outRemaining = HUGE_VAL;
        return 1;
    }
    // An odd count alternates dash and gap across repetitions: the phase repeats after two.
    if (theCount % 2) thePeriod *= 2;
    // For the single length 3 and offset 4 the period is 6: the dash uses 3, leaving 1, so the
    // answer is a gap with 2 remaining.
    double b = offset >= thePeriod ? std::fmod(offset, thePeriod) : offset;
    int on = 1;
    index = 0;
    for (;;) {
        const double theLen = lengths[index];
        index = (index + 1) % theCount;
        if (b < theLen) {
            *outRemaining = theLen - b;
            return on;
        }
        on = !on;
        b -= theLen;
    }
}

double QPSDashInfo::next() {
    if (count <= 0) return 0;
    const double theLen = lengths[index];
    index = (index + 1) % std::min<int>(count, kMaxLengths);
    return theLen;
}
