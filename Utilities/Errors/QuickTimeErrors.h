// QuickTime error codes that the library itself produces (the error list turns QuickTime codes into
// sentences).
#pragma once

#include <cstdint>

// The start error of an engine whose library cannot be loaded.
constexpr int16_t kQTNotInstalledError = -2092;
// The engine's answer to work past the call's time-out.
constexpr int16_t kQTTimedOutError = -2058;
