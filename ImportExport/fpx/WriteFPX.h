// WriteFPX: interleaved 8-bit pixels as a FlashPix file, a structured storage (OLE2) file written with
// libgsf:
//
//   root (FlashPix image view)      "\005SummaryInformation", "\001CompObj", "\005Global Info"
//     "Data Object Store 000001"    the image object: "\005Image Contents", "\001CompObj"
//       "Resolution 0000" ...       one storage per resolution, the lowest first and the full size
//                                   last, each halving the next until one tile holds the picture;
//                                   each with "Subimage 0000 Header" and "Subimage 0000 Data"
//
// Pictures are cut into tiles of 64 x 64 pixels, row by row, pixel-interleaved (edge tiles repeat the
// last column and row). A quality below 100 stores each tile as a complete JPEG stream (YCbCr with
// 2 x 2 chroma subsampling for three channels, the channels as they are for four), 100 stores them
// uncompressed. The channels are red, green and blue, and alpha with four components.
// Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ErrorList;

// inComponents (3 or 4) bytes per pixel in red, green, blue (, alpha) order, rows inStride bytes apart;
// quality 0..100. The file's bytes in outFile; failures go to the list ("Unable to set initialize FPX",
// "Unable to open FPX stream", "Unable to write image line").
bool WriteFPX(const uint8_t* inPixels, int32_t inWidth, int32_t inHeight, ptrdiff_t inStride, int32_t inComponents,
              int32_t inQuality, std::vector<uint8_t>& outFile, ErrorList& ioErrors);
