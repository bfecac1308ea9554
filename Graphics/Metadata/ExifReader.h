// ExifReader: reads an Exif block (the TIFF-structured data after the "Exif" header of a JPEG APP1
// segment) and turns every directory entry into a named record with a value text.
//
// It walks the first image directory, the directories it links to (Exif, interoperability, GPS) and the
// chain of next image directories (the thumbnail's), and on request the Canon and Olympus maker notes.
// Every offset, count and length is checked against the block: nothing is read outside it, a chain that
// cycles ends at the nesting limit, and the work is bounded by the block's size. Problems are sentences
// appended to the caller's error text; reading goes on where it can.
//
// One reader serves one block: construct, Parse, CopyRecords, read the thumbnail and GPS positions,
// destroy. Entries and records point into the block, which the caller keeps alive. One thread.
#pragma once

#include "Graphics/Metadata/ExifRecord.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class ExifReader;

// Writes the value text of the entry under inKey into ioText; writes nothing when there is no entry.
// The answer is not used.
using ExifFormatter = int (*)(ExifReader& inReader, int32_t inKey, std::string& ioText);

struct ExifTagDescriptor {
    int32_t key;
    ExifFormatter format;
    const char* name;
};

// The TIFF field types, by number.
enum ExifFormat : uint16_t {
    kExifByte = 1, kExifAscii = 2, kExifShort = 3, kExifLong = 4, kExifRational = 5, kExifSByte = 6,
    kExifUndefined = 7, kExifSShort = 8, kExifSLong = 9, kExifSRational = 10, kExifFloat = 11,
    kExifDouble = 12,
};

// Key offsets of the directory kinds.
inline constexpr int32_t kExifDirectoryKey = 0x10000;
inline constexpr int32_t kGPSDirectoryKey = 0x20000;
inline constexpr int32_t kOlympusKey = 0x80000;
inline constexpr int32_t kCanonKey = 0x100000;

class ExifReader {
public:
    struct Entry {
        const ExifTagDescriptor* descriptor = nullptr;
        std::unique_ptr<ExifTagDescriptor> ownDescriptor;  // a made-up descriptor, with its name below
        std::string ownName;
        const uint8_t* value = nullptr;  // inside the block
        uint32_t byteCount = 0;          // components x format size; within the block
        uint16_t format = 0;
        uint16_t count = 0;              // the low half of the component count

        // Bytes that may be read at value: the value field holds 4 even when the value is shorter.
        uint32_t Readable() const { return byteCount > 4 ? byteCount : 4; }
    };

    explicit ExifReader(std::string& ioErrorText) : mErrorText(ioErrorText) {}
    ~ExifReader();
    ExifReader(const ExifReader&) = delete;
    ExifReader& operator=(const ExifReader&) = delete;

    void Parse(const uint8_t* inBlock, uint32_t inLength);
    // Stores one record per entry, by ascending key, replacing records already under the same keys.
    void CopyRecords(ExifRecordMap& ioRecords);

    // What Parse found: the GPS directory (null when none) and the sum of its entries' byte counts; the
    // thumbnail (null and 0 when none), lying wholly within the block.
    const uint8_t* GetGPSStart() const { return mGPSStart; }
    uint32_t GetGPSValueBytes() const { return mGPSValueBytes; }
    const uint8_t* GetThumbnail() const { return mThumbnail; }
    uint32_t GetThumbnailSize() const { return mThumbnailSize; }
    bool IsMotorola() const { return mMotorola; }

    // Values in the block's byte order; the caller makes sure the bytes lie within the block.
    uint32_t Get16(const uint8_t* inPointer) const;
    uint32_t Get32(const uint8_t* inPointer) const;
    float GetFloat(const uint8_t* inPointer) const;
    double GetDouble(const uint8_t* inPointer) const;
    // Formats 1, 3, 4, 6, 8, 9; any other gives 0 and false.
    bool GetInteger(const uint8_t* inPointer, int32_t inFormat, int32_t& outValue) const;
    // The integer formats and the rationals (0 for a zero denominator); any other gives 0 and false.
    bool GetValue(const uint8_t* inPointer, int32_t inFormat, double& outValue) const;
    // Format 10 signed, any other unsigned; no zero test (a zero denominator gives inf or nan).
    double RationalToDouble(int32_t inFormat, const uint8_t* inPointer) const;

    // Appends the formatted sentence (at most 499 characters) to the error text.
    void Error(const char* inFormat, ...) __attribute__((format(printf, 2, 3)));

    // Services of the formatters.
    const Entry* FindEntry(int32_t inKey) const;
    // Formats into at most 999 characters, drops the leading white space and replaces ioText with it.
    static void Print(std::string& ioText, const char* inFormat, ...) __attribute__((format(printf, 2, 3)));
    // The same, appended to ioText.
    static void PrintMore(std::string& ioText, const char* inFormat, ...) __attribute__((format(printf, 2, 3)));
    // The value text of inKey written by its own descriptor; empty when there is no entry.
    std::string FormatKey(int32_t inKey);
    // Reads the maker note as a Canon directory or an Olympus note; false when it cannot.
    bool ReadCanonMakerNote(const Entry& inNote);
    bool ReadOlympusMakerNote(const Entry& inNote);

    // The generic formatter: every component by its format, separated by ",".
    static int FormatValue(ExifReader& inReader, int32_t inKey, std::string& ioText);
    // The bytes as text: bytes below 32 dropped, "?" before a byte that follows dropped zeros.
    static std::string BytesAsText(const uint8_t* inBytes, uint32_t inLength);
    // An entry's bytes as text as above; an ASCII value ends at its first zero byte (what follows it is
    // not part of the string).
    static std::string EntryText(const Entry& inEntry);

private:
    enum class Kind { Image, Exif, GPS };

    void ReadDirectory(const uint8_t* inStart, int32_t inLevel);
    void ReadSubDirectory(const uint8_t* inStart, Kind inKind);
    // Reads a maker-note directory of inCount entries at inEntries; false when it runs past the block.
    bool ReadMakerDirectory(const uint8_t* inEntries, uint32_t inCount, int32_t inKeyOffset);
    // Checks one 12-byte entry and gives its value pointer and byte count; false after reporting.
    bool ReadEntryHeader(const uint8_t* inEntry, uint16_t& outTag, uint16_t& outFormat, uint32_t& outCount,
                         const uint8_t*& outValue, uint32_t& outBytes);
    // Whether a tag missing from its table gets a made-up descriptor: only under the setting ExifAllTags
    // (read at each such tag), or always (maker notes).
    enum class MadeUp { IfAllTags, Always };
    // Replaces the entry under inKey; without a descriptor, makes one named by inMadeUpName (a format of
    // the tag) when inMadeUp allows, else stores nothing.
    void Store(int32_t inKey, const ExifTagDescriptor* inDescriptor, const char* inMadeUpName, MadeUp inMadeUp,
               const uint8_t* inValue, uint32_t inBytes, uint16_t inFormat, uint32_t inCount);
    // The pointer inOffset bytes into the block, or null when that lies outside it.
    const uint8_t* At(uint64_t inOffset) const;
    bool TakeBudget(uint32_t inEntries);

    const uint8_t* mGPSStart = nullptr;
    uint32_t mGPSValueBytes = 0;
    const uint8_t* mThumbnail = nullptr;
    uint32_t mThumbnailSize = 0;
    std::map<int32_t, std::unique_ptr<Entry>> mEntries;
    bool mMotorola = false;
    uint32_t mLength = 0;
    const uint8_t* mBlock = nullptr;
    std::string& mErrorText;
    uint64_t mBudget = 0;  // entries that may still be read
};
