// Graphics importers: the bytes of a file, a handle or a 'ptr ' record, decoded picture by picture as
// they are asked for, and drawn into a graphics world through a matrix, source rectangle and mode.
#include "platform/quicktime/engine/CodecWorker.h"
#include "platform/quicktime/engine/Components.h"
#include "platform/quicktime/engine/EngineCalls.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qt::engine {

namespace {

// Each call that takes an instance asks this before it touches the importer state, so null and
// instances of another kind get kSelectorNotSupported.
bool IsImporter(Instance inInstance) {
    return inInstance != nullptr && inInstance->kind == InstanceKind::Importer;
}

// A view and not a copy: it holds only as long as the source stays set and its bytes stay where
// they are. Without a source it is empty.
std::span<const uint8_t> BytesOf(const ImporterState& inState) {
    switch (inState.source) {
        case ImporterState::Source::Handle:
            return {inState.dataHandle->bytes.data(), inState.dataHandle->bytes.size()};
        case ImporterState::Source::Pointer:
            return {static_cast<const uint8_t*>(inState.pointer.data), size_t(inState.pointer.size)};
        case ImporterState::Source::File:
            return {inState.fileBytes.data(), inState.fileBytes.size()};
        default:
            return {};
    }
}

// Forgets what was read of the previous source.
void ResetSource(ImporterState& ioState) {
    ioState.source = ImporterState::Source::None;
    ioState.dataHandle = nullptr;
    ioState.pointer = PointerRecord{};
    ioState.file.reset();
    ioState.fileBytes.clear();
    ioState.format = PictureFormat::None;
    ioState.imageIndex = 1;
    ioState.imageCount.reset();
    ioState.decoded.reset();
}

// The format the bytes are read as: their own when they have a signature, else the component's.
void ChooseFormat(Instance ioImporter) {
    ImporterState& theState = ioImporter->importer;
    const PictureFormat theSniffed = SniffPicture(BytesOf(theState));
    theState.format = theSniffed != PictureFormat::None ? theSniffed : ioImporter->component->format;
    // The engine has a picture: its codec worker starts loading the codecs while the caller goes on.
    if (theState.format != PictureFormat::None) StartCodecWorkers();
}

// The one way to the decoded picture. The first caller pays for the decoding, and later calls for
// the same index get the kept result. The pointer is good until another index is decoded or the
// source is reset.
ComponentResult DecodedOf(Instance inImporter, const DecodedPicture*& outPicture) {
    ImporterState& theState = inImporter->importer;
    if (theState.source == ImporterState::Source::None) return kCouldNotGetData;
    // Setting the index does not drop the kept picture. The mismatch is noticed here, so going
    // back to the same index before the next use costs nothing.
    if (!theState.decoded || theState.decodedIndex != theState.imageIndex) {
        DecodedPicture thePicture;
        // Indexes are 1-based for callers and 0-based for the decoder. A failure is not
        // remembered, so the next call tries again.
        const OSErr theError = DecodePicture(theState.format, BytesOf(theState), theState.imageIndex - 1, thePicture);
        if (theError != kNoErr) return theError;
        // The count that came with the picture spares its own reading of the bytes.
        if (!theState.imageCount && thePicture.count > 0) theState.imageCount = thePicture.count;
        theState.decoded = std::move(thePicture);
        theState.decodedIndex = theState.imageIndex;
    }
    outPicture = &*theState.decoded;
    return kNoErr;
}

OSErr ReadFileBytes(const std::string& inPath, std::vector<uint8_t>& outBytes) {
    const int theFile = open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (theFile < 0) return errno == ENOENT ? kFileNotFound : kIOErr;
    struct stat theInfo{};
    // Every step after the open reports through this variable instead of returning, so the one
    // close below is always reached.
    OSErr theError = kNoErr;
    // Only regular files have a size that says how much to read, so directories, pipes and devices
    // are refused.
    if (fstat(theFile, &theInfo) != 0 || !S_ISREG(theInfo.st_mode)) theError = kIOErr;
    else if (theInfo.st_size > kMaxHandleBytes) theError = kMemFull;
    if (theError == kNoErr) {
        try {
            outBytes.resize(size_t(theInfo.st_size));
        } catch (const std::bad_alloc&) {
            theError = kMemFull;
        }
    }
    size_t theDone = 0;
    // read may deliver less than was asked, so it goes on from theDone. An interrupted call is
    // repeated. An end of file before the expected size means the file shrank meanwhile, and that
    // is an error and not a short result. An empty file skips the loop and succeeds.
    while (theError == kNoErr && theDone < outBytes.size()) {
        const ssize_t theCount = read(theFile, outBytes.data() + theDone, outBytes.size() - theDone);
        if (theCount < 0 && errno == EINTR) continue;
        if (theCount <= 0) theError = kIOErr;
        else theDone += size_t(theCount);
    }
    close(theFile);
    return theError;
}

}  // namespace

