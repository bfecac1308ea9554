// The engine's side of its codec library: loaded at the first picture decode or count, export or movie
// that needs it, and the calls of PictureCodec.h and MovieReader.h sent through its table.
#include "platform/quicktime/engine/CodecTable.h"
#include "platform/quicktime/engine/EngineObjects.h"

#include "platform/eventlog/EventLog.h"
#include "platform/quicktime/LibraryFile.h"

#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

// Defined when a program links the codec library's objects with the engine's (the fuzz targets): then
// the table is taken from there, and no library is loaded.
extern "C" __attribute__((weak, visibility("hidden"))) const qt::engine::CodecTable* MVQuickTimeCodecs(
    uint32_t inVersion, const qt::engine::CodecHost* inHost);

namespace qt::engine {

namespace {

constexpr const char* kCodecLibrary = "libmvquicktimecodecs.so";

OperationLimits CodecThreadLimits() { return State().limits; }

constexpr char kCodecBuild[] = MV_CODEC_BUILD;
constexpr CodecHost kCodecHost{sizeof(CodecHost), kCodecBuild, CodecThreadLimits, PastDeadline, SizeAllowed, Refuse};

const CodecTable* CodecTableFrom(CodecEntry inEntry) {
    const CodecTable* theTable = inEntry != nullptr ? inEntry(kCodecInterfaceVersion, &kCodecHost) : nullptr;
    return theTable != nullptr && theTable->version == kCodecInterfaceVersion && theTable->size >= sizeof(CodecTable) &&
                   theTable->build != nullptr && std::strcmp(theTable->build, kCodecBuild) == 0
               ? theTable
               : nullptr;
}

// The codec library beside this one's file (a link to the engine resolved), never one the library path or
// the working folder would find; a file cut short is not loaded.
const CodecTable* LoadCodecTable(std::string& outWhy) {
    if (MVQuickTimeCodecs != nullptr) return CodecTableFrom(MVQuickTimeCodecs);
    Dl_info theInfo{};
    std::string thePath;
    if (dladdr(reinterpret_cast<const void*>(&kCodecHost), &theInfo) != 0 && theInfo.dli_fname != nullptr &&
        theInfo.dli_fname[0] == '/')
        thePath = platform::quicktime::CanonicalPath(theInfo.dli_fname);
    const size_t theSlash = thePath.rfind('/');
    if (theSlash == std::string::npos) {
        outWhy = "the engine's folder is unknown";
        return nullptr;
    }
    thePath = thePath.substr(0, theSlash + 1) + kCodecLibrary;
    if (!platform::quicktime::HoldsItsSegments(thePath, outWhy)) return nullptr;
    // Like the engine, the codecs stay mapped: the libraries under them keep process-wide state.
    void* theLibrary = dlopen(thePath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (theLibrary == nullptr) {
        const char* theError = dlerror();
        outWhy = theError != nullptr ? theError : thePath;
        return nullptr;
    }
    const CodecTable* theTable = CodecTableFrom(reinterpret_cast<CodecEntry>(dlsym(theLibrary, kCodecEntryName)));
    if (theTable == nullptr) {
        outWhy = thePath + " has no codec table of this version and build";
        dlclose(theLibrary);
    }
    return theTable;
}

// The table, loading the library on the first call; null (reported once) when it cannot be had.
const CodecTable* Codecs() {
    static std::once_flag theOnce;
    static const CodecTable* theTable = nullptr;
    std::call_once(theOnce, [] {
        std::string theWhy;
        theTable = LoadCodecTable(theWhy);
        if (theTable == nullptr)
            platform::eventlog::ReportEvent("Morvellan", platform::eventlog::EventType::Warning, 0, 0,
                                            "Unable to load the media engine's codecs: " + theWhy);
    });
    return theTable;
}

}  // namespace

OSErr CountPictures(PictureFormat inFormat, std::span<const uint8_t> inBytes, uint32_t& outCount) {
    outCount = 0;
    const CodecTable* theCodecs = Codecs();
    return theCodecs != nullptr ? theCodecs->countPictures(inFormat, inBytes, outCount) : kCantFindHandler;
}

OSErr DecodePicture(PictureFormat inFormat, std::span<const uint8_t> inBytes, uint32_t inIndex,
                    DecodedPicture& outPicture) {
    outPicture = DecodedPicture{};
    const CodecTable* theCodecs = Codecs();
    return theCodecs != nullptr ? theCodecs->decodePicture(inFormat, inBytes, inIndex, outPicture) : kCantFindHandler;
}

OSErr EncodePicture(PictureFormat inFormat, const uint8_t* inBGRA, int32_t inWidth, int32_t inHeight,
                    const EncodeOptions& inOptions, std::vector<uint8_t>& outBytes) {
    const CodecTable* theCodecs = Codecs();
    return theCodecs != nullptr ? theCodecs->encodePicture(inFormat, inBGRA, inWidth, inHeight, inOptions, outBytes)
                                : kCantFindHandler;
}

struct MovieReader::Context {
    const CodecTable* codecs = nullptr;
    codecs::MovieDecoder* decoder = nullptr;

