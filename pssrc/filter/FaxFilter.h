// The CCITTFaxDecode and CCITTFaxEncode filters.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "SharedCodecs/fax/FaxDecoder.h"
#include "pssrc/core/CPSFilter.h"
#include "pssrc/filter/FilterParams.h"

class FaxEncoder;
struct FilterArgs;

// Decoding serves the rows of (Columns + 7) / 8 bytes the fax decoder makes from the source; its data
// end where the decoder's do. Encoding takes rows of the same size (a partial last row is completed
// with white on close) and writes their codes to the target, the end-of-block code on close. The rows'
// memory is charged to the job before it is allocated.
class FaxFilter : public CPSFilter {
public:
    // noerror with the new filter; typecheck or rangecheck for a parameter of the wrong type or value;
    // VMerror (thrown) when the rows would pass the job's memory cap.
    static PSError make(const FilterArgs& inArgs, StreamMode inMode, CPSStream*& outFilter);
    ~FaxFilter() override;

    int putc(int inByte) override;
    size_t write(const void* inData, size_t inCount) override;
    void close() override;

protected:
    bool refill() override;

private:
    // Reads the parameters' keys into outParams.
    static PSError readParams(PSContext& inContext, const PSObject& inDict, FaxParams& outParams);
    FaxFilter(const FilterArgs& inArgs, StreamMode inMode, const FaxParams& inParams);
    bool encodeFullRow();

    class SourceBytes : public FaxByteSource {
    public:
        explicit SourceBytes(CPSStream& inStream) : mStream(inStream) {}
        int nextByte() override { return mStream.getChar(); }

    private:
        CPSStream& mStream;
    };

    MemoryCharge mCharge;
    FaxParams mFaxParams;
    SourceBytes mSourceBytes;
    std::unique_ptr<FaxDecoder> mDecoder;
    std::unique_ptr<FaxEncoder> mEncoder;
    std::vector<uint8_t> mRow;
    size_t mRowFill = 0;          // encoding: bytes of the row taken so far
    std::vector<uint8_t> mCoded;  // encoding: codes not yet written
};

// The filter table's makers.
PSError makeFaxDecode(const FilterArgs& inArgs, CPSStream*& outFilter);
PSError makeFaxEncode(const FilterArgs& inArgs, CPSStream*& outFilter);
