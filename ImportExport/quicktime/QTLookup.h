// The plain functions the QuickTime modules share: the engine's table, finding the importer for a file or
// a block of data and the exporter for an output type, reading an importer's description and bounds,
// opening movies, and turning the library's rectangles and matrices into the engine's.
//
// Every function answers a 16-bit engine error (0 = success) unless it says otherwise. They run only while
// the caller holds a QuickTime reference and QuickTime is available (Graphics/QuickTimeAvailability.h);
// without an engine they answer kEngineNotInstalled. Any thread; an importer or movie is used by one
// thread at a time.
#pragma once

#include "Utilities/Geometry/AffineMatrix.h"
#include "Utilities/Geometry/IntRect.h"
#include "platform/quicktime/QTEngine.h"

#include <cstdint>
#include <string>

// The engine's table while it is loaded, else null.
const qt::Engine* QTEngine();

// The setting QTPointSampleDepth (default 8).
int32_t GetPointSampleDepth();

// --- Conversions -------------------------------------------------------------------------------------
// Each value cut to 16 bits.
qt::QDRect RectToQDRect(const IntRect& inRect);
IntRect QDRectToRect(const qt::QDRect& inRect);
// Rows (a, b, 0), (c, d, 0), (tx, ty, 1); the first two columns 16.16, the third 2.30.
qt::Matrix MatrixToQTMatrix(const AffineMatrix& inMatrix);

// --- Components ----------------------------------------------------------------------------------------
// An open instance; when none comes the component error, else the memory error, else -2070.
qt::OSErr OpenComponentChecked(qt::Component inComponent, qt::Instance* outInstance);
// Closes the instance when there is one and clears the reference.
void CloseComponentRef(qt::Instance* ioInstance);
// Whether a MIME list ('ext ' lists compared entry by entry, 'mime' and 'desc' whole, each ignoring case
// and only when the wanted text is not empty) names the wanted extension, type or description.
qt::OSErr MatchMIMEList(const char* inExt, const char* inMIME, const char* inDesc, qt::AtomContainer inList,
                        bool* outMatch);
// The first graphics importer with a MIME list that matches the first three letters of inName's
// extension, inMIME or inDesc; -2003 when none does.
qt::OSErr FindGraphicsImporterByExtension(const char* inName, const char* inMIME, const char* inDesc,
                                          qt::Component* outComponent);
// The first graphics exporter (not a base one) whose MIME list, or else its default extension, matches;
// 0 with no component when none does.
qt::OSErr FindGraphicsExporter(const char* inName, const char* inMIME, const char* inDesc,
                               qt::Component* outComponent);
// The name and information text of the graphics exporter at the zero-based index (empty when there is
// none); outCount gets the number of exporters.
qt::OSErr GetGraphicsExporterInfo(int32_t inIndex, std::string* outName, std::string* outInfo,
                                  int32_t* outCount);

// --- Graphics importers --------------------------------------------------------------------------------
// The importer validates its data; a JPEG that carries an ICC profile is refused (the library's own JPEG
// route reads it with its profile).
qt::OSErr ValidateImporter(qt::Instance inImporter, bool* outValid);
// ValidateImporter: an unsupported selector keeps the importer; another error or an invalid answer
// (-2001) closes it and clears the reference.
qt::OSErr CheckGraphicsImporter(qt::Instance* ioImporter);
// The checked importer of a file.
qt::OSErr OpenGraphicsImporterForFile(const char* inPath, qt::Instance* outImporter);
// The checked importer of data in a handle (inKind 0) or of a 'ptr ' record in a handle, found by the
// type's extension, else by the extension the bytes suggest.
qt::OSErr OpenGraphicsImporterForData(qt::Handle inData, qt::FourCC inKind, const char* inType,
                                      qt::Instance* outImporter);
// The natural bounds turned by the default matrix when the importer has one.
qt::OSErr GetImporterBounds(qt::Instance inImporter, qt::QDRect* outBounds);
// Depth, horizontal resolution and name of the selected image's description (0 and empty without one).
qt::OSErr GetImageDescInfo(qt::Instance inImporter, int16_t* outDepth, int32_t* outResolution,
                           std::string* outName);
// The colour-space code of a description's 'cspc' extension: 2 gray ('b16g', 'b32a'), 11 CMYK ('cmyk'),
// 10 YUV ('myuv', 'syv9', 'y420'), else (and without the extension) 1 RGB.
int32_t GetDescColorSpace(qt::Handle inDescription);
// The same for the importer's selected image; 0 without a description.
int32_t GetImporterColorSpace(qt::Instance inImporter);
// ".psd", ".bmp", ".gif", ".jpg", ".sgi", ".tif", ".png" or ".pct" from the first bytes; empty for fewer
// than 40 bytes or no match.
std::string GuessFileExtension(const uint8_t* inData, int64_t inLength);

// --- Movies --------------------------------------------------------------------------------------------
// Files never opened as movies: sounds and playlists always, long texts, MPEG when QTImportMPEG is off.
bool IsExcludedMovieFile(const char* inPath);
// The movie of a file or of an http, ftp or rtsp address; -2003 for an excluded file.
qt::OSErr OpenMovie(qt::Movie* outMovie, const char* inPath);