    ~Context() {
        if (decoder != nullptr) codecs->closeMovie(decoder);
    }
};

namespace {

// The reader's context over the decoder the table's opener makes from the arguments, or its error.
template <typename OpenCall, typename... Args>
OSErr OpenMovieThroughCodecs(OpenCall CodecTable::*inOpen, std::unique_ptr<MovieReader::Context>& outContext,
                             const Args&... inArgs) {
    const CodecTable* theCodecs = Codecs();
    if (theCodecs == nullptr) return kCantFindHandler;
    auto theContext = std::make_unique<MovieReader::Context>();
    theContext->codecs = theCodecs;
    const OSErr theError = (theCodecs->*inOpen)(inArgs..., &theContext->decoder);
    if (theError != kNoErr) return theError;
    if (theContext->decoder == nullptr) return kNoMovieFound;
    outContext = std::move(theContext);
    return kNoErr;
}

}  // namespace

MovieReader::MovieReader(std::unique_ptr<Context> inContext) : mContext(std::move(inContext)) {}
MovieReader::~MovieReader() = default;

OSErr MovieReader::OpenFile(int inFile, std::unique_ptr<MovieReader>& outReader) {
    // The codecs take the descriptor; without them it is closed here.
    if (Codecs() == nullptr) {
        close(inFile);
        return kCantFindHandler;
    }
    std::unique_ptr<Context> theContext;
    const OSErr theError = OpenMovieThroughCodecs(&CodecTable::openMovieFile, theContext, inFile);
    if (theError == kNoErr) outReader.reset(new MovieReader(std::move(theContext)));
    return theError;
}

OSErr MovieReader::OpenURL(const std::string& inURL, std::unique_ptr<MovieReader>& outReader) {
    std::unique_ptr<Context> theContext;
    const OSErr theError = OpenMovieThroughCodecs(&CodecTable::openMovieURL, theContext, inURL);
    if (theError == kNoErr) outReader.reset(new MovieReader(std::move(theContext)));
    return theError;
}

OSErr MovieReader::OpenBytes(const uint8_t* inData, size_t inSize, std::unique_ptr<MovieReader>& outReader) {
    std::unique_ptr<Context> theContext;
    const OSErr theError = OpenMovieThroughCodecs(&CodecTable::openMovieBytes, theContext, inData, inSize);
    if (theError == kNoErr) outReader.reset(new MovieReader(std::move(theContext)));
    return theError;
}

int32_t MovieReader::Width() const { return mContext->codecs->movieWidth(mContext->decoder); }
int32_t MovieReader::Height() const { return mContext->codecs->movieHeight(mContext->decoder); }
double MovieReader::Duration() const { return mContext->codecs->movieDuration(mContext->decoder); }
int32_t MovieReader::TimeScale() const { return mContext->codecs->movieTimeScale(mContext->decoder); }
int32_t MovieReader::StreamCount() const { return mContext->codecs->movieStreamCount(mContext->decoder); }
bool MovieReader::IsVideoStream(int32_t inIndex) const {
    return mContext->codecs->movieIsVideoStream(mContext->decoder, inIndex);
}
OSErr MovieReader::FrameAt(double inSeconds, MovieFrame& outFrame) {
    return mContext->codecs->movieFrameAt(mContext->decoder, inSeconds, outFrame);
}

}  // namespace qt::engine
