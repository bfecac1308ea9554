#include "pssrc/filter/DCTFilter.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <span>

#include <jpeglib.h>
#include <jerror.h>

#include "pssrc/core/PSContext.h"

namespace {

constexpr int kMaxColors = MAX_COMPONENTS;
constexpr int kMaxDimension = 65500;  // the codec's own limit
constexpr size_t kOutputBufferSize = 4000;
// Warnings of one image written to %stderr at most (corrupt data can warn at every marker).
constexpr int kMaxWarnings = 20;
// The codec's working rows are charged as this many rows of the image (sampling, context rows, colour).
constexpr uint64_t kWorkingRows = 64;

// The natural-order index of each coefficient in the zigzag order the parameters give tables in.
constexpr uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                                 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                                 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr int kSOI = 0xD8;  // the start-of-image marker code
const JOCTET kStartOfImage[2] = {0xFF, kSOI};
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

// libjpeg reports errors through its error exit, which must not return: it jumps back to the point armed
// by runStep. Only plain data lives between that point and the jump (libjpeg's frames and ours hold no
// object with a destructor), and what a source or target throws inside the codec is caught at once,
// kept here and thrown again once the codec call has been left.
struct ErrorHook {
    jpeg_error_mgr manager;  // first: libjpeg's pointer to the manager is a pointer to the hook
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    CPSStream* warnings;
    int warningCount;
    std::exception_ptr thrown;
};

[[noreturn]] void failCodec(ErrorHook& ioHook) { std::longjmp(ioHook.jump, 1); }

[[noreturn]] void onCodecError(j_common_ptr inCodec) {
    auto& theHook = *reinterpret_cast<ErrorHook*>(inCodec->err);
    (*inCodec->err->format_message)(inCodec, theHook.message);
    failCodec(theHook);
}

void onCodecMessage(j_common_ptr inCodec, int inLevel) {
    auto& theHook = *reinterpret_cast<ErrorHook*>(inCodec->err);
    if (inLevel >= 0) return;  // trace messages
    if (theHook.warningCount++ >= kMaxWarnings) return;
    char theText[JMSG_LENGTH_MAX];
    (*inCodec->err->format_message)(inCodec, theText);
    try {
        theHook.warnings->printf("%s\n", theText);
    } catch (...) {
        // A full %stderr loses the warning; the image goes on.
    }
}

void initErrorHook(ErrorHook& outHook, CPSStream& inWarnings) {
    jpeg_std_error(&outHook.manager);
    outHook.manager.error_exit = onCodecError;
    outHook.manager.emit_message = onCodecMessage;
    outHook.message[0] = 0;
    outHook.warnings = &inWarnings;
    outHook.warningCount = 0;
}

// A table of the parameters: an array of numbers or a string of bytes.
PSError tableValues(const PSObject& inTable, int32_t* outValues, int32_t inCapacity, int32_t& outCount) {
    if (inTable.type() != OT_ARRAY && inTable.type() != OT_PACKEDARRAY && inTable.type() != OT_STRING) return PSError::typecheck;
    outCount = inTable.mLen;
    if (outCount > inCapacity) return PSError::rangecheck;
    for (int32_t i = 0; i < outCount; ++i) {
        PSObject theValue;
        MV_TRY(inTable.get(i, theValue));
        if (!theValue.isNumber()) return PSError::typecheck;
        const double theNumber = theValue.numberValue();
        if (theNumber < 0 || theNumber > 65535) return PSError::rangecheck;
        outValues[i] = static_cast<int32_t>(theNumber);
    }
    return PSError::noerror;
}

bool sameObject(const PSObject& inA, const PSObject& inB) {
    return inA.type() == inB.type() && inA.mValue.ptr == inB.mValue.ptr && inA.mLen == inB.mLen && inA.mOffset == inB.mOffset;
}

}  // namespace

// The tables and sampling of the parameter dictionary, checked before any codec exists.
struct DCTEncodeSettings {
    int32_t colors = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    double qfactor = 1.0;
    int32_t clrTransform = -1;  // -1: absent
    int quantCount = 0;         // 0: the quality setting instead
    unsigned int quant[NUM_QUANT_TBLS][DCTSIZE2];  // natural order, QFactor applied
    int quantSlot[kMaxColors] = {};
    int dcCount = 0;
    int acCount = 0;  // 0: the codec's tables
    JHUFF_TBL dc[NUM_HUFF_TBLS];
    JHUFF_TBL ac[NUM_HUFF_TBLS];
    int dcSlot[kMaxColors] = {};
    int acSlot[kMaxColors] = {};
    int hSamples[kMaxColors] = {};  // 0: the codec's sampling
    int vSamples[kMaxColors] = {};
};

