/*
 * Joins the fax codec to the filter streams, one pixel row at a time. make reads the parameter
 * dictionary and builds a filter with either a decoder or an encoder, and the methods test which
 * one exists. Decoding fills mRow from the source and serves it as the read buffer. Encoding
 * collects written bytes in mRow, codes each full row into mCoded and writes that to the target;
 * close must run to send the last row and the closing codes.
 */
#include "pssrc/filter/FaxFilter.h"

#include <algorithm>
#include <cstring>

#include "SharedCodecs/fax/FaxEncoder.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/filter/FilterFactory.h"

namespace {

// What a filter of that width may hold: its row, the decoder's two lists of changing elements (one
// per pixel at most) and the codes of one row read ahead (a few bits per pixel at most).
size_t bytesFor(uint32_t inColumns) {
    // For 1728 columns this is 16 * 1728 + 16384 = 44032 bytes.
    return 16 * uint64_t{inColumns} + 16384;
}

PSError readBool(PSContext& inContext, const PSObject& inDict, const char* inKey, uint32_t inFlag, FaxParams& ioParams) {
    PSObject theValue;
    // A key that cannot be fetched is no error: the default in ioParams stands.
    if (inDict.dictGetByName(inContext, inKey, theValue) != PSError::noerror) return PSError::noerror;
    if (!theValue.isBool()) return PSError::typecheck;
    if (theValue.mValue.i) ioParams.flags |= inFlag;
    else ioParams.flags &= ~inFlag;
    return PSError::noerror;
}

PSError readInt(PSContext& inContext, const PSObject& inDict, const char* inKey, int64_t inMin, int32_t& ioValue) {
    PSObject theValue;
    if (inDict.dictGetByName(inContext, inKey, theValue) != PSError::noerror) return PSError::noerror;
    if (!theValue.isInt()) return PSError::typecheck;
    // Only the lower bound is checked, and ioValue keeps its old value when the check fails.
    if (theValue.mValue.i < inMin) return PSError::rangecheck;
    ioValue = theValue.mValue.i;
    return PSError::noerror;
}

}  // namespace

PSError FaxFilter::readParams(PSContext& inContext, const PSObject& inDict, FaxParams& outParams) {
    outParams = FaxParams();
    // Without a dictionary the defaults apply as they are.
    if (inDict.type() != OT_DICT) return PSError::noerror;
    static constexpr struct {
        const char* key;
        uint32_t flag;
    } kFlags[] = {
        {"Uncompressed", FaxParams::kUncompressed},     {"EndOfLine", FaxParams::kEndOfLine},
        {"EncodedByteAlign", FaxParams::kEncodedByteAlign}, {"EndOfBlock", FaxParams::kEndOfBlock},
        {"BlackIs1", FaxParams::kBlackIs1},
    };
    for (const auto& theFlag : kFlags)
        MV_TRY(readBool(inContext, inDict, theFlag.key, theFlag.flag, outParams));
    // columns is unsigned while readInt fills a signed value, so it goes through a local that
    // starts with the default and is stored back at the end.
    int32_t theColumns = static_cast<int32_t>(outParams.columns);
    // The minimum of 1 matters beyond the range check: it keeps the row at one byte or more, and
    // with an empty row the loop in write would never advance.
    PSError theError = readInt(inContext, inDict, "Columns", 1, theColumns);
    if (theError == PSError::noerror) theError = readInt(inContext, inDict, "K", INT32_MIN, outParams.K);
    if (theError == PSError::noerror) theError = readInt(inContext, inDict, "Rows", 0, outParams.rows);
    if (theError == PSError::noerror)
        theError = readInt(inContext, inDict, "DamagedRowsBeforeError", 0, outParams.damagedRows);
    outParams.columns = static_cast<uint32_t>(theColumns);
    return theError;
}

PSError FaxFilter::make(const FilterArgs& inArgs, StreamMode inMode, CPSStream*& outFilter) {
    PSContext& theContext = inArgs.source.context();
    FaxParams theParams;
    MV_TRY(readParams(theContext, inArgs.params, theParams));
    outFilter = new FaxFilter(inArgs, inMode, theParams);
    return PSError::noerror;
}

