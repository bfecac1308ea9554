// The engine's table and entry point, and the client's counted start and stop.
#include "platform/quicktime/engine/CodecWorker.h"
#include "platform/quicktime/engine/EngineCalls.h"

#include <mutex>

namespace qt::engine {

namespace {

// The version the engine answers: 7.7.9.
constexpr int32_t kVersionAnswer = 0x07790000;

// Guards both counts below, which are shared by the whole process, unlike the limits and errors
// kept per thread.
std::mutex gClientLock;
int32_t gClientStarts = 0;
int32_t gMovieEntries = 0;

}  // namespace

OSErr StartClient() {
    std::lock_guard theLock(gClientLock);
    // Refused at the top of the range, since one more would overflow the signed count.
    if (gClientStarts == INT32_MAX) return kMemFull;
    ++gClientStarts;
    return kNoErr;
}

void StopClient() {
    std::lock_guard theLock(gClientLock);
    if (gClientStarts > 0) --gClientStarts;
}

OSErr EnterMovies() {
    std::lock_guard theLock(gClientLock);
    // Checked under the same lock that StopClient takes, so the client cannot be stopped between
    // this test and the count below.
    if (gClientStarts == 0) return kNotStarted;
    if (gMovieEntries == INT32_MAX) return kMemFull;
    ++gMovieEntries;
    return kNoErr;
}

void ExitMovies() {
    std::lock_guard theLock(gClientLock);
    // An exit without an entry is ignored. The client's count is not looked at, so movies can
    // still be exited after the last StopClient.
    if (gMovieEntries > 0) --gMovieEntries;
}

OSErr SystemQuery(FourCC inSelector, int32_t* outAnswer) {
    if (outAnswer == nullptr || inSelector != kVersionSelector) return kParamErr;
    *outAnswer = kVersionAnswer;
    return kNoErr;
}

void SetOperationLimits(const OperationLimits* inLimits) {
    State().limits = inLimits != nullptr ? *inLimits : OperationLimits{};
    // Both sources of a reason are emptied, the thread's own and the codec worker's. Otherwise
    // Refusal would explain a new failure with the reason of an old one.
    State().refusal = nullptr;
    ForgetCodecWorkerReason();
}

// The engine's own reason, or the one a codec worker's reply gave.
const char* Refusal() {
    // The engine's own reason wins over the worker's. It is a static text, while the worker's
    // pointer belongs to a string and holds only until that string changes, so a caller that wants
    // to keep it copies it.
    if (State().refusal != nullptr) return State().refusal;
    const std::string& theWorkers = CodecWorkerReason();
    return theWorkers.empty() ? nullptr : theWorkers.c_str();
}

namespace {

// Filled by position, so the order here must be exactly that of Engine's fields. The compiler
// catches a slip only where the types differ: StopClient and ExitMovies, both without parameters
// or result, could be swapped unnoticed. A new call goes at the same place in both, and the
// interface version should change with the layout.
constexpr Engine kTable{
    sizeof(Engine), kEngineInterfaceVersion,
    StartClient, StopClient, EnterMovies, ExitMovies, SystemQuery, SetOperationLimits,
    NewHandle, DisposeHandle, LockHandle, UnlockHandle, HandleSize, SetHandleSize, MemError,
    FileRefFromPath, FileRefToPath, FileRefParts, MakeFileRef, DisposeFileRef,
    FindNextComponent, ComponentInfo, OpenComponent, CloseComponent, ComponentOf, ComponentError,
    ImporterForFile, ImporterSetDataHandle, ImporterSetDataReference, ImporterDataFile, ImporterDataHandle,
    ImporterDataBytes, ImporterValidate, ImporterMIMEList, ImporterImageCount, ImporterSetImageIndex,
    ImporterNaturalBounds, ImporterDefaultMatrix, ImporterImageDescription, ImporterColorProfile,
    ImporterDrawsAllPixels, ImporterSetGWorld, ImporterSetMatrix, ImporterSetQuality, ImporterSetSourceRect,
    ImporterSetGraphicsMode, ImporterDraw,
    ExporterMIMEList, ExporterDefaultExtension, ExporterSetInputGWorld, ExporterSetOutputHandle,
    ExporterSetOutputFile, ExporterSetQuality, ExporterQuality, ExporterSetInterlace, ExporterInterlace,
    ExporterSetDepth, ExporterDepth, ExporterSetResolution, ExporterResolution, ExporterExport,
    OpenMovieFile, CloseMovieFile, NewMovieFromFile, NewMovieFromDataRef, DisposeMovie, MovieTimeScale,
    MovieDuration, SetMovieTime, UpdateMovie, MovieBox, SetMovieGWorld, SetMovieMatrix, SetMovieDisplayClip,
    MovieTrackCount, MovieTrack, TrackMediaHandler, MediaSetGraphicsMode, MoviesTask, MoviesError,
    NewGWorld, NewGWorldFromPixels, NewGWorldFromBitmap, UpdateGWorld, DisposeGWorld, CurrentGWorld,
    SetCurrentGWorld, PortHDC, PortHBITMAP, PortBounds, ForeColor, SetForeColor, BackColor, SetBackColor,
    GetPenState, SetPenState, SetOpColor, WorldPixMap, PixelsState, SetPixelsState, LockPixels, UnlockPixels,
    PixBaseAddress, PixRowBytes, PixMapPixelSize, PixMapFormat, PixelSizeOfFormat, PixMapColorTable,
    ColorTableChanged, QDError,
    NewRegion, RectRegion, DisposeRegion, SetIdentityMatrix, CopyMatrix, InvertMatrix, TransformRect, RectMatrix,
    FloatToFixed, FixedToFloat, FixedToInt, IntToFixed,
    DecompressImage, ImageDescriptionExtension, SetImageDescriptionColorTable,
    NextChildAtom, AtomType, AtomData,
    Refusal,
};

}  // namespace

}  // namespace qt::engine

// extern "C" and default visibility keep the name plain and exported, so it can be looked up in
// the built library. The version must match exactly, since a caller built for another layout would
// call the wrong entries; it gets null instead. The table is static, so the caller does not free
// it.
extern "C" __attribute__((visibility("default"))) const qt::Engine* MVQuickTimeEngine(uint32_t inInterfaceVersion) {
    return inInterfaceVersion == qt::kEngineInterfaceVersion ? &qt::engine::kTable : nullptr;
}