namespace {

// QuantTables: Colors tables of 64 numbers in zigzag order, times QFactor, clamped to 1..255; the same
// table object shares one slot. False when the entry is absent or unusable (the quality setting is
// used then); rangecheck for more than four different tables.
PSError readQuantTables(PSContext& ioContext, const PSObject& inParams, int32_t inColors, double inFactor,
                        unsigned int outTables[NUM_QUANT_TBLS][DCTSIZE2], int* outSlots, int& outCount) {
    outCount = 0;
    PSObject theTables;
    if (inParams.dictGetByName(ioContext, "QuantTables", theTables) != PSError::noerror) return PSError::noerror;
    if ((theTables.type() != OT_ARRAY && theTables.type() != OT_PACKEDARRAY) || theTables.mLen < inColors) return PSError::noerror;
    PSObject theSeen[NUM_QUANT_TBLS];
    int theCount = 0;
    for (int32_t c = 0; c < inColors; ++c) {
        PSObject theTable;
        if (theTables.get(c, theTable) != PSError::noerror) return PSError::noerror;
        int theSlot = 0;
        while (theSlot < theCount && !sameObject(theSeen[theSlot], theTable)) ++theSlot;
        if (theSlot == theCount) {
            if (theCount == NUM_QUANT_TBLS) return PSError::rangecheck;
            int32_t theValues[DCTSIZE2];
            int32_t theLength = 0;
            if (tableValues(theTable, theValues, DCTSIZE2, theLength) != PSError::noerror || theLength != DCTSIZE2) return PSError::noerror;
            for (int k = 0; k < DCTSIZE2; ++k)
                outTables[theCount][kZigzag[k]] = static_cast<unsigned int>(std::clamp(theValues[k] * inFactor + 0.5, 1.0, 255.0));
            theSeen[theCount++] = theTable;
        }
        outSlots[c] = theSlot;
    }
    outCount = theCount;
    return PSError::noerror;
}

// One Huffman table: 16 code counts, then exactly as many symbol values; the counts must form a prefix code.
PSError readHuffTable(const PSObject& inTable, bool inDC, JHUFF_TBL& outTable) {
    int32_t theValues[16 + 256];
    int32_t theLength = 0;
    MV_TRY(tableValues(inTable, theValues, 16 + 256, theLength));
    if (theLength < 16) return PSError::rangecheck;
    std::memset(&outTable, 0, sizeof outTable);
    int32_t theSum = 0;
    uint32_t theCodes = 0;
    for (int l = 0; l < 16; ++l) {
        if (theValues[l] > 255) return PSError::rangecheck;
        theSum += theValues[l];
        theCodes = (theCodes + static_cast<uint32_t>(theValues[l])) << 1;
        if (theCodes > (2u << (l + 1))) return PSError::rangecheck;
        outTable.bits[l + 1] = static_cast<UINT8>(theValues[l]);
    }
    if (theSum > 256 || theLength != 16 + theSum) return PSError::rangecheck;
    for (int32_t i = 0; i < theSum; ++i) {
        if (theValues[16 + i] > (inDC ? 15 : 255)) return PSError::rangecheck;
        outTable.huffval[i] = static_cast<UINT8>(theValues[16 + i]);
    }
    return PSError::noerror;
}

// HuffTables: a DC and an AC table per colour; the same object shares one slot, four of each at most.
PSError readHuffTables(PSContext& ioContext, const PSObject& inParams, DCTEncodeSettings& ioSettings) {
    PSObject theTables;
    if (inParams.dictGetByName(ioContext, "HuffTables", theTables) != PSError::noerror) return PSError::noerror;
    if (theTables.type() != OT_ARRAY && theTables.type() != OT_PACKEDARRAY) return PSError::typecheck;
    if (theTables.mLen != 2 * ioSettings.colors) return PSError::rangecheck;
    PSObject theSeen[2][NUM_HUFF_TBLS];
    int theCount[2] = {0, 0};
    for (int32_t i = 0; i < 2 * ioSettings.colors; ++i) {
        const int theKind = i & 1;  // 0 DC, 1 AC
        PSObject theTable;
        MV_TRY(theTables.get(i, theTable));
        int theSlot = 0;
        while (theSlot < theCount[theKind] && !sameObject(theSeen[theKind][theSlot], theTable)) ++theSlot;
        if (theSlot == theCount[theKind]) {
            if (theSlot == NUM_HUFF_TBLS) return PSError::rangecheck;
            JHUFF_TBL& theTarget = theKind == 0 ? ioSettings.dc[theSlot] : ioSettings.ac[theSlot];
            MV_TRY(readHuffTable(theTable, theKind == 0, theTarget));
            theSeen[theKind][theCount[theKind]++] = theTable;
        }
        const int32_t theColor = i / 2;
        if (theKind == 0) ioSettings.dcSlot[theColor] = theSlot;
        else ioSettings.acSlot[theColor] = theSlot;
    }
    ioSettings.dcCount = theCount[0];
    ioSettings.acCount = theCount[1];
    return PSError::noerror;
}

PSError readSamples(PSContext& ioContext, const PSObject& inParams, const char* inKey, int32_t inColors, int* outSamples) {
    PSObject theArray;
    if (inParams.dictGetByName(ioContext, inKey, theArray) != PSError::noerror) return PSError::noerror;
    int32_t theValues[kMaxColors];
    int32_t theLength = 0;
    if (theArray.type() == OT_STRING) return PSError::typecheck;
    MV_TRY(tableValues(theArray, theValues, kMaxColors, theLength));
    if (theLength < inColors) return PSError::rangecheck;
    for (int32_t c = 0; c < inColors; ++c) {
        if (theValues[c] < 1 || theValues[c] > MAX_SAMP_FACTOR) return PSError::rangecheck;
        outSamples[c] = theValues[c];
    }
    return PSError::noerror;
}

// An integer entry; false when absent or not a number.
bool intEntry(PSContext& ioContext, const PSObject& inParams, const char* inKey, int32_t& outValue) {
    PSObject theValue;
    if (inParams.dictGetByName(ioContext, inKey, theValue) != PSError::noerror || !theValue.isNumber()) return false;
    outValue = static_cast<int32_t>(std::clamp(theValue.numberValue(), -2147483648.0, 2147483647.0));
    return true;
}

// The encoding parameters: a missing Colors, Columns or Rows is the message the filter gives (and
// then it takes no rows); the tables' errors are returned.
PSError readEncodeSettings(PSContext& ioContext, const PSObject& inParams, DCTEncodeSettings& outSettings, bool& outMissing) {
    outMissing = true;
    const bool theDict = inParams.type() == OT_DICT;
    static const char* const kRequired[] = {"Colors", "Columns", "Rows"};
    int32_t* const theTargets[] = {&outSettings.colors, &outSettings.columns, &outSettings.rows};
    for (int i = 0; i < 3; ++i) {
        if (!theDict || !intEntry(ioContext, inParams, kRequired[i], *theTargets[i])) {
            ioContext.message("DCTencode: missing %s entry in dict", kRequired[i]);
            return PSError::noerror;
        }
    }
    outMissing = false;
    if (outSettings.colors < 1 || outSettings.colors > kMaxColors || outSettings.columns < 1 || outSettings.columns > kMaxDimension ||
        outSettings.rows < 1 || outSettings.rows > kMaxDimension)
        return PSError::rangecheck;
    PSObject theFactor;
    if (inParams.dictGetByName(ioContext, "QFactor", theFactor) == PSError::noerror) {
        if (!theFactor.isNumber()) return PSError::typecheck;
        outSettings.qfactor = std::clamp(theFactor.numberValue(), 0.0, 1.0e6);
    }
    intEntry(ioContext, inParams, "ClrTransform", outSettings.clrTransform);
    if (outSettings.clrTransform < -1) outSettings.clrTransform = 1;
    const int32_t theColors = outSettings.colors;
    MV_TRY(readQuantTables(ioContext, inParams, theColors, outSettings.qfactor, outSettings.quant,
                           outSettings.quantSlot, outSettings.quantCount));
    MV_TRY(readHuffTables(ioContext, inParams, outSettings));
    MV_TRY(readSamples(ioContext, inParams, "HSamples", theColors, outSettings.hSamples));
    MV_TRY(readSamples(ioContext, inParams, "VSamples", theColors, outSettings.vSamples));
    // An interleaved MCU holds ten blocks at most (the codec samples the first component 2x2 and the
    // others 1x1 unless told otherwise).
    if (theColors > 1) {
        int theBlocks = 0;
        for (int32_t c = 0; c < theColors; ++c) {
            const int theDefault = c == 0 ? 2 : 1;
            theBlocks += (outSettings.hSamples[c] ? outSettings.hSamples[c] : theDefault) *
                         (outSettings.vSamples[c] ? outSettings.vSamples[c] : theDefault);
        }
        if (theBlocks > C_MAX_BLOCKS_IN_MCU) return PSError::rangecheck;
    }
    return PSError::noerror;
}

}  // namespace

