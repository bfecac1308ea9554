// The media engine's operations: pictures, movies and graphics worlds, served by its own shared library
// (libmvquicktime.so) and reached through one table of calls that QTEngineLoader.h finds at run time.
//
// Calls answer an OSErr (0 = success) or a ComponentResult, unless they answer an object (null on
// failure; the last error is then given by memError, componentError, moviesError or qdError).
// Every call is safe on any thread, but one object is used by one thread at a time. The engine reads
// only the bytes it is given (a handle, a 'ptr ' record or a named file), never another file or the
// network, except for a movie opened from a 'url ' data reference.
//
// The table only grows: new calls are added at its end and `size` tells a caller which it has.
#pragma once

#include "platform/gdi/GdiHandles.h"
#include "platform/quicktime/QTTypes.h"

#include <cstddef>
#include <cstdint>

namespace qt {

// Component types and data-reference kinds.
constexpr FourCC kGraphicsImporterType = MakeFourCC("grip");
constexpr FourCC kGraphicsExporterType = MakeFourCC("grex");
constexpr FourCC kPointerDataRef = MakeFourCC("ptr ");
constexpr FourCC kURLDataRef = MakeFourCC("url ");
// The system query of the engine's version: major in byte 3, minor and fix in the nibbles of byte 2.
constexpr FourCC kVersionSelector = MakeFourCC("qtim");
// Atom types of a MIME list.
constexpr FourCC kMIMEExtensionAtom = MakeFourCC("ext ");
constexpr FourCC kMIMETypeAtom = MakeFourCC("mime");
constexpr FourCC kMIMEDescriptionAtom = MakeFourCC("desc");
// The colour-space extension of an image description: four bytes, the pixel format big-endian.
constexpr FourCC kColorSpaceExtension = MakeFourCC("cspc");
// Component flags: the component answers a MIME list; a base exporter (one that others build on).
constexpr uint32_t kHasMIMEList = 0x4000;
constexpr uint32_t kBaseExporter = 1;
// Movie flags: from a file (active, no interaction, no data-reference changes) and from a URL.
constexpr int16_t kMovieFromFileFlags = 7;
constexpr int16_t kMovieFromURLFlags = 1;
// Importer quality and DecompressImage accuracy.
constexpr int32_t kQualityNormal = 512;
// doesDrawAllPixels answers.
constexpr int16_t kDrawsAllPixels = 0;
constexpr int16_t kDoesNotDrawAllPixels = 1;
constexpr int16_t kDrawsAllPixelsUnknown = -1;

struct Engine {
    uint32_t size;              // sizeof(Engine) of the engine that made the table
    uint32_t interfaceVersion;  // kEngineInterfaceVersion

    // --- Client ---------------------------------------------------------------------------------
    // Counted: each successful start is matched by one stop; the last stop frees the engine's state.
    OSErr (*startClient)();
    void (*stopClient)();
    OSErr (*enterMovies)();
    void (*exitMovies)();
    // Answers kVersionSelector (the only selector) with the version; kParamErr for any other.
    OSErr (*systemQuery)(FourCC inSelector, int32_t* outAnswer);
    // The calling thread's bounds for the operations it runs next.
    void (*setOperationLimits)(const OperationLimits* inLimits);

    // --- Memory ----------------------------------------------------------------------------------
    Handle (*newHandle)(int64_t inSize);  // zeroed; null (memError) above the limits
    void (*disposeHandle)(Handle inHandle);
    void* (*lockHandle)(Handle inHandle);
    void (*unlockHandle)(Handle inHandle);
    int64_t (*handleSize)(Handle inHandle);
    OSErr (*setHandleSize)(Handle inHandle, int64_t inSize);
    OSErr (*memError)();

    // --- Files -----------------------------------------------------------------------------------
    // kFileNotFound with a usable reference when only the file is missing; the caller disposes it.
    OSErr (*fileRefFromPath)(const char* inPath, FileRef* outRef);
    // The path, NUL-terminated, in inCapacity bytes; kBadName when it does not fit.
    OSErr (*fileRefToPath)(FileRef inRef, char* outPath, size_t inCapacity);
    // Its volume, directory and name: the directory resolved, the name as it stands.
    OSErr (*fileRefParts)(FileRef inRef, int16_t* outVolume, int32_t* outDirectory, Str255 outName);
    // A new reference from a volume, directory and name (as fileRefParts answers them).
    OSErr (*makeFileRef)(int16_t inVolume, int32_t inDirectory, const Str255 inName, FileRef* outRef);
    void (*disposeFileRef)(FileRef inRef);

