// The DCTDecode and DCTEncode filters (JPEG through libjpeg).
#pragma once

#include <cstdint>
#include <memory>

#include "pssrc/core/CPSFilter.h"
#include "pssrc/core/PSError.h"
#include "pssrc/filter/FilterFactory.h"

struct DCTDecoder;
struct DCTEncoder;
struct DCTEncodeSettings;

// Decoding finds the start of the JPEG data in the source (skipping whatever comes before it) and
// delivers the decoded rows, output width x components bytes each; the codec reads the source's own
// buffer in place and consumes only the bytes it used, so the source stands right after the JPEG data
// when the image is done. A truncated stream ends with the rows decoded so far; a codec error sets the
// error status and ends the data (the message is kept, warnings go to %stderr). The whole-image buffers
// of progressive data are charged to the job's memory first (VMerror over the cap).
//
// Encoding takes rows of Columns x Colors sample bytes and writes the JPEG data to the target; close
// finishes it. The parameters are checked when the filter is made (setupResult): a missing Colors,
// Columns or Rows is reported as a message and the filter then takes no rows.
class DCTFilter : public CPSFilter {
public:
    DCTFilter(CPSStream& inSourceOrTarget, const PSObject& inParams, StreamMode inMode, ExtLink inLink);
    ~DCTFilter() override;

    // The error the encoding parameters gave (rangecheck, typecheck, undefined, VMerror), or noerror;
    // the filter operator raises it and drops the filter.
    PSError setupResult() const { return mSetupResult; }
    // The text of the last codec error (empty when none).
    const char* codecMessage() const { return mMessage; }

    int64_t position() override;
    bool isPositionable() override { return mMode == StreamMode::Read && mSource.isPositionable(); }
    // Decoding starts again from that source position.
    bool setPosition(int64_t inPosition) override;

    int putc(int inByte) override;
    size_t write(const void* inData, size_t inCount) override;
    void close() override;

protected:
    bool refill() override;

private:
    bool startDecoding();
    bool startEncoding();
    bool compressRow();
    // Ends the codec (a started compression is finished first) and gives its memory charge back.
    void endCodec();
    // Marks the filter failed after a codec call that did not complete, and rethrows what a source or
    // target threw inside the codec.
    void codecFailed(const char* inMessage);

    int64_t mStart = 0;
    std::unique_ptr<DCTDecoder> mDecoder;
    std::unique_ptr<DCTEncoder> mEncoder;
    std::unique_ptr<DCTEncodeSettings> mSettings;
    std::unique_ptr<uint8_t[]> mRow;
    size_t mRowSize = 0;
    size_t mRowFill = 0;
    size_t mCharged = 0;  // the job's memory held by the codec and the row
    bool mDone = false;
    PSError mSetupResult = PSError::noerror;
    char mMessage[200] = {};
};

// The filter table's makers: DCTEncode answers the parameters' error (and makes no filter).
PSError makeDCTDecode(const FilterArgs& inArgs, CPSStream*& outFilter);
PSError makeDCTEncode(const FilterArgs& inArgs, CPSStream*& outFilter);