OSErr ImporterForFile(FileRef inFile, Instance* outImporter) {
    if (outImporter == nullptr || inFile == nullptr) return kParamErr;
    *outImporter = nullptr;
    std::vector<uint8_t> theBytes;
    // The whole file is read once, here. Later changes to the file on disk do not reach this
    // importer.
    const OSErr theError = ReadFileBytes(PathOf(inFile), theBytes);
    if (theError != kNoErr) return theError;
    // The bytes choose the component first, and the name's extension is asked only when they lead
    // to none. Both come before NewInstance, so a file no component takes leaves no instance to
    // clean up.
    const ComponentRec* theComponent = ComponentFor(kGraphicsImporterType, SniffPicture(theBytes));
    if (theComponent == nullptr) theComponent = ImporterForExtension(inFile->name);
    if (theComponent == nullptr) return kCantFindHandler;
    Instance theImporter = NewInstance(*theComponent, InstanceKind::Importer);
    if (theImporter == nullptr) return kMemFull;
    ImporterState& theState = theImporter->importer;
    // The importer keeps a copy, so the caller may dispose of its own reference at once.
    theState.file = std::make_unique<FileRefRec>(*inFile);
    theState.fileBytes = std::move(theBytes);
    theState.source = ImporterState::Source::File;
    ChooseFormat(theImporter);
    *outImporter = theImporter;
    return kNoErr;
}

// Keeps the handle itself and does not copy its bytes, so it has to stay alive while pictures are
// still to be decoded from it. Bytes changed after a decode are not noticed until the source is
// set again.
ComponentResult ImporterSetDataHandle(Instance inImporter, Handle inData) {
    if (!IsImporter(inImporter)) return kSelectorNotSupported;
    if (inData == nullptr) return kNilHandle;
    ResetSource(inImporter->importer);
    inImporter->importer.source = ImporterState::Source::Handle;
    inImporter->importer.dataHandle = inData;
    ChooseFormat(inImporter);
    return kNoErr;
}

ComponentResult ImporterSetDataReference(Instance inImporter, Handle inReference, FourCC inKind) {
    if (!IsImporter(inImporter)) return kSelectorNotSupported;
    if (inKind != kPointerDataRef) return kCouldNotGetData;  // no other data reference reaches the bytes
    // The handle has to hold a full PointerRecord, since that many bytes are copied out of it
    // next.
    if (inReference == nullptr || inReference->bytes.size() < sizeof(PointerRecord)) return kParamErr;
    PointerRecord theRecord;
    // Copied and not cast, because the bytes of a handle need not be aligned for the record. The
    // record is the importer's own after this, but the memory it points to remains the caller's.
    std::memcpy(&theRecord, inReference->bytes.data(), sizeof theRecord);
    // Checked before ResetSource, so a refused record leaves the former source in use.
    if (theRecord.data == nullptr && theRecord.size > 0) return kParamErr;
    ResetSource(inImporter->importer);
    inImporter->importer.source = ImporterState::Source::Pointer;
    inImporter->importer.pointer = theRecord;
    ChooseFormat(inImporter);
    return kNoErr;
}