    // --- Components ------------------------------------------------------------------------------
    // The next component after inPrevious (null: the first) that matches inWanted.
    Component (*findNextComponent)(Component inPrevious, const ComponentDescription* inWanted);
    // What the component is, its name and its information text (any output may be null).
    OSErr (*componentInfo)(Component inComponent, ComponentDescription* outWhat, Str255 outName,
                           Str255 outInfo);
    Instance (*openComponent)(Component inComponent);  // null: componentError
    OSErr (*closeComponent)(Instance inInstance);
    Component (*componentOf)(Instance inInstance);
    OSErr (*componentError)();

    // --- Graphics importers ----------------------------------------------------------------------
    // The importer for a file, chosen by its bytes and then its extension; kCantFindHandler for none.
    OSErr (*importerForFile)(FileRef inFile, Instance* outImporter);
    // The bytes of a handle (copied out by the caller; the handle must outlive the importer).
    ComponentResult (*importerSetDataHandle)(Instance inImporter, Handle inData);
    // A data reference: kind kPointerDataRef, a handle holding one PointerRecord.
    ComponentResult (*importerSetDataReference)(Instance inImporter, Handle inReference, FourCC inKind);
    // The file the importer reads (null when it reads memory); the caller disposes it.
    ComponentResult (*importerDataFile)(Instance inImporter, FileRef* outFile);
    // The handle the importer reads (null when it reads a file or a 'ptr ' record); still the caller's.
    ComponentResult (*importerDataHandle)(Instance inImporter, Handle* outData);
    // The bytes the importer reads, wherever they are (valid while the importer's data is).
    ComponentResult (*importerDataBytes)(Instance inImporter, const uint8_t** outData, int64_t* outSize);
    ComponentResult (*importerValidate)(Instance inImporter, uint8_t* outValid);
    // 'ext ', 'mime' and 'desc' atoms; the caller disposes the container with disposeHandle.
    ComponentResult (*importerMIMEList)(Instance inImporter, AtomContainer* outList);
    ComponentResult (*importerImageCount)(Instance inImporter, uint32_t* outCount);
    ComponentResult (*importerSetImageIndex)(Instance inImporter, uint32_t inIndex);  // 1-based
    ComponentResult (*importerNaturalBounds)(Instance inImporter, QDRect* outBounds);
    // outHas is 0 and the matrix the identity when the picture has no orientation of its own.
    ComponentResult (*importerDefaultMatrix)(Instance inImporter, Matrix* outMatrix, uint8_t* outHas);
    // A new handle starting with an ImageDescription of the selected image; the caller disposes it.
    ComponentResult (*importerImageDescription)(Instance inImporter, Handle* outDescription);
    // The picture's ICC profile in a new handle, or null when it has none.
    ComponentResult (*importerColorProfile)(Instance inImporter, Handle* outProfile);
    ComponentResult (*importerDrawsAllPixels)(Instance inImporter, int16_t* outAnswer);
    ComponentResult (*importerSetGWorld)(Instance inImporter, GWorld inWorld, Device inDevice);
    ComponentResult (*importerSetMatrix)(Instance inImporter, const Matrix* inMatrix);
    ComponentResult (*importerSetQuality)(Instance inImporter, int32_t inQuality);
    ComponentResult (*importerSetSourceRect)(Instance inImporter, const QDRect* inRect);
    ComponentResult (*importerSetGraphicsMode)(Instance inImporter, int32_t inMode, const RGB16* inColor);
    // Draws the selected image's source rectangle through the matrix into the graphics world.
    ComponentResult (*importerDraw)(Instance inImporter);

    // --- Graphics exporters ----------------------------------------------------------------------
    ComponentResult (*exporterMIMEList)(Instance inExporter, AtomContainer* outList);
    ComponentResult (*exporterDefaultExtension)(Instance inExporter, FourCC* outExtension);
    ComponentResult (*exporterSetInputGWorld)(Instance inExporter, GWorld inWorld);
    // Output to a handle (resized to the bytes written) or to a file (written whole).
    ComponentResult (*exporterSetOutputHandle)(Instance inExporter, Handle inOutput);
    ComponentResult (*exporterSetOutputFile)(Instance inExporter, FileRef inFile);
    ComponentResult (*exporterSetQuality)(Instance inExporter, int32_t inQuality);  // 0 .. 1024
    ComponentResult (*exporterQuality)(Instance inExporter, int32_t* outQuality);
    ComponentResult (*exporterSetInterlace)(Instance inExporter, uint32_t inStyle);  // 0 none
    ComponentResult (*exporterInterlace)(Instance inExporter, uint32_t* outStyle);
    ComponentResult (*exporterSetDepth)(Instance inExporter, int32_t inDepth);
    ComponentResult (*exporterDepth)(Instance inExporter, int32_t* outDepth);
    ComponentResult (*exporterSetResolution)(Instance inExporter, Fixed inHorizontal, Fixed inVertical);
    ComponentResult (*exporterResolution)(Instance inExporter, Fixed* outHorizontal, Fixed* outVertical);
    ComponentResult (*exporterExport)(Instance inExporter, uint64_t* outBytesWritten);

