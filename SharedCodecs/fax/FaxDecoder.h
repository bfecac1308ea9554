// Decodes CCITT fax coded bitmaps row by row: one-dimensional (K = 0), mixed one- and two-dimensional
// (K > 0) and two-dimensional coding (K < 0, also the MMR coding of JBIG2 regions), with or without
// EOL codes, byte-aligned rows, an end-of-block code and uncompressed mode. Damaged rows are delivered
// as far as they were decoded; the data end only at the end of the source, at an end-of-block code or
// after the given number of rows. Work and memory are bounded by the row width. One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FaxParams {
    enum Flag : uint32_t {
        kUncompressed = 0x1,
        kEndOfLine = 0x2,
        kEncodedByteAlign = 0x4,
        kEndOfBlock = 0x8,
        kBlackIs1 = 0x10,
    };
    uint32_t flags = kEndOfBlock;
    int32_t damagedRows = 0;  // kept, without effect
    int32_t K = 0;
    int32_t rows = 0;         // 0: no limit
    uint32_t columns = 1728;

    bool has(Flag inFlag) const { return (flags & inFlag) != 0; }
};

// Where the decoder reads its bytes: the next byte (0 .. 255), or -1 at the end of the data.
class FaxByteSource {
public:
    virtual ~FaxByteSource() = default;
    virtual int nextByte() = 0;
};

// Bytes in memory, which must outlive the source.
class FaxSpanSource : public FaxByteSource {
public:
    FaxSpanSource(const uint8_t* inData, size_t inSize) : mData(inData), mSize(inSize) {}
    int nextByte() override { return mPos < mSize ? mData[mPos++] : -1; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

class FaxDecoder {
public:
    static constexpr int kRow = 1;   // a row was produced
    static constexpr int kEnd = -3;  // the data have ended

    // The source is borrowed and must outlive the decoder. Nothing is read before the first row.
    FaxDecoder(FaxByteSource& inSource, const FaxParams& inParams);

    // Back to the state before the first row: the reference row white; with EndOfLine the first row
    // begins after the first EOL (and, when K > 0, the tag bit after it). Without EOLs, K > 0 data
    // have no tag bits: every K-th row, the first one first, is one-dimensional.
    void reset();
    // Writes the next row into the rowBytes() bytes of outRow: 0 bits black unless BlackIs1. kEnd
    // leaves outRow unspecified.
    int decodeRow(uint8_t* outRow);
    // Reads an end-of-block code (two EOLs) when one follows; true when it did.
    bool skipEndOfBlock();

    uint32_t rowBytes() const { return static_cast<uint32_t>((static_cast<uint64_t>(mParams.columns) + 7) / 8); }
    int32_t rowCount() const { return mRowCount; }
    // Bytes of the source the codes read so far reach into, counting a partly used byte.
    uint64_t bytesUsed() const { return mDropped + (mBit + 7) / 8; }
    // The messages about damaged rows, at most a few kilobytes.
    const std::string& errorText() const { return mErrorText; }

private:
    // How a row's codes ended: at the width, at an EOL after some codes or before any, at a code that
    // is none (or a row without end), or with the data.
    enum class RowEnd { Complete, AtEOL, EOLFirst, BadCode, EndOfData };
    static constexpr size_t kNoRowStart = ~size_t{0};

    // Bits beyond the end of the data read as 0.
    uint32_t peek(int inBits);
    // False when the bits reach beyond the end of the data.
    bool consume(int inBits);
    int readBit();  // -1 at the end
    bool exhausted();
    void alignToByte() { mBit = (mBit + 7) & ~size_t{7}; }
    // Reads zero bits up to a 1, counting from inZeros: 1 when at least 11 zeros came before it (an
    // EOL), 0 when fewer (unless inRestart, which then counts again), -1 when the data end.
    int scanToOne(int inZeros, bool inRestart);
    // Reads up to and including the next EOL; false when the data end.
    bool syncOnEOL();
    // When K > 0, the tag bit after an EOL: the coding of the row that follows. False at the end.
    bool readTagAfterEOL();
    // Drops the bytes before the current one; the row can then no longer be read again.
    void dropUsedBytes();
    int finish();

    // The row's codes in the coding the next row has.
    RowEnd decodeCoded();
    RowEnd decode1D();
    RowEnd decode2D();
    static RowEnd fromRun(int64_t inRun, bool inBegun);
    // A run of a colour: make-up codes summed up to a terminating code; negative for a RowEnd.
    int64_t readRun(int inColour);
    RowEnd decodeUncompressed(int64_t& ioPos, int& ioColour);
    void addChange(int64_t inPos);
    void renderRow(uint8_t* outRow) const;
    void note(const char* inWhat);

    FaxByteSource& mSource;
    FaxParams mParams;
    std::vector<uint8_t> mBytes;  // read from the source, from the current row's first byte
    size_t mBit = 0;              // position in mBytes
    uint64_t mDropped = 0;        // bytes dropped from the front of mBytes
    size_t mRowStart = kNoRowStart;  // where the current row began in mBytes
    bool mSourceEnded = false;
    bool mStarted = false;
    bool mEnded = false;
    bool mNextRowIs2D = false;
    bool mRowBegun = false;  // a code of the row was read
    int32_t mRowCount = 0;
    uint64_t mCodesLeft = 0;            // the codes a row may still read: no row runs without end
    std::vector<uint32_t> mReference;   // changing elements of the reference row, then two at the width
    std::vector<uint32_t> mChanges;     // changing elements of the row being decoded
    std::string mErrorText;
};
