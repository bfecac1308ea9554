// Graphics exporters: the pixels of an input graphics world written in the exporter's format into a
// handle or a file, with the quality, depth and resolution asked.
#include "platform/quicktime/engine/Components.h"
#include "platform/quicktime/engine/EngineCalls.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qt::engine {

namespace {

// A component without a format, such as the base exporter, does not pass, because there is nothing
// it could encode. Callers can follow component and use the exporter state once this is true.
bool IsExporter(Instance inInstance) {
    return inInstance != nullptr && inInstance->kind == InstanceKind::Exporter &&
           inInstance->component->format != PictureFormat::None;
}

// Writes the bytes to a new file beside the destination and renames it into place.
OSErr WriteFileBytes(const std::string& inPath, const std::vector<uint8_t>& inBytes) {
    // Beside the destination, so that both are in the same directory and the rename can replace
    // the old file in one step.
    const std::string theTemporary = inPath + ".mvqt-partial";
    // O_EXCL makes the open fail if the temporary name is already there, so two exports to one
    // path cannot write into the same partial file; the second gets kIOErr.
    const int theFile = open(theTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (theFile < 0) return errno == ENOENT ? kFileNotFound : kIOErr;
    size_t theDone = 0;
    OSErr theError = kNoErr;
    while (theDone < inBytes.size()) {
        // write may take fewer bytes than asked, so each round goes on from theDone: after 4096 of
        // 10000 bytes, the next asks for 5904.
        const ssize_t theCount = write(theFile, inBytes.data() + theDone, inBytes.size() - theDone);
        // Interrupted by a signal before anything was written; the same bytes are tried again.
        if (theCount < 0 && errno == EINTR) continue;
        // A count of 0 is an error too, as the loop would otherwise never end. A full disk gets a
        // code of its own.
        if (theCount <= 0) {
            theError = errno == ENOSPC ? OSErr(-34) : kIOErr;
            break;
        }
        theDone += size_t(theCount);
    }
    // Some file systems report a failed write only on close, so its result counts. An error found
    // earlier is kept, being nearer the cause.
    if (close(theFile) != 0 && theError == kNoErr) theError = kIOErr;
    // The destination is touched only here, once all bytes are written and the file is closed;
    // until then a failure leaves an existing file as it was.
    if (theError == kNoErr && std::rename(theTemporary.c_str(), inPath.c_str()) != 0) theError = kIOErr;
    if (theError != kNoErr) unlink(theTemporary.c_str());
    return theError;
}

}  // namespace

ComponentResult ExporterMIMEList(Instance inExporter, AtomContainer* outList) {
    // Tests the kind alone instead of calling IsExporter, so a component without a format can be
    // asked for its list too.
    if (inExporter == nullptr || inExporter->kind != InstanceKind::Exporter) return kSelectorNotSupported;
    if (outList == nullptr) return kParamErr;
    *outList = MIMEListOf(*inExporter->component);
    return *outList == nullptr ? kMemFull : kNoErr;
}

ComponentResult ExporterDefaultExtension(Instance inExporter, FourCC* outExtension) {
    if (!IsExporter(inExporter)) return kSelectorNotSupported;
    if (outExtension == nullptr) return kParamErr;
    // The first extension of the list, padded with blanks to four characters.
    char theText[5] = "    ";
    const char* theList = inExporter->component->extensions;
    // Stops at the first comma or after four characters: "jpg,jpeg" gives 'jpg ', and a longer
    // extension is cut. The fifth char stays the terminating zero.
    for (int i = 0; i < 4 && theList[i] != '\0' && theList[i] != ','; ++i) theText[i] = theList[i];
    *outExtension = MakeFourCC(theText);
    return kNoErr;
}

ComponentResult ExporterSetInputGWorld(Instance inExporter, GWorld inWorld) {
    if (!IsExporter(inExporter)) return kSelectorNotSupported;
    // Null is accepted here and refused by ExporterExport, so it can be used to let go of a world
    // that is about to be disposed of.
    inExporter->exporter.input = inWorld;
    return kNoErr;
}

ComponentResult ExporterSetOutputHandle(Instance inExporter, Handle inOutput) {
    if (!IsExporter(inExporter)) return kSelectorNotSupported;
    inExporter->exporter.outputHandle = inOutput;
    // Only one destination is held at a time, and the last one set wins. A null handle therefore
    // leaves the exporter with none.
    inExporter->exporter.outputFile.reset();
    return kNoErr;
}

ComponentResult ExporterSetOutputFile(Instance inExporter, FileRef inFile) {
    if (!IsExporter(inExporter)) return kSelectorNotSupported;
    if (inFile == nullptr) return kParamErr;
    try {
        // The copy is made before the handle is dropped, so running out of memory leaves the
        // earlier destination in place.
        inExporter->exporter.outputFile = std::make_unique<FileRefRec>(*inFile);
    } catch (const std::bad_alloc&) {
        return kMemFull;
    }
    inExporter->exporter.outputHandle = nullptr;
    return kNoErr;
}

ComponentResult ExporterSetQuality(Instance inExporter, int32_t inQuality) {
    if (!IsExporter(inExporter)) return kSelectorNotSupported;
    if (inQuality < 0 || inQuality > 1024) return kParamErr;
    inExporter->exporter.quality = inQuality;
    return kNoErr;
}

ComponentResult ExporterQuality(Instance inExporter, int32_t* outQuality) {
    if (!IsExporter(inExporter)) return kSelectorNotSupported;
    if (outQuality == nullptr) return kParamErr;
    *outQuality = inExporter->exporter.quality;
    return kNoErr;
}

// Interlaced writing is not offered by the encoders: only "none" (0) is taken.
ComponentResult ExporterSetInterlace(Instance inExporter, uint32_t inStyle) {
    if (!IsExporter(inExporter)) return kSelectorNotSupported;
    if (inStyle != 0) return kSelectorNotSupported;
    inExporter->exporter.interlace = inStyle;
    return kNoErr;
}

ComponentResult ExporterInterlace(Instance inExporter, uint32_t* outStyle) {
    if (!IsExporter(inExporter)) return kSelectorNotSupported;
    if (outStyle == nullptr) return kParamErr;
    *outStyle = inExporter->exporter.interlace;
    return kNoErr;
}

ComponentResult ExporterSetDepth(Instance inExporter, int32_t inDepth) {
    if (!IsExporter(inExporter)) return kSelectorNotSupported;
    // 0 follows the input and 40 is 8-bit gray. Whether a format can write the depth is not tested
    // here; the value goes to the encoder with the export.
    if (inDepth != 0 && inDepth != 8 && inDepth != 24 && inDepth != 32 && inDepth != 40) return kParamErr;
    inExporter->exporter.depth = inDepth;
    return kNoErr;
}

ComponentResult ExporterDepth(Instance inExporter, int32_t* outDepth) {
    if (!IsExporter(inExporter)) return kSelectorNotSupported;
    if (outDepth == nullptr) return kParamErr;
    *outDepth = inExporter->exporter.depth;
    return kNoErr;
}

ComponentResult ExporterSetResolution(Instance inExporter, Fixed inHorizontal, Fixed inVertical) {
    if (!IsExporter(inExporter)) return kSelectorNotSupported;
    // Both values are tested before either is stored, so a refused call does not leave a mixed
    // pair.
    if (inHorizontal <= 0 || inVertical <= 0) return kParamErr;
    inExporter->exporter.hRes = inHorizontal;
    inExporter->exporter.vRes = inVertical;
    return kNoErr;
}

ComponentResult ExporterResolution(Instance inExporter, Fixed* outHorizontal, Fixed* outVertical) {
    if (!IsExporter(inExporter)) return kSelectorNotSupported;
    if (outHorizontal != nullptr) *outHorizontal = inExporter->exporter.hRes;
    if (outVertical != nullptr) *outVertical = inExporter->exporter.vRes;
    return kNoErr;
}

ComponentResult ExporterExport(Instance inExporter, uint64_t* outBytesWritten) {
    if (!IsExporter(inExporter)) return kSelectorNotSupported;
    // Set first, so the early returns below leave the caller with 0 bytes.
    if (outBytesWritten != nullptr) *outBytesWritten = 0;
    ExporterState& theState = inExporter->exporter;
    if (theState.input == nullptr) return kParamErr;
    if (theState.outputHandle == nullptr && !theState.outputFile) return kParamErr;
    const PixMapRec& thePixels = theState.input->pixMap;
    std::vector<uint8_t> theBGRA;
    OSErr theError = PixelsToBGRA(thePixels, theBGRA);
    if (theError != kNoErr) return theError;
    EncodeOptions theOptions;
    theOptions.quality = theState.quality;
    // With no depth asked, a 32-bit world is written with 32 bits and any other with 24, so an
    // 8-bit world becomes 24-bit, not 8-bit.
    theOptions.depth = theState.depth != 0 ? theState.depth : (thePixels.pixelSize == 32 ? 32 : 24);
    theOptions.hRes = theState.hRes;
    theOptions.vRes = theState.vRes;
    std::vector<uint8_t> theBytes;
    // Encoded wholly into memory before the destination is touched, so a failed encoding changes
    // neither handle nor file. Right and bottom serve as width and height, which relies on bounds
    // that start at 0, 0.
    theError = EncodePicture(inExporter->component->format, theBGRA.data(), thePixels.bounds.right,
                             thePixels.bounds.bottom, theOptions, theBytes);
    if (theError != kNoErr) return theError;
    if (theState.outputHandle != nullptr) {
        // The handle must have its new size before the copy, which writes straight into its bytes.
        // A handle that was larger is cut to the encoded size.
        theError = SetHandleSize(theState.outputHandle, int64_t(theBytes.size()));
        if (theError != kNoErr) return theError;
        std::memcpy(theState.outputHandle->bytes.data(), theBytes.data(), theBytes.size());
    } else {
        theError = WriteFileBytes(PathOf(theState.outputFile.get()), theBytes);
        if (theError != kNoErr) return theError;
    }
    if (outBytesWritten != nullptr) *outBytesWritten = theBytes.size();
    return kNoErr;
}

}  // namespace qt::engine