    // --- Movies ----------------------------------------------------------------------------------
    OSErr (*openMovieFile)(FileRef inFile, int16_t* outFileNumber);
    OSErr (*closeMovieFile)(int16_t inFileNumber);
    OSErr (*newMovieFromFile)(Movie* outMovie, int16_t inFileNumber, int16_t inFlags);
    // Kind kURLDataRef: a handle holding the NUL-terminated URL (http, ftp or rtsp).
    OSErr (*newMovieFromDataRef)(Movie* outMovie, int16_t inFlags, Handle inReference, FourCC inKind);
    void (*disposeMovie)(Movie inMovie);
    int32_t (*movieTimeScale)(Movie inMovie);
    int32_t (*movieDuration)(Movie inMovie);
    void (*setMovieTime)(Movie inMovie, int32_t inTime);
    OSErr (*updateMovie)(Movie inMovie);
    void (*movieBox)(Movie inMovie, QDRect* outBox);
    void (*setMovieGWorld)(Movie inMovie, GWorld inWorld, Device inDevice);
    void (*setMovieMatrix)(Movie inMovie, const Matrix* inMatrix);
    // The movie draws only inside the region (null: everywhere); the movie keeps a copy.
    void (*setMovieDisplayClip)(Movie inMovie, Region inClip);
    int32_t (*movieTrackCount)(Movie inMovie);
    Track (*movieTrack)(Movie inMovie, int32_t inIndex);  // 1-based
    // The track's media handler (owned by the track).
    Instance (*trackMediaHandler)(Track inTrack);
    ComponentResult (*mediaSetGraphicsMode)(Instance inHandler, int32_t inMode, const RGB16* inColor);
    // Draws the frame at the movie's time into its graphics world.
    void (*moviesTask)(Movie inMovie, int32_t inMaxMilliseconds);
    OSErr (*moviesError)();

    // --- Graphics worlds and pixel maps ----------------------------------------------------------
    // Pixels of a depth (1, 2, 4, 8, 16, 24, 32; 40 8-bit gray) over the rectangle, zeroed, with a
    // device context of our GDI layer.
    OSErr (*newGWorld)(GWorld* outWorld, int16_t inDepth, const QDRect* inBounds, const ColorTable* inTable,
                       Device inDevice, uint32_t inFlags);
    // Over the caller's pixels of a format (32 for 'BGRA', 'cmyk' ...); they must outlive the world.
    OSErr (*newGWorldFromPixels)(GWorld* outWorld, FourCC inFormat, const QDRect* inBounds,
                                 const ColorTable* inTable, Device inDevice, uint32_t inFlags, void* inBase,
                                 int32_t inRowBytes);
    // Over a DIB section and its memory device context; both must outlive the world.
    OSErr (*newGWorldFromBitmap)(GWorld* outWorld, platform::gdi::HBITMAP inBitmap, platform::gdi::HDC inDC,
                                 const ColorTable* inTable, Device inDevice, uint32_t inFlags);
    // New pixels of the depth and size; with kClipPixels the common part keeps its place. Negative:
    // an error; else the flags of what changed.
    int32_t (*updateGWorld)(GWorld* ioWorld, int16_t inDepth, const QDRect* inBounds, const ColorTable* inTable,
                            Device inDevice, uint32_t inFlags);
    void (*disposeGWorld)(GWorld inWorld);
    // The calling thread's current world (null: none).
    void (*currentGWorld)(GWorld* outWorld, Device* outDevice);
    void (*setCurrentGWorld)(GWorld inWorld, Device inDevice);
    platform::gdi::HDC (*portHDC)(GWorld inWorld);
    platform::gdi::HBITMAP (*portHBITMAP)(GWorld inWorld);
    void (*portBounds)(GWorld inWorld, QDRect* outBounds);
    // Of the current world.
    void (*foreColor)(RGB16* outColor);
    void (*setForeColor)(const RGB16* inColor);
    void (*backColor)(RGB16* outColor);
    void (*setBackColor)(const RGB16* inColor);
    void (*penState)(PenState* outState);
    void (*setPenState)(const PenState* inState);
    void (*setOpColor)(const RGB16* inColor);
    PixMap (*worldPixMap)(GWorld inWorld);
    uint32_t (*pixelsState)(PixMap inPixMap);
    void (*setPixelsState)(PixMap inPixMap, uint32_t inState);
    bool (*lockPixels)(PixMap inPixMap);
    void (*unlockPixels)(PixMap inPixMap);
    void* (*pixBaseAddress)(PixMap inPixMap);
    int32_t (*pixRowBytes)(PixMap inPixMap);
    int16_t (*pixMapPixelSize)(PixMap inPixMap);
    FourCC (*pixMapFormat)(PixMap inPixMap);  // 0 for the classic depths
    // Bits per pixel of a format: 'cmyk' 32, 'BGRA' 32, 'L555' 16, a classic depth itself; 0 unknown.
    int16_t (*pixelSizeOfFormat)(FourCC inFormat);
    // The pixel map's colour table (entries may be changed, then colorTableChanged).
    ColorTable* (*pixMapColorTable)(PixMap inPixMap);
    void (*colorTableChanged)(ColorTable* inTable);
    OSErr (*qdError)();