// Answers a fresh copy that the caller disposes of. *outFile stays null, without an error, when
// the bytes came from a handle or a pointer.
ComponentResult ImporterDataFile(Instance inImporter, FileRef* outFile) {
    if (!IsImporter(inImporter)) return kSelectorNotSupported;
    if (outFile == nullptr) return kParamErr;
    *outFile = nullptr;
    if (inImporter->importer.file) *outFile = new (std::nothrow) FileRefRec(*inImporter->importer.file);
    return kNoErr;
}

// Answers the very handle that was set, not a copy, and null for any other source.
ComponentResult ImporterDataHandle(Instance inImporter, Handle* outData) {
    if (!IsImporter(inImporter)) return kSelectorNotSupported;
    if (outData == nullptr) return kParamErr;
    *outData = inImporter->importer.dataHandle;
    return kNoErr;
}

// Lends the importer's view of its bytes: the address is not the caller's to free and does not
// outlast a change of source. No source gives size 0 and kNoErr.
ComponentResult ImporterDataBytes(Instance inImporter, const uint8_t** outData, int64_t* outSize) {
    if (!IsImporter(inImporter)) return kSelectorNotSupported;
    if (outData == nullptr || outSize == nullptr) return kParamErr;
    const std::span<const uint8_t> theBytes = BytesOf(inImporter->importer);
    *outData = theBytes.data();
    *outSize = int64_t(theBytes.size());
    return kNoErr;
}

// The verdict is in *outValid and the result only tells whether one could be reached. It covers
// the picture at the current index.
ComponentResult ImporterValidate(Instance inImporter, uint8_t* outValid) {
    if (!IsImporter(inImporter)) return kSelectorNotSupported;
    if (outValid == nullptr) return kParamErr;
    *outValid = 0;
    ImporterState& theState = inImporter->importer;
    if (theState.format != inImporter->component->format) return kNoErr;  // another format's bytes
    const DecodedPicture* thePicture = nullptr;
    const ComponentResult theError = DecodedOf(inImporter, thePicture);
    // Running out of memory or time says nothing about the bytes, so it is returned as an error.
    // Any other failure to decode counts as the answer 0.
    if (theError == kMemFull || theError == kTimedOut) return theError;
    *outValid = theError == kNoErr ? 1 : 0;
    return kNoErr;
}

ComponentResult ImporterMIMEList(Instance inImporter, AtomContainer* outList) {
    if (!IsImporter(inImporter)) return kSelectorNotSupported;
    if (outList == nullptr) return kParamErr;
    *outList = MIMEListOf(*inImporter->component);
    return *outList == nullptr ? kMemFull : kNoErr;
}

// The count is worked out once per source. DecodedOf may have stored it already, in which case the
// bytes are not read again.
ComponentResult ImporterImageCount(Instance inImporter, uint32_t* outCount) {
    if (!IsImporter(inImporter)) return kSelectorNotSupported;
    if (outCount == nullptr) return kParamErr;
    ImporterState& theState = inImporter->importer;
    if (theState.source == ImporterState::Source::None) return kCouldNotGetData;
    if (!theState.imageCount) {
        uint32_t theCount = 0;
        const OSErr theError = CountPictures(theState.format, BytesOf(theState), theCount);
        if (theError != kNoErr) return theError;
        theState.imageCount = theCount;
    }
    *outCount = *theState.imageCount;
    return kNoErr;
}

ComponentResult ImporterSetImageIndex(Instance inImporter, uint32_t inIndex) {
    if (!IsImporter(inImporter)) return kSelectorNotSupported;
    uint32_t theCount = 0;
    const ComponentResult theError = ImporterImageCount(inImporter, &theCount);
    if (theError != kNoErr) return theError;
    // The index runs from 1 to the count, and a refused one leaves the present index alone.
    // Nothing is decoded here: DecodedOf does that at the next use.
    if (inIndex < 1 || inIndex > theCount) return kParamErr;
    inImporter->importer.imageIndex = inIndex;
    return kNoErr;
}

