/*
 * Describes font faces as fixed-size records and keeps them in a hash table that is loaded from
 * one file and written back to it. A request for a face asks the table first; on a miss, or when
 * the font's modification time differs, FreeType opens the face, its names and metrics fill a
 * record, and the record is stored for later runs. Face 0 of a file has to be asked for before its
 * other faces, since its record holds the face count they are checked against. Changes stay in
 * memory until the table is saved, at the latest when its owner is destroyed.
 */
#include "pssrc/font/FontInfoCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_MODULE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TYPE1_TABLES_H

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pssrc/core/EmbeddedFiles.h"
#include "pssrc/core/MemoryAccount.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/PlatformServices.h"
#include "pssrc/core/StrHashTable.h"

// --- the record ------------------------------------------------------------------------------------

namespace {

// Most significant byte first: 0x0102 in two bytes gives 01 02. The fixed byte order keeps the
// stored record independent of the machine's own.
void putBE(uint8_t* outBytes, uint32_t inValue, int inSize) {
    for (int i = 0; i < inSize; ++i) outBytes[i] = static_cast<uint8_t>(inValue >> (8 * (inSize - 1 - i)));
}

// Undoes putBE for up to four bytes; the value is unsigned, so a signed field has to go through
// getBE32.
uint32_t getBE(const uint8_t* inBytes, int inSize) {
    uint32_t theValue = 0;
    for (int i = 0; i < inSize; ++i) theValue = (theValue << 8) | inBytes[i];
    return theValue;
}

// The cast brings back the sign: FF FF FF FF reads as -1, which negative descents and italic
// angles need.
int32_t getBE32(const uint8_t* inBytes) { return static_cast<int32_t>(getBE(inBytes, 4)); }

}  // namespace

// The name area restarts as a single NUL and the slots as 0, so a slot that is never filled reads
// as the empty name instead of pointing nowhere.
void FontInfoRecord::clear() {
    std::memset(mOffsets, 0, sizeof mOffsets);
    mNames.assign(1, '\0');
    path.clear();
    unitsPerEm = 1000;
    size = uniqueID = modified = 0;
    faceCount = faceIndex = flags = 0;
    kind = FaceKind::Unread;
    info = FontNameInfo();
    data = nullptr;
    dataSize = 0;
}

// Appends the text and a NUL to the shared name area and notes where it starts. After clear(),
// "Foo" goes to offset 1 and the next name to offset 5. Text is cut at its first NUL, because the
// terminator is what ends a name when it is read back.
void FontInfoRecord::addString(std::string_view inText, int inSlot) {
    // Offsets are one byte: a name that would start past 255 is left out (the record no longer fits
    // the file's area then anyway).
    if (mNames.size() > 255) return;
    mOffsets[inSlot] = static_cast<uint8_t>(mNames.size());
    mNames.append(inText.substr(0, inText.find('\0')));
    mNames.push_back('\0');
}

// May be called again on a filled record: the new name is appended and the slot moves to it, while
// the earlier bytes stay in the area and still take up room.
void FontInfoRecord::setName(std::string_view inText) {
    addString(inText, kPrimaryName);
    info.fontName = name(kPrimaryName);
}

// Fixed layout: name offsets at 0, the name area from 4, flags at 124, kind at 125, then the
// numbers from 126 on. deserialize() reads the same positions and markDeletedFiles() changes byte
// 124 directly, so a layout change has to be made in all three.
void FontInfoRecord::serialize(uint8_t* outBytes) const {
    std::memset(outBytes, 0, kRecordSize);
    std::copy(mOffsets, mOffsets + 4, outBytes);
    // The cut keeps the copy inside the area; store() turns away records whose names do not fit
    // before they get here.
    const size_t theUsed = std::min(mNames.size(), kNameArea);
    std::memcpy(outBytes + 4, mNames.data(), theUsed);
    outBytes[124] = static_cast<uint8_t>(flags & kValid);
    outBytes[125] = static_cast<uint8_t>(static_cast<int16_t>(kind));
    putBE(outBytes + 126, static_cast<uint32_t>(theUsed), 2);
    putBE(outBytes + 128, static_cast<uint32_t>(size), 4);
    putBE(outBytes + 132, static_cast<uint32_t>(uniqueID), 4);
    putBE(outBytes + 136, static_cast<uint32_t>(modified), 4);
    putBE(outBytes + 140, faceCount, 2);
    // The order is part of the file format and must match theFields in deserialize(), including
    // the box, which goes out as 0, 2, 1, 3. The 25 words take bytes 142 to 241.
    const int32_t theWords[] = {info.firstWord, info.weight, info.reserved, info.flags, info.bbox[0], info.bbox[2],
                                info.bbox[1], info.bbox[3], info.italicAngle, info.ascent, info.descent,
                                info.capHeight, info.xHeight, info.leading, info.stemV, info.stemH, info.avgWidth,
                                info.maxWidth, info.missingWidth, info.glyphCount, info.coverage,
                                static_cast<int32_t>(info.unicodeRanges[0]), static_cast<int32_t>(info.unicodeRanges[1]),
                                static_cast<int32_t>(info.unicodeRanges[2]), static_cast<int32_t>(info.unicodeRanges[3])};
    uint8_t* theOut = outBytes + 142;
    for (const int32_t theWord : theWords) {
        putBE(theOut, static_cast<uint32_t>(theWord), 4);
        theOut += 4;
    }
}

