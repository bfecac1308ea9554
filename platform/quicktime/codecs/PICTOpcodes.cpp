#include "platform/quicktime/codecs/PICTOpcodes.h"

#include "platform/quicktime/QTErrors.h"
#include "platform/quicktime/PICTHeader.h"

#include <algorithm>

namespace qt::codecs {

namespace {

constexpr int64_t kLargestSide = INT16_MAX;

// The bytes read in order; reading past the end leaves the cursor ended.
class PICTCursor {
public:
    PICTCursor(std::span<const uint8_t> inBytes, size_t inAt) : mBytes(inBytes), mAt(inAt) {}

    bool Ended() const { return mAt > mBytes.size(); }
    size_t At() const { return mAt; }
    uint32_t Read(int inCount) {
        uint32_t theValue = 0;
        for (int i = 0; i < inCount; ++i) theValue = theValue << 8 | (mAt < mBytes.size() ? mBytes[mAt] : 0), ++mAt;
        if (mAt > mBytes.size()) mAt = mBytes.size() + 1;
        return theValue;
    }
    uint32_t Byte() { return Read(1); }
    uint32_t Word() { return Read(2); }
    uint32_t Long() { return Read(4); }
    void Skip(uint64_t inCount) { mAt = inCount > mBytes.size() - std::min(mAt, mBytes.size()) ? mBytes.size() + 1 : mAt + inCount; }
    // A rectangle's width and height (top, left, bottom, right as signed words).
    void Rect(int64_t& outWidth, int64_t& outHeight) {
        const int16_t theTop = int16_t(Word()), theLeft = int16_t(Word()), theBottom = int16_t(Word()), theRight = int16_t(Word());
        outWidth = int64_t(theRight) - theLeft;
        outHeight = int64_t(theBottom) - theTop;
    }
    // The next bytes, as many of them as the file holds.
    std::span<const uint8_t> Bytes(uint64_t inCount) const {
        return mAt < mBytes.size() ? mBytes.subspan(mAt, std::min<uint64_t>(inCount, mBytes.size() - mAt)) : std::span<const uint8_t>{};
    }

private:
    std::span<const uint8_t> mBytes;
    size_t mAt;
};

// The frame size of JPEG data, found as libjpeg finds it: the data starts with SOI; before each marker
// any bytes other than 0xFF are passed over (libjpeg warns of them and reads on), then any number of fill
// bytes; 0xFF 0x00 is no marker; restart markers and TEM have no length; the tables, application and
// comment segments are passed by their lengths; the first frame header (SOF0 to SOF15) gives the size.
// False where libjpeg would find no frame: the data ends first, or a second SOI, an EOI, a scan, a segment
// length below 2 or a marker libjpeg does not know comes before it.
bool JPEGFrameSize(std::span<const uint8_t> inJPEG, int64_t& outWidth, int64_t& outHeight) {
    if (inJPEG.size() < 2 || inJPEG[0] != 0xFF || inJPEG[1] != 0xD8) return false;
    const size_t theEnd = inJPEG.size();
    for (size_t at = 2;;) {
        while (at < theEnd && inJPEG[at] != 0xFF) ++at;
        while (at < theEnd && inJPEG[at] == 0xFF) ++at;
        if (at >= theEnd) return false;
        const uint8_t theMarker = inJPEG[at++];
        if (theMarker == 0x00 || theMarker == 0x01 || (theMarker >= 0xD0 && theMarker <= 0xD7)) continue;
        const bool theFrame = theMarker >= 0xC0 && theMarker <= 0xCF && theMarker != 0xC4 && theMarker != 0xCC;
        const bool theSegment = theMarker == 0xC4 || theMarker == 0xCC || (theMarker >= 0xDB && theMarker <= 0xDD) ||
                                (theMarker >= 0xE0 && theMarker <= 0xEF) || theMarker == 0xFE;
        if (!theFrame && !theSegment) return false;
        if (at + 2 > theEnd) return false;
        const size_t theLength = size_t(inJPEG[at]) << 8 | inJPEG[at + 1];
        if (theLength < 2) return false;
        if (theFrame) {
            if (at + 7 > theEnd) return false;
            outHeight = int64_t(inJPEG[at + 3]) << 8 | inJPEG[at + 4];
            outWidth = int64_t(inJPEG[at + 5]) << 8 | inJPEG[at + 6];
            return true;
        }
        at += theLength;
    }
}

struct PICTWalk {
    PICTCursor cursor;
    int64_t maxPixels;
    int64_t budget;
    PICTWork& work;

