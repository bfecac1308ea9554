// A small SWF-writing kit: the records of the published SWF file format (bit-packed rectangles,
// matrices and shape records, tags with their headers, the movie header) serialised as bytes. The
// caller chooses the records; the kit only lays them out. Plain values; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace platform::swf {

// Bits written most significant first, as SWF packs them; bytes little-endian.
class BitWriter {
public:
    void UB(uint32_t inValue, int inBits);
    void SB(int32_t inValue, int inBits);
    // 16.16 fixed point in inBits bits.
    void FB(double inValue, int inBits);
    // Pads the last byte with zero bits.
    void Align();
    void U8(uint8_t inValue);
    void U16(uint16_t inValue);
    void U32(uint32_t inValue);
    void Bytes(const uint8_t* inData, size_t inSize);
    std::vector<uint8_t>& Data();

private:
    std::vector<uint8_t> mBytes;
    uint8_t mByte = 0;
    int mFree = 8;  // bits left in mByte
};

// The bits a signed field needs to hold every value (at least 1).
int SignedBits(std::initializer_list<int32_t> inValues);

struct Rect {
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // twips
};
void WriteRect(BitWriter& ioOut, const Rect& inRect);

// Scale only (no rotation, no translation), as the bitmap fills use it.
struct Matrix {
    double scaleX = 1.0, scaleY = 1.0;
};
void WriteMatrix(BitWriter& ioOut, const Matrix& inMatrix);

// A clipped bitmap fill (type 0x41) of a character, 65535 for none.
struct BitmapFill {
    uint16_t bitmapId = 65535;
    Matrix matrix;
};

// The shape records of a DefineShape.
class ShapeRecords {
public:
    ShapeRecords(int inFillBits, int inLineBits) : mFillBits(inFillBits), mLineBits(inLineBits) {}
    // A style change that moves to (x, y) and selects fill style 1 and the line style (fill style 0
    // left as it is).
    void StyleChange(int32_t inX, int32_t inY, uint32_t inFillStyle1, uint32_t inLineStyle);
    void StraightEdge(int32_t inDX, int32_t inDY);
    void End();
    BitWriter& Bits() { return mBits; }
    int FillBits() const { return mFillBits; }
    int LineBits() const { return mLineBits; }

private:
    BitWriter mBits;
    int mFillBits, mLineBits;
};

// Tags.
std::vector<uint8_t> DefineBitsJPEG2(uint16_t inId, const uint8_t* inJPEG, size_t inSize);
std::vector<uint8_t> DefineShape(uint16_t inId, const Rect& inBounds, const std::vector<BitmapFill>& inFills,
                                 ShapeRecords& ioRecords);
std::vector<uint8_t> PlaceObject2(uint16_t inCharacter, uint16_t inDepth);
std::vector<uint8_t> ShowFrame();
std::vector<uint8_t> End();

// A movie: the header and its tags in order; character ids are handed out from 1.
class Movie {
public:
    Movie(uint8_t inVersion, const Rect& inFrame, double inFrameRate, uint16_t inFrameCount);
    uint16_t NewCharacterId() { return mNextId++; }
    void Add(std::vector<uint8_t> inTag);
    // "FWS", the version, the file length, the frame, rate and count, then the tags.
    std::vector<uint8_t> Serialize() const;

private:
    uint8_t mVersion;
    Rect mFrame;
    double mFrameRate;
    uint16_t mFrameCount;
    uint16_t mNextId = 1;
    std::vector<uint8_t> mTags;
};

}  // namespace platform::swf
