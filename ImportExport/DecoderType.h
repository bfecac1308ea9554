// The identity of a picture decoder: its module id, which is also the byte a module list stores for
// the module's name ("modules" parameter). Ids and names never move; a module not built yet keeps its
// place in the table of registry/DecoderModules.cpp.
#pragma once

#include <cstdint>

enum class DecoderType : int32_t {
    kTIF = 0, kIJL = 1, kJB2 = 2, kPSD = 3, kDNG = 4, kAPS = 5, kPS = 6, kEPSF = 7, kWMF = 8, kQTI = 9,
    kGDI = 10, kIM = 11, kQTM = 12, kTXT = 13,
    kBase = 14,  // what a decoder that does not name its module answers; no module list holds it
};

// Whether a decoder only identifies and measures (reads the header, never the pixels).
enum class InfoOnly { No, Yes };