// The decompressor with its error hook and its source manager, which lends the codec the source's
// buffered bytes and consumes them once the codec has used them.
struct DCTDecoder {
    ErrorHook error;
    jpeg_progress_mgr progress;
    PSContext* context;
    jpeg_source_mgr input;
    jpeg_decompress_struct codec;
    CPSStream* source;
    size_t lent;
    bool sourceEnded;
    bool created;
    bool finished;
    JSAMPROW row;
};

struct DCTEncoder {
    ErrorHook error;
    jpeg_destination_mgr output;
    jpeg_compress_struct codec;
    CPSStream* target;
    const DCTEncodeSettings* settings;
    bool created;
    JSAMPROW row;
    JOCTET buffer[kOutputBufferSize];
};

namespace {

DCTDecoder& decoderOf(j_decompress_ptr inCodec) { return *static_cast<DCTDecoder*>(inCodec->client_data); }
DCTEncoder& encoderOf(j_compress_ptr inCodec) { return *static_cast<DCTEncoder*>(inCodec->client_data); }

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr inCodec) {
    DCTDecoder& theDecoder = decoderOf(inCodec);
    if (theDecoder.lent) {
        theDecoder.source->consume(theDecoder.lent);
        theDecoder.lent = 0;
    }
    std::span<const uint8_t> theWindow;
    if (!theDecoder.sourceEnded) {
        try {
            theWindow = theDecoder.source->window();
        } catch (...) {
            theDecoder.error.thrown = std::current_exception();
        }
        if (theDecoder.error.thrown) failCodec(theDecoder.error);
    }
    if (theWindow.empty()) {
        // The end of the source ends the image.
        theDecoder.sourceEnded = true;
        theDecoder.input.next_input_byte = kEndOfImage;
        theDecoder.input.bytes_in_buffer = sizeof kEndOfImage;
        return TRUE;
    }
    theDecoder.input.next_input_byte = theWindow.data();
    theDecoder.input.bytes_in_buffer = theWindow.size();
    theDecoder.lent = theWindow.size();
    return TRUE;
}