FaxFilter::FaxFilter(const FilterArgs& inArgs, StreamMode inMode, const FaxParams& inParams)
    : CPSFilter(inArgs.source, inArgs.params, inMode, inArgs.link, "fax"),
      mCharge(context()),
      mFaxParams(inParams),
      mSourceBytes(inArgs.source) {
    mCharge.set(bytesFor(inParams.columns));  // throws VMerror past the cap, before anything is allocated
    // The bits are rounded up to whole bytes, so 1728 columns take 216 bytes and 10 columns take
    // 2. The sum is made in 64 bits so that adding 7 cannot wrap.
    mRow.resize((uint64_t{inParams.columns} + 7) / 8);
    if (inMode == StreamMode::Read) mDecoder = std::make_unique<FaxDecoder>(mSourceBytes, inParams);
    else mEncoder = std::make_unique<FaxEncoder>(inParams);
    mCur = mEnd = mRow.data();
}

FaxFilter::~FaxFilter() {
    // An encoder destroyed while open is closed here, so its partial row and closing codes are
    // still written. mCloseSource must be cleared first because CPSFilter::close runs as part of
    // that close.
    mCloseSource = false;
    if (mMode == StreamMode::Write && mStatus != StreamStatus::Closed) close();
}

bool FaxFilter::refill() {
    // Any result other than a whole row ends the data, and mRow is then not served.
    if (!mDecoder || mStatus != StreamStatus::Open || mDecoder->decodeRow(mRow.data()) != FaxDecoder::kRow)
        return false;
    mCur = mRow.data();
    mEnd = mRow.data() + mRow.size();
    return true;
}

bool FaxFilter::encodeFullRow() {
    mEncoder->encodeRow(mRow.data(), mCoded);
    // The row is given up whether or not the write below succeeds; a short write sets the error
    // and the codes are not sent again.
    mRowFill = 0;
    const size_t theWritten = mSource.write(mCoded.data(), mCoded.size());
    const bool theDone = theWritten == mCoded.size();
    mCoded.clear();
    if (!theDone) setError();
    return theDone;
}

int FaxFilter::putc(int inByte) {
    const uint8_t theByte = static_cast<uint8_t>(inByte);
    return write(&theByte, 1) == 1 ? 0 : -1;
}

size_t FaxFilter::write(const void* inData, size_t inCount) {
    if (!mEncoder || mStatus != StreamStatus::Open) return 0;
    context().environment().spend(inCount);  // encoding is charged to the poll, as decoding is
    const auto* theBytes = static_cast<const uint8_t*>(inData);
    size_t theDone = 0;
    while (theDone < inCount) {
        // Each step takes no more than the row still lacks. With rows of 216 bytes, a write of 500
        // codes two rows and leaves 68 bytes in mRow for the next write or for close.
        const size_t theTake = std::min(inCount - theDone, mRow.size() - mRowFill);
        std::memcpy(mRow.data() + mRowFill, theBytes + theDone, theTake);
        mRowFill += theTake;
        theDone += theTake;
        // On failure the count returned includes the bytes of the row that could not be written
        // out.
        if (mRowFill == mRow.size() && !encodeFullRow()) return theDone;
    }
    mBytesWritten += theDone;
    return theDone;
}

void FaxFilter::close() {
    if (mEncoder && mStatus == StreamStatus::Open) {
        // When the data ended on a row boundary, nothing is pending and no extra row is coded.
        if (mRowFill > 0) {
            // The rest of a partial row is white.
            std::memset(mRow.data() + mRowFill, mFaxParams.has(FaxParams::kBlackIs1) ? 0x00 : 0xFF,
                        mRow.size() - mRowFill);
            encodeFullRow();
        }
        // The closing codes must follow the last row, so finish runs after the partial row is
        // coded and before the base class closes the filter.
        mEncoder->finish(mCoded);
        if (mSource.write(mCoded.data(), mCoded.size()) != mCoded.size()) setError();
        mCoded.clear();
        mSource.flush();
    }
    CPSFilter::close();
}

PSError makeFaxDecode(const FilterArgs& inArgs, CPSStream*& outFilter) {
    return FaxFilter::make(inArgs, StreamMode::Read, outFilter);
}

PSError makeFaxEncode(const FilterArgs& inArgs, CPSStream*& outFilter) {
    return FaxFilter::make(inArgs, StreamMode::Write, outFilter);
}