ComponentResult ImporterNaturalBounds(Instance inImporter, QDRect* outBounds) {
    if (!IsImporter(inImporter)) return kSelectorNotSupported;
    if (outBounds == nullptr) return kParamErr;
    const DecodedPicture* thePicture = nullptr;
    const ComponentResult theError = DecodedOf(inImporter, thePicture);
    if (theError != kNoErr) return theError;
    *outBounds = QDRect{0, 0, int16_t(thePicture->height), int16_t(thePicture->width)};
    return kNoErr;
}

// Pictures are drawn as they are stored: none has an orientation of its own here.
ComponentResult ImporterDefaultMatrix(Instance inImporter, Matrix* outMatrix, uint8_t* outHas) {
    if (!IsImporter(inImporter)) return kSelectorNotSupported;
    if (outMatrix == nullptr) return kParamErr;
    SetIdentityMatrix(outMatrix);
    if (outHas != nullptr) *outHas = 0;
    return kNoErr;
}

// The new handle is the caller's. Size, resolution and depth come from the decoded picture, while
// the codec type and the name come from the component.
ComponentResult ImporterImageDescription(Instance inImporter, Handle* outDescription) {
    if (!IsImporter(inImporter)) return kSelectorNotSupported;
    if (outDescription == nullptr) return kParamErr;
    *outDescription = nullptr;
    const DecodedPicture* thePicture = nullptr;
    const ComponentResult theError = DecodedOf(inImporter, thePicture);
    if (theError != kNoErr) return theError;
    ImageDescription theDescription;
    theDescription.codecType = inImporter->component->what.subtype;
    theDescription.width = int16_t(thePicture->width);
    theDescription.height = int16_t(thePicture->height);
    theDescription.hRes = thePicture->hRes;
    theDescription.vRes = thePicture->vRes;
    theDescription.depth = thePicture->depth;
    const char* theName = inImporter->component->descriptionName;
    // The name is a Pascal string: a length byte and then at most 31 characters, so a longer name
    // is cut.
    theDescription.name[0] = uint8_t(std::min<size_t>(std::strlen(theName), 31));
    std::memcpy(theDescription.name + 1, theName, theDescription.name[0]);
    Handle theHandle = HandleFromBytes(&theDescription, sizeof theDescription);
    if (theHandle == nullptr) return kMemFull;
    // Marks the description as CMYK with a colour space extension. If that cannot be added the
    // whole handle is given up, so no caller gets a description that silently lacks it.
    if (!thePicture->CMYK().empty()) {
        static constexpr uint8_t kCMYK[4] = {'c', 'm', 'y', 'k'};
        if (!AddImageDescriptionExtension(theHandle, kColorSpaceExtension, kCMYK, sizeof kCMYK)) {
            DisposeHandle(theHandle);
            return kMemFull;
        }
    }
    *outDescription = theHandle;
    return kNoErr;
}

ComponentResult ImporterColorProfile(Instance inImporter, Handle* outProfile) {
    if (!IsImporter(inImporter)) return kSelectorNotSupported;
    if (outProfile == nullptr) return kParamErr;
    *outProfile = nullptr;
    const DecodedPicture* thePicture = nullptr;
    const ComponentResult theError = DecodedOf(inImporter, thePicture);
    if (theError != kNoErr) return theError;
    // A picture without a profile is no error: the caller gets kNoErr and a null handle, so it has
    // to look at the handle as well as the result.
    if (thePicture->iccProfile.empty()) return kNoErr;
    *outProfile = HandleFromBytes(thePicture->iccProfile.data(), thePicture->iccProfile.size());
    return *outProfile == nullptr ? kMemFull : kNoErr;
}

