/*
 * Bytes gather four at a time in mTuple, become base-85 digits in mOut and leave for the channel
 * in blocks. Write may be called repeatedly, because a partial tuple and the line column carry
 * over between calls. Finish must come last: it alone encodes the remainder and adds the end mark.
 * A refused write sets mFailed, which nothing clears.
 */
#include "Utilities/Text/ASCII85Encoder.h"

#include "Utilities/Channels/Channel.h"

namespace {

constexpr int32_t kLineLength = 70;

}  // namespace

ASCII85Encoder::ASCII85Encoder(Channel* inChannel) : mChannel(inChannel) {}

void ASCII85Encoder::PutEncoded(char inCharacter) {
    mOut += inCharacter;
    if (++mColumn == kLineLength) {
        mOut += "\r\n";
        mColumn = 0;
    }
}

// A full tuple of four bytes, or the first inBytes (1 to 3) of one padded with zeros at the end.
void ASCII85Encoder::EncodeTuple(size_t inBytes) {
    for (size_t i = inBytes; i < 4; ++i) mTuple[i] = 0;
    uint32_t theValue = (uint32_t(mTuple[0]) << 24) | (uint32_t(mTuple[1]) << 16) | (uint32_t(mTuple[2]) << 8) | mTuple[3];
    // Only a full tuple may shrink to 'z'; the digit count of a padded one tells the decoder its
    // length.
    if (theValue == 0 && inBytes == 4) {
        PutEncoded('z');
        return;
    }
    char theDigits[5];
    for (int i = 4; i >= 0; --i) {
        theDigits[i] = static_cast<char>('!' + theValue % 85);
        theValue /= 85;
    }
    // A lone 'A' is padded to 0x41000000, whose first two digits are 20 and 75, so "5l" is
    // written.
    for (size_t i = 0; i < inBytes + 1; ++i) PutEncoded(theDigits[i]);
}

void ASCII85Encoder::Drain() {
    if (mOut.empty()) return;
    if (!mChannel || mChannel->Write(mOut.data(), mOut.size()) != mOut.size()) mFailed = true;
    mOut.clear();
}

size_t ASCII85Encoder::Write(const void* inData, size_t inCount) {
    const auto* theBytes = static_cast<const uint8_t*>(inData);
    for (size_t i = 0; i < inCount; ++i) {
        if (mTupleBytes == 4) {
            EncodeTuple(4);
            mTupleBytes = 0;
        }
        mTuple[mTupleBytes++] = theBytes[i];
        if (mOut.size() >= 4096) Drain();
    }
    Drain();
    return mFailed ? 0 : inCount;
}

bool ASCII85Encoder::Finish() {
    if (mTupleBytes > 0) EncodeTuple(mTupleBytes);
    mTupleBytes = 0;
    // Added directly, not through PutEncoded, so that no line break can split the mark.
    mOut += "~>";
    Drain();
    return !mFailed;
}
