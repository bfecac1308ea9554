/*
 * Writes pixels as a FlashPix file in memory. WriteFPX builds the whole chain of halved levels
 * first, then creates the structured storage and fills it from the root down: property sets
 * describe the picture and its resolutions, and EncodeLevel cuts each level into tiles and yields
 * its header and data streams. Levels are held largest first but numbered smallest first in the
 * file, so the loops over resolutions index from the back. One flag carries success through the
 * steps: after a failure nothing more is added, but the storages already opened are still closed,
 * children before parents.
 */
#include "ImportExport/fpx/WriteFPX.h"

#include "ImportExport/fpx/PropertySet.h"
#include "Utilities/Errors/ErrorList.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <jpeglib.h>

namespace {

constexpr int32_t kTile = 64;
constexpr uint8_t kFamily[8] = {0x85, 0x53, 0x00, 0xAA, 0x00, 0xA1, 0xF9, 0x5B};

// The FlashPix class and format ids.
const PropertySet::Guid kImageViewClass = PropertySet::MakeGuid(0x56616700, 0xC154, 0x11CE, kFamily);
const PropertySet::Guid kImageObjectClass = PropertySet::MakeGuid(0x56616000, 0xC154, 0x11CE, kFamily);
const PropertySet::Guid kImageContentsFormat = PropertySet::MakeGuid(0x56616000, 0xC154, 0x11CE, kFamily);
const PropertySet::Guid kGlobalInfoFormat = PropertySet::MakeGuid(0x56616F00, 0xC154, 0x11CE, kFamily);
constexpr uint8_t kSummaryFamily[8] = {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
const PropertySet::Guid kSummaryFormat = PropertySet::MakeGuid(0xF29F85E0, 0x4FF9, 0x1068, kSummaryFamily);

// Image Contents property ids.
constexpr uint32_t kNumberOfResolutions = 0x01000000;
constexpr uint32_t kHighestWidth = 0x01000002;
constexpr uint32_t kHighestHeight = 0x01000003;
constexpr uint32_t kMaxJPEGTableIndex = 0x03000002;
// Per resolution r: 0x02000000 | r << 16 | field.
constexpr uint32_t kSubimageWidth = 0, kSubimageHeight = 1, kSubimageColor = 2, kSubimageFormat = 3;
// The level here is the resolution's number in the file, 0 for the smallest: 2 with kSubimageColor
// gives 0x02020002.
constexpr uint32_t SubimageProperty(int32_t inLevel, uint32_t inField) { return 0x02000000u | uint32_t(inLevel) << 16 | inField; }

enum TileCompression : uint32_t { kUncompressed = 0, kJPEG = 2 };
constexpr uint32_t kNIFRGBColors[4] = {3, 4, 5, 6};  // red, green, blue, alpha
constexpr uint32_t kUnsignedByte = 0x11;             // VT_UI1

// Rows are packed without padding, so a row takes width x channels bytes whatever the caller's
// stride was.
struct Level {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width x height x channels
};

void Put32(std::vector<uint8_t>& ioOut, uint32_t inValue) {
    for (int i = 0; i < 4; ++i) ioOut.push_back(uint8_t(inValue >> (8 * i)));
}

// Each level half the one above (rounded up), 2 x 2 pixels averaged, until one tile holds it.
std::vector<Level> BuildLevels(const uint8_t* inPixels, int32_t inWidth, int32_t inHeight, ptrdiff_t inStride, int n) {
    std::vector<Level> theLevels(1);
    Level& theTop = theLevels[0];
    theTop.width = inWidth, theTop.height = inHeight;
    theTop.pixels.resize(size_t(inWidth) * size_t(inHeight) * size_t(n));
    // Copying row by row drops the padding of the caller's stride; the offset is signed, so a
    // negative stride walks upwards from inPixels.
    for (int32_t y = 0; y < inHeight; ++y)
        std::memcpy(&theTop.pixels[size_t(y) * size_t(inWidth) * size_t(n)], inPixels + y * inStride, size_t(inWidth) * size_t(n));
    // A picture of 200 x 100 gives three levels, 200 x 100, 100 x 50 and 50 x 25; one that fits a
    // tile from the start gives a single level.
    while (theLevels.back().width > kTile || theLevels.back().height > kTile) {
        // This reference is good only until push_back, which may move the elements, so the new
        // level is finished in a local first.
        const Level& a = theLevels.back();
        Level b;
        b.width = (a.width + 1) / 2, b.height = (a.height + 1) / 2;
        b.pixels.resize(size_t(b.width) * size_t(b.height) * size_t(n));
        for (int32_t y = 0; y < b.height; ++y) {
            // An odd last row is paired with itself: of 5 rows, output row 2 would need rows 4 and
            // 5 and reads row 4 twice. Columns are treated alike.
            const int32_t y0 = 2 * y, y1 = std::min(2 * y + 1, a.height - 1);
            for (int32_t x = 0; x < b.width; ++x) {
                const int32_t x0 = 2 * x, x1 = std::min(2 * x + 1, a.width - 1);
                for (int c = 0; c < n; ++c) {
                    auto at = [&](int32_t px, int32_t py) { return a.pixels[(size_t(py) * size_t(a.width) + size_t(px)) * size_t(n) + size_t(c)]; };
                    // Adding 2 before the division rounds to the nearest value: 10, 11, 11 and 11
                    // sum to 43, and 45 / 4 gives 11 where 43 / 4 would give 10.
                    b.pixels[(size_t(y) * size_t(b.width) + size_t(x)) * size_t(n) + size_t(c)] =
                        uint8_t((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
                }
            }
        }
        theLevels.push_back(std::move(b));
    }
    return theLevels;
}

// One tile of a level, edge pixels repeated beyond the picture.
std::vector<uint8_t> CutTile(const Level& inLevel, int32_t inTileX, int32_t inTileY, int n) {
    std::vector<uint8_t> theTile(size_t(kTile) * kTile * size_t(n));
    for (int32_t y = 0; y < kTile; ++y) {
        const int32_t sy = std::min(inTileY * kTile + y, inLevel.height - 1);
        for (int32_t x = 0; x < kTile; ++x) {
            const int32_t sx = std::min(inTileX * kTile + x, inLevel.width - 1);
            std::memcpy(&theTile[(size_t(y) * kTile + size_t(x)) * size_t(n)],
                        &inLevel.pixels[(size_t(sy) * size_t(inLevel.width) + size_t(sx)) * size_t(n)], size_t(n));
        }
    }
    return theTile;
}

// The manager must stay the first member, because ErrorExit casts the library's pointer to it back
// to the whole struct.
struct JumpError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that this handler does not return. The jump goes back to the setjmp in
// CompressTile and runs no destructors on the way, so that function should hold no C++ objects
// that own memory.
void ErrorExit(j_common_ptr inInfo) { std::longjmp(reinterpret_cast<JumpError*>(inInfo->err)->jump, 1); }
void DiscardMessage(j_common_ptr, int) {}

// A tile as a complete JPEG stream; false when the library fails.
bool CompressTile(const uint8_t* inTile, int n, int32_t inQuality, unsigned char** outData, unsigned long* outSize) {
    jpeg_compress_struct theInfo;
    JumpError theError;
    theInfo.err = jpeg_std_error(&theError.manager);
    theError.manager.error_exit = &ErrorExit;
    theError.manager.emit_message = &DiscardMessage;
    if (setjmp(theError.jump)) {
        jpeg_destroy_compress(&theInfo);
        std::free(*outData);
        *outData = nullptr;
        return false;
    }
    jpeg_create_compress(&theInfo);
    // Given a null pointer and size 0, as EncodeLevel passes them, the library allocates the
    // buffer with malloc; after success the caller must free it.
    jpeg_mem_dest(&theInfo, outData, outSize);
    theInfo.image_width = kTile;
    theInfo.image_height = kTile;
    theInfo.input_components = n;
    theInfo.in_color_space = n == 3 ? JCS_RGB : JCS_CMYK;
    // The defaults are chosen from in_color_space and set the quantisation tables anew, so the
    // colour space must be set before this call and the quality after it.
    jpeg_set_defaults(&theInfo);
    if (n == 4) jpeg_set_colorspace(&theInfo, JCS_CMYK);  // the four channels as they are
    jpeg_set_quality(&theInfo, inQuality, TRUE);
    // TRUE writes the tables into each stream, so a tile can be decoded without any shared ones.
    jpeg_start_compress(&theInfo, TRUE);
    for (int32_t y = 0; y < kTile; ++y) {
        // The library's row type is not const, though compressing only reads the row.
        JSAMPROW theRow = const_cast<JSAMPROW>(inTile + size_t(y) * kTile * size_t(n));
        jpeg_write_scanlines(&theInfo, &theRow, 1);
    }
    jpeg_finish_compress(&theInfo);
    jpeg_destroy_compress(&theInfo);
    return true;
}

// The header and data streams of one resolution.
bool EncodeLevel(const Level& inLevel, int n, int32_t inQuality, std::vector<uint8_t>& outHeader,
                 std::vector<uint8_t>& outData) {
    // Rounded up, so a partly filled tile counts: 100 x 50 pixels take 2 x 1 tiles.
    const int32_t theAcross = (inLevel.width + kTile - 1) / kTile, theDown = (inLevel.height + kTile - 1) / kTile;
    const uint32_t theTiles = uint32_t(theAcross) * uint32_t(theDown);
    const bool theJPEG = inQuality < 100;
    // Compression subtype bytes: interleave 0, chroma subsampling, internal colour conversion, table 0.
    const uint32_t theSubtype = !theJPEG ? 0 : n == 3 ? (0x22u << 8 | 1u << 16) : (0x11u << 8);
    // The table follows the nine words written next, 9 x 4 = 36 bytes. Adding or removing one of
    // them means changing this number.
    const uint32_t theTableOffset = 36;
    Put32(outHeader, theTableOffset + 16 * theTiles);
    Put32(outHeader, uint32_t(inLevel.width));
    Put32(outHeader, uint32_t(inLevel.height));
    Put32(outHeader, theTiles);
    Put32(outHeader, kTile);
    Put32(outHeader, kTile);
    Put32(outHeader, uint32_t(n));
    Put32(outHeader, theTableOffset);
    // The size of a table entry in bytes: the four words the loop writes for each tile.
    Put32(outHeader, 16);
    for (int32_t ty = 0; ty < theDown; ++ty) {
        for (int32_t tx = 0; tx < theAcross; ++tx) {
            const std::vector<uint8_t> theTile = CutTile(inLevel, tx, ty, n);
            // Offsets count from the start of this resolution's data stream. Uncompressed tiles of
            // three channels take 64 x 64 x 3 = 12288 bytes, so the second starts at 12288; JPEG
            // tiles vary in size, hence the size taken from the growth of the data.
            const uint32_t theOffset = uint32_t(outData.size());
            if (theJPEG) {
                unsigned char* theBytes = nullptr;
                unsigned long theSize = 0;
                if (!CompressTile(theTile.data(), n, inQuality, &theBytes, &theSize)) return false;
                outData.insert(outData.end(), theBytes, theBytes + theSize);
                std::free(theBytes);
            } else {
                outData.insert(outData.end(), theTile.begin(), theTile.end());
            }
            Put32(outHeader, theOffset);
            Put32(outHeader, uint32_t(outData.size()) - theOffset);
            Put32(outHeader, theJPEG ? kJPEG : kUncompressed);
            Put32(outHeader, theSubtype);
        }
    }
    return true;
}

// A "\001CompObj" stream naming the class.
std::vector<uint8_t> CompObj(const PropertySet::Guid& inClass, const std::string& inUserType) {
    std::vector<uint8_t> theStream;
    Put32(theStream, 0xFFFE0001);
    Put32(theStream, 0x00000A03);
    Put32(theStream, 0xFFFFFFFF);
    theStream.insert(theStream.end(), inClass.begin(), inClass.end());
    // The length includes the closing zero pushed below.
    Put32(theStream, uint32_t(inUserType.size() + 1));
    theStream.insert(theStream.end(), inUserType.begin(), inUserType.end());
    theStream.push_back(0);
    Put32(theStream, 0);  // no clipboard format
    Put32(theStream, 0);  // no program id
    return theStream;
}

// An empty vector still creates the stream, with nothing in it. The close stands before "&& ok" so
// that a failed write does not skip it.
bool AddStream(GsfOutfile* inParent, const char* inName, const std::vector<uint8_t>& inBytes) {
    GsfOutput* theChild = gsf_outfile_new_child(inParent, inName, FALSE);
    if (!theChild) return false;
    bool ok = inBytes.empty() || gsf_output_write(theChild, inBytes.size(), inBytes.data());
    ok = gsf_output_close(theChild) && ok;
    g_object_unref(theChild);
    return ok;
}

// The caller owns the storage returned and must pass it to CloseStorage after its children are
// closed. A null class leaves the class id unset, as for the resolutions.
GsfOutfile* AddStorage(GsfOutfile* inParent, const char* inName, const PropertySet::Guid* inClass) {
    GsfOutfile* theChild = GSF_OUTFILE(gsf_outfile_new_child(inParent, inName, TRUE));
    if (theChild && inClass) gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(theChild), inClass->data());
    return theChild;
}

// Gives up the caller's reference whether or not the close succeeds, so the storage must not be
// used afterwards.
bool CloseStorage(GsfOutfile* inStorage) {
    bool ok = gsf_output_close(GSF_OUTPUT(inStorage));
    g_object_unref(inStorage);
    return ok;
}

}  // namespace

bool WriteFPX(const uint8_t* inPixels, int32_t inWidth, int32_t inHeight, ptrdiff_t inStride, int32_t inComponents,
              int32_t inQuality, std::vector<uint8_t>& outFile, ErrorList& ioErrors) {
    static std::once_flag theInit;
    // The library is set up once per process, even when several threads arrive together.
    std::call_once(theInit, [] { gsf_init(); });
    const int n = inComponents == 4 ? 4 : 3;
    if (!inPixels || inWidth < 1 || inHeight < 1) {
        ioErrors.AddError("Unable to open FPX stream");
        return false;
    }
    std::vector<Level> theLevels;
    // The levels together take about 4/3 of the picture's own bytes, so running out of memory here
    // is reported as an error of its own.
    try {
        theLevels = BuildLevels(inPixels, inWidth, inHeight, inStride, n);
    } catch (const std::bad_alloc&) {
        ioErrors.AddError("Unable to set initialize FPX");
        return false;
    }

    // This function keeps its own reference to the sink, since the bytes are read from it after
    // the root is closed and released.
    GsfOutput* theSink = gsf_output_memory_new();
    GsfOutfile* theRoot = theSink ? gsf_outfile_msole_new(theSink) : nullptr;
    if (!theRoot) {
        if (theSink) g_object_unref(theSink);
        ioErrors.AddError("Unable to open FPX stream");
        return false;
    }
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(theRoot), kImageViewClass.data());

    bool ok = true;
    PropertySet theSummary;
    theSummary.AddText(0x12, "Morvellan");  // the creating application
    ok = ok && AddStream(theRoot, "\005SummaryInformation", theSummary.Serialize(kSummaryFormat));
    ok = ok && AddStream(theRoot, "\001CompObj", CompObj(kImageViewClass, "FlashPix Image View"));
    PropertySet theGlobal;
    theGlobal.AddUI4Vector(0x00000002, {1});  // the visible output: image 1
    theGlobal.AddUI4(0x00000004, 1);          // the largest image index
    theGlobal.AddUI4(0x00000005, 0);          // the largest transform index
    theGlobal.AddUI4(0x00000006, 0);          // the largest operation index
    ok = ok && AddStream(theRoot, "\005Global Info", theGlobal.Serialize(kGlobalInfoFormat));

    // Null when an earlier stream failed; the picture is then skipped and control goes straight to
    // closing the root.
    GsfOutfile* theImage = ok ? AddStorage(theRoot, "Data Object Store 000001", &kImageObjectClass) : nullptr;
    ok = ok && theImage;
    if (ok) {
        const int32_t theCount = int32_t(theLevels.size());
        PropertySet theContents;
        theContents.AddUI4(kNumberOfResolutions, uint32_t(theCount));
        theContents.AddUI4(kHighestWidth, uint32_t(inWidth));
        theContents.AddUI4(kHighestHeight, uint32_t(inHeight));
        // The blob is the channel count followed by one code per channel: 3, 3, 4, 5 for three
        // channels, 16 bytes in all.
        std::vector<uint8_t> theColor;
        Put32(theColor, uint32_t(n));
        for (int c = 0; c < n; ++c) Put32(theColor, kNIFRGBColors[c]);
        for (int32_t r = 0; r < theCount; ++r) {
            // With three levels, r = 0 takes theLevels[2], the smallest, and r = 2 takes
            // theLevels[0], the full size. The loop that writes the streams must use the same
            // order, or the sizes stated here would not match them.
            const Level& theLevel = theLevels[size_t(theCount - 1 - r)];
            theContents.AddUI4(SubimageProperty(r, kSubimageWidth), uint32_t(theLevel.width));
            theContents.AddUI4(SubimageProperty(r, kSubimageHeight), uint32_t(theLevel.height));
            theContents.AddBlob(SubimageProperty(r, kSubimageColor), theColor);
            theContents.AddUI4Vector(SubimageProperty(r, kSubimageFormat), std::vector<uint32_t>(size_t(n), kUnsignedByte));
        }
        theContents.AddUI4(kMaxJPEGTableIndex, 0);
        ok = AddStream(theImage, "\005Image Contents", theContents.Serialize(kImageContentsFormat)) &&
             AddStream(theImage, "\001CompObj", CompObj(kImageObjectClass, "FlashPix Image"));
        for (int32_t r = 0; ok && r < theCount; ++r) {
            // Both must be empty for each resolution: EncodeLevel appends to them and takes its
            // tile offsets from the size of the data.
            std::vector<uint8_t> theHeader, theData;
            if (!EncodeLevel(theLevels[size_t(theCount - 1 - r)], n, inQuality, theHeader, theData)) {
                ioErrors.AddError("Unable to write image line");
                ok = false;
                break;
            }
            char theName[32];
            // The numbers stay small: a side of 1000000 pixels takes 14 halvings to fit a tile,
            // which gives "Resolution 0000" to "Resolution 0014".
            std::snprintf(theName, sizeof theName, "Resolution %04d", int(r));
            GsfOutfile* theResolution = AddStorage(theImage, theName, nullptr);
            ok = theResolution && AddStream(theResolution, "Subimage 0000 Header", theHeader) &&
                 AddStream(theResolution, "Subimage 0000 Data", theData);
            if (theResolution) ok = CloseStorage(theResolution) && ok;
        }
        ok = CloseStorage(theImage) && ok;
    }
    // The root must be closed before the sink is read, as closing it completes the file there.
    ok = CloseStorage(theRoot) && ok;
    if (ok) {
        // These bytes belong to the sink, so they are copied out before it is released. outFile is
        // left untouched on failure.
        const guint8* theBytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(theSink));
        const gsf_off_t theSize = gsf_output_size(theSink);
        outFile.assign(theBytes, theBytes + theSize);
    } else if (!ioErrors.HasErrors()) {
        // The general text for a step that adds none itself, such as a stream that could not be
        // created; a message already in the list is not followed by this one.
        ioErrors.AddError("Unable to open FPX stream");
    }
    // The sink may be closed by now, so it is asked first and not closed twice.
    if (!gsf_output_is_closed(theSink)) gsf_output_close(theSink);
    g_object_unref(theSink);
    return ok;
}
