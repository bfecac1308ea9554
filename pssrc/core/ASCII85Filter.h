// The ASCII85Decode and ASCII85Encode filters.
#pragma once

#include "pssrc/core/CPSFilter.h"

// Decoding reads base-85 groups from the source ("z" for four zero bytes, white space skipped, "~>"
// or the source's end ends the data); a malformed group sets the error status. Encoding writes groups
// to the target, a line feed after 70 or more characters, and "~>\n" on close.
class QPS_EXPORT ASCII85Filter : public CPSFilter {
public:
    ASCII85Filter(CPSStream& inSourceOrTarget, StreamMode inMode, ExtLink inLink,
                  const PSObject& inParams = PSObject());
    ~ASCII85Filter() override;

    int putc(int inByte) override;
    void close() override;

protected:
    bool refill() override;

private:
    bool emitGroup(uint32_t inValue, int inDigits);
    void encodeGroup(int inCount);

    uint8_t mBuffer[608];
    uint8_t mPending[4];
    int mPendingCount = 0;
    int mLineLength = 0;
    bool mEnded = false;
};
