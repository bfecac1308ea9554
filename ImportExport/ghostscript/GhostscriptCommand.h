// The Ghostscript command of one rendering and the runner that starts it as a child process.
//
// The command is an argument vector handed to the program as it stands (no shell ever reads it), so no
// file name can add switches; it always carries -dSAFER. Any thread: each run has its own child.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What one rendering asks of Ghostscript: a 24-bit BMP of width x height points at the resolution.
struct GhostscriptJob {
    std::string input;   // the file Ghostscript reads
    std::string output;  // the BMP it writes
    uint32_t width = 0, height = 0;  // points
    uint32_t page = 0;               // 0 for PostScript (every page), else the PDF page
    double resolution = 72.0;        // dots per inch in both directions
    bool antialias = false;          // text and graphics alpha bits 4, else 1
};

// The pixel size of the job: trunc(resolution x points / 72 + 0.5) each way (UINT32_MAX beyond).
uint32_t GhostscriptPixels(double inResolution, uint32_t inPoints);

// The argument vector, the program first: "-dMaxBitmap=300000000 -sDEVICE=bmp16m -q -dNOPAUSE -dSAFER
// -dTextAlphaBits=n -dGraphicsAlphaBits=n -gWxH -rXxY -dFirstPage=p -dLastPage=p -sOutputFile=out input
// -c quit". The input is written "./name" when it is not an absolute path, so a name beginning with '-',
// '@' or '%' stays a file name; a '%' in the output name is doubled, so Ghostscript takes no page-number
// format from it. Empty when Ghostscript was not found (FindPSRenderer).
std::vector<std::string> MakeGhostscriptCommand(const GhostscriptJob& inJob);

// The result of RunGhostscript besides 0 and Ghostscript's own nonzero exit code.
constexpr int32_t kGhostscriptTimedOut = 1460;      // ERROR_TIMEOUT: killed at the time-out
constexpr int32_t kGhostscriptSignalled = 1067;     // ERROR_PROCESS_ABORTED: ended by a signal
constexpr int32_t kGhostscriptNoStart = int32_t(0x80004005);  // started neither, nor an errno to tell why

// Runs the command with standard input and output on /dev/null, its standard error collected (at most
// 4096 bytes kept) into outErrors when given, in a process group of its own, with no descriptor of ours
// without GS_OPTIONS in its environment (which could turn switches off), and with its temporary folder
// (where -dSAFER still lets a job write) a new private folder that is removed afterwards. A thread that
// impersonates a user runs the command as that user, group and supplementary groups (through setpriv).
// Waits at most inTimeout milliseconds; a child still running then is killed with its group and reaped.
// Answers 0, the exit code, kGhostscriptTimedOut, kGhostscriptSignalled, or the Windows code of the errno
// that kept it from starting (kGhostscriptNoStart when there is none). Never leaves a child behind.
int32_t RunGhostscript(const std::vector<std::string>& inCommand, int32_t inTimeout, std::string* outErrors = nullptr);
