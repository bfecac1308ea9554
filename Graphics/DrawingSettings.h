// The picture-drawing settings of a platform bitmap.
#pragma once

#include <cstdint>

// The drawing settings a QuickTime back end applies when it draws pictures; kept, and cleared by
// Free, but not used by the DIB back end.
struct DrawingSettings {
    uint32_t dither = 0;  // graphics-world updates dither; picture drawing adds 64 to the mode
    uint16_t mode = 0;    // 0 plain copy; 256 straight alpha and the other alpha and blend modes
    uint16_t opRed = 0, opGreen = 0, opBlue = 0;  // the operation colour of the blend modes
};
