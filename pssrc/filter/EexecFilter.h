// The eexec decryption filter of Type 1 fonts.
#pragma once

#include <cstdint>

#include "pssrc/core/CPSFilter.h"

// Decrypts the eexec section of a Type 1 font: binary cipher bytes, or hexadecimal text when the first
// leading bytes are all hexadecimal digits (then every pair of digits is one cipher byte, other
// characters skipped). The leading bytes are decrypted and dropped at construction, which reads them
// from the source (after any white space); the data end with the source.
class EexecFilter : public CPSFilter {
public:
    // The eexec operator gives the key 55665 and 4 leading bytes.
    EexecFilter(CPSStream& inSource, uint16_t inKey, int inLeadingCount, ExtLink inLink);

    int64_t length() override { return mSource.length(); }
    bool isPositionable() override { return mSource.isPositionable(); }
    int64_t position() override { return mSource.position(); }
    // Drops the decrypted bytes not yet read: a font's "currentfile closefile" ends its text there.
    void close() override;

protected:
    bool refill() override;

private:
    uint8_t decrypt(uint8_t inCipher) {
        const uint8_t thePlain = static_cast<uint8_t>(inCipher ^ (mKey >> 8));
        mKey = static_cast<uint16_t>((inCipher + mKey) * 52845u + 22719u);
        return thePlain;
    }
    // The next cipher byte of hexadecimal text, or -1 at the end of the source.
    int nextHexByte();

    uint16_t mKey;
    bool mHex = true;
    bool mEnded = false;
    uint8_t mBuffer[200];
};
