// The parts of a PostScript or EPS file: the PostScript itself and the previews a DOS EPS binary header
// or a MacBinary resource fork carries. Views into the caller's bytes, which must outlive them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct EPSSections {
    std::span<const uint8_t> postScript;
    std::span<const uint8_t> metafile;      // Windows metafile preview
    std::span<const uint8_t> tiff;          // TIFF preview
    std::span<const uint8_t> resourceFork;  // of a MacBinary file (a PICT preview may live there)

    bool HasPreview() const { return !metafile.empty() || !tiff.empty() || !resourceFork.empty(); }
};

// What the two readers of EPS files differ in.
enum class EPSSplitRule {
    kRenderer,  // the Ghostscript road: a MacBinary data fork always stands; Ctrl-D at both ends dropped
    kPreview,   // the preview road: a MacBinary data fork stands only when it is EPS; Ctrl-D kept
};

constexpr uint32_t kDOSEPSKey = 0xC6D3D0C5;  // the first little-endian word of a DOS EPS binary file

// Splits the bytes. Fewer than 32 bytes: nothing. Without the DOS EPS key everything is PostScript;
// with it the header's (offset, length) pairs at 4, 12 and 20 give PostScript, metafile and TIFF, and a
// section that would end beyond the bytes stays empty.
EPSSections SplitEPSSections(std::span<const uint8_t> inData, EPSSplitRule inRule);

// The first line (up to CR or LF; a line of 256 characters or more counts as empty) begins with
// "%!PS-Adobe" and contains "EPSF".
bool HasEPSFHeader(std::span<const uint8_t> inPostScript);

enum class PICTPreview { kFound, kInvalidFork, kMissing, kNoMemory };

// The PICT resource 256 of a Macintosh resource fork behind a zeroed 512-byte file header, as picture
// decoders take PICT files; kNoMemory when that copy cannot be allocated.
PICTPreview TakePICTPreview(std::span<const uint8_t> inFork, std::vector<uint8_t>& outPicture);
