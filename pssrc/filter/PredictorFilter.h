// The TIFF and PNG predictors of Flate and LZW data.
#pragma once

#include <vector>

#include "pssrc/core/CPSFilter.h"
#include "pssrc/filter/FilterParams.h"

// Reading, it takes whole rows from its source (a decoder) and delivers them reconstructed: Predictor 2
// (TIFF, per component modulo 2^BitsPerComponent for 1, 2, 4, 8 and 16 bits) or 10 and above (PNG, the
// filter type taken from each row's tag byte); other values deliver rows unchanged; a short last row
// is delivered as far as it reaches. Writing, it predicts each row and hands it to its target (an encoder): TIFF for 2, PNG for
// 10 (None) to 14 (Paeth), 15 choosing a type per row. The rows, sized by Colors, BitsPerComponent and
// Columns, are charged to the job's memory (VMerror past its cap). It owns the coder it wraps.
class PredictorFilter : public CPSFilter {
public:
    // inCoder: a decoder (read) or encoder (write) made for this filter alone; deleted with it.
    PredictorFilter(CPSStream& inCoder, const PSObject& inParams, StreamMode inMode, ExtLink inLink);
    ~PredictorFilter() override;

    // Whether the parameters describe rows this filter can predict: noerror or rangecheck (a
    // BitsPerComponent other than 1, 2, 4, 8 or 16).
    static PSError checkParams(PSContext& inContext, const PSObject& inParams);
    // Whether the parameters ask for a predictor (Predictor 2 or more).
    static bool wanted(PSContext& inContext, const PSObject& inParams);

    int putc(int inByte) override;
    size_t write(const void* inData, size_t inCount) override;
    void close() override;
    int64_t length() override { return mSource.length(); }

protected:
    bool refill() override;

private:
    void decodeRow(size_t inCount);
    void encodeRow(size_t inCount);
    void tiff(uint8_t* ioRow, size_t inCount, bool inDecode) const;

    int32_t mPredictor;
    int32_t mColors;
    int32_t mBits;
    size_t mRowBytes = 0;  // the data bytes of a row (without the PNG tag byte)
    size_t mPixelBytes = 1;
    size_t mRowSamples = 0;
    std::vector<uint8_t> mRow;   // PNG: tag byte first
    std::vector<uint8_t> mPrev;  // the previous row's data (reconstructed), zero at first
    std::vector<uint8_t> mOut;   // writing: the predicted row
    size_t mFill = 0;            // writing: data bytes of the current row
    bool mLastRow = false;       // reading: the source ended
    MemoryCharge mCharge;
};