    OSErr CheckSize(int64_t inWidth, int64_t inHeight) {
        if (inWidth <= 0 || inHeight <= 0) return Refuse(kInvalidData, "A PICT picture's frame or pixel map is empty.");
        if (inWidth > kLargestSide || inHeight > kLargestSide || (maxPixels > 0 && inWidth * inHeight > maxPixels))
            return Refuse(kMemFull, "A PICT picture's frame, pixel map or embedded picture is larger than the maximum we allow (MaxSize).");
        return kNoErr;
    }

    OSErr Refuse(OSErr inError, const char* inWhy) {
        work.why = inWhy;
        return inError;
    }

    // One picture of the size decoded (a pixel map, a pattern, a compressed picture).
    OSErr Count(int64_t inWidth, int64_t inHeight) {
        if (const OSErr theError = CheckSize(inWidth, inHeight); theError != kNoErr) return theError;
        work.pixels += inWidth * inHeight;
        if (work.pixels <= budget) return kNoErr;
        return Refuse(kMemFull, "The pixel maps of a PICT picture together are larger than twice the maximum we allow (MaxSize).");
    }

    // A region or polygon: its size word counts itself.
    OSErr SkipSized() {
        const uint32_t theSize = cursor.Word();
        if (theSize < 2) return kInvalidData;
        cursor.Skip(theSize - 2);
        return kNoErr;
    }

    // The rows of a pixel or bit map as the decoder reads them: unpacked below 8 bytes a row, else each
    // row's packed bytes after their count, a word above 200 bytes a row. Direct pixels count 3 bytes a
    // pixel (4 with alpha) whatever the row bytes say.
    OSErr SkipRows(uint32_t inRowBytes, int inBitsPerPixel, int inComponents, int64_t inWidth, int64_t inHeight) {
        if (inBitsPerPixel <= 8) inRowBytes &= 0x7FFF;
        int64_t theRowBytes = inRowBytes;
        if (theRowBytes == 0)
            theRowBytes = inBitsPerPixel == 16 ? inWidth * 2 : inBitsPerPixel == 32 ? inWidth * (inComponents == 4 ? 4 : 3) : inWidth;
        if (theRowBytes < 8) {
            cursor.Skip(uint64_t(theRowBytes * inHeight));
            return kNoErr;
        }
        for (int64_t y = 0; y < inHeight && !cursor.Ended(); ++y) {
            const uint32_t theCount = theRowBytes > 200 ? cursor.Word() : cursor.Byte();
            if (theCount == 0) return kInvalidData;
            cursor.Skip(theCount);
        }
        return kNoErr;
    }

    // After a pixel map's bounds: its fields, of which the depth and components tell how rows are read.
    void PixMapFields(int& outBitsPerPixel, int& outComponents) {
        cursor.Skip(2 + 2 + 4 + 4 + 4 + 2);  // version, pack type, pack size, resolutions, pixel type
        outBitsPerPixel = int(cursor.Word());
        outComponents = int(cursor.Word());
        cursor.Skip(2 + 4 + 4 + 4);  // component size, plane bytes, colour table, reserved
    }

    void SkipColourTable() {
        cursor.Skip(4 + 2);  // seed, flags
        cursor.Skip((uint64_t(cursor.Word()) + 1) * 8);
    }

