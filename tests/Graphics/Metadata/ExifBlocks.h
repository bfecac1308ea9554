// Hand-made Exif blocks for the Exif tests: a TIFF header, the first image directory, optional Exif, GPS
// and next (thumbnail) directories, in either byte order, with links filled in.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace exiftest {

struct Field {
    uint16_t tag = 0;
    uint16_t format = 0;
    uint32_t count = 0;
    std::vector<uint32_t> numbers;  // one per 8/16/32-bit component, two per rational
    std::string bytes;              // the value of byte, ASCII and undefined fields
};

inline Field Short(uint16_t inTag, std::initializer_list<uint32_t> inValues) {
    return {inTag, 3, uint32_t(inValues.size()), inValues, {}};
}
inline Field Long(uint16_t inTag, std::initializer_list<uint32_t> inValues) {
    return {inTag, 4, uint32_t(inValues.size()), inValues, {}};
}
// Pairs of numerator and denominator; format 5, or 10 for signed ones.
inline Field Rational(uint16_t inTag, std::initializer_list<uint32_t> inPairs, uint16_t inFormat = 5) {
    return {inTag, inFormat, uint32_t(inPairs.size() / 2), inPairs, {}};
}
inline Field Bytes(uint16_t inTag, uint16_t inFormat, std::string inBytes) {
    const uint32_t theCount = uint32_t(inBytes.size());
    return {inTag, inFormat, theCount, {}, std::move(inBytes)};
}
inline Field Ascii(uint16_t inTag, const std::string& inText) { return Bytes(inTag, 2, inText + std::string(1, '\0')); }

struct Directories {
    std::vector<Field> image = {};  // the first image directory
    std::vector<Field> exif = {};  // linked by 0x8769 when not empty
    std::vector<Field> gps = {};  // linked by 0x8825 when not empty
    std::vector<Field> thumbnail = {};  // the next image directory when not empty
    std::string trailer = {};  // bytes after everything (a thumbnail's data)
};

class BlockWriter {
public:
    explicit BlockWriter(bool inMotorola) : mMotorola(inMotorola) {}

    void Put16(std::vector<uint8_t>& ioOut, uint32_t inValue) const {
        if (mMotorola) ioOut.insert(ioOut.end(), {uint8_t(inValue >> 8), uint8_t(inValue)});
        else ioOut.insert(ioOut.end(), {uint8_t(inValue), uint8_t(inValue >> 8)});
    }
    void Put32(std::vector<uint8_t>& ioOut, uint32_t inValue) const {
        if (mMotorola) {
            Put16(ioOut, inValue >> 16);
            Put16(ioOut, inValue & 0xFFFF);
        } else {
            Put16(ioOut, inValue & 0xFFFF);
            Put16(ioOut, inValue >> 16);
        }
    }

    std::vector<uint8_t> Value(const Field& inField) const {
        std::vector<uint8_t> theValue;
        if (!inField.bytes.empty()) return {inField.bytes.begin(), inField.bytes.end()};
        for (uint32_t theNumber : inField.numbers) {
            switch (inField.format) {
                case 1: case 6: theValue.push_back(uint8_t(theNumber)); break;
                case 3: case 8: Put16(theValue, theNumber); break;
                default: Put32(theValue, theNumber); break;
            }
        }
        return theValue;
    }

    static size_t Size(const std::vector<Field>& inFields, const BlockWriter& inWriter) {
        size_t theSize = 2 + 12 * inFields.size() + 4;
        for (const Field& theField : inFields) {
            const size_t theBytes = inWriter.Value(theField).size();
            if (theBytes > 4) theSize += theBytes + theBytes % 2;
        }
        return theSize;
    }

    // Writes a directory at the end of ioOut (which is where its offset says it is).
    void Directory(std::vector<uint8_t>& ioOut, const std::vector<Field>& inFields, uint32_t inNext) const {
        const size_t theStart = ioOut.size();
        size_t theData = theStart + 2 + 12 * inFields.size() + 4;
        std::vector<uint8_t> theValues;
        Put16(ioOut, uint32_t(inFields.size()));
        for (const Field& theField : inFields) {
            std::vector<uint8_t> theValue = Value(theField);
            Put16(ioOut, theField.tag);
            Put16(ioOut, theField.format);
            Put32(ioOut, theField.count);
            if (theValue.size() > 4) {
                Put32(ioOut, uint32_t(theData + theValues.size()));
                theValues.insert(theValues.end(), theValue.begin(), theValue.end());
                if (theValue.size() % 2) theValues.push_back(0);
            } else {
                theValue.resize(4, 0);
                ioOut.insert(ioOut.end(), theValue.begin(), theValue.end());
            }
        }
        Put32(ioOut, inNext);
        ioOut.insert(ioOut.end(), theValues.begin(), theValues.end());
    }

    std::vector<uint8_t> Build(Directories inDirectories) const {
        std::vector<uint8_t> theBlock(2, uint8_t(mMotorola ? 'M' : 'I'));
        Put16(theBlock, 42);
        Put32(theBlock, 8);
        const bool theExif = !inDirectories.exif.empty(), theGPS = !inDirectories.gps.empty();
        // Links get their final offsets below; reserve their rows first so the sizes are right.
        if (theExif) inDirectories.image.push_back(Long(0x8769, {0}));
        if (theGPS) inDirectories.image.push_back(Long(0x8825, {0}));
        const uint32_t theExifAt = uint32_t(8 + Size(inDirectories.image, *this));
        const uint32_t theGPSAt = uint32_t(theExifAt + (theExif ? Size(inDirectories.exif, *this) : 0));
        const uint32_t theThumbAt = uint32_t(theGPSAt + (theGPS ? Size(inDirectories.gps, *this) : 0));
        for (Field& theField : inDirectories.image) {
            if (theField.tag == 0x8769 && theExif) theField.numbers = {theExifAt};
            if (theField.tag == 0x8825 && theGPS) theField.numbers = {theGPSAt};
        }
        Directory(theBlock, inDirectories.image, inDirectories.thumbnail.empty() ? 0 : theThumbAt);
        if (theExif) Directory(theBlock, inDirectories.exif, 0);
        if (theGPS) Directory(theBlock, inDirectories.gps, 0);
        if (!inDirectories.thumbnail.empty()) Directory(theBlock, inDirectories.thumbnail, 0);
        theBlock.insert(theBlock.end(), inDirectories.trailer.begin(), inDirectories.trailer.end());
        return theBlock;
    }

private:
    bool mMotorola;
};

}  // namespace exiftest
