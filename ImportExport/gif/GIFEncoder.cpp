/*
 * Writes the GIF header, colour table and image description, then feeds the pixels row by row to a
 * GIFWriter. The writer turns pixels into codes, packs the codes into bits and collects the bytes
 * in length-prefixed packets, all appended to one output vector. Start must come before the first
 * pixel and Finish after the last, since they set up the code table and write out what is still
 * held back.
 */
#include "ImportExport/gif/GIFEncoder.h"

#include <array>
#include <memory>
#include <new>

namespace {

// At most 4090 codes are in the table at once, so a free slot remains and every probe ends. The
// size is prime, so any step reaches all slots.
constexpr int32_t kHashSize = 5003;
constexpr int32_t kMaxCodes = 4096;

class GIFWriter {
public:
    GIFWriter(std::vector<uint8_t>& ioOut, int32_t inInitialSize) : mOut(ioOut), mInitialSize(inInitialSize) {}

    void Byte(uint8_t inByte) { mOut.push_back(inByte); }
    void Word(int32_t inValue) {
        Byte(uint8_t(inValue));
        Byte(uint8_t(inValue >> 8));
    }

    // The coder's start: code size initial + 1, the clear code written.
    void Start() {
        // With an initial size of 8, clear is 256, end 257 and the first free code 258.
        mClear = 1 << mInitialSize;
        mEnd = mClear + 1;
        // The reset comes first because Code needs the code width.
        ResetCodes();
        Code(mClear);
    }

    // One pixel through the LZW step.
    void CompressPixel(uint8_t inPixel) {
        if (mFirst) {
            mFirst = false;
            mPrefix = inPixel;
            return;
        }
        // The key is unique to the pair of prefix and pixel. The index is at most 255 * 16 + 4095
        // = 8175, so one subtraction brings it into the table.
        const int32_t theKey = mPrefix << 8 | inPixel;
        int32_t i = (inPixel << 4) + mPrefix;
        if (i >= kHashSize) i -= kHashSize;
        // Code 0 marks a free slot; codes given out start at mClear + 2.
        if (mCodes[i] != 0) {
            if (mKeys[i] == theKey) {
                mPrefix = mCodes[i];
                return;
            }
            const int32_t theStep = i == 0 ? 1 : kHashSize - i;
            for (;;) {
                i -= theStep;
                if (i < 0) i += kHashSize;
                if (mCodes[i] == 0) break;
                if (mKeys[i] == theKey) {
                    mPrefix = mCodes[i];
                    return;
                }
            }
        }
        // The longer string is unknown: the known part goes out, the pair gets the next code, and
        // the pixel starts a new string.
        Code(mPrefix);
        if (mNext >= kMaxCodes) {
            mCodes.fill(0);
            // The clear code still goes out at the full 12 bits, the width the decoder expects;
            // the reset narrows it afterwards. The keys may stay, since a slot with code 0 is not
            // compared.
            Code(mClear);
            ResetCodes();
        } else {
            mCodes[i] = uint16_t(mNext++);
            mKeys[i] = theKey;
        }
        mPrefix = inPixel;
    }

    // One pixel as a literal code; a clear code comes before the table would need a wider code.
    void LiteralPixel(uint8_t inPixel) {
        Code(inPixel);
        // mNext follows the entries a decoder adds by itself. With an initial size of 8 it runs
        // from 258 to 511, so a clear code follows every 254 pixels and the width stays at 9 bits.
        if (mNext >= mMaxCode) {
            Code(mClear);
            mNext = mClear + 2;
        } else {
            ++mNext;
        }
    }

    void Finish(bool inHasPrefix) {
        // In LZW coding the last string is still waiting in mPrefix; literal coding holds nothing
        // back.
        if (inHasPrefix && !mFirst) Code(mPrefix);
        Code(mEnd);
        if (mBitCount > 0) PacketByte(uint8_t(mBits));
        FlushPacket();
        Byte(0);     // block terminator
        Byte(0x3B);  // trailer
    }

private:
    void ResetCodes() {
        mCodeSize = mInitialSize + 1;
        mMaxCode = (1 << mCodeSize) - 1;
        mNext = mClear + 2;
    }

    void Code(int32_t inCode) {
        // Codes are packed from the lowest bit up. At most 7 bits remain from before, so with 12
        // more the 32 bits suffice.
        mBits |= uint32_t(inCode) << mBitCount;
        mBitCount += mCodeSize;
        while (mBitCount >= 8) {
            PacketByte(uint8_t(mBits));
            mBits >>= 8;
            mBitCount -= 8;
        }
        // The width grows after the code is out: the first code written while mNext is 512 still
        // has 9 bits, the following ones 10.
        if (mNext > mMaxCode && mCodeSize < 12) {
            ++mCodeSize;
            mMaxCode = mCodeSize == 12 ? kMaxCodes : (1 << mCodeSize) - 1;
        }
    }

    void PacketByte(uint8_t inByte) {
        mPacket[mPacketCount++] = inByte;
        if (mPacketCount == 255) FlushPacket();
    }