    // BitsRect, BitsRgn, PackBitsRect, PackBitsRgn (a bit map, or a pixel map with its colour table),
    // DirectBitsRect and DirectBitsRgn (a pixel map after a base address): then the source and destination
    // rectangles, the mode, the mask region of the Rgn forms and the rows.
    OSErr PixelOpcode(uint32_t inCode) {
        const bool theDirect = inCode == 0x9A || inCode == 0x9B;
        if (theDirect) cursor.Skip(4);
        const uint32_t theRowBytes = cursor.Word();
        int64_t theWidth = 0, theHeight = 0;
        cursor.Rect(theWidth, theHeight);
        int theBits = 1, theComponents = 1;
        if (theDirect || (theRowBytes & 0x8000) != 0) {
            PixMapFields(theBits, theComponents);
            if (!theDirect) SkipColourTable();
        }
        if (cursor.Ended()) return kNoErr;
        if (const OSErr theError = Count(theWidth, theHeight); theError != kNoErr) return theError;
        cursor.Skip(8 + 8 + 2);
        if ((inCode & 1) != 0)
            if (const OSErr theError = SkipSized(); theError != kNoErr) return theError;
        return SkipRows(theDirect ? 0 : theRowBytes, theBits, theComponents, theWidth, theHeight);
    }

    // BkPixPat, PnPixPat, FillPixPat: a pattern of one colour, or a pixel map pattern and its rows.
    OSErr PixelPattern() {
        const uint32_t theKind = cursor.Word();
        cursor.Skip(8);
        if (theKind == 2) cursor.Skip(6);
        if (theKind != 1) return kNoErr;
        const uint32_t theRowBytes = cursor.Word();
        int64_t theWidth = 0, theHeight = 0;
        cursor.Rect(theWidth, theHeight);
        int theBits = 1, theComponents = 1;
        PixMapFields(theBits, theComponents);
        SkipColourTable();
        if (cursor.Ended()) return kNoErr;
        if (const OSErr theError = Count(theWidth, theHeight); theError != kNoErr) return theError;
        return SkipRows(theRowBytes, theBits, theComponents, theWidth, theHeight);
    }

    // A compressed picture (opcode 0x8200): the image description's size, and the size of the JPEG data
    // after the 154 bytes of header and description, which the decoder draws over the frame (cut short,
    // what there is of it is decoded all the same). Data whose frame the walk cannot find is refused: the
    // decoder would read it all the same, at a size nobody measured.
    OSErr CompressedPicture(uint32_t inLength) {
        constexpr size_t kHeader = 68, kDescription = 86;
        const std::span<const uint8_t> thePayload = cursor.Bytes(inLength);
        cursor.Skip(inLength);
        if (inLength <= kHeader + kDescription) return kNoErr;  // no data: nothing is decoded
        if (thePayload.size() < kHeader + kDescription) return Refuse(kInvalidData, "A PICT picture's compressed picture is cut short.");
        const uint8_t* theSize = thePayload.data() + kHeader + 32;
        if (const OSErr theError = Count(PICTWord(theSize), PICTWord(theSize + 2)); theError != kNoErr)
            return theError;
        int64_t theWidth = 0, theHeight = 0;
        if (!JPEGFrameSize(thePayload.subspan(kHeader + kDescription), theWidth, theHeight))
            return Refuse(kInvalidData, "A PICT picture holds compressed data whose size cannot be found.");
        return Count(theWidth, theHeight);
    }

