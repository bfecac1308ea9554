// Conversions between the library's own values (RECT, AffineMatrix, Windows error codes) and
// QuickTime's (16-bit rectangles, 3 x 3 fixed-point matrices, Mac error codes). Plain functions.
#pragma once

#include "Utilities/Geometry/AffineMatrix.h"
#include "platform/gdi/GdiRecords.h"
#include "platform/quicktime/QTTypes.h"

#include <cstdint>

// Each value cut to 16 bits.
qt::QDRect RectToQDRect(const platform::gdi::RECT& inRect);
void QDRectToRect(platform::gdi::RECT* outRect, const qt::QDRect* inRect);
// Row 0 (a, b, 0), row 1 (c, d, 0), row 2 (tx, ty, 1) with the last column in 2.30.
void MatrixToQTMatrix(const AffineMatrix& inMatrix, qt::Matrix* outMatrix);
// The Windows error code of a QuickTime error: the table's rows, else the error widened with its sign
// and 0xA000 set.
int32_t MacErrorToWinError(int16_t inError);
