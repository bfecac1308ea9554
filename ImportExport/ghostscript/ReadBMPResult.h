// Reading the 24-bit BMP that Ghostscript wrote into a 32-bit Bitmap.
#pragma once

#include <string>

class Bitmap;
class ErrorList;

enum class HalveBMP { No, Yes };

// Sets the destination to the BMP's size (halved with HalveBMP::Yes, each pixel then the average of a
// 2 x 2 block, an odd last column or row not read) and copies the rows, bottom row of the file last;
// the fourth byte of every pixel is 0. Stops at the first error, which goes to ioErrors: "Unable to
// render temporary file '<path>'." with the file's own text, "BMP header too small.", "Unsupported BMP
// format." (not 24 bits, or not a plain bottom-up BMP), "BMP data too small.", "Unable to focus
// bitmap." (with the code). Reads only inside the file.
void ReadBMPResult(ErrorList& ioErrors, HalveBMP inHalve, const std::string& inPath, Bitmap& ioDestination);
