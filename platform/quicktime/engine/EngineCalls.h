// The engine's calls as C++ functions (each is one entry of the table in EngineTable.cpp), and the
// helpers its parts share. Internal to the engine library.
#pragma once

#include "platform/quicktime/engine/EngineObjects.h"

#include <cstring>
#include <string>

namespace qt::engine {

// A pixel map's lock flag in its pixels state.
constexpr uint32_t kPixelsLocked = 0x80000000u;

// --- shared helpers ---
struct AffineValues {
    double a, b, c, d, tx, ty;
};
AffineValues MatrixValues(const Matrix& inMatrix);
std::string PathOf(FileRef inRef);
Handle HandleFromBytes(const void* inData, size_t inSize);
bool AppendAtom(AtomContainer ioContainer, FourCC inType, const void* inData, uint32_t inLength);
// The result is a new container that ExporterMIMEList passes on to its caller; a null one is
// reported there as kMemFull.
AtomContainer MIMEListOf(const ComponentRec& inComponent);
// False when the handle is null or shorter than an ImageDescription, as well as when memory runs
// out. A caller that needs to tell these apart checks the description first, as
// SetImageDescriptionColorTable does.
bool AddImageDescriptionExtension(Handle ioDescription, FourCC inType, const void* inData, uint32_t inSize);
// The colour DecompressImage gives DrawPixels along with the mode, since its own parameters carry
// none.
RGB16 CurrentOpColor();

// 32-bit BGRA rows drawn by DrawPixels.
struct SourcePixels {
    // Borrowed, not owned: the rows must outlive the DrawPixels call they are made for.
    const uint8_t* bgra;
    int32_t width;
    int32_t height;
    // In bytes, not pixels: packed rows of 100 pixels have a stride of 400.
    ptrdiff_t stride;
    // Whether the fourth byte of each pixel is real alpha. DecompressImage sets it only for 32-bit
    // sources and writes 0 in that byte for the others.
    bool hasAlpha;
    bool inks = false;  // C, M, Y, K samples, copied as they are into a 'cmyk' pixel map
};
// The source rectangle of the pixels through the matrix (null: identity) into the pixel map, each
// destination pixel taking the source pixel its centre maps back onto; inClip (destination
// coordinates, may be null) bounds what changes.
OSErr DrawPixels(const SourcePixels& inSource, const QDRect& inSourceRect, const Matrix* inMatrix, int32_t inMode,
                 const RGB16& inOpColor, PixMapRec& ioDestination, const QDRect* inClip);
// The pixel map's pixels as BGRA rows (alpha 255 unless they are 32-bit BGRA).
OSErr PixelsToBGRA(const PixMapRec& inPixMap, std::vector<uint8_t>& outBGRA);

// --- client ---
OSErr StartClient();
// Takes back one StartClient. A call without a matching start is ignored, so the count does not go
// below 0.
void StopClient();
// Needs a started client and gives kNotStarted without one. Entries are counted, so each
// successful call is paired with one ExitMovies.
OSErr EnterMovies();
void ExitMovies();
// Answers the version selector alone; another selector, or a null outAnswer, gives kParamErr.
OSErr SystemQuery(FourCC inSelector, int32_t* outAnswer);
// Sets the bounds of the calling thread and drops the reason left by an earlier refusal, so call
// it before an operation and on the thread that will run it. Null puts the default limits back.
void SetOperationLimits(const OperationLimits* inLimits);

// --- memory ---
Handle NewHandle(int64_t inSize);
void DisposeHandle(Handle inHandle);
void* LockHandle(Handle inHandle);
void UnlockHandle(Handle inHandle);
int64_t HandleSize(Handle inHandle);
// ExporterExport copies into the handle's bytes right after a kNoErr, so success must mean that
// they are inSize long. The bytes are a std::vector, and growing one can move them, so don't keep
// a pointer to them across a resize.
OSErr SetHandleSize(Handle inHandle, int64_t inSize);
OSErr MemError();

// --- files ---
OSErr FileRefFromPath(const char* inPath, FileRef* outRef);
OSErr FileRefToPath(FileRef inRef, char* outPath, size_t inCapacity);
OSErr FileRefParts(FileRef inRef, int16_t* outVolume, int32_t* outDirectory, Str255 outName);
OSErr MakeFileRef(int16_t inVolume, int32_t inDirectory, const Str255 inName, FileRef* outRef);
void DisposeFileRef(FileRef inRef);

// --- components ---
Component FindNextComponent(Component inPrevious, const ComponentDescription* inWanted);
OSErr ComponentInfo(Component inComponent, ComponentDescription* outWhat, Str255 outName, Str255 outInfo);
Instance OpenComponent(Component inComponent);
OSErr CloseComponent(Instance inInstance);
Component ComponentOf(Instance inInstance);
OSErr ComponentError();

// --- graphics importers ---
OSErr ImporterForFile(FileRef inFile, Instance* outImporter);
ComponentResult ImporterSetDataHandle(Instance inImporter, Handle inData);
ComponentResult ImporterSetDataReference(Instance inImporter, Handle inReference, FourCC inKind);
ComponentResult ImporterDataFile(Instance inImporter, FileRef* outFile);
ComponentResult ImporterDataHandle(Instance inImporter, Handle* outData);
ComponentResult ImporterDataBytes(Instance inImporter, const uint8_t** outData, int64_t* outSize);
ComponentResult ImporterValidate(Instance inImporter, uint8_t* outValid);
ComponentResult ImporterMIMEList(Instance inImporter, AtomContainer* outList);
ComponentResult ImporterImageCount(Instance inImporter, uint32_t* outCount);
// Image indexes count from 1, and an importer's state starts at 1.
ComponentResult ImporterSetImageIndex(Instance inImporter, uint32_t inIndex);
ComponentResult ImporterNaturalBounds(Instance inImporter, QDRect* outBounds);
ComponentResult ImporterDefaultMatrix(Instance inImporter, Matrix* outMatrix, uint8_t* outHas);
ComponentResult ImporterImageDescription(Instance inImporter, Handle* outDescription);
ComponentResult ImporterColorProfile(Instance inImporter, Handle* outProfile);
ComponentResult ImporterDrawsAllPixels(Instance inImporter, int16_t* outAnswer);
ComponentResult ImporterSetGWorld(Instance inImporter, GWorld inWorld, Device inDevice);
ComponentResult ImporterSetMatrix(Instance inImporter, const Matrix* inMatrix);
ComponentResult ImporterSetQuality(Instance inImporter, int32_t inQuality);
ComponentResult ImporterSetSourceRect(Instance inImporter, const QDRect* inRect);
ComponentResult ImporterSetGraphicsMode(Instance inImporter, int32_t inMode, const RGB16* inColor);
ComponentResult ImporterDraw(Instance inImporter);

// --- graphics exporters ---
ComponentResult ExporterMIMEList(Instance inExporter, AtomContainer* outList);
// Gives the extension as four characters padded with blanks, so a shorter one such as "jpg" comes
// out as 'jpg '.
ComponentResult ExporterDefaultExtension(Instance inExporter, FourCC* outExtension);
// The exporter keeps the pointer and reads the pixels only in ExporterExport, so the world must
// live until then; changes drawn to it in between are exported.
ComponentResult ExporterSetInputGWorld(Instance inExporter, GWorld inWorld);
// The handle stays the caller's and must live until the export, which resizes it to the encoded
// size. Setting it drops an output file set before.
ComponentResult ExporterSetOutputHandle(Instance inExporter, Handle inOutput);
// Copies the file reference, so the caller may dispose of its own at once. Setting it drops an
// output handle set before.
ComponentResult ExporterSetOutputFile(Instance inExporter, FileRef inFile);
ComponentResult ExporterSetQuality(Instance inExporter, int32_t inQuality);
ComponentResult ExporterQuality(Instance inExporter, int32_t* outQuality);
ComponentResult ExporterSetInterlace(Instance inExporter, uint32_t inStyle);
ComponentResult ExporterInterlace(Instance inExporter, uint32_t* outStyle);
// Takes 0, 8, 24, 32 or 40; 0 leaves the choice to the input world when the export runs.
ComponentResult ExporterSetDepth(Instance inExporter, int32_t inDepth);
ComponentResult ExporterDepth(Instance inExporter, int32_t* outDepth);
// Pixels per inch as 16.16 fixed point: 300 is passed as 300 << 16, which is 19660800. An exporter
// that is told nothing uses 72 both ways.
ComponentResult ExporterSetResolution(Instance inExporter, Fixed inHorizontal, Fixed inVertical);
// Either pointer may be null when only one of the values is wanted.
ComponentResult ExporterResolution(Instance inExporter, Fixed* outHorizontal, Fixed* outVertical);
// Needs an input world and an output, handle or file, set beforehand, and gives kParamErr without
// them; the other settings have defaults. outBytesWritten may be null.
ComponentResult ExporterExport(Instance inExporter, uint64_t* outBytesWritten);

// --- movies ---
OSErr OpenMovieFile(FileRef inFile, int16_t* outFileNumber);
OSErr CloseMovieFile(int16_t inFileNumber);
OSErr NewMovieFromFile(Movie* outMovie, int16_t inFileNumber, int16_t inFlags);
OSErr NewMovieFromDataRef(Movie* outMovie, int16_t inFlags, Handle inReference, FourCC inKind);
void DisposeMovie(Movie inMovie);
int32_t MovieTimeScale(Movie inMovie);
int32_t MovieDuration(Movie inMovie);
void SetMovieTime(Movie inMovie, int32_t inTime);
OSErr UpdateMovie(Movie inMovie);
void MovieBox(Movie inMovie, QDRect* outBox);
void SetMovieGWorld(Movie inMovie, GWorld inWorld, Device inDevice);
void SetMovieMatrix(Movie inMovie, const Matrix* inMatrix);
void SetMovieDisplayClip(Movie inMovie, Region inClip);
int32_t MovieTrackCount(Movie inMovie);
Track MovieTrack(Movie inMovie, int32_t inIndex);
Instance TrackMediaHandler(Track inTrack);
ComponentResult MediaSetGraphicsMode(Instance inHandler, int32_t inMode, const RGB16* inColor);
void MoviesTask(Movie inMovie, int32_t inMaxMilliseconds);
OSErr MoviesError();

// --- graphics worlds and pixel maps ---
OSErr NewGWorld(GWorld* outWorld, int16_t inDepth, const QDRect* inBounds, const ColorTable* inTable, Device inDevice,
                uint32_t inFlags);
OSErr NewGWorldFromPixels(GWorld* outWorld, FourCC inFormat, const QDRect* inBounds, const ColorTable* inTable,
                          Device inDevice, uint32_t inFlags, void* inBase, int32_t inRowBytes);
OSErr NewGWorldFromBitmap(GWorld* outWorld, platform::gdi::HBITMAP inBitmap, platform::gdi::HDC inDC,
                          const ColorTable* inTable, Device inDevice, uint32_t inFlags);
int32_t UpdateGWorld(GWorld* ioWorld, int16_t inDepth, const QDRect* inBounds, const ColorTable* inTable,
                     Device inDevice, uint32_t inFlags);
void DisposeGWorld(GWorld inWorld);
void CurrentGWorld(GWorld* outWorld, Device* outDevice);
void SetCurrentGWorld(GWorld inWorld, Device inDevice);
platform::gdi::HDC PortHDC(GWorld inWorld);
platform::gdi::HBITMAP PortHBITMAP(GWorld inWorld);
void PortBounds(GWorld inWorld, QDRect* outBounds);
void ForeColor(RGB16* outColor);
void SetForeColor(const RGB16* inColor);
void BackColor(RGB16* outColor);
void SetBackColor(const RGB16* inColor);
void GetPenState(PenState* outState);
void SetPenState(const PenState* inState);
void SetOpColor(const RGB16* inColor);
PixMap WorldPixMap(GWorld inWorld);
uint32_t PixelsState(PixMap inPixMap);
void SetPixelsState(PixMap inPixMap, uint32_t inState);
bool LockPixels(PixMap inPixMap);
void UnlockPixels(PixMap inPixMap);
void* PixBaseAddress(PixMap inPixMap);
// A pixel map's row bytes are signed and its base is the top row, so row y starts at base + y *
// rowBytes. For a bottom-up map with -400, row 2 starts 800 bytes before the base.
int32_t PixRowBytes(PixMap inPixMap);
int16_t PixMapPixelSize(PixMap inPixMap);
FourCC PixMapFormat(PixMap inPixMap);
int16_t PixelSizeOfFormat(FourCC inFormat);
ColorTable* PixMapColorTable(PixMap inPixMap);
void ColorTableChanged(ColorTable* inTable);
OSErr QDError();

// --- regions, matrices, numbers ---
Region NewRegion();
// A region holds a single box and no other shape. DecompressImage passes that box to DrawPixels as
// its clip, and an empty box stands for nothing.
void RectRegion(Region inRegion, const QDRect* inRect);
void DisposeRegion(Region inRegion);
void SetIdentityMatrix(Matrix* outMatrix);
void CopyMatrix(const Matrix* inMatrix, Matrix* outMatrix);
bool InvertMatrix(const Matrix* inMatrix, Matrix* outInverse);
bool TransformRect(const Matrix* inMatrix, QDRect* ioRect);
void RectMatrix(const QDRect* inFrom, const QDRect* inTo, Matrix* outMatrix);
// Fixed has 16 fraction bits: 1.5 is 0x00018000, or 98304.
Fixed FloatToFixed(double inValue);
double FixedToFloat(Fixed inValue);
int32_t FixedToInt(Fixed inValue);
Fixed IntToFixed(int32_t inValue);

// --- decompression and descriptions ---
OSErr DecompressImage(const void* inData, Handle inDescription, PixMap inDestination, const QDRect* inSourceRect,
                      const Matrix* inMatrix, int16_t inMode, Region inMask, int32_t inAccuracy);
// On success outData is a new handle with a copy of the extension's data, which the caller
// disposes of. On failure it is null, so it can be tested instead of the error.
OSErr ImageDescriptionExtension(Handle inDescription, Handle* outData, FourCC inType, int32_t inIndex);
// Stores the whole ColorTable as a 'clut' extension and sets clutID to -1. The handle grows, so
// pointers into its bytes may no longer hold afterwards.
OSErr SetImageDescriptionColorTable(Handle inDescription, const ColorTable* inTable);

// --- atoms ---
OSErr NextChildAtom(AtomContainer inContainer, Atom inPrevious, Atom* outNext);
OSErr AtomType(AtomContainer inContainer, Atom inAtom, FourCC* outType);
// A null outData with a capacity of 0 asks for the size alone, and outSize may be null when the
// size is already known.
OSErr AtomData(AtomContainer inContainer, Atom inAtom, void* outData, int32_t inCapacity, int32_t* outSize);

}  // namespace qt::engine
