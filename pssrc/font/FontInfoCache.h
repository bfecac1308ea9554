// What the font finder knows of each font face without opening it again: names, kind, face count,
// metrics and script coverage (FontInfoRecord), kept between runs in the font information cache file
// (FontInfoFile), keyed by the font file's path (or the embedded file's name) and checked against the
// file's modification time.
//
// The file: a string-keyed hash table (StrHashTable's file form) whose 244-byte values hold a
// 242-byte big-endian record and two zero bytes. It lives in a folder of the user's own (never one
// others may write), is read only when it is the user's and not writable by others, and is written
// whole to a new file that is renamed into place, so concurrent writers never mix their bytes.
//
// One thread at a time, as the context that uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class PSContext;
class StrHashTable;
struct EmbeddedFile;

// The description of a font used to request a substitute and to score each candidate.
struct FontNameInfo {
    // Font descriptor flags.
    enum Flag : int32_t { kFixedPitch = 1, kSerif = 2, kSymbolic = 4, kScript = 8, kItalic = 64 };
    // Coverage flags.
    enum Coverage : int32_t { kBasicLatin = 1, kNotText = 2 };

    std::string fontName;
    std::string familyName;
    int32_t firstWord = 4;
    int32_t weight = 0;  // a weight class (400, 700 ...), 0 when none is known
    int32_t reserved = 0;
    int32_t flags = 0;
    int32_t bbox[4] = {0, 0, 0, 0};
    int32_t italicAngle = 0;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t capHeight = 0;
    int32_t xHeight = 0;
    int32_t leading = 0;
    int32_t stemV = 0;
    int32_t stemH = 0;
    int32_t avgWidth = 0;
    int32_t maxWidth = 0;
    int32_t missingWidth = 0;
    int32_t glyphCount = 0;
    int32_t coverage = 0;
    uint32_t unicodeRanges[4] = {0, 0, 0, 0};
};

// The kinds of face the finder loads.
enum class FaceKind : int16_t { Unread = -1, Type1 = 1, FontSetMember = 2, Type3 = 3, Sfnt = 42 };

// One face of a font file. Lengths are in thousandths of the em.
class FontInfoRecord {
public:
    static constexpr size_t kNameArea = 120;
    static constexpr size_t kRecordSize = 242;
    static constexpr size_t kValueSize = 244;
    enum Slot { kPrimaryName = 0, kFamilyName = 1, kStyleName = 3 };
    enum Flag : uint16_t { kValid = 0x1, kPacked = 0x2 };

    FontInfoRecord() { clear(); }

    void clear();
    bool valid() const { return flags & kValid; }
    // The name of a slot (empty when none).
    const char* name(int inSlot) const { return mNames.data() + mOffsets[inSlot]; }
    // Appends the text to the name area and points the slot at it.
    void addString(std::string_view inText, int inSlot);
    // The primary name (slot 0 and the description's font name).
    void setName(std::string_view inText);
    // The names fit the file's 120-byte area (else the record serves this run only).
    bool namesFit() const { return mNames.size() <= kNameArea; }

    // The 242 bytes of the file's value.
    void serialize(uint8_t* outBytes) const;
    // Reads the 242 bytes; false (the record cleared) when the bytes are no sound record: a name offset
    // or used length outside the area, a name without its terminator. The face index and units per em
    // stay as they were.
    bool deserialize(const uint8_t* inBytes);

    std::string path;
    int32_t unitsPerEm = 1000;
    int32_t size = 0;
    int32_t uniqueID = 0;
    int32_t modified = 0;  // the file's modification time (seconds), 0 for embedded files
    uint16_t faceCount = 0;
    uint16_t faceIndex = 0;
    uint16_t flags = 0;
    FaceKind kind = FaceKind::Unread;
    FontNameInfo info;
    const uint8_t* data = nullptr;  // an embedded face's data (borrowed from the host's table)
    size_t dataSize = 0;

private:
    uint8_t mOffsets[4];
    std::string mNames;  // NUL-terminated names, the first one empty
};

// The cache file of a context's font finder. Opening loads the file; closing (the destructor) writes it
// back when it changed. FreeType is opened only for faces the file does not answer.
class FontInfoFile {
public:
    // Faces beyond this index are never looked for.
    static constexpr int kMaxFaces = 100;
    // A cache file larger than this is not read (and is replaced).
    static constexpr size_t kMaxFileSize = 32u << 20;

    // inPath empty: no file, everything is built afresh and nothing is written.
    FontInfoFile(PSContext& ioContext, std::string inPath);
    ~FontInfoFile();
    FontInfoFile(const FontInfoFile&) = delete;
    FontInfoFile& operator=(const FontInfoFile&) = delete;

    // Face n of a font file: true with its record when the face exists and is valid.
    bool fileFace(const std::string& inPath, int inFace, FontInfoRecord& outRecord);
    // Face n of a file the host embedded (keyed by its name).
    bool embeddedFace(const EmbeddedFile& inFile, int inFace, FontInfoRecord& outRecord);
    // Marks the entries of font files that no longer exist invalid (written back on close).
    void markDeletedFiles();
    // Writes the table now when it changed (also done on close); false when it could not be written.
    bool save();

    // How many faces FreeType opened through this file.
    int facesOpened() const { return mFacesOpened; }

private:
    struct FreeType;
    bool lookup(const std::string& inKey, FontInfoRecord& outRecord) const;
    void store(const std::string& inKey, const FontInfoRecord& inRecord);
    bool buildFromFile(const std::string& inPath, int inFace, FontInfoRecord& outRecord);
    bool buildFromMemory(const uint8_t* inData, size_t inSize, int inFace, FontInfoRecord& outRecord);

    PSContext& mContext;
    std::string mPath;
    std::unique_ptr<StrHashTable> mTable;
    std::unique_ptr<FreeType> mFreeType;
    bool mModified = false;
    int mFacesOpened = 0;
};

// The folder of the cache file: the host's folder when given, else $XDG_CACHE_HOME/morvellan (or
// ~/.cache/morvellan), else a folder of the user's own in the temporary folder. Folders this makes are
// 0700; a folder that is not the user's, or that others may write, is passed over. Empty when none
// will do.
std::string fontCacheFolder(const std::string& inHostFolder);

// The primary name of the first face of a font file (read afresh), empty when the file names no font.
std::string fontFileName(PSContext& ioContext, const std::string& inPath);

// The PostScript name (name id 6) of a TrueType file's name table, read straight from the file with
// every offset checked against its size; empty when it has none.
std::string readTrueTypeName(const std::string& inPath);