void skipInput(j_decompress_ptr inCodec, long inCount) {
    jpeg_source_mgr& theInput = decoderOf(inCodec).input;
    if (inCount <= 0) return;
    size_t theCount = static_cast<size_t>(inCount);
    while (theCount > theInput.bytes_in_buffer) {
        theCount -= theInput.bytes_in_buffer;
        theInput.bytes_in_buffer = 0;
        fillInput(inCodec);
    }
    theInput.next_input_byte += theCount;
    theInput.bytes_in_buffer -= theCount;
}

void termSource(j_decompress_ptr) {}

// Called by the codec as it works through the data (every MCU row of every scan): a picture of many
// scans is stopped by the job's deadline, inside the one call that reads them all.
void onProgress(j_common_ptr inCodec) {
    DCTDecoder& theDecoder = *static_cast<DCTDecoder*>(inCodec->client_data);
    try {
        theDecoder.context->checkDeadline();
    } catch (...) {
        theDecoder.error.thrown = std::current_exception();
    }
    if (theDecoder.error.thrown) failCodec(theDecoder.error);
}

// Runs one codec call with the error exit armed: false when the codec failed (or a source or target
// threw, kept in the hook). Nothing in this frame has a destructor.
template <class Coder>
bool runStep(Coder& ioCoder, void (*inStep)(Coder&)) {
    if (setjmp(ioCoder.error.jump)) return false;
    inStep(ioCoder);
    return true;
}

void createDecoder(DCTDecoder& ioDecoder) {
    jpeg_create_decompress(&ioDecoder.codec);
    ioDecoder.created = true;
    ioDecoder.codec.client_data = &ioDecoder;
    ioDecoder.codec.src = &ioDecoder.input;
    ioDecoder.codec.progress = &ioDecoder.progress;
}

void readHeader(DCTDecoder& ioDecoder) {
    if (jpeg_read_header(&ioDecoder.codec, TRUE) != JPEG_HEADER_OK) ERREXIT(&ioDecoder.codec, JERR_NO_IMAGE);
}

void startDecompress(DCTDecoder& ioDecoder) { jpeg_start_decompress(&ioDecoder.codec); }

void readRow(DCTDecoder& ioDecoder) {
    if (jpeg_read_scanlines(&ioDecoder.codec, &ioDecoder.row, 1) != 1) ERREXIT(&ioDecoder.codec, JERR_INPUT_EOF);
}

