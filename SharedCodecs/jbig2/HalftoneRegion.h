// Pattern dictionaries and halftone regions: patterns cut from one collective bitmap, and a grid of
// cells each drawn with the pattern its gray-scale value names.
#pragma once

#include <cstdint>
#include <memory>

#include "SharedCodecs/jbig2/JBIG2Bitmap.h"
#include "SharedCodecs/jbig2/JBIG2Budget.h"
#include "SharedCodecs/jbig2/JBIG2Contexts.h"

// Reads the pattern dictionary's fields and data from inData.
JBIG2SymbolList DecodePatternDictionary(JBIG2Data& ioData, JBIG2Contexts& ioContexts, JBIG2Budget& ioBudget);

// Reads the halftone fields (after the region information) and the gray-scale image from inData and
// draws the region of inWidth x inHeight with the patterns.
std::unique_ptr<JBIG2Bitmap> DecodeHalftoneRegion(uint32_t inWidth, uint32_t inHeight, const JBIG2SymbolList& inPatterns,
                                                  JBIG2Data& ioData, JBIG2Contexts& ioContexts, JBIG2Budget& ioBudget);
