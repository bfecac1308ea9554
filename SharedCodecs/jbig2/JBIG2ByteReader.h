// How the JBIG2 decoder reads its input, and how it fails. Every failure is a thrown JBIG2Error naming
// one JBIG2Fault, caught by the decoder's client; nothing else is thrown by the decoder's own code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

enum JBIG2Fault : int {
    kJBIG2EndOfData = 1,   // the data ends inside a header or a segment
    kJBIG2BadData = 2,     // a value is out of range or contradicts another
    kJBIG2TooLarge = 3     // a bitmap or the decoding work exceeds the decoder's limits
};

// What the decoder throws: the fault that ended the decoding.
struct JBIG2Error {
    JBIG2Fault fault;
};

[[noreturn]] inline void JBIG2Fail(JBIG2Fault inFault) { throw JBIG2Error{inFault}; }

// Supplied by the client; the decoder borrows it. Each operation fails with kJBIG2EndOfData
// (JBIG2Fail) when the data ends.
class JBIG2ByteReader {
public:
    virtual ~JBIG2ByteReader() = default;
    virtual int ReadByte() = 0;
    virtual void Read(uint8_t* outBuffer, uint32_t inCount) = 0;
    virtual void Skip(uint32_t inCount) = 0;

    uint32_t ReadNumber(int inBytes);  // 1 to 4 bytes, big-endian
    uint32_t ReadUInt32() { return ReadNumber(4); }
    uint16_t ReadUInt16() { return static_cast<uint16_t>(ReadNumber(2)); }
};

// A reader over bytes in memory, which must outlive it.
class JBIG2SpanReader : public JBIG2ByteReader {
public:
    JBIG2SpanReader(const uint8_t* inData, size_t inSize) : mData(inData), mSize(inSize) {}
    int ReadByte() override {
        if (mPos >= mSize) JBIG2Fail(kJBIG2EndOfData);
        return mData[mPos++];
    }
    void Read(uint8_t* outBuffer, uint32_t inCount) override {
        if (inCount > mSize - mPos) JBIG2Fail(kJBIG2EndOfData);
        std::memcpy(outBuffer, mData + mPos, inCount);
        mPos += inCount;
    }
    void Skip(uint32_t inCount) override {
        if (inCount > mSize - mPos) JBIG2Fail(kJBIG2EndOfData);
        mPos += inCount;
    }
    void Rewind() { mPos = 0; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};