void finishDecompress(DCTDecoder& ioDecoder) {
    ioDecoder.finished = true;
    jpeg_finish_decompress(&ioDecoder.codec);
}

void initOutput(j_compress_ptr inCodec) {
    DCTEncoder& theEncoder = encoderOf(inCodec);
    theEncoder.output.next_output_byte = theEncoder.buffer;
    theEncoder.output.free_in_buffer = sizeof theEncoder.buffer;
}

void writeOut(DCTEncoder& ioEncoder, size_t inCount) {
    size_t theWritten = 0;
    try {
        theWritten = ioEncoder.target->write(ioEncoder.buffer, inCount);
    } catch (...) {
        ioEncoder.error.thrown = std::current_exception();
    }
    if (ioEncoder.error.thrown) failCodec(ioEncoder.error);
    if (theWritten != inCount) {
        std::snprintf(ioEncoder.error.message, sizeof ioEncoder.error.message, "DCTEncode: the target took %zu of %zu bytes", theWritten,
                      inCount);
        failCodec(ioEncoder.error);
    }
}

boolean emptyOutput(j_compress_ptr inCodec) {
    DCTEncoder& theEncoder = encoderOf(inCodec);
    writeOut(theEncoder, sizeof theEncoder.buffer);
    initOutput(inCodec);
    return TRUE;
}

void termOutput(j_compress_ptr inCodec) {
    DCTEncoder& theEncoder = encoderOf(inCodec);
    writeOut(theEncoder, sizeof theEncoder.buffer - theEncoder.output.free_in_buffer);
}

void createEncoder(DCTEncoder& ioEncoder) {
    jpeg_create_compress(&ioEncoder.codec);
    ioEncoder.created = true;
    ioEncoder.codec.client_data = &ioEncoder;
    ioEncoder.codec.dest = &ioEncoder.output;
}

// Image size, colour spaces, tables and sampling, all before the start so that they shape the output.
void configureEncoder(DCTEncoder& ioEncoder) {
    jpeg_compress_struct& theCodec = ioEncoder.codec;
    const DCTEncodeSettings& theSettings = *ioEncoder.settings;
    const int theColors = theSettings.colors;
    theCodec.image_width = static_cast<JDIMENSION>(theSettings.columns);
    theCodec.image_height = static_cast<JDIMENSION>(theSettings.rows);
    theCodec.input_components = theColors;
    theCodec.in_color_space = theColors == 1 ? JCS_GRAYSCALE : theColors == 3 ? JCS_RGB : theColors == 4 ? JCS_CMYK : JCS_UNKNOWN;
    jpeg_set_defaults(&theCodec);
    if (theSettings.clrTransform >= 0 && (theColors == 3 || theColors == 4)) {
        if (theSettings.clrTransform != 0) jpeg_set_colorspace(&theCodec, theColors == 3 ? JCS_YCbCr : JCS_YCCK);
        else jpeg_set_colorspace(&theCodec, theColors == 3 ? JCS_RGB : JCS_CMYK);
    }
    // The filter writes its own Adobe marker; the codec's JFIF or Adobe marker would contradict it.
    theCodec.write_JFIF_header = FALSE;
    theCodec.write_Adobe_marker = FALSE;
    if (theSettings.quantCount > 0) {
        for (int t = 0; t < theSettings.quantCount; ++t) jpeg_add_quant_table(&theCodec, t, theSettings.quant[t], 100, TRUE);
        for (int c = 0; c < theColors; ++c) theCodec.comp_info[c].quant_tbl_no = theSettings.quantSlot[c];
    } else {
        jpeg_set_quality(&theCodec, static_cast<int>(std::clamp(theSettings.qfactor * 100.0, 0.0, 100.0)), TRUE);
    }
    if (theSettings.dcCount > 0) {
        for (int t = 0; t < theSettings.dcCount; ++t) {
            if (!theCodec.dc_huff_tbl_ptrs[t]) theCodec.dc_huff_tbl_ptrs[t] = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&theCodec));
            *theCodec.dc_huff_tbl_ptrs[t] = theSettings.dc[t];
        }
        for (int t = 0; t < theSettings.acCount; ++t) {
            if (!theCodec.ac_huff_tbl_ptrs[t]) theCodec.ac_huff_tbl_ptrs[t] = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&theCodec));
            *theCodec.ac_huff_tbl_ptrs[t] = theSettings.ac[t];
        }
        for (int c = 0; c < theColors; ++c) {
            theCodec.comp_info[c].dc_tbl_no = theSettings.dcSlot[c];
            theCodec.comp_info[c].ac_tbl_no = theSettings.acSlot[c];
        }
    }
    for (int c = 0; c < theColors; ++c) {
        if (theSettings.hSamples[c]) theCodec.comp_info[c].h_samp_factor = theSettings.hSamples[c];
        if (theSettings.vSamples[c]) theCodec.comp_info[c].v_samp_factor = theSettings.vSamples[c];
    }
}

