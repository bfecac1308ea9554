// JPEG fixtures made by the oracle tools from a generated photo-like picture, and PNM pictures read back
// from them, for the decoder, parser and writer tests.
#pragma once

#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace jpegtest {

inline const char kCJpeg[] = "/usr/bin/cjpeg";
inline const char kDJpeg[] = "/usr/bin/djpeg";
inline const char kConvert[] = "/usr/bin/convert-im6.q16";
inline const char kExifTool[] = "/usr/bin/exiftool";

// A picture as plain bytes: channels per pixel, rows top to bottom.
struct Picture {
    int32_t width = 0, height = 0, channels = 0;
    std::vector<uint8_t> bytes;
    friend bool operator==(const Picture&, const Picture&) = default;
};

// Writes the picture as binary PPM (3 channels) or PGM (1 channel).
void WritePNM(const std::filesystem::path& inPath, const Picture& inPicture);
// Reads a binary PPM or PGM; an empty picture when it is not one.
Picture ReadPNM(const std::string& inBytes);
// The photo-like picture in RGB, or its green channel as gray.
Picture PhotoPicture(int32_t inWidth, int32_t inHeight, int32_t inChannels);

// Runs a program and answers its standard output; fails the test when it exits non-zero.
std::string RunTool(const char* inProgram, const std::vector<std::string>& inArguments,
                const std::filesystem::path& inFolder);

}  // namespace jpegtest

class Bitmap;

namespace jpegtest {

inline const char kIdentify[] = "/usr/bin/identify-im6.q16";

// A 32-bit canvas holding the picture (alpha 128 everywhere, or 0 in its left half).
std::unique_ptr<Bitmap> MakeCanvas(const Picture& inPicture, bool inHalfTransparent = false);
// A 32-bit bitmap's pixels as RGB bytes (empty when it has none).
Picture BitmapPicture(Bitmap& inBitmap);
// Peak signal-to-noise ratio in dB between two pictures of one size (infinity when equal).
double PSNR(const Picture& inA, const Picture& inB);
// A progressive JPEG whose last scan is repeated until it has inScans scans: every repeat walks the whole
// picture again (libjpeg decodes it with a warning), so its decoding takes as long as the scans allow.
std::string ManyScanJPEG(const std::string& inProgressive, int inScans);
// One exiftool tag value ("-s3"), without its line end.
std::string ExifTag(const std::string& inTag, const std::filesystem::path& inFile, const std::filesystem::path& inFolder);

}  // namespace jpegtest
