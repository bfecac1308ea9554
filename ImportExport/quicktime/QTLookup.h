// Finding the QuickTime component for a file, a block of data or an output format, opening and checking
// it, and opening movies. Every function needs QuickTime available (Graphics/QuickTimeAvailability.h)
// and a reference held on it; each answers a QuickTime error (0 = success) unless said otherwise.
// Objects handed out (importers, movies) are the caller's: close them with CloseComponentRef or the
// engine's disposeMovie. Any thread, one object per thread.
#pragma once

#include "platform/quicktime/QTEngine.h"

#include <cstddef>
#include <cstdint>

// Colour-space codes of image descriptions.
constexpr int32_t kQTColorSpaceRGB = 1;
constexpr int32_t kQTColorSpaceGray = 2;
constexpr int32_t kQTColorSpaceYUV = 10;
constexpr int32_t kQTColorSpaceCMYK = 11;

// The setting QTPointSampleDepth.
int32_t GetPointSampleDepth();
// The colour space of an image description by its 'cspc' extension (RGB without one).
int32_t GetDescColorSpace(qt::Handle inDescription);
// The colour space of the importer's image description; 0 when it has none.
int32_t GetImporterColorSpace(qt::Instance inImporter);

// An open instance, or the component manager's (else the memory) error, else -2070.
int32_t OpenComponentChecked(qt::Component inComponent, qt::Instance* outInstance);
// Closes the instance when there is one and clears the reference.
void CloseComponentRef(qt::Instance* ioInstance);

// Whether one of the container's atoms names the extension (a comma-separated 'ext ' list), the MIME
// type ('mime') or the description ('desc'), without regard to case; empty arguments match nothing.
int32_t MatchMIMEList(const char* inExt, const char* inMIME, const char* inDesc, qt::AtomContainer inContainer,
                      bool* outMatch);
// The first graphics importer with a MIME list that matches the name's extension (its first three
// characters), the MIME type or the description; -2003 when none does.
int32_t FindGraphicsImporterByExtension(const char* inName, const char* inMIME, const char* inDesc,
                                        qt::Component* outComponent);
// The first graphics exporter (base exporters aside) that matches, also by its default extension;
// 0 and no component when none does.
int32_t FindGraphicsExporter(const char* inName, const char* inMIME, const char* inDesc, qt::Component* outComponent);
// The name and information text (each up to 255 characters and a NUL, in 256 bytes) of exporter
// inIndex (0-based, base exporters aside), and the number of such exporters.
int32_t GetGraphicsExporterInfo(int32_t inIndex, char* outName, char* outInfo, int32_t* outCount);

// Asks the importer to validate its data; a JPEG that carries an ICC profile is refused as well (the
// system's own JPEG reader keeps those).
int32_t ValidateImporter(qt::Instance inImporter, bool* outValid);
// Keeps the importer when it validates (or cannot be asked); else closes it and clears the reference.
int32_t CheckGraphicsImporter(qt::Instance* ioImporter);
// 1 when QuickTime is not available.
int32_t OpenGraphicsImporterForFile(const char* inPath, qt::Instance* outImporter);
// For data in a handle (kind 0) or a handle holding a PointerRecord (kind 'ptr '); found by the type
// text, then by the bytes' signature.
int32_t OpenGraphicsImporterForData(qt::Handle inData, qt::FourCC inKind, const char* inType, qt::Instance* outImporter);
// The natural bounds, turned by the importer's default matrix when it has one.
int32_t GetImporterBounds(qt::Instance inImporter, qt::QDRect* outBounds);
// The description's depth, horizontal resolution (whole dots per inch) and name (up to 255 characters
// and a NUL, in 256 bytes); zeros and an empty name when there is no description.
int32_t GetImageDescInfo(qt::Instance inImporter, int16_t* outDepth, int32_t* outResolution, char* outName);

// The extension (".psd", ".bmp", ".gif", ".jpg", ".sgi", ".tif", ".png", ".pct") the first bytes
// suggest, in outExt (at least 8 bytes); empty when none or fewer than 40 bytes are given.
void GuessFileExtension(const uint8_t* inBytes, size_t inLength, char* outExt);
// True for a file not to open as a movie: sound and playlist types always, long text files, and MPEG
// while the setting QTImportMPEG is off.
bool IsExcludedMovieFile(const char* inPath);
// A movie from a file or from an http, ftp or rtsp URL; -2003 for an excluded file.
int32_t OpenMovie(qt::Movie* outMovie, const char* inPath);
int32_t OpenMovieFromFile(qt::Movie* outMovie, const char* inPath);
int32_t OpenMovieFromURL(qt::Movie* outMovie, const char* inURL);