// The Adobe marker's transform byte: 1 for YCbCr, 2 for YCCK, 0 for untransformed data.
JOCTET adobeTransform(const jpeg_compress_struct& inCodec) {
    return inCodec.jpeg_color_space == JCS_YCbCr ? 1 : inCodec.jpeg_color_space == JCS_YCCK ? 2 : 0;
}

void startCompress(DCTEncoder& ioEncoder) {
    jpeg_start_compress(&ioEncoder.codec, TRUE);
    const JOCTET theAdobe[12] = {'A', 'd', 'o', 'b', 'e', 0x00, 0x64, 0x00, 0x00, 0x00, 0x00, adobeTransform(ioEncoder.codec)};
    jpeg_write_marker(&ioEncoder.codec, JPEG_APP0 + 14, theAdobe, sizeof theAdobe);
}

void writeRow(DCTEncoder& ioEncoder) { jpeg_write_scanlines(&ioEncoder.codec, &ioEncoder.row, 1); }

void finishCompress(DCTEncoder& ioEncoder) { jpeg_finish_compress(&ioEncoder.codec); }

}  // namespace

DCTFilter::DCTFilter(CPSStream& inSourceOrTarget, const PSObject& inParams, StreamMode inMode, ExtLink inLink)
    : CPSFilter(inSourceOrTarget, inParams, inMode, inLink, "dct") {
    mStart = mSource.position();
    if (inMode == StreamMode::Write) {
        auto theSettings = std::make_unique<DCTEncodeSettings>();
        bool theMissing = true;
        mSetupResult = readEncodeSettings(context(), inParams, *theSettings, theMissing);
        if (!theMissing && mSetupResult == PSError::noerror) mSettings = std::move(theSettings);
    }
}

DCTFilter::~DCTFilter() {
    // The source may be gone already (reclaim frees newest first): only the codec is ended.
    if (mDecoder && mDecoder->created) jpeg_destroy_decompress(&mDecoder->codec);
    if (mEncoder && mEncoder->created) jpeg_destroy_compress(&mEncoder->codec);
    context().memory().release(mCharged);
}

void DCTFilter::endCodec() {
    if (mDecoder) {
        // The source gives up exactly what the codec used.
        if (mDecoder->lent) mSource.consume(mDecoder->lent - std::min(mDecoder->lent, mDecoder->input.bytes_in_buffer));
        if (mDecoder->created) jpeg_destroy_decompress(&mDecoder->codec);
        mDecoder.reset();
    }
    if (mEncoder) {
        if (mEncoder->created) jpeg_destroy_compress(&mEncoder->codec);
        mEncoder.reset();
    }
    // The window pointed into the row.
    mCur = mEnd = nullptr;
    mRow.reset();
    mRowSize = mRowFill = 0;
    context().memory().release(mCharged);
    mCharged = 0;
}

void DCTFilter::codecFailed(const char* inMessage) {
    std::snprintf(mMessage, sizeof mMessage, "%s", inMessage);
    setError();
    mCur = mEnd = nullptr;
    std::exception_ptr theThrown = mDecoder ? mDecoder->error.thrown : mEncoder ? mEncoder->error.thrown : nullptr;
    if (mDecoder) mDecoder->lent = 0;  // a failed source read consumes nothing more
    endCodec();
    if (theThrown) std::rethrow_exception(theThrown);
}

