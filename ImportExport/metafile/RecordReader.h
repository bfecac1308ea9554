// Little-endian reading of metafile records: every read is checked against the record's bytes, and a
// read past them answers 0 and marks the reader as overrun, so a record that lies about its contents
// is dropped, never read beyond. A view: the bytes must outlive the reader.
#pragma once

#include "platform/gdi/GdiDrawRecords.h"

#include <cstddef>
#include <cstdint>
#include <span>

class RecordReader {
public:
    explicit RecordReader(std::span<const uint8_t> inBytes) : mBytes(inBytes) {}

    uint8_t U8(size_t inAt) { return Fits(inAt, 1) ? mBytes[inAt] : 0; }
    uint16_t U16(size_t inAt) { return Fits(inAt, 2) ? uint16_t(mBytes[inAt] | mBytes[inAt + 1] << 8) : 0; }
    int16_t I16(size_t inAt) { return int16_t(U16(inAt)); }
    uint32_t U32(size_t inAt) {
        return Fits(inAt, 4) ? uint32_t(mBytes[inAt]) | uint32_t(mBytes[inAt + 1]) << 8 |
                                   uint32_t(mBytes[inAt + 2]) << 16 | uint32_t(mBytes[inAt + 3]) << 24
                             : 0;
    }
    int32_t I32(size_t inAt) { return int32_t(U32(inAt)); }
    float F32(size_t inAt);
    // inCount items of inSize bytes from inAt, or empty (and overrun) when they do not all fit.
    std::span<const uint8_t> Bytes(size_t inAt, uint64_t inCount, uint64_t inSize = 1) {
        const uint64_t theLength = inCount * inSize;
        if (inSize != 0 && theLength / inSize != inCount) return mOverrun = true, std::span<const uint8_t>();
        return Fits(inAt, theLength) ? mBytes.subspan(inAt, size_t(theLength)) : std::span<const uint8_t>();
    }
    size_t Size() const { return mBytes.size(); }
    bool Overrun() const { return mOverrun; }

private:
    bool Fits(uint64_t inAt, uint64_t inLength) {
        if (inAt <= mBytes.size() && inLength <= mBytes.size() - inAt) return true;
        mOverrun = true;
        return false;
    }

    std::span<const uint8_t> mBytes;
    bool mOverrun = false;
};

// A LOGFONT record at inAt: five numbers of inNumberBytes each (2 in a Windows metafile, 4 in an enhanced
// one), italic, underline, strike-out and character set bytes, quality two bytes later, then the face
// name of characters of inNumberBytes / 2 bytes (8-bit or UTF-16) up to a zero, the record's end or 31
// characters, kept as ASCII ('?' for others).
platform::gdi::LOGFONT ReadLogFont(RecordReader& r, size_t inAt, int inNumberBytes);