    // --- Regions, matrices, numbers ------------------------------------------------------------
    Region (*newRegion)();
    void (*rectRegion)(Region inRegion, const QDRect* inRect);
    void (*disposeRegion)(Region inRegion);
    void (*setIdentityMatrix)(Matrix* outMatrix);
    void (*copyMatrix)(const Matrix* inMatrix, Matrix* outMatrix);
    bool (*invertMatrix)(const Matrix* inMatrix, Matrix* outInverse);  // false: singular
    // The bounding rectangle of the rectangle's corners mapped through the matrix.
    bool (*transformRect)(const Matrix* inMatrix, QDRect* ioRect);
    // The matrix that maps inFrom onto inTo (scale, then shift).
    void (*rectMatrix)(const QDRect* inFrom, const QDRect* inTo, Matrix* outMatrix);
    Fixed (*floatToFixed)(double inValue);  // rounded, saturated
    double (*fixedToFloat)(Fixed inValue);
    int32_t (*fixedToInt)(Fixed inValue);  // rounded
    Fixed (*intToFixed)(int32_t inValue);

    // --- Decompression -----------------------------------------------------------------------------
    // Draws uncompressed ('raw ') pixels, described by the handle's ImageDescription, into a pixel map
    // through the matrix (null: identity), source rectangle and mode, with the current world's
    // operation colour for the blend modes.
    OSErr (*decompressImage)(const void* inData, Handle inDescription, PixMap inDestination,
                             const QDRect* inSourceRect, const Matrix* inMatrix, int16_t inMode,
                             Region inMask, int32_t inAccuracy);
    // The extension of a type (index 1-based) in a new handle; kAtomNotFound when absent.
    OSErr (*imageDescriptionExtension)(Handle inDescription, Handle* outData, FourCC inType, int32_t inIndex);
    OSErr (*setImageDescriptionColorTable)(Handle inDescription, const ColorTable* inTable);

    // --- Atom containers (MIME lists) -----------------------------------------------------------
    // The child atom after inPrevious (0: the first); outNext 0 at the end of the list.
    OSErr (*nextChildAtom)(AtomContainer inContainer, Atom inPrevious, Atom* outNext);
    OSErr (*atomType)(AtomContainer inContainer, Atom inAtom, FourCC* outType);
    // Copies at most inCapacity bytes; outSize gets the atom's whole size.
    OSErr (*atomData)(AtomContainer inContainer, Atom inAtom, void* outData, int32_t inCapacity,
                      int32_t* outSize);

    // --- Refusals -----------------------------------------------------------------------------------
    // Why a bound (a size, the tracks, an index, a header) refused the calling thread's last picture or
    // movie since its limits were set: a sentence, or null.
    const char* (*refusal)();
};

constexpr uint32_t kEngineInterfaceVersion = 1;

}  // namespace qt

// The engine library's one entry point: its table for the interface version, null when it does not
// serve that version.
extern "C" const qt::Engine* MVQuickTimeEngine(uint32_t inInterfaceVersion);