// Returns false for bytes that cannot be a record, which lookup() then treats as a missing entry.
// The record is cleared either way, so the path, which is not stored, has to be set again by the
// caller.
bool FontInfoRecord::deserialize(const uint8_t* inBytes) {
    // The face index and the units per em are not in the stored bytes, so the caller's values are
    // carried over the clear.
    const uint16_t theIndex = faceIndex;
    const int32_t theUnits = unitsPerEm;
    clear();
    faceIndex = theIndex;
    unitsPerEm = theUnits;
    // The length is checked before it is used as an index in the same condition; a length of 0
    // would otherwise look at the byte before the area.
    const size_t theUsed = getBE(inBytes + 126, 2);
    // The area must start with the empty name and every slot must point at a terminated name in it.
    if (theUsed < 1 || theUsed > kNameArea || inBytes[4] != 0 || inBytes[4 + theUsed - 1] != 0) return false;
    for (int i = 0; i < 4; ++i) {
        if (inBytes[i] >= theUsed) return false;
    }
    // 255 is how Unread was written as one byte. An unknown number is refused here, before it
    // could become a FaceKind that no code handles.
    const uint8_t theKind = inBytes[125];
    if (theKind != 1 && theKind != 2 && theKind != 3 && theKind != 42 && theKind != 255) return false;
    std::copy(inBytes, inBytes + 4, mOffsets);
    mNames.assign(reinterpret_cast<const char*>(inBytes + 4), theUsed);
    kind = theKind == 255 ? FaceKind::Unread : static_cast<FaceKind>(theKind);
    size = getBE32(inBytes + 128);
    uniqueID = getBE32(inBytes + 132);
    modified = getBE32(inBytes + 136);
    faceCount = static_cast<uint16_t>(getBE(inBytes + 140, 2));
    int32_t* const theFields[] = {&info.firstWord, &info.weight, &info.reserved, &info.flags, &info.bbox[0],
                                  &info.bbox[2], &info.bbox[1], &info.bbox[3], &info.italicAngle, &info.ascent,
                                  &info.descent, &info.capHeight, &info.xHeight, &info.leading, &info.stemV,
                                  &info.stemH, &info.avgWidth, &info.maxWidth, &info.missingWidth, &info.glyphCount,
                                  &info.coverage};
    const uint8_t* theIn = inBytes + 142;
    for (int32_t* theField : theFields) {
        *theField = getBE32(theIn);
        theIn += 4;
    }
    for (uint32_t& theRange : info.unicodeRanges) {
        theRange = getBE(theIn, 4);
        theIn += 4;
    }
    // The two names in info are not stored by themselves; they are rebuilt from the name area, so
    // they agree with the slots.
    info.fontName = name(kPrimaryName);
    info.familyName = name(kFamilyName);
    if (inBytes[124] & kValid) flags |= kValid;
    return true;
}

// --- FreeType ---------------------------------------------------------------------------------------

// A FreeType library whose memory is charged to the context's account (within the job's cap): an
// allocation over the cap fails inside FreeType, which then fails the face.
struct FontInfoFile::FreeType {
    // FreeType's free callback passes no size, so each block carries its own in front of the data.
    // The alignment of data makes the pointer handed out fit for every ordinary type, as malloc's
    // would be.
    struct Block {
        size_t size;
        alignas(std::max_align_t) unsigned char data[1];
    };
    // Valid for pointers that allocate() returned; it steps back from the data to the block's
    // header.
    static Block* blockOf(void* inData) {
        return reinterpret_cast<Block*>(static_cast<unsigned char*>(inData) - offsetof(Block, data));
    }