bool DCTFilter::startDecoding() {
    // The data start at the first 0xFF followed, after whatever, by 0xD8.
    int theByte;
    while ((theByte = mSource.getChar()) >= 0 && theByte != 0xFF) {
    }
    while (theByte >= 0 && theByte != kSOI) theByte = mSource.getChar();
    if (theByte < 0) return false;

    mDecoder = std::make_unique<DCTDecoder>();
    DCTDecoder& theDecoder = *mDecoder;
    initErrorHook(theDecoder.error, context().stderrStream());
    theDecoder.codec.err = &theDecoder.error.manager;
    theDecoder.source = &mSource;
    theDecoder.context = &context();
    theDecoder.progress.progress_monitor = onProgress;
    theDecoder.input.init_source = initSource;
    theDecoder.input.fill_input_buffer = fillInput;
    theDecoder.input.skip_input_data = skipInput;
    theDecoder.input.resync_to_restart = jpeg_resync_to_restart;
    theDecoder.input.term_source = termSource;
    theDecoder.input.next_input_byte = kStartOfImage;
    theDecoder.input.bytes_in_buffer = sizeof kStartOfImage;
    if (!runStep(theDecoder, createDecoder) || !runStep(theDecoder, readHeader)) {
        codecFailed(theDecoder.error.message);
        return false;
    }

    jpeg_decompress_struct& theCodec = theDecoder.codec;
    const int theComponents = theCodec.num_components;
    int32_t theTransform = theComponents == 3 ? 1 : 0;
    if (mParams.type() == OT_DICT) {
        intEntry(context(), mParams, "ClrTransform", theTransform);
        // Tables given in the dictionary replace those of the data; unusable ones are passed over.
        DCTEncodeSettings theTables;
        theTables.colors = std::min(theComponents, kMaxColors);
        if (readQuantTables(context(), mParams, theTables.colors, 1.0, theTables.quant, theTables.quantSlot, theTables.quantCount) ==
            PSError::noerror) {
            for (int c = 0; c < theTables.colors && theTables.quantCount > 0; ++c) {
                JQUANT_TBL* theTarget = theCodec.quant_tbl_ptrs[theCodec.comp_info[c].quant_tbl_no];
                if (!theTarget) continue;
                for (int k = 0; k < DCTSIZE2; ++k) theTarget->quantval[k] = static_cast<UINT16>(theTables.quant[theTables.quantSlot[c]][k]);
            }
        }
        if (readHuffTables(context(), mParams, theTables) == PSError::noerror && theTables.dcCount > 0) {
            for (int c = 0; c < theTables.colors; ++c) {
                JHUFF_TBL* theDC = theCodec.dc_huff_tbl_ptrs[theCodec.comp_info[c].dc_tbl_no];
                JHUFF_TBL* theAC = theCodec.ac_huff_tbl_ptrs[theCodec.comp_info[c].ac_tbl_no];
                if (theDC) *theDC = theTables.dc[theTables.dcSlot[c]];
                if (theAC) *theAC = theTables.ac[theTables.acSlot[c]];
            }
        }
    }
    if (!theCodec.saw_Adobe_marker) {
        if (theComponents == 3) {
            theCodec.jpeg_color_space = theTransform ? JCS_YCbCr : JCS_RGB;
            theCodec.out_color_space = JCS_RGB;
        } else if (theComponents == 4) {
            theCodec.jpeg_color_space = theTransform ? JCS_YCCK : JCS_CMYK;
            theCodec.out_color_space = JCS_CMYK;
        }
    }

    // What the codec will hold is charged before it allocates: its working rows, the output row and, for data of
    // several scans, the coefficients of the whole image.
    uint64_t theBytes = uint64_t{theCodec.image_width} * static_cast<uint64_t>(theComponents) * (kWorkingRows + 1);
    if (jpeg_has_multiple_scans(&theCodec)) {
        for (int c = 0; c < theComponents; ++c)
            theBytes += uint64_t{theCodec.comp_info[c].width_in_blocks} * theCodec.comp_info[c].height_in_blocks * sizeof(JBLOCK);
    }
    try {
        context().memory().charge(theBytes);
    } catch (...) {
        codecFailed("not enough memory for the image");
        throw;
    }
    mCharged = theBytes;

    if (!runStep(theDecoder, startDecompress)) {
        codecFailed(theDecoder.error.message);
        return false;
    }
    // The row is within the charge: the output is never wider than the image nor has more components.
    mRowSize = size_t{theCodec.output_width} * static_cast<size_t>(theCodec.output_components);
    mRow = std::make_unique<uint8_t[]>(mRowSize);
    theDecoder.row = mRow.get();
    return true;
}

bool DCTFilter::refill() {
    if (mMode != StreamMode::Read || mDone) return false;
    if (!mDecoder && !startDecoding()) {
        mDone = true;
        return false;
    }
    DCTDecoder& theDecoder = *mDecoder;
    if (theDecoder.codec.output_scanline >= theDecoder.codec.output_height) {
        mDone = true;
        if (!runStep(theDecoder, finishDecompress)) {
            codecFailed(theDecoder.error.message);
            return false;
        }
        endCodec();
        return false;
    }
    // A streamed image of any height stops at the job's deadline.
    context().checkDeadline();
    if (!runStep(theDecoder, readRow)) {
        mDone = true;
        codecFailed(theDecoder.error.message);
        return false;
    }
    mCur = mRow.get();
    mEnd = mCur + mRowSize;
    return true;
}

