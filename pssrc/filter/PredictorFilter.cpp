/*
 * Applies or undoes row prediction between a coder and this filter's user, a row at a time.
 * Reading, refill takes a row from the coder, decodeRow restores it in place, and the row buffer
 * itself is the window served. Writing, write gathers bytes in mRow, encodeRow predicts each full
 * row and passes it to the coder, and close sends a partial one. PNG rows are predicted from
 * mPrev, the unpredicted row before, so rows must pass through in order.
 */
#include "pssrc/filter/PredictorFilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pssrc/core/PSContext.h"
#include "pssrc/core/PSError.h"

namespace {

constexpr int32_t kMaxColors = 256;
// With this limit the charge for three rows, about 805 million bytes, still fits a 32-bit size_t.
constexpr uint64_t kMaxRowBytes = uint64_t{1} << 28;

bool validBits(int32_t inBits) { return inBits == 1 || inBits == 2 || inBits == 4 || inBits == 8 || inBits == 16; }

// Picks the neighbour nearest to left + up - upper left; ties go to left, then up. Left 10, up 20,
// upper left 12 estimate 18, at distances 8, 2 and 6, so 20 is returned.
int paeth(int inLeft, int inUp, int inUpLeft) {
    const int theEstimate = inLeft + inUp - inUpLeft;
    const int theLeft = std::abs(theEstimate - inLeft);
    const int theUp = std::abs(theEstimate - inUp);
    const int theUpLeft = std::abs(theEstimate - inUpLeft);
    if (theLeft <= theUp && theLeft <= theUpLeft) return inLeft;
    return theUp <= theUpLeft ? inUp : inUpLeft;
}

// The prediction of byte i of a PNG row of type inType from the bytes before it and the row above.
int pngPrediction(int inType, const uint8_t* inRow, const uint8_t* inPrev, size_t i, size_t inPixel) {
    // Neighbours before the start of the row count as zero. The distance is in whole bytes, at
    // least 1, even when several pixels share a byte.
    const int theLeft = i >= inPixel ? inRow[i - inPixel] : 0;
    const int theUpLeft = i >= inPixel ? inPrev[i - inPixel] : 0;
    switch (inType) {
        case 1: return theLeft;
        case 2: return inPrev[i];
        // The sum is an int and does not wrap at 256: 200 and 100 average to 150.
        case 3: return (theLeft + inPrev[i]) / 2;
        case 4: return paeth(theLeft, inPrev[i], theUpLeft);
        default: return 0;
    }
}

}  // namespace

// Values 3 to 9 count as wanted too, though their rows then pass through unchanged.
bool PredictorFilter::wanted(PSContext& inContext, const PSObject& inParams) {
    return paramInt(inContext, inParams, "Predictor", 1, INT32_MIN, INT32_MAX) >= 2;
}

// The constructor falls back to 8 bits for an unsupported size, so a caller that wants the
// rangecheck has to ask here first.
PSError PredictorFilter::checkParams(PSContext& inContext, const PSObject& inParams) {
    return validBits(paramInt(inContext, inParams, "BitsPerComponent", 8, INT32_MIN, INT32_MAX)) ? PSError::noerror
                                                                                                 : PSError::rangecheck;
}

PredictorFilter::PredictorFilter(CPSStream& inCoder, const PSObject& inParams, StreamMode inMode, ExtLink inLink)
    : CPSFilter(inCoder, inParams, inMode, inLink, "predictor"),
      mPredictor(paramInt(context(), inParams, "Predictor", 1, INT32_MIN, INT32_MAX)),
      mColors(paramInt(context(), inParams, "Colors", 1, 1, kMaxColors)),
      mBits(paramInt(context(), inParams, "BitsPerComponent", 8, 1, 16)),
      mCharge(context()) {
    // The coder is this filter's own: closing the filter always closes it.
    mCloseSource = true;
    if (!validBits(mBits)) mBits = 8;
    const int64_t theColumns = paramInt(context(), inParams, "Columns", 1, 1, INT32_MAX);
    const uint64_t thePixelBits = static_cast<uint64_t>(mColors) * static_cast<uint64_t>(mBits);
    // Rounded up to whole bytes: 3 colors of 8 bits and 100 columns make 300 bytes, 1 color of 1
    // bit and 10 columns makes 2. The product is taken in 64 bits, as many columns of wide pixels
    // would overflow 32.
    const uint64_t theRowBytes = (thePixelBits * static_cast<uint64_t>(theColumns) + 7) / 8;
    // Rows past any real image's are refused even without a memory cap.
    if (theRowBytes > kMaxRowBytes) throw PSException{PSError::VMerror};
    // Charged before the buffers are allocated, as three rows with a tag byte each, though mOut
    // stays empty when reading. If this throws, the destructor below does not run and the coder is
    // not deleted by it.
    mCharge.set(static_cast<size_t>(3 * (theRowBytes + 1)));
    mRowBytes = static_cast<size_t>(theRowBytes);
    mRowSamples = static_cast<size_t>(mColors) * static_cast<size_t>(theColumns);
    mPixelBytes = static_cast<size_t>((thePixelBits + 7) / 8);
    const bool thePng = mPredictor >= 10;
    mRow.assign(mRowBytes + (thePng ? 1 : 0), 0);
    mPrev.assign(mRowBytes, 0);
    if (inMode == StreamMode::Write) mOut.assign(mRow.size(), 0);
    // An empty window, so the first read goes to refill.
    mCur = mEnd = mRow.data();
}

