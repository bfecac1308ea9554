/*
 * Walks a Photoshop document from front to back and notes sizes, pointers and offsets into the
 * caller's bytes, without decoding pixels. Read takes the header, then three sections that each
 * begin with a 32-bit length, and passes the second and third to ReadResources and ReadLayers.
 * Those two use Readers of their own, bounded by the section, so Read's position depends only on
 * the stored lengths. A short read throws an int: in Read it refuses the document, in the other
 * two it costs only the remaining resources or the layers.
 */
#include "ImportExport/psd/PSDDocument.h"

#include <cstring>

namespace {

// Big-endian reads within [position, end); a read past the end throws 1.
class Reader {
public:
    Reader(const uint8_t* inData, uint64_t inPosition, uint64_t inEnd) : mData(inData), mAt(inPosition), mEnd(inEnd) {}
    uint64_t Tell() const { return mAt; }
    uint64_t Left() const { return mEnd - mAt; }
    // Compares with the bytes left instead of adding to mAt, so a huge count cannot wrap round.
    // This relies on mAt <= mEnd, which the creator must provide and the reads keep by calling
    // Need before they move.
    void Need(uint64_t inCount) const {
        if (inCount > Left()) throw 1;
    }
    void Skip(uint64_t inCount) { Need(inCount), mAt += inCount; }
    uint32_t U8() { return Need(1), mData[mAt++]; }
    uint32_t U16() { return Need(2), mAt += 2, uint32_t(mData[mAt - 2]) << 8 | mData[mAt - 1]; }
    uint32_t U32() { return U16() << 16 | U16(); }
    bool Signature(const char* inFour) {
        Need(4);
        const bool theMatch = std::memcmp(mData + mAt, inFour, 4) == 0;
        mAt += 4;
        return theMatch;
    }

private:
    const uint8_t* mData;
    uint64_t mAt, mEnd;
};

constexpr int32_t kMaxSide = 300000;  // the largest side a Photoshop document may have

}  // namespace

PSDDocument::Result PSDDocument::Read() {
    try {
        Reader r(mData, 0, mSize);
        if (!r.Signature("8BPS")) return Result::kNotPSD;
        if (r.U16() != 1) return Result::kRefused;
        r.Skip(6);
        mChannels = int32_t(r.U16());
        mHeight = int32_t(r.U32());
        mWidth = int32_t(r.U32());
        mDepth = int32_t(r.U16());
        mMode = int32_t(r.U16());
        // The sides were read as unsigned, so a stored 0x80000000 or more is negative here and
        // fails the <= 0 tests.
        if (mChannels > kMaxChannels || mHeight <= 0 || mWidth <= 0 || mHeight > kMaxSide || mWidth > kMaxSide)
            return Result::kRefused;

        const uint64_t theModeData = r.U32();
        r.Need(theModeData);
        if (mMode == 2 && theModeData >= 768) mColorTable = mData + r.Tell();
        r.Skip(theModeData);

        const uint64_t theResources = r.U32();
        r.Need(theResources);
        if (theResources > 0) ReadResources(r.Tell(), r.Tell() + theResources);
        r.Skip(theResources);

        const uint64_t theLayerSection = r.U32();
        r.Need(theLayerSection);
        // A failed walk can leave half-filled records, so all are dropped. The composite stays
        // reachable, as the skip below goes by the section's length.
        if (theLayerSection > 0 && !ReadLayers(r.Tell(), r.Tell() + theLayerSection)) mLayers.clear();
        r.Skip(theLayerSection);
        mImageDataStart = r.Tell();
        return Result::kOK;
    } catch (int) {
        return Result::kRefused;
    }
}

void PSDDocument::ReadResources(uint64_t inStart, uint64_t inEnd) {
    Reader r(mData, inStart, inEnd);
    try {
        while (r.Left() > 0) {
            if (!r.Signature("8BIM")) {
                mBadResource = true;
                return;
            }
            const uint32_t theId = r.U16();
            const uint32_t theNameLength = r.U8();
            // The length byte counts towards the even total: a name of 4 skips 5 bytes (6 with the
            // length byte), a name of 3 skips 3, and an empty one skips 1.
            r.Skip(theNameLength | 1);  // the name, the whole field padded to an even length
            const uint64_t theLength = r.U32();
            r.Need(theLength);
            const uint8_t* theData = mData + r.Tell();
            if (theId == 1005 && theLength >= 16) {
                Reader theRes(mData, r.Tell(), r.Tell() + theLength);
                // 16.16 fixed point: a stored 0x00480000 is 4718592, and divided by 65536 gives
                // 72.
                mResX = theRes.U32() / 65536.0;
                theRes.Skip(4);
                mResY = theRes.U32() / 65536.0;
            } else if (theId == 1028) {
                mIPTC = theData, mIPTCSize = uint32_t(theLength);
            } else if (theId == 1039) {
                mProfile = theData, mProfileSize = uint32_t(theLength);
            }
            r.Skip(theLength);
            // Odd data is followed by a pad byte that theLength does not count; the last block may
            // end the section without it.
            if (theLength & 1) r.Skip(std::min<uint64_t>(1, r.Left()));
        }
    } catch (int) {
        // A block cut short by the section's end ends the walk.
    }
}

bool PSDDocument::ReadLayers(uint64_t inStart, uint64_t inEnd) {
    try {
        Reader r(mData, inStart, inEnd);
        const uint64_t theInfoLength = r.U32();
        if (theInfoLength == 0) return true;
        r.Need(theInfoLength);
        const int32_t theStored = int16_t(r.U16());
        // Only the magnitude counts: a stored 0xFFFD reads as -3 and means 3 layers. The value is
        // widened before it is negated, so -32768 becomes 32768 without overflow.
        const int32_t theCount = theStored < 0 ? -theStored : theStored;
        // Each record takes at least 34 bytes: a count beyond what the section holds is refused early.
        if (uint64_t(theCount) * 34 > r.Left()) return false;
        mLayers.resize(size_t(theCount));
        uint64_t theData = 0;  // the channel data of all layers
        for (Layer& theLayer : mLayers) {
            theLayer.top = int32_t(r.U32()), theLayer.left = int32_t(r.U32());
            theLayer.bottom = int32_t(r.U32()), theLayer.right = int32_t(r.U32());
            // Subtracted in 64 bits, since corners at opposite ends of the int32_t range would
            // overflow. Empty layers, with a side of 0, are accepted.
            const int64_t theWidth = int64_t(theLayer.right) - theLayer.left;
            const int64_t theHeight = int64_t(theLayer.bottom) - theLayer.top;
            if (theWidth < 0 || theHeight < 0 || theWidth > kMaxSide || theHeight > kMaxSide) return false;
            const uint32_t theChannels = r.U16();
            if (theChannels > kMaxLayerChannels) return false;
            theLayer.channels.resize(theChannels);
            for (Channel& theChannel : theLayer.channels) {
                theChannel.id = int16_t(r.U16());
                theChannel.length = r.U32();
                theData += theChannel.length;
            }
            if (!r.Signature("8BIM")) return false;
            theLayer.blendMode = r.U32();
            theLayer.opacity = uint8_t(r.U8()), theLayer.clipping = uint8_t(r.U8()), theLayer.flags = uint8_t(r.U8());
            r.Skip(1);
            r.Skip(r.U32());
        }
        mLayerDataStart = r.Tell();
        // The sum cannot wrap: 32768 layers of 16 channels below 2^32 bytes stay under 2^51.
        return theData <= inEnd - mLayerDataStart;  // every layer's data lies in the section
    } catch (int) {
        return false;
    }
}