int64_t DCTFilter::position() { return mSource.position() - mStart; }

bool DCTFilter::setPosition(int64_t inPosition) {
    if (mMode != StreamMode::Read) return false;
    endCodec();
    mDone = false;
    mPushed = -1;
    mCur = mEnd = nullptr;
    if (mStatus == StreamStatus::Finished) mStatus = StreamStatus::Open;
    return mSource.setPosition(mStart + inPosition);
}

bool DCTFilter::startEncoding() {
    if (!mSettings) return false;
    const DCTEncodeSettings& theSettings = *mSettings;
    mRowSize = size_t(theSettings.columns) * static_cast<size_t>(theSettings.colors);
    const size_t theBytes = mRowSize * (1 + kWorkingRows);
    context().memory().charge(theBytes);
    mCharged = theBytes;
    mRow = std::make_unique<uint8_t[]>(mRowSize);
    mRowFill = 0;

    mEncoder = std::make_unique<DCTEncoder>();
    DCTEncoder& theEncoder = *mEncoder;
    initErrorHook(theEncoder.error, context().stderrStream());
    theEncoder.codec.err = &theEncoder.error.manager;
    theEncoder.target = &mSource;
    theEncoder.settings = &theSettings;
    theEncoder.row = mRow.get();
    theEncoder.output.init_destination = initOutput;
    theEncoder.output.empty_output_buffer = emptyOutput;
    theEncoder.output.term_destination = termOutput;
    if (!runStep(theEncoder, createEncoder) || !runStep(theEncoder, configureEncoder) || !runStep(theEncoder, startCompress)) {
        codecFailed(theEncoder.error.message);
        return false;
    }
    return true;
}

bool DCTFilter::compressRow() {
    DCTEncoder& theEncoder = *mEncoder;
    if (!runStep(theEncoder, writeRow)) {
        codecFailed(theEncoder.error.message);
        return false;
    }
    mRowFill = 0;
    return true;
}

size_t DCTFilter::write(const void* inData, size_t inCount) {
    if (mMode != StreamMode::Write || mStatus != StreamStatus::Open) return 0;
    context().environment().spend(inCount);  // encoding is charged to the poll, as decoding is
    if (!mEncoder && !startEncoding()) return 0;
    const auto* theBytes = static_cast<const uint8_t*>(inData);
    size_t theTaken = 0;
    while (theTaken < inCount && mEncoder && mEncoder->codec.next_scanline < mEncoder->codec.image_height) {
        const size_t theCount = std::min(inCount - theTaken, mRowSize - mRowFill);
        std::memcpy(mRow.get() + mRowFill, theBytes + theTaken, theCount);
        mRowFill += theCount;
        theTaken += theCount;
        if (mRowFill == mRowSize && !compressRow()) break;
    }
    return theTaken;
}

int DCTFilter::putc(int inByte) {
    const uint8_t theByte = static_cast<uint8_t>(inByte);
    return write(&theByte, 1) == 1 ? 0 : -1;
}

void DCTFilter::close() {
    if (mStatus != StreamStatus::Closed) {
        if (mEncoder && mStatus == StreamStatus::Open && mEncoder->codec.next_scanline < mEncoder->codec.image_height) {
            std::snprintf(mMessage, sizeof mMessage, "DCTEncode: closed after %u of %u rows", mEncoder->codec.next_scanline,
                          mEncoder->codec.image_height);
            setError();
        } else if (mEncoder && mStatus == StreamStatus::Open && !runStep(*mEncoder, finishCompress)) {
            try {
                codecFailed(mEncoder->error.message);
            } catch (...) {
                CPSFilter::close();
                throw;
            }
        }
        endCodec();
    }
    CPSFilter::close();
}

PSError makeDCTDecode(const FilterArgs& inArgs, CPSStream*& outFilter) {
    outFilter = new DCTFilter(inArgs.source, inArgs.params, StreamMode::Read, inArgs.link);
    return PSError::noerror;
}

PSError makeDCTEncode(const FilterArgs& inArgs, CPSStream*& outFilter) {
    auto* theFilter = new DCTFilter(inArgs.source, inArgs.params, StreamMode::Write, inArgs.link);
    if (const PSError theError = theFilter->setupResult(); theError != PSError::noerror) {
        delete theFilter;
        return theError;
    }
    outFilter = theFilter;
    return PSError::noerror;
}
