// The MQ arithmetic decoder of JBIG2 and its integer decoders (IAx and IAID). It decodes from one span
// of segment data; bytes beyond the span read as 0xFF, so the decoder is fed 1-bits at the end as the
// coding rules provide. One thread.
#pragma once

#include <cstdint>
#include <vector>

#include "SharedCodecs/jbig2/JBIG2Data.h"

// One adaptive context: state index in bits 1-7, more probable symbol in bit 0.
using MQContext = uint8_t;

class MQDecoder {
public:
    // Starts decoding at the cursor's position; the bytes must outlive the decoder.
    void InitDecoder(const JBIG2Data& inData);
    int Decode(MQContext& ioContext);

private:
    void ByteIn();
    uint8_t ByteAt(size_t inPos) const { return inPos < mSize ? mBytes[inPos] : 0xFF; }

    const uint8_t* mBytes = nullptr;
    size_t mSize = 0;
    size_t mPos = 0;
    uint32_t mC = 0;
    uint32_t mA = 0;
    int mCT = 0;
};

// The contexts of one integer decoder: 512 entries (IAID: 2^code length).
class MQIntegerContexts {
public:
    explicit MQIntegerContexts(size_t inSize = 512) : mContexts(inSize, 0) {}
    void Reset(size_t inSize) { mContexts.assign(inSize, 0); }
    void Clear() { std::fill(mContexts.begin(), mContexts.end(), 0); }
    MQContext& operator[](size_t inIndex) { return mContexts[inIndex]; }

private:
    std::vector<MQContext> mContexts;
};

// The IAx procedure; answers false for out-of-band. A value beyond 32 bits is bad data.
bool DecodeInteger(MQDecoder& ioDecoder, MQIntegerContexts& ioContexts, int32_t& outValue);
// The IAID procedure: inCodeLength bits, the contexts sized 2^inCodeLength.
uint32_t DecodeIAID(MQDecoder& ioDecoder, MQIntegerContexts& ioContexts, int inCodeLength);