// CPSFilter's destructor runs after this, when mSource no longer refers to a live stream.
PredictorFilter::~PredictorFilter() { delete &mSource; }

// Works in place, so the direction matters: decoding runs upward because each sample needs its
// restored left neighbour, encoding downward because it needs the original one. Gray bytes 10 12
// 15 encode to 10 2 3, and adding upward gives 10 12 15 again. The first pixel is left as it is.
void PredictorFilter::tiff(uint8_t* ioRow, size_t inCount, bool inDecode) const {
    const size_t theColors = static_cast<size_t>(mColors);
    if (mBits == 8) {
        if (inDecode) {
            for (size_t i = theColors; i < inCount; ++i) ioRow[i] = static_cast<uint8_t>(ioRow[i] + ioRow[i - theColors]);
        } else {
            // The test comes before the decrement, so the last index handled is theColors, and a
            // row shorter than one pixel is left alone.
            for (size_t i = inCount; i-- > theColors;) ioRow[i] = static_cast<uint8_t>(ioRow[i] - ioRow[i - theColors]);
        }
        return;
    }
    if (mBits == 16) {
        // Samples are two bytes, high byte first; an odd last byte of a short row is left alone.
        // theSet keeps the low 16 bits, which gives the wrap.
        const size_t theSamples = inCount / 2;
        const auto theGet = [&](size_t j) { return static_cast<unsigned>(ioRow[2 * j] << 8 | ioRow[2 * j + 1]); };
        const auto theSet = [&](size_t j, unsigned v) {
            ioRow[2 * j] = static_cast<uint8_t>(v >> 8);
            ioRow[2 * j + 1] = static_cast<uint8_t>(v);
        };
        if (inDecode) {
            for (size_t j = theColors; j < theSamples; ++j) theSet(j, theGet(j) + theGet(j - theColors));
        } else {
            for (size_t j = theSamples; j-- > theColors;) theSet(j, theGet(j) - theGet(j - theColors));
        }
        return;
    }
    // 1, 2 and 4 bits: samples packed most significant first.
    const size_t theBits = static_cast<size_t>(mBits);
    // Padding bits at a row's end are no samples.
    const size_t theSamples = std::min(inCount * 8 / theBits, mRowSamples);
    const unsigned theMask = (1u << theBits) - 1;
    // Sample 5 of 2 bits starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4.
    const auto theGet = [&](size_t j) {
        const size_t theBit = j * theBits;
        return static_cast<unsigned>(ioRow[theBit / 8] >> (8 - theBits - theBit % 8)) & theMask;
    };
    // Changes only the bits of its own sample. The mask makes differences wrap: with 2 bits, 1 - 3
    // is stored as 2.
    const auto theSet = [&](size_t j, unsigned v) {
        const size_t theBit = j * theBits;
        const unsigned theShift = static_cast<unsigned>(8 - theBits - theBit % 8);
        uint8_t& theByte = ioRow[theBit / 8];
        theByte = static_cast<uint8_t>((theByte & ~(theMask << theShift)) | ((v & theMask) << theShift));
    };
    if (inDecode) {
        for (size_t j = theColors; j < theSamples; ++j) theSet(j, theGet(j) + theGet(j - theColors));
    } else {
        for (size_t j = theSamples; j-- > theColors;) theSet(j, theGet(j) - theGet(j - theColors));
    }
}

