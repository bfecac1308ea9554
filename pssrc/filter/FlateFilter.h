// The FlateDecode and FlateEncode filters.
#pragma once

#include <memory>

#include "pssrc/core/CPSFilter.h"
#include "pssrc/filter/FilterFactory.h"

struct z_stream_s;

// Decoding inflates in place from the source's buffered window and consumes only the bytes zlib used,
// so the source stands right after the compressed data when it ends; large reads inflate straight into
// the reader's buffer. A damaged stream sets the error status and ends the data; a truncated one ends
// after what it decoded. Encoding deflates at the Effort of the parameters (-1 zlib's default, 0 to 9)
// and writes the zlib stream's end on close.
class ZlibFilter : public CPSFilter {
public:
    ZlibFilter(CPSStream& inSourceOrTarget, const PSObject& inParams, StreamMode inMode, ExtLink inLink);
    ~ZlibFilter() override;

    int putc(int inByte) override;
    size_t write(const void* inData, size_t inCount) override;
    bool flush() override;
    void close() override;

protected:
    bool refill() override;
    int64_t readDirect(uint8_t* outBuffer, size_t inCount) override;

private:
    // Inflates into [outBuffer, outBuffer + inCount): the count made, 0 at the end of data.
    size_t inflateInto(uint8_t* outBuffer, size_t inCount);
    // Deflates the pending input with the flush mode, writing full output to the target.
    bool deflatePending(int inFlush);
    void end();

    std::unique_ptr<z_stream_s> mZ;
    bool mZOpen = false;
    bool mEnded = false;
    uint8_t mBuffer[16384];
};

PSError makeFlateDecode(const FilterArgs& inArgs, CPSStream*& outFilter);
PSError makeFlateEncode(const FilterArgs& inArgs, CPSStream*& outFilter);