    // Charges the account first and allocates second, and gives the charge back when malloc fails.
    // Only the requested bytes are charged: with data at offset 16, a request for 100 allocates
    // 116 and charges 100.
    static void* allocate(FT_Memory inMemory, long inSize) {
        if (inSize <= 0) return nullptr;
        auto* theAccount = static_cast<MemoryAccount*>(inMemory->user);
        const size_t theSize = static_cast<size_t>(inSize);
        // charge() reports the cap by throwing, and an exception must not pass through FreeType's
        // C code, so it becomes the null that FreeType takes as out of memory.
        try {
            theAccount->charge(theSize);
        } catch (...) {
            return nullptr;
        }
        auto* theBlock = static_cast<Block*>(std::malloc(offsetof(Block, data) + theSize));
        if (!theBlock) {
            theAccount->release(theSize);
            return nullptr;
        }
        theBlock->size = theSize;
        return theBlock->data;
    }
    static void release(FT_Memory inMemory, void* inData) {
        if (!inData) return;
        Block* theBlock = blockOf(inData);
        static_cast<MemoryAccount*>(inMemory->user)->release(theBlock->size);
        std::free(theBlock);
    }
    // Moves to a new block every time, so old and new are both charged for a moment and growing
    // near the cap can fail. On failure the old block is left untouched and still belongs to
    // FreeType. The old size comes from the block's header, not from the argument.
    static void* reallocate(FT_Memory inMemory, long, long inNewSize, void* inData) {
        void* theNew = allocate(inMemory, inNewSize);
        if (!theNew || !inData) return theNew;
        std::memcpy(theNew, inData, std::min(blockOf(inData)->size, static_cast<size_t>(inNewSize)));
        release(inMemory, inData);
        return theNew;
    }

    explicit FreeType(MemoryAccount& ioAccount) {
        memory.user = &ioAccount;
        memory.alloc = allocate;
        memory.free = release;
        memory.realloc = reallocate;
        // FT_New_Library takes the custom memory functions but registers no font drivers, hence
        // the separate call for the default modules. A null library afterwards tells the build
        // methods to give up.
        if (FT_New_Library(&memory, &library) != 0) {
            library = nullptr;
            return;
        }
        FT_Add_Default_Modules(library);
    }
    ~FreeType() {
        // Frees through the callbacks above, so the account must still exist at this point.
        if (library) FT_Done_Library(library);
    }

    // The library keeps a pointer to this member, so the object must stay at one address while the
    // library lives.
    FT_MemoryRec_ memory{};
    FT_Library library = nullptr;
};

