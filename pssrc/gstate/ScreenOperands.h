// What the halftone operators set, kept for the queries: the default screen, one or four screens
// (frequency, angle, procedure; red, green, blue, gray) or a dictionary. The halftone built from them
// is the device-level state's (DevGState::halftone).
#pragma once

#include <cstdint>

#include "pssrc/core/PSObject.h"

struct ScreenOperands {
    enum class Kind : uint8_t { Default, Screens, Dictionary };
    Kind kind = Kind::Default;
    double frequency[4] = {};
    double angle[4] = {};
    PSObject procedure[4];
    PSObject dictionary;
};
