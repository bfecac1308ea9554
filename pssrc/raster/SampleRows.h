#pragma once

#include <cmath>

// Sample rows lie at whole y. A y on a row is moved 0.003 below it, so that an edge either crosses a row
// or lies between two. A y within rounding of a row counts as on it: a band's window, moved by whole
// rows, maps the same point a few units in the last place away from where the whole page's window does,
// and both must choose the same rows.
inline double offSampleRow(double inY) {
    const double theRow = std::nearbyint(inY);
    return std::fabs(inY - theRow) <= 1e-9 ? theRow + 0.003 : inY;
}