void PredictorFilter::decodeRow(size_t inCount) {
    if (mPredictor == 2) {
        tiff(mRow.data(), inCount, true);
        return;
    }
    if (mPredictor < 10) return;
    uint8_t* theData = mRow.data() + 1;
    const int theType = mRow[0];
    // Any other tag leaves the bytes as they are, but the row is still kept for the next one.
    if (theType >= 1 && theType <= 4) {
        for (size_t i = 0; i < inCount; ++i) {
            // The bytes before i are already restored here, as the prediction needs.
            theData[i] = static_cast<uint8_t>(theData[i] + pngPrediction(theType, theData, mPrev.data(), i, mPixelBytes));
        }
    }
    std::memcpy(mPrev.data(), theData, inCount);
}

bool PredictorFilter::refill() {
    if (mMode != StreamMode::Read || mRow.empty() || mLastRow) return false;
    const size_t theStart = mPredictor >= 10 ? 1 : 0;
    const size_t theRead = mSource.readBytes(mRow.data(), mRow.size());
    // A short read is taken as the end of the source. A source that ends on a row boundary gives
    // an empty read here and so no extra row.
    if (theRead < mRow.size()) {
        // A short last row is delivered as far as it reaches.
        if (mSource.hasError()) setError();
        mLastRow = true;
        // A tag byte with no data after it is no row.
        if (theRead <= theStart) return false;
    }
    decodeRow(theRead - theStart);
    mCur = mRow.data() + theStart;
    mEnd = mRow.data() + theRead;
    return true;
}

// TIFF differences overwrite mRow, which is refilled afterwards anyway. PNG output goes to mOut
// instead, since the unpredicted row must survive to become mPrev.
void PredictorFilter::encodeRow(size_t inCount) {
    if (mPredictor == 2) {
        tiff(mRow.data(), inCount, false);
        mSource.write(mRow.data(), inCount);
        return;
    }
    if (mPredictor < 10) {
        mSource.write(mRow.data(), inCount);
        return;
    }
    const uint8_t* theData = mRow.data() + 1;
    // Predictor 12 gives type 2, for example; 15 and above are settled by the trial below.
    int theType = mPredictor <= 14 ? mPredictor - 10 : 0;
    if (mPredictor >= 15) {
        // The type whose differences, taken as signed bytes, add up to the least.
        uint64_t theBest = UINT64_MAX;
        for (int theTry = 0; theTry <= 4; ++theTry) {
            uint64_t theSum = 0;
            for (size_t i = 0; i < inCount; ++i) {
                // A difference byte of 250 counts as -6 and so adds 6. On equal sums the lower
                // type stays.
                theSum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(
                    theData[i] - pngPrediction(theTry, theData, mPrev.data(), i, mPixelBytes))));
            }
            if (theSum < theBest) {
                theBest = theSum;
                theType = theTry;
            }
        }
    }
    mOut[0] = static_cast<uint8_t>(theType);
    for (size_t i = 0; i < inCount; ++i) {
        mOut[i + 1] = static_cast<uint8_t>(theData[i] - pngPrediction(theType, theData, mPrev.data(), i, mPixelBytes));
    }
    std::memcpy(mPrev.data(), theData, inCount);
    mSource.write(mOut.data(), inCount + 1);
}

size_t PredictorFilter::write(const void* inData, size_t inCount) {
    if (mMode != StreamMode::Write || mStatus != StreamStatus::Open) return 0;
    context().environment().spend(inCount);  // encoding is charged to the poll, as decoding is
    const auto* theBytes = static_cast<const uint8_t*>(inData);
    const size_t theStart = mPredictor >= 10 ? 1 : 0;
    for (size_t theDone = 0; theDone < inCount;) {
        // mFill is below mRowBytes here, because a full row is sent at once, so each pass takes at
        // least one byte. With 300-byte rows, 500 bytes send one row and leave 200 waiting.
        const size_t theCount = std::min(inCount - theDone, mRowBytes - mFill);
        std::memcpy(mRow.data() + theStart + mFill, theBytes + theDone, theCount);
        mFill += theCount;
        theDone += theCount;
        if (mFill == mRowBytes) {
            encodeRow(mRowBytes);
            mFill = 0;
        }
    }
    mBytesWritten += inCount;
    return inCount;
}

int PredictorFilter::putc(int inByte) {
    const uint8_t theByte = static_cast<uint8_t>(inByte);
    return write(&theByte, 1) == 1 ? 0 : -1;
}

// The partial row must go out before the base close, which closes the coder too.
void PredictorFilter::close() {
    if (mMode == StreamMode::Write && mStatus == StreamStatus::Open && mFill > 0) {
        // A last short row goes out predicted as far as it reaches.
        encodeRow(mFill);
        mFill = 0;
    }
    CPSFilter::close();
}
