/*
 * Lays out SWF records as bytes. BitWriter carries all of it: bit fields collect in mByte, and
 * byte-sized fields align first, so both kinds can be mixed. The tag functions build a body in a
 * BitWriter and pass it to Tag, which puts the header with the body's size in front. A caller
 * fills a ShapeRecords, hands it to DefineShape, gives the finished tags to Movie::Add in their
 * final order and calls Serialize for the whole file.
 */
#include "platform/swf/SwfWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform::swf {

namespace {

enum TagCode : uint16_t { kEnd = 0, kShowFrame = 1, kDefineShape = 2, kDefineBitsJPEG2 = 21, kPlaceObject2 = 26 };

// A tag: the short header for bodies under 63 bytes, else the long one (always for bitmaps).
std::vector<uint8_t> Tag(uint16_t inCode, const std::vector<uint8_t>& inBody, bool inLong = false) {
    BitWriter theOut;
    if (!inLong && inBody.size() < 63) {
        // The code takes the upper ten bits and the size the lower six: PlaceObject2 (26) with its
        // 5-byte body gives 1669, stored as 85 06. A size field of 63 announces a separate 32-bit
        // length, so a 63-byte body already needs the long form.
        theOut.U16(uint16_t(inCode << 6 | inBody.size()));
    } else {
        theOut.U16(uint16_t(inCode << 6 | 0x3F));
        theOut.U32(uint32_t(inBody.size()));
    }
    theOut.Bytes(inBody.data(), inBody.size());
    // Data returns a reference, so the move hands over the buffer instead of copying it.
    return std::move(theOut.Data());
}

// Rounds to the nearest step of 1/65536: 0.5 becomes 32768. The input must lie from -32768 to just
// under 32768 to fit.
int32_t Fixed(double inValue) { return int32_t(std::lround(inValue * 65536.0)); }

}  // namespace

// Takes the lowest inBits bits, highest first, and fills mByte from its top: 5 in 3 bits on an
// empty writer leaves mByte at A0 and mFree at 5.
void BitWriter::UB(uint32_t inValue, int inBits) {
    for (int i = inBits - 1; i >= 0; --i) {
        mByte = uint8_t(mByte | ((inValue >> i) & 1) << (mFree - 1));
        if (--mFree == 0) {
            mBytes.push_back(mByte);
            mByte = 0;
            mFree = 8;
        }
    }
}

// Cuts the two's complement value to the field: -3 in 3 bits is written as 101. Width 32 has its
// own mask because shifting a 32-bit one by 32 is undefined.
void BitWriter::SB(int32_t inValue, int inBits) { UB(uint32_t(inValue) & (inBits >= 32 ? ~0u : (1u << inBits) - 1), inBits); }

void BitWriter::FB(double inValue, int inBits) { SB(Fixed(inValue), inBits); }

// With mFree at 8 no bits are pending, so a repeated Align adds no byte.
void BitWriter::Align() {
    if (mFree != 8) {
        mBytes.push_back(mByte);
        mByte = 0;
        mFree = 8;
    }
}

void BitWriter::U8(uint8_t inValue) {
    Align();
    mBytes.push_back(inValue);
}

void BitWriter::U16(uint16_t inValue) {
    U8(uint8_t(inValue));
    U8(uint8_t(inValue >> 8));
}

void BitWriter::U32(uint32_t inValue) {
    U16(uint16_t(inValue));
    U16(uint16_t(inValue >> 16));
}

void BitWriter::Bytes(const uint8_t* inData, size_t inSize) {
    Align();
    mBytes.insert(mBytes.end(), inData, inData + inSize);
}

// Pending bits are padded and included; the reference is to the writer's own buffer, which later
// writes change.
std::vector<uint8_t>& BitWriter::Data() {
    Align();
    return mBytes;
}

// Counts the value bits plus one for the sign. Negative values are inverted first, because -8 fits
// in 4 bits while 8 needs 5.
int SignedBits(std::initializer_list<int32_t> inValues) {
    int theBits = 1;
    for (int32_t v : inValues) {
        uint32_t m = v < 0 ? ~uint32_t(v) : uint32_t(v);
        int n = 1;
        while (m) ++n, m >>= 1;
        theBits = std::max(theBits, n);
    }
    return theBits;
}

// One width serves all four fields: 0, 200, 0, 100 needs 9 bits, so 5 + 4 * 9 = 41 bits are padded
// to 6 bytes. The width field itself holds at most 31, which limits the coordinates to 31 signed
// bits.
void WriteRect(BitWriter& ioOut, const Rect& inRect) {
    const int n = SignedBits({inRect.xMin, inRect.xMax, inRect.yMin, inRect.yMax});
    ioOut.UB(uint32_t(n), 5);
    ioOut.SB(inRect.xMin, n);
    ioOut.SB(inRect.xMax, n);
    ioOut.SB(inRect.yMin, n);
    ioOut.SB(inRect.yMax, n);
    ioOut.Align();
}

void WriteMatrix(BitWriter& ioOut, const Matrix& inMatrix) {
    ioOut.UB(1, 1);  // HasScale
    // Measured on the same rounded values that FB writes, so both fit: a scale of 1.0 is 65536 and
    // needs 18 bits.
    const int n = SignedBits({Fixed(inMatrix.scaleX), Fixed(inMatrix.scaleY)});
    ioOut.UB(uint32_t(n), 5);
    ioOut.FB(inMatrix.scaleX, n);
    ioOut.FB(inMatrix.scaleY, n);
    ioOut.UB(0, 1);  // HasRotate
    ioOut.UB(0, 5);  // NTranslateBits: no translation
    ioOut.Align();
}