    // The data of any other opcode.
    void SkipData(uint32_t inCode) {
        if (inCode >= 0x8100) return cursor.Skip(cursor.Long());
        if (inCode >= 0x8000) return;
        if (inCode >= 0x100) return cursor.Skip((inCode >> 8) * 2);
        if (inCode >= 0xD0) return cursor.Skip(cursor.Long());
        if (inCode >= 0xB0) return;
        if ((inCode >= 0x24 && inCode <= 0x27) || (inCode >= 0x2C && inCode <= 0x2F) || (inCode >= 0x92 && inCode <= 0x97) ||
            (inCode >= 0x9C && inCode <= 0x9F) || inCode >= 0xA2)
            return cursor.Skip(cursor.Word());
        if (inCode == 0xA0) return cursor.Skip(2);  // ShortComment: its kind
        if (inCode == 0xA1) {
            // LongComment: its kind, then its data after their count. The decoder reads at least 4 bytes
            // of data that has any (a long it passes over, then the rest), so the walk does.
            cursor.Skip(2);
            const uint32_t theCount = cursor.Word();
            return cursor.Skip(theCount == 0 ? 0 : std::max<uint32_t>(theCount, 4));
        }
        if (inCode >= 0x28 && inCode <= 0x2B) {
            cursor.Skip(inCode == 0x28 ? 4 : inCode == 0x2B ? 2 : 1);
            return cursor.Skip(cursor.Byte());
        }
        // The fixed sizes of opcodes 0x00 to 0x6F; those from 0x78 to 0x7F and 0x88 to 0x8F have no data.
        static constexpr uint8_t kFixed[0x70] = {
            0, 0, 8, 2, 1, 2, 4, 4, 2, 8, 8, 4, 4, 2, 4, 4, 8, 2, 0, 0, 0, 2, 2, 0, 0, 0, 6, 6, 0, 6, 0, 6,
            8, 4, 6, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0,
            8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0,
            12, 12, 12, 12, 12, 12, 12, 12, 4, 4, 4, 4, 4, 4, 4, 4};
        if (inCode < 0x70) cursor.Skip(kFixed[inCode]);
    }

    OSErr Opcode(uint32_t inCode, bool inVersion2) {
        if (inCode == 0x11) cursor.Skip(inVersion2 ? 2 : 1);
        else if (inCode == 0x01 || (inCode >= 0x70 && inCode <= 0x77) || (inCode >= 0x80 && inCode <= 0x87))
            return SkipSized();  // the clip, polygons and regions
        else if (inCode >= 0x12 && inCode <= 0x14) return PixelPattern();
        else if (inCode == 0x90 || inCode == 0x91 || (inCode >= 0x98 && inCode <= 0x9B)) return PixelOpcode(inCode);
        else if (inCode == 0x8200) return CompressedPicture(cursor.Long());
        else SkipData(inCode);
        return kNoErr;
    }
};

}  // namespace

OSErr WalkPICT(std::span<const uint8_t> inBytes, int64_t inMaxPixels, PICTWork& outWork) {
    outWork = PICTWork{};
    if (inBytes.size() < kPICTVersionAt + 2) return kNotEnoughData;
    PICTCursor theCursor(inBytes, kPICTFrameAt);
    theCursor.Rect(outWork.frameWidth, outWork.frameHeight);
    const int64_t theBudget = kPICTWorkPictures * (inMaxPixels > 0 ? inMaxPixels : kLargestSide * kLargestSide);
    PICTWalk theWalk{theCursor, inMaxPixels, theBudget, outWork};
    if (const OSErr theError = theWalk.CheckSize(outWork.frameWidth, outWork.frameHeight); theError != kNoErr) return theError;
    const bool theVersion2 = inBytes[kPICTVersionAt] == 0x00;
    while (!theWalk.cursor.Ended()) {
        if (theVersion2 && theWalk.cursor.At() % 2 != 0) theWalk.cursor.Skip(1);
        const uint32_t theCode = theVersion2 ? theWalk.cursor.Word() : theWalk.cursor.Byte();
        if (theWalk.cursor.Ended() || theCode == 0xFF || theCode == 0xFFFF) break;
        if (const OSErr theError = theWalk.Opcode(theCode, theVersion2); theError != kNoErr) return theError;
    }
    return kNoErr;
}

}  // namespace qt::codecs