    void FlushPacket() {
        // An empty packet must not be written: its length byte 0 would read as the block
        // terminator.
        if (mPacketCount == 0) return;
        Byte(uint8_t(mPacketCount));
        mOut.insert(mOut.end(), mPacket.begin(), mPacket.begin() + mPacketCount);
        mPacketCount = 0;
    }

    std::vector<uint8_t>& mOut;
    const int32_t mInitialSize;
    int32_t mCodeSize = 0, mMaxCode = 0;
    int32_t mClear = 0, mEnd = 0, mNext = 0;
    uint32_t mBits = 0;
    int32_t mBitCount = 0;
    int32_t mPrefix = 0;
    bool mFirst = true;
    std::array<uint16_t, kHashSize> mCodes{};
    std::array<int32_t, kHashSize> mKeys{};
    std::array<uint8_t, 255> mPacket{};
    int32_t mPacketCount = 0;
};

// The rows in file order: top to bottom, or the four interlace passes.
template <class Row>
void ForEachRow(int32_t inHeight, GIFInterlace inInterlace, Row&& inRow) {
    if (inInterlace == GIFInterlace::No) {
        for (int32_t y = 0; y < inHeight; ++y) inRow(y);
        return;
    }
    // For a height of 10 the passes are 0, 8; then 4; then 2, 6; then 1, 3, 5, 7, 9.
    static constexpr int32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int thePass = 0; thePass < 4; ++thePass)
        for (int32_t y = kStart[thePass]; y < inHeight; y += kStep[thePass]) inRow(y);
}

}  // namespace

std::vector<uint8_t> EncodeGIF(int32_t inWidth, int32_t inHeight, int32_t inColors, const platform::gdi::RGBQUAD* inPalette,
                               int32_t inTransparent, GIFInterlace inInterlace, GIFCoding inCoding, ptrdiff_t inStride,
                               const uint8_t* inPixels) {
    std::vector<uint8_t> theOut;
    // Width and height are stored in 16 bits, hence the upper bound.
    if (inWidth < 1 || inHeight < 1 || inWidth > 0xFFFF || inHeight > 0xFFFF || inColors < 1 || inColors > 256 ||
        !inPalette || !inPixels)
        return theOut;
    // The smallest power of two that holds the colours: 5 colours need 3 bits, a table of 8.
    int32_t theBits = 1;
    while ((1 << theBits) < inColors) ++theBits;
    // GIF asks for a code size of at least 2, even with two colours.
    const int32_t theInitial = theBits < 2 ? 2 : theBits;
    try {
        theOut.reserve(size_t(inWidth) * size_t(inHeight) / 2 + 1024);
        auto theWriter = std::make_unique<GIFWriter>(theOut, theInitial);
        const char* theSignature = inTransparent >= 0 ? "GIF89a" : "GIF87a";
        theOut.insert(theOut.end(), theSignature, theSignature + 6);
        theWriter->Word(inWidth);
        theWriter->Word(inHeight);
        // Global table flag, colour resolution and table size: 0xF7 for 256 colours.
        theWriter->Byte(uint8_t(0x80 | (theBits - 1) << 4 | (theBits - 1)));
        theWriter->Byte(0);  // background index
        theWriter->Byte(0);  // aspect ratio
        for (int32_t i = 0; i < (1 << theBits); ++i) {
            const bool theUsed = i < inColors;
            theWriter->Byte(theUsed ? inPalette[i].rgbRed : 0);
            theWriter->Byte(theUsed ? inPalette[i].rgbGreen : 0);
            theWriter->Byte(theUsed ? inPalette[i].rgbBlue : 0);
        }
        if (inTransparent >= 0) {
            // The graphic control extension applies to the image after it, so it precedes the
            // descriptor.
            const uint8_t theControl[] = {0x21, 0xF9, 4, 1, 0, 0, uint8_t(inTransparent), 0};
            theOut.insert(theOut.end(), std::begin(theControl), std::end(theControl));
        }
        theWriter->Byte(0x2C);
        theWriter->Word(0);
        theWriter->Word(0);
        theWriter->Word(inWidth);
        theWriter->Word(inHeight);
        theWriter->Byte(inInterlace == GIFInterlace::Yes ? 0x40 : 0);
        // The decoder derives the clear and end codes from this byte, so it must equal the size
        // given to the writer.
        theWriter->Byte(uint8_t(theInitial));
        theWriter->Start();
        ForEachRow(inHeight, inInterlace, [&](int32_t y) {
            const uint8_t* theRow = inPixels + y * inStride;
            if (inCoding == GIFCoding::LZW) {
                for (int32_t x = 0; x < inWidth; ++x) theWriter->CompressPixel(theRow[x]);
            } else {
                for (int32_t x = 0; x < inWidth; ++x) theWriter->LiteralPixel(theRow[x]);
            }
        });
        theWriter->Finish(inCoding == GIFCoding::LZW);
    } catch (const std::bad_alloc&) {
        // A half-written file is dropped, so the caller sees an empty result.
        theOut.clear();
    }
    return theOut;
}
