// psrun's rendering mode: renders a document's pages through the exported context and writes them
// as PNG (CMYK as PAM) files PREFIX-1.png, PREFIX-2.png ... (numbered by page), or reads every row
// of every page and writes nothing (-f null, for timing the rendering alone). A PDF page is sized
// by its MediaBox and turned by its Rotate unless -p or -R say otherwise.
#pragma once

#include <string>

// What a job may use, in both modes: its deadline (-t, seconds) and memory cap (-m, megabytes).
struct RunLimits {
    double seconds = 60;
    double megabytes = 512;
};

// Reads -t or -m (inOption) with its value into ioLimits; false when the value is not a positive number.
bool readLimit(const std::string& inOption, const char* inValue, RunLimits& ioLimits);

// Names the argument at fault on stderr: an unknown option, an option without its value, or a stray word.
void reportBadArgument(const std::string& inArg, bool inHasValue);

// False when the file's first bytes show it is neither PostScript nor PDF (a picture or other binary
// data: control bytes that no PostScript text holds, and no "%!", "%PDF" or DOS EPS header); it then
// says so on stderr. A file that cannot be read passes, for the job to report.
bool checkDocumentFile(const std::string& inPath);

struct RenderOptions {
    RunLimits limits;
    double dpi = 72;
    std::string prefix;
    std::string delivery = "rgb";  // gray, rgb, cmyk or mono
    int antiAlias = 7;             // 0, 7 or 8
    double pageWidth = 0, pageHeight = 0;  // points; 0: the document's page box, else Letter
    int rotation = 0;              // 0, 90, 180 or 270 degrees, clockwise
    int bits = 8;                  // 8 or 16
    enum class Format { Png, Netpbm, Null };
    Format format = Format::Png;   // -f png, -f pnm (uncompressed PGM/PPM) or -f null (no file)
    int bufferMegabytes = 24;      // the page-raster memory limit: larger pages render in bands
    int firstPage = 1, lastPage = 0;  // the pages to write (lastPage 0: to the end)
    std::string password;          // tried as the owner password, then as the user password
    bool hasPassword = false;
    std::string cmykProfile;       // the host's CMYK profile setting: device (none), standard or a file
    std::string file;
};

// Reads the options after "psrun" (argv[1..]): false with a message on stderr (naming the option at
// fault) when they are not a rendering command line.
bool parseRenderOptions(int argc, char** argv, RenderOptions& outOptions);
// Renders every page within the limits (the deadline counts for the whole document): 0 when all were
// written, 1 on a failure (reported on stderr).
int renderPages(const RenderOptions& inOptions);
