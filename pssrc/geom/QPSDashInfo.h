// A dash pattern: an offset and up to 20 lengths, alternately dash and gap; no lengths is a solid
// line. Exported; a plain value.
#pragma once

#include <cstdint>

#include "pssrc/base/PSCEExport.h"

class QPS_EXPORT QPSDashInfo {
public:
    // An enumerator, not a static member: a constant the library never has to export.
    enum : int { kMaxLengths = 20 };

    double offset;
    double lengths[kMaxLengths];
    int32_t index;  // the next length next() hands out
    int32_t count;  // lengths in use; 0 = solid

    QPSDashInfo() { init(); }
    QPSDashInfo(const QPSDashInfo& inOther) { *this = inOther; }
    QPSDashInfo& operator=(const QPSDashInfo& inOther);

    void init() { index = 0; count = 0; }
    int getCount() const { return count; }
    // The offset and the first min(inCount, 20) lengths; index unchanged.
    void set(double inOffset, const double* inLengths, int inCount);
    // 0 for a solid line (nothing written). Otherwise walks the offset through the pattern from the
    // first length: 1 when the offset lies in a dash, 0 in a gap, with the length left in it through
    // outRemaining. A pattern with no positive length, or a negative or non-finite one, is walked as
    // a solid line: 1 with an unbounded remaining length.
    int start(double* outRemaining);
    // lengths[index], then index advances, wrapping after the last.
    double next();
};
