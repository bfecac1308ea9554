// The graphics-state values a stroke reads: line width, miter limit, flatness, join, cap, the dash
// pattern and the device's minimum line width. A plain value filled by the caller.
#pragma once

#include "pssrc/geom/QPSDashInfo.h"

enum class LineJoin { Miter = 0, Round = 1, Bevel = 2 };
enum class LineCap { Butt = 0, Round = 1, Square = 2 };

struct StrokeParams {
    double lineWidth = 1;
    double miterLimit = 10;
    double flatness = 1;
    LineJoin join = LineJoin::Miter;
    LineCap cap = LineCap::Butt;
    QPSDashInfo dash;
    double minLineWidth = 0;  // device pixels; both half-widths rise to it when both are at or below it
};