namespace {

// Scales font units to a 1000-unit em, dropping the fraction towards zero: with 2048 units per em,
// 1024 gives 500 and -434 gives -211. The units must not be 0; the 64-bit product cannot overflow
// for font metrics.
int32_t perMille(long inValue, int32_t inUnitsPerEm) {
    return static_cast<int32_t>(static_cast<int64_t>(inValue) * 1000 / inUnitsPerEm);
}

// Fills the record from an open face; the record stays invalid for a face no loader takes (bitmap
// fonts, bare CFF, CID-keyed Type 1) and for one without a PostScript name.
void fillFromFace(FontInfoRecord& ioRecord, FT_Face inFace, int inIndex) {
    // Both strings belong to FreeType and last no longer than the face, so what is kept of them is
    // copied into the record.
    const char* theFormat = FT_Get_Font_Format(inFace);
    const char* theName = FT_Get_Postscript_Name(inFace);
    if (!theFormat || !theName) return;
    const std::string_view theKind(theFormat);
    if (theKind == "Type 1") {
        ioRecord.kind = FaceKind::Type1;
        ioRecord.setName(theName);
        PS_FontInfoRec theInfo{};
        if (FT_Get_PS_Font_Info(inFace, &theInfo) == 0) {
            if (theInfo.family_name) ioRecord.addString(theInfo.family_name, FontInfoRecord::kFamilyName);
            if (theInfo.weight) ioRecord.addString(theInfo.weight, FontInfoRecord::kStyleName);
        }
        FT_Long theUniqueID = 0;
        if (FT_Get_PS_Font_Value(inFace, PS_DICT_UNIQUE_ID, 0, &theUniqueID, sizeof theUniqueID) > 0)
            ioRecord.uniqueID = static_cast<int32_t>(theUniqueID);
    } else if ((theKind == "TrueType" || theKind == "CFF") && FT_IS_SFNT(inFace)) {
        ioRecord.kind = FaceKind::Sfnt;
        ioRecord.setName(theName);
        if (inFace->family_name) ioRecord.addString(inFace->family_name, FontInfoRecord::kFamilyName);
        if (inFace->style_name) ioRecord.addString(inFace->style_name, FontInfoRecord::kStyleName);
    } else {
        return;
    }
    // Reached only for a face that was accepted above; the early returns leave the valid flag off
    // and the kind Unread.
    FontNameInfo& theInfo = ioRecord.info;
    theInfo.familyName = ioRecord.name(FontInfoRecord::kFamilyName);
    ioRecord.flags |= FontInfoRecord::kValid;
    // A face that reports no units per em is taken as 1000, which also keeps perMille from
    // dividing by zero.
    const int32_t theUnits = inFace->units_per_EM > 0 ? inFace->units_per_EM : 1000;
    ioRecord.unitsPerEm = theUnits;
    // The stored count has two bytes, so it is held to 65535 rather than allowed to wrap.
    ioRecord.faceCount = static_cast<uint16_t>(std::clamp<FT_Long>(inFace->num_faces, 0, 0xFFFF));
    ioRecord.faceIndex = static_cast<uint16_t>(inIndex);
    theInfo.bbox[0] = perMille(inFace->bbox.xMin, theUnits);
    theInfo.bbox[1] = perMille(inFace->bbox.yMin, theUnits);
    theInfo.bbox[2] = perMille(inFace->bbox.xMax, theUnits);
    theInfo.bbox[3] = perMille(inFace->bbox.yMax, theUnits);
    theInfo.ascent = perMille(inFace->ascender, theUnits);
    theInfo.descent = perMille(inFace->descender, theUnits);
    if (inFace->style_flags & FT_STYLE_FLAG_ITALIC) theInfo.flags |= FontNameInfo::kItalic;
    if (FT_IS_FIXED_WIDTH(inFace)) theInfo.flags |= FontNameInfo::kFixedPitch;
    // The table belongs to the face and must not be used after FT_Done_Face. FreeType marks a
    // missing OS/2 table with version 0xFFFF, which is why a non-null pointer is not enough.
    const auto* theOS2 = FT_IS_SFNT(inFace) ? static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(inFace, FT_SFNT_OS2)) : nullptr;
    if (theOS2 && theOS2->version != 0xFFFF) {
        // Every sfnt face (TrueType or CFF outlines) carries these, so both are scored alike.
        theInfo.avgWidth = perMille(theOS2->xAvgCharWidth, theUnits);
        theInfo.weight = theOS2->usWeightClass;
        if (theOS2->ulUnicodeRange1 & 1) theInfo.coverage |= FontNameInfo::kBasicLatin;
        if (static_cast<uint16_t>(theOS2->sFamilyClass) != 3 && theOS2->panose[0] != 2)
            theInfo.coverage |= FontNameInfo::kNotText;
        theInfo.unicodeRanges[0] = static_cast<uint32_t>(theOS2->ulUnicodeRange1);
        theInfo.unicodeRanges[1] = static_cast<uint32_t>(theOS2->ulUnicodeRange2);
        theInfo.unicodeRanges[2] = static_cast<uint32_t>(theOS2->ulUnicodeRange3);
        theInfo.unicodeRanges[3] = static_cast<uint32_t>(theOS2->ulUnicodeRange4);
    } else if (FT_Get_Char_Index(inFace, 'A') != 0 && FT_Get_Char_Index(inFace, 'z') != 0) {
        // A face without OS/2 ranges covers Basic Latin when its Unicode map has the letters.
        theInfo.coverage |= FontNameInfo::kBasicLatin;
    }
    // The angle is 16.16 fixed point, and the division keeps whole degrees: -819200, or -12.5
    // degrees, becomes -12.
    if (const auto* thePost = FT_IS_SFNT(inFace) ? static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(inFace, FT_SFNT_POST)) : nullptr)
        theInfo.italicAngle = static_cast<int32_t>(thePost->italicAngle / 65536);
    // One symbol or Adobe custom map is enough to mark the font symbolic, even when it also has a
    // Unicode map.
    for (FT_Int i = 0; i < inFace->num_charmaps; ++i) {
        const FT_Encoding theEncoding = inFace->charmaps[i]->encoding;
        if (theEncoding == FT_ENCODING_MS_SYMBOL || theEncoding == FT_ENCODING_ADOBE_CUSTOM) theInfo.flags |= FontNameInfo::kSymbolic;
    }
    theInfo.glyphCount = static_cast<int32_t>(inFace->num_glyphs);
}

// The face's key in the table: the path for face 0, the path, a NUL and the index for the others (no
// path holds a NUL, so no key of one face is another's).
std::string faceKey(const std::string& inName, int inFace) {
    // The plain path as the key of face 0 lets the code for later faces find the first record
    // without building a key. Face 2 of "/f/a.ttc" gets that path, a NUL and "2"; cutting at the
    // NUL gives the path back.
    if (inFace == 0) return inName;
    std::string theKey = inName;
    theKey.push_back('\0');
    theKey += std::to_string(inFace);
    return theKey;
}