ComponentResult ImporterDrawsAllPixels(Instance inImporter, int16_t* outAnswer) {
    if (!IsImporter(inImporter)) return kSelectorNotSupported;
    if (outAnswer == nullptr) return kParamErr;
    const DecodedPicture* thePicture = nullptr;
    const ComponentResult theError = DecodedOf(inImporter, thePicture);
    if (theError != kNoErr) return theError;
    *outAnswer = thePicture->hasAlpha ? kDoesNotDrawAllPixels : kDrawsAllPixels;
    return kNoErr;
}

// The world is kept as a plain pointer and has to live until the last draw into it. Null means the
// thread's current world, looked up at each draw.
ComponentResult ImporterSetGWorld(Instance inImporter, GWorld inWorld, Device) {
    if (!IsImporter(inImporter)) return kSelectorNotSupported;
    inImporter->importer.world = inWorld;
    return kNoErr;
}

ComponentResult ImporterSetMatrix(Instance inImporter, const Matrix* inMatrix) {
    if (!IsImporter(inImporter)) return kSelectorNotSupported;
    // Null takes the matrix away, and DrawPixels then gets a null pointer instead of an identity
    // matrix.
    if (inMatrix == nullptr) inImporter->importer.matrix.reset();
    else inImporter->importer.matrix = *inMatrix;
    return kNoErr;
}

ComponentResult ImporterSetQuality(Instance inImporter, int32_t inQuality) {
    if (!IsImporter(inImporter)) return kSelectorNotSupported;
    inImporter->importer.quality = inQuality;
    return kNoErr;
}

ComponentResult ImporterSetSourceRect(Instance inImporter, const QDRect* inRect) {
    if (!IsImporter(inImporter)) return kSelectorNotSupported;
    // Null goes back to the whole picture. Its size is looked up at the draw, so it follows the
    // image index.
    if (inRect == nullptr) inImporter->importer.sourceRect.reset();
    else inImporter->importer.sourceRect = *inRect;
    return kNoErr;
}

ComponentResult ImporterSetGraphicsMode(Instance inImporter, int32_t inMode, const RGB16* inColor) {
    if (!IsImporter(inImporter)) return kSelectorNotSupported;
    inImporter->importer.mode = inMode;
    // A null colour leaves the former one in force, so the mode can be changed alone.
    if (inColor != nullptr) inImporter->importer.modeColor = *inColor;
    return kNoErr;
}

// Brings the settings together: it finds the world, has the picture decoded if need be, and hands
// the pixels to DrawPixels. The settings stay in force, so the same importer can draw again.
ComponentResult ImporterDraw(Instance inImporter) {
    if (!IsImporter(inImporter)) return kSelectorNotSupported;
    ImporterState& theState = inImporter->importer;
    GWorld theWorld = theState.world != nullptr ? theState.world : State().currentWorld;
    if (theWorld == nullptr) return kParamErr;
    const DecodedPicture* thePicture = nullptr;
    const ComponentResult theError = DecodedOf(inImporter, thePicture);
    if (theError != kNoErr) return theError;
    // A CMYK picture keeps its own samples in a CMYK world; every other world takes its RGB.
    const bool theInks = !thePicture->CMYK().empty() && theWorld->pixMap.format == MakeFourCC("cmyk");
    // CMYK and BGRA samples both take 4 bytes a pixel, with no padding between rows, so one row
    // length serves both: 100 pixels make 400 bytes. theInks tells DrawPixels which of the two it
    // was given.
    const SourcePixels theSource{theInks ? thePicture->CMYK().data() : thePicture->BGRA().data(), thePicture->width,
                                 thePicture->height, ptrdiff_t(thePicture->width) * 4, thePicture->hasAlpha, theInks};
    const QDRect theSourceRect =
        theState.sourceRect.value_or(QDRect{0, 0, int16_t(thePicture->height), int16_t(thePicture->width)});
    return DrawPixels(theSource, theSourceRect, theState.matrix ? &*theState.matrix : nullptr, theState.mode,
                      theState.modeColor, theWorld->pixMap, nullptr);
}

}  // namespace qt::engine