// The two style indexes must fit the widths given to the constructor, since DefineShape announces
// those widths ahead of the records.
void ShapeRecords::StyleChange(int32_t inX, int32_t inY, uint32_t inFillStyle1, uint32_t inLineStyle) {
    mBits.UB(0, 1);  // TypeFlag: not an edge
    mBits.UB(0, 1);  // StateNewStyles
    mBits.UB(1, 1);  // StateLineStyle
    mBits.UB(1, 1);  // StateFillStyle1
    mBits.UB(0, 1);  // StateFillStyle0
    mBits.UB(1, 1);  // StateMoveTo
    const int n = SignedBits({inX, inY});
    mBits.UB(uint32_t(n), 5);
    mBits.SB(inX, n);
    mBits.SB(inY, n);
    mBits.UB(inFillStyle1, mFillBits);
    mBits.UB(inLineStyle, mLineBits);
}

// The width field stores n - 2 in 4 bits, so n runs from 2 to 17 and each delta must lie within
// -65536 to 65535; a longer line needs several edges.
void ShapeRecords::StraightEdge(int32_t inDX, int32_t inDY) {
    mBits.UB(1, 1);  // TypeFlag: edge
    mBits.UB(1, 1);  // StraightFlag
    const int n = std::max(2, SignedBits({inDX, inDY}));
    mBits.UB(uint32_t(n - 2), 4);
    if (inDX != 0 && inDY != 0) {
        mBits.UB(1, 1);  // GeneralLineFlag
        mBits.SB(inDX, n);
        mBits.SB(inDY, n);
    } else {
        // A horizontal or vertical edge writes a single delta: (0, 100) has n = 8, stores 6, sets
        // VertLineFlag and writes 100.
        mBits.UB(0, 1);
        mBits.UB(inDX == 0 ? 1 : 0, 1);  // VertLineFlag
        mBits.SB(inDX == 0 ? inDY : inDX, n);
    }
}

void ShapeRecords::End() {
    mBits.UB(0, 6);  // TypeFlag 0 and five zero flags
    mBits.Align();
}

std::vector<uint8_t> DefineBitsJPEG2(uint16_t inId, const uint8_t* inJPEG, size_t inSize) {
    BitWriter theBody;
    theBody.U16(inId);
    const uint8_t theTables[4] = {0xFF, 0xD9, 0xFF, 0xD8};
    theBody.Bytes(theTables, 4);
    theBody.Bytes(inJPEG, inSize);
    const uint8_t theEnd[2] = {0xFF, 0xD9};
    theBody.Bytes(theEnd, 2);
    return Tag(kDefineBitsJPEG2, theBody.Data(), true);
}

// The records must already be closed with ShapeRecords::End, which this function does not add.
std::vector<uint8_t> DefineShape(uint16_t inId, const Rect& inBounds, const std::vector<BitmapFill>& inFills,
                                 ShapeRecords& ioRecords) {
    BitWriter theBody;
    theBody.U16(inId);
    WriteRect(theBody, inBounds);
    theBody.U8(uint8_t(inFills.size()));
    for (const BitmapFill& theFill : inFills) {
        theBody.U8(0x41);  // clipped bitmap fill
        theBody.U16(theFill.bitmapId);
        WriteMatrix(theBody, theFill.matrix);
    }
    theBody.U8(0);  // no line styles
    // The two 4-bit widths fill exactly one byte, so the records, which begin on a byte boundary
    // in their own writer, follow without a gap.
    theBody.UB(uint32_t(ioRecords.FillBits()), 4);
    theBody.UB(uint32_t(ioRecords.LineBits()), 4);
    const std::vector<uint8_t>& theRecords = ioRecords.Bits().Data();
    theBody.Bytes(theRecords.data(), theRecords.size());
    return Tag(kDefineShape, theBody.Data());
}

std::vector<uint8_t> PlaceObject2(uint16_t inCharacter, uint16_t inDepth) {
    BitWriter theBody;
    theBody.U8(0x02);  // PlaceFlagHasCharacter only
    theBody.U16(inDepth);
    theBody.U16(inCharacter);
    return Tag(kPlaceObject2, theBody.Data());
}

std::vector<uint8_t> ShowFrame() { return Tag(kShowFrame, {}); }

std::vector<uint8_t> End() { return Tag(kEnd, {}); }

Movie::Movie(uint8_t inVersion, const Rect& inFrame, double inFrameRate, uint16_t inFrameCount)
    : mVersion(inVersion), mFrame(inFrame), mFrameRate(inFrameRate), mFrameCount(inFrameCount) {}

// Tags are joined just as given, so the caller has to add ShowFrame and End as well.
void Movie::Add(std::vector<uint8_t> inTag) { mTags.insert(mTags.end(), inTag.begin(), inTag.end()); }

std::vector<uint8_t> Movie::Serialize() const {
    // Built apart from theOut because the rectangle's size varies and the length field, which
    // comes earlier in the file, has to include it.
    BitWriter theHeader;
    WriteRect(theHeader, mFrame);
    // 12 frames a second becomes 3072, stored as 00 0C.
    theHeader.U16(uint16_t(std::lround(mFrameRate * 256.0)));  // 8.8 fixed point
    theHeader.U16(mFrameCount);
    const std::vector<uint8_t>& theRest = theHeader.Data();
    BitWriter theOut;
    theOut.Bytes(reinterpret_cast<const uint8_t*>("FWS"), 3);
    theOut.U8(mVersion);
    // The length covers the whole file; the 8 is the signature, the version and the length field
    // itself.
    theOut.U32(uint32_t(8 + theRest.size() + mTags.size()));
    theOut.Bytes(theRest.data(), theRest.size());
    theOut.Bytes(mTags.data(), mTags.size());
    return std::move(theOut.Data());
}

}  // namespace platform::swf