// Every read of the cache file goes through here: a regular file of the user's own that others may not
// write, not reached through a link, and not too large.
bool readPrivateFile(const std::string& inPath, size_t inLimit, std::vector<uint8_t>& outBytes) {
    // O_NONBLOCK keeps the open from hanging when the path is a named pipe; the regular-file check
    // below then refuses it.
    const int theFd = ::open(inPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (theFd < 0) return false;
    struct stat theInfo {};
    bool theRead = false;
    // The checks are made on the open descriptor, so they hold for the very file that is read even
    // if the path is replaced meanwhile. The size limit is tested before the buffer is made.
    if (::fstat(theFd, &theInfo) == 0 && S_ISREG(theInfo.st_mode) && theInfo.st_uid == ::geteuid() &&
        !(theInfo.st_mode & (S_IWGRP | S_IWOTH)) && static_cast<uint64_t>(theInfo.st_size) <= inLimit) {
        outBytes.resize(static_cast<size_t>(theInfo.st_size));
        size_t theDone = 0;
        // read() may deliver less than asked or be interrupted by a signal, so it is repeated. A
        // file that shrank in between ends the loop early and counts as unread.
        while (theDone < outBytes.size()) {
            const ssize_t theCount = ::read(theFd, outBytes.data() + theDone, outBytes.size() - theDone);
            if (theCount < 0 && errno == EINTR) continue;
            if (theCount <= 0) break;
            theDone += static_cast<size_t>(theCount);
        }
        theRead = theDone == outBytes.size();
    }
    ::close(theFd);
    return theRead;
}

// Writes the bytes to a new file in the same folder and renames it over the path.
bool replaceFile(const std::string& inPath, const std::string& inBytes) {
    // The temporary file lies beside the target because rename() replaces a file in one step only
    // within one file system; a reader sees the old file or the complete new one.
    std::string theTemp = inPath + ".XXXXXX";
    const int theFd = ::mkstemp(theTemp.data());
    if (theFd < 0) return false;
    size_t theDone = 0;
    while (theDone < inBytes.size()) {
        const ssize_t theCount = ::write(theFd, inBytes.data() + theDone, inBytes.size() - theDone);
        if (theCount < 0 && errno == EINTR) continue;
        if (theCount <= 0) break;
        theDone += static_cast<size_t>(theCount);
    }
    const bool theWritten = theDone == inBytes.size() && ::fchmod(theFd, 0600) == 0;
    // close() stands first so that the descriptor is closed even after a failed write, and because
    // a late write error can show up there. The rename happens only when all before it succeeded;
    // otherwise the temporary file is removed.
    if (::close(theFd) != 0 || !theWritten || ::rename(theTemp.c_str(), inPath.c_str()) != 0) {
        ::unlink(theTemp.c_str());
        return false;
    }
    return true;
}

// A folder of the user's own that others cannot write: made (0700) when missing.
bool privateFolder(const std::string& inFolder) {
    // A relative path is refused, as its meaning would change with the working folder.
    if (inFolder.empty() || inFolder[0] != '/') return false;
    if (::mkdir(inFolder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat theInfo {};
    // lstat() does not follow a link, so a link standing in the folder's place is refused.
    return ::lstat(inFolder.c_str(), &theInfo) == 0 && S_ISDIR(theInfo.st_mode) && theInfo.st_uid == ::geteuid() &&
           !(theInfo.st_mode & (S_IWGRP | S_IWOTH));
}

// Makes the folders of an absolute path that are missing, each 0700 (as a user's cache folder is made).
void makeFolders(const std::string& inPath) {
    // Starts past the leading slash: "/home/u/.cache" makes "/home", "/home/u" and then the whole
    // path. Failures are ignored, since existing folders fail too; privateFolder() afterwards
    // decides whether the result can be used.
    for (size_t theEnd = inPath.find('/', 1);; theEnd = inPath.find('/', theEnd + 1)) {
        ::mkdir(inPath.substr(0, theEnd).c_str(), 0700);
        if (theEnd == std::string::npos) return;
    }
}

}  // namespace

// A folder set by the host is used or nothing is; there is no falling back from it. Without one,
// the user's cache folder is tried first and a folder below the temporary one last. Empty means no
// folder passed, and a FontInfoFile with an empty path then works in memory alone.
std::string fontCacheFolder(const std::string& inHostFolder) {
    if (!inHostFolder.empty()) return privateFolder(inHostFolder) ? inHostFolder : std::string();
    const char* theCache = std::getenv("XDG_CACHE_HOME");
    std::string theBase;
    if (theCache && theCache[0] == '/') theBase = theCache;
    else if (const char* theHome = std::getenv("HOME"); theHome && theHome[0] == '/') theBase = std::string(theHome) + "/.cache";
    if (!theBase.empty()) makeFolders(theBase);
    if (!theBase.empty() && privateFolder(theBase + "/morvellan")) return theBase + "/morvellan";
    // The shared temporary folder (1777, as for every temporary file), then one of the user's own.
    const std::string theShared = tempFolder() + "/Morvellan";
    // The umask takes bits away from mkdir's mode, so chmod sets them again, but only when this
    // call made the folder. The user number in the next folder's name keeps users apart.
    if (::mkdir(theShared.c_str(), 01777) == 0) ::chmod(theShared.c_str(), 01777);
    const std::string theOwn = theShared + "/fontcache-" + std::to_string(::geteuid());
    return privateFolder(theOwn) ? theOwn : std::string();
}

// Finds the PostScript name (name ID 6) straight in an sfnt file's name table, without FreeType.
// Empty when the file is a collection, is damaged, or has no such name.
std::string readTrueTypeName(const std::string& inPath) {
    std::vector<uint8_t> theFile;
    {
        const int theFd = ::open(inPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (theFd < 0) return {};
        struct stat theInfo {};
        if (::fstat(theFd, &theInfo) != 0 || !S_ISREG(theInfo.st_mode)) {
            ::close(theFd);
            return {};
        }
        // Only the table directory and the name table are read: at most 12 + 499 records first.
        uint8_t theHead[12 + 16 * 499];
        // The read may come back short for a small file; the check below needs just the records
        // the header announces, so 20 tables ask for 12 + 320 = 332 bytes.
        const ssize_t theCount = ::pread(theFd, theHead, sizeof theHead, 0);
        if (theCount < 12) {
            ::close(theFd);
            return {};
        }
        const uint32_t theVersion = getBE(theHead, 4);
        const uint32_t theTables = getBE(theHead + 4, 2);
        // A collection's header is no table directory.
        const bool theSfnt = theVersion == 0x00010000 || theVersion == 0x74727565 || theVersion == 0x4F54544F;
        if (!theSfnt || theTables < 1 || theTables > 499 || static_cast<size_t>(theCount) < 12 + 16 * theTables) {
            ::close(theFd);
            return {};
        }
        uint32_t theOffset = 0, theLength = 0;
        for (uint32_t i = 0; i < theTables; ++i) {
            const uint8_t* theRecord = theHead + 12 + 16 * i;
            if (std::memcmp(theRecord, "name", 4) == 0) {
                theOffset = getBE(theRecord + 8, 4);
                theLength = getBE(theRecord + 12, 4);
                break;
            }
        }
        // The sum is made in 64 bits: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and pass. It
        // also bounds the buffer below by the file's size.
        const bool theFits = theOffset >= 1 && theLength >= 1 &&
                             uint64_t{theOffset} + theLength <= static_cast<uint64_t>(theInfo.st_size);
        if (theFits) {
            theFile.resize(theLength);
            // A short read empties the buffer, which the size check after the close turns into an
            // empty name.
            if (::pread(theFd, theFile.data(), theLength, theOffset) != static_cast<ssize_t>(theLength)) theFile.clear();
        }
        ::close(theFd);
    }
    // The name table: count at 2, string storage at 4, 12-byte records from 6.
    if (theFile.size() < 6) return {};
    const uint32_t theRecords = getBE(theFile.data() + 2, 2);
    const uint32_t theStorage = getBE(theFile.data() + 4, 2);
    for (uint32_t i = 0; i < theRecords; ++i) {
        const size_t theAt = 6 + size_t{12} * i;
        if (theAt + 12 > theFile.size()) return {};
        const uint8_t* theRecord = theFile.data() + theAt;
        // The first record with ID 6 decides, whatever its language; if its text lies outside the
        // table the search ends without trying later ones.
        if (getBE(theRecord + 6, 2) != 6) continue;
        const uint32_t thePlatform = getBE(theRecord, 2);
        const size_t theLength = getBE(theRecord + 8, 2);
        const size_t theStart = size_t{theStorage} + getBE(theRecord + 10, 2);
        if (theStart + theLength > theFile.size()) return {};
        std::string theName;
        const uint8_t* theText = theFile.data() + theStart;
        if (thePlatform == 1) {
            theName.assign(reinterpret_cast<const char*>(theText), theLength);
        } else if (thePlatform == 0 || thePlatform == 3) {
            // These platforms store UTF-16 with the high byte first, so the odd bytes are the low
            // halves: 00 41 gives "A". PostScript names are ASCII, so the high halves carry
            // nothing.
            for (size_t j = 1; j < theLength; j += 2) theName.push_back(static_cast<char>(theText[j]));
        }
        theName = theName.substr(0, std::min(theName.find('\0'), size_t{99}));
        return theName;
    }
    return {};
}

// The empty path gives the reader an empty table and no file to save, so the face is read from the
// font itself on every call.
std::string fontFileName(PSContext& ioContext, const std::string& inPath) {
    FontInfoFile theReader(ioContext, std::string());
    FontInfoRecord theRecord;
    return theReader.fileFace(inPath, 0, theRecord) ? std::string(theRecord.name(FontInfoRecord::kPrimaryName)) : std::string();
}

// --- the cache file ---------------------------------------------------------------------------------

FontInfoFile::FontInfoFile(PSContext& ioContext, std::string inPath)
    : mContext(ioContext), mPath(std::move(inPath)),
      mTable(std::make_unique<StrHashTable>(FontInfoRecord::kValueSize, HashBuckets::Fixed, &ioContext.memory())) {
    // With an empty path nothing is read and the table is not marked modified, so the destructor
    // writes nothing either.
    std::vector<uint8_t> theBytes;
    // A missing, foreign, unreadable or broken file leaves the table empty; it is replaced on close.
    if (mPath.empty() || !readPrivateFile(mPath, kMaxFileSize, theBytes) || !mTable->loadFromMemory(theBytes.data(), theBytes.size()))
        mModified = !mPath.empty();
}

// The last chance to write the table; a failure here goes unreported, and a later run has to read
// the missing faces again.
FontInfoFile::~FontInfoFile() { save(); }

// The mark is cleared before writing, so a failed save is not repeated by the destructor unless
// something was stored in between.
bool FontInfoFile::save() {
    if (!mModified || mPath.empty()) return true;
    mModified = false;
    return replaceFile(mPath, mTable->image());
}

// A broken entry counts as no entry, and the face is then built anew. Without an entry outRecord
// is left as it was.
bool FontInfoFile::lookup(const std::string& inKey, FontInfoRecord& outRecord) const {
    const StrHashEntry* theEntry = mTable->find(inKey.data(), static_cast<int32_t>(inKey.size()));
    return theEntry && outRecord.deserialize(const_cast<StrHashEntry*>(theEntry)->value());
}

// Writes over an existing entry as well as a new one. A record that is turned away is simply not
// cached, and its face is opened again by the next run.
void FontInfoFile::store(const std::string& inKey, const FontInfoRecord& inRecord) {
    if (!inRecord.namesFit() || inKey.size() > 4096) return;
    bool theCreated = false;
    StrHashEntry* theEntry = mTable->lookupOrInsert(inKey.data(), static_cast<int32_t>(inKey.size()), TextStorage::Copy, theCreated);
    inRecord.serialize(theEntry->value());
    // Clears the rest of the slot, so that the saved image holds no leftover bytes after the
    // record.
    std::memset(theEntry->value() + FontInfoRecord::kRecordSize, 0, FontInfoRecord::kValueSize - FontInfoRecord::kRecordSize);
    mModified = true;
}

// The modification time is noted before FreeType is tried, so a file that FreeType rejects still
// gives fileFace() a dated, invalid record to store.
bool FontInfoFile::buildFromFile(const std::string& inPath, int inFace, FontInfoRecord& outRecord) {
    outRecord.clear();
    outRecord.path = inPath;
    outRecord.faceIndex = static_cast<uint16_t>(inFace);
    struct stat theInfo {};
    if (::stat(inPath.c_str(), &theInfo) != 0 || !S_ISREG(theInfo.st_mode) || theInfo.st_size <= 0) return false;
    outRecord.modified = static_cast<int32_t>(theInfo.st_mtime);
    // Made at the first face that has to be opened; when the table answers everything, FreeType is
    // never started.
    if (!mFreeType) mFreeType = std::make_unique<FreeType>(mContext.memory());
    if (!mFreeType->library) return false;
    FT_Face theFace = nullptr;
    ++mFacesOpened;
    if (FT_New_Face(mFreeType->library, inPath.c_str(), inFace, &theFace) != 0) return false;
    fillFromFace(outRecord, theFace, inFace);
    FT_Done_Face(theFace);
    // For face 0 the name in the file's own table replaces FreeType's. A collection yields an
    // empty string here and keeps the FreeType name. The kind is Sfnt only if fillFromFace()
    // accepted the face.
    if (inFace == 0 && outRecord.kind == FaceKind::Sfnt) {
        if (const std::string theName = readTrueTypeName(inPath); !theName.empty()) outRecord.setName(theName);
    }
    return outRecord.valid();
}

// FreeType reads the caller's bytes in place, so they must stay until the face is closed, which
// happens before this returns. The name is the one FreeType gives.
bool FontInfoFile::buildFromMemory(const uint8_t* inData, size_t inSize, int inFace, FontInfoRecord& outRecord) {
    outRecord.clear();
    outRecord.faceIndex = static_cast<uint16_t>(inFace);
    if (!mFreeType) mFreeType = std::make_unique<FreeType>(mContext.memory());
    if (!mFreeType->library || inSize > static_cast<size_t>(INT32_MAX)) return false;
    FT_Face theFace = nullptr;
    ++mFacesOpened;
    if (FT_New_Memory_Face(mFreeType->library, inData, static_cast<FT_Long>(inSize), inFace, &theFace) != 0) return false;
    fillFromFace(outRecord, theFace, inFace);
    FT_Done_Face(theFace);
    return outRecord.valid();
}

// True means outRecord describes a face that can be offered. Callers go up from face 0: once a
// collection's first record says 3 faces, indexes 1 and 2 are accepted and 3 is refused.
bool FontInfoFile::fileFace(const std::string& inPath, int inFace, FontInfoRecord& outRecord) {
    if (inFace < 0 || inFace >= kMaxFaces) return false;
    const std::string theKey = faceKey(inPath, inFace);
    if (inFace > 0) {
        // Only faces the file's first face announces.
        FontInfoRecord theFirst;
        if (!lookup(inPath, theFirst) || inFace >= theFirst.faceCount) return false;
    }
    // Set ahead of the lookup because deserialize() keeps the caller's index.
    outRecord.faceIndex = static_cast<uint16_t>(inFace);
    if (lookup(theKey, outRecord)) {
        outRecord.path = inPath;
        struct stat theInfo {};
        if (::stat(inPath.c_str(), &theInfo) != 0) {
            // A deleted font: its entry is kept, marked invalid, and the face is not offered.
            if (outRecord.valid()) {
                outRecord.flags &= ~FontInfoRecord::kValid;
                store(theKey, outRecord);
            }
            return false;
        }
        // Both sides went through the same cast to 32 bits, so they compare equal for an unchanged
        // file. The test is for a difference, not for newer, so a font replaced by an older copy
        // is read again.
        if (static_cast<int32_t>(theInfo.st_mtime) == outRecord.modified) return outRecord.valid();
    }
    // Not cached, broken, or changed since: read from the file again (a face that is not valid is kept
    // too, so that a later run does not open it again).
    const bool theValid = buildFromFile(inPath, inFace, outRecord);
    // A time of 0 means the file could not be examined, so there is nothing to date an entry with
    // and none is stored.
    if (outRecord.modified != 0) store(theKey, outRecord);
    return theValid;
}

// Embedded data has no modification time, so a stored entry is used without a freshness check. A
// face that failed is stored as well and is not opened again.
bool FontInfoFile::embeddedFace(const EmbeddedFile& inFile, int inFace, FontInfoRecord& outRecord) {
    if (inFace < 0 || inFace >= kMaxFaces || !inFile.name) return false;
    const std::string theName(inFile.name);
    const std::string theKey = faceKey(theName, inFace);
    if (inFace > 0) {
        FontInfoRecord theFirst;
        if (!lookup(theName, theFirst) || inFace >= theFirst.faceCount) return false;
    }
    outRecord.faceIndex = static_cast<uint16_t>(inFace);
    bool theValid = false;
    if (lookup(theKey, outRecord)) {
        theValid = outRecord.valid();
    } else {
        theValid = buildFromMemory(inFile.data, inFile.size, inFace, outRecord);
        store(theKey, outRecord);
    }
    // Set after both branches, since the lookup and the build each clear the record. The data
    // pointer is not stored in the table; it is taken from the host's file on each call.
    outRecord.path = theName;
    outRecord.data = inFile.data;
    outRecord.dataSize = inFile.size;
    return theValid;
}

// Tests the files behind the stored paths and switches off the valid flag where one is gone,
// keeping the rest of the entry. Keys that do not start with a slash are passed over, as they name
// no absolute path.
void FontInfoFile::markDeletedFiles() {
    mTable->forEach([&](StrHashEntry& ioEntry) {
        const std::string_view theKey(ioEntry.text, static_cast<size_t>(ioEntry.length));
        if (theKey.empty() || theKey[0] != '/') return false;
        // Cutting at the NUL removes the face index, so each face of a collection is tested by its
        // file's path.
        const std::string thePath(theKey.substr(0, theKey.find('\0')));
        struct stat theInfo {};
        // Byte 124 is where serialize() puts the flags; changing it in place avoids decoding and
        // writing the whole record.
        uint8_t& theFlags = ioEntry.value()[124];
        if ((theFlags & FontInfoRecord::kValid) && ::stat(thePath.c_str(), &theInfo) != 0) {
            theFlags &= static_cast<uint8_t>(~FontInfoRecord::kValid);
            mModified = true;
        }
        return false;
    });
}
