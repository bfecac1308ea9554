// Writes binary data onto a channel as ASCII85 text for PostScript output: five characters per four
// bytes ("z" for four zero bytes), lines of 70 characters ended by CR LF, "~>" at the end. No "<~" is
// written at the start; the caller writes what precedes the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Channel;

class ASCII85Encoder {
public:
    // The channel is borrowed and must outlive the encoder. One thread.
    explicit ASCII85Encoder(Channel* inChannel);

    // Answers inCount, or 0 once the channel has refused bytes (the output is then incomplete).
    size_t Write(const void* inData, size_t inCount);
    // Writes the pending bytes and "~>"; false when the channel refused bytes at any point.
    bool Finish();

private:
    void PutEncoded(char inCharacter);
    void EncodeTuple(size_t inBytes);
    void Drain();

    Channel* mChannel;
    uint8_t mTuple[4] = {};
    size_t mTupleBytes = 0;
    int32_t mColumn = 0;
    bool mFailed = false;
    std::string mOut;  // encoded text waiting for the channel
};
