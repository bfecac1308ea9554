// Extended graphics states: the blend-mode names and what an ExtGState dictionary sets
// (GraphicsState::applyExtGState).
#pragma once

#include <cstdint>
#include <string_view>

// The blend mode of a name (Normal and Compatible 0 ... Luminosity 15), 16 for any other name.
int32_t blendModeFromName(std::string_view inName);
